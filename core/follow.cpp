/*
 * Follows a log file as it grows and turns the new bytes into table rows. In LogFollower the poll
 * timer and the watcher's notices all end in check(), which looks for a replaced or rewritten
 * file, reads on from readPos_ into pending_ and hands out whole lines. A last line without an end
 * is offered after a quiet time and withdrawn once more bytes come. FollowFeed appends the text it
 * is given to the table, parses it into packed rows and can go back to the state before an
 * unterminated line.
 */
#include "follow.h"

#include "lineends.h"
#include "nativepath.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Polling finds growth even when the watcher sends no notice.
constexpr int DefaultPollMs = 1000;
constexpr int DefaultQuietMs = 2000;
constexpr int BurstMs = 20;               // a writer's burst of notices makes one look
constexpr qint64 MaxReadPerLook = 4 << 20; // more waits for the next turn of the event loop
constexpr qsizetype HeadBytes = 64;

// Repeats short and interrupted reads until size bytes are in. Fewer means the end of the file or
// an error, which callers cannot tell apart. pread leaves the descriptor's position alone, so
// reading the head does not disturb the reading of new bytes.
qint64 readAt(int fd, char *into, qint64 size, qint64 offset)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, into + done, size_t(size - done), offset + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

} // namespace

LogFollower::LogFollower(QObject *parent) : QObject(parent)
{
    poll_.setInterval(DefaultPollMs);
    quiet_.setInterval(DefaultQuietMs);
    quiet_.setSingleShot(true);
    soon_.setInterval(BurstMs);
    soon_.setSingleShot(true);
    connect(&poll_, &QTimer::timeout, this, &LogFollower::check);
    connect(&soon_, &QTimer::timeout, this, &LogFollower::check);
    connect(&quiet_, &QTimer::timeout, this, [this] {
        // The flag is set before the signal because a receiver may call stop(), which clears it;
        // setting it afterwards would leave a stale mark.
        if (following_ && !pending_.isEmpty() && !tailOffered_) {
            tailOffered_ = true;
            emit unterminatedLine(pending_);
        }
    });
    const auto notice = [this] {
        // A running timer is not started again, so a writer that never pauses cannot put the look
        // off for longer than one burst time.
        if (following_ && !soon_.isActive())
            soon_.start();
    };
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, notice);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, notice);
}

LogFollower::~LogFollower()
{
    closeFile();
}

void LogFollower::start(const QString &path, qint64 offset, const QByteArray &knownHead)
{
    stop();
    path_ = path;
    following_ = true;
    if (openFile()) {
        // openFile() sets the position to 0 and clears the head, so both are filled in after it.
        // If the file cannot be opened yet, the offset is not used and a file that appears later
        // is read from its start.
        readPos_ = std::max<qint64>(offset, 0);
        head_ = knownHead.first(std::min(knownHead.size(), HeadBytes));
        if (head_.isEmpty()) {
            head_.resize(HeadBytes);
            head_.resize(readAt(fd_, head_.data(), HeadBytes, 0));
        }
    }
    watchPath();
    poll_.start();
    check();
}

void LogFollower::stop()
{
    // Receivers may call this from inside a signal, which is why check() tests following_ again
    // after the signals it sends. Bytes still in pending_ are dropped, not delivered.
    following_ = false;
    poll_.stop();
    soon_.stop();
    quiet_.stop();
    // Qt prints a warning when removePaths gets an empty list.
    if (!watcher_.files().isEmpty())
        watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty())
        watcher_.removePaths(watcher_.directories());
    closeFile();
    pending_.clear();
    head_.clear();
    dropLineFeed_ = false;
    tailOffered_ = false;
}

bool LogFollower::openFile()
{
    // Closing first leaves fd_ at -1 on every failure, which makes the next check() try again.
    closeFile();
    const int fd = ::open(NativeFromPath(path_).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    // Asks the open descriptor, not the name, so device and inode belong to the very file being
    // read even if the name changes hands meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    device_ = quint64(info.st_dev);
    inode_ = quint64(info.st_ino);
    readPos_ = 0;
    head_.clear();
    return true;
}

void LogFollower::closeFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

// The watcher drops a file that was renamed or deleted; the folder tells when
// a new one appears under the name.
void LogFollower::watchPath()
{
    // Runs at every look and adds only what is missing, so a file that came back under the name is
    // watched again.
    if (!watcher_.files().contains(path_) && QFileInfo::exists(path_))
        watcher_.addPath(path_);
    const QString folder = QFileInfo(path_).absolutePath();
    if (!watcher_.directories().contains(folder))
        watcher_.addPath(folder);
}

bool LogFollower::replacedUnderName() const
{
    struct stat info {};
    if (::stat(NativeFromPath(path_).constData(), &info) != 0)
        return false; // nothing under the name yet: keep reading the old file
    // An inode number is unique only within its device, so both are compared.
    return quint64(info.st_dev) != device_ || quint64(info.st_ino) != inode_;
}

bool LogFollower::shortenedOrRewritten()
{
    struct stat info {};
    if (::fstat(fd_, &info) != 0)
        return false;
    // With 5000 bytes read and a size of 1200, the file was cut.
    if (qint64(info.st_size) < readPos_)
        return true;
    QByteArray head(HeadBytes, Qt::Uninitialized);
    head.resize(readAt(fd_, head.data(), HeadBytes, 0));
    // A file cut and refilled past readPos_ between two looks shows no smaller size, but its first
    // bytes differ. Only the length both heads have is compared: if 10 bytes were known and 64 are
    // there now, the first 10 decide and the longer head is then kept.
    const qsizetype common = std::min(head.size(), head_.size());
    if (head.first(common) != head_.first(common))
        return true;
    if (head.size() > head_.size())
        head_ = head; // the file was shorter than the head when it was first seen
    return false;
}

void LogFollower::check()
{
    if (!following_)
        return;
    watchPath();
    if (fd_ < 0) {
        if (!openFile())
            return; // still nothing to read under the name
    } else if (replacedUnderName()) {
        // The old file may have grown before it was renamed, so it is read to its end, and its
        // last line goes out even without a line end. This comes before rotated(), so receivers
        // get the old lines first.
        while (readAppended()) {
        }
        deliver(true);
        if (!following_)
            return;
        emit rotated();
        if (!following_ || !openFile())
            return;
    } else if (shortenedOrRewritten()) {
        // The rest of a half-read line is gone with the old content, so it is dropped. No
        // withdrawal is sent for a line already offered; truncated() is the only signal.
        pending_.clear();
        dropLineFeed_ = false;
        tailOffered_ = false;
        quiet_.stop();
        emit truncated();
        if (!following_ || !openFile())
            return;
    }
    if (head_.isEmpty()) {
        // A newly opened file has no head yet. While it is empty the head stays empty and is read
        // again at the next look.
        head_.resize(HeadBytes);
        head_.resize(readAt(fd_, head_.data(), HeadBytes, 0));
    }
    const qint64 readBefore = readPos_;
    const bool more = readAppended();
    deliver(false);
    if (!following_)
        return;
    // A delay of 0 lets the event loop handle other work between two portions of a large growth.
    if (more)
        soon_.start(0);
    // The quiet time runs from the last growth.
    if (pending_.isEmpty())
        quiet_.stop();
    else if (!tailOffered_ && (readPos_ != readBefore || !quiet_.isActive()))
        quiet_.start();
}

// Appends at most MaxReadPerLook bytes to pending_ and returns true when that budget was used up,
// so more may be waiting.
bool LogFollower::readAppended()
{
    qint64 budget = MaxReadPerLook;
    const qsizetype before = pending_.size();
    while (budget > 0) {
        const qint64 chunk = std::min<qint64>(budget, 1 << 20);
        const qsizetype size = pending_.size();
        pending_.resize(size + chunk);
        const qint64 got = readAt(fd_, pending_.data() + size, chunk, readPos_);
        // Cut back to what really came, so that no unfilled bytes are taken for text.
        pending_.resize(size + got);
        readPos_ += got;
        budget -= got;
        if (got < chunk)
            break;
    }
    // A UTF-8 byte-order mark at the start of a file is no part of its first line.
    if (readPos_ - (pending_.size() - before) == 0 && pending_.startsWith(QByteArrayView(Utf8ByteOrderMark)))
        pending_.remove(0, qsizetype(Utf8ByteOrderMark.size()));
    // A "\r\n" may be split between two reads: "abc\r" was delivered as a line, then "\ndef"
    // arrives. The "\n" would count as an empty line, so it is removed. The first new byte settles
    // the question either way.
    if (dropLineFeed_ && pending_.size() > 0) {
        if (pending_.startsWith('\n'))
            pending_.remove(0, 1);
        dropLineFeed_ = false;
    }
    // The offered line has become longer, so what was shown for it no longer holds.
    if (pending_.size() != before && tailOffered_) {
        tailOffered_ = false;
        emit unterminatedLineWithdrawn();
    }
    return budget <= 0;
}

void LogFollower::deliver(bool fileDone)
{
    if (pending_.isEmpty())
        return;
    qsizetype end = pending_.size();
    // Moves back to just after the last line end: of "a\nb\nc" the first 4 bytes go out and "c"
    // stays.
    if (!fileDone) {
        while (end > 0 && pending_[end - 1] != '\n' && pending_[end - 1] != '\r')
            --end;
    }
    // A line already offered is not sent again when the file is done; the offer stands as the
    // final line.
    if (end > 0 && !(fileDone && tailOffered_)) {
        // The lines are copied and the members updated before the signal, since a receiver may
        // call stop().
        const QByteArray lines = pending_.first(end);
        dropLineFeed_ = !fileDone && lines.endsWith('\r');
        pending_.remove(0, end);
        emit linesAppended(lines);
    } else if (fileDone) {
        pending_.clear(); // the line was offered already, and nothing came after it
        tailOffered_ = false;
    }
}

// ---------------------------------------------------------------------------

class FollowFeed::Sink : public LogLineSink {
public:
    void addLine(std::string_view line, qint64 lineOffset, LineEncoding encoding, int protocolWidthBefore,
                 const ParsedLine &parsed) override
    {
        // lineOffset counts from the start of the piece; adding base gives the place in the
        // table's text.
        rows.push_back(LogTable::packRow(base + lineOffset, qsizetype(line.size()), encoding, protocolWidthBefore,
                                         parsed.isDeny));
    }
    void addEntry(std::string_view line, qint64 lineOffset, LineEncoding encoding, const MappedLine &entry,
                  const EntryContext &context) override
    {
        // A context is stored with the first row it applies to and holds until the next one. If it
        // changes at row 5, there are records for rows 0 and 5. It has to be added before the row,
        // while size() is still that row's index.
        if (rows.contexts.empty() || !(rows.contexts.back().second == context))
            rows.contexts.emplace_back(rows.size(), context);
        rows.push_back(LogTable::packEntry(base + lineOffset, qsizetype(line.size()), encoding, entry));
    }
    RowBlock rows;
    qint64 base = 0; // where the piece's bytes lie in the table's text
};

namespace {

RequestCounters difference(const RequestCounters &after, const RequestCounters &before)
{
    RequestCounters d = after;
    d.subtract(before);
    return d;
}

} // namespace

FollowFeed::FollowFeed(LogTable &table) : table_(table), sink_(std::make_unique<Sink>())
{
    restart();
}

FollowFeed::~FollowFeed() = default;

// Starts a fresh parser on the same sink. The new parser knows nothing of a format settled
// earlier, so a kept one is given to it again. The count of skipped lines carries on.
void FollowFeed::restart(const LineParseState &state, qint64 linesBefore)
{
    lineFeed_ = std::make_unique<LineFeed>(*sink_, state, linesBefore);
    if (format_)
        lineFeed_->continueFormat(*format_);
    beforeUnterminated_.reset();
    unterminatedRow_.reset();
}

void FollowFeed::continueFormat(const LoadResult &loaded)
{
    format_.reset();
    // A settled Native format needs no carrying over; any other, or one still open, is kept for
    // later restarts as well.
    if (loaded.format != LogFormat::Native || loaded.formatOpen)
        format_ = loaded;
    if (format_)
        lineFeed_->continueFormat(*format_);
}

FollowFeed::Batch FollowFeed::feed(const QByteArray &lines)
{
    // Has to be a copy: result() returns a reference, and the differences below need the values
    // from before this piece.
    LoadResult before = lineFeed_->result();
    before.firstSkippedLine = 0; // from here on: the first skipped line of this piece
    lineFeed_->rewind(before);
    lineFeed_->setClock(ClockOfModification(now_()));
    // The text goes into the table first, because the rows made during parsing need its position.
    sink_->base = table_.appendText(std::string_view(lines.constData(), size_t(lines.size())));
    sink_->rows = RowBlock();
    lineFeed_->feed(lines, 0);
    const LoadResult &after = lineFeed_->result();
    // Only the first skipped line of all pieces is remembered, so a later piece does not replace
    // it.
    if (after.skippedLines > before.skippedLines && skipped_ == 0)
        firstSkipped_ = after.firstSkippedLine;
    skipped_ += after.skippedLines - before.skippedLines;
    return {std::move(sink_->rows), difference(after.counters, before.counters)};
}

const LoadResult &FollowFeed::progress() const
{
    return lineFeed_->result();
}

FollowFeed::Batch FollowFeed::parse(const QByteArray &lines)
{
    // Whole lines make the saved state out of date, so an unterminated line must be withdrawn
    // before this call; afterwards withdraw() finds nothing.
    beforeUnterminated_.reset();
    unterminatedRow_.reset();
    return feed(lines);
}

FollowFeed::Batch FollowFeed::parseUnterminated(const QByteArray &line)
{
    beforeUnterminated_ = lineFeed_->result();
    const qint64 skippedBefore = skipped_;
    // Read before parsing: the id the line's row will get, provided the batch is the next thing
    // added to the table.
    const RowId next = table_.nextRowId();
    Batch batch = feed(line);
    // A line not yet done that does not fit is not shown, and not counted yet.
    skipped_ = skippedBefore;
    unterminatedRow_.reset();
    if (!batch.rows.empty())
        unterminatedRow_ = next;
    unterminatedCounters_ = batch.counters;
    return batch;
}

FollowFeed::Withdrawn FollowFeed::withdraw()
{
    Withdrawn withdrawn;
    if (!beforeUnterminated_)
        return withdrawn;
    // Goes back to the parser state from before the line, so its longer form is parsed as if the
    // short one had never come. The caller gets the row and counters to take back; the text
    // already appended to the table stays there. A second call returns an empty result.
    lineFeed_->rewind(*beforeUnterminated_);
    withdrawn.row = unterminatedRow_;
    withdrawn.counters = unterminatedCounters_;
    beforeUnterminated_.reset();
    unterminatedRow_.reset();
    return withdrawn;
}
