#include "netfilter.h"

#include <array>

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
    static constexpr std::array<std::string_view, 12> Names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (size_t m = 0; m < Names.size(); ++m) {
        if (name == Names[m])
            return int(m) + 1;
    }
    return 0;
}

// "Mmm dd hh:mm:ss " (a one-digit day padded with a space): the date into
// `date`, the position after the space, or npos.
size_t ReadClassicTime(std::string_view line, const NetfilterClock &clock, char (&date)[20])
{
    if (line.size() < 16 || line[3] != ' ' || line[6] != ' ' || line[15] != ' ')
        return npos;
    const int month = MonthOfName(line.substr(0, 3));
    const int day = line[4] == ' ' ? Number(line.substr(5, 1)) : Number(line.substr(4, 2));
    if (month == 0)
        return npos;
    const int year = month > clock.month ? clock.year - 1 : clock.year;
    return FormatEntryDate(date, year, month, day, line.substr(7, 8)) ? 16 : npos;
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
// position where the log prefix begins, or npos.
size_t SkipHostAndKernel(std::string_view line, size_t at)
{
    const size_t hostEnd = line.find(' ', at);
    if (hostEnd == npos || hostEnd == at)
        return npos;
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

// The first "IN=" at or after `from` that starts a token (not "LOGIN=").
size_t FindIn(std::string_view line, size_t from)
{
    for (size_t at = line.find("IN=", from); at != npos; at = line.find("IN=", at + 1)) {
        if (at == from || !IsWordChar(line[at - 1]))
            return at;
    }
    return npos;
}

bool ContainsIgnoringCase(std::string_view text, std::string_view upperWord)
{
    if (upperWord.size() > text.size())
        return false;
    for (size_t i = 0; i + upperWord.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < upperWord.size() && (text[i + k] & ~0x20) == upperWord[k])
            ++k;
        if (k == upperWord.size())
            return true;
    }
    return false;
}

LineType TypeOfPrefix(std::string_view prefix)
{
    for (std::string_view word : {"BLOCK", "DROP", "REJECT", "DENY"}) {
        if (ContainsIgnoringCase(prefix, word))
            return LineType::Deny;
    }
    for (std::string_view word : {"ALLOW", "ACCEPT"}) {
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
    enum Key { In, Out, Src, Dst, Proto, Spt, Dpt, Type, Uid, Gid, KeyCount };
    std::array<std::string_view, KeyCount> values{};
    unsigned found = 0;

    bool has(Key key) const { return found & (1u << key); }
    std::string_view operator[](Key key) const { return values[key]; }

    void take(std::string_view key, std::string_view value)
    {
        static constexpr std::array<std::string_view, KeyCount> Names = {"IN",  "OUT", "SRC",  "DST", "PROTO",
                                                                         "SPT", "DPT", "TYPE", "UID", "GID"};
        for (size_t k = 0; k < Names.size(); ++k) {
            if (key == Names[k]) {
                if (!(found & (1u << k)))
                    values[k] = value;
                found |= 1u << k;
                return;
            }
        }
    }
};

PacketTokens ReadTokens(std::string_view line, size_t from)
{
    PacketTokens tokens;
    size_t i = from;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        if (line[i] == '[') // the packet an ICMP error quotes
            break;
        size_t end = line.find(' ', i);
        if (end == npos)
            end = line.size();
        const std::string_view token = line.substr(i, end - i);
        if (const size_t equals = token.find('='); equals != npos)
            tokens.take(token.substr(0, equals), token.substr(equals + 1));
        i = end;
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

LineOutcome ReadNetfilterLine(std::string_view line, const NetfilterClock &clock, MappedLine &out)
{
    size_t at = IsDigit(line.empty() ? ' ' : line[0]) ? ReadIsoTime(line, out.date)
                                                       : ReadClassicTime(line, clock, out.date);
    if (at != npos)
        at = SkipHostAndKernel(line, at);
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
    out.cells[ColDate] = std::string_view(out.date, sizeof out.date);
    out.cells[ColRule] = RuleOfPrefix(prefix);
    out.cells[ColAction] = MappedActionText(out.type);
    out.cells[ColDirection] = DirectionOf(tokens);
    SetProtocol(tokens, out);
    out.cells[ColFrom] = tokens[PacketTokens::Src];
    out.cells[ColPortFrom] = tokens[PacketTokens::Spt];
    out.cells[ColTo] = tokens[PacketTokens::Dst];
    out.cells[ColPortTo] = tokens[PacketTokens::Dpt];
    SetOwner(tokens, out);
    return LineOutcome::Entry;
}
