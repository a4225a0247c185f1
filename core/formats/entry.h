#pragma once

#include "columns.h"
#include "counters.h"

#include <array>
#include <string>
#include <string_view>

// One firewall entry of a log that is not in the personal firewall's format,
// mapped to the eleven columns. A cell is either a piece of the line itself or
// a text made for it (a reformatted date, "In", "ICMP Echo", "UID=0 GID=0"),
// which this object holds; the cells stay valid as long as the line and this
// object do. It is therefore neither copied nor moved: readers fill one again
// and again.
struct MappedLine {
    MappedLine() = default;
    MappedLine(const MappedLine &) = delete;
    MappedLine &operator=(const MappedLine &) = delete;

    std::array<std::string_view, ColumnCount> cells{};
    LineType type = LineType::Other; // Other: logged, neither permitted nor denied
    LineProtocol protocol = LineProtocol::None;

    bool isDeny() const { return type == LineType::Deny; }

    // Room for the cells that are not pieces of the line.
    char date[20] = {};
    std::string protocolText;
    std::string ownerText;
    char fromText[46] = {}; // an IPv6 address in its short form
    char toText[46] = {};
};

// What a reader made of one line.
enum class LineOutcome : quint8 {
    Entry,   // a firewall entry: the MappedLine holds its cells
    Skipped, // not a firewall entry; counted
    Ignored, // a header or an empty line: neither an entry nor counted
};

// Cell 0 and the Action cell of an entry of another format, by its type.
std::string_view MappedTypeText(LineType type);   // "Deny", "Permit", "Log"
std::string_view MappedActionText(LineType type); // "Blocked", "Permitted", "Logged"

// How the Protocol cell counts: by its start, "TCP", "UDP" or "ICMP" (which
// takes in "ICMPv6" and "ICMP Echo").
LineProtocol ProtocolOfCell(std::string_view cell);

// An IPv6 address in its short form, RFC 5952 ("2001:db8::1" for the kernel's
// "2001:0db8:0000:0000:0000:0000:0000:0001"), written into `room`; any other
// text (an IPv4 address, no address) as it is.
std::string_view ShortAddress(std::string_view address, char (&room)[46]);

// Writes "dd/Mon/yyyy hh:mm:ss" into `out`; false when a part is out of range.
bool FormatEntryDate(char (&out)[20], int year, int month, int day, std::string_view hhmmss);

// The Protocol cell of an ICMP entry: "ICMP Echo", "ICMP Echo Reply", "ICMP
// Unreachable", "ICMP Time Exceeded", else "<protocol> type N". `type` as
// written; the v6 numbers apply when `version6`.
void MapIcmpType(std::string &out, std::string_view protocol, std::string_view type, bool version6);
