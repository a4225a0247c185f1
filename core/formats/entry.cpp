/*
 * Builds the cell texts that cannot be taken from a log line as they stand. Fixed words come back
 * as views of literals; made text goes into a buffer or string of the caller's, so nothing is kept
 * between calls. A reader such as ReadNetfilterLine passes in the room of its MappedLine and
 * stores the returned views as cells.
 */
#include "entry.h"

#include "logdate.h"

#include <array>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

bool IsTime(std::string_view t)
{
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return t.size() == 8 && digit(t[0]) && digit(t[1]) && t[2] == ':' && digit(t[3]) && digit(t[4]) && t[5] == ':'
           && digit(t[6]) && digit(t[7]);
}

} // namespace

std::string_view MappedTypeText(LineType type)
{
    switch (type) {
    case LineType::Deny:
        return "Deny";
    case LineType::Permit:
        return "Permit";
    case LineType::Other:
        break;
    }
    return "Log";
}

std::string_view MappedActionText(LineType type)
{
    switch (type) {
    case LineType::Deny:
        return "Blocked";
    case LineType::Permit:
        return "Permitted";
    case LineType::Other:
        break;
    }
    return "Logged";
}

LineProtocol ProtocolOfCell(std::string_view cell)
{
    // Only the start counts, so "UDPLITE" is taken as UDP, and an empty cell gives None.
    if (cell.starts_with("TCP"))
        return LineProtocol::TCP;
    if (cell.starts_with("UDP"))
        return LineProtocol::UDP;
    if (cell.starts_with("ICMP"))
        return LineProtocol::ICMP;
    return LineProtocol::None;
}

std::string_view ShortAddress(std::string_view address, char (&room)[46])
{
    // The size test leaves a byte for the zero that inet_pton needs, since a view into the line
    // has none.
    if (address.size() >= sizeof room || address.find(':') == std::string_view::npos)
        return address;
    char text[sizeof room];
    std::memcpy(text, address.data(), address.size());
    text[address.size()] = '\0';
    in6_addr bytes{};
    if (inet_pton(AF_INET6, text, &bytes) != 1 || !inet_ntop(AF_INET6, &bytes, room, sizeof room))
        return address;
    return room;
}

bool FormatEntryDate(char (&out)[20], int year, int month, int day, std::string_view hhmmss)
{
    // These ranges keep each digit below a single character; a part that did not parse arrives as
    // -1 and fails here.
    if (year < 0 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || !IsTime(hhmmss))
        return false;
    const std::string_view name = LogMonthAbbreviation(month);
    out[0] = char('0' + day / 10);
    out[1] = char('0' + day % 10);
    out[2] = '/';
    out[3] = name[0];
    out[4] = name[1];
    out[5] = name[2];
    out[6] = '/';
    out[7] = char('0' + year / 1000);
    out[8] = char('0' + year / 100 % 10);
    out[9] = char('0' + year / 10 % 10);
    out[10] = char('0' + year % 10);
    out[11] = ' ';
    // Fills places 12 to 19, the last of the 20: there is no terminating zero, so readers must
    // pass the size along.
    for (size_t i = 0; i < 8; ++i)
        out[12 + i] = hhmmss[i];
    return true;
}

void MapIcmpType(std::string &out, std::string_view protocol, std::string_view type, bool version6)
{
    struct Name {
        std::string_view v4, v6, text;
    };
    static constexpr std::array<Name, 4> Names = {{
        {"8", "128", "ICMP Echo"},
        {"0", "129", "ICMP Echo Reply"},
        {"3", "1", "ICMP Unreachable"},
        {"11", "3", "ICMP Time Exceeded"},
    }};
    for (const Name &name : Names) {
        // The version decides: "3" is Unreachable in ICMP but Time Exceeded in ICMPv6.
        if (type == (version6 ? name.v6 : name.v4)) {
            out.assign(name.text);
            return;
        }
    }
    out.assign(protocol);
    if (!type.empty()) {
        out.append(" type ");
        out.append(type);
    }
}
