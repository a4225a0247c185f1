#pragma once

#include <cstddef>
#include <string_view>

// Line ends of config.ini and of the log: CR, CR LF, or LF alone.
struct LineSplit {
    size_t length = 0;     // bytes of the line, without its terminator
    size_t terminator = 0; // 0 when no complete terminator was found, else 1 or 2
};

// Splits off the line at the start of `text`. When `more` is true, more bytes
// may follow `text`, so a CR at its very end is not yet known to end a line.
inline LineSplit SplitLine(std::string_view text, bool more)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n')
            return {i, 1};
        if (c == '\r') {
            if (i + 1 < text.size())
                return {i, text[i + 1] == '\n' ? size_t(2) : size_t(1)};
            return more ? LineSplit{text.size(), 0} : LineSplit{i, 1};
        }
    }
    return {text.size(), 0};
}

inline constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";
