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

QString LookupHostName(QString address)
{
    if (!StartSockets()) {
        ShowMessage(Msg::SocketsInitFailed, AppTitle, StylePlain);
        return address;
    }
    const uint32_t value = AddressFromText(address);
    if (value == INADDR_NONE) {
        ShowMessage(Msg::NotNumericIp, AppTitle, StylePlain);
        StopSockets();
        return address;
    }
    sockaddr_in host{};
    host.sin_family = AF_INET;
    host.sin_addr.s_addr = value;
    char name[NI_MAXHOST] = {};
    // NI_NAMEREQD: without it an address that has no name "resolves" to itself.
    if (::getnameinfo(reinterpret_cast<const sockaddr *>(&host), sizeof host, name, sizeof name, nullptr, 0,
                      NI_NAMEREQD) != 0) {
        ShowMessage(Msg::CantResolveIp, AppTitle, StylePlain);
        StopSockets();
        return address;
    }
    const QString hostName = QString::fromLocal8Bit(name);
    StopSockets();
    return hostName;
}
