// The list's columns that come and go (View > Columns, Host while the log has
// one host) and the logs read from a stream: standard input and the systemd
// journal (File > Open System Journal, --journal).
#include "form1.h"

#include "journal.h"
#include "logtablemodel.h"
#include "messagebox.h"
#include "rotations.h"
#include "messages.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>

namespace {

// A column's name in View > Columns: its header, the two "Port" columns told apart.
QString ColumnMenuLabel(const QAbstractItemModel &model, int column)
{
    const QString header = model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    const QString tip = model.headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString();
    return header == QLatin1String("Port") && !tip.isEmpty() ? tip : header;
}

} // namespace

// One check item per column of the list, whatever columns the model has.
void Form1::FillColumnsMenu()
{
    QMenu *menu = menus_.ColumnsMenu;
    menu->clear();
    for (int column = 0; column < model_->columnCount(); ++column) {
        QAction *item = menu->addAction(ColumnMenuLabel(*model_, column));
        item->setObjectName(QStringLiteral("ColumnItem%1").arg(column));
        item->setCheckable(true);
        item->setChecked(!ListView1->isColumnHidden(column));
        connect(item, &QAction::toggled, this, [this, column](bool shown) { ChooseColumn(column, shown); });
    }
}

// The user's choice wins over the automatic one and is kept for the next run.
void Form1::ChooseColumn(int column, bool shown)
{
    ListView1->setColumnHidden(column, !shown);
    if (!settings_)
        return;
    QVariantMap choices = settings_->columnChoices();
    choices.insert(ColumnMenuLabel(*model_, column), shown);
    settings_->setColumnChoices(choices);
    settings_->sync();
}

std::optional<bool> Form1::ChosenColumn(int column) const
{
    if (!settings_)
        return std::nullopt;
    const QVariantMap choices = settings_->columnChoices();
    const auto found = choices.constFind(ColumnMenuLabel(*model_, column));
    return found == choices.constEnd() ? std::nullopt : std::optional<bool>(found->toBool());
}

// Host shows once the log names two hosts (a central log server's file),
// unless the user chose otherwise. Only rows not looked at before are; the
// search ends at the second host. A log cleared or replaced starts again.
void Form1::ShowHostColumnIfMany()
{
    if (const std::optional<bool> chosen = ChosenColumn(ColHost)) {
        ListView1->setColumnHidden(ColHost, !*chosen);
        return;
    }
    const LogTable &table = session_->table();
    if (hostsCheckedUpTo_ > table.nextRowId() || hostsCheckedUpTo_ == 0) {
        hostsCheckedUpTo_ = 0;
        firstHost_.reset();
    }
    bool many = !ListView1->isColumnHidden(ColHost) && hostsCheckedUpTo_ > 0;
    for (RowId &id = hostsCheckedUpTo_; !many && id < table.nextRowId(); ++id) {
        const std::string_view host = table.cellBytes(id, ColHost);
        if (!firstHost_)
            firstHost_ = std::string(host);
        else
            many = host != *firstHost_;
    }
    ListView1->setColumnHidden(ColHost, !many);
}

// The journal's kernel lines, through a pipe the session reads as standard input.
bool Form1::StartJournal(JournalQuery query)
{
    query.follow = session_->followOn();
    auto feed = std::make_unique<JournalFeed>(query);
    if (!feed->start()) {
        ShowMessage(QString::fromLatin1(Msg::LogError), QString::fromLatin1(Msg::LogErrorTitle), StyleStop,
                    feed->error());
        return false;
    }
    session_->clear(); // the old stream's reader goes before its feed
    journal_ = std::move(feed);
    return true;
}

void Form1::OpenJournalSubMenu_Click()
{
    if (!StartJournal(JournalQuery()))
        return;
    Config.LogPath = journal_->path();
    olderLogs_.clear();
    logNamedByUser_ = true;
    LoadLog(Config.LogPath, {});
    ShowOpenLog();
}

// A damaged journal file ends the stream early: the rows before it stay, the cause is told.
void Form1::ReportJournalEnd()
{
    if (journal_ && !journal_->error().isEmpty())
        ShowMessage(QString::fromLatin1(Msg::LogError), QString::fromLatin1(Msg::LogErrorTitle), StyleStop,
                    journal_->error());
}

QString Form1::OpenLogTitle() const
{
    if (journal_ && Config.LogPath == journal_->path())
        return journal_->query().displayName();
    return SetTitle(olderLogs_ + QStringList{Config.LogPath});
}
