#include "logloader.h"

#include "lineends.h"
#include "logtable.h"
#include "nativepath.h"
#include "parallelload.h"
#include "processmemory.h"

#include <QDateTime>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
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
    void useMapping(std::shared_ptr<const MappedFile> mapped, qint64 linesEnd) override
    {
        table_.adoptMapping(std::move(mapped), linesEnd);
    }
    bool addBlock(ParsedBlock &&block) override
    {
        table_.appendRows(block.rows);
        return true;
    }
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
    // A LineFeed skips lines that do not fit, and decides an open format by
    // line; a load fails at such a line.
    LineCutter(LogLineSink &sink, LoadResult &result, qint64 maxLineLength, bool lineFeed = false)
        : sink_(sink), result_(result), maxLineLength_(size_t(maxLineLength)), skipBadLines_(lineFeed),
          decideByLine_(lineFeed)
    {
    }

    // Lines handed on, skipped or ignored so far.
    qint64 linesTaken() const { return result_.lineCount + notEntries_; }
    LineParseState &state() { return state_; }

    // Returns false when a line does not fit the format.
    bool cut(const QByteArray &buffer, qsizetype &from, bool atEnd)
    {
        while (from < buffer.size()) {
            const std::string_view rest(buffer.constData() + from, size_t(buffer.size() - from));
            LineSplit split = SplitLine(rest.substr(scanned_), !atEnd);
            split.length += scanned_;
            if (split.length > maxLineLength_)
                return tooLong();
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
    bool tooLong()
    {
        result_.error.kind = LoadError::Kind::LineTooLong;
        result_.error.lineNumber = linesTaken() + 1;
        result_.error.lineLimit = qint64(maxLineLength_);
        return false;
    }

    bool take(std::string_view line, qint64 offset, bool ascii)
    {
        const int widthBefore = state_.ProtocolWidth;
        const LineEncoding encoding = ascii ? LineEncoding::Ascii : DetectEncoding(line);
        if (result_.formatOpen && decideByLine_ && !decideFormat(line))
            return true;
        if (result_.format != LogFormat::Native) {
            takeEntry(line, offset, encoding);
            return true;
        }
        ParsedLine parsed;
        const LineParseState before = state_;
        const ParseFailure failure = ParseLogLine(line, encoding, state_, parsed);
        const qint64 lineNumber = result_.lineCount + result_.skippedLines + 1;
        if (failure != ParseFailure::None && skipBadLines_) {
            state_ = before; // the next line reads as if the bad one were not there
            if (result_.firstSkippedLine == 0)
                result_.firstSkippedLine = lineNumber;
            ++result_.skippedLines;
            return true;
        }
        if (failure != ParseFailure::None) {
            result_.error.kind = LoadError::Kind::BadLine;
            result_.error.lineNumber = lineNumber;
            result_.error.failure = failure;
            result_.error.mayBeNetfilter = result_.formatOpen && StartsWithSyslogTime(line);
            return false;
        }
        sink_.addLine(line, offset, encoding, widthBefore, parsed); // counted once it is stored
        ++result_.lineCount;
        result_.counters.add(parsed.type, parsed.protocol);
        return true;
    }

    // A line that does not tell the format is no entry; the first that does
    // decides it, in the clock the reader was given.
    bool decideFormat(std::string_view line)
    {
        const std::optional<LogFormat> format = FormatOfLines(line, true);
        if (!format) {
            ++result_.skippedCount;
            ++notEntries_;
            return false;
        }
        result_.formatOpen = false;
        result_.format = *format;
        result_.entryReader = EntryReader(*format, result_.entryReader.context().clock);
        return true;
    }

    void takeEntry(std::string_view line, qint64 offset, LineEncoding encoding)
    {
        switch (result_.entryReader.read(line, entry_)) {
        case LineOutcome::Entry:
            sink_.addEntry(line, offset, encoding, entry_, result_.entryReader.context()); // counted once stored
            ++result_.lineCount;
            result_.counters.add(entry_.type, entry_.protocol);
            break;
        case LineOutcome::Skipped:
            ++result_.skippedCount;
            ++notEntries_;
            break;
        case LineOutcome::Ignored:
            ++notEntries_;
            break;
        }
    }

    LogLineSink &sink_;
    LoadResult &result_;
    LineParseState state_;
    MappedLine entry_;
    qint64 notEntries_ = 0; // lines of another format that were skipped or ignored
    size_t maxLineLength_;
    size_t scanned_ = 0;
    bool skipBadLines_ = false;
    bool decideByLine_ = false;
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

// The format's reader starts with the year of the file's modification time.
// Without a format, detection found no line that tells: the native reader,
// with the format left open.
void ChooseFormat(LoadResult &result, std::optional<LogFormat> detected, const QFile &file)
{
    const LogFormat format = detected.value_or(LogFormat::Native);
    result.formatOpen = !detected;
    struct stat status {};
    const QDateTime modified = ::fstat(file.handle(), &status) == 0
                                   ? QDateTime::fromSecsSinceEpoch(qint64(status.st_mtime))
                                   : QDateTime::currentDateTime();
    result.format = format;
    result.entryReader = EntryReader(format, ClockOfModification(modified));
}

bool fileError(LoadResult &result, LoadError::Kind kind, const QString &reason)
{
    result.error.kind = kind;
    result.error.systemError = reason;
    return false;
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Opens the log and tells its length; on failure fills in the error with the
// system's own reason for the call that failed.
bool openLog(const QString &path, QFile &file, qint64 &length, LoadResult &result)
{
    const QByteArray native = NativeFromPath(path);
    struct stat status {};
    if (::stat(native.constData(), &status) != 0) {
        const int error = errno;
        return fileError(result, error == ENOENT ? LoadError::Kind::FileMissing : LoadError::Kind::FileUnreadable,
                         systemReason(error));
    }
    if (S_ISDIR(status.st_mode))
        return fileError(result, LoadError::Kind::FileUnreadable, systemReason(EISDIR));
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fileError(result, LoadError::Kind::FileUnreadable, systemReason(errno));
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fileError(result, LoadError::Kind::FileUnreadable, file.errorString());
    }
    length = S_ISREG(status.st_mode) ? qint64(status.st_size) : 0;
    return true;
}

// Room for the whole file when it is kept, so that a big log is not copied as
// it grows; but never more than the machine's memory (a huge sparse file
// states a length it cannot really give), and when even that cannot be had
// the buffer grows as the bytes really arrive.
void reserveRoom(QByteArray &buffer, qint64 length, bool keepText, qint64 blockSize)
{
    const qint64 memory = qint64(sysconf(_SC_PHYS_PAGES)) * qint64(sysconf(_SC_PAGESIZE));
    const qint64 wanted = keepText ? (memory > 0 ? std::min(length, memory) : length) : 0;
    try {
        buffer.reserve(buffer.size() + wanted + blockSize);
    } catch (const std::bad_alloc &) {
        buffer.reserve(buffer.size() + blockSize);
    }
    if (keepText)
        adviseHugePages(buffer);
}

// Reads the open file block by block into `buffer` and cuts its lines.
void readLines(QFile &file, qint64 length, QByteArray &buffer, const ReadOptions &options, LineCutter &cutter,
               LogLineSink &sink, LoadResult &result, const LoadProgress &progress)
{
    const bool keepText = options.keepText;
    const qint64 from = options.start.offset;
    const qint64 blockSize = keepText ? KeptBlockSize : StreamBlockSize;
    reserveRoom(buffer, std::max<qint64>(length - from, 0), keepText, blockSize);

    const qsizetype start = buffer.size();
    qsizetype next = start; // first byte not yet cut into a line
    qint64 position = from;
    bool atEnd = false;
    bool markChecked = from > 0; // a UTF-8 byte-order mark at the start is skipped
    // A read that goes on from a later start keeps the native format it began in.
    bool formatKnown = from > 0 || options.inputFormat != InputFormat::Auto;
    if (options.inputFormat != InputFormat::Auto)
        ChooseFormat(result, FormatAsked(options.inputFormat), file);
    while (!atEnd && sink.wantsMore()) {
        if (options.cancel && options.cancel->load(std::memory_order_relaxed)) {
            result.cancelled = true;
            return;
        }
        const qsizetype oldSize = buffer.size();
        buffer.resize(oldSize + blockSize);
        const qint64 wanted = options.stopAtOpenLength ? std::min(blockSize, length - position) : blockSize;
        const qint64 got = wanted > 0 ? file.read(buffer.data() + oldSize, wanted) : 0;
        buffer.resize(oldSize + std::max<qint64>(got, 0));
        if (got < 0) {
            fileError(result, LoadError::Kind::FileUnreadable, file.errorString());
            return;
        }
        atEnd = got == 0;
        position += got;
        if (progress)
            progress(position, length);
        if (!markChecked) {
            if (position < qint64(Utf8ByteOrderMark.size()) && !atEnd)
                continue; // too early to tell
            markChecked = true;
            if (std::string_view(buffer.constData() + start, size_t(buffer.size() - start)).starts_with(Utf8ByteOrderMark)) {
                next += qsizetype(Utf8ByteOrderMark.size());
                result.consumed += qint64(Utf8ByteOrderMark.size());
            }
        }
        if (!formatKnown) {
            const std::string_view head(buffer.constData() + next, size_t(buffer.size() - next));
            if (qsizetype(head.size()) < DetectionWindow && !atEnd)
                continue; // read on until the detection window is full
            formatKnown = true;
            ChooseFormat(result, FormatOfLines(head, atEnd), file);
        }
        const qsizetype cutFrom = next;
        const bool ok = cutter.cut(buffer, next, atEnd && !options.holdBackUnterminated);
        result.consumed += next - cutFrom;
        if (!ok)
            return;
        if (!keepText && next > start) {
            buffer.remove(start, next - start);
            next = start;
        }
    }
    result.endState = cutter.state();
    if (keepText)
        buffer.resize(next); // a held-back line is read again when it is complete
}

bool refuseUnlessRegular(const QString &path, LoadResult &result)
{
    struct stat status {};
    if (::stat(NativeFromPath(path).constData(), &status) == 0 && !S_ISREG(status.st_mode)
        && !S_ISDIR(status.st_mode))
        return !fileError(result, LoadError::Kind::FileUnreadable, QStringLiteral("not a regular file"));
    return false;
}

} // namespace

LoadResult ReadLog(const QString &path, QByteArray &buffer, bool keepText, LogLineSink &sink,
                   const LoadProgress &progress, qint64 maxLineLength, InputFormat inputFormat)
{
    ReadOptions options;
    options.keepText = keepText;
    options.maxLineLength = maxLineLength;
    options.inputFormat = inputFormat;
    return ReadLog(path, buffer, options, sink, progress);
}

LoadResult ReadLog(const QString &path, QByteArray &buffer, const ReadOptions &options, LogLineSink &sink,
                   const LoadProgress &progress)
{
    const bool keepText = options.keepText;
    LoadResult result;
    result.error.path = path;
    result.lineCount = options.start.lineCount;
    result.counters = options.start.counters;
    result.consumed = options.start.offset;
    if (options.regularFileOnly && refuseUnlessRegular(path, result))
        return result;
    QFile file;
    qint64 length = 0;
    if (!openLog(path, file, length, result))
        return result;
    if (options.start.offset > 0 && !file.seek(options.start.offset)) {
        fileError(result, LoadError::Kind::FileUnreadable, file.errorString());
        return result;
    }
    if (!keepText)
        buffer.clear();
    LineCutter cutter(sink, result, options.maxLineLength);
    cutter.state() = options.start.state;
    try {
        readLines(file, length, buffer, options, cutter, sink, result, progress);
    } catch (const std::bad_alloc &) {
        // The rows already handed over stay; the line being read is lost.
        result.error = LoadError();
        result.error.kind = LoadError::Kind::OutOfMemory;
        result.error.path = path;
        result.error.lineNumber = cutter.linesTaken() + 1;
        if (!keepText)
            buffer = QByteArray();
    }
    return result;
}

LoadResult StartReading(const QString &path, InputFormat input)
{
    LoadResult result;
    QFile file;
    qint64 length = 0;
    if (!openLog(path, file, length, result)) {
        // Not there yet: read as asked, or decided by the first line that tells.
        LoadResult waiting;
        waiting.format = FormatAsked(input);
        waiting.formatOpen = input == InputFormat::Auto;
        waiting.entryReader = EntryReader(waiting.format, ClockOfModification(QDateTime::currentDateTime()));
        return waiting;
    }
    if (input != InputFormat::Auto) {
        ChooseFormat(result, FormatAsked(input), file);
        return result;
    }
    QByteArray head = file.read(DetectionWindow + qint64(Utf8ByteOrderMark.size()));
    std::string_view view(head.constData(), size_t(head.size()));
    if (view.starts_with(Utf8ByteOrderMark))
        view.remove_prefix(Utf8ByteOrderMark.size());
    ChooseFormat(result, FormatOfLines(view, file.atEnd()), file);
    return result;
}

LoadResult LoadLogInto(LogTable &table, const QString &path, const LoadProgress &progress, InputFormat inputFormat)
{
    TableSink sink(table);
    ReadOptions options;
    options.keepText = true;
    options.regularFileOnly = true;
    options.inputFormat = inputFormat;
    if (table.hasText()) // a second log is read after the first one's text
        return ReadLog(path, table.text(), options, sink, progress);
    ParallelLoadOptions parallel;
    parallel.read = options;
    parallel.progress = progress;
    const LoadResult result = LoadLogParallel(path, sink, table.text(), parallel);
    ReturnFreedMemory();
    return result;
}

// LineFeed: every piece is cut as a whole; a last line without its end is a
// line too, since the follower hands out only lines it has seen the end of (or
// gave up waiting for).
class LineFeed::Cutter : public LineCutter {
public:
    using LineCutter::LineCutter;
};

LineFeed::LineFeed(LogLineSink &sink, const LineParseState &state, qint64 linesBefore)
{
    result_.lineCount = linesBefore;
    cutter_ = std::make_unique<Cutter>(sink, result_, MaxLineLength, true);
    cutter_->state() = state;
    result_.endState = state;
}

LineFeed::~LineFeed() = default;

void LineFeed::continueFormat(const LoadResult &loaded)
{
    result_.format = loaded.format;
    result_.formatOpen = loaded.formatOpen;
    result_.entryReader = loaded.entryReader;
}

void LineFeed::feed(const QByteArray &buffer, qsizetype from)
{
    const qsizetype begin = from;
    cutter_->cut(buffer, from, true);
    result_.consumed += from - begin;
    result_.endState = cutter_->state();
}

const LoadResult &LineFeed::result() const
{
    return result_;
}

void LineFeed::rewind(const LoadResult &earlier)
{
    result_ = earlier;
    cutter_->state() = earlier.endState;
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
        return QStringLiteral("Line %1 of %2 does not fit the log format: %3.%4")
            .arg(lineNumber)
            .arg(path, DescribeParseFailure(failure),
                 mayBeNetfilter ? QStringLiteral(" It may be a netfilter kernel log whose first 64 KiB hold no "
                                                 "firewall line.")
                                : QString());
    case Kind::LineTooLong:
        return QStringLiteral("Line %1 of %2 is longer than %3 bytes, the longest line that can be loaded.")
            .arg(lineNumber)
            .arg(path)
            .arg(lineLimit);
    case Kind::OutOfMemory:
        return QStringLiteral("Line %1 of %2 cannot be loaded: there is not enough memory.").arg(lineNumber).arg(path);
    }
    return {};
}
