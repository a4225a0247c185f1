#include "resolveall.h"

#include "lookupservice.h"
#include "textmatch.h"

#include <QProgressDialog>
#include <QSet>

namespace {
constexpr int RefreshMs = 250;
} // namespace

ResolveAll::ResolveAll(const QStringList &addresses, HostNames &names, QWidget *window)
    : QObject(window), addresses_(addresses), names_(names), requests_(new QObject(this))
{
    progress_ = new QProgressDialog(QStringLiteral("Resolving host addresses..."), QStringLiteral("Cancel"), 0,
                                    Total(), window);
    progress_->setObjectName(QStringLiteral("ResolveAllProgress"));
    progress_->setWindowTitle(QStringLiteral("Resolve all host address"));
    progress_->setWindowModality(Qt::NonModal); // the list stays usable meanwhile
    progress_->setMinimumDuration(0);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    connect(progress_, &QProgressDialog::canceled, this, &ResolveAll::Cancel);
    // The list and the progress are brought up to date a few times a second, never from
    // inside an answer (the progress window would handle events there).
    refresh_.setInterval(RefreshMs);
    connect(&refresh_, &QTimer::timeout, this, &ResolveAll::Refresh);
}

ResolveAll::~ResolveAll()
{
    delete progress_;
}

void ResolveAll::Start()
{
    progress_->setValue(0);
    progress_->show();
    refresh_.start();
    LookupService &service = LookupService::Instance();
    const QPointer<ResolveAll> self(this);
    for (const QString &address : std::as_const(addresses_)) {
        // The cell keeps its spaces (an ICMP source has a leading one); the lookup does not.
        const std::optional<HostAddress> value = ParseHostAddress(TrimSpaces(address));
        if (!value) {
            Answered(address, std::nullopt);
            continue;
        }
        service.Lookup(
            *value, requests_, [this, address](const LookupAnswer &answer) { Answered(address, answer.name); },
            LookupService::Priority::Bulk);
        if (!self || finished_)
            return;
    }
    if (addresses_.isEmpty())
        QTimer::singleShot(0, this, [this] { Finish(false); });
}

void ResolveAll::Cancel()
{
    if (!finished_)
        Finish(true);
}

void ResolveAll::Answered(const QString &address, const std::optional<QString> &name)
{
    if (finished_)
        return;
    if (name) {
        names_.Set(address, *name);
        newNames_ = true;
    }
    ++done_;
    if (done_ == Total())
        QTimer::singleShot(0, this, [this] { Finish(false); });
}

void ResolveAll::Refresh()
{
    if (progress_)
        progress_->setValue(done_);
    if (std::exchange(newNames_, false))
        emit namesChanged();
}

void ResolveAll::Finish(bool cancelled)
{
    if (finished_)
        return;
    finished_ = true;
    delete requests_; // the lookups not yet sent are never sent
    requests_ = nullptr;
    refresh_.stop();
    if (progress_)
        progress_->hide();
    emit namesChanged();
    emit finished(cancelled);
}

QStringList DistinctAddresses(const LogTable &table)
{
    QSet<QString> seen;
    QStringList addresses;
    for (qsizetype p = 0; p < table.rowCount(); ++p) {
        const RowId id = table.idAt(p);
        for (int column : {ColFrom, ColTo}) {
            QString cell = table.cell(id, column);
            if (!seen.contains(cell)) {
                seen.insert(cell);
                addresses.append(std::move(cell));
            }
        }
    }
    return addresses;
}
