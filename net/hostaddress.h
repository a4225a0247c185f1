#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

#include <sys/socket.h>

// An IPv4 or IPv6 address, as the network tools take it from a text.
struct HostAddress {
    enum class Family { V4, V6 };

    Family family = Family::V4;
    uint32_t v4 = 0;                 // network byte order
    std::array<uint8_t, 16> v6{};    // network byte order

    static HostAddress FromV4(uint32_t networkOrder);
    static HostAddress FromV6(const void *sixteenBytes);

    bool IsV6() const { return family == Family::V6; }
    // The dotted text of an IPv4 address ("10.0.0.1"), the shortest text of an IPv6 one ("fd00::1").
    QString Text() const;
    // The socket address for the calls of the system, port 0.
    socklen_t ToSockaddr(sockaddr_storage &out) const;

    friend bool operator==(const HostAddress &a, const HostAddress &b)
    {
        return a.family == b.family && (a.IsV6() ? a.v6 == b.v6 : a.v4 == b.v4);
    }
};

// The address a text names: a text with a colon is read as IPv6 (the system's inet_pton),
// any other by the system's inet_addr rule (one to four dot-separated parts, decimal, octal
// or hex), whose all-ones result counts as no address. Nothing when the text names none.
std::optional<HostAddress> ParseHostAddress(const QString &text);
