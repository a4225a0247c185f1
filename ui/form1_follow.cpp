// Follow mode: lines appended to the log join the list within a second, in
// the place the present sort and filters give them (the session's work),
// while the view stays where the user is (or at the end, when the end was in view).
#include "form1.h"

#include "logtablemodel.h"

#include <QAction>
#include <QLabel>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>

void Form1::setFollow(bool on)
{
    if (session_->followOn() == on)
        return;
    if (menus_.FollowAction->isChecked() != on) {
        const QSignalBlocker quiet(menus_.FollowAction);
        menus_.FollowAction->setChecked(on);
    }
    session_->setFollow(on);
    FollowStatus->setVisible(on);
}

void Form1::FollowAction_Toggled(bool on)
{
    setFollow(on);
    emit followToggled(on);
}

void Form1::ConnectSession()
{
    connect(session_.get(), &LogSession::loadProgress, this, &Form1::ShowProgress);
    connect(session_.get(), &LogSession::loadFinished, this, &Form1::LoadFinished);
    connect(session_.get(), &LogSession::loadCancelled, this, &Form1::LoadCancelled);
    CreateSortProgress();
    // A followed log's rows find their place first (LiveRowsArrived).
    connect(session_.get(), &LogSession::rowsAppended, this, [this] {
        if (session_->isLoading())
            SelectFirstRowIfNone();
    });
    connect(session_.get(), &LogSession::rowsReset, this, &Form1::RowsReplaced);
    // The count follows the list at every change, during a load too.
    for (const auto changed : {&LogSession::rowsAppended, &LogSession::rowsRearranged, &LogSession::rowsReset})
        connect(session_.get(), changed, this, &Form1::ShowRecordCount);
    connect(session_.get(), &LogSession::liveRowsAboutToArrive, this, &Form1::LiveRowsAboutToArrive);
    connect(session_.get(), &LogSession::liveRowsArrived, this, &Form1::LiveRowsArrived);
    // Rows of a stream arrive by the load for as long as it runs: Host may show meanwhile.
    connect(session_.get(), &LogSession::rowsAppended, this, [this] { ShowHostColumnIfMany(); });
    connect(session_.get(), &LogSession::rowsReset, this, [this] { hostsCheckedUpTo_ = 0; });
    connect(session_.get(), &LogSession::linesSkipped, this, &Form1::ShowSkippedLinesNotice);
    connect(session_.get(), &LogSession::followedLogRotated, this, &Form1::FollowedLogRotated);
    connect(session_.get(), &LogSession::followedLogTruncated, this, &Form1::FollowedLogTruncated);
}

void Form1::LiveRowsAboutToArrive()
{
    keptTopRow_.reset();
    if (!LastRowVisible())
        keptTopRow_ = model_->refAt(ListView1->verticalScrollBar()->value()); // rows scroll one at a time
}

void Form1::LiveRowsArrived()
{
    SelectFirstRowIfNone();
    if (!keptTopRow_) {
        ListView1->scrollToBottom();
    } else if (const std::optional<int> top = model_->rowOf(*keptTopRow_)) {
        ListView1->verticalScrollBar()->setValue(*top);
    }
    ShowRecordCount();
}

void Form1::FollowedLogRotated()
{
    ShowLiveNotice(QStringLiteral("The log was rotated: following the new file."));
}

// The rows no longer match the file: it is read again from its start, as
// "Refresh Log File" does.
void Form1::FollowedLogTruncated()
{
    ShowLiveNotice(QStringLiteral("The log was truncated: reloading it."));
    File_Click();
}

bool Form1::LastRowVisible() const
{
    const int last = model_->rowCount() - 1;
    if (last < 0)
        return true;
    const int bottom = ListView1->rowAt(ListView1->viewport()->height() - 1);
    return bottom < 0 || bottom >= last;
}

// The window's one place for passing notices of the live log.
void Form1::ShowLiveNotice(const QString &text)
{
    statusBar()->showMessage(text);
}

void Form1::ShowSkippedLinesNotice()
{
    const qint64 skipped = session_->skippedLines();
    if (skipped == 0)
        return;
    ShowLiveNotice(QStringLiteral("%1 %2 did not fit the format (first at line %3)")
                       .arg(skipped)
                       .arg(skipped == 1 ? QStringLiteral("line") : QStringLiteral("lines"))
                       .arg(session_->firstSkippedLine()));
}
