// The netfilter kernel log reader, on hand-written lines of every prefix style.

#include "formats/netfilter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The packet part of a typical line, after the log prefix.
constexpr char TcpIn[] = "IN=eth0 OUT= MAC=52:54:00:12:34:56:52:54:00:65:43:21:08:00 SRC=203.0.113.45 "
                         "DST=192.0.2.10 LEN=60 TOS=0x00 PREC=0x00 TTL=52 ID=54321 DF PROTO=TCP SPT=44321 "
                         "DPT=22 WINDOW=64240 RES=0x00 SYN URGP=0 ";

// The clock gives a year and a month to lines whose time has no year. No month comes after 12, so
// with this clock such a line always lands in 2026: "Dec 14" reads as 14/Dec/2026.
const NetfilterClock December2026{2026, 12};

// The fields are own copies as std::string, so they stay valid after the MappedLine they were read
// from is gone. Their order is relied on by the return in Read, which fills them by position.
struct Cells {
    std::string type, date, rule, action, direction, protocol, from, portFrom, to, portTo, owner, host;
};

// Parses one line and hands back its cells in a form that tests can compare. A line that gives no
// entry comes back with the type "(skipped)" and every other field empty, so a test of any
// non-empty cell also fails when the line was skipped.
Cells Read(const std::string &line, const NetfilterClock &clock = December2026)
{
    MappedLine entry;
    // All outcomes other than Entry end in the same marker, so callers of Read learn that a line
    // was passed over but not why.
    if (ReadNetfilterLine(line, clock, entry) != LineOutcome::Entry) {
        Cells skipped;
        skipped.type = "(skipped)";
        return skipped;
    }
    // The column constants are the indexes into entry.cells. Each cell is copied here, before
    // entry goes out of scope.
    auto c = [&](int column) { return std::string(entry.cells[size_t(column)]); };
    // The values are matched to the members of Cells by position alone. All of them are strings,
    // so two swapped entries would still compile and put, say, the source port under the target
    // port.
    return {c(ColType), c(ColDate), c(ColRule),     c(ColAction), c(ColDirection), c(ColProtocol),
            c(ColFrom), c(ColPortFrom), c(ColTo), c(ColPortTo), c(ColOwner), c(ColHost)};
}

// One line and what its prefix must give. The packet part is the same in all cases and its cells
// are checked in the test body, so only the cells that depend on the prefix are listed here.
struct PrefixCase {
    // Becomes the last part of the test's name, so it must be unique in the list and made of
    // letters, digits and underscores, as GoogleTest demands.
    const char *name;
    std::string line;
    const char *date;
    const char *rule;
    // The default lets a case leave the host out when its line comes from "gw"; a line without a
    // host has to pass "" explicitly.
    const char *host = "gw"; // the syslog host; dmesg names none
};

// Holds no state; it only ties the parameter type to the tests.
class NetfilterPrefixes : public testing::TestWithParam<PrefixCase> {};

// Every accepted time and kernel prefix gives the same entry; only Date, Rule
// and Host follow the prefix.
TEST_P(NetfilterPrefixes, DateAndRule)
{
    // The date is compared as written in the line: no time zone shift and no fraction, so
    // 08:01:02.123456+01:00 must give 08:01:02.
    const Cells cells = Read(GetParam().line);
    EXPECT_EQ(cells.date, GetParam().date);
    EXPECT_EQ(cells.rule, GetParam().rule);
    EXPECT_EQ(cells.host, GetParam().host);
    // These values come from TcpIn, whatever stands before it. They also catch a skipped line
    // where little else would: the dmesg cases expect an empty date and host, which a skipped line
    // has too.
    EXPECT_EQ(cells.from, "203.0.113.45");
    EXPECT_EQ(cells.to, "192.0.2.10");
    EXPECT_EQ(cells.portFrom, "44321");
    EXPECT_EQ(cells.portTo, "22");
    EXPECT_EQ(cells.protocol, "TCP");
    // TcpIn has IN=eth0 and an empty OUT=. With a prefix glued on, as in "rule7IN=eth0", "In"
    // shows that the IN= token was still found and not swallowed by the rule name.
    EXPECT_EQ(cells.direction, "In");
}

// The expected rule is the prefix without its brackets, its final colon and the blanks around it:
// "[UFW BLOCK] " gives "UFW BLOCK" and "nft drop in: " gives "nft drop in". A kernel stamp in
// front, such as "[86459.201937]", must not end up in the rule. The last cases pull against each
// other: "IPTABLES-DROPIN=eth0" must be split in front of IN=, although a letter precedes it,
// while the IN= inside "LOGIN=3" must stay part of the rule.
INSTANTIATE_TEST_SUITE_P(
    Lines, NetfilterPrefixes,
    testing::Values(
        PrefixCase{"classic_with_kernel_stamp",
                   std::string("Dec 14 08:01:02 gw kernel: [86459.201937] [UFW BLOCK] ") + TcpIn,
                   "14/Dec/2026 08:01:02", "UFW BLOCK"},
        PrefixCase{"classic_day_padded_with_a_space",
                   std::string("Dec  4 08:01:02 gw kernel: [UFW BLOCK] ") + TcpIn, "04/Dec/2026 08:01:02",
                   "UFW BLOCK"},
        PrefixCase{"small_kernel_stamp_padded_inside",
                   std::string("Dec 14 08:01:02 gw kernel: [    5.000123] [UFW ALLOW] ") + TcpIn,
                   "14/Dec/2026 08:01:02", "UFW ALLOW"},
        PrefixCase{"rfc3339_with_fraction_and_offset",
                   std::string("2026-12-14T08:01:02.123456+01:00 gw kernel: nft drop in: ") + TcpIn,
                   "14/Dec/2026 08:01:02", "nft drop in"},
        PrefixCase{"journal_short_iso",
                   std::string("2025-07-09T23:59:59+0100 gw kernel: [12345.678901] nft drop in: ") + TcpIn,
                   "09/Jul/2025 23:59:59", "nft drop in"},
        PrefixCase{"utc_zulu", std::string("2026-01-02T03:04:05Z gw kernel: DROP ") + TcpIn,
                   "02/Jan/2026 03:04:05", "DROP"},
        PrefixCase{"journal_short_precise",
                   std::string("Dec 14 08:01:02.123456 gw kernel: [UFW BLOCK] ") + TcpIn, "14/Dec/2026 08:01:02",
                   "UFW BLOCK"},
        PrefixCase{"journal_short_full",
                   std::string("Mon 2026-12-14 08:01:02 CET gw kernel: [UFW BLOCK] ") + TcpIn,
                   "14/Dec/2026 08:01:02", "UFW BLOCK"},
        PrefixCase{"journal_short_full_precise",
                   std::string("Sun 2025-01-05 23:59:59.5 UTC gw kernel: [  5.1] DROP ") + TcpIn,
                   "05/Jan/2025 23:59:59", "DROP"},
        // dmesg: the time since boot is no date; -T gives one.
        PrefixCase{"dmesg", std::string("[ 3086.658443] [UFW BLOCK] ") + TcpIn, "", "UFW BLOCK", ""},
        PrefixCase{"dmesg_large_stamp", std::string("[86459.201937] nft drop in: ") + TcpIn, "", "nft drop in", ""},
        PrefixCase{"dmesg_human_time", std::string("[Mon Dec 14 22:45:01 2026] [UFW BLOCK] ") + TcpIn,
                   "14/Dec/2026 22:45:01", "UFW BLOCK", ""},
        PrefixCase{"dmesg_human_time_padded_day", std::string("[Fri Jan  4 01:02:03 2030] DROP ") + TcpIn,
                   "04/Jan/2030 01:02:03", "DROP", ""},
        // A central log server's line of another firewall, and a fully qualified name.
        PrefixCase{"host_of_another_firewall",
                   std::string("2026-12-14T08:01:02+01:00 fw-b.example.org kernel: DROP ") + TcpIn,
                   "14/Dec/2026 08:01:02", "DROP", "fw-b.example.org"},
        PrefixCase{"empty_prefix", std::string("Dec 14 08:01:02 gw kernel: ") + TcpIn, "14/Dec/2026 08:01:02",
                   ""},
        PrefixCase{"prefix_glued_to_in", std::string("Dec 14 08:01:02 gw kernel: fw-in:") + TcpIn,
                   "14/Dec/2026 08:01:02", "fw-in"},
        // --log-prefix without a trailing space: the prefix runs into IN=.
        PrefixCase{"prefix_letter_glued_to_in", std::string("Dec 14 08:01:02 gw kernel: IPTABLES-DROP") + TcpIn,
                   "14/Dec/2026 08:01:02", "IPTABLES-DROP"},
        PrefixCase{"prefix_digit_glued_to_in", std::string("Dec 14 08:01:02 gw kernel: rule7") + TcpIn,
                   "14/Dec/2026 08:01:02", "rule7"},
        PrefixCase{"prefix_holding_login", std::string("Dec 14 08:01:02 gw kernel: LOGIN=3 DROP ") + TcpIn,
                   "14/Dec/2026 08:01:02", "LOGIN=3 DROP"}),
    [](const testing::TestParamInfo<PrefixCase> &info) { return std::string(info.param.name); });

// One message and the cells it must give. Each case looks at the few columns its rule is about,
// which keeps the expectations short.
struct ColumnCase {
    const char *name;
    std::string message; // what follows "kernel: "
    Cells expected;      // only the fields given (non-empty or marked) are compared
    // This list alone decides what is compared. A listed column whose expected field is empty must
    // come out empty; a column left out is not looked at, so a wrong value there goes unnoticed.
    // An empty list would make the case pass without any check.
    std::vector<int> columns;
};

// Also without state; the case supplies everything the test needs.
class NetfilterColumns : public testing::TestWithParam<ColumnCase> {};

// Turns a column number into the matching member of Cells, so that the test can walk over a list
// of columns. The index is not checked: column must be one of the twelve that the table holds.
std::string Field(const Cells &cells, int column)
{
    // The position in this table is the column number, so the order has to follow the values of
    // the Col constants. A new column needs its entry here, in Cells and in Read. The expected and
    // the read cells both go through this table, so a wrong order would compare the wrong member
    // on both sides and could hide an error.
    const std::string Cells::*members[] = {&Cells::type,     &Cells::date, &Cells::rule,     &Cells::action,
                                          &Cells::direction, &Cells::protocol, &Cells::from, &Cells::portFrom,
                                          &Cells::to,        &Cells::portTo, &Cells::owner, &Cells::host};
    // The subscript binds tighter than the member access, so the pointer is picked from the table
    // first and then applied to cells.
    return cells.*members[column];
}

// The fixed head in front of the message is a valid classic one, so a failure points at the
// message and not at the date or the host.
TEST_P(NetfilterColumns, MapsTheLine)
{
    const Cells cells = Read("Dec 14 08:01:02 gw kernel: " + GetParam().message);
    // A case may list several columns, and the failure text names the one that differs. EXPECT
    // lets the loop go on, so all differing columns show up in one run.
    for (int column : GetParam().columns)
        EXPECT_EQ(Field(cells, column), Field(GetParam().expected, column)) << "column " << column;
}

// Type and action are two wordings of one decision and are expected in fixed pairs: Deny with
// Blocked, Permit with Permitted, Log with Logged. The other fields stay empty, so this belongs
// with TypeColumns.
Cells TypeAction(const char *type, const char *action)
{
    Cells c;
    c.type = type;
    c.action = action;
    return c;
}

// For use with DirectionColumn; every other field stays empty and must not be listed.
Cells Direction(const char *direction)
{
    Cells c;
    c.direction = direction;
    return c;
}

// The default ports are expectations too, because ProtocolColumns lists both port columns:
// Protocol("ICMP Echo") demands that the line gives no ports at all.
Cells Protocol(const char *protocol, const char *portFrom = "", const char *portTo = "")
{
    Cells c;
    c.protocol = protocol;
    c.portFrom = portFrom;
    c.portTo = portTo;
    return c;
}

// An empty text is a real expectation here: the case with "DST=" and no value must give an empty
// target.
Cells Addresses(const char *from, const char *to)
{
    Cells c;
    c.from = from;
    c.to = to;
    return c;
}

// Owner("") with OwnerColumn checks that a line without UID= leaves the cell empty.
Cells Owner(const char *owner)
{
    Cells c;
    c.owner = owner;
    return c;
}

// Stops right after "TYPE=", so a case appends the type number and whatever follows: Ping4 + "8
// CODE=0" is an echo request.
const std::string Ping4 = "SRC=198.51.100.1 DST=192.0.2.10 LEN=84 TTL=57 ID=1 DF PROTO=ICMP TYPE=";
// The same for ICMPv6, whose type numbers mean other things: 3 is "Unreachable" after Ping4 but
// "Time Exceeded" after Ping6. A reader that looked at the number without the protocol would fail
// one of the two.
const std::string Ping6 = "SRC=2001:db8::1 DST=2001:db8::10 LEN=104 TC=0 HOPLIMIT=64 FLOWLBL=0 PROTO=ICMPv6 TYPE=";
// Both columns follow from the words in the prefix, so they are always checked together.
const std::vector<int> TypeColumns = {ColType, ColAction};
const std::vector<int> DirectionColumn = {ColDirection};
// The ports are included so that the ICMP cases also prove their absence, above all the one that
// quotes a UDP packet with SPT=41872 and DPT=53.
const std::vector<int> ProtocolColumns = {ColProtocol, ColPortFrom, ColPortTo};
const std::vector<int> OwnerColumn = {ColOwner};
const std::vector<int> AddressColumns = {ColFrom, ColTo};

// Some cases are there for the order of the rules. "accept-then-DROP" has the permit word first
// and must still be Deny. In 2001:0DB8:0000:0000:0001:0000:0000:0010 two runs of two zero fields
// compete; the first is shortened, which gives 2001:db8::1:0:0:10. The mapped address ends in
// c000:0201, whose bytes c0, 00, 02 and 01 are written as 192.0.2.1. Text that is no address
// passes through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Rules, NetfilterColumns,
    testing::Values(
        // Type: the deny words win over the permit words, any letter case.
        ColumnCase{"block", std::string("[UFW BLOCK] ") + TcpIn, TypeAction("Deny", "Blocked"), TypeColumns},
        ColumnCase{"drop_lower_case", std::string("nft drop in: ") + TcpIn, TypeAction("Deny", "Blocked"), TypeColumns},
        ColumnCase{"reject", std::string("FINAL_REJECT: ") + TcpIn, TypeAction("Deny", "Blocked"), TypeColumns},
        ColumnCase{"deny", std::string("Deny-Inbound ") + TcpIn, TypeAction("Deny", "Blocked"), TypeColumns},
        ColumnCase{"limit_block", std::string("[UFW LIMIT BLOCK] ") + TcpIn, TypeAction("Deny", "Blocked"),
                   TypeColumns},
        ColumnCase{"deny_word_before_permit_word", std::string("accept-then-DROP ") + TcpIn,
                   TypeAction("Deny", "Blocked"), TypeColumns},
        ColumnCase{"allow", std::string("[UFW ALLOW] ") + TcpIn, TypeAction("Permit", "Permitted"), TypeColumns},
        ColumnCase{"accept", std::string("nft Accept out: ") + TcpIn, TypeAction("Permit", "Permitted"),
                   TypeColumns},
        ColumnCase{"audit_is_log", std::string("[UFW AUDIT] ") + TcpIn, TypeAction("Log", "Logged"), TypeColumns},
        ColumnCase{"drop_glued_to_in", std::string("IPTABLES-DROP") + TcpIn, TypeAction("Deny", "Blocked"),
                   TypeColumns},
        ColumnCase{"empty_prefix_is_log", TcpIn, TypeAction("Log", "Logged"), TypeColumns},
        // Direction from which of IN= and OUT= have a value.
        ColumnCase{"in", "IN=eth0 OUT= SRC=192.0.2.1 DST=192.0.2.2 PROTO=UDP SPT=1 DPT=2", Direction("In"),
                   DirectionColumn},
        ColumnCase{"out", "IN= OUT=eth0 SRC=192.0.2.1 DST=192.0.2.2 PROTO=UDP SPT=1 DPT=2", Direction("Out"),
                   DirectionColumn},
        ColumnCase{"forward", "IN=lan0 OUT=wan0 SRC=192.0.2.1 DST=192.0.2.2 PROTO=UDP SPT=1 DPT=2",
                   Direction("Forward"), DirectionColumn},
        ColumnCase{"out_missing", "IN=eth0 SRC=192.0.2.1 DST=192.0.2.2 PROTO=UDP SPT=1 DPT=2", Direction("In"),
                   DirectionColumn},
        // ICMP types of both versions, no ports.
        ColumnCase{"icmp_echo", "IN=eth0 OUT= " + Ping4 + "8 CODE=0 ID=9 SEQ=1", Protocol("ICMP Echo"),
                   ProtocolColumns},
        ColumnCase{"icmp_echo_reply", "IN=eth0 OUT= " + Ping4 + "0 CODE=0", Protocol("ICMP Echo Reply"),
                   ProtocolColumns},
        ColumnCase{"icmp_unreachable", "IN=eth0 OUT= " + Ping4 + "3 CODE=3", Protocol("ICMP Unreachable"),
                   ProtocolColumns},
        ColumnCase{"icmp_time_exceeded", "IN=eth0 OUT= " + Ping4 + "11 CODE=0", Protocol("ICMP Time Exceeded"),
                   ProtocolColumns},
        ColumnCase{"icmp_other_type", "IN=eth0 OUT= " + Ping4 + "13 CODE=0", Protocol("ICMP type 13"),
                   ProtocolColumns},
        ColumnCase{"icmpv6_echo", "IN=eth0 OUT= " + Ping6 + "128 CODE=0", Protocol("ICMP Echo"), ProtocolColumns},
        ColumnCase{"icmpv6_echo_reply", "IN=eth0 OUT= " + Ping6 + "129 CODE=0", Protocol("ICMP Echo Reply"),
                   ProtocolColumns},
        ColumnCase{"icmpv6_unreachable", "IN=eth0 OUT= " + Ping6 + "1 CODE=4", Protocol("ICMP Unreachable"),
                   ProtocolColumns},
        ColumnCase{"icmpv6_time_exceeded", "IN=eth0 OUT= " + Ping6 + "3 CODE=0", Protocol("ICMP Time Exceeded"),
                   ProtocolColumns},
        ColumnCase{"icmpv6_other_type", "IN=eth0 OUT= " + Ping6 + "135 CODE=0", Protocol("ICMPv6 type 135"),
                   ProtocolColumns},
        // The packet an ICMP error quotes lends it no ports.
        ColumnCase{"icmp_error_quotes_a_packet",
                   "IN=eth0 OUT= " + Ping4 + "3 CODE=3 [SRC=192.0.2.10 DST=198.51.100.53 LEN=73 PROTO=UDP "
                                             "SPT=41872 DPT=53 LEN=53 ] ",
                   Protocol("ICMP Unreachable"), ProtocolColumns},
        ColumnCase{"other_protocol_as_written", "IN=eth0 OUT= SRC=192.0.2.1 DST=224.0.0.1 LEN=36 PROTO=2",
                   Protocol("2"), ProtocolColumns},
        ColumnCase{"sctp_with_ports", "IN=eth0 OUT= SRC=192.0.2.1 DST=192.0.2.2 PROTO=SCTP SPT=2905 DPT=2906",
                   Protocol("SCTP", "2905", "2906"), ProtocolColumns},
        ColumnCase{"no_proto", "IN=eth0 OUT= SRC=192.0.2.1 DST=192.0.2.2 LEN=20", Protocol(""), ProtocolColumns},
        // Owner from --log-uid.
        ColumnCase{"uid_and_gid",
                   "IN= OUT=eth0 SRC=192.0.2.10 DST=203.0.113.66 PROTO=TCP SPT=51870 DPT=25 UID=1000 GID=1000 ",
                   Owner("UID=1000 GID=1000"), OwnerColumn},
        ColumnCase{"no_uid", std::string(TcpIn), Owner(""), OwnerColumn},
        // IPv6 addresses in their short form: the longest run of zero fields
        // (the first of equal ones) becomes "::", never a single one; lower case.
        ColumnCase{"ipv6_full_form",
                   "IN=eth0 OUT= SRC=2001:0db8:0000:0000:0000:0000:0000:0001 "
                   "DST=2001:0DB8:0000:0000:0001:0000:0000:0010 PROTO=UDP SPT=1 DPT=2",
                   Addresses("2001:db8::1", "2001:db8::1:0:0:10"), AddressColumns},
        ColumnCase{"ipv6_single_zero_field_kept",
                   "IN=eth0 OUT= SRC=2001:0db8:0000:0001:0001:0001:0001:0001 DST=fe80:0000:0000:0000:0000:0000:0000:0000 "
                   "PROTO=UDP SPT=1 DPT=2",
                   Addresses("2001:db8:0:1:1:1:1:1", "fe80::"), AddressColumns},
        ColumnCase{"ipv4_mapped_and_ipv4_as_written",
                   "IN=eth0 OUT= SRC=0000:0000:0000:0000:0000:ffff:c000:0201 DST=192.0.2.10 PROTO=UDP SPT=1 DPT=2",
                   Addresses("::ffff:192.0.2.1", "192.0.2.10"), AddressColumns},
        ColumnCase{"not_an_address_as_written", "IN=eth0 OUT= SRC=2001:db8::zz DST= PROTO=UDP SPT=1 DPT=2",
                   Addresses("2001:db8::zz", ""), AddressColumns}),
    [](const testing::TestParamInfo<ColumnCase> &info) { return std::string(info.param.name); });

// The classic time has no year: the file's modification gives it, and months
// after the modification's month are of the year before.
TEST(NetfilterYear, ComesFromTheModificationAcrossNewYear)
{
    // Everything after the time, starting with the blank that separates it from the host, so each
    // check below only adds its own time.
    const std::string rest = std::string(" gw kernel: [UFW BLOCK] ") + TcpIn;
    // January is the narrowest case: every other month comes after it and so belongs to the year
    // before.
    const NetfilterClock january2027{2027, 1};
    // Month 12 is after month 1, so the year is 2027 - 1 = 2026.
    EXPECT_EQ(Read("Dec 31 23:59:58" + rest, january2027).date, "31/Dec/2026 23:59:58");
    // Month 1 is not after month 1, so the year stays 2027. One clock thus gives two years within
    // a log that runs across New Year.
    EXPECT_EQ(Read("Jan  1 00:00:03" + rest, january2027).date, "01/Jan/2027 00:00:03");
    // A clock in the middle of the year tests the border between two neighbouring months.
    const NetfilterClock june2026{2026, 6};
    // The month of the modification itself still counts as the same year: 6 is not after 6. The
    // clock holds no day, so the last day of the month is treated like the first.
    EXPECT_EQ(Read("Jun 30 12:00:00" + rest, june2026).date, "30/Jun/2026 12:00:00");
    // One day later the month is 7, which is after 6, and the year drops to 2025.
    EXPECT_EQ(Read("Jul  1 12:00:00" + rest, june2026).date, "01/Jul/2025 12:00:00");
    // A line with its own year keeps it.
    EXPECT_EQ(Read("2026-12-31T23:59:58+01:00" + rest, january2027).date, "31/Dec/2026 23:59:58");
}

// Checks the other side of the reader: what must not become an entry, either because it is another
// kind of message or because its head does not read.
TEST(NetfilterSkipped, LinesThatAreNoFirewallEntries)
{
    // Where a line ends in TcpIn its packet part is complete, so the reason for the skip has to
    // lie in front of it, such as the month 13 or the hour with a single digit. A new line should
    // likewise break one thing only, or it no longer shows which rule turned it away.
    const std::string lines[] = {
        "Dec 14 07:59:58 gw kernel: [86395.112233] e1000e 0000:00:1f.6 eth0: NIC Link is Up 1000 Mbps",
        "Dec 14 08:00:01 gw CRON[20114]: (root) CMD (debian-sa1 1 1)",
        // netfilter tokens from a daemon, not from the kernel
        std::string("Dec 14 08:00:01 gw myfw[12]: [BLOCK] ") + TcpIn,
        // IN= but no SRC= (an ARP packet)
        "Dec 14 08:01:02 gw kernel: [UFW BLOCK] IN=eth0 OUT= MAC=ff:ff:ff:ff:ff:ff:52:54:00:65:43:21:08:06",
        // "LOGIN=" is no IN= token
        "Dec 14 08:01:02 gw kernel: audit: LOGIN=1 SRC=192.0.2.1",
        // dates that do not read
        std::string("Dez 14 08:01:02 gw kernel: [UFW BLOCK] ") + TcpIn,
        std::string("Dec 14 8:01:02 gw kernel: [UFW BLOCK] ") + TcpIn,
        std::string("2026-13-14T08:01:02+01:00 gw kernel: [UFW BLOCK] ") + TcpIn,
        // the kernel part missing
        std::string("Dec 14 08:01:02 gw [UFW BLOCK] ") + TcpIn,
        "",
        "Dec 14 08:01:02",
        // a fraction without its space, a full time without its zone, dmesg -T with a bad date
        std::string("Dec 14 08:01:02.5gw kernel: [UFW BLOCK] ") + TcpIn,
        std::string("Mon 2026-12-14 08:01:02 gw kernel:") + TcpIn,
        std::string("[Mon Dez 14 22:45:01 2026] [UFW BLOCK] ") + TcpIn,
        std::string("[Mon Dec 14 22:45:01] [UFW BLOCK] ") + TcpIn,
        std::string("[] [UFW BLOCK] ") + TcpIn,
    };
    // The line is added to the failure text because all of them share one check; EXPECT lets the
    // rest of the list run after a failure.
    for (const std::string &line : lines)
        EXPECT_EQ(Read(line).type, "(skipped)") << line;
}

// The counters read the Protocol cell's start.
TEST(NetfilterCounts, ProtocolClassFromTheCell)
{
    // One entry serves all three calls, so each call has to replace what the one before it left.
    // The last check expects None right after UDP and would show a value that was kept.
    MappedLine entry;
    const std::string head = "Dec 14 08:01:02 gw kernel: [UFW BLOCK] IN=eth0 OUT= ";
    // ASSERT, because the fields of entry say nothing about this line unless it was read as an
    // entry. The protocol cell is "ICMPv6 type 135", which starts with "ICMP" and so counts as
    // ICMP.
    ASSERT_EQ(ReadNetfilterLine(head + Ping6 + "135", December2026, entry), LineOutcome::Entry);
    EXPECT_EQ(entry.protocol, LineProtocol::ICMP);
    EXPECT_EQ(entry.type, LineType::Deny);
    // "UDPLITE" is a different word but starts with "UDP", and the start is what decides.
    ASSERT_EQ(ReadNetfilterLine(head + "SRC=192.0.2.1 DST=192.0.2.2 PROTO=UDPLITE", December2026, entry),
              LineOutcome::Entry);
    EXPECT_EQ(entry.protocol, LineProtocol::UDP);
    // The cell is the bare number "47", which starts with none of the known names, so the line
    // falls in no protocol class.
    ASSERT_EQ(ReadNetfilterLine(head + "SRC=192.0.2.1 DST=192.0.2.2 PROTO=47", December2026, entry),
              LineOutcome::Entry);
    EXPECT_EQ(entry.protocol, LineProtocol::None);
}

} // namespace
