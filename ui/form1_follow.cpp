// Follow mode: lines appended to the log join the list within a second, in
// the place the present sort and filters give them, while the view stays
// where the user is (or at the end, when the end was in view).
#include "form1.h"

#include "follow.h"
#include "logtablemodel.h"
#include "rowops.h"

#include <QAction>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>

void Form1::setFollow(bool on)
{
    if (followOn_ == on)
        return;
    followOn_ = on;
    if (FollowAction->isChecked() != on) {
        const QSignalBlocker quiet(FollowAction);
        FollowAction->setChecked(on);
    }
    if (on)
        StartFollowing();
    else
        StopFollowing();
}

void Form1::FollowAction_Toggled(bool on)
{
    setFollow(on);
    emit followToggled(on);
}

// Goes on from where the load (or the last follow) stopped reading.
void Form1::StartFollowing()
{
    if (!followOn_ || !followReady_ || isLoading() || follower_->isFollowing())
        return;
    feed_->restart(followState_, followLines_);
    follower_->start(Config.LogPath, followOffset_, followHead_);
}

void Form1::StopFollowing()
{
    if (!follower_->isFollowing())
        return;
    FollowedLineWithdrawn(); // an early-shown last line is read again on the next start
    followOffset_ = follower_->position();
    followHead_ = follower_->head();
    followState_ = feed_->progress().endState;
    feed_->continueFormat(feed_->progress());
    followLines_ = feed_->progress().lineCount + feed_->progress().skippedLines;
    follower_->stop();
}

void Form1::FollowedLines(const QByteArray &lines)
{
    FollowFeed::Batch batch = feed_->parse(lines);
    AppendFollowedRows(std::move(batch.rows), batch.counters);
    ShowSkippedLinesNotice();
}

void Form1::FollowedUnterminatedLine(const QByteArray &line)
{
    FollowFeed::Batch batch = feed_->parseUnterminated(line);
    AppendFollowedRows(std::move(batch.rows), batch.counters);
}

void Form1::FollowedLineWithdrawn()
{
    const FollowFeed::Withdrawn withdrawn = feed_->withdraw();
    Counters.NbPermit -= withdrawn.counters.NbPermit;
    Counters.NbDeny -= withdrawn.counters.NbDeny;
    Counters.NbTCP -= withdrawn.counters.NbTCP;
    Counters.NbUDP -= withdrawn.counters.NbUDP;
    Counters.NbICMP -= withdrawn.counters.NbICMP;
    if (withdrawn.row) {
        const RowId gone = *withdrawn.row;
        model_->rearrange([&] {
            if (!table_.withdrawLastRow(gone))
                table_.hideFailing([gone](RowId id) { return id != gone; });
        });
        ShowRecordCount();
    }
}

void Form1::FollowedLogRotated()
{
    feed_->restart(); // a new file: a fresh parser, lines counted from 1
    ShowLiveNotice(QStringLiteral("The log was rotated: following the new file."));
}

// The rows no longer match the file: it is read again from its start, as
// "Refresh Log File" does.
void Form1::FollowedLogTruncated()
{
    ShowLiveNotice(QStringLiteral("The log was truncated: reloading it."));
    File_Click();
}

void Form1::AppendFollowedRows(RowBlock rows, const RequestCounters &counters)
{
    Counters.NbPermit += counters.NbPermit;
    Counters.NbDeny += counters.NbDeny;
    Counters.NbTCP += counters.NbTCP;
    Counters.NbUDP += counters.NbUDP;
    Counters.NbICMP += counters.NbICMP;
    if (rows.empty())
        return;
    const bool tail = LastRowVisible();
    QScrollBar *scroll = ListView1->verticalScrollBar();
    const RowRef topRow = model_->refAt(scroll->value()); // rows scroll one at a time
    const RowId firstNew = table_.nextRowId();
    model_->appendRows(qsizetype(rows.size()), [&] { table_.appendRows(rows); });
    const RowLess less = ActiveSortLess();
    const RowVisible visible = NewRowsVisible();
    if (less || visible)
        model_->rearrange([&] { table_.placeNewRows(firstNew, less, visible); });
    SelectFirstRowIfNone();
    if (tail) {
        ListView1->scrollToBottom();
    } else if (const std::optional<int> top = model_->rowOf(topRow)) {
        scroll->setValue(*top);
    }
    ShowRecordCount();
}

bool Form1::LastRowVisible() const
{
    const int last = model_->rowCount() - 1;
    if (last < 0)
        return true;
    const int bottom = ListView1->rowAt(ListView1->viewport()->height() - 1);
    return bottom < 0 || bottom >= last;
}

RowLess Form1::ActiveSortLess() const
{
    if (!activeSort_)
        return {};
    if (activeSort_->kind == SortRequest::Kind::Numeric)
        return NumberSortLess(table_, activeSort_->column, activeSort_->ascending);
    if (activeSort_->column == ColDate)
        return DateSortLess(table_, activeSort_->column, activeSort_->ascending);
    return TextSortLess(table_, activeSort_->column, !activeSort_->ascending);
}

// The window's one place for passing notices of the live log.
void Form1::ShowLiveNotice(const QString &text)
{
    statusBar()->showMessage(text);
}

void Form1::ShowSkippedLinesNotice()
{
    const qint64 skipped = feed_->skippedLines();
    if (skipped == 0)
        return;
    ShowLiveNotice(QStringLiteral("%1 %2 did not fit the format (first at line %3)")
                       .arg(skipped)
                       .arg(skipped == 1 ? QStringLiteral("line") : QStringLiteral("lines"))
                       .arg(feed_->firstSkippedLine()));
}
