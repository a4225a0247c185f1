#pragma once

#include "counters.h"
#include "filters.h"
#include "logloader.h"
#include "logtable.h"
#include "rowops.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class BackgroundLoad;
class BackgroundWork;
class FollowFeed;
class LogFollower;

// One open log and everything that works on its rows, without a window: the
// table, the background load, follow mode (the follower, the parser that goes
// on where the last read stopped, and where to resume), the filter stack, the
// active sort and the counts. The viewer's window and `fwlogtool export
// --follow` drive it; it tells them by signals. Every change of the rows comes
// between an "about to" signal and its "done" signal, so an item model can wrap
// it in its own notifications.
class LogSession : public QObject {
    Q_OBJECT

public:
    explicit LogSession(QObject *parent = nullptr);
    // Cancels a running load and stops following.
    ~LogSession() override;

    const LogTable &table() const { return table_; }
    // The log being shown (the last one asked for).
    const QString &path() const { return path_; }
    // The counts of the loaded rows, kept up to date while following.
    const RequestCounters &counters() const { return counters_; }

    // --- Loading ---
    // Empties the table and loads `path` in the background: rows arrive in
    // blocks, then loadFinished(). While following, a last line without its
    // line end is left for the follower. `earlierFiles` (a rotated set, oldest
    // first) are read before it as one log; follow mode follows `path`.
    void load(const QString &path, const QStringList &earlierFiles = {});
    // Loads `path` beside the shown rows, which stay until it has loaded; on
    // failure nothing changes. On success the rows are replaced and
    // loadFinished() is emitted. Blocks the calling thread.
    LoadResult loadKeepingShown(const QString &path, const LoadProgress &progress = {},
                                const QStringList &earlierFiles = {});
    // The file of a set (or the compressed file) that a row's line was read
    // from; empty for a single plain log.
    QString sourceOf(RowId id) const;
    // Stops a running load: rows handed over stay; loadCancelled() follows.
    void cancelLoad();
    bool isLoading() const;
    // Whether work on the rows runs in the background (a load, a sort).
    bool isBusy() const { return isLoading() || isSorting() || isFiltering(); }
    // Cancels, stops following and empties the table; the filters and the sort go too.
    void clear();
    // The longest time between two blocks of a load (tests, benchmarks).
    void setBlockInterval(int milliseconds);

    // Whether the rows still read their lines: a log mapped from a file that
    // another process cut short loses the lines past its new end.
    enum class TextState { Intact, Loading, Cut };
    // On Cut the rows are cleared (the listeners hear a reset).
    TextState checkText();

    // --- Follow mode ---
    // Follows the log from where the last load stopped reading; rows appended
    // to it arrive within a second, in the place the present sort and filters
    // give them. Off: stops; on again: goes on where it stopped.
    void setFollow(bool on);
    bool followOn() const { return followOn_; }
    bool isFollowing() const;
    LogFollower *follower() const { return follower_.get(); }
    // Follows `path` from its first byte without a load, read as `input`: for
    // a reader that takes each row once (an export). A truncated log is read
    // again from its start.
    void followFromStart(const QString &path, InputFormat input);
    // When false, the rows of a followed log are dropped again once
    // liveRowsArrived() has been heard: for a reader that takes each row once.
    void setKeepRows(bool keep) { keepRows_ = keep; }
    // Lines of the followed log that did not fit the format, since following began.
    qint64 skippedLines() const;
    qint64 firstSkippedLine() const;

    // --- Filters ---
    // A large table filters in the background: the stack changes at once, the
    // rows when the tests are done (filterFinished); a cancel puts the stack
    // back as it was. Other changes of the rows cancel it first.
    const FilterStack &filters() const { return filters_; }
    void addFilter(const RowFilter &filter);
    // The rows that only this filter hid come back, in their place in the present order.
    void removeFilter(qsizetype index);
    void cancelFilter();
    bool isFiltering() const;
    // Cancels a background sort or filter.
    void cancelWork();
    void clearFilters();
    // A test kept outside the stack (for cells that are not in the log, such as
    // host names): `narrow` hides the shown rows that fail it now, `test`
    // decides for rows that come back or arrive later.
    void addRowTest(const RowVisible &test, const std::function<void(LogTable &)> &narrow);
    // What rows that arrive later must pass to be shown; empty when every row is.
    RowVisible newRowsVisible() const;

    // --- Sorting ---
    // Sorts every row, shown or hidden; rows a followed log appends later take
    // their place by it.
    void sort(const SortRequest &request);
    // The same sort, worked out on another thread while this one goes on; the
    // rows change at once when it is done (sortFinished). A followed log's
    // rows wait meanwhile and then take their place by the new order. Starting
    // another sort replaces it; any other change of the rows cancels it first.
    // While a load runs, it sorts at once.
    void startSort(const SortRequest &request);
    // Stops a sort started in the background; the rows stay as they were.
    void cancelSort();
    bool isSorting() const;
    // The background sort running, if any.
    const std::optional<SortRequest> &runningSort() const { return runningSort_; }
    const std::optional<SortRequest> &activeSort() const { return activeSort_; }
    // A reordering that the session does not know (e.g. by names looked up),
    // wrapped in the rearrange signals; the active sort stays.
    void rearrange(const std::function<void(LogTable &)> &change);

signals:
    // The changes of the rows, for an item model.
    void rowsAboutToBeAppended(qsizetype count);
    void rowsAppended();
    void rowsAboutToBeRearranged();
    void rowsRearranged();
    void rowsAboutToBeReset();
    void rowsReset();

    // A background sort: started, done (the rows are in its order) or cancelled.
    void sortStarted(const SortRequest &request);
    void sortFinished(const SortRequest &request);
    void sortCancelled(const SortRequest &request);
    // A background filter change: started, done, or cancelled.
    void filterStarted();
    void filterFinished();
    void filterCancelled();

    void loadProgress(qint64 position, qint64 length);
    // The end of a load: the result of reading the log. On failure the rows
    // before the bad line are in the table.
    void loadFinished(const LoadResult &result);
    void loadCancelled();

    // A followed log's new rows: before they are appended, and once they are
    // in their place (the first new row's id, and the counts of the new rows).
    void liveRowsAboutToArrive();
    void liveRowsArrived(RowId firstNew, const RequestCounters &added);
    // Lines of the followed log that did not fit the format, in the last piece read.
    void linesSkipped(qint64 count, qint64 firstLine);
    void followedLogRotated();
    // After a loaded log was truncated or rewritten, its rows no longer match
    // the file: the listener reloads it. (followFromStart reads it again itself.)
    void followedLogTruncated();

private:
    void finishLoad(const LoadResult &result);
    void noteSources(const LoadResult &result);
    void dropSortAndFilters();
    void resetRows(const std::function<void()> &change);
    void startFollowing();
    void stopFollowing();
    void takeFollowedLines(const QByteArray &lines);
    void takeUnterminatedLine(const QByteArray &line);
    void withdrawUnterminatedLine();
    void takeRotation();
    void takeTruncation();
    void appendLiveRows(RowBlock rows, const RequestCounters &counters);
    // Runs a follower's news at once, or after the background sort or filter.
    void whenIdle(std::function<void()> take);
    void startFilter(const FilterStack &stack, bool narrow, std::function<void()> undo);
    void finishFilter(bool narrow, const std::vector<char> &passes);
    void finishSort(const SortRequest &request, const std::vector<RowId> &order);
    void takeDeferred();
    void placeLiveRows(const RowBlock &rows, const RequestCounters &counters);

    // Where following goes on: the bytes taken from the log, its first bytes
    // (to notice a rewrite), the parser's state after the last line and the
    // lines taken from the present file.
    struct ResumePoint {
        qint64 offset = 0;
        QByteArray head;
        LineParseState state;
        qint64 lines = 0;
    };

    LogTable table_;
    QString path_;
    // The files of the last load when it read a set or a compressed file;
    // each begins at its `start` in the table's text.
    std::vector<SourceFile> sources_;
    RequestCounters counters_;
    FilterStack filters_;
    RowVisible rowTests_; // the tests kept outside the stack
    std::optional<SortRequest> activeSort_;
    std::optional<SortRequest> runningSort_;
    std::optional<std::function<void()>> runningFilter_; // puts the stack back on a cancel
    std::unique_ptr<BackgroundWork> sortWork_; // the background sort or filter
    std::vector<std::function<void()>> deferred_; // the follower's news during a background sort
    std::unique_ptr<BackgroundLoad> loader_;
    std::unique_ptr<LogFollower> follower_;
    std::unique_ptr<FollowFeed> feed_;
    std::optional<ResumePoint> resume_; // set once a load has ended well
    bool followOn_ = false;
    bool keepRows_ = true;
    bool rereadOnTruncation_ = false; // followFromStart: no load to repeat
    QByteArray heldBackLine_;         // an unterminated line not taken (keepRows_ off)
};
