/*
 * Feeds hand-written log lines to ParseLogLine and checks the cells, flags and failure codes that
 * come back. Accepted lines stand in parseCases() together with the state an earlier line would
 * have left, because the parser carries a deny flag and a protocol width from one line to the
 * next. ParseLine runs each of them through both overloads, the second with the encoding that
 * DetectEncoding chose. RejectLine takes lines that are too short or lack a delimiter and expects
 * the code of the step that stopped. Two plain tests at the end cover the decoding of text and the
 * choice of encoding.
 */
#include "logline.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The texts a line must be cut into, written as UTF-8. The cases fill them by position, so the
// order of the members is also the order of the strings in every entry of parseCases(); moving one
// here shifts the expectations without a compile error.
struct Expected {
    const char *type, *date, *rule, *action, *direction, *protocol, *from, *portFrom, *to, *portTo, *owner;
};

struct ParseCase {
    const char *name;
    std::string line; // raw bytes
    // What the line before left behind: the deny flag, then the protocol width. {} stands for the
    // first line of a log.
    LineParseState before;
    Expected fields;
    // Expected in the record and in the state alike. Type 1 sets it and type 2 clears it; another
    // type leaves it as it was, so type 3 after {true, 0} stays true while "é" after {} stays
    // false.
    bool isDeny;
    LineType type;
    LineProtocol protocol;
    // Protocol width left for the next line: 4 for "UDP " with its space, 9 for "ICMP Echo". An
    // unknown protocol does not change it.
    int widthAfter;
};

// GoogleTest finds this overload through the namespace of ParseCase and prints the name; without
// it a failing case would be shown as a dump of the object's bytes.
void PrintTo(const ParseCase &c, std::ostream *os) { *os << c.name; }

const std::string deny = "1,[14/Dec/2026 05:15:56] Rule 'Block all' Blocked:In UDP 10.0.0.1:1027->10.0.0.2:53, Owner: C:\\app.exe";

std::vector<ParseCase> parseCases()
{
    return {
        {"deny_udp_with_ports", deny, {}, {"Deny", "14/Dec/2026 05:15:56", "Block all", "Blocked", "In", "UDP ", "10.0.0.1", "1027", "10.0.0.2", "53", "C:\\app.exe"},
         true, LineType::Deny, LineProtocol::UDP, 4},
        {"permit_tcp_resets_deny",
         "2,[01/Dec/2026 00:00:00] Rule 'Browser' Permitted:Out TCP 192.168.1.10:4177->68.1.1.1:443, Owner: C:\\b.exe",
         {true, 0}, {"Permit", "01/Dec/2026 00:00:00", "Browser", "Permitted", "Out", "TCP ", "192.168.1.10", "4177", "68.1.1.1", "443", "C:\\b.exe"},
         false, LineType::Permit, LineProtocol::TCP, 4},
        {"icmp_without_ports_keeps_leading_space",
         "1,[01/Dec/2026 00:00:55] Rule 'Block incoming ICMP' Blocked:In ICMP Echo 81.57.185.50->192.168.1.11, Owner: System",
         {}, {"Deny", "01/Dec/2026 00:00:55", "Block incoming ICMP", "Blocked", "In", "ICMP Echo", " 81.57.185.50", "", "192.168.1.11", "", "System"},
         true, LineType::Deny, LineProtocol::ICMP, 9},
        {"other_type_keeps_deny_from_line_before",
         "3,[01/Dec/2026 00:00:00] Rule 'R' Blocked:In UDP 1.1.1.1:1->2.2.2.2:2, Owner: x",
         {true, 0}, {"3", "01/Dec/2026 00:00:00", "R", "Blocked", "In", "UDP ", "1.1.1.1", "1", "2.2.2.2", "2", "x"},
         true, LineType::Other, LineProtocol::UDP, 4},
        {"unknown_protocol_takes_width_of_last_match",
         "1,[01/Dec/2026 00:00:00] Rule 'R' Blocked:In IGMP-stuff 1.1.1.1:1->2.2.2.2:2, Owner: x",
         {false, 9}, {"Deny", "01/Dec/2026 00:00:00", "R", "Blocked", "In", "IGMP-stuf", "f 1.1.1.1", "1", "2.2.2.2", "2", "x"},
         true, LineType::Deny, LineProtocol::None, 9},
        {"unknown_protocol_on_first_line_is_empty",
         "2,[01/Dec/2026 00:00:00] Rule 'R' Permitted:In udp 1.1.1.1:1->2.2.2.2:2, Owner: x",
         {}, {"Permit", "01/Dec/2026 00:00:00", "R", "Permitted", "In", "", "udp 1.1.1.1", "1", "2.2.2.2", "2", "x"},
         false, LineType::Permit, LineProtocol::None, 0},
        {"empty_rule_and_empty_owner",
         "1,[01/Dec/2026 00:00:00] Rule '' Blocked:In TCP 1.1.1.1:1->2.2.2.2:2, Owner: ",
         {}, {"Deny", "01/Dec/2026 00:00:00", "", "Blocked", "In", "TCP ", "1.1.1.1", "1", "2.2.2.2", "2", ""},
         true, LineType::Deny, LineProtocol::TCP, 4},
        {"no_destination_port",
         "2,[01/Dec/2026 00:00:29] Rule 'Mail client' Permitted:Out UDP 10.0.0.5:1900->192.168.1.1, Owner: C:\\s.exe",
         {}, {"Permit", "01/Dec/2026 00:00:29", "Mail client", "Permitted", "Out", "UDP ", "10.0.0.5", "1900", "192.168.1.1", "", "C:\\s.exe"},
         false, LineType::Permit, LineProtocol::UDP, 4},
        {"no_source_port",
         "2,[01/Dec/2026 00:00:29] Rule 'R' Permitted:Out UDP 10.0.0.5->192.168.1.1:53, Owner: a",
         {}, {"Permit", "01/Dec/2026 00:00:29", "R", "Permitted", "Out", "UDP ", "10.0.0.5", "", "192.168.1.1", "53", "a"},
         false, LineType::Permit, LineProtocol::UDP, 4},
        {"owner_keeps_spaces_and_colons",
         "1,[01/Dec/2026 00:00:00] Rule 'R' Blocked:In TCP 1.1.1.1:1->2.2.2.2:2, Owner: C:\\Program Files\\a b: c ",
         {}, {"Deny", "01/Dec/2026 00:00:00", "R", "Blocked", "In", "TCP ", "1.1.1.1", "1", "2.2.2.2", "2", "C:\\Program Files\\a b: c "},
         true, LineType::Deny, LineProtocol::TCP, 4},
        {"owner_without_colon_starts_at_second_character",
         "1,[01/Dec/2026 00:00:00] Rule 'R' Blocked:In TCP 1.1.1.1:1->2.2.2.2:2, xyz",
         {}, {"Deny", "01/Dec/2026 00:00:00", "R", "Blocked", "In", "TCP ", "1.1.1.1", "1", "2.2.2.2", "2", "xyz"},
         true, LineType::Deny, LineProtocol::TCP, 4},
        // The colon that decides the destination branch may be the owner's one.
        {"destination_colon_found_in_owner",
         "1,[01/Dec/2026 00:00:00] Rule 'R' Blocked:In TCP 1.1.1.1:1->2.2.2.2 Owner: a, b",
         {}, {"Deny", "01/Dec/2026 00:00:00", "R", "Blocked", "In", "TCP ", "1.1.1.1", "1", "2.2.2.2 Owner", " a", "b"},
         true, LineType::Deny, LineProtocol::TCP, 4},
        // Positions count characters: the multi-byte "é" in the skipped part and
        // the date count once each.
        {"utf8_counts_characters",
         "1,[14/Déc/2026 05:15:56]éRule 'Règle' Blocked:In UDP 1.1.1.1:1->2.2.2.2:2, Owner: C:\\Données\\ü.exe",
         {}, {"Deny", "14/Déc/2026 05:15:56", "Règle", "Blocked", "In", "UDP ", "1.1.1.1", "1", "2.2.2.2", "2", "C:\\Données\\ü.exe"},
         true, LineType::Deny, LineProtocol::UDP, 4},
        {"latin1_line_decodes_as_latin1",
         "1,[14/Dec/2026 05:15:56] Rule 'R\xE8gle' Blocked:In UDP 1.1.1.1:1->2.2.2.2:2, Owner: C:\\Donn\xE9" "es",
         {}, {"Deny", "14/Dec/2026 05:15:56", "Règle", "Blocked", "In", "UDP ", "1.1.1.1", "1", "2.2.2.2", "2", "C:\\Données"},
         true, LineType::Deny, LineProtocol::UDP, 4},
        {"multibyte_type_character",
         "é,[14/Dec/2026 05:15:56] Rule 'R' Blocked:In UDP 1.1.1.1:1->2.2.2.2:2, Owner: o",
         {}, {"é", "14/Dec/2026 05:15:56", "R", "Blocked", "In", "UDP ", "1.1.1.1", "1", "2.2.2.2", "2", "o"},
         false, LineType::Other, LineProtocol::UDP, 4},
    };
}

class ParseLine : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseLine, CutsElevenFields)
{
    const ParseCase &c = GetParam();
    // A copy, since the parser writes to the state and the case must keep its starting value for
    // the second call below.
    LineParseState state = c.before;
    LogRecord record;
    // Asserted, not just expected: after a failure the cells would mean nothing and twelve more
    // mismatches would hide the cause.
    ASSERT_EQ(ParseLogLine(c.line, state, record), ParseFailure::None);
    const Expected &e = c.fields;
    // The personal firewall's lines name no host.
    const char *expected[] = {e.type, e.date, e.rule, e.action, e.direction, e.protocol,
                              e.from, e.portFrom, e.to, e.portTo, e.owner, ""};
    // Stops the build when a column is added until the list above has a text for it; otherwise the
    // loop would read past the end of the array.
    static_assert(std::size(expected) == ColumnCount);
    for (int column = 0; column < ColumnCount; ++column)
        EXPECT_EQ(record.cell(column), QString::fromUtf8(expected[column])) << "column " << column;
    EXPECT_EQ(record.IsDeny, c.isDeny);
    // The record keeps the flag for its own row, the state hands it to the next line; both must
    // hold the same value after the call.
    EXPECT_EQ(state.IsDeny, c.isDeny);
    EXPECT_EQ(state.ProtocolWidth, c.widthAfter);

    // Starts again from the case's own state. Going on with the state of the first call would hand
    // the second overload a flag and a width already set by this very line.
    LineParseState again = c.before;
    ParsedLine parsed;
    // This overload leaves the choice of encoding to its caller and reports type and protocol as
    // enum values. The protocol can be None although the protocol cell holds text, as with
    // "IGMP-stuf".
    ASSERT_EQ(ParseLogLine(c.line, DetectEncoding(c.line), again, parsed), ParseFailure::None);
    EXPECT_EQ(parsed.type, c.type);
    EXPECT_EQ(parsed.protocol, c.protocol);
}

// The name becomes part of the test's name, so it must be unique within the list and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lines, ParseLine, testing::ValuesIn(parseCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// A line and the one code it must give. The cells are not checked, as a rejected line promises
// nothing about them.
struct FailureCase {
    const char *name;
    std::string line;
    ParseFailure failure;
};

class RejectLine : public testing::TestWithParam<FailureCase> {};

// Each case starts from a fresh state, so no width or flag of another line can change where the
// parser stops. The second check makes sure that each code in the list has a text to show.
TEST_P(RejectLine, ReportsTheMissingDelimiter)
{
    LineParseState state;
    LogRecord record;
    EXPECT_EQ(ParseLogLine(GetParam().line, state, record), GetParam().failure);
    EXPECT_FALSE(DescribeParseFailure(GetParam().failure).isEmpty());
}

// A correct start up to the space after the protocol. Cases built on it can fail only in the
// source or destination part.
const std::string head = "1,[01/Dec/2026 00:00:00] Rule 'R' Blocked:In TCP ";

INSTANTIATE_TEST_SUITE_P(
    Lines, RejectLine,
    testing::Values(FailureCase{"empty", "", ParseFailure::TooShort},
                    FailureCase{"twenty_three_characters", "1,[01/Dec/2026 00:00:00", ParseFailure::TooShort},
                    // 24 characters pass the length test; the rest is empty.
                    FailureCase{"twenty_four_characters", "1,[01/Dec/2026 00:00:00]", ParseFailure::NoRuleEnd},
                    // The apostrophe must stand at position 8 or later of the rest.
                    FailureCase{"apostrophe_too_early", "1,[01/Dec/2026 00:00:00] Ru'le Blocked:In TCP", ParseFailure::NoRuleEnd},
                    FailureCase{"no_apostrophe", "1,[01/Dec/2026 00:00:00] Rule Block all Blocked:In", ParseFailure::NoRuleEnd},
                    // A colon right after the apostrophe's following character is position 1: not found.
                    FailureCase{"no_action_colon", "1,[01/Dec/2026 00:00:00] Rule 'R' Blocked In TCP", ParseFailure::NoActionEnd},
                    FailureCase{"no_direction_space", "1,[01/Dec/2026 00:00:00] Rule 'R' Blocked:In", ParseFailure::NoDirectionEnd},
                    FailureCase{"no_arrow", head + "1.1.1.1:1 2.2.2.2:2, Owner: x", ParseFailure::NoSourceArrow},
                    FailureCase{"no_colon_after_protocol", head + "1.1.1.1->2.2.2.2, Owner x", ParseFailure::NoSourceColon},
                    FailureCase{"arrow_without_dash", head + "1.1.1.1:1>2.2.2.2:2, Owner: x", ParseFailure::NoSourceArrow},
                    // The port's "-" is searched from its second character on.
                    FailureCase{"source_port_dash_at_position_one", head + "1.1.1.1:->2.2.2.2, Owner: x", ParseFailure::NoSourcePortEnd},
                    FailureCase{"no_comma", head + "1.1.1.1:1->2.2.2.2:2 Owner: x", ParseFailure::NoDestinationComma},
                    FailureCase{"no_colon_after_source", head + "1.1.1.1:1->2.2.2.2, Owner x", ParseFailure::NoDestinationColon},
                    FailureCase{"no_comma_after_destination_port", head + "1.1.1.1:1->2.2.2.2:,", ParseFailure::NoDestinationPortEnd}),
    [](const auto &info) { return std::string(info.param.name); });

// A cell's U+FEFF are ordinary characters, however many start it; the list,
// the filters, the search and the sorts all decode cells this way.
TEST(DecodeText, KeepsEveryMarkAtTheStart)
{
    // U+FEFF as UTF-8, three bytes. Qt's QString::fromUtf8 skips one such mark at the start, so a
    // plain call to it would fail the cases that begin with a mark.
    const std::string mark = "\xEF\xBB\xBF";
    const QString feff(QChar(0xFEFF));
    const struct {
        std::string bytes;
        QString text;
    } cases[] = {
        {mark, feff},
        {mark + "a", feff + "a"},
        {mark + mark + "a", feff + feff + "a"},
        {mark + mark + mark, feff + feff + feff},
        {"a" + mark + mark, "a" + feff + feff},
        {"", ""},
    };
    // The mark is invisible when printed, so a failure names the case by its length in bytes.
    for (const auto &c : cases)
        EXPECT_EQ(DecodeText(c.bytes, LineEncoding::Utf8), c.text) << c.bytes.size() << " bytes";
}

// Bytes below 0x80 alone make a line ASCII, a NUL included. Otherwise the bytes must form valid
// UTF-8, as C3 A9 does; a lone E9 at the end opens a sequence that is never completed, so that
// line falls back to Latin-1.
TEST(DetectEncoding, ChoosesAsciiUtf8OrLatin1)
{
    EXPECT_EQ(DetectEncoding("plain"), LineEncoding::Ascii);
    EXPECT_EQ(DetectEncoding("caf\xC3\xA9"), LineEncoding::Utf8);
    EXPECT_EQ(DetectEncoding("caf\xE9"), LineEncoding::Latin1);
    // The length is given because a view made from the bare literal would end at the NUL and test
    // only "a".
    EXPECT_EQ(DetectEncoding(std::string_view("a\0b", 3)), LineEncoding::Ascii);
}

} // namespace
