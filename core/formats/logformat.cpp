#include "logformat.h"

#include "lineends.h"
#include "logline.h"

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

namespace {

bool IsNativeEntry(std::string_view line)
{
    LineParseState state;
    ParsedLine parsed;
    return ParseLogLine(line, DetectEncoding(line), state, parsed) == ParseFailure::None;
}

} // namespace

LogFormat DetectLogFormat(std::string_view head, bool complete)
{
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
        if (line.find(" IN=") != std::string_view::npos && line.find(" SRC=") != std::string_view::npos)
            return LogFormat::Netfilter;
        if (IsNativeEntry(line))
            return LogFormat::Native;
    }
    return LogFormat::Native;
}
