#include "logloader.h"

#include "lineends.h"
#include "logstream.h"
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

    // The files of a stream of several (or of a compressed one): a line that
    // begins in a file takes that file's clock, and a failure names the file
    // and the line within it. `streamOffset` is where buffer[from] lies.
    void followFiles(const std::vector<SourceFile> *files) { files_ = files; }
    void setStreamOffset(qint64 streamOffset) { streamOffset_ = streamOffset; }

    // Makes the error name the file it happened in and the line within it.
    void placeErrorInFile()
    {
        if (!files_ || result_.error.lineNumber == 0 || currentFile_ < 0)
            return;
        const QString &current = (*files_)[size_t(currentFile_)].path;
        // A file damaged before its first line was reached: its line 1.
        if (result_.error.kind == LoadError::Kind::DamagedArchive && result_.error.path != current) {
            result_.error.lineNumber = 1;
            return;
        }
        result_.error.path = current;
        result_.error.lineNumber -= linesBeforeFile_;
    }

    // Returns false when a line does not fit the format.
    bool cut(const QByteArray &buffer, qsizetype &from, bool atEnd)
    {
        const qsizetype cutFrom = from;
        while (from < buffer.size()) {
            if (files_)
                enterFileAt(streamOffset_ + (from - cutFrom));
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
    // Crosses into the files that begin at or before `offset`.
    void enterFileAt(qint64 offset)
    {
        while (size_t(currentFile_ + 1) < files_->size() && (*files_)[size_t(currentFile_ + 1)].start <= offset) {
            const SourceFile &file = (*files_)[size_t(++currentFile_)];
            linesBeforeFile_ = linesTaken();
            result_.entryReader.setClock(ClockOfModification(file.modified));
        }
    }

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
    const std::vector<SourceFile> *files_ = nullptr;
    qint64 streamOffset_ = 0;
    int currentFile_ = -1;
    qint64 linesBeforeFile_ = 0;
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

// The format's reader starts with the year of the (first) file's modification
// time. Without a format, detection found no line that tells: the native
// reader, with the format left open.
void ChooseFormat(LoadResult &result, std::optional<LogFormat> detected, const LogStream &stream)
{
    const LogFormat format = detected.value_or(LogFormat::Native);
    result.formatOpen = !detected;
    result.format = format;
    result.entryReader = EntryReader(format, ClockOfModification(stream.firstModified()));
}

bool fileError(LoadResult &result, LoadError::Kind kind, const QString &reason)
{
    result.error.kind = kind;
    result.error.systemError = reason;
    return false;
}

// Room for the whole file when it is kept, so that a big log is not copied as
// it grows; but never more than the machine's memory (a huge sparse file
// states a length it cannot really give), and when even that cannot be had
// the buffer grows as the bytes really arrive. A stream of unknown length
// (a compressed log, a set) gets the memory budget, halved until the system
// grants it: untouched, it costs address space only.
void reserveRoom(QByteArray &buffer, qint64 length, bool keepText, qint64 blockSize, bool lengthKnown,
                 qint64 streamRoom)
{
    const qint64 memory = qint64(sysconf(_SC_PHYS_PAGES)) * qint64(sysconf(_SC_PAGESIZE));
    qint64 wanted = keepText ? (memory > 0 ? std::min(length, memory) : length) : 0;
    if (keepText && !lengthKnown)
        wanted = streamRoom;
    while (true) {
        try {
            buffer.reserve(buffer.size() + wanted + blockSize);
            break;
        } catch (const std::bad_alloc &) {
            if (lengthKnown || wanted < (qint64(64) << 20)) {
                buffer.reserve(buffer.size() + blockSize);
                break;
            }
            wanted /= 2;
        }
    }
    if (keepText)
        adviseHugePages(buffer);
}

// How many bytes the next read may bring: a kept buffer that others look at
// never grows past the room reserved for it. 0 when it is full.
qint64 nextReadSize(const LogStream &stream, const QByteArray &buffer, const ReadOptions &options,
                    qint64 blockSize, qint64 position, qint64 length)
{
    if (!options.stopAtOpenLength)
        return blockSize;
    if (stream.isPlainFile())
        return std::min(blockSize, length - position);
    return std::min<qint64>(blockSize, buffer.capacity() - buffer.size());
}

// Reads the stream block by block into `buffer` and cuts its lines.
void readLines(LogStream &stream, QByteArray &buffer, const ReadOptions &options, LineCutter &cutter,
               LogLineSink &sink, LoadResult &result, const LoadProgress &progress)
{
    const bool keepText = options.keepText;
    const qint64 from = options.start.offset;
    const qint64 blockSize = keepText ? KeptBlockSize : StreamBlockSize;
    const qint64 length = stream.fileLength();
    reserveRoom(buffer, std::max<qint64>(length - from, 0), keepText, blockSize, stream.isPlainFile(),
                keepText && !stream.isPlainFile() ? StreamRoom(stream.paths(), options.maxLineLength) : 0);
    if (!stream.isPlainFile())
        cutter.followFiles(&stream.files());

    const qsizetype start = buffer.size();
    qsizetype next = start; // first byte not yet cut into a line
    qint64 position = from;
    bool atEnd = false;
    bool markChecked = from > 0; // a UTF-8 byte-order mark at the start is skipped
    // A read that goes on from a later start keeps the native format it began in.
    bool formatKnown = from > 0 || options.inputFormat != InputFormat::Auto;
    if (options.inputFormat != InputFormat::Auto)
        ChooseFormat(result, FormatAsked(options.inputFormat), stream);
    while (!atEnd && sink.wantsMore()) {
        if (options.cancel && options.cancel->load(std::memory_order_relaxed)) {
            result.cancelled = true;
            return;
        }
        // A silent pipe: the rows so far go out, and a cancel is seen while waiting.
        while (!stream.waitReadable(200)) {
            sink.waitingForInput();
            if (options.cancel && options.cancel->load(std::memory_order_relaxed)) {
                result.cancelled = true;
                return;
            }
        }
        const qsizetype oldSize = buffer.size();
        const qint64 wanted = nextReadSize(stream, buffer, options, blockSize, position, length);
        if (wanted == 0 && !stream.isPlainFile()) {
            result.error.kind = LoadError::Kind::OutOfMemory; // the stream filled the room it had
            result.error.lineNumber = cutter.linesTaken() + 1;
            cutter.placeErrorInFile();
            return;
        }
        buffer.resize(oldSize + blockSize);
        const qint64 got = wanted > 0 ? stream.read(buffer.data() + oldSize, wanted, result, cutter.linesTaken()) : 0;
        buffer.resize(oldSize + std::max<qint64>(got, 0));
        if (got < 0) {
            cutter.placeErrorInFile();
            return;
        }
        atEnd = got == 0;
        position += got;
        if (progress)
            progress(stream.isPlainFile() ? position : stream.filePosition(), length);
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
            // A pipe is decided by the first line that tells: its next bytes may be long in coming.
            const bool told = !stream.isRegular() && FormatOfLines(head, false);
            if (qsizetype(head.size()) < DetectionWindow && !atEnd && !told)
                continue; // read on until the detection window is full
            formatKnown = true;
            ChooseFormat(result, FormatOfLines(head, atEnd), stream);
        }
        const qsizetype cutFrom = next;
        cutter.setStreamOffset(result.consumed);
        const bool ok = cutter.cut(buffer, next, atEnd && !options.holdBackUnterminated);
        result.consumed += next - cutFrom;
        if (!ok) {
            cutter.placeErrorInFile();
            return;
        }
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
        && !S_ISDIR(status.st_mode)) {
        result.error.path = path;
        return !fileError(result, LoadError::Kind::FileUnreadable, QStringLiteral("not a regular file"));
    }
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
    const QStringList paths = LoadPaths(path, options);
    if (options.regularFileOnly) {
        for (const QString &file : paths) {
            if (refuseUnlessRegular(file, result))
                return result;
        }
    }
    LogStream stream(paths);
    if (!stream.open(result) || !stream.seek(options.start.offset, result))
        return result;
    if (!keepText)
        buffer.clear();
    LineCutter cutter(sink, result, options.maxLineLength);
    cutter.state() = options.start.state;
    try {
        readLines(stream, buffer, options, cutter, sink, result, progress);
    } catch (const std::bad_alloc &) {
        // The rows already handed over stay; the line being read is lost.
        result.error = LoadError();
        result.error.kind = LoadError::Kind::OutOfMemory;
        result.error.path = path;
        result.error.lineNumber = cutter.linesTaken() + 1;
        cutter.placeErrorInFile();
        if (!keepText)
            buffer = QByteArray();
    }
    if (!stream.isPlainFile())
        result.sources = stream.files();
    if (result.ok())
        result.error.path = path;
    return result;
}

LoadResult StartReading(const QString &path, InputFormat input)
{
    return StartReading(QStringList{path}, input);
}

LoadResult StartReading(const QStringList &paths, InputFormat input)
{
    LoadResult result;
    LogStream stream(paths);
    if (!stream.open(result)) {
        // Not there yet: read as asked, or decided by the first line that tells.
        LoadResult waiting;
        waiting.format = FormatAsked(input);
        waiting.formatOpen = input == InputFormat::Auto;
        waiting.entryReader = EntryReader(waiting.format, ClockOfModification(QDateTime::currentDateTime()));
        return waiting;
    }
    if (input != InputFormat::Auto) {
        ChooseFormat(result, FormatAsked(input), stream);
        return result;
    }
    QByteArray head(DetectionWindow + qint64(Utf8ByteOrderMark.size()), Qt::Uninitialized);
    qint64 filled = 0;
    while (filled < head.size()) {
        const qint64 got = stream.read(head.data() + filled, head.size() - filled, result, 0);
        if (got <= 0)
            break;
        filled += got;
    }
    head.truncate(filled);
    const bool complete = filled < DetectionWindow + qint64(Utf8ByteOrderMark.size());
    std::string_view view(head.constData(), size_t(head.size()));
    if (view.starts_with(Utf8ByteOrderMark))
        view.remove_prefix(Utf8ByteOrderMark.size());
    result.error = LoadError();
    ChooseFormat(result, FormatOfLines(view, complete), stream);
    return result;
}

LoadResult LoadLogInto(LogTable &table, const QString &path, const LoadProgress &progress, InputFormat inputFormat,
                       const QStringList &earlierFiles)
{
    TableSink sink(table);
    ReadOptions options;
    options.keepText = true;
    options.regularFileOnly = true;
    options.inputFormat = inputFormat;
    options.earlierFiles = earlierFiles;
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
    case Kind::DamagedArchive:
        return QStringLiteral("Line %1 of %2 cannot be read: the compressed file is damaged: %3.")
            .arg(lineNumber)
            .arg(path, systemError);
    }
    return {};
}
