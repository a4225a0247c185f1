#include "logsession.h"

#include "backgroundwork.h"
#include "follow.h"
#include "loadworker.h"
#include "logstream.h"
#include "sortorder.h"

namespace {

// Tables from this many rows on filter in the background; a smaller one
// filters at once, sooner than another thread could take the work.
constexpr qsizetype BackgroundFilterRows = qsizetype(1) << 18;

} // namespace

#include <algorithm>

LogSession::LogSession(QObject *parent)
    : QObject(parent), follower_(std::make_unique<LogFollower>()), feed_(std::make_unique<FollowFeed>(table_))
{
    sortWork_ = std::make_unique<BackgroundWork>();
    loader_ = std::make_unique<BackgroundLoad>(table_, [this](qsizetype count, const std::function<void()> &append) {
        emit rowsAboutToBeAppended(count);
        append();
        emit rowsAppended();
    });
    connect(loader_.get(), &BackgroundLoad::progress, this, &LogSession::loadProgress);
    connect(loader_.get(), &BackgroundLoad::finished, this, &LogSession::finishLoad);
    // The follower's news change the text and the rows, which a background
    // sort reads: they wait for its end.
    connect(follower_.get(), &LogFollower::linesAppended, this,
            [this](const QByteArray &lines) { whenIdle([this, lines] { takeFollowedLines(lines); }); });
    connect(follower_.get(), &LogFollower::unterminatedLine, this,
            [this](const QByteArray &line) { whenIdle([this, line] { takeUnterminatedLine(line); }); });
    connect(follower_.get(), &LogFollower::unterminatedLineWithdrawn, this,
            [this] { whenIdle([this] { withdrawUnterminatedLine(); }); });
    connect(follower_.get(), &LogFollower::rotated, this, [this] { whenIdle([this] { takeRotation(); }); });
    connect(follower_.get(), &LogFollower::truncated, this,
            [this] { whenIdle([this] { takeTruncation(); }); });
}

LogSession::~LogSession()
{
    sortWork_->cancel();
    deferred_.clear();
    loader_->cancel();
    follower_->stop();
}

// --- Loading ---

void LogSession::load(const QString &path, const QStringList &earlierFiles)
{
    clear();
    path_ = path;
    // While following, a last line still being written waits for its end.
    loader_->start(path, followOn_, earlierFiles);
}

LoadResult LogSession::loadKeepingShown(const QString &path, const LoadProgress &progress,
                                        const QStringList &earlierFiles)
{
    cancelWork();
    cancelLoad();
    LogTable incoming;
    const LoadResult result = LoadLogInto(incoming, path, progress, InputFormat::Auto, earlierFiles);
    if (!result.ok())
        return result;
    stopFollowing();
    resume_.reset();
    dropSortAndFilters();
    resetRows([&] { table_.swap(incoming); });
    path_ = path;
    finishLoad(result);
    return result;
}

void LogSession::finishLoad(const LoadResult &result)
{
    noteSources(result);
    if (result.ok()) {
        counters_ = result.counters;
        if (sources_.empty()) {
            resume_ = ResumePoint{result.consumed, table_.leadingBytes(64), result.endState, result.lineCount};
        } else if (sources_.back().compression == Compression::None) {
            // A set is followed in its live file, the last, from where the load stopped in it.
            const qint64 start = sources_.back().start;
            resume_ = ResumePoint{std::max<qint64>(result.consumed - start, 0), table_.text().mid(start, 64),
                                  result.endState, result.lineCount};
        } // a compressed file is never appended to: there is nothing to follow
        feed_->continueFormat(result);
    }
    emit loadFinished(result);
    if (result.ok() && followOn_)
        startFollowing();
}

void LogSession::noteSources(const LoadResult &result)
{
    sources_ = result.sources;
}

QString LogSession::sourceOf(RowId id) const
{
    if (sources_.empty() || qsizetype(id) >= table_.totalRowCount())
        return {};
    // The set's text is the table's read buffer; rows that follow mode added
    // lie elsewhere and come from the live file.
    const qint64 offset = table_.lineBytes(id).data() - table_.text().constData();
    if (offset < 0 || offset >= table_.text().size())
        return sources_.back().path;
    const auto after = std::upper_bound(sources_.begin(), sources_.end(), offset,
                                        [](qint64 at, const SourceFile &file) { return at < file.start; });
    return after == sources_.begin() ? sources_.front().path : std::prev(after)->path;
}

void LogSession::cancelLoad()
{
    if (!loader_->isRunning())
        return;
    loader_->cancel();
    emit loadCancelled();
}

bool LogSession::isLoading() const
{
    return loader_->isRunning();
}

void LogSession::clear()
{
    cancelWork();
    cancelLoad();
    stopFollowing();
    resume_.reset();
    sources_.clear();
    rereadOnTruncation_ = false;
    dropSortAndFilters();
    resetRows([this] { table_.clear(); });
}

void LogSession::setBlockInterval(int milliseconds)
{
    loader_->setBlockInterval(milliseconds);
}

void LogSession::dropSortAndFilters()
{
    filters_.clear();
    rowTests_ = {};
    activeSort_.reset();
}

void LogSession::resetRows(const std::function<void()> &change)
{
    emit rowsAboutToBeReset();
    change();
    emit rowsReset();
}

// While following, a cut file is the follower's to notice: it reads the log
// again from its start, and the caller waits for that load.
LogSession::TextState LogSession::checkText()
{
    if (follower_->isFollowing())
        follower_->check();
    if (isLoading())
        return TextState::Loading;
    if (table_.textIntact())
        return TextState::Intact;
    clear();
    return TextState::Cut;
}

// --- Follow mode ---

void LogSession::setFollow(bool on)
{
    if (followOn_ == on)
        return;
    followOn_ = on;
    if (on)
        startFollowing();
    else
        stopFollowing();
}

bool LogSession::isFollowing() const
{
    return follower_->isFollowing();
}

void LogSession::followFromStart(const QString &path, InputFormat input)
{
    clear();
    path_ = path;
    rereadOnTruncation_ = true;
    feed_->continueFormat(StartReading(path, input));
    resume_ = ResumePoint{};
    followOn_ = true;
    startFollowing();
}

qint64 LogSession::skippedLines() const
{
    return feed_->skippedLines();
}

qint64 LogSession::firstSkippedLine() const
{
    return feed_->firstSkippedLine();
}

// Goes on from where the load (or the last follow) stopped reading.
void LogSession::startFollowing()
{
    // A pipe is read as its lines come by the load itself, to its end.
    if (!followOn_ || !resume_ || isLoading() || follower_->isFollowing() || IsOpenStreamPath(path_))
        return;
    feed_->restart(resume_->state, resume_->lines);
    follower_->start(path_, resume_->offset, resume_->head);
}

void LogSession::stopFollowing()
{
    if (!follower_->isFollowing())
        return;
    cancelWork(); // the news it holds back go first
    withdrawUnterminatedLine(); // an early-shown last line is read again on the next start
    const LoadResult &progress = feed_->progress();
    resume_ = ResumePoint{follower_->position(), follower_->head(), progress.endState,
                          progress.lineCount + progress.skippedLines};
    feed_->continueFormat(progress);
    follower_->stop();
}

void LogSession::takeFollowedLines(const QByteArray &lines)
{
    heldBackLine_.clear(); // it went on: the lines hold it whole
    const qint64 skippedBefore = feed_->skippedLines();
    FollowFeed::Batch batch = feed_->parse(lines);
    appendLiveRows(std::move(batch.rows), batch.counters);
    // The piece's first skipped line: the feed counts each piece's anew.
    if (const qint64 skipped = feed_->skippedLines() - skippedBefore; skipped > 0)
        emit linesSkipped(skipped, feed_->progress().firstSkippedLine);
}

// A last line without its line end, quiet for a while: shown at once, and
// taken back should it go on. A reader that takes each row once cannot take a
// row back: it gets the line when its end comes, or when the file is rotated
// away (its writer is done with it then).
void LogSession::takeUnterminatedLine(const QByteArray &line)
{
    if (!keepRows_) {
        heldBackLine_ = line;
        return;
    }
    FollowFeed::Batch batch = feed_->parseUnterminated(line);
    appendLiveRows(std::move(batch.rows), batch.counters);
}

void LogSession::takeRotation()
{
    if (!heldBackLine_.isEmpty())
        takeFollowedLines(std::exchange(heldBackLine_, {}));
    feed_->restart(); // a new file: a fresh parser, lines counted from 1
    emit followedLogRotated();
}

void LogSession::withdrawUnterminatedLine()
{
    heldBackLine_.clear();
    const FollowFeed::Withdrawn withdrawn = feed_->withdraw();
    counters_.subtract(withdrawn.counters);
    if (const std::optional<RowId> gone = withdrawn.row) {
        rearrange([gone = *gone](LogTable &table) {
            if (!table.withdrawLastRow(gone))
                table.hideFailing([gone](RowId id) { return id != gone; });
        });
    }
}

// A loaded log's rows no longer match the file: the listener reads it again
// from its start (a reload). Without a load, the follower reads it again.
void LogSession::takeTruncation()
{
    heldBackLine_.clear();
    if (rereadOnTruncation_)
        feed_->restart();
    emit followedLogTruncated();
}

void LogSession::appendLiveRows(RowBlock rows, const RequestCounters &counters)
{
    counters_.add(counters);
    if (!rows.empty())
        placeLiveRows(rows, counters);
    if (!keepRows_)
        resetRows([this] { table_.clear(); });
}

void LogSession::placeLiveRows(const RowBlock &rows, const RequestCounters &counters)
{
    emit liveRowsAboutToArrive();
    const RowId firstNew = table_.nextRowId();
    emit rowsAboutToBeAppended(qsizetype(rows.size()));
    table_.appendRows(rows);
    emit rowsAppended();
    const RowLess less = activeSort_ ? SortLess(table_, *activeSort_) : RowLess();
    const RowVisible visible = newRowsVisible();
    if (less || visible)
        rearrange([&](LogTable &table) { table.placeNewRows(firstNew, less, visible); });
    emit liveRowsArrived(firstNew, counters);
}

// --- Filters ---

void LogSession::addFilter(const RowFilter &filter)
{
    cancelWork();
    filters_.push(filter);
    if (table_.totalRowCount() < BackgroundFilterRows) {
        rearrange([&](LogTable &table) { NarrowByFilter(table, filter); });
        return;
    }
    FilterStack added;
    added.push(filter);
    startFilter(added, true, [this] { filters_.removeAt(filters_.size() - 1); });
}

void LogSession::removeFilter(qsizetype index)
{
    if (index < 0 || index >= filters_.size())
        return;
    cancelWork();
    const RowFilter removed = filters_.at(index);
    filters_.removeAt(index);
    if (!rowTests_ && !filters_.isEmpty() && table_.totalRowCount() >= BackgroundFilterRows) {
        startFilter(filters_, false, [this, index, removed] { filters_.insert(index, removed); });
        return;
    }
    rearrange([this](LogTable &table) {
        if (rowTests_)
            table.showOnly([&](RowId id) { return rowTests_(id) && filters_.passes(table, id); });
        else
            ApplyFilterStack(table, filters_);
    });
}

void LogSession::clearFilters()
{
    if (filters_.isEmpty() && !table_.isFiltered())
        return;
    cancelWork();
    filters_.clear();
    rowTests_ = {};
    rearrange([](LogTable &table) { table.showAll(); });
}

void LogSession::addRowTest(const RowVisible &test, const std::function<void(LogTable &)> &narrow)
{
    cancelWork();
    rearrange(narrow);
    rowTests_ = [before = rowTests_, test](RowId id) { return (!before || before(id)) && test(id); };
}

RowVisible LogSession::newRowsVisible() const
{
    if (filters_.isEmpty())
        return rowTests_;
    return [this](RowId id) { return (!rowTests_ || rowTests_(id)) && filters_.passes(table_, id); };
}

// --- Sorting ---

void LogSession::sort(const SortRequest &request)
{
    cancelWork();
    activeSort_ = request;
    rearrange([&](LogTable &table) { SortRows(table, request); });
}

void LogSession::startSort(const SortRequest &request)
{
    if (isLoading()) {
        sort(request); // the load appends rows meanwhile
        return;
    }
    if (runningSort_) {
        // Replaced, not cancelled: the held news wait for the new order.
        sortWork_->cancel();
        runningSort_.reset();
    }
    cancelWork();
    runningSort_ = request;
    emit sortStarted(request);
    sortWork_->start([this, request](const std::atomic<bool> &cancel) -> std::function<void()> {
        std::optional<std::vector<RowId>> order =
            SortedOrder(table_, request.column, SortKeyOf(request), request.ascending, &cancel);
        if (!order)
            return {};
        return [this, request, order = std::make_shared<std::vector<RowId>>(std::move(*order))] {
            finishSort(request, *order);
        };
    });
}

void LogSession::finishSort(const SortRequest &request, const std::vector<RowId> &order)
{
    runningSort_.reset();
    activeSort_ = request;
    emit rowsAboutToBeRearranged();
    table_.setOrder([&](qsizetype i) { return order[size_t(i)]; });
    emit rowsRearranged();
    emit sortFinished(request);
    takeDeferred();
}

void LogSession::cancelSort()
{
    if (!runningSort_)
        return;
    sortWork_->cancel();
    const SortRequest request = *std::exchange(runningSort_, std::nullopt);
    emit sortCancelled(request);
    takeDeferred();
}

bool LogSession::isSorting() const
{
    return runningSort_.has_value();
}

void LogSession::startFilter(const FilterStack &stack, bool narrow, std::function<void()> undo)
{
    runningFilter_ = std::move(undo);
    emit filterStarted();
    sortWork_->start([this, stack, narrow](const std::atomic<bool> &cancel) -> std::function<void()> {
        std::optional<std::vector<char>> passes = PassingRows(table_, stack, &cancel);
        if (!passes)
            return {};
        return [this, narrow, passes = std::make_shared<std::vector<char>>(std::move(*passes))] {
            finishFilter(narrow, *passes);
        };
    });
}

void LogSession::finishFilter(bool narrow, const std::vector<char> &passes)
{
    runningFilter_.reset();
    emit rowsAboutToBeRearranged();
    if (narrow)
        table_.hideFailing([&](RowId id) { return passes[id] != 0; });
    else
        table_.showOnly([&](RowId id) { return passes[id] != 0; });
    emit rowsRearranged();
    emit filterFinished();
    takeDeferred();
}

void LogSession::cancelFilter()
{
    if (!runningFilter_)
        return;
    sortWork_->cancel();
    const std::function<void()> undo = *std::exchange(runningFilter_, std::nullopt);
    undo(); // the stack as it was
    emit filterCancelled();
    takeDeferred();
}

bool LogSession::isFiltering() const
{
    return runningFilter_.has_value();
}

void LogSession::cancelWork()
{
    cancelSort();
    cancelFilter();
}

void LogSession::whenIdle(std::function<void()> take)
{
    if (runningSort_ || runningFilter_)
        deferred_.push_back(std::move(take));
    else
        take();
}

void LogSession::takeDeferred()
{
    // Each may start other work, which holds the rest back again.
    while (!deferred_.empty() && !runningSort_ && !runningFilter_) {
        const std::function<void()> take = std::move(deferred_.front());
        deferred_.erase(deferred_.begin());
        take();
    }
}

void LogSession::rearrange(const std::function<void(LogTable &)> &change)
{
    cancelWork();
    emit rowsAboutToBeRearranged();
    change(table_);
    emit rowsRearranged();
}
