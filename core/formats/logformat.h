#pragma once

#include <QString>
#include <optional>
#include <string_view>

// The families of logs the viewer reads. Every one is cut into the same eleven
// columns; only the personal firewall's own format fails on a line that does
// not fit, the others skip (and count) lines that are not firewall entries.
enum class LogFormat : quint8 {
    Native,          // the personal firewall's log
    Netfilter,       // kernel log lines of netfilter's LOG target
    WindowsFirewall, // the Windows Firewall's pfirewall.log
};

// What the user asked for: a format, or detection from the start of the file.
enum class InputFormat : quint8 { Auto, Native, Netfilter, WindowsFirewall };

// "auto", "native", "netfilter" or "wfw"; nothing for any other name.
std::optional<InputFormat> InputFormatNamed(std::string_view name);

// The name shown to the user, e.g. "netfilter kernel log".
QString LogFormatDisplayName(LogFormat format);

// "1 line was not a firewall entry", "N lines were not firewall entries".
QString SkippedLinesText(qint64 count);

// How many bytes from the start of a file detection looks at.
inline constexpr qsizetype DetectionWindow = 64 * 1024;

// Decides the format from the start of a log (at most DetectionWindow bytes,
// after any byte-order mark), looking at its lines in order: a first line
// "#Version:", or a "#Fields:" line before any entry, is a Windows Firewall
// log; a line the personal firewall's parser accepts is that format; a line
// holding " IN=" and " SRC=" is netfilter (a full netfilter kernel log line
// even before the personal firewall's parser is asked). The first line that
// tells decides; when none does the log is taken as the personal firewall's,
// whose loader then reports the bad line as always. The last line of `head` is only
// looked at when `complete` (the file ends there).
LogFormat DetectLogFormat(std::string_view head, bool complete);
// The same decision, but nothing when no line tells (an empty log, or one of
// kernel lines that are not firewall entries yet): a followed log is then
// decided by the first line that tells as it arrives.
std::optional<LogFormat> FormatOfLines(std::string_view head, bool complete);
