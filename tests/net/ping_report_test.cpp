// The echo reply record's byte layout and the exact text of the ping report.
#include "ping.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace {

// Pins down the echo reply record byte by byte, then the report built from it, then the calls that
// must fail without sending. The layout test writes through the setters, inspects the raw bytes
// and reads the values back through the getters. The report tests fill a record by hand, so the
// exact text is checked without a socket. Only the reply size test opens an ICMP handle, and it is
// skipped where that is not allowed.
TEST(EchoReplyRecord, FieldsSitAtTheirOffsetsLowestByteFirst)
{
    EchoReplyRecord record;
    record.SetAddress(inet_addr("10.0.0.200"));
    record.SetStatus(11013);
    record.SetRoundTripTime(1201);
    record.SetDataSize(-2);
    record.SetDataPointer(0x01020304);
    record.SetDataText("Echo this");
    const auto &bytes = record.Bytes();
    ASSERT_EQ(bytes.size(), 538u);
    EXPECT_EQ((std::vector<int>(bytes.begin(), bytes.begin() + 4)), (std::vector<int>{10, 0, 0, 200}));
    // 11013 is 0x2B05, stored as 05 2B 00 00; in the same way 1201 is 0x04B1, stored as B1 04 00
    // 00.
    EXPECT_EQ((std::vector<int>(bytes.begin() + 4, bytes.begin() + 8)), (std::vector<int>{0x05, 0x2B, 0, 0}));
    EXPECT_EQ((std::vector<int>(bytes.begin() + 8, bytes.begin() + 12)), (std::vector<int>{0xB1, 0x04, 0, 0}));
    // The data size takes two bytes, where -2 is 0xFFFE. Bytes 14 and 15 stay unused, as the data
    // pointer starts at 16.
    EXPECT_EQ((std::vector<int>(bytes.begin() + 12, bytes.begin() + 14)), (std::vector<int>{0xFE, 0xFF}));
    EXPECT_EQ((std::vector<int>(bytes.begin() + 16, bytes.begin() + 20)), (std::vector<int>{4, 3, 2, 1}));
    EXPECT_EQ(bytes[288], 'E');
    EXPECT_EQ(bytes[296], 's');
    EXPECT_EQ(bytes[297], 0);
    // Nothing else was written.
    for (size_t i : {14u, 15u, 20u, 31u, 32u, 287u, 537u})
        EXPECT_EQ(bytes[i], 0) << "byte " << i;

    // The four bytes are read as a signed number: 200 * 16777216 + 10 = 3355443210, less
    // 4294967296 gives -939524086.
    EXPECT_EQ(record.AddressNumber(), -939524086); // last octet 128 or more: negative
    EXPECT_EQ(record.Address(), inet_addr("10.0.0.200"));
    EXPECT_EQ(record.DataSize(), -2);
    EXPECT_EQ(record.DataText(), "Echo this");
    record.Clear();
    EXPECT_EQ(record.Status(), 0);
    EXPECT_EQ(record.DataText(), "");
}

TEST(EchoReplyRecord, DataTextWithoutZeroByteIsAll250Characters)
{
    EchoReplyRecord record;
    // A full field leaves no room for a zero byte, so reading must stop at the field's end: 288 +
    // 250 = 538, the size of the record.
    record.SetDataText(QByteArray(300, 'x')); // cut to the field's 250 bytes
    EXPECT_EQ(record.DataText(), QString(250, QLatin1Char('x')));
    EXPECT_EQ(record.Bytes()[EchoReplyRecord::DataTextOffset - 1], 0);
}

TEST(PingReport, NonNumericAddressReportsMinusOneAndZeros)
{
    EchoReplyRecord record;
    // A fresh record supplies the zeros, and with no data in it the "Data Return" line is left out
    // altogether.
    EXPECT_EQ(PingReport("fw.example", BadAddressStatus, record),
              "\r\n\r\nPing sent to : fw.example\r\n"
              "\r\nStatus : -1   [ inet_addr: bad IP format ]"
              "\r\nAddress (dec) : 0"
              "\r\nRound Trip Time : 0 ms"
              "\r\nData Packet Size : 0 bytes"
              "\r\nData Pointer : 0\r\n");
}

TEST(PingReport, ReturnedDataAddsItsLine)
{
    EchoReplyRecord record;
    record.SetAddress(inet_addr("127.0.0.1"));
    record.SetRoundTripTime(3);
    record.SetDataSize(9);
    record.SetDataText("Echo this");
    record.SetDataPointer(-5);
    EXPECT_EQ(PingReport("127.0.0.1", 0, record),
              "\r\n\r\nPing sent to : 127.0.0.1\r\n"
              "\r\nStatus : 0   [ ip success ]"
              "\r\nAddress (dec) : 16777343"
              "\r\nRound Trip Time : 3 ms"
              "\r\nData Packet Size : 9 bytes"
              "\r\nData Return : Echo this"
              "\r\nData Pointer : -5\r\n");
}

TEST(PingReport, Ipv6TargetHasNoDecimalAddress)
{
    EchoReplyRecord record;
    record.SetRoundTripTime(12);
    record.SetDataSize(9);
    record.SetDataText("Echo this");
    record.SetDataPointer(7);
    // The last argument marks the IPv6 target: the address line shows n/a, although the record's
    // address was never set and would print as 0.
    EXPECT_EQ(PingReport("2001:db8::1", 0, record, true),
              "\r\n\r\nPing sent to : 2001:db8::1\r\n"
              "\r\nStatus : 0   [ ip success ]"
              "\r\nAddress (dec) : n/a"
              "\r\nRound Trip Time : 12 ms"
              "\r\nData Packet Size : 9 bytes"
              "\r\nData Return : Echo this"
              "\r\nData Pointer : 7\r\n");
}

TEST(SendPing, TextThatIsNoAddressSendsNothing)
{
    for (const char *text : {"localhost", "255.255.255.255", "", " 127.0.0.1", "1.2.3.4.5"}) {
        EchoReplyRecord record;
        record.SetRoundTripTime(77); // must stay as it was
        // The failure shows only in the return value; the record's own status stays 0.
        EXPECT_EQ(SendPing(QString::fromLatin1(text), PingPayload, record), BadAddressStatus) << text;
        EXPECT_EQ(record.RoundTripTime(), 77) << text;
        EXPECT_EQ(record.Status(), 0) << text;
    }
}

TEST(SendEchoToRecord, ReplySizeTooSmallForTheDataFailsBeforeSending)
{
    std::optional<IcmpHandle> handle = IcmpHandle::Open();
    if (!handle)
        GTEST_SKIP() << "this process may not open an ICMP socket";
    EchoReplyRecord record;
    const QByteArray payload(128, 'a');
    // The reply size is 28 + 128 + 7 = 163 bytes, more than the payload alone but still refused.
    // The call returns 0 and leaves the reason in the record's status; the address stays 0 because
    // no reply was stored.
    EXPECT_EQ(SendEchoToRecord(*handle, inet_addr("127.0.0.1"), payload, nullptr, record, 28 + 128 + 7,
                               PingTimeout),
              0);
    EXPECT_EQ(record.Status(), IpStatus::BufTooSmall);
    EXPECT_EQ(record.Address(), 0u);
}

} // namespace
