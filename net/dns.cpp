#include "dns.h"

#include "messages.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

bool StartSockets()
{
    return true;
}

void StopSockets()
{
}

uint32_t AddressFromText(const QString &text)
{
    return ::inet_addr(text.toLocal8Bit().constData());
}

std::optional<QString> ResolveHostName(const HostAddress &address)
{
    sockaddr_storage host{};
    const socklen_t length = address.ToSockaddr(host);
    char name[NI_MAXHOST] = {};
    // NI_NAMEREQD: without it an address that has no name "resolves" to itself.
    if (::getnameinfo(reinterpret_cast<const sockaddr *>(&host), length, name, sizeof name, nullptr, 0,
                      NI_NAMEREQD) != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(name);
}

QString LookupHostName(QString address)
{
    if (!StartSockets()) {
        ShowMessage(Msg::SocketsInitFailed, AppTitle, StylePlain);
        return address;
    }
    const std::optional<HostAddress> value = ParseHostAddress(address);
    if (!value) {
        ShowMessage(Msg::NotNumericIp, AppTitle, StylePlain);
        StopSockets();
        return address;
    }
    const std::optional<QString> hostName = ResolveHostName(*value);
    if (!hostName) {
        ShowMessage(Msg::CantResolveIp, AppTitle, StylePlain);
        StopSockets();
        return address;
    }
    StopSockets();
    return *hostName;
}
