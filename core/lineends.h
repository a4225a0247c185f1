#pragma once

#include <cstddef>
#include <string_view>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Line ends of config.ini and of the log: CR, CR LF, or LF alone.
struct LineSplit {
    size_t length = 0;     // bytes of the line, without its terminator
    size_t terminator = 0; // 0 when no complete terminator was found, else 1 or 2
    bool ascii = false;    // the line's bytes are all below 0x80
};

// Splits off the line at the start of `text` and tells whether it is pure
// ASCII, in one pass (16 bytes at a time where the processor allows). When
// `more` is true, more bytes may follow `text`, so a CR at its very end is not
// yet known to end a line.
inline LineSplit SplitLine(std::string_view text, bool more)
{
    const char *p = text.data();
    const size_t n = text.size();
    size_t i = 0;
    unsigned high = 0;
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        const unsigned ends = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
        const unsigned bytesHigh = unsigned(_mm_movemask_epi8(v));
        if (ends) {
            const unsigned k = unsigned(__builtin_ctz(ends));
            high |= bytesHigh & ((1u << k) - 1);
            i += k;
            break;
        }
        high |= bytesHigh;
    }
#endif
    for (; i < n && p[i] != '\r' && p[i] != '\n'; ++i)
        high |= static_cast<unsigned char>(p[i]) & 0x80;

    if (i == n)
        return {n, 0, high == 0};
    if (p[i] == '\n')
        return {i, 1, high == 0};
    if (i + 1 < n)
        return {i, p[i + 1] == '\n' ? size_t(2) : size_t(1), high == 0};
    return more ? LineSplit{n, 0, high == 0} : LineSplit{i, 1, high == 0};
}

inline constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";
