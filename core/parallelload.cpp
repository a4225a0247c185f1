#include "parallelload.h"

#include "lineends.h"
#include "mappedfile.h"
#include "nativepath.h"

#include <QFile>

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

LoadResult shrankWhileRead(const QString &path, const LoadResult &partial)
{
    LoadResult result = partial;
    result.error = {};
    result.error.path = path;
    result.error.kind = LoadError::Kind::FileUnreadable;
    result.error.systemError = QStringLiteral("the file became shorter while it was read");
    return result;
}

} // namespace

LoadResult LoadLogParallel(const QString &path, ParallelLoadSink &sink, QByteArray &buffer, bool keepText,
                           const ParallelLoadOptions &options)
{
    const std::shared_ptr<MappedFile> mapped = mapRegularFile(path);
    const std::string_view text = mapped ? mapped->bytes() : std::string_view();
    const size_t first = text.starts_with(Utf8ByteOrderMark) ? Utf8ByteOrderMark.size() : 0;
    const size_t complete = CompleteLinesEnd(text);
    if (complete <= first) {
        sink.readingFrom(0);
        return ReadLog(path, buffer, keepText, sink, options.progress, options.maxLineLength);
    }

    sink.useMapping(mapped);
    ParallelParseOptions parseOptions;
    parseOptions.threads = options.threads;
    parseOptions.blockBytes = options.blockBytes;
    parseOptions.collectRows = sink.wantsRows();
    parseOptions.maxLineLength = size_t(options.maxLineLength);
    parseOptions.cancel = options.cancel;
    const ParallelParseResult parsed = ParseLinesInParallel(
        text.substr(first, complete - first), qint64(first), LineParseState{}, parseOptions,
        [&](ParsedBlock &&block) {
            if (options.progress)
                options.progress(block.byteEnd, mapped->size());
            return sink.addBlock(std::move(block));
        });

    LoadResult result;
    result.error.path = path;
    result.lineCount = parsed.lineCount;
    result.counters = parsed.counters;
    if (mapped->shrank())
        return shrankWhileRead(path, result);
    if (parsed.lineTooLong) {
        result.error.kind = LoadError::Kind::LineTooLong;
        result.error.lineNumber = parsed.lineCount + 1;
        result.error.lineLimit = options.maxLineLength;
        return result;
    }
    if (parsed.failure != ParseFailure::None) {
        result.error.kind = LoadError::Kind::BadLine;
        result.error.lineNumber = parsed.lineCount + 1;
        result.error.failure = parsed.failure;
        return result;
    }
    if (parsed.stopped)
        return result;

    // The last line if it may still grow, and whatever was appended meanwhile.
    sink.readingFrom(qint64(complete));
    const ReadStart rest{qint64(complete), parsed.endState, parsed.lineCount, parsed.counters};
    LoadProgress progress; // the length stays the one taken at the start
    if (options.progress)
        progress = [&](qint64 position, qint64) { options.progress(position, mapped->size()); };
    result = ReadLog(path, buffer, keepText, sink, progress, options.maxLineLength, rest);
    return mapped->shrank() ? shrankWhileRead(path, result) : result;
}
