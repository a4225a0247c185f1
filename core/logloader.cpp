#include "logloader.h"

#include "lineends.h"
#include "logtable.h"

#include <QFile>
#include <QFileInfo>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Bytes read at a time: while the text is kept, big blocks mean few progress
// calls; while it is not, a block that stays in the processor's cache is faster.
constexpr qint64 KeptBlockSize = 1 << 20;
constexpr qint64 StreamBlockSize = 1 << 17;

class TableSink : public LogLineSink {
public:
    explicit TableSink(LogTable &table) : table_(table) {}
    void addLine(std::string_view line, qint64 lineOffset, LineEncoding encoding, int protocolWidthBefore,
                 const ParsedLine &parsed) override
    {
        table_.appendRow(lineOffset, qsizetype(line.size()), encoding, protocolWidthBefore, parsed);
    }
    void addEntry(std::string_view line, qint64 lineOffset, LineEncoding encoding, const MappedLine &entry,
                  const EntryContext &context) override
    {
        table_.appendEntry(lineOffset, qsizetype(line.size()), encoding, entry, context);
    }

private:
    LogTable &table_;
};

// Cuts the complete lines of buffer[from, end) and hands them to the sink.
// `scanned` counts the bytes of a pending (incomplete) line already searched
// for a terminator, so a very long line is not searched again at every block.
class LineCutter {
public:
    LineCutter(LogLineSink &sink, LoadResult &result) : sink_(sink), result_(result) {}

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
        if (result_.format != LogFormat::Native) {
            takeEntry(line, offset, encoding);
            return true;
        }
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

    void takeEntry(std::string_view line, qint64 offset, LineEncoding encoding)
    {
        switch (result_.entryReader.read(line, entry_)) {
        case LineOutcome::Entry:
            ++result_.lineCount;
            result_.counters.add(entry_.type, entry_.protocol);
            sink_.addEntry(line, offset, encoding, entry_, result_.entryReader.context());
            break;
        case LineOutcome::Skipped:
            ++result_.skippedCount;
            break;
        case LineOutcome::Ignored:
            break;
        }
    }

    LogLineSink &sink_;
    LoadResult &result_;
    LineParseState state_;
    MappedLine entry_;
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

LogFormat FormatAsked(InputFormat input)
{
    switch (input) {
    case InputFormat::Netfilter:
        return LogFormat::Netfilter;
    case InputFormat::WindowsFirewall:
        return LogFormat::WindowsFirewall;
    case InputFormat::Auto:
    case InputFormat::Native:
        break;
    }
    return LogFormat::Native;
}

void ChooseFormat(LoadResult &result, LogFormat format, const QFileInfo &info)
{
    result.format = format;
    result.entryReader = EntryReader(format, ClockOfModification(info.lastModified()));
}

bool fileError(LoadResult &result, LoadError::Kind kind, const QString &reason)
{
    result.error.kind = kind;
    result.error.systemError = reason;
    return false;
}

} // namespace

LoadResult ReadLog(const QString &path, QByteArray &buffer, bool keepText, LogLineSink &sink,
                   const LoadProgress &progress, InputFormat inputFormat)
{
    LoadResult result;
    result.error.path = path;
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
    if (!keepText)
        buffer.clear();
    const qint64 blockSize = keepText ? KeptBlockSize : StreamBlockSize;
    buffer.reserve(buffer.size() + (keepText ? length : 0) + blockSize);
    if (keepText)
        adviseHugePages(buffer);

    const qsizetype start = buffer.size();
    qsizetype next = start; // first byte not yet cut into a line
    qint64 position = 0;
    bool atEnd = false;
    bool markChecked = false; // a UTF-8 byte-order mark at the start is skipped
    bool formatKnown = inputFormat != InputFormat::Auto;
    if (formatKnown)
        ChooseFormat(result, FormatAsked(inputFormat), info);
    LineCutter cutter(sink, result);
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
            if (std::string_view(buffer.constData() + start, size_t(position)).starts_with(Utf8ByteOrderMark))
                next += qsizetype(Utf8ByteOrderMark.size());
        }
        if (!formatKnown) {
            const std::string_view head(buffer.constData() + next, size_t(buffer.size() - next));
            if (qsizetype(head.size()) < DetectionWindow && !atEnd)
                continue; // read on until the detection window is full
            formatKnown = true;
            ChooseFormat(result, DetectLogFormat(head, atEnd), info);
        }
        if (!cutter.cut(buffer, next, atEnd))
            return result;
        if (!keepText && next > start) {
            buffer.remove(start, next - start);
            next = start;
        }
    }
    return result;
}

LoadResult LoadLogInto(LogTable &table, const QString &path, const LoadProgress &progress, InputFormat inputFormat)
{
    TableSink sink(table);
    return ReadLog(path, table.text(), true, sink, progress, inputFormat);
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
