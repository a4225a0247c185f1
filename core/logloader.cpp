#include "logloader.h"

#include "lineends.h"
#include "logtable.h"
#include "parallelload.h"

#include <QFile>
#include <QFileInfo>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Bytes read at a time: while the text is kept, big blocks mean few progress
// calls; while it is not, a block that stays in the processor's cache is faster.
constexpr qint64 KeptBlockSize = 1 << 20;
constexpr qint64 StreamBlockSize = 1 << 17;

// The table keeps the mapping and the rows of its blocks; lines read after
// the mapped part go into its text buffer.
class TableSink : public ParallelLoadSink {
public:
    explicit TableSink(LogTable &table) : table_(table) {}
    bool wantsRows() const override { return true; }
    void useMapping(std::shared_ptr<const MappedFile> mapped) override { table_.adoptMapping(std::move(mapped)); }
    bool addBlock(ParsedBlock &&block) override
    {
        table_.appendRows(block.rows);
        return true;
    }
    void readingFrom(qint64 fileOffset) override { table_.setTextBase(fileOffset); }
    void addLine(std::string_view line, qint64 lineOffset, LineEncoding encoding, int protocolWidthBefore,
                 const ParsedLine &parsed) override
    {
        table_.appendRow(lineOffset, qsizetype(line.size()), encoding, protocolWidthBefore, parsed);
    }

private:
    LogTable &table_;
};

// Cuts the complete lines of buffer[from, end) and hands them to the sink.
// `scanned` counts the bytes of a pending (incomplete) line already searched
// for a terminator, so a very long line is not searched again at every block.
class LineCutter {
public:
    LineCutter(LogLineSink &sink, LoadResult &result, const LineParseState &state)
        : sink_(sink), result_(result), state_(state)
    {
    }

    // Returns false when a line does not fit the format.
    bool cut(const QByteArray &buffer, qsizetype &from, bool atEnd)
    {
        while (from < buffer.size()) {
            const std::string_view rest(buffer.constData() + from, size_t(buffer.size() - from));
            LineSplit split = SplitLine(rest.substr(scanned_), !atEnd);
            split.length += scanned_;
            if (split.terminator == 0 && !atEnd) {
                scanned_ = rest.ends_with('\r') ? rest.size() - 1 : rest.size();
                return true;
            }
            // A line split over several blocks was not scanned whole for its encoding.
            const bool ascii = split.ascii && scanned_ == 0;
            scanned_ = 0;
            if (!take(rest.substr(0, split.length), from, ascii))
                return false;
            from += qsizetype(split.length + split.terminator);
        }
        return true;
    }

private:
    bool take(std::string_view line, qint64 offset, bool ascii)
    {
        const int widthBefore = state_.ProtocolWidth;
        const LineEncoding encoding = ascii ? LineEncoding::Ascii : DetectEncoding(line);
        ParsedLine parsed;
        const ParseFailure failure = ParseLogLine(line, encoding, state_, parsed);
        if (failure != ParseFailure::None) {
            result_.error.kind = LoadError::Kind::BadLine;
            result_.error.lineNumber = result_.lineCount + 1;
            result_.error.failure = failure;
            return false;
        }
        ++result_.lineCount;
        result_.counters.add(parsed.type, parsed.protocol);
        sink_.addLine(line, offset, encoding, widthBefore, parsed);
        return true;
    }

    LogLineSink &sink_;
    LoadResult &result_;
    LineParseState state_;
    size_t scanned_ = 0;
};

// A whole log is read into one big buffer; asking for huge pages for it
// spares the kernel most of the page faults of touching it the first time.
void adviseHugePages(QByteArray &buffer)
{
#ifdef MADV_HUGEPAGE
    const auto pageSize = quintptr(sysconf(_SC_PAGESIZE));
    const auto begin = (quintptr(buffer.data()) + pageSize - 1) & ~(pageSize - 1);
    const auto end = (quintptr(buffer.data()) + quintptr(buffer.capacity())) & ~(pageSize - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(buffer);
#endif
}

bool fileError(LoadResult &result, LoadError::Kind kind, const QString &reason)
{
    result.error.kind = kind;
    result.error.systemError = reason;
    return false;
}

} // namespace

LoadResult ReadLog(const QString &path, QByteArray &buffer, bool keepText, LogLineSink &sink,
                   const LoadProgress &progress, const ReadStart &start)
{
    LoadResult result;
    result.error.path = path;
    result.lineCount = start.lineCount;
    result.counters = start.counters;
    const QFileInfo info(path);
    if (!info.exists()) {
        fileError(result, LoadError::Kind::FileMissing, QStringLiteral("No such file"));
        return result;
    }
    if (info.isDir()) {
        fileError(result, LoadError::Kind::FileUnreadable, QStringLiteral("Is a directory"));
        return result;
    }
    const qint64 length = info.size();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        fileError(result, LoadError::Kind::FileUnreadable, file.errorString());
        return result;
    }
    if (start.offset > 0 && !file.seek(start.offset)) {
        fileError(result, LoadError::Kind::FileUnreadable, file.errorString());
        return result;
    }
    if (!keepText)
        buffer.clear();
    const qint64 blockSize = keepText ? KeptBlockSize : StreamBlockSize;
    buffer.reserve(buffer.size() + (keepText ? std::max<qint64>(length - start.offset, 0) : 0) + blockSize);
    if (keepText)
        adviseHugePages(buffer);

    const qsizetype first = buffer.size();
    qsizetype next = first; // first byte not yet cut into a line
    qint64 position = start.offset;
    bool atEnd = false;
    bool markChecked = start.offset > 0; // a UTF-8 byte-order mark at the start is skipped
    LineCutter cutter(sink, result, start.state);
    while (!atEnd) {
        const qsizetype oldSize = buffer.size();
        buffer.resize(oldSize + blockSize);
        const qint64 got = file.read(buffer.data() + oldSize, blockSize);
        buffer.resize(oldSize + std::max<qint64>(got, 0));
        if (got < 0) {
            fileError(result, LoadError::Kind::FileUnreadable, file.errorString());
            return result;
        }
        atEnd = got == 0;
        position += got;
        if (progress)
            progress(position, length);
        if (!markChecked) {
            if (position < qint64(Utf8ByteOrderMark.size()) && !atEnd)
                continue; // too early to tell
            markChecked = true;
            if (std::string_view(buffer.constData() + first, size_t(position)).starts_with(Utf8ByteOrderMark))
                next += qsizetype(Utf8ByteOrderMark.size());
        }
        if (!cutter.cut(buffer, next, atEnd))
            return result;
        if (!keepText && next > first) {
            buffer.remove(first, next - first);
            next = first;
        }
    }
    return result;
}

LoadResult LoadLogInto(LogTable &table, const QString &path, const LoadProgress &progress)
{
    TableSink sink(table);
    if (table.hasText()) // a second log is read after the first one's text
        return ReadLog(path, table.text(), true, sink, progress);
    ParallelLoadOptions options;
    options.progress = progress;
    return LoadLogParallel(path, sink, table.text(), true, options);
}

QString LoadError::describe() const
{
    switch (kind) {
    case Kind::None:
        return {};
    case Kind::FileMissing:
        return QStringLiteral("The log file %1 does not exist.").arg(path);
    case Kind::FileUnreadable:
        return QStringLiteral("The log file %1 cannot be read: %2.").arg(path, systemError);
    case Kind::BadLine:
        return QStringLiteral("Line %1 of %2 does not fit the log format: %3.")
            .arg(lineNumber)
            .arg(path, DescribeParseFailure(failure));
    }
    return {};
}
