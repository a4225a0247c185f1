// The texts of the network tools that need no network: status names, hop lines, the
// trace's corrections of "Chars per packet" and address texts.
#include "hostaddress.h"
#include "icmp.h"
#include "ping.h"
#include "qstring_printer.h"
#include "tracert.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <climits>

namespace {

// One row of a status table: a code and the whole text StatusText must give for it, number
// included. The named and the unknown codes share this type and one test body, so a new status
// needs only a new row.
struct StatusCase {
    int32_t code;
    const char *text;
};

class StatusTextTest : public testing::TestWithParam<StatusCase> {};

// Compares the complete text, so the number, the three spaces after it, the brackets and the name
// are checked together. A missing space fails just as a wrong name does.
TEST_P(StatusTextTest, ShowsCodeThenNameInBrackets)
{
    EXPECT_EQ(StatusText(GetParam().code), QString::fromLatin1(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    NamedCodes, StatusTextTest,
    testing::Values(StatusCase{-1, "-1   [ inet_addr: bad IP format ]"}, StatusCase{0, "0   [ ip success ]"},
                    StatusCase{500, "500   [ ping timeout ]"}, StatusCase{11001, "11001   [ ip buf too_small ]"},
                    StatusCase{11002, "11002   [ ip dest net unreachable ]"},
                    StatusCase{11003, "11003   [ ip dest host unreachable ]"},
                    StatusCase{11004, "11004   [ ip dest prot unreachable ]"},
                    StatusCase{11005, "11005   [ ip dest port unreachable ]"},
                    StatusCase{11006, "11006   [ ip no resources ]"}, StatusCase{11007, "11007   [ ip bad option ]"},
                    StatusCase{11008, "11008   [ ip hw_error ]"}, StatusCase{11009, "11009   [ ip packet too_big ]"},
                    StatusCase{11010, "11010   [ ip req timed out ]"}, StatusCase{11011, "11011   [ ip bad req ]"},
                    StatusCase{11012, "11012   [ ip bad route ]"},
                    StatusCase{11013, "11013   [ ip ttl expired transit ]"},
                    StatusCase{11014, "11014   [ ip ttl expired reassem ]"},
                    StatusCase{11015, "11015   [ ip param_problem ]"},
                    StatusCase{11016, "11016   [ ip source quench ]"},
                    StatusCase{11017, "11017   [ ip option too_big ]"},
                    StatusCase{11018, "11018   [ ip bad destination ]"},
                    StatusCase{11019, "11019   [ ip addr deleted ]"},
                    StatusCase{11020, "11020   [ ip spec mtu change ]"}, StatusCase{11021, "11021   [ ip mtu_change ]"},
                    StatusCase{11022, "11022   [ ip unload ]"}, StatusCase{11023, "11023   [ ip addr added ]"},
                    StatusCase{11050, "11050   [ ip general failure ]"}, StatusCase{11255, "11255   [ ip pending ]"}));

// Codes next to the named ones show that no range is matched too widely: 499 and 501 around 500,
// 11000 before 11001, 11024 after 11023, 11049 and 11051 around 11050, 11254 and 11256 around
// 11255. The two int32_t extremes show that sign and digits survive for a code without a name. The
// text has two spaces after "unknown".
INSTANTIATE_TEST_SUITE_P(
    UnknownCodes, StatusTextTest,
    testing::Values(StatusCase{11024, "11024   [ unknown  msg returned ]"},
                    StatusCase{1, "1   [ unknown  msg returned ]"}, StatusCase{499, "499   [ unknown  msg returned ]"},
                    StatusCase{501, "501   [ unknown  msg returned ]"},
                    StatusCase{11000, "11000   [ unknown  msg returned ]"},
                    StatusCase{11049, "11049   [ unknown  msg returned ]"},
                    StatusCase{11051, "11051   [ unknown  msg returned ]"},
                    StatusCase{11254, "11254   [ unknown  msg returned ]"},
                    StatusCase{11256, "11256   [ unknown  msg returned ]"},
                    StatusCase{-2, "-2   [ unknown  msg returned ]"},
                    StatusCase{INT32_MIN, "-2147483648   [ unknown  msg returned ]"},
                    StatusCase{INT32_MAX, "2147483647   [ unknown  msg returned ]"}));

TEST(HopTimeText, BelowTenIsShortNumbersUpTo1200AboveIsStar)
{
    EXPECT_EQ(HopTimeText(0), "<10 ms");
    EXPECT_EQ(HopTimeText(9), "<10 ms");
    // 9 and 10 lie on either side of the lower limit, 1200 and 1201 on either side of the upper
    // one. Both 10 and 1200 still belong to the numbers.
    EXPECT_EQ(HopTimeText(10), "10 ms");
    EXPECT_EQ(HopTimeText(1200), "1200 ms");
    EXPECT_EQ(HopTimeText(1201), "*");
    EXPECT_EQ(HopTimeText(INT32_MAX), "*");
}

// These strings fix the separators: tabs between the columns and CR LF at line ends. The window
// tests compare whole result texts built from the same pieces, so a change here shows up there
// too.
TEST(TraceLines, HopLineAndFramingTexts)
{
    EXPECT_EQ(HopLine(1, HopTimeText(9), "10.200.1.1"), "Hop #\t1\t<10 ms\t10.200.1.1\r\n");
    EXPECT_EQ(HopLine(255, HopTimeText(1201), "8.8.4.4"), "Hop #\t255\t*\t8.8.4.4\r\n");
    // A silent hop goes through the same HopLine as an answered one, with two constants in place
    // of time and address, so its columns stay the same.
    EXPECT_EQ(HopLine(2, NoAnswerTime, NoAnswerAddress), "Hop #\t2\t*\tRequest timed out\r\n");
    // The header brings its own blank line in front because it is appended to whatever the results
    // already hold. The two closing texts start with a line break and end without one.
    EXPECT_EQ(TraceHeader("127.0.0.1"), "\r\n\r\nTracing Route to 127.0.0.1:\r\n\r\n");
    EXPECT_EQ(TraceCompleteText(), "\r\nTrace Route Complete");
    EXPECT_EQ(TraceIncompleteText(), "\r\nTrace Route Incomplete");
}

struct CharsCase {
    // Becomes the last part of the test's name through the lambda at the end of the table, so it
    // must be unique and made of letters, digits and underscores only, as GoogleTest demands.
    const char *name;
    const char *typed;
    // The text expected after the correction. It equals the typed text, spaces and decimals
    // included, when the value is accepted.
    const char *shown;
    int payloadLength;
};

class CharsPerPacketTest : public testing::TestWithParam<CharsCase> {};

// Text and length are checked apart because they can differ: "65.5" stays as typed while the
// payload is 66 long.
TEST_P(CharsPerPacketTest, CorrectsTextAndGivesPayload)
{
    const CharsPerPacket corrected = CorrectCharsPerPacket(QString::fromLatin1(GetParam().typed));
    EXPECT_EQ(corrected.text, QString::fromLatin1(GetParam().shown));
    EXPECT_EQ(corrected.payloadLength, GetParam().payloadLength);
}

// The limits apply to the value before rounding: 128.4 would round to 128, yet its text is
// replaced by "128", while 64.5 is within the limits and keeps its text. Halves go to the even
// neighbour, so 64.5 gives 64 and 65.5 gives 66. Text that is no number as a whole, such as
// "64abc", gives the lower limit, and so does "inf", which is not treated as too large.
INSTANTIATE_TEST_SUITE_P(
    Cases, CharsPerPacketTest,
    testing::Values(CharsCase{"TooSmall", "10", "32", 32}, CharsCase{"TooLarge", "500", "128", 128},
                    CharsCase{"InRange", "64", "64", 64}, CharsCase{"LowerBound", "32", "32", 32},
                    CharsCase{"UpperBound", "128", "128", 128}, CharsCase{"NotANumber", "abc", "32", 32},
                    CharsCase{"Empty", "", "32", 32}, CharsCase{"NumberThenLetters", "64abc", "32", 32},
                    CharsCase{"Negative", "-5", "32", 32}, CharsCase{"SpacesAroundKept", " 64 ", " 64 ", 64},
                    CharsCase{"HalfRoundsToEvenDown", "64.5", "64.5", 64},
                    CharsCase{"HalfRoundsToEvenUp", "65.5", "65.5", 66},
                    CharsCase{"JustAboveUpperBound", "128.4", "128", 128},
                    CharsCase{"Infinity", "inf", "32", 32}),
    [](const testing::TestParamInfo<CharsCase> &info) { return std::string(info.param.name); });

// inet_addr already returns network byte order, so its result is passed on without a swap. The
// first byte in memory is the first number shown, whatever the byte order of the machine.
TEST(AddressText, DottedDecimalOfNetworkOrder)
{
    EXPECT_EQ(AddressText(inet_addr("127.0.0.1")), "127.0.0.1");
    EXPECT_EQ(AddressText(inet_addr("10.0.0.200")), "10.0.0.200");
    EXPECT_EQ(AddressText(inet_addr("010.001.000.007")), "8.1.0.7"); // leading zeros mean octal
    EXPECT_EQ(AddressText(0), "0.0.0.0");
    // The same value is what inet_addr returns for a bad text. AddressText still prints it as an
    // address; refusing it is left to ParseHostAddress, whose table below has that case.
    EXPECT_EQ(AddressText(0xFFFFFFFFu), "255.255.255.255");
}

TEST(CStringToText, CopiesUpToTheTerminatingZero)
{
    EXPECT_EQ(CStringToText(""), "");
    EXPECT_EQ(CStringToText("r1.netlab.test"), "r1.netlab.test");
    // The 'c' after the first zero would show up if the copy went by the array's size instead of
    // stopping at the zero.
    const char embedded[] = {'a', 'b', '\0', 'c', '\0'};
    EXPECT_EQ(CStringToText(embedded), "ab");
}

} // namespace

// Which texts name an address, and the text each address is shown by.
TEST(ParseHostAddress, Ipv4ByInetAddrIpv6ByColonsShownInShortForm)
{
    struct Case {
        const char *text;
        const char *shown; // nullptr: no address
        // Read only for rows that name an address; in rows with a nullptr it has no effect.
        bool v6;
    };
    // In the short IPv4 forms the last number fills the remaining bytes: in "127.1" the 1 covers
    // three bytes and gives 127.0.0.1. The two families differ on a trailing space: IPv4 text is
    // accepted with it, IPv6 text is not. For IPv6 the shown text is rewritten, with small letters
    // and the zeros shortened, so it may differ from the typed one.
    const Case cases[] = {
        {"192.0.2.1", "192.0.2.1", false},
        {"127.1", "127.0.0.1", false},          // the inet_addr forms
        {"0x7f.1", "127.0.0.1", false},
        {"192.0.2.1 ", "192.0.2.1", false},     // inet_addr stops at the space
        {"2001:db8::1", "2001:db8::1", true},
        {"2001:DB8:0:0::0:1", "2001:db8::1", true},
        {"::ffff:192.0.2.1", "::ffff:192.0.2.1", true},
        {"fd00:200:3::2", "fd00:200:3::2", true},
        {"255.255.255.255", nullptr, false},     // all ones counts as no address
        {"fw.example", nullptr, false},
        {"", nullptr, false},
        {"2001:db8::1 ", nullptr, false},        // IPv6 allows no spaces
        {"2001:db8::1%eth0", nullptr, false},
        {"192.0.2.1:80", nullptr, false},
        {"2001:db8::g", nullptr, false},
    };
    for (const Case &c : cases) {
        const std::optional<HostAddress> address = ParseHostAddress(QString::fromLatin1(c.text));
        // Must come before the value is read. A wrong result ends the whole test here, and the
        // streamed text tells which row it was.
        ASSERT_EQ(address.has_value(), c.shown != nullptr) << c.text;
        // A row that rightly gave no address has nothing more to compare.
        if (!address)
            continue;
        EXPECT_EQ(address->Text(), QString::fromLatin1(c.shown)) << c.text;
        EXPECT_EQ(address->IsV6(), c.v6) << c.text;
    }
}

TEST(StatusOfIcmp6Error, UnreachableCodesAndOtherTypes)
{
    struct Case {
        int type, code;
        int32_t status;
    };
    // Only type 1 (destination unreachable) and type 3 (time exceeded) have rows that differ by
    // code alone. Code 9 of type 1 and type 200 have no status of their own and fall back to
    // GeneralFailure.
    const Case cases[] = {
        {1, 0, IpStatus::DestNetUnreachable},  // no route
        {1, 1, IpStatus::DestHostUnreachable}, // administratively prohibited
        {1, 2, IpStatus::DestNetUnreachable},  // beyond scope
        {1, 3, IpStatus::DestHostUnreachable}, // address unreachable
        {1, 4, IpStatus::DestPortUnreachable},
        {1, 6, IpStatus::DestHostUnreachable}, // reject route
        {1, 9, IpStatus::GeneralFailure},
        {2, 0, IpStatus::PacketTooBig},
        {3, 0, IpStatus::TtlExpiredTransit},
        {3, 1, IpStatus::TtlExpiredReassem},
        {4, 0, IpStatus::ParamProblem},
        {200, 0, IpStatus::GeneralFailure},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StatusOfIcmp6Error(c.type, c.code), c.status) << c.type << "/" << c.code;
}

TEST(IsUnreachableStatus, OnlyTheFourUnreachableStatusesEndATrace)
{
    for (int32_t status : {IpStatus::DestNetUnreachable, IpStatus::DestHostUnreachable,
                           IpStatus::DestProtUnreachable, IpStatus::DestPortUnreachable})
        EXPECT_TRUE(IsUnreachableStatus(status)) << status;
    // TtlExpiredTransit matters most here: it is the normal answer of a router on the way, and
    // counting it as unreachable would end a trace at its first hop.
    for (int32_t status : {IpStatus::Success, IpStatus::TtlExpiredTransit, IpStatus::ReqTimedOut,
                           IpStatus::BadDestination, IpStatus::PacketTooBig, IpStatus::SourceQuench})
        EXPECT_FALSE(IsUnreachableStatus(status)) << status;
}
