#include "logformat.h"

#include "entry.h"
#include "lineends.h"
#include "logline.h"
#include "netfilter.h"

std::optional<InputFormat> InputFormatNamed(std::string_view name)
{
    if (name == "auto")
        return InputFormat::Auto;
    if (name == "native")
        return InputFormat::Native;
    if (name == "netfilter")
        return InputFormat::Netfilter;
    if (name == "wfw")
        return InputFormat::WindowsFirewall;
    return std::nullopt;
}

QString LogFormatDisplayName(LogFormat format)
{
    switch (format) {
    case LogFormat::Native:
        return QStringLiteral("personal firewall log");
    case LogFormat::Netfilter:
        return QStringLiteral("netfilter kernel log");
    case LogFormat::WindowsFirewall:
        return QStringLiteral("Windows Firewall log");
    }
    return {};
}

QString SkippedLinesText(qint64 count)
{
    if (count == 1)
        return QStringLiteral("1 line was not a firewall entry");
    return QStringLiteral("%L1 lines were not firewall entries").arg(count);
}

namespace {

bool IsNativeEntry(std::string_view line)
{
    LineParseState state;
    ParsedLine parsed;
    return ParseLogLine(line, DetectEncoding(line), state, parsed) == ParseFailure::None;
}

bool IsNetfilterEntry(std::string_view line)
{
    MappedLine entry;
    return ReadNetfilterLine(line, NetfilterClock{}, entry) == LineOutcome::Entry;
}

} // namespace

LogFormat DetectLogFormat(std::string_view head, bool complete)
{
    return FormatOfLines(head, complete).value_or(LogFormat::Native);
}

std::optional<LogFormat> FormatOfLines(std::string_view head, bool complete)
{
    // A line that the window's end cuts off is not looked at, wherever the file ends.
    complete = complete && head.size() <= size_t(DetectionWindow);
    head = head.substr(0, size_t(DetectionWindow));
    bool firstLine = true;
    while (!head.empty()) {
        const LineSplit split = SplitLine(head, !complete);
        if (split.terminator == 0 && !complete)
            break; // a line cut off by the window's end
        const std::string_view line = head.substr(0, split.length);
        head.remove_prefix(split.length + split.terminator);
        if ((firstLine && line.starts_with("#Version:")) || line.starts_with("#Fields:"))
            return LogFormat::WindowsFirewall;
        firstLine = false;
        // A kernel log line of netfilter first, then the personal firewall's
        // line (whose rule or owner could hold the tokens), then the tokens alone.
        // (A prefix without a trailing space runs into "IN=".)
        const bool source = line.find(" SRC=") != std::string_view::npos;
        if (source && line.find("IN=") != std::string_view::npos && IsNetfilterEntry(line))
            return LogFormat::Netfilter;
        if (IsNativeEntry(line))
            return LogFormat::Native;
        if (source && line.find(" IN=") != std::string_view::npos)
            return LogFormat::Netfilter;
    }
    return std::nullopt;
}
