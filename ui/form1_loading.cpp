// Loading the log in the background: a worker thread reads and parses, the
// list grows block by block while the window answers, and the commands that
// need the whole log wait for the end.
#include "form1.h"

#include "filterform.h"
#include "follow.h"
#include "loadworker.h"
#include "logtablemodel.h"
#include "messages.h"
#include "messagebox.h"
#include "twipsgeometry.h"

#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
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
    loader_ = new BackgroundLoad(
        table_,
        [this](qsizetype count, const std::function<void()> &append) {
            // The record count stays until the end: "Refresh Log File" keeps the old one.
            model_->appendRows(count, append);
            SelectFirstRowIfNone();
        },
        this);
    connect(loader_, &BackgroundLoad::progress, this, &Form1::ShowProgress);
    connect(loader_, &BackgroundLoad::finished, this, &Form1::LoadFinished);

    follower_ = new LogFollower(this);
    feed_ = std::make_unique<FollowFeed>(table_);
    connect(follower_, &LogFollower::linesAppended, this, &Form1::FollowedLines);
    connect(follower_, &LogFollower::unterminatedLine, this, &Form1::FollowedUnterminatedLine);
    connect(follower_, &LogFollower::unterminatedLineWithdrawn, this, &Form1::FollowedLineWithdrawn);
    connect(follower_, &LogFollower::rotated, this, &Form1::FollowedLogRotated);
    connect(follower_, &LogFollower::truncated, this, &Form1::FollowedLogTruncated);

    FollowAction = new QAction(QStringLiteral("Follow"), this);
    FollowAction->setObjectName(QStringLiteral("FollowAction"));
    FollowAction->setCheckable(true);
    FollowAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    FollowAction->setToolTip(QStringLiteral("Follow the log: show lines as they are appended (Ctrl+Shift+F)"));
    FollowAction->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    if (auto *options = menuBar()->findChild<QMenu *>(QStringLiteral("OptionsMenu")))
        options->addAction(FollowAction);
    addAction(FollowAction); // the shortcut works in every view
    connect(FollowAction, &QAction::toggled, this, &Form1::FollowAction_Toggled);

    FollowButton = new QToolButton(Frame1);
    FollowButton->setObjectName(QStringLiteral("FollowButton"));
    FollowButton->setDefaultAction(FollowAction);
    FollowButton->setAutoRaise(true);
    FollowButton->setFocusPolicy(Qt::NoFocus);
    // It sits left of the filter picture, next to the record count (LayOutClient).
    TwipsLayout::Place(FollowButton, FollowButtonLeftTwips, 0, 240, 240);
    FollowButton->setIconSize(FollowButton->size() - QSize(4, 4));

    statusBar()->setSizeGripEnabled(false);
    BuildFormatNotice();
}

bool Form1::isLoading() const
{
    return loader_->isRunning();
}

void Form1::StartLoad(const QString &path, LoadDone done)
{
    StopFollowing();
    loadDone_ = std::move(done);
    progressStep_ = -1;
    ProgBar->setValue(ProgBar->minimum());
    ProgBar->show();
    EnableWholeLogCommands(false);
    ListView1->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder); // file order
    // While following, a last line still being written waits for its end.
    loader_->start(path, followOn_);
}

// The end of a load: the messages and failure handling of a load that ran
// all at once, only later.
void Form1::LoadFinished(const LoadResult &result)
{
    EnableWholeLogCommands(true);
    SelectFirstRowIfNone();
    const LoadDone done = std::exchange(loadDone_, {});
    ShowFormatNotice(result);
    if (!result.ok()) {
        ShowMessage(QString::fromLatin1(Msg::LogError), QString::fromLatin1(Msg::LogErrorTitle), StyleStop,
                    result.error.describe());
        if (done)
            done(LoadOutcome::Failed);
        return;
    }
    ProgBar->hide();
    StoreCounters(result.counters);
    followReady_ = true;
    followOffset_ = result.consumed;
    followHead_ = table_.leadingBytes(64);
    followState_ = result.endState;
    feed_->continueFormat(result);
    followLines_ = result.lineCount;
    WatchLogFile();
    if (done)
        done(LoadOutcome::Loaded);
    if (followOn_)
        StartFollowing();
}

// A reload or the end of the program: the worker stops at its next block,
// nothing it has read arrives any more.
void Form1::CancelLoad()
{
    if (!loader_->isRunning())
        return;
    loader_->cancel();
    EnableWholeLogCommands(true);
    if (const LoadDone done = std::exchange(loadDone_, {}))
        done(LoadOutcome::Cancelled);
}

// Sorting, filtering, searching and the statistics need every row: they are
// off until the load has ended.
void Form1::EnableWholeLogCommands(bool enable)
{
    FilerSubMenu->setEnabled(enable);
    PicFilter->setEnabled(enable);
    StatsSubMenu->setEnabled(enable);
    searchBar_->setSearchEnabled(enable);
    ListView1->horizontalHeader()->setSectionsClickable(enable);
    if (filterForm_)
        filterForm_->setEnabled(enable);
}
