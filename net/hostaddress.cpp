/*
 * Converts addresses between text, the HostAddress value and the socket structures of the system.
 * Bytes stay in network order throughout, so no conversion here swaps them.
 */
#include "hostaddress.h"

#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>

HostAddress HostAddress::FromV4(uint32_t networkOrder)
{
    HostAddress address;
    address.v4 = networkOrder;
    return address;
}

// The caller must supply 16 readable bytes; v4 stays 0 and takes no part in comparing V6
// addresses.
HostAddress HostAddress::FromV6(const void *sixteenBytes)
{
    HostAddress address;
    address.family = Family::V6;
    std::memcpy(address.v6.data(), sixteenBytes, address.v6.size());
    return address;
}

QString HostAddress::Text() const
{
    char text[INET6_ADDRSTRLEN] = {};
    if (IsV6()) {
        ::inet_ntop(AF_INET6, v6.data(), text, sizeof text);
    } else {
        in_addr value{};
        value.s_addr = v4;
        ::inet_ntop(AF_INET, &value, text, sizeof text);
    }
    return QString::fromLatin1(text);
}

socklen_t HostAddress::ToSockaddr(sockaddr_storage &out) const
{
    // Clearing the whole structure sets the port to 0, and for IPv6 the flow label and scope id
    // too.
    out = {};
    if (IsV6()) {
        auto *six = reinterpret_cast<sockaddr_in6 *>(&out);
        six->sin6_family = AF_INET6;
        std::memcpy(&six->sin6_addr, v6.data(), v6.size());
        return sizeof(sockaddr_in6);
    }
    auto *four = reinterpret_cast<sockaddr_in *>(&out);
    four->sin_family = AF_INET;
    four->sin_addr.s_addr = v4;
    return sizeof(sockaddr_in);
}

std::optional<HostAddress> ParseHostAddress(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    if (text.contains(QLatin1Char(':'))) {
        in6_addr six{};
        if (::inet_pton(AF_INET6, bytes.constData(), &six) != 1)
            return std::nullopt;
        return HostAddress::FromV6(&six);
    }
    // Short forms count as well: "10.1" has two parts and gives 10.0.0.1.
    const uint32_t four = ::inet_addr(bytes.constData());
    if (four == INADDR_NONE)
        return std::nullopt;
    return HostAddress::FromV4(four);
}
