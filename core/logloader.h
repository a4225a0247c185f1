#pragma once

#include "counters.h"
#include "decompress.h"
#include "formats/entryreader.h"
#include "formats/logformat.h"
#include "logline.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class LogTable;

// What stopped a load, and where.
struct LoadError {
    enum class Kind { None, FileMissing, FileUnreadable, BadLine, LineTooLong, OutOfMemory, DamagedArchive };
    Kind kind = Kind::None;
    QString path;
    qint64 lineNumber = 0;                     // 1-based: BadLine, LineTooLong, OutOfMemory, DamagedArchive
    qint64 lineLimit = 0;                      // the longest line allowed, for LineTooLong
    ParseFailure failure = ParseFailure::None; // for BadLine
    QString systemError;                       // the system's reason, for the file errors and damage
    // A BadLine of a system log whose first DetectionWindow bytes held no
    // firewall line: it may be a netfilter log with its entries further on.
    bool mayBeNetfilter = false;

    // One sentence for the user, e.g. "line 12 of /var/log/fw.log: the "->" after
    // the source address is missing".
    QString describe() const;
};

// One file of a load that read several files as one stream, or a compressed one.
struct SourceFile {
    QString path;
    qint64 start = 0; // the stream offset of its first byte
    QDateTime modified;
    Compression compression = Compression::None;
};

struct LoadResult {
    LoadError error;
    RequestCounters counters; // the counts of the lines read, also after a failure
    qint64 lineCount = 0;     // lines parsed successfully (the entries, in another format)
    // Lines that did not fit the format and were skipped (only where skipping is
    // asked for: a followed log), and the number of the first of them.
    qint64 skippedLines = 0;
    qint64 firstSkippedLine = 0;
    // Bytes of the file read up to the end of the last line taken, terminator
    // included: where reading goes on when the log grows.
    qint64 consumed = 0;
    LineParseState endState; // the parser state after the last line taken
    bool cancelled = false;  // stopped by ReadOptions::cancel; the rest is unread
    LogFormat format = LogFormat::Native; // as asked for, or as detected
    // Detection was asked for and no line told the format (an empty log): a
    // LineFeed decides it by the first line that tells.
    bool formatOpen = false;
    qint64 skippedCount = 0;  // lines of another format that were not firewall entries
    // Where reading stopped in another format (e.g. its "#Fields:" layout), for
    // reading lines appended later.
    EntryReader entryReader;
    // The files read, oldest first, when the load read a set or a compressed
    // file as one stream (then `consumed` counts through the stream); empty
    // for a single plain file.
    std::vector<SourceFile> sources;

    bool ok() const { return error.kind == LoadError::Kind::None; }
};

// The longest line a load accepts, in bytes without its terminator. Cell
// positions within a line and a stored row's length are 32-bit, and one line
// is held whole in memory; a longer line fails the load (LineTooLong) rather
// than being cut. Also what stops a file without line ends (a device that
// never ends, a sparse file of zeros) from exhausting memory.
inline constexpr qint64 MaxLineLength = qint64(1) << 30; // 1 GiB

// Read position (bytes read so far) and the file length taken before opening.
// Called once per block read, not once per line.
using LoadProgress = std::function<void(qint64 position, qint64 length)>;

// Receives every line that parsed, in file order. `line` stays valid only for
// the call unless the reader keeps the whole text (LogTable loading).
class LogLineSink {
public:
    virtual ~LogLineSink() = default;
    virtual void addLine(std::string_view line, qint64 lineOffset, LineEncoding encoding,
                         int protocolWidthBefore, const ParsedLine &parsed) = 0;
    // An entry of another format; `context` is what cutting it again needs.
    virtual void addEntry(std::string_view line, qint64 lineOffset, LineEncoding encoding, const MappedLine &entry,
                          const EntryContext &context) = 0;
    // A pipe has no bytes for the moment: a sink that hands rows on in
    // batches hands on what it holds.
    virtual void waitingForInput() {}
    // Asked before each block is read: false ends the read there, without
    // cutting a last line that may be incomplete (an export whose output has
    // failed). The result then tells of the lines read so far.
    virtual bool wantsMore() const { return true; }
};

// Where a read begins: at the file's start, or where an earlier read of the
// same file stopped, with the parser state and the counts it reached there.
struct ReadStart {
    qint64 offset = 0;
    LineParseState state;
    qint64 lineCount = 0;
    RequestCounters counters;
};

// How ReadLog reads. The defaults read the whole file, lines appended while
// it runs included.
struct ReadOptions {
    bool keepText = false;
    // Only a regular file is read: opening a FIFO would wait for a writer, and a
    // device may never end.
    bool regularFileOnly = false;
    // Reads no further than the length that the file had when it was opened, so
    // that a kept buffer never has to grow (and move) while others look at it.
    bool stopAtOpenLength = false;
    // Leaves a last line without a line end unread: a followed log's writer is
    // still writing it.
    bool holdBackUnterminated = false;
    // Checked once per block; when it becomes true the read stops.
    const std::atomic<bool> *cancel = nullptr;
    qint64 maxLineLength = MaxLineLength;
    // From a later start, the buffer receives the file's bytes from start.offset on.
    ReadStart start;
    // Auto: the format that the first DetectionWindow bytes show.
    InputFormat inputFormat = InputFormat::Auto;
    // Logs read before the one named, oldest first, as if the files were one
    // (a rotated set): the state a line hands to the next carries on from one
    // file to the next. A set, like a compressed file, is read whole into the
    // buffer, never mapped.
    QStringList earlierFiles;
};

// Reads a whole log line by line and parses every line, starting from a fresh
// LineParseState. The format is `inputFormat`, or with Auto the one its first
// DetectionWindow bytes show. Lines of another format that are not firewall
// entries are skipped and counted, never a failure. A line ends at CR, CR LF or LF; a final terminator gives no
// extra line; a UTF-8 byte-order mark at the start of the file is skipped.
// Stops at the first line that does not fit the format; the lines before it
// have reached the sink. Lines appended by another process while the read runs
// are read too. Pipes and devices are read like files. Running out of memory
// fails the load (OutOfMemory), with the lines before it kept. With keepText, `buffer` ends up holding the whole file and
// lineOffset indexes it; otherwise `buffer` is scratch space.
// `path` may carry bytes that are not UTF-8 (see PathFromNative).
LoadResult ReadLog(const QString &path, QByteArray &buffer, bool keepText, LogLineSink &sink,
                   const LoadProgress &progress = {}, qint64 maxLineLength = MaxLineLength,
                   InputFormat inputFormat = InputFormat::Auto);
LoadResult ReadLog(const QString &path, QByteArray &buffer, const ReadOptions &options, LogLineSink &sink,
                   const LoadProgress &progress = {});

// The format of the log at `path` (`input`, or with Auto the one its first
// DetectionWindow bytes show) and a fresh reader for it, in `format` and
// `entryReader`; for reading its lines in pieces with LineFeed. When no line
// tells the format yet (an empty log, or one that is not there yet) it is
// left open, for the LineFeed to decide.
LoadResult StartReading(const QString &path, InputFormat input);
// The same for the logs at `paths` read as one (a set): the format their
// joined text shows.
LoadResult StartReading(const QStringList &paths, InputFormat input);

// Parses lines that arrive in pieces (a followed log), carrying the parser state
// on from piece to piece. Each piece holds whole lines, each with its line end,
// except that the last one may lack it. A line that does not fit the format is
// skipped and counted, not an error.
class LineFeed {
public:
    explicit LineFeed(LogLineSink &sink, const LineParseState &state = {}, qint64 linesBefore = 0);
    ~LineFeed();
    LineFeed(const LineFeed &) = delete;
    LineFeed &operator=(const LineFeed &) = delete;

    // Reads on in the format of `loaded` (and where its reader stopped, e.g. the
    // "#Fields:" layout of a Windows Firewall log) instead of the native one.
    void continueFormat(const LoadResult &loaded);

    // Parses the lines of buffer[from, end); lineOffset passed to the sink indexes `buffer`.
    void feed(const QByteArray &buffer, qsizetype from);
    // Dates the lines fed from now on by `clock` (a year-less syslog time).
    void setClock(NetfilterClock clock) { result_.entryReader.setClock(clock); }

    // Counts since construction: lines taken, skipped, counters; endState is the carried state.
    const LoadResult &result() const;
    // Puts the parser back to an earlier state (a line shown early, then withdrawn).
    void rewind(const LoadResult &earlier);

private:
    class Cutter;
    std::unique_ptr<Cutter> cutter_;
    LoadResult result_;
};

// Appends one row per line of the log at `path` to `table` (which it never
// empties). On failure the rows of the lines before the bad one stay. Only a
// regular file is loaded: anything else (a FIFO, a device) fails at once
// rather than blocking the window or never ending. `earlierFiles` are read
// before `path`, oldest first, as one log (see ReadOptions).
LoadResult LoadLogInto(LogTable &table, const QString &path, const LoadProgress &progress = {},
                       InputFormat inputFormat = InputFormat::Auto, const QStringList &earlierFiles = {});
