// The scope of an address, from the address alone.

#include "addressscope.h"

#include <gtest/gtest.h>

namespace {

struct ScopeCase {
    const char *address;
    const char *scope; // "" for a text that is not an address
};

// The edges of each range, and addresses just outside them.
constexpr ScopeCase ScopeCases[] = {
    {"8.8.8.8", "public"},
    {"9.255.255.255", "public"},
    {"10.0.0.0", "private"},
    {"10.255.255.255", "private"},
    {"11.0.0.0", "public"},
    {"172.15.255.255", "public"},
    {"172.16.0.1", "private"},
    {"172.31.255.255", "private"},
    {"172.32.0.0", "public"},
    {"192.168.1.10", "private"},
    {"192.169.0.1", "public"},
    {"127.0.0.1", "loopback"},
    {"127.255.255.254", "loopback"},
    {"169.254.10.20", "link-local"},
    {"169.255.0.1", "public"},
    {"224.0.0.251", "multicast"},
    {"239.255.255.250", "multicast"},
    {"255.255.255.255", "broadcast"},
    {"255.255.255.254", "reserved"},
    {"240.0.0.1", "reserved"},
    {"0.0.0.0", "reserved"},
    {"192.0.0.9", "reserved"},
    {"198.18.0.1", "reserved"},
    {"198.19.255.255", "reserved"},
    {"198.20.0.0", "public"},
    {"192.0.2.1", "documentation"},
    {"192.0.3.1", "public"},
    {"198.51.100.200", "documentation"},
    {"203.0.113.7", "documentation"},
    {"203.0.114.7", "public"},
    {"100.64.0.1", "shared"},
    {"100.127.255.255", "shared"},
    {"100.128.0.0", "public"},
    {"100.63.255.255", "public"},
    // IPv6, short and in the kernel's full form.
    {"2606:4700::1111", "public"},
    {"2a00:1450:4001:80b::200e", "public"},
    {"2001:db8::1", "documentation"},
    {"2001:0db8:0000:0000:0000:0000:0000:0001", "documentation"},
    {"2001:0DB8:00ff:0000:0000:0000:0000:0001", "documentation"},
    {"2001:0db9:0000:0000:0000:0000:0000:0001", "public"},
    {"2001:0000:4136:e378:8000:63bf:3fff:fdd2", "reserved"}, // 2001::/23
    {"2001:01ff:ffff::1", "reserved"},
    {"2001:0200::1", "public"},
    {"3fff:0fff::1", "documentation"},
    {"3fff:1000::1", "public"},
    {"::1", "loopback"},
    {"0000:0000:0000:0000:0000:0000:0000:0001", "loopback"},
    {"::", "reserved"},
    {"fe80::1", "link-local"},
    {"fe80:0000:0000:0000:0202:b3ff:fe1e:8329", "link-local"},
    {"febf::1", "link-local"},
    {"fec0::1", "reserved"},
    {"fc00::1", "private"},
    {"fd12:3456:789a::1", "private"},
    {"ff02::1", "multicast"},
    {"ff02:0000:0000:0000:0000:0000:0000:00fb", "multicast"},
    {"2002:c000:0204::1", "reserved"},
    {"4000::1", "reserved"},
    // An IPv4 address in IPv6 form is the IPv4 address.
    {"::ffff:192.168.0.1", "private"},
    {"::ffff:8.8.4.4", "public"},
    // Cells as cut from a line: spaces around an address do not matter.
    {"  10.1.2.3 ", "private"},
    {"\t2001:db8::5", "documentation"},
    // Not addresses.
    {"", ""},
    {"   ", ""},
    {"*", ""},
    {"256.1.1.1", ""},
    {"10.1.2", ""},
    {"2001:db8::1::2", ""},
    {"192.0.2.1:80", ""},
    {"host.example", ""},
    {"2001:0db8:0000:0000:0000:0000:0000:0000:0001", ""},
};

TEST(AddressScope, EachRangeAndItsEdges)
{
    // The string_view makes this a comparison of text, not of pointers. An EXPECT lets the loop go
    // on after a mismatch, and the quotes in the message make spaces and empty texts visible.
    for (const ScopeCase &c : ScopeCases)
        EXPECT_EQ(ScopeName(ScopeOf(c.address)), std::string_view(c.scope)) << "address \"" << c.address << "\"";
}

TEST(AddressScope, LongAndShortFormsReadAlike)
{
    // The same address with its zeros written out and left out; both must give equal values, or
    // one host would count as two.
    const auto full = ReadIpAddress("2001:0db8:0000:0000:0000:ff00:0042:8329");
    const auto shortForm = ReadIpAddress("2001:db8::ff00:42:8329");
    ASSERT_TRUE(full && shortForm);
    EXPECT_EQ(*full, *shortForm);
    EXPECT_EQ(full->family, IpAddress::V6);
    // The bytes stand in the order written: 0x20 is the first half of "2001" and 0x29 the last
    // half of "8329".
    EXPECT_EQ(full->bytes[0], 0x20);
    EXPECT_EQ(full->bytes[15], 0x29);

    const auto mapped = ReadIpAddress("::ffff:198.51.100.7");
    const auto plain = ReadIpAddress("198.51.100.7");
    ASSERT_TRUE(mapped && plain);
    EXPECT_EQ(*mapped, *plain);
    EXPECT_EQ(mapped->family, IpAddress::V4);
}

} // namespace
