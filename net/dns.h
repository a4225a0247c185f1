#pragma once

#include <QString>

#include <cstdint>

// The network tools start the socket service before each operation and stop it after.
// Linux needs no such service: starting always succeeds and stopping has nothing to undo.
bool StartSockets();
void StopSockets();

// The address that a text names, in network byte order, by the system's inet_addr rule
// (one to four dot-separated parts, decimal, octal or hex). INADDR_NONE (all ones) when
// the text is not a numeric address; 255.255.255.255 gives the same value.
uint32_t AddressFromText(const QString &text);

// Whether the text is an IPv6 address (as netfilter and Windows Firewall logs write them).
bool IsIpv6Address(const QString &text);

// The host name of an IPv4 or IPv6 address text by a reverse lookup through the system
// resolver. On failure it says why in a message box and returns the text unchanged.
QString LookupHostName(QString address);
