/*
 * Turns the text of a log cell into address bytes and tells what kind of network those bytes
 * belong to. A cell is trimmed and parsed into an IpAddress, whose family then picks one of two
 * range tables, and the first row that holds the address gives the scope. An IPv4 address written
 * in IPv6 form is folded to its four bytes while being read, so the IPv4 table judges it. Text
 * that does not parse ends as Unknown.
 */
#include "addressscope.h"

#include <arpa/inet.h>
#include <cstring>

namespace {

struct ScopeRange {
    std::array<unsigned char, 16> prefix;
    int bits;
    AddressScope scope;
};

using S = AddressScope;

// Ranges of the IANA special-purpose registries; the first that holds an
// address decides, so a narrower range comes before the wider one around it.
constexpr ScopeRange V4Ranges[] = {
    {{255, 255, 255, 255}, 32, S::Broadcast},
    {{0}, 8, S::Reserved}, // "this network"
    {{10}, 8, S::Private},
    {{100, 64}, 10, S::Shared},
    {{127}, 8, S::Loopback},
    {{169, 254}, 16, S::LinkLocal},
    {{172, 16}, 12, S::Private},
    {{192, 0, 0}, 24, S::Reserved}, // protocol assignments
    {{192, 0, 2}, 24, S::Documentation},
    {{192, 31, 196}, 24, S::Reserved}, // AS112
    {{192, 52, 193}, 24, S::Reserved}, // AMT
    {{192, 88, 99}, 24, S::Reserved},  // 6to4 relays
    {{192, 168}, 16, S::Private},
    {{192, 175, 48}, 24, S::Reserved}, // direct delegation AS112
    {{198, 18}, 15, S::Reserved},      // benchmarking
    {{198, 51, 100}, 24, S::Documentation},
    {{203, 0, 113}, 24, S::Documentation},
    {{224}, 4, S::Multicast},
    {{240}, 4, S::Reserved},
};

// The 2001:, 2002: and 3fff: rows must stay above 2000::/3, which holds them all and would answer
// Public. The last row has 0 bits and so matches every address, which means an IPv6 address never
// reaches the Public fallback of FirstRangeHolding.
constexpr ScopeRange V6Ranges[] = {
    {{}, 128, S::Reserved}, // the unspecified address
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 128, S::Loopback},
    {{0x00, 0x64, 0xff, 0x9b}, 96, S::Reserved},       // IPv4/IPv6 translation
    {{0x00, 0x64, 0xff, 0x9b, 0x00, 0x01}, 48, S::Reserved},
    {{0x01, 0x00}, 64, S::Reserved},                   // discard-only
    {{0x20, 0x01, 0x0d, 0xb8}, 32, S::Documentation},
    {{0x20, 0x01, 0x00, 0x00}, 23, S::Reserved},       // protocol assignments
    {{0x20, 0x02}, 16, S::Reserved},                   // 6to4
    {{0x3f, 0xff, 0x00}, 20, S::Documentation},
    {{0x5f, 0x00}, 16, S::Reserved},                   // segment routing
    {{0xfc}, 7, S::Private},                           // unique local
    {{0xfe, 0x80}, 10, S::LinkLocal},
    {{0xff}, 8, S::Multicast},
    {{0x20}, 3, S::Public}, // global unicast
    {{}, 0, S::Reserved},   // not allocated for use
};

constexpr std::array<unsigned char, 12> MappedV4Prefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

template <size_t N> AddressScope FirstRangeHolding(const IpAddress &address, const ScopeRange (&ranges)[N])
{
    for (const ScopeRange &range : ranges) {
        if (address.within(range.prefix, range.bits))
            return range.scope;
    }
    return AddressScope::Public;
}

std::string_view TrimBlanks(std::string_view text)
{
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t") + 1 - begin);
}

} // namespace

bool IpAddress::within(const std::array<unsigned char, 16> &prefix, int bits) const
{
    const size_t whole = size_t(bits / 8);
    if (std::memcmp(bytes.data(), prefix.data(), whole) != 0)
        return false;
    const int rest = bits % 8;
    // Prefixes of whole bytes must return here: with 128 bits `whole` is 16, one past the last
    // byte.
    if (rest == 0)
        return true;
    // Keeps the leading `rest` bits of the next byte: for 172.16/12, rest is 4 and the mask 0xF0,
    // so a second byte of 31 (0x1F) matches 16 (0x10) while 32 (0x20) does not.
    const auto mask = static_cast<unsigned char>(0xFF << (8 - rest));
    return (bytes[whole] & mask) == (prefix[whole] & mask);
}

std::optional<IpAddress> ReadIpAddress(std::string_view text)
{
    text = TrimBlanks(text);
    char written[INET6_ADDRSTRLEN + 8]; // the kernel's full form is 39 characters
    if (text.empty() || text.size() >= sizeof written)
        return std::nullopt;
    // inet_pton needs a zero-terminated string, which a view does not promise, so the text is
    // copied; the size check above leaves room for the zero.
    std::memcpy(written, text.data(), text.size());
    written[text.size()] = '\0';
    IpAddress address;
    if (inet_pton(AF_INET, written, address.bytes.data()) == 1)
        return address;
    if (inet_pton(AF_INET6, written, address.bytes.data()) != 1)
        return std::nullopt;
    if (std::memcmp(address.bytes.data(), MappedV4Prefix.data(), MappedV4Prefix.size()) == 0) {
        std::memmove(address.bytes.data(), address.bytes.data() + 12, 4);
        std::memset(address.bytes.data() + 4, 0, 12);
        return address;
    }
    address.family = IpAddress::V6;
    return address;
}

AddressScope ScopeOf(const IpAddress &address)
{
    return address.family == IpAddress::V4 ? FirstRangeHolding(address, V4Ranges)
                                           : FirstRangeHolding(address, V6Ranges);
}

AddressScope ScopeOf(std::string_view text)
{
    const std::optional<IpAddress> address = ReadIpAddress(text);
    return address ? ScopeOf(*address) : AddressScope::Unknown;
}

std::string_view ScopeName(AddressScope scope)
{
    switch (scope) {
    case AddressScope::Unknown: return {};
    case AddressScope::Public: return "public";
    case AddressScope::Private: return "private";
    case AddressScope::Loopback: return "loopback";
    case AddressScope::LinkLocal: return "link-local";
    case AddressScope::Multicast: return "multicast";
    case AddressScope::Broadcast: return "broadcast";
    case AddressScope::Documentation: return "documentation";
    case AddressScope::Shared: return "shared";
    case AddressScope::Reserved: return "reserved";
    }
    return {};
}
