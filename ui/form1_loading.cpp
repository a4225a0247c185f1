// Loading the log in the background: a worker thread reads and parses, the
// list grows block by block while the window answers, and the commands that
// need the whole log wait for the end.
#include "form1.h"

#include "accessiblenames.h"
#include "filterform.h"
#include "logtablemodel.h"
#include "messages.h"
#include "messagebox.h"
#include "twipsgeometry.h"

#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

void Form1::CreateLiveControls()
{
    ConnectSession();

    FollowButton = new QToolButton(Frame1);
    FollowButton->setObjectName(QStringLiteral("FollowButton"));
    FollowButton->setDefaultAction(menus_.FollowAction);
    FollowButton->setAutoRaise(true);
    FollowButton->setFocusPolicy(Qt::TabFocus);
    // It sits left of the filter picture, next to the record count (LayOutClient).
    TwipsLayout::Place(FollowButton, FollowButtonLeftTwips, 0, 240, 240);
    FollowButton->setIconSize(FollowButton->size() - QSize(4, 4));

    statusBar()->setSizeGripEnabled(false);
    // Says in words what the button's state shows.
    FollowStatus = new QLabel(QStringLiteral("Following"), this);
    FollowStatus->setObjectName(QStringLiteral("FollowStatus"));
    statusBar()->addPermanentWidget(FollowStatus);
    FollowStatus->hide();
    BuildFormatNotice();
}

bool Form1::isLoading() const
{
    return session_->isLoading();
}

void Form1::StartLoad(const QString &path, LoadDone done)
{
    session_->cancelLoad(); // the last load's callback hears of it before the new one is kept
    loadDone_ = std::move(done);
    progressStep_ = -1;
    ProgBar->setValue(ProgBar->minimum());
    ProgBar->show();
    EnableWholeLogCommands(false);
    session_->load(path, path == Config.LogPath ? olderLogs_ : QStringList());
}

// The end of a load: the messages and failure handling of a load that ran
// all at once, only later.
void Form1::LoadFinished(const LoadResult &result)
{
    EnableWholeLogCommands(true);
    SelectFirstRowIfNone();
    const LoadDone done = std::exchange(loadDone_, {});
    ShowRecordCount();
    AnnounceTextChange(LabNbItems);
    ShowFormatNotice(result);
    if (!result.ok()) {
        if (ReportLoadFailure(result, olderLogs_, logNamedByUser_ ? Config.LogPath : QString())) {
            // The set again without the file that failed; the caller hears of that load.
            if (started_)
                ShowOpenLog();
            StartLoad(Config.LogPath, done);
            return;
        }
        if (done)
            done(LoadOutcome::Failed);
        return;
    }
    ProgBar->hide();
    FitContentColumns();
    ShowHostColumnIfMany();
    ReportJournalEnd();
    WatchLogFile();
    if (done)
        done(LoadOutcome::Loaded);
    // The session goes on following from the end of the load.
}

// A reload or the end of the program: the worker stops at its next block,
// nothing it has read arrives any more.
void Form1::CancelLoad()
{
    session_->cancelLoad();
}

void Form1::LoadCancelled()
{
    EnableWholeLogCommands(true);
    if (const LoadDone done = std::exchange(loadDone_, {}))
        done(LoadOutcome::Cancelled);
}

// The rows were cleared or replaced by another log's: every row shows again,
// in file order.
void Form1::RowsReplaced()
{
    DropFilters();
    ListSort.SwitchTextSortOff();
    ListView1->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder); // file order
    SettleSortIndicator();
}

// Sorting, filtering, searching and the statistics need every row: they are
// off until the load has ended.
void Form1::EnableWholeLogCommands(bool enable)
{
    menus_.FilerSubMenu->setEnabled(enable);
    PicFilter->setEnabled(enable);
    menus_.StatsSubMenu->setEnabled(enable);
    searchBar_->setSearchEnabled(enable);
    ListView1->horizontalHeader()->setSectionsClickable(enable);
    if (filterForm_)
        filterForm_->setEnabled(enable);
}
