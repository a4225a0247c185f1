#pragma once

#include "counters.h"
#include "formats/entryreader.h"
#include "formats/logformat.h"
#include "logline.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <string_view>

class LogTable;

// What stopped a load, and where.
struct LoadError {
    enum class Kind { None, FileMissing, FileUnreadable, BadLine, LineTooLong, OutOfMemory };
    Kind kind = Kind::None;
    QString path;
    qint64 lineNumber = 0;                     // 1-based, for BadLine, LineTooLong and OutOfMemory
    qint64 lineLimit = 0;                      // the longest line allowed, for LineTooLong
    ParseFailure failure = ParseFailure::None; // for BadLine
    QString systemError;                       // the system's reason, for the file errors

    // One sentence for the user, e.g. "line 12 of /var/log/fw.log: the "->" after
    // the source address is missing".
    QString describe() const;
};

struct LoadResult {
    LoadError error;
    RequestCounters counters; // the counts of the lines read, also after a failure
    qint64 lineCount = 0;     // lines parsed successfully (the entries, in another format)
    LogFormat format = LogFormat::Native; // as asked for, or as detected
    qint64 skippedCount = 0;  // lines of another format that were not firewall entries
    // Where reading stopped in another format (e.g. its "#Fields:" layout), for
    // reading lines appended later.
    EntryReader entryReader;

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
    // Asked before each block is read: false ends the read there, without
    // cutting a last line that may be incomplete (an export whose output has
    // failed). The result then tells of the lines read so far.
    virtual bool wantsMore() const { return true; }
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

// Appends one row per line of the log at `path` to `table` (which it never
// empties). On failure the rows of the lines before the bad one stay. Only a
// regular file is loaded: anything else (a FIFO, a device) fails at once
// rather than blocking the window or never ending.
LoadResult LoadLogInto(LogTable &table, const QString &path, const LoadProgress &progress = {},
                       InputFormat inputFormat = InputFormat::Auto);
