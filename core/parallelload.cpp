#include "parallelload.h"

#include "lineends.h"
#include "logstream.h"
#include "streamload.h"
#include "mappedfile.h"
#include "nativepath.h"

#include <QFile>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file's present bytes, mapped; nothing for what cannot be mapped.
std::shared_ptr<MappedFile> mapRegularFile(const QString &path)
{
    // Only a regular file is opened here: opening a FIFO would wait for a
    // writer, which the read that follows must meet instead.
    struct stat status{};
    const QByteArray native = NativeFromPath(path);
    if (stat(native.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return {};
    const int fd = open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    std::shared_ptr<MappedFile> mapped;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
        mapped = MappedFile::map(fd, status.st_size);
    close(fd);
    return mapped;
}

// Where the mapped text's complete lines end. A last line longer than the
// limit fails the load anyway: the search for its start stops there, and the
// load is then read line by line, so that it fails at the first long line
// without going through a huge file of zeros twice.
size_t completeLinesEnd(std::string_view text, qint64 maxLineLength)
{
    const size_t reach = size_t(std::min<qint64>(qint64(text.size()), maxLineLength + 2));
    const size_t from = text.size() - reach;
    const size_t end = CompleteLinesEnd(text.substr(from));
    return end == 0 ? 0 : from + end;
}

// Only the native format is cut in parallel; a log of another format is read
// line by line. `text` starts after any byte-order mark.
bool parsesInParallel(std::string_view text, InputFormat asked)
{
    if (asked != InputFormat::Auto)
        return asked == InputFormat::Native;
    // When no line tells, the read line by line fails at the first line and
    // can say why.
    const std::string_view head = text.substr(0, size_t(DetectionWindow));
    return FormatOfLines(head, head.size() == text.size()) == LogFormat::Native;
}

LoadResult shrankWhileRead(const QString &path, const LoadResult &partial)
{
    LoadResult result = partial;
    result.error = {};
    result.error.path = path;
    result.error.kind = LoadError::Kind::FileUnreadable;
    result.error.systemError = QStringLiteral("the file became shorter while it was read");
    return result;
}

// Reads what follows the mapped lines (or the whole file) as ReadLog does.
// After a mapping, progress keeps the mapped length as the whole.
LoadResult readRest(const QString &path, ParallelLoadSink &sink, QByteArray &buffer, const ParallelLoadOptions &options,
                    const ReadStart &start, qint64 mappedLength)
{
    sink.readingFrom(start.offset);
    ReadOptions read = options.read;
    read.start = start;
    LoadProgress progress = options.progress;
    if (progress && mappedLength > 0)
        progress = [&](qint64 position, qint64) { options.progress(position, mappedLength); };
    return ReadLog(path, buffer, read, sink, progress);
}

} // namespace

LoadResult LoadResultOfParse(const QString &path, const ParallelParseResult &parsed, qint64 maxLineLength)
{
    LoadResult result;
    result.error.path = path;
    result.lineCount = parsed.lineCount;
    result.counters = parsed.counters;
    if (parsed.outOfMemory) {
        result.error.kind = LoadError::Kind::OutOfMemory; // the rows before the line stay
        result.error.lineNumber = parsed.lineCount + 1;
    } else if (parsed.lineTooLong) {
        result.error.kind = LoadError::Kind::LineTooLong;
        result.error.lineNumber = parsed.lineCount + 1;
        result.error.lineLimit = maxLineLength;
    } else if (parsed.failure != ParseFailure::None) {
        result.error.kind = LoadError::Kind::BadLine;
        result.error.lineNumber = parsed.lineCount + 1;
        result.error.failure = parsed.failure;
    }
    return result;
}

ParallelParseOptions ParseOptionsFor(const ParallelLoadSink &sink, const ParallelLoadOptions &options)
{
    ParallelParseOptions parseOptions;
    parseOptions.threads = options.threads;
    parseOptions.blockBytes = options.blockBytes;
    parseOptions.collectRows = sink.wantsRows();
    parseOptions.tally = sink.blockTallies();
    parseOptions.maxLineLength = size_t(options.read.maxLineLength);
    parseOptions.cancel = options.read.cancel;
    return parseOptions;
}

LoadResult LoadLogParallel(const QString &path, ParallelLoadSink &sink, QByteArray &buffer,
                           const ParallelLoadOptions &options)
{
    // A compressed log or a set cannot be mapped as it is: it is decompressed
    // and joined into the buffer.
    if (const QStringList paths = LoadPaths(path, options.read); IsStreamedInput(paths))
        return LoadStreamParallel(path, paths, sink, buffer, options);
    const std::shared_ptr<MappedFile> mapped = mapRegularFile(path);
    const std::string_view text = mapped ? mapped->bytes() : std::string_view();
    const size_t first = text.starts_with(Utf8ByteOrderMark) ? Utf8ByteOrderMark.size() : 0;
    const size_t complete = completeLinesEnd(text, options.read.maxLineLength);
    if (complete <= first || !parsesInParallel(text.substr(first), options.read.inputFormat))
        return readRest(path, sink, buffer, options, ReadStart(), 0);

    sink.useMapping(mapped, qint64(complete));
    const ParallelParseOptions parseOptions = ParseOptionsFor(sink, options);
    // A sink that keeps the rows keeps the mapping for as long as the log is
    // shown, and its rows read only the lines they are asked for: each parsed
    // block's pages go back to the page cache at once, so that the load costs
    // the process little more than the rows. The kernel maps pages around a
    // fault too, so parsing a block can map its neighbour's last pages again:
    // the whole text's are dropped once more at the end.
    const bool dropPages = parseOptions.collectRows;
    qint64 blockStart = qint64(first);
    const ParallelParseResult parsed = ParseLinesInParallel(
        text.substr(first, complete - first), qint64(first), LineParseState{}, parseOptions,
        [&](ParsedBlock &&block) {
            if (options.progress)
                options.progress(block.byteEnd, mapped->size());
            const qint64 blockEnd = block.byteEnd;
            const bool more = sink.addBlock(std::move(block));
            if (dropPages)
                mapped->dropResidentPages(std::exchange(blockStart, blockEnd), blockEnd);
            return more;
        });
    if (dropPages)
        mapped->dropResidentPages(qint64(first), qint64(complete));

    LoadResult result = LoadResultOfParse(path, parsed, options.read.maxLineLength);
    if (mapped->shrank())
        return shrankWhileRead(path, result);
    if (!result.ok())
        return result;
    if (parsed.stopped) {
        result.cancelled = options.read.cancel && options.read.cancel->load();
        return result;
    }
    // The last line if it may still grow, and whatever was appended meanwhile.
    const ReadStart rest{qint64(complete), parsed.endState, parsed.lineCount, parsed.counters};
    result = readRest(path, sink, buffer, options, rest, mapped->size());
    return mapped->shrank() ? shrankWhileRead(path, result) : result;
}
