// The Windows Firewall log reader: entries, headers, and a "#Fields:" change.

#include "formats/windowsfirewall.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Log lines go through ReadWfwLine one at a time, and each result becomes one string that is
// compared whole. The layout pointer passes by reference from call to call, so what a line yields
// depends on the headers read before it. The table of cases reads this header and then one line
// with a fresh pointer; the later tests carry one pointer across several headers, or compare
// layouts directly.
constexpr char UsualFields[] = "#Fields: date time action protocol src-ip dst-ip src-port dst-port size tcpflags "
                               "tcpsyn tcpack tcpwin icmptype icmpcode info path pid";

// The cells of one entry, joined by "|" ("|Host=..." only when one was
// found, which this format never has); "(skipped)" or "(ignored)" otherwise.
std::string Read(std::shared_ptr<const WfwLayout> &layout, const std::string &line)
{
    MappedLine entry;
    // The call can replace layout as well as fill entry, so Read takes the pointer by reference
    // and its callers keep it.
    switch (ReadWfwLine(line, layout, entry)) {
    case LineOutcome::Skipped:
        return "(skipped)";
    case LineOutcome::Ignored:
        return "(ignored)";
    case LineOutcome::Entry:
        break;
    }
    std::string joined;
    // Bars are written even around empty cells, so a value in the wrong column changes the string.
    // Eleven cells give ten bars; the short entry ends in five because everything after its
    // protocol is empty.
    for (int column = 0; column < BaseColumnCount; ++column)
        joined += std::string(entry.cells[size_t(column)]) + (column + 1 < BaseColumnCount ? "|" : "");
    // No expected string has this suffix, so a filled host cell fails the comparison.
    if (!entry.cells[ColHost].empty())
        joined += "|Host=" + std::string(entry.cells[ColHost]);
    return joined;
}

struct EntryCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char *name;
    const char *line;
    const char *cells;
};

class WfwEntries : public testing::TestWithParam<EntryCase> {};

TEST_P(WfwEntries, MapsTheColumns)
{
    // The header must be read first: it names pid, which the layout used without a header lacks,
    // and the expected PID cells depend on it.
    std::shared_ptr<const WfwLayout> layout;
    ASSERT_EQ(Read(layout, UsualFields), "(ignored)");
    EXPECT_EQ(Read(layout, GetParam().line), GetParam().cells);
}

// Known actions and paths are translated: DROP gives both Deny and Blocked, RECEIVE gives In. A
// lone hyphen leaves its cell empty, but 0 is a value, so pid 0 gives PID 0. The ICMP type joins
// the protocol: 8 reads ICMP Echo, while 13 keeps its number. Fields go by position, so the 2 in
// the short entry lands in the protocol cell.
INSTANTIATE_TEST_SUITE_P(
    Lines, WfwEntries,
    testing::Values(
        EntryCase{"drop_tcp_in", "2026-12-14 08:01:02 DROP TCP 203.0.113.45 192.0.2.20 44321 3389 52 S 1 0 64240 - - - RECEIVE 4",
                  "Deny|14/Dec/2026 08:01:02||Blocked|In|TCP|203.0.113.45|44321|192.0.2.20|3389|PID 4"},
        EntryCase{"allow_udp_out", "2026-12-14 08:01:03 ALLOW UDP 192.0.2.20 198.51.100.53 55012 53 0 - - - - - - - SEND 2512",
                  "Permit|14/Dec/2026 08:01:03||Permitted|Out|UDP|192.0.2.20|55012|198.51.100.53|53|PID 2512"},
        EntryCase{"forward", "2026-01-05 23:59:59 ALLOW TCP 192.0.2.1 198.51.100.2 1 2 0 - - - - - - - FORWARD -",
                  "Permit|05/Jan/2026 23:59:59||Permitted|Forward|TCP|192.0.2.1|1|198.51.100.2|2|"},
        EntryCase{"other_path_as_written", "2026-12-14 08:01:02 DROP UDP 192.0.2.1 192.0.2.2 1 2 0 - - - - - - - INBOUND 4",
                  "Deny|14/Dec/2026 08:01:02||Blocked|INBOUND|UDP|192.0.2.1|1|192.0.2.2|2|PID 4"},
        EntryCase{"icmp_echo_no_ports", "2026-12-14 08:01:12 DROP ICMP 198.51.100.23 192.0.2.20 - - 60 - - - - 8 0 - RECEIVE 0",
                  "Deny|14/Dec/2026 08:01:12||Blocked|In|ICMP Echo|198.51.100.23||192.0.2.20||PID 0"},
        EntryCase{"icmp_echo_reply", "2026-12-14 08:01:12 ALLOW ICMP 192.0.2.20 198.51.100.23 - - 60 - - - - 0 0 - SEND 0",
                  "Permit|14/Dec/2026 08:01:12||Permitted|Out|ICMP Echo Reply|192.0.2.20||198.51.100.23||PID 0"},
        EntryCase{"icmp_unreachable", "2026-12-14 08:01:12 DROP ICMP 192.0.2.1 192.0.2.2 - - 60 - - - - 3 1 - RECEIVE -",
                  "Deny|14/Dec/2026 08:01:12||Blocked|In|ICMP Unreachable|192.0.2.1||192.0.2.2||"},
        EntryCase{"icmp_time_exceeded", "2026-12-14 08:01:12 DROP ICMP 192.0.2.1 192.0.2.2 - - 60 - - - - 11 0 - RECEIVE -",
                  "Deny|14/Dec/2026 08:01:12||Blocked|In|ICMP Time Exceeded|192.0.2.1||192.0.2.2||"},
        EntryCase{"icmp_other_type", "2026-12-14 08:01:12 DROP ICMP 192.0.2.1 192.0.2.2 - - 60 - - - - 13 0 - RECEIVE -",
                  "Deny|14/Dec/2026 08:01:12||Blocked|In|ICMP type 13|192.0.2.1||192.0.2.2||"},
        EntryCase{"ipv6", "2026-12-14 08:01:15 DROP TCP 2001:db8::bad 2001:db8::20 50412 445 64 S 2 0 64800 - - - RECEIVE 4",
                  "Deny|14/Dec/2026 08:01:15||Blocked|In|TCP|2001:db8::bad|50412|2001:db8::20|445|PID 4"},
        EntryCase{"ipv6_long_form_shortened",
                  "2026-12-14 08:01:15 DROP TCP 2001:DB8:0:0:0:0:0:BAD 2001:0db8::0020 1 2 64 S 2 0 64800 - - - RECEIVE 4",
                  "Deny|14/Dec/2026 08:01:15||Blocked|In|TCP|2001:db8::bad|1|2001:db8::20|2|PID 4"},
        EntryCase{"short_entry_leaves_cells_empty", "2026-12-14 08:01:15 DROP 2",
                  "Deny|14/Dec/2026 08:01:15||Blocked||2|||||"},
        EntryCase{"lost_events_are_skipped", "2026-12-14 08:01:25 INFO-EVENTS-LOST - - - - - - - - - - - - 3 - -",
                  "(skipped)"},
        EntryCase{"lower_case_action_is_skipped", "2026-12-14 08:01:25 drop TCP 192.0.2.1 192.0.2.2 1 2", "(skipped)"},
        EntryCase{"bad_date_is_skipped", "14.12.2026 08:01:25 DROP TCP 192.0.2.1 192.0.2.2 1 2", "(skipped)"},
        EntryCase{"headers_are_ignored", "#Software: Microsoft Windows Firewall", "(ignored)"},
        EntryCase{"empty_lines_are_ignored", "", "(ignored)"}),
    [](const testing::TestParamInfo<EntryCase> &info) { return std::string(info.param.name); });

// A later "#Fields:" header reorders the columns from there on.
TEST(WfwFields, ChangeInTheMiddleOfTheLog)
{
    std::shared_ptr<const WfwLayout> layout;
    // Before any header: the usual fields, without pid.
    EXPECT_EQ(Read(layout, "2026-12-14 08:00:00 ALLOW TCP 192.0.2.1 192.0.2.2 1 2 0 - 0 0 0 - - - SEND"),
              "Permit|14/Dec/2026 08:00:00||Permitted|Out|TCP|192.0.2.1|1|192.0.2.2|2|");
    // This second reference keeps the earlier layout alive, so a new one cannot reuse its address
    // and compare equal below.
    const auto usual = layout;
    EXPECT_EQ(Read(layout, "#Fields: action date time path src-ip src-port dst-ip dst-port protocol pid"),
              "(ignored)");
    // Compares pointers, not contents: a header has to install another layout object, not edit the
    // one already shared.
    EXPECT_NE(layout, usual);
    EXPECT_EQ(Read(layout, "DROP 2026-12-14 08:01:02 RECEIVE 198.51.100.9 4000 192.0.2.1 22 TCP 812"),
              "Deny|14/Dec/2026 08:01:02||Blocked|In|TCP|198.51.100.9|4000|192.0.2.1|22|PID 812");
    // A header that names no action makes every entry after it a skipped one.
    EXPECT_EQ(Read(layout, "#Fields: date time protocol"), "(ignored)");
    // The line has a value for all three named fields, so it is the missing action that gets it
    // skipped, not its length.
    EXPECT_EQ(Read(layout, "2026-12-14 08:01:02 TCP"), "(skipped)");
}

TEST(WfwFields, UsualLayoutIsTheHeadersLayout)
{
    const std::optional<WfwLayout> named =
        WfwLayout::fromHeader("#Fields: date time action protocol src-ip dst-ip src-port dst-port size tcpflags "
                              "tcpsyn tcpack tcpwin icmptype icmpcode info path");
    // Must stop the test here, since the next check dereferences the optional.
    ASSERT_TRUE(named);
    // Compares by value, unlike the pointer check in the test above. The header ends at path
    // because the usual layout has no pid.
    EXPECT_EQ(*named, WfwLayout::usual());
    EXPECT_FALSE(WfwLayout::fromHeader("#Version: 1.5"));
}

} // namespace
