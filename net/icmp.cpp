/*
 * Sends one ICMP echo request at a time and waits for what answers it, over IPv4 or IPv6 and over
 * a datagram or a raw socket. SendEcho opens and prepares a new socket for each call, sends the
 * request and polls until one deadline. After each wake-up ReadAnswer drains the socket and gives
 * each message to the matcher for that socket kind and family, which accepts only what belongs to
 * the pending request. The status functions turn ICMP types and codes, or errno values, into the
 * IpStatus codes that callers see.
 */
#include "icmp.h"

#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono;
using Clock = steady_clock;

// Type and code take one byte each, checksum, identifier and sequence two each: 1 + 1 + 2 + 2 + 2
// = 8.
constexpr int IcmpHeaderSize = 8;
constexpr int EchoReplyType = 0;
constexpr int EchoRequestType = 8;
constexpr int DestUnreachableType = 3;
constexpr int SourceQuenchType = 4;
constexpr int TimeExceededType = 11;
constexpr int ParamProblemType = 12;
constexpr int Echo6RequestType = 128;
constexpr int Echo6ReplyType = 129;
constexpr int Ip6HeaderSize = 40;
constexpr int Ip6NextHeaderOffset = 6;
// The destination follows 8 bytes of other fields and the 16-byte source address: 8 + 16 = 24.
constexpr int Ip6DestinationOffset = 24;
// How long one wait lasts before the caller's callback gets its turn.
constexpr milliseconds WaitSlice{20};

// A socket closed when it goes out of scope.
class SocketFd {
public:
    explicit SocketFd(int fd) : fd(fd) {}
    ~SocketFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // A copy would close the same descriptor a second time, when the number may already belong to
    // another open file.
    SocketFd(const SocketFd &) = delete;
    SocketFd &operator=(const SocketFd &) = delete;
    int Get() const { return fd; }
    bool IsOpen() const { return fd >= 0; }

private:
    int fd;
};

using Family = HostAddress::Family;

// Gives -1 with errno set on failure, which SendEcho turns into a status. SOCK_CLOEXEC keeps the
// descriptor from passing to programs the process executes.
int OpenSocket(IcmpSocketKind kind, Family family)
{
    const int type = kind == IcmpSocketKind::Datagram ? SOCK_DGRAM : SOCK_RAW;
    if (family == Family::V6)
        return ::socket(AF_INET6, type | SOCK_CLOEXEC, IPPROTO_ICMPV6);
    return ::socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP);
}

bool SetIntOption(int fd, int level, int name, int value)
{
    return ::setsockopt(fd, level, name, &value, sizeof value) == 0;
}

// Readies a fresh socket: errors of our own requests must reach a datagram socket
// (without IP_RECVERR it never learns of them), a raw socket must see only the ICMP
// types that can answer an echo (it otherwise gets every ICMP packet of the machine,
// our own requests on loopback included), and each answer carries its arrival time.
bool PrepareSocket6(int fd, IcmpSocketKind kind, int hopLimit)
{
    if (kind == IcmpSocketKind::Datagram) {
        if (!SetIntOption(fd, IPPROTO_IPV6, IPV6_RECVERR, 1))
            return false;
    } else {
        icmp6_filter filter;
        // Block everything first, then open the listed types; in the other order the block would
        // wipe out the passes.
        ICMP6_FILTER_SETBLOCKALL(&filter);
        for (int type : {Echo6ReplyType, int(ICMP6_DST_UNREACH), int(ICMP6_PACKET_TOO_BIG), int(ICMP6_TIME_EXCEEDED),
                         int(ICMP6_PARAM_PROB)})
            ICMP6_FILTER_SETPASS(type, &filter);
        if (::setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter) != 0)
            return false;
    }
    // A failure here is ignored, because RoundTripMs falls back to the steady clock when a message
    // carries no timestamp.
    SetIntOption(fd, SOL_SOCKET, SO_TIMESTAMPNS, 1);
    // A hop limit of 0 leaves the system's default in place.
    return hopLimit == 0 || SetIntOption(fd, IPPROTO_IPV6, IPV6_UNICAST_HOPS, hopLimit);
}

bool PrepareSocket(int fd, IcmpSocketKind kind, Family family, int ttl)
{
    if (family == Family::V6)
        return PrepareSocket6(fd, kind, ttl);
    if (kind == IcmpSocketKind::Datagram) {
        if (!SetIntOption(fd, IPPROTO_IP, IP_RECVERR, 1))
            return false;
    } else {
        icmp_filter filter{};
        // A set bit blocks its type, hence the inversion. Types 0, 3, 4, 11 and 12 make 0x1819,
        // which inverts to 0xFFFFE7E6; bit 8 is set there, so echo requests stay out.
        filter.data = ~uint32_t((1u << EchoReplyType) | (1u << DestUnreachableType) | (1u << SourceQuenchType) |
                                (1u << TimeExceededType) | (1u << ParamProblemType));
        if (::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) != 0)
            return false;
    }
    SetIntOption(fd, SOL_SOCKET, SO_TIMESTAMPNS, 1); // without it the time is taken on reading
    return ttl == 0 || SetIntOption(fd, IPPROTO_IP, IP_TTL, ttl);
}

// The ones' complement sum of big-endian 16-bit words. A request with id 1, sequence 1 and no
// payload has the words 0x0800, 0, 1 and 1 (checksum field still zero): the sum is 0x0802 and the
// result 0xF7FD.
uint16_t InternetChecksum(QByteArrayView bytes)
{
    uint32_t sum = 0;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        sum += uint32_t(uint8_t(bytes[i]) << 8 | uint8_t(bytes[i + 1]));
    // An odd last byte counts as the high half of a word whose low half is zero.
    if (bytes.size() % 2)
        sum += uint32_t(uint8_t(bytes.back()) << 8);
    // Carries go back into the low 16 bits. One pass may carry again: 0x1FFFF becomes 0x10000, and
    // only the second pass gives 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

// The kernel fills in the checksum of ICMPv6 messages itself.
QByteArray EchoRequest(Family family, uint16_t id, uint16_t sequence, QByteArrayView payload)
{
    // Zero filling also sets the code and the checksum field to 0.
    QByteArray packet(IcmpHeaderSize, '\0');
    packet[0] = char(family == Family::V6 ? Echo6RequestType : EchoRequestType);
    qToBigEndian(id, packet.data() + 4);
    qToBigEndian(sequence, packet.data() + 6);
    packet.append(payload);
    // This must come after the payload is appended, and while the checksum field is still zero,
    // because the sum covers the whole message.
    if (family == Family::V4)
        qToBigEndian(InternetChecksum(packet), packet.data() + 2);
    return packet;
}

// One echo request on its way.
struct PendingEcho {
    IcmpSocketKind kind;
    HostAddress destination;
    uint16_t id; // raw sockets only: the kernel sets and checks it on datagram sockets
    uint16_t sequence;
    milliseconds timeout;
    // Read from CLOCK_REALTIME, the clock of the kernel's receive timestamps, so that the two can
    // be subtracted. The steady sentAt serves the deadline, which a change of the system time must
    // not move.
    timespec sentWallTime;
    Clock::time_point sentAt;
};

// One message read from the socket, with what its control data said.
struct Received {
    QByteArray bytes;
    sockaddr_storage from{};
    std::optional<timespec> arrival;
    std::optional<sock_extended_err> error;
    sockaddr_storage offender{};
};

HostAddress AddressOf(const sockaddr_storage &socketAddress)
{
    // Any family other than AF_INET6 is read as IPv4, so a zeroed structure, such as an offender
    // that was not reported, gives 0.0.0.0.
    if (socketAddress.ss_family == AF_INET6)
        return HostAddress::FromV6(&reinterpret_cast<const sockaddr_in6 &>(socketAddress).sin6_addr);
    return HostAddress::FromV4(reinterpret_cast<const sockaddr_in &>(socketAddress).sin_addr.s_addr);
}

// Reads one queued message (from the error queue with MSG_ERRQUEUE); false when none is left.
bool Receive(int fd, int flags, Received &out)
{
    // The caller reuses one object for many messages; without the reset a timestamp or error of
    // the previous one would stick to the next.
    out = Received{};
    char data[2048];
    alignas(cmsghdr) char control[512];
    iovec io{data, sizeof data};
    msghdr message{};
    message.msg_name = &out.from;
    message.msg_namelen = sizeof out.from;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // MSG_DONTWAIT lets the caller loop until the queue is empty without blocking there; the
    // waiting is done in poll.
    const ssize_t length = ::recvmsg(fd, &message, flags | MSG_DONTWAIT);
    if (length < 0)
        return false;
    out.bytes = QByteArray(data, std::min<qsizetype>(length, sizeof data));
    for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            timespec stamp;
            // Control data need not be aligned for the structure, so it is copied out rather than
            // read through a cast pointer.
            std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
            out.arrival = stamp;
        } else if ((c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR) ||
                   (c->cmsg_level == SOL_IPV6 && c->cmsg_type == IPV6_RECVERR)) {
            sock_extended_err error;
            std::memcpy(&error, CMSG_DATA(c), sizeof error);
            out.error = error;
            // The offender's address follows, as long as its family's socket address.
            const size_t header = CMSG_LEN(sizeof error);
            // The comparison comes first because the lengths are unsigned and the difference would
            // wrap. On a 64-bit system the header length is 16 + 16 = 32, so a message of length
            // 48 leaves 16 bytes, an IPv4 socket address.
            const size_t offenderSize = c->cmsg_len > header ? std::min(c->cmsg_len - header, sizeof out.offender) : 0;
            std::memcpy(&out.offender, CMSG_DATA(c) + sizeof error, offenderSize);
        }
    }
    return true;
}

// Milliseconds from sending to the message's arrival, by the kernel's receive time when there is one.
int32_t RoundTripMs(const PendingEcho &echo, const Received &message)
{
    int64_t ms;
    if (message.arrival) {
        // The nanosecond part may be negative and still add up: sent at 10.9 s and received at
        // 11.1 s gives 1,000,000,000 - 800,000,000 ns, which is 200 ms.
        const int64_t ns = (message.arrival->tv_sec - echo.sentWallTime.tv_sec) * 1'000'000'000LL +
                           (message.arrival->tv_nsec - echo.sentWallTime.tv_nsec);
        ms = ns / 1'000'000;
    } else {
        ms = duration_cast<milliseconds>(Clock::now() - echo.sentAt).count();
    }
    // The wall clock can be set back between the two stamps, so a negative difference becomes 0.
    return int32_t(std::clamp<int64_t>(ms, 0, INT32_MAX));
}

// Neither this nor Identifier checks the length: the caller must first make sure that the view
// holds a whole 8-byte header.
uint16_t Sequence(QByteArrayView icmpHeader) { return qFromBigEndian<uint16_t>(icmpHeader.data() + 6); }
uint16_t Identifier(QByteArrayView icmpHeader) { return qFromBigEndian<uint16_t>(icmpHeader.data() + 4); }

EchoOutcome Answer(int32_t status, const HostAddress &from, const PendingEcho &echo, const Received &message,
                   QByteArray data = {})
{
    return EchoOutcome{true, status, from.IsV6() ? 0 : from.v4, from, RoundTripMs(echo, message), std::move(data)};
}

int ReplyType(const PendingEcho &echo) { return echo.destination.IsV6() ? Echo6ReplyType : EchoReplyType; }

// A datagram socket hands over the ICMP message without its IP header; the kernel
// delivers only replies that carry the socket's own identifier.
std::optional<EchoOutcome> MatchDatagramReply(const PendingEcho &echo, const Received &message)
{
    const QByteArrayView icmp = message.bytes;
    // The length test has to stay first, since the other two read bytes of the header.
    if (icmp.size() < IcmpHeaderSize || uint8_t(icmp[0]) != ReplyType(echo) || Sequence(icmp) != echo.sequence)
        return std::nullopt;
    return Answer(IpStatus::Success, AddressOf(message.from), echo, message, message.bytes.mid(IcmpHeaderSize));
}

// An entry of a datagram socket's error queue: the quoted copy of our request (from its
// ICMP header on), addressed to the original destination; the sender is the offender.
std::optional<EchoOutcome> MatchDatagramError(const PendingEcho &echo, const Received &message,
                                              bool &localFailure, int32_t &localStatus)
{
    if (!message.error)
        return std::nullopt;
    const sock_extended_err &error = *message.error;
    // The error arose on this machine, not from an ICMP message. It goes out through the reference
    // parameters instead of as an answer, so ReadAnswer reads on and a real answer still takes
    // precedence.
    if (error.ee_origin == SO_EE_ORIGIN_LOCAL) {
        localFailure = true;
        localStatus = StatusOfLocalError(int(error.ee_errno));
        return std::nullopt;
    }
    const bool six = echo.destination.IsV6();
    // For an error entry the message's address is where the request was going, so it is compared
    // with the destination; the host that reported the error is in `offender`.
    if (error.ee_origin != (six ? SO_EE_ORIGIN_ICMP6 : SO_EE_ORIGIN_ICMP) || !(AddressOf(message.from) == echo.destination))
        return std::nullopt;
    const QByteArrayView quoted = message.bytes;
    if (quoted.size() < IcmpHeaderSize || Sequence(quoted) != echo.sequence)
        return std::nullopt;
    const int32_t status = six ? StatusOfIcmp6Error(error.ee_type, error.ee_code)
                               : StatusOfIcmpError(error.ee_type, error.ee_code);
    return Answer(status, AddressOf(message.offender), echo, message);
}

// A raw socket hands over whole IPv4 packets. An error message quotes the IP header of
// our request and at least the first 8 bytes of its ICMP header.
std::optional<EchoOutcome> MatchRawPacket(const PendingEcho &echo, const Received &message)
{
    const QByteArrayView packet = message.bytes;
    if (packet.size() < 20)
        return std::nullopt;
    // The low four bits of the first byte give the header length in 32-bit words: 0x45 means 5 * 4
    // = 20 bytes, and options make it longer.
    const qsizetype headerSize = (uint8_t(packet[0]) & 0x0F) * 4;
    if (packet.size() < headerSize + IcmpHeaderSize)
        return std::nullopt;
    const QByteArrayView icmp = packet.sliced(headerSize);
    const int type = uint8_t(icmp[0]);
    const HostAddress sender = AddressOf(message.from);
    if (type == EchoReplyType) {
        if (Identifier(icmp) != echo.id || Sequence(icmp) != echo.sequence)
            return std::nullopt;
        return Answer(IpStatus::Success, sender, echo, message, icmp.sliced(IcmpHeaderSize).toByteArray());
    }
    const QByteArrayView inner = icmp.sliced(IcmpHeaderSize);
    if (inner.size() < 20)
        return std::nullopt;
    const qsizetype innerHeaderSize = (uint8_t(inner[0]) & 0x0F) * 4;
    uint32_t innerDestination;
    // The destination sits at offset 16 of the quoted IPv4 header. Both sides are in network byte
    // order, so they compare without a swap.
    std::memcpy(&innerDestination, inner.data() + 16, sizeof innerDestination);
    // The quoted header has a length of its own, so the room for the 8 ICMP bytes behind it is
    // checked again before they are read.
    if (uint8_t(inner[9]) != IPPROTO_ICMP || innerDestination != echo.destination.v4 ||
        inner.size() < innerHeaderSize + IcmpHeaderSize)
        return std::nullopt;
    const QByteArrayView quoted = inner.sliced(innerHeaderSize);
    // A raw socket also receives errors about requests of other programs; the type, identifier and
    // sequence together tie this one to ours.
    if (uint8_t(quoted[0]) != EchoRequestType || Identifier(quoted) != echo.id || Sequence(quoted) != echo.sequence)
        return std::nullopt;
    return Answer(StatusOfIcmpError(type, uint8_t(icmp[1])), sender, echo, message);
}

// A raw ICMPv6 socket hands over the ICMPv6 message alone. An error message quotes the
// IPv6 header of our request (40 bytes, no extension headers) and then our request.
std::optional<EchoOutcome> MatchRaw6Packet(const PendingEcho &echo, const Received &message)
{
    const QByteArrayView icmp = message.bytes;
    if (icmp.size() < IcmpHeaderSize)
        return std::nullopt;
    const int type = uint8_t(icmp[0]);
    if (type == Echo6ReplyType) {
        if (Identifier(icmp) != echo.id || Sequence(icmp) != echo.sequence)
            return std::nullopt;
        return Answer(IpStatus::Success, AddressOf(message.from), echo, message,
                      icmp.sliced(IcmpHeaderSize).toByteArray());
    }
    const QByteArrayView inner = icmp.sliced(IcmpHeaderSize);
    // The quote must hold at least 40 + 8 = 48 bytes; this test guards the fixed offsets read
    // after it.
    if (inner.size() < Ip6HeaderSize + IcmpHeaderSize || uint8_t(inner[Ip6NextHeaderOffset]) != IPPROTO_ICMPV6 ||
        std::memcmp(inner.data() + Ip6DestinationOffset, echo.destination.v6.data(), 16) != 0)
        return std::nullopt;
    const QByteArrayView quoted = inner.sliced(Ip6HeaderSize);
    if (uint8_t(quoted[0]) != Echo6RequestType || Identifier(quoted) != echo.id || Sequence(quoted) != echo.sequence)
        return std::nullopt;
    return Answer(StatusOfIcmp6Error(type, uint8_t(icmp[1])), AddressOf(message.from), echo, message);
}

// Reads everything queued on the socket; returns the answer to `echo` if it is among
// it. Messages for other requests, and answers later than the wait allows, are dropped.
std::optional<EchoOutcome> ReadAnswer(int fd, const PendingEcho &echo, bool &localFailure, int32_t &localStatus)
{
    Received message;
    const auto inTime = [&](const std::optional<EchoOutcome> &outcome) {
        // The limit is inclusive: with a timeout of 1000 ms an answer at 1000 ms counts and one at
        // 1001 ms is passed over, while the reading goes on.
        return outcome && outcome->roundTripMs <= echo.timeout.count();
    };
    if (echo.kind == IcmpSocketKind::Datagram) {
        // Errors wait in a queue apart from the replies. It must be emptied too, because poll
        // keeps reporting the socket as ready while entries remain there.
        while (Receive(fd, MSG_ERRQUEUE, message)) {
            auto outcome = MatchDatagramError(echo, message, localFailure, localStatus);
            if (inTime(outcome))
                return outcome;
        }
    }
    while (Receive(fd, 0, message)) {
        auto outcome = echo.kind == IcmpSocketKind::Datagram ? MatchDatagramReply(echo, message)
                       : echo.destination.IsV6()             ? MatchRaw6Packet(echo, message)
                                                             : MatchRawPacket(echo, message);
        if (inTime(outcome))
            return outcome;
    }
    return std::nullopt;
}

EchoOutcome Unanswered(int32_t status) { return EchoOutcome{false, status, 0, {}, 0, {}}; }

} // namespace

int32_t StatusOfIcmpError(int type, int code)
{
    switch (type) {
    case TimeExceededType:
        return code == 0 ? IpStatus::TtlExpiredTransit
                         : code == 1 ? IpStatus::TtlExpiredReassem : IpStatus::GeneralFailure;
    case DestUnreachableType:
        // Finer codes are folded together: 6, 9 and 11 concern the network and join 0, while the
        // host codes and the general refusals 13 to 15 join 1.
        switch (code) {
        case 0: case 6: case 9: case 11:
            return IpStatus::DestNetUnreachable;
        case 1: case 7: case 10: case 12: case 13: case 14: case 15:
            return IpStatus::DestHostUnreachable;
        case 2:
            return IpStatus::DestProtUnreachable;
        case 3:
            return IpStatus::DestPortUnreachable;
        case 4:
            return IpStatus::PacketTooBig;
        case 5:
            return IpStatus::BadRoute;
        default:
            return IpStatus::GeneralFailure;
        }
    case ParamProblemType:
        return IpStatus::ParamProblem;
    case SourceQuenchType:
        return IpStatus::SourceQuench;
    default:
        return IpStatus::GeneralFailure;
    }
}

// ICMPv6 numbers its messages differently, so the IPv4 table cannot serve: type 3 is an
// unreachable destination there but an exceeded time limit here.
int32_t StatusOfIcmp6Error(int type, int code)
{
    switch (type) {
    case ICMP6_DST_UNREACH:
        switch (code) {
        case ICMP6_DST_UNREACH_NOROUTE: case ICMP6_DST_UNREACH_BEYONDSCOPE:
            return IpStatus::DestNetUnreachable;
        case ICMP6_DST_UNREACH_ADMIN: case ICMP6_DST_UNREACH_ADDR: case 5: case 6: // 5, 6: policy, reject route
            return IpStatus::DestHostUnreachable;
        case ICMP6_DST_UNREACH_NOPORT:
            return IpStatus::DestPortUnreachable;
        default:
            return IpStatus::GeneralFailure;
        }
    case ICMP6_PACKET_TOO_BIG:
        return IpStatus::PacketTooBig;
    case ICMP6_TIME_EXCEEDED:
        return code == 0 ? IpStatus::TtlExpiredTransit : IpStatus::TtlExpiredReassem;
    case ICMP6_PARAM_PROB:
        return IpStatus::ParamProblem;
    default:
        return IpStatus::GeneralFailure;
    }
}

// True for the network, host, protocol and port cases only; PacketTooBig and BadRoute, which also
// come from IPv4's unreachable type, are not counted.
bool IsUnreachableStatus(int32_t status)
{
    return status == IpStatus::DestNetUnreachable || status == IpStatus::DestHostUnreachable ||
           status == IpStatus::DestProtUnreachable || status == IpStatus::DestPortUnreachable;
}

// Takes errno from a failed call as well as the error number of a local entry in the error queue.
// EACCES, for one, is what sending to a broadcast address gives without SO_BROADCAST.
int32_t StatusOfLocalError(int error)
{
    switch (error) {
    case ENETUNREACH:
        return IpStatus::DestNetUnreachable;
    case EHOSTUNREACH:
        return IpStatus::DestHostUnreachable;
    case EACCES: case EINVAL: case EADDRNOTAVAIL:
        return IpStatus::BadDestination;
    case EMSGSIZE:
        return IpStatus::PacketTooBig;
    case ENOBUFS: case ENOMEM:
        return IpStatus::NoResources;
    default:
        return IpStatus::GeneralFailure;
    }
}

std::optional<IcmpHandle> IcmpHandle::Open(Family family)
{
    // A raw socket needs the CAP_NET_RAW privilege, whereas a datagram one depends on the groups
    // the system admits, so either kind may be available without the other.
    if (auto handle = Open(IcmpSocketKind::Datagram, family))
        return handle;
    return Open(IcmpSocketKind::Raw, family);
}

std::optional<IcmpHandle> IcmpHandle::Open(IcmpSocketKind kind, Family family)
{
    // This socket only shows that the kind can be opened and is closed on return; SendEcho opens
    // its own.
    const SocketFd probe(OpenSocket(kind, family));
    if (!probe.IsOpen())
        return std::nullopt;
    return IcmpHandle(kind, family);
}

EchoOutcome IcmpHandle::SendEcho(uint32_t destination, QByteArrayView payload, int ttl, milliseconds timeout,
                                 const WaitCallback &whileWaiting)
{
    return SendEcho(HostAddress::FromV4(destination), payload, ttl, timeout, whileWaiting);
}

EchoOutcome IcmpHandle::SendEcho(const HostAddress &destination, QByteArrayView payload, int ttl,
                                 milliseconds timeout, const WaitCallback &whileWaiting)
{
    if (destination.family != family)
        return Unanswered(IpStatus::BadDestination);
    const SocketFd socket(OpenSocket(kind, family));
    if (!socket.IsOpen())
        return Unanswered(StatusOfLocalError(errno));
    // errno is read while the return value is built, before the destructor of `socket` calls
    // close, which could change it.
    if (!PrepareSocket(socket.Get(), kind, family, ttl))
        return Unanswered(StatusOfLocalError(errno));

    PendingEcho echo{kind, destination, 0, nextSequence++, timeout, {}, {}};
    // The upper bound is exclusive, so the identifier lies in 1 to 65535. It tells our replies
    // from those of other programs, which a raw socket receives too.
    if (kind == IcmpSocketKind::Raw)
        echo.id = uint16_t(QRandomGenerator::global()->bounded(1, 0x10000));
    const QByteArray request = EchoRequest(family, echo.id, echo.sequence, payload);
    sockaddr_storage to{};
    const socklen_t toLength = destination.ToSockaddr(to);
    ::clock_gettime(CLOCK_REALTIME, &echo.sentWallTime);
    // Both times are taken before sendto, since an answer over loopback can arrive before that
    // call returns.
    echo.sentAt = Clock::now();
    if (::sendto(socket.Get(), request.data(), size_t(request.size()), 0, reinterpret_cast<sockaddr *>(&to),
                 toLength) < 0)
        return Unanswered(StatusOfLocalError(errno));

    // One deadline; wait in slices when the caller wants its turn in between.
    const Clock::time_point deadline = echo.sentAt + timeout;
    for (;;) {
        // Rounding up turns the last 0.4 ms into a wait of 1 ms instead of a busy loop of zero
        // waits. The lower bound of 0 matters because poll takes a negative time as no limit.
        const auto left = std::max(milliseconds(0), ceil<milliseconds>(deadline - Clock::now()));
        // With a callback and 50 ms left, the waits are about 20, 20 and 10 ms; without one, a
        // single wait covers the whole rest.
        const auto wait = whileWaiting ? std::min(left, WaitSlice) : left;
        // POLLIN is enough: poll reports POLLERR unasked, so an entry in the error queue ends the
        // wait as well.
        pollfd poller{socket.Get(), POLLIN, 0};
        const int ready = ::poll(&poller, 1, int(wait.count()));
        // A signal only interrupts the wait; the next round works out the remaining time afresh.
        if (ready < 0 && errno != EINTR)
            return Unanswered(StatusOfLocalError(errno));
        if (ready > 0) {
            bool localFailure = false;
            int32_t localStatus = IpStatus::GeneralFailure;
            if (auto answer = ReadAnswer(socket.Get(), echo, localFailure, localStatus))
                return *answer;
            // Reached only when the drained queues held no acceptable answer. Without a local
            // failure either, the messages were not for us and the wait goes on.
            if (localFailure)
                return Unanswered(localStatus);
        }
        // Tested after the reading, so even a timeout of 0 gets one look at the socket.
        if (Clock::now() >= deadline)
            return Unanswered(IpStatus::ReqTimedOut);
        // A callback that returns false ends the wait early, with the same status as a timeout.
        if (whileWaiting && !whileWaiting())
            return Unanswered(IpStatus::ReqTimedOut);
    }
}
