#include "netfilter.h"

#include "logdate.h"

#include <array>
#include <cstring>
#include <optional>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr size_t npos = std::string_view::npos;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsWordChar(char c)
{
    return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

int Number(std::string_view text)
{
    int value = 0;
    for (char c : text) {
        if (!IsDigit(c))
            return -1;
        value = value * 10 + (c - '0');
    }
    return text.empty() ? -1 : value;
}

int MonthOfName(std::string_view name)
{
    for (int month = 1; month <= 12; ++month) {
        if (name == LogMonthAbbreviation(month))
            return month;
    }
    return 0;
}

// After a time's seconds at `at`: an optional fraction (".123456") and the
// space; the position after the space, or npos.
size_t SkipFractionAndSpace(std::string_view line, size_t at)
{
    if (at < line.size() && line[at] == '.') {
        ++at;
        while (at < line.size() && IsDigit(line[at]))
            ++at;
    }
    return at < line.size() && line[at] == ' ' ? at + 1 : npos;
}

// "Mmm dd hh:mm:ss" (a one-digit day padded with a space) at `at`, in `year`
// or, without one, in the clock's year or the one before.
bool ReadMonthDayTime(std::string_view line, size_t at, std::optional<int> year, const NetfilterClock &clock,
                      char (&date)[20])
{
    if (line.size() < at + 15 || line[at + 3] != ' ' || line[at + 6] != ' ')
        return false;
    const int month = MonthOfName(line.substr(at, 3));
    const int day = line[at + 4] == ' ' ? Number(line.substr(at + 5, 1)) : Number(line.substr(at + 4, 2));
    if (month == 0)
        return false;
    if (!year)
        year = month > clock.month ? clock.year - 1 : clock.year;
    return FormatEntryDate(date, *year, month, day, line.substr(at + 7, 8));
}

// "Mmm dd hh:mm:ss[.ffffff] " (journalctl -o short-precise has the
// fraction): the date into `date`, the position after the space, or npos.
size_t ReadClassicTime(std::string_view line, const NetfilterClock &clock, char (&date)[20])
{
    if (!ReadMonthDayTime(line, 0, std::nullopt, clock, date))
        return npos;
    return SkipFractionAndSpace(line, 15);
}

// journalctl -o short-full: "Www yyyy-mm-dd hh:mm:ss ZONE ": the date into
// `date`, the position after the zone's space, or npos.
size_t ReadFullTime(std::string_view line, char (&date)[20])
{
    if (line.size() < 25 || line[3] != ' ' || line[8] != '-' || line[11] != '-' || line[14] != ' ')
        return npos;
    const int year = Number(line.substr(4, 4));
    const int month = Number(line.substr(9, 2));
    const int day = Number(line.substr(12, 2));
    if (!FormatEntryDate(date, year, month, day, line.substr(15, 8)))
        return npos;
    const size_t zone = SkipFractionAndSpace(line, 23);
    const size_t zoneEnd = zone == npos ? npos : line.find(' ', zone);
    return zoneEnd == npos || zoneEnd == zone ? npos : zoneEnd + 1;
}

// What dmesg prints, no host and no "kernel:": "[ 3086.658443] " (the time
// since boot, which is no date: the date stays empty) or, with -T,
// "[Www Mmm dd hh:mm:ss yyyy] ". The position after the space, or npos.
size_t ReadDmesgTime(std::string_view line, char (&date)[20], bool &dated)
{
    const size_t close = line.find(']');
    if (line.empty() || line[0] != '[' || close == npos || close < 2)
        return npos;
    const std::string_view stamp = line.substr(1, close - 1);
    const size_t after = close + 1 < line.size() && line[close + 1] == ' ' ? close + 2 : close + 1;
    if (stamp.find_first_not_of(" 0123456789.") == npos && stamp.find_first_of("0123456789") != npos) {
        dated = false;
        return after;
    }
    const int year = stamp.size() == 24 && stamp[19] == ' ' ? Number(stamp.substr(20, 4)) : -1;
    if (year < 0 || stamp[3] != ' ' || !ReadMonthDayTime(stamp, 4, year, NetfilterClock{}, date))
        return npos;
    dated = true;
    return after;
}

// "yyyy-mm-ddThh:mm:ss" and anything up to the next space (fraction, offset):
// the date into `date`, the position after the space, or npos.
size_t ReadIsoTime(std::string_view line, char (&date)[20])
{
    if (line.size() < 20 || line[4] != '-' || line[7] != '-' || line[10] != 'T')
        return npos;
    const int year = Number(line.substr(0, 4));
    const int month = Number(line.substr(5, 2));
    const int day = Number(line.substr(8, 2));
    const size_t space = line.find(' ', 19);
    if (space == npos || !FormatEntryDate(date, year, month, day, line.substr(11, 8)))
        return npos;
    return space + 1;
}

// After the time: "host kernel:" and an optional kernel time stamp; the
// host into `host`, the position where the log prefix begins, or npos.
size_t SkipHostAndKernel(std::string_view line, size_t at, std::string_view &host)
{
    const size_t hostEnd = line.find(' ', at);
    if (hostEnd == npos || hostEnd == at)
        return npos;
    host = line.substr(at, hostEnd - at);
    constexpr std::string_view Kernel = "kernel:";
    size_t p = hostEnd + 1;
    if (line.substr(p, Kernel.size()) != Kernel)
        return npos;
    p += Kernel.size();
    if (p < line.size() && line[p] == ' ')
        ++p;
    // "[12345.678901]", with spaces before small numbers; a log prefix in
    // brackets ("[UFW BLOCK]") is not a time stamp.
    if (p < line.size() && line[p] == '[') {
        const size_t close = line.find(']', p);
        if (close != npos && close > p + 1) {
            const std::string_view stamp = line.substr(p + 1, close - p - 1);
            const bool isStamp = stamp.find_first_not_of(" 0123456789.") == npos
                                 && stamp.find_first_of("0123456789") != npos;
            if (isStamp) {
                p = close + 1;
                if (p < line.size() && line[p] == ' ')
                    ++p;
            }
        }
    }
    return p;
}

// The syslog or journal time, host and "kernel:" of a line, or dmesg's time
// stamp: the date into `date` (`dated` false when the line has none), the host
// into `host` (empty for dmesg's lines), and the position where the log prefix
// begins, or npos.
size_t ReadLineStart(std::string_view line, const NetfilterClock &clock, char (&date)[20], bool &dated,
                     std::string_view &host)
{
    dated = true;
    host = {};
    if (line.starts_with('['))
        return ReadDmesgTime(line, date, dated);
    size_t at = npos;
    if (!line.empty() && IsDigit(line[0]))
        at = ReadIsoTime(line, date);
    else if (line.size() > 8 && line[3] == ' ' && line[8] == '-')
        at = ReadFullTime(line, date);
    else
        at = ReadClassicTime(line, clock, date);
    return at == npos ? npos : SkipHostAndKernel(line, at, host);
}

// Whether "IN=" at `at` goes on as the kernel writes the packet: the input
// interface, then " OUT=".
bool OutFollows(std::string_view line, size_t at)
{
    const size_t space = line.find(' ', at);
    return space != npos && line.substr(space + 1, 4) == "OUT=";
}

// Where the packet's tokens start: the first "IN=" at or after `from` that
// starts a token, or that a log prefix without a trailing space runs into
// ("DROPIN=eth0 OUT="); "LOGIN=1" starts none.
size_t FindIn(std::string_view line, size_t from)
{
    for (size_t at = line.find("IN=", from); at != npos; at = line.find("IN=", at + 1)) {
        if (at == from || !IsWordChar(line[at - 1]) || OutFollows(line, at))
            return at;
    }
    return npos;
}

bool ContainsIgnoringCase(std::string_view text, std::string_view upperWord)
{
    for (size_t i = 0; i + upperWord.size() <= text.size(); ++i) {
        if ((text[i] & ~0x20) != upperWord[0])
            continue;
        size_t k = 1;
        while (k < upperWord.size() && (text[i + k] & ~0x20) == upperWord[k])
            ++k;
        if (k == upperWord.size())
            return true;
    }
    return false;
}

LineType TypeOfPrefix(std::string_view prefix)
{
    static constexpr std::array<std::string_view, 4> DenyWords = {"BLOCK", "DROP", "REJECT", "DENY"};
    static constexpr std::array<std::string_view, 2> PermitWords = {"ALLOW", "ACCEPT"};
    for (std::string_view word : DenyWords) {
        if (ContainsIgnoringCase(prefix, word))
            return LineType::Deny;
    }
    for (std::string_view word : PermitWords) {
        if (ContainsIgnoringCase(prefix, word))
            return LineType::Permit;
    }
    return LineType::Other;
}

// The prefix without surrounding spaces, a trailing ":" and enclosing brackets.
std::string_view RuleOfPrefix(std::string_view prefix)
{
    auto trim = [](std::string_view &s) {
        while (!s.empty() && s.front() == ' ')
            s.remove_prefix(1);
        while (!s.empty() && s.back() == ' ')
            s.remove_suffix(1);
    };
    trim(prefix);
    if (prefix.ends_with(':'))
        prefix.remove_suffix(1);
    trim(prefix);
    if (prefix.starts_with('['))
        prefix.remove_prefix(1);
    if (prefix.ends_with(']'))
        prefix.remove_suffix(1);
    trim(prefix);
    return prefix;
}

// The packet's tokens that the columns use; the first of each counts.
struct PacketTokens {
    enum Key { In, Out, Src, Dst, Proto, Spt, Dpt, Type, Uid, Gid, KeyCount, Other = KeyCount };
    std::array<std::string_view, KeyCount> values{};
    unsigned found = 0;

    bool has(Key key) const { return found & (1u << key); }
    std::string_view operator[](Key key) const { return values[key]; }

    void take(Key key, std::string_view value)
    {
        if (key != Other && !has(key)) {
            values[key] = value;
            found |= 1u << key;
        }
    }
};

// A key of up to eight letters packed into one number, first letter lowest.
constexpr quint64 Packed(std::string_view key)
{
    quint64 packed = 0;
    for (size_t i = key.size(); i-- > 0;)
        packed = packed << 8 | quint8(key[i]);
    return packed;
}

// Which of the wanted keys [begin, end) is. Every token of every line is
// looked up, so this is one comparison of numbers rather than of texts.
PacketTokens::Key KeyOf(const char *begin, const char *end)
{
    if (end - begin > 5)
        return PacketTokens::Other;
    quint64 packed = 0;
    for (const char *p = end; p-- > begin;)
        packed = packed << 8 | quint8(*p);
    switch (packed) {
    case Packed("IN"):
        return PacketTokens::In;
    case Packed("OUT"):
        return PacketTokens::Out;
    case Packed("SRC"):
        return PacketTokens::Src;
    case Packed("DST"):
        return PacketTokens::Dst;
    case Packed("PROTO"):
        return PacketTokens::Proto;
    case Packed("SPT"):
        return PacketTokens::Spt;
    case Packed("DPT"):
        return PacketTokens::Dpt;
    case Packed("TYPE"):
        return PacketTokens::Type;
    case Packed("UID"):
        return PacketTokens::Uid;
    case Packed("GID"):
        return PacketTokens::Gid;
    default:
        return PacketTokens::Other;
    }
}

// The first space (or, with `orEquals`, space or "=") in [p, end), or end.
// Tokens are scanned 16 bytes at a time where the processor allows: the
// packet part is most of a line's bytes.
template <bool orEquals> const char *FindDelimiter(const char *p, const char *end)
{
#ifdef __SSE2__
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i equals = _mm_set1_epi8('=');
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        __m128i hits = _mm_cmpeq_epi8(bytes, space);
        if constexpr (orEquals)
            hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, equals));
        if (const unsigned mask = unsigned(_mm_movemask_epi8(hits)))
            return p + __builtin_ctz(mask);
    }
#endif
    while (p < end && *p != ' ' && (!orEquals || *p != '='))
        ++p;
    return p;
}

// Reads KEY=VALUE tokens from p on until `done` holds; where it stopped.
template <class Done> const char *ScanTokens(PacketTokens &tokens, const char *p, const char *end, Done done)
{
    while (p < end && !done()) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        if (*p == '[') // the packet an ICMP error quotes: the caller ends there
            return p;
        const char *const key = p;
        p = FindDelimiter<true>(p, end);
        if (p == end || *p == ' ')
            continue; // a flag such as DF or SYN
        const char *const keyEnd = p++;
        const char *const value = p;
        p = FindDelimiter<false>(p, end);
        tokens.take(KeyOf(key, keyEnd), std::string_view(value, size_t(p - value)));
    }
    return p;
}

// The first " KEY=" in [p, end) whose KEY is one of `keys` (all of the same
// length, differing in their first letter at most), pointing at KEY; nothing
// when there is none. Candidates are a space followed by a first letter, 16
// places at a time where the processor allows.
template <size_t N>
const char *FindToken(const char *p, const char *end, const std::array<std::string_view, N> &keys)
{
    const size_t n = keys[0].size(); // " KEY="
    auto matchesAt = [&](const char *at) {
        if (size_t(end - at) < n || std::memcmp(at + 2, keys[0].data() + 2, n - 2) != 0)
            return false;
        for (std::string_view key : keys) {
            if (at[1] == key[1])
                return true;
        }
        return false;
    };
#ifdef __SSE2__
    const __m128i space = _mm_set1_epi8(' ');
    for (; end - p >= 17; p += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1));
        __m128i letters = _mm_cmpeq_epi8(next, _mm_set1_epi8(keys[0][1]));
        for (size_t k = 1; k < N; ++k)
            letters = _mm_or_si128(letters, _mm_cmpeq_epi8(next, _mm_set1_epi8(keys[k][1])));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, space), letters)));
        for (; mask; mask &= mask - 1) {
            const char *const at = p + __builtin_ctz(mask);
            if (matchesAt(at))
                return at + 1;
        }
    }
#endif
    for (; p < end; ++p) {
        if (*p == ' ' && matchesAt(p))
            return p + 1;
    }
    return nullptr;
}

// The tokens of the packet, which ends at a "[" (the packet an ICMP error
// quotes follows). The kernel writes them in a fixed order: IN, OUT, MAC,
// SRC, DST, the IP header's fields, PROTO, the ports or ICMP type, the rest of
// the header, UID and GID. Only the tokens up to the ports are read one by
// one; the header fields before PROTO and UID and GID at the end are found by
// a search, which is what keeps a load of these long lines fast.
PacketTokens ReadTokens(std::string_view line, size_t from)
{
    using K = PacketTokens;
    PacketTokens tokens;
    const char *p = line.data() + from;
    const char *const lineEnd = line.data() + line.size();

    p = ScanTokens(tokens, p, lineEnd, [&] { return tokens.has(K::Src) && tokens.has(K::Dst); });
    // From here on the packet may end early, at the "[" of a quoted packet.
    const char *end = lineEnd;
    if (const void *bracket = p < end ? std::memchr(p, '[', size_t(end - p)) : nullptr)
        end = static_cast<const char *>(bracket);
    if (!tokens.has(K::Proto)) {
        if (const char *proto = FindToken(p, end, std::array<std::string_view, 1>{" PROTO="}))
            p = proto;
    }
    const char *const afterAddresses = p;
    p = ScanTokens(tokens, p, end, [&] {
        return tokens.has(K::Proto) && ((tokens.has(K::Spt) && tokens.has(K::Dpt)) || tokens.has(K::Type));
    });
    // UID and GID: from the addresses on, both found in one pass when neither is there.
    constexpr std::array<std::string_view, 2> OwnerKeys = {" UID=", " GID="};
    for (const char *q = afterAddresses; !(tokens.has(K::Uid) && tokens.has(K::Gid));) {
        const char *const at = FindToken(q, end, OwnerKeys);
        if (!at)
            break;
        const char *const value = at + 4;
        q = FindDelimiter<false>(value, end);
        tokens.take(at[0] == 'U' ? K::Uid : K::Gid, std::string_view(value, size_t(q - value)));
    }
    return tokens;
}

std::string_view DirectionOf(const PacketTokens &tokens)
{
    const bool in = !tokens[PacketTokens::In].empty();
    const bool out = !tokens[PacketTokens::Out].empty();
    return in && out ? "Forward" : in ? "In" : out ? "Out" : "";
}

void SetProtocol(const PacketTokens &tokens, MappedLine &out)
{
    const std::string_view protocol = tokens[PacketTokens::Proto];
    if (protocol == "ICMP" || protocol == "ICMPv6") {
        MapIcmpType(out.protocolText, protocol, tokens[PacketTokens::Type], protocol == "ICMPv6");
        out.cells[ColProtocol] = out.protocolText;
    } else {
        out.cells[ColProtocol] = protocol;
    }
    out.protocol = ProtocolOfCell(out.cells[ColProtocol]);
}

void SetOwner(const PacketTokens &tokens, MappedLine &out)
{
    out.ownerText.clear();
    if (tokens.has(PacketTokens::Uid)) {
        out.ownerText.append("UID=");
        out.ownerText.append(tokens[PacketTokens::Uid]);
    }
    if (tokens.has(PacketTokens::Gid)) {
        if (!out.ownerText.empty())
            out.ownerText.push_back(' ');
        out.ownerText.append("GID=");
        out.ownerText.append(tokens[PacketTokens::Gid]);
    }
    out.cells[ColOwner] = out.ownerText;
}

} // namespace

bool StartsWithSyslogTime(std::string_view line)
{
    char date[20];
    bool dated = true;
    if (line.starts_with('['))
        return ReadDmesgTime(line, date, dated) != npos;
    if (!line.empty() && IsDigit(line[0]))
        return ReadIsoTime(line, date) != npos;
    if (line.size() > 8 && line[3] == ' ' && line[8] == '-')
        return ReadFullTime(line, date) != npos;
    return ReadClassicTime(line, NetfilterClock{}, date) != npos;
}

LineOutcome ReadNetfilterLine(std::string_view line, const NetfilterClock &clock, MappedLine &out)
{
    bool dated = true;
    std::string_view host;
    const size_t at = ReadLineStart(line, clock, out.date, dated, host);
    if (at == npos)
        return LineOutcome::Skipped;
    const size_t in = FindIn(line, at);
    if (in == npos)
        return LineOutcome::Skipped;
    const PacketTokens tokens = ReadTokens(line, in);
    if (!tokens.has(PacketTokens::Src))
        return LineOutcome::Skipped;

    const std::string_view prefix = line.substr(at, in - at);
    out.type = TypeOfPrefix(prefix);
    out.cells[ColType] = MappedTypeText(out.type);
    out.cells[ColDate] = dated ? std::string_view(out.date, sizeof out.date) : std::string_view();
    out.cells[ColRule] = RuleOfPrefix(prefix);
    out.cells[ColAction] = MappedActionText(out.type);
    out.cells[ColDirection] = DirectionOf(tokens);
    SetProtocol(tokens, out);
    out.cells[ColFrom] = ShortAddress(tokens[PacketTokens::Src], out.fromText);
    out.cells[ColPortFrom] = tokens[PacketTokens::Spt];
    out.cells[ColTo] = ShortAddress(tokens[PacketTokens::Dst], out.toText);
    out.cells[ColPortTo] = tokens[PacketTokens::Dpt];
    SetOwner(tokens, out);
    out.cells[ColHost] = host;
    return LineOutcome::Entry;
}
