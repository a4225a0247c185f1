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

bool IsIpv6Address(const QString &text)
{
    in6_addr address{};
    return ::inet_pton(AF_INET6, text.trimmed().toLatin1().constData(), &address) == 1;
}

QString LookupHostName(QString address)
{
    if (!StartSockets()) {
        ShowMessage(Msg::SocketsInitFailed, AppTitle, StylePlain);
        return address;
    }
    sockaddr_storage host{};
    socklen_t hostLength = 0;
    if (in6_addr v6{}; ::inet_pton(AF_INET6, address.trimmed().toLatin1().constData(), &v6) == 1) {
        auto &host6 = reinterpret_cast<sockaddr_in6 &>(host);
        host6.sin6_family = AF_INET6;
        host6.sin6_addr = v6;
        hostLength = sizeof(sockaddr_in6);
    } else if (const uint32_t value = AddressFromText(address); value != INADDR_NONE) {
        auto &host4 = reinterpret_cast<sockaddr_in &>(host);
        host4.sin_family = AF_INET;
        host4.sin_addr.s_addr = value;
        hostLength = sizeof(sockaddr_in);
    } else {
        ShowMessage(Msg::NotNumericIp, AppTitle, StylePlain);
        StopSockets();
        return address;
    }
    char name[NI_MAXHOST] = {};
    // NI_NAMEREQD: without it an address that has no name "resolves" to itself.
    if (::getnameinfo(reinterpret_cast<const sockaddr *>(&host), hostLength, name, sizeof name, nullptr, 0,
                      NI_NAMEREQD) != 0) {
        ShowMessage(Msg::CantResolveIp, AppTitle, StylePlain);
        StopSockets();
        return address;
    }
    const QString hostName = QString::fromLocal8Bit(name);
    StopSockets();
    return hostName;
}
