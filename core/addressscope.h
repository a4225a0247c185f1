#pragma once

#include <array>
#include <optional>
#include <string_view>

// An IPv4 or IPv6 address as 4 or 16 bytes in network order. An IPv4 address
// written in IPv6 form (::ffff:192.0.2.1) reads as the IPv4 address.
struct IpAddress {
    enum Family : unsigned char { V4, V6 };
    Family family = V4;
    std::array<unsigned char, 16> bytes{};

    // Does the address lie in `prefix`/`bits` (bytes of the same family)?
    bool within(const std::array<unsigned char, 16> &prefix, int bits) const;
    friend bool operator==(const IpAddress &, const IpAddress &) = default;
};

// Reads an address from a log cell: spaces and tabs around it are ignored, an
// IPv6 address may be short (2001:db8::1) or written in full as the kernel
// writes it (2001:0db8:0000:...). Nothing for any other text.
std::optional<IpAddress> ReadIpAddress(std::string_view text);

// What kind of network an address belongs to, told from the address alone.
enum class AddressScope : unsigned char {
    Unknown, // not an address
    Public,
    Private,       // 10/8, 172.16/12, 192.168/16, fc00::/7
    Loopback,      // 127/8, ::1
    LinkLocal,     // 169.254/16, fe80::/10
    Multicast,     // 224/4, ff00::/8
    Broadcast,     // 255.255.255.255
    Documentation, // 192.0.2/24, 198.51.100/24, 203.0.113/24, 2001:db8::/32, 3fff::/20
    Shared,        // 100.64/10, the carrier-grade NAT range
    Reserved,      // the other special-purpose ranges
};
inline constexpr int AddressScopeCount = 10;

AddressScope ScopeOf(const IpAddress &address);
AddressScope ScopeOf(std::string_view text);

// "public", "private", "loopback", "link-local", "multicast", "broadcast",
// "documentation", "shared", "reserved"; empty for Unknown.
std::string_view ScopeName(AddressScope scope);
