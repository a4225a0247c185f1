#include "resolveall.h"

#include "lookupservice.h"
#include "messages.h"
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
    progress_->setWindowTitle(QString::fromLatin1(Msg::ResolveAllTitle));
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
    if (addresses_.isEmpty())
        QTimer::singleShot(0, this, [this] { Finish(false); });
    SendMore();
}

void ResolveAll::Cancel()
{
    if (!finished_)
        Finish(true);
}

void ResolveAll::SendMore()
{
    if (sending_)
        return; // an answer from the cache, inside the loop below: the loop goes on
    sending_ = true;
    LookupService &service = LookupService::Instance();
    const QPointer<ResolveAll> self(this);
    while (!paused_ && !finished_ && outstanding_ < SendLimit() && next_ < Total()) {
        const QString address = addresses_[next_++];
        // The cell keeps its spaces (an ICMP source has a leading one); the lookup does not.
        const std::optional<HostAddress> value = ParseHostAddress(TrimSpaces(address));
        if (!value) {
            Answered(address, std::nullopt, false);
            continue;
        }
        ++outstanding_;
        service.Lookup(
            *value, requests_,
            [this, address](const LookupAnswer &answer) {
                --outstanding_;
                Answered(address, answer.name, answer.noAnswer);
            },
            LookupService::Priority::Bulk);
        if (!self)
            return;
    }
    sending_ = false;
}

int ResolveAll::SendLimit() const
{
    // While time-outs follow each other, never more out than it takes to reach the pause:
    // the pause then finds nothing in flight, and "the addresses left" are exactly those.
    return std::min(LookupService::MaxInFlight, SilentLimit - silentInARow_);
}

void ResolveAll::Answered(const QString &address, const std::optional<QString> &name, bool noAnswer)
{
    if (finished_)
        return;
    if (name) {
        names_.Set(address, *name);
        newNames_ = true;
    }
    ++done_;
    silentInARow_ = noAnswer ? silentInARow_ + 1 : 0;
    if (done_ == Total()) {
        QTimer::singleShot(0, this, [this] { Finish(false); });
        return;
    }
    if (paused_)
        return;
    if (silentInARow_ >= SilentLimit) {
        paused_ = true;
        // Not from inside an answer: the box holds this thread in its own event loop.
        QTimer::singleShot(0, this, &ResolveAll::AskWhetherToGoOn);
        return;
    }
    SendMore();
}

void ResolveAll::AskWhetherToGoOn()
{
    if (finished_)
        return;
    Refresh(); // the progress and the list show where the run stopped
    Message message{QString::fromLatin1(Msg::DnsServerSilent), QString::fromLatin1(Msg::ResolveAllTitle),
                    StyleExclamation | StyleRetryCancel,
                    QString::fromLatin1(Msg::DnsServerSilentDetail).arg(silentInARow_).arg(Total() - next_)};
    bool retry = false;
    message.chosen = [&retry] { retry = true; };
    const QPointer<ResolveAll> self(this);
    ShowMessage(message);
    if (!self || finished_)
        return; // closed, or every answer came, while the box was open
    if (!retry) {
        Finish(true);
        return;
    }
    paused_ = false;
    silentInARow_ = 0;
    SendMore();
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
