#pragma once

#include "hostaddress.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

// The network tools start the socket service before each operation and stop it after.
// Linux needs no such service: starting always succeeds and stopping has nothing to undo.
bool StartSockets();
void StopSockets();

// The address that a text names, in network byte order, by the system's inet_addr rule
// (one to four dot-separated parts, decimal, octal or hex). INADDR_NONE (all ones) when
// the text is not a numeric address; 255.255.255.255 gives the same value.
uint32_t AddressFromText(const QString &text);

// The name of an address by a reverse lookup through the resolver the windows use
// (AresResolver); nothing when it has none or no answer came within `timeout`. Blocks
// until then: call it off the window's thread.
std::optional<QString> ResolveHostName(const HostAddress &address,
                                       std::chrono::milliseconds timeout = std::chrono::milliseconds{5000});

// The host name of an address text by a blocking reverse lookup. On failure it says why
// in a message box and returns the text unchanged. The windows use LookupService instead.
QString LookupHostName(QString address);
