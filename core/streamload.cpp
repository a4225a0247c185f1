#include "streamload.h"

#include "lineends.h"
#include "logstream.h"
#include "nativepath.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 ReadBlock = 1 << 20;
// Bytes gathered before a parse starts: a small first piece for a first
// screen at once, then pieces big enough to keep both processors busy.
constexpr qint64 FirstPiece = 256 << 10;
constexpr qint64 Piece = 8 << 20;

// What the decompressing thread has put into the buffer so far.
struct Fill {
    std::mutex mutex;
    std::condition_variable changed;
    qint64 filled = 0;
    qint64 linesEnd = 0; // after the last line end that more bytes cannot change
    qint64 filePosition = 0; // of the files' bytes taken, for progress
    qint64 fileLength = 0;
    bool done = false;
    LoadError error; // why the stream ended early, if it did
    std::vector<SourceFile> files;
};

// After the last line end in bytes[0, size), or 0 when there is none. A CR
// at the very end is left out: an LF may still join it.
qint64 AfterLastLineEnd(const char *bytes, qint64 size)
{
    if (size > 0 && bytes[size - 1] == '\r')
        --size;
    if (const void *lf = memrchr(bytes, '\n', size_t(size)))
        return static_cast<const char *>(lf) - bytes + 1;
    if (const void *cr = memrchr(bytes, '\r', size_t(size)))
        return static_cast<const char *>(cr) - bytes + 1;
    return 0;
}

// Decompresses the stream into base[0, capacity). Stops early at a line
// longer than the limit: the parse fails on it, and a "zip bomb" of one
// endless line never fills more than the limit.
void Produce(const QStringList &paths, char *base, qint64 capacity, const ParallelLoadOptions &options, Fill &fill,
             const std::atomic<bool> &stop)
{
    LogStream stream(paths);
    LoadResult state;
    bool ok = stream.open(state);
    qint64 filled = 0;
    qint64 lineEnd = 0;
    const qint64 limit = options.read.maxLineLength;
    while (ok && !stop.load(std::memory_order_relaxed)) {
        if (filled == capacity) {
            state.error.kind = LoadError::Kind::OutOfMemory; // the machine's free memory is full
            ok = false;
            break;
        }
        const qint64 got = stream.read(base + filled, std::min(ReadBlock, capacity - filled), state, 0);
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        if (const qint64 end = AfterLastLineEnd(base + filled, got); end > 0)
            lineEnd = filled + end;
        filled += got;
        {
            const std::lock_guard lock(fill.mutex);
            fill.filled = filled;
            fill.linesEnd = lineEnd;
            fill.filePosition = stream.filePosition();
            fill.fileLength = stream.fileLength();
        }
        fill.changed.notify_all();
        if (filled - lineEnd > limit + 2)
            break;
    }
    {
        const std::lock_guard lock(fill.mutex);
        fill.done = true;
        if (!ok)
            fill.error = state.error;
        fill.files = stream.files();
    }
    fill.changed.notify_all();
}

// Sizes the buffer once, for what the stream may need (StreamRoom) or what
// the machine grants; it never grows.
char *SizeOnce(QByteArray &buffer, const QStringList &paths, qint64 maxLineLength)
{
    const qint64 page = qint64(sysconf(_SC_PAGESIZE));
    qint64 wanted = StreamRoom(paths, maxLineLength);
    buffer.clear();
    while (true) {
        try {
            // Untouched, the room costs address space only.
            buffer.resize(wanted);
            break;
        } catch (const std::bad_alloc &) {
            if (wanted < (qint64(16) << 20))
                throw;
            wanted /= 2;
        }
    }
    // Huge pages spare the kernel most of the faults of filling the buffer.
#ifdef MADV_HUGEPAGE
    const auto pageSize = quintptr(page);
    const auto begin = (quintptr(buffer.data()) + pageSize - 1) & ~(pageSize - 1);
    const auto end = (quintptr(buffer.data()) + quintptr(buffer.size())) & ~(pageSize - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#endif
    return buffer.data();
}

bool IsRegularOrMissing(const QString &path)
{
    struct stat status{};
    return ::stat(NativeFromPath(path).constData(), &status) != 0 || S_ISREG(status.st_mode);
}

bool NativeStream(const QStringList &paths, InputFormat asked)
{
    if (asked != InputFormat::Auto)
        return asked == InputFormat::Native;
    return StartReading(paths, InputFormat::Auto).format == LogFormat::Native;
}

// The parse of the stream's complete lines, piece by piece as they arrive.
class PieceParser {
public:
    PieceParser(const char *base, ParallelLoadSink &sink, const ParallelLoadOptions &options)
        : base_(base), sink_(sink), parseOptions_(ParseOptionsFor(sink, options))
    {
    }

    // Parses base[parsed, end); false when the parse stopped (a bad line, cancelled).
    bool parse(qint64 end)
    {
        if (end <= parsed_)
            return true;
        const std::string_view text(base_ + parsed_, size_t(end - parsed_));
        const ParallelParseResult piece = ParseLinesInParallel(
            text, parsed_, total_.endState, parseOptions_,
            [&](ParsedBlock &&block) { return sink_.addBlock(std::move(block)); });
        total_.lineCount += piece.lineCount;
        total_.counters.add(piece.counters);
        total_.endState = piece.endState;
        total_.failure = piece.failure;
        total_.lineTooLong = piece.lineTooLong;
        total_.stopped = piece.stopped;
        total_.outOfMemory = piece.outOfMemory;
        const bool more = !piece.stopped && !piece.outOfMemory && !piece.lineTooLong
                          && piece.failure == ParseFailure::None;
        if (more)
            dropParsedPages(parsed_, end);
        parsed_ = end;
        return more;
    }

    void skip(qint64 bytes) { parsed_ += bytes; }
    qint64 parsed() const { return parsed_; }
    const ParallelParseResult &total() const { return total_; }

private:
    // A sink that keeps no rows never reads the lines again: their pages go.
    void dropParsedPages(qint64 from, qint64 to) const
    {
        if (parseOptions_.collectRows)
            return;
        const auto page = quintptr(sysconf(_SC_PAGESIZE));
        const auto begin = (quintptr(base_ + from) + page - 1) & ~(page - 1);
        const auto end = quintptr(base_ + to) & ~(page - 1);
        if (end > begin)
            madvise(reinterpret_cast<void *>(begin), end - begin, MADV_DONTNEED);
    }

    const char *base_;
    ParallelLoadSink &sink_;
    ParallelParseOptions parseOptions_;
    ParallelParseResult total_;
    qint64 parsed_ = 0;
};

} // namespace

LoadResult LoadStreamParallel(const QString &path, const QStringList &paths, ParallelLoadSink &sink,
                              QByteArray &buffer, const ParallelLoadOptions &options)
{
    // A set with a FIFO or a device in it goes to ReadLog, which refuses it.
    const bool regularOnly = options.read.regularFileOnly;
    if ((regularOnly && !std::all_of(paths.begin(), paths.end(), IsRegularOrMissing))
        || !NativeStream(paths, options.read.inputFormat)) {
        sink.readingFrom(0);
        ReadOptions read = options.read;
        read.start = ReadStart();
        return ReadLog(path, buffer, read, sink, options.progress);
    }
    char *base = SizeOnce(buffer, paths, options.read.maxLineLength);
    const qint64 capacity = buffer.size();
    Fill fill;
    std::atomic<bool> stop{false};
    std::thread producer([&] { Produce(paths, base, capacity, options, fill, stop); });

    PieceParser parser(base, sink, options);
    bool markChecked = false;
    bool going = true;
    qint64 filled = 0;
    qint64 linesEnd = 0;
    bool done = false;
    // Progress is told on this thread, as for a mapped log (a window may draw it).
    qint64 filePosition = 0;
    qint64 fileLength = 0;
    while (going) {
        {
            std::unique_lock lock(fill.mutex);
            // A piece, and at least one new byte: a line longer than a piece waits for its end.
            const qint64 wanted = std::max(parser.parsed() + (parser.total().lineCount == 0 ? FirstPiece : Piece),
                                           filled + 1);
            fill.changed.wait(lock, [&] { return fill.done || fill.filled >= wanted; });
            filled = fill.filled;
            linesEnd = fill.linesEnd;
            done = fill.done;
            filePosition = fill.filePosition;
            fileLength = fill.fileLength;
        }
        if (options.progress)
            options.progress(filePosition, fileLength);
        if (!markChecked && (filled >= qint64(Utf8ByteOrderMark.size()) || done)) {
            markChecked = true;
            if (std::string_view(base, size_t(filled)).starts_with(Utf8ByteOrderMark))
                parser.skip(qint64(Utf8ByteOrderMark.size()));
        }
        if (!markChecked)
            continue;
        // The last line is whole once the stream has ended well (and is not
        // held back for a follower); a damaged stream's last piece is not.
        const bool lastLineWhole = done && fill.error.kind == LoadError::Kind::None
                                   && !options.read.holdBackUnterminated;
        going = parser.parse(lastLineWhole ? filled : linesEnd) && !done;
    }
    stop = true;
    producer.join();

    const ParallelParseResult &parsed = parser.total();
    LoadResult result = LoadResultOfParse(path, parsed, options.read.maxLineLength);
    if (result.ok() && fill.error.kind != LoadError::Kind::None) {
        result.error = fill.error;
        result.error.lineNumber = parsed.lineCount + 1;
    }
    result.cancelled = parsed.stopped && options.read.cancel && options.read.cancel->load();
    result.endState = parsed.endState;
    result.consumed = parser.parsed();
    result.format = LogFormat::Native;
    result.sources = fill.files;
    PlaceErrorInFile(result.error, std::string_view(base, size_t(filled)), result.sources);
    buffer.resize(filled);
    if (result.ok())
        result.error.path = path;
    return result;
}

void PlaceErrorInFile(LoadError &error, std::string_view text, const std::vector<SourceFile> &files)
{
    if (files.empty() || error.lineNumber <= 0)
        return;
    if (files.size() == 1) {
        error.path = files.front().path;
        return;
    }
    size_t file = 0;
    qint64 linesBefore = 0;
    qint64 line = 1;
    size_t offset = 0;
    const auto enter = [&] {
        while (file + 1 < files.size() && files[file + 1].start <= qint64(offset)) {
            ++file;
            linesBefore = line - 1;
        }
    };
    enter();
    while (line < error.lineNumber && offset < text.size()) {
        const LineSplit split = SplitLine(text.substr(offset), false);
        offset += split.length + split.terminator;
        ++line;
        enter();
    }
    // A file damaged before its first line was reached: its line 1.
    if (error.kind == LoadError::Kind::DamagedArchive && error.path != files[file].path) {
        error.lineNumber = 1;
        return;
    }
    error.path = files[file].path;
    error.lineNumber -= linesBefore;
}
