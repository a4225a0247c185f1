#include "icmp.h"

#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono;
using Clock = steady_clock;

constexpr int IcmpHeaderSize = 8;
constexpr int EchoReplyType = 0;
constexpr int EchoRequestType = 8;
constexpr int DestUnreachableType = 3;
constexpr int SourceQuenchType = 4;
constexpr int TimeExceededType = 11;
constexpr int ParamProblemType = 12;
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
    SocketFd(const SocketFd &) = delete;
    SocketFd &operator=(const SocketFd &) = delete;
    int Get() const { return fd; }
    bool IsOpen() const { return fd >= 0; }

private:
    int fd;
};

int OpenSocket(IcmpSocketKind kind)
{
    const int type = kind == IcmpSocketKind::Datagram ? SOCK_DGRAM : SOCK_RAW;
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
bool PrepareSocket(int fd, IcmpSocketKind kind, int ttl)
{
    if (kind == IcmpSocketKind::Datagram) {
        if (!SetIntOption(fd, IPPROTO_IP, IP_RECVERR, 1))
            return false;
    } else {
        icmp_filter filter{};
        filter.data = ~uint32_t((1u << EchoReplyType) | (1u << DestUnreachableType) | (1u << SourceQuenchType) |
                                (1u << TimeExceededType) | (1u << ParamProblemType));
        if (::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) != 0)
            return false;
    }
    SetIntOption(fd, SOL_SOCKET, SO_TIMESTAMPNS, 1); // without it the time is taken on reading
    return ttl == 0 || SetIntOption(fd, IPPROTO_IP, IP_TTL, ttl);
}

uint16_t InternetChecksum(QByteArrayView bytes)
{
    uint32_t sum = 0;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        sum += uint32_t(uint8_t(bytes[i]) << 8 | uint8_t(bytes[i + 1]));
    if (bytes.size() % 2)
        sum += uint32_t(uint8_t(bytes.back()) << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

QByteArray EchoRequest(uint16_t id, uint16_t sequence, QByteArrayView payload)
{
    QByteArray packet(IcmpHeaderSize, '\0');
    packet[0] = char(EchoRequestType);
    qToBigEndian(id, packet.data() + 4);
    qToBigEndian(sequence, packet.data() + 6);
    packet.append(payload);
    qToBigEndian(InternetChecksum(packet), packet.data() + 2);
    return packet;
}

// One echo request on its way.
struct PendingEcho {
    IcmpSocketKind kind;
    uint32_t destination;
    uint16_t id; // raw sockets only: the kernel sets and checks it on datagram sockets
    uint16_t sequence;
    milliseconds timeout;
    timespec sentWallTime;
    Clock::time_point sentAt;
};

// One message read from the socket, with what its control data said.
struct Received {
    QByteArray bytes;
    sockaddr_in from{};
    std::optional<timespec> arrival;
    std::optional<sock_extended_err> error;
    sockaddr_in offender{};
};

// Reads one queued message (from the error queue with MSG_ERRQUEUE); false when none is left.
bool Receive(int fd, int flags, Received &out)
{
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
    const ssize_t length = ::recvmsg(fd, &message, flags | MSG_DONTWAIT);
    if (length < 0)
        return false;
    out.bytes = QByteArray(data, std::min<qsizetype>(length, sizeof data));
    for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            timespec stamp;
            std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
            out.arrival = stamp;
        } else if (c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR) {
            sock_extended_err error;
            std::memcpy(&error, CMSG_DATA(c), sizeof error);
            out.error = error;
            std::memcpy(&out.offender, CMSG_DATA(c) + sizeof error, sizeof out.offender);
        }
    }
    return true;
}

// Milliseconds from sending to the message's arrival, by the kernel's receive time when there is one.
int32_t RoundTripMs(const PendingEcho &echo, const Received &message)
{
    int64_t ms;
    if (message.arrival) {
        const int64_t ns = (message.arrival->tv_sec - echo.sentWallTime.tv_sec) * 1'000'000'000LL +
                           (message.arrival->tv_nsec - echo.sentWallTime.tv_nsec);
        ms = ns / 1'000'000;
    } else {
        ms = duration_cast<milliseconds>(Clock::now() - echo.sentAt).count();
    }
    return int32_t(std::clamp<int64_t>(ms, 0, INT32_MAX));
}

uint16_t Sequence(QByteArrayView icmpHeader) { return qFromBigEndian<uint16_t>(icmpHeader.data() + 6); }
uint16_t Identifier(QByteArrayView icmpHeader) { return qFromBigEndian<uint16_t>(icmpHeader.data() + 4); }

EchoOutcome Answer(int32_t status, uint32_t from, const PendingEcho &echo, const Received &message,
                   QByteArray data = {})
{
    return EchoOutcome{true, status, from, RoundTripMs(echo, message), std::move(data)};
}

// A datagram socket hands over the ICMP message without its IP header; the kernel
// delivers only replies that carry the socket's own identifier.
std::optional<EchoOutcome> MatchDatagramReply(const PendingEcho &echo, const Received &message)
{
    const QByteArrayView icmp = message.bytes;
    if (icmp.size() < IcmpHeaderSize || uint8_t(icmp[0]) != EchoReplyType || Sequence(icmp) != echo.sequence)
        return std::nullopt;
    return Answer(IpStatus::Success, message.from.sin_addr.s_addr, echo, message,
                  message.bytes.mid(IcmpHeaderSize));
}

// An entry of a datagram socket's error queue: the quoted copy of our request (from its
// ICMP header on), addressed to the original destination; the sender is the offender.
std::optional<EchoOutcome> MatchDatagramError(const PendingEcho &echo, const Received &message,
                                              bool &localFailure, int32_t &localStatus)
{
    if (!message.error)
        return std::nullopt;
    const sock_extended_err &error = *message.error;
    if (error.ee_origin == SO_EE_ORIGIN_LOCAL) {
        localFailure = true;
        localStatus = StatusOfLocalError(int(error.ee_errno));
        return std::nullopt;
    }
    if (error.ee_origin != SO_EE_ORIGIN_ICMP || message.from.sin_addr.s_addr != echo.destination)
        return std::nullopt;
    const QByteArrayView quoted = message.bytes;
    if (quoted.size() < IcmpHeaderSize || Sequence(quoted) != echo.sequence)
        return std::nullopt;
    return Answer(StatusOfIcmpError(error.ee_type, error.ee_code), message.offender.sin_addr.s_addr, echo, message);
}

// A raw socket hands over whole IPv4 packets. An error message quotes the IP header of
// our request and at least the first 8 bytes of its ICMP header.
std::optional<EchoOutcome> MatchRawPacket(const PendingEcho &echo, const Received &message)
{
    const QByteArrayView packet = message.bytes;
    if (packet.size() < 20)
        return std::nullopt;
    const qsizetype headerSize = (uint8_t(packet[0]) & 0x0F) * 4;
    if (packet.size() < headerSize + IcmpHeaderSize)
        return std::nullopt;
    const QByteArrayView icmp = packet.sliced(headerSize);
    const int type = uint8_t(icmp[0]);
    const uint32_t sender = message.from.sin_addr.s_addr;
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
    std::memcpy(&innerDestination, inner.data() + 16, sizeof innerDestination);
    if (uint8_t(inner[9]) != IPPROTO_ICMP || innerDestination != echo.destination ||
        inner.size() < innerHeaderSize + IcmpHeaderSize)
        return std::nullopt;
    const QByteArrayView quoted = inner.sliced(innerHeaderSize);
    if (uint8_t(quoted[0]) != EchoRequestType || Identifier(quoted) != echo.id || Sequence(quoted) != echo.sequence)
        return std::nullopt;
    return Answer(StatusOfIcmpError(type, uint8_t(icmp[1])), sender, echo, message);
}

// Reads everything queued on the socket; returns the answer to `echo` if it is among
// it. Messages for other requests, and answers later than the wait allows, are dropped.
std::optional<EchoOutcome> ReadAnswer(int fd, const PendingEcho &echo, bool &localFailure, int32_t &localStatus)
{
    Received message;
    const auto inTime = [&](const std::optional<EchoOutcome> &outcome) {
        return outcome && outcome->roundTripMs <= echo.timeout.count();
    };
    if (echo.kind == IcmpSocketKind::Datagram) {
        while (Receive(fd, MSG_ERRQUEUE, message)) {
            auto outcome = MatchDatagramError(echo, message, localFailure, localStatus);
            if (inTime(outcome))
                return outcome;
        }
    }
    while (Receive(fd, 0, message)) {
        auto outcome = echo.kind == IcmpSocketKind::Datagram ? MatchDatagramReply(echo, message)
                                                             : MatchRawPacket(echo, message);
        if (inTime(outcome))
            return outcome;
    }
    return std::nullopt;
}

EchoOutcome Unanswered(int32_t status) { return EchoOutcome{false, status, 0, 0, {}}; }

} // namespace

int32_t StatusOfIcmpError(int type, int code)
{
    switch (type) {
    case TimeExceededType:
        return code == 0 ? IpStatus::TtlExpiredTransit
                         : code == 1 ? IpStatus::TtlExpiredReassem : IpStatus::GeneralFailure;
    case DestUnreachableType:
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

std::optional<IcmpHandle> IcmpHandle::Open()
{
    if (auto handle = Open(IcmpSocketKind::Datagram))
        return handle;
    return Open(IcmpSocketKind::Raw);
}

std::optional<IcmpHandle> IcmpHandle::Open(IcmpSocketKind kind)
{
    const SocketFd probe(OpenSocket(kind));
    if (!probe.IsOpen())
        return std::nullopt;
    return IcmpHandle(kind);
}

EchoOutcome IcmpHandle::SendEcho(uint32_t destination, QByteArrayView payload, int ttl, milliseconds timeout,
                                 const WaitCallback &whileWaiting)
{
    const SocketFd socket(OpenSocket(kind));
    if (!socket.IsOpen())
        return Unanswered(StatusOfLocalError(errno));
    if (!PrepareSocket(socket.Get(), kind, ttl))
        return Unanswered(StatusOfLocalError(errno));

    PendingEcho echo{kind, destination, 0, nextSequence++, timeout, {}, {}};
    if (kind == IcmpSocketKind::Raw)
        echo.id = uint16_t(QRandomGenerator::global()->bounded(1, 0x10000));
    const QByteArray request = EchoRequest(echo.id, echo.sequence, payload);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = destination;
    ::clock_gettime(CLOCK_REALTIME, &echo.sentWallTime);
    echo.sentAt = Clock::now();
    if (::sendto(socket.Get(), request.data(), size_t(request.size()), 0, reinterpret_cast<sockaddr *>(&to),
                 sizeof to) < 0)
        return Unanswered(StatusOfLocalError(errno));

    // One deadline; wait in slices when the caller wants its turn in between.
    const Clock::time_point deadline = echo.sentAt + timeout;
    for (;;) {
        const auto left = std::max(milliseconds(0), ceil<milliseconds>(deadline - Clock::now()));
        const auto wait = whileWaiting ? std::min(left, WaitSlice) : left;
        pollfd poller{socket.Get(), POLLIN, 0};
        const int ready = ::poll(&poller, 1, int(wait.count()));
        if (ready < 0 && errno != EINTR)
            return Unanswered(StatusOfLocalError(errno));
        if (ready > 0) {
            bool localFailure = false;
            int32_t localStatus = IpStatus::GeneralFailure;
            if (auto answer = ReadAnswer(socket.Get(), echo, localFailure, localStatus))
                return *answer;
            if (localFailure)
                return Unanswered(localStatus);
        }
        if (Clock::now() >= deadline)
            return Unanswered(IpStatus::ReqTimedOut);
        if (whileWaiting && !whileWaiting())
            return Unanswered(IpStatus::ReqTimedOut);
    }
}
