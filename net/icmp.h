#pragma once

#include "hostaddress.h"

#include <QByteArray>
#include <QByteArrayView>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

// Outcome codes of an echo request, numbered as the status texts know them.
namespace IpStatus {
inline constexpr int32_t Success = 0;
inline constexpr int32_t BufTooSmall = 11001;
inline constexpr int32_t DestNetUnreachable = 11002;
inline constexpr int32_t DestHostUnreachable = 11003;
inline constexpr int32_t DestProtUnreachable = 11004;
inline constexpr int32_t DestPortUnreachable = 11005;
inline constexpr int32_t NoResources = 11006;
inline constexpr int32_t PacketTooBig = 11009;
inline constexpr int32_t ReqTimedOut = 11010;
inline constexpr int32_t BadRoute = 11012;
inline constexpr int32_t TtlExpiredTransit = 11013;
inline constexpr int32_t TtlExpiredReassem = 11014;
inline constexpr int32_t ParamProblem = 11015;
inline constexpr int32_t SourceQuench = 11016;
inline constexpr int32_t BadDestination = 11018;
inline constexpr int32_t GeneralFailure = 11050;
} // namespace IpStatus

// The status of an ICMP error message (type and code as received) that quotes our request.
int32_t StatusOfIcmpError(int type, int code);
// The same for an ICMPv6 error message.
int32_t StatusOfIcmp6Error(int type, int code);
// True for the statuses of a router or host saying that the destination cannot be reached.
bool IsUnreachableStatus(int32_t status);
// The status of a request that failed on this machine (errno of the send or a local error).
int32_t StatusOfLocalError(int error);

// What one echo request brought back.
struct EchoOutcome {
    // True when an ICMP answer to this very request arrived: an echo reply or an error about it.
    bool answered = false;
    int32_t status = IpStatus::ReqTimedOut;
    // The IPv4 host that answered, network byte order; 0 without an answer or for IPv6.
    uint32_t address = 0;
    // The host that answered, of either family; meaningful only with `answered`.
    HostAddress from;
    // Milliseconds from sending to the answer's arrival, truncated.
    int32_t roundTripMs = 0;
    // The data echoed back by a reply; empty for errors.
    QByteArray data;
};

// Called again and again while an echo waits for its answer (every few milliseconds).
// Returning false abandons the wait: the echo then ends unanswered.
using WaitCallback = std::function<bool()>;

enum class IcmpSocketKind {
    Datagram, // unprivileged ICMP socket, allowed by net.ipv4.ping_group_range
    Raw,      // needs CAP_NET_RAW
};

// The right to send echo requests. Opening it checks which ICMP socket this process
// may use; every echo then runs on a fresh socket of that kind, so no answer or error
// of one echo can ever be taken for that of another.
class IcmpHandle {
public:
    // The datagram socket where the system allows it, the raw socket otherwise;
    // nothing when this process may open neither. ICMPv6 sockets for IPv6.
    static std::optional<IcmpHandle> Open(HostAddress::Family family = HostAddress::Family::V4);
    // Only the given kind (tests use it to run both code paths).
    static std::optional<IcmpHandle> Open(IcmpSocketKind kind, HostAddress::Family family = HostAddress::Family::V4);

    IcmpSocketKind Kind() const { return kind; }
    HostAddress::Family AddressFamily() const { return family; }

    // Sends one echo request carrying `payload` to `destination` (network byte order)
    // and waits at most `timeout` for the answer. `ttl` 1..255 limits the hops; 0 keeps
    // the system's default. Without `whileWaiting` the call blocks for the whole wait.
    EchoOutcome SendEcho(uint32_t destination, QByteArrayView payload, int ttl,
                         std::chrono::milliseconds timeout, const WaitCallback &whileWaiting = {});
    // The same for an address of the handle's family (the hop limit stands for the TTL in IPv6).
    EchoOutcome SendEcho(const HostAddress &destination, QByteArrayView payload, int ttl,
                         std::chrono::milliseconds timeout, const WaitCallback &whileWaiting = {});

private:
    IcmpHandle(IcmpSocketKind kind, HostAddress::Family family) : kind(kind), family(family) {}

    IcmpSocketKind kind;
    HostAddress::Family family;
    uint16_t nextSequence = 1;
};
