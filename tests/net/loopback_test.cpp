// Reverse lookups and echo requests on this machine's loopback address, through real
// sockets. Nothing here sends anywhere but 127.0.0.1.
#include "dns.h"
#include "icmp.h"
#include "messagerecorder.h"
#include "ping.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <arpa/inet.h>
#include <netdb.h>

namespace {

// Runs address conversion, reverse lookup and echo requests against the live system, with
// inet_addr and the system resolver supplying expected values. The lookup tests hold a
// MessageRecorder, which turns message boxes into entries they can count. The echo tests share a
// fixture that opens an ICMP handle or skips the test. The remaining tests cover the choice of
// socket kind and the mapping of errors to statuses. This constant is in network byte order.
const uint32_t Loopback = inet_addr("127.0.0.1");

// The name that the system resolver's older interface gives for 127.0.0.1.
QString ResolverNameOfLoopback()
{
    const in_addr address{Loopback};
    // The entry lives in static storage that a later resolver call may overwrite, so the name is
    // copied at once. A null entry becomes an empty string.
    const hostent *entry = gethostbyaddr(&address, sizeof address, AF_INET);
    return entry ? QString::fromLocal8Bit(entry->h_name) : QString();
}

struct ConversionCase {
    const char *text;
    uint32_t expected;
};

TEST(AddressFromText, FollowsTheSystemsInetAddrRule)
{
    for (const ConversionCase &c : {ConversionCase{"127.0.0.1", Loopback}, ConversionCase{"127.1", Loopback},
                                    ConversionCase{"0x7f.0.0.1", Loopback}, ConversionCase{"127.0.0.1 ", Loopback},
                                    ConversionCase{"10.0.0.200", htonl(0x0A0000C8)},
                                    ConversionCase{"255.255.255.255", INADDR_NONE}, ConversionCase{"", INADDR_NONE},
                                    ConversionCase{"localhost", INADDR_NONE}, ConversionCase{" 127.0.0.1", INADDR_NONE},
                                    ConversionCase{"256.0.0.1", INADDR_NONE}})
        EXPECT_EQ(AddressFromText(QString::fromLatin1(c.text)), c.expected) << '"' << c.text << '"';
}

TEST(LookupHostName, LoopbackGivesTheResolversNameSilently)
{
    const QString expected = ResolverNameOfLoopback();
    ASSERT_FALSE(expected.isEmpty()) << "the system resolver has no name for 127.0.0.1";
    MessageRecorder recorder;
    EXPECT_EQ(LookupHostName("127.0.0.1"), expected);
    EXPECT_TRUE(recorder.messages.empty());
}

TEST(LookupHostName, TextThatIsNoAddressIsReportedAndReturnedUnchanged)
{
    for (const char *text : {"localhost", "255.255.255.255", "", " 127.0.0.1"}) {
        // A fresh recorder for each text keeps the expected count at one; its destructor restores
        // the previous handler before the next round.
        MessageRecorder recorder;
        EXPECT_EQ(LookupHostName(QString::fromLatin1(text)), QString::fromLatin1(text));
        ASSERT_EQ(recorder.messages.size(), 1u) << text;
        EXPECT_EQ(recorder.messages[0].text, Msg::NotNumericIp);
        EXPECT_EQ(recorder.messages[0].title, AppTitle);
        EXPECT_EQ(recorder.messages[0].style, StylePlain);
    }
}

class LoopbackEcho : public testing::Test {
protected:
    void SetUp() override
    {
        handle = IcmpHandle::Open();
        // A skip in SetUp keeps the test body from running, so a test may dereference handle
        // without checking it.
        if (!handle)
            GTEST_SKIP() << "this process may not open an ICMP socket (needs root, cap_net_raw or "
                            "net.ipv4.ping_group_range)";
    }
    std::optional<IcmpHandle> handle;
};

TEST_F(LoopbackEcho, PingReportsSuccessFromLoopback)
{
    EchoReplyRecord record;
    const std::optional<int32_t> status = SendPing("127.0.0.1", PingPayload, record);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    // The bytes 127, 0, 0, 1 read lowest byte first: 127 + 1 * 16777216 = 16777343.
    EXPECT_EQ(record.AddressNumber(), 16777343);
    EXPECT_EQ(record.DataSize(), 9);
    EXPECT_EQ(record.DataText(), "Echo this");
    EXPECT_GE(record.RoundTripTime(), 0);
    EXPECT_LT(record.RoundTripTime(), 500);

    const QString report = PingReport("127.0.0.1", *status, record);
    // Only the round trip time and the data pointer may differ between runs, and the pointer may
    // be negative; everything else must match literally.
    const QRegularExpression layout(QStringLiteral("^\r\n\r\nPing sent to : 127\\.0\\.0\\.1\r\n"
                                                   "\r\nStatus : 0   \\[ ip success \\]"
                                                   "\r\nAddress \\(dec\\) : 16777343"
                                                   "\r\nRound Trip Time : \\d+ ms"
                                                   "\r\nData Packet Size : 9 bytes"
                                                   "\r\nData Return : Echo this"
                                                   "\r\nData Pointer : -?\\d+\r\n$"));
    EXPECT_TRUE(layout.match(report).hasMatch()) << testing::PrintToString(report);
}

TEST_F(LoopbackEcho, SuccessiveEchoesOnOneHandleAreEachAnswered)
{
    const QByteArray payload(128, 'a');
    // The TTL is lowered by forwarding, which loopback traffic does not go through, so 1 is
    // enough. A ttl of 0 must be answered too, on the handle already used.
    for (int ttl : {1, 0, 255}) {
        const EchoOutcome outcome = handle->SendEcho(Loopback, payload, ttl, std::chrono::milliseconds(2400));
        EXPECT_TRUE(outcome.answered) << "ttl " << ttl;
        EXPECT_EQ(outcome.status, IpStatus::Success) << "ttl " << ttl;
        EXPECT_EQ(outcome.address, Loopback);
        EXPECT_EQ(outcome.data, payload);
    }
}

TEST(IcmpHandle, DatagramAndRawKindsOpenWhereAllowed)
{
    // Whichever kinds this process may use, the plain Open picks one of them.
    const bool datagram = IcmpHandle::Open(IcmpSocketKind::Datagram).has_value();
    // Each temporary handle ends with its statement, so neither probe is still held when the plain
    // Open runs.
    const bool raw = IcmpHandle::Open(IcmpSocketKind::Raw).has_value();
    const std::optional<IcmpHandle> any = IcmpHandle::Open();
    EXPECT_EQ(any.has_value(), datagram || raw);
    if (any) {
        // Datagram wins when both kinds can be opened.
        EXPECT_EQ(any->Kind(), datagram ? IcmpSocketKind::Datagram : IcmpSocketKind::Raw);
    }
}

TEST(IcmpStatus, ErrorTypesAndCodesMapToStatuses)
{
    EXPECT_EQ(StatusOfIcmpError(11, 0), IpStatus::TtlExpiredTransit);
    EXPECT_EQ(StatusOfIcmpError(11, 1), IpStatus::TtlExpiredReassem);
    // Several type 3 codes fold into one status, while codes 2 to 5 each keep their own.
    for (int code : {0, 6, 9, 11})
        EXPECT_EQ(StatusOfIcmpError(3, code), IpStatus::DestNetUnreachable) << code;
    for (int code : {1, 7, 10, 12, 13, 14, 15})
        EXPECT_EQ(StatusOfIcmpError(3, code), IpStatus::DestHostUnreachable) << code;
    EXPECT_EQ(StatusOfIcmpError(3, 2), IpStatus::DestProtUnreachable);
    EXPECT_EQ(StatusOfIcmpError(3, 3), IpStatus::DestPortUnreachable);
    EXPECT_EQ(StatusOfIcmpError(3, 4), IpStatus::PacketTooBig);
    EXPECT_EQ(StatusOfIcmpError(3, 5), IpStatus::BadRoute);
    EXPECT_EQ(StatusOfIcmpError(12, 0), IpStatus::ParamProblem);
    EXPECT_EQ(StatusOfIcmpError(4, 0), IpStatus::SourceQuench);
    EXPECT_EQ(StatusOfIcmpError(5, 1), IpStatus::GeneralFailure); // a redirect quoting our probe
    // Local failures arrive as errno values but share these statuses: EMSGSIZE gives the same one
    // as type 3 code 4.
    EXPECT_EQ(StatusOfLocalError(ENETUNREACH), IpStatus::DestNetUnreachable);
    EXPECT_EQ(StatusOfLocalError(EHOSTUNREACH), IpStatus::DestHostUnreachable);
    EXPECT_EQ(StatusOfLocalError(EACCES), IpStatus::BadDestination);
    EXPECT_EQ(StatusOfLocalError(EMSGSIZE), IpStatus::PacketTooBig);
    EXPECT_EQ(StatusOfLocalError(ENOBUFS), IpStatus::NoResources);
    EXPECT_EQ(StatusOfLocalError(EIO), IpStatus::GeneralFailure);
}

} // namespace
