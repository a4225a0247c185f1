/*
 * Turns address texts into numbers or host names with blocking calls. LookupHostName parses the
 * text and passes the address to ResolveHostName, which makes a resolver for that call and waits
 * on a future until the answer or the timeout comes.
 */
#include "dns.h"

#include "aresresolver.h"
#include "messages.h"

#include <arpa/inet.h>

#include <future>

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

std::optional<QString> ResolveHostName(const HostAddress &address, std::chrono::milliseconds timeout)
{
    std::promise<ReverseAnswer> answer; // declared first: it outlives the resolver's thread
    std::future<ReverseAnswer> answered = answer.get_future();
    AresResolver resolver;
    // One query per resolver, so a fixed id cannot clash. A promise takes a single value: a second
    // set_value would throw.
    resolver.Start(1, address, [&answer](const ReverseAnswer &reply) { answer.set_value(reply); });
    if (answered.wait_for(timeout) != std::future_status::ready)
        return std::nullopt; // the resolver's end cancels the query
    return answered.get().name;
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
    // Called without a timeout, so the declared default of 5000 ms bounds this wait.
    const std::optional<QString> hostName = ResolveHostName(*value);
    if (!hostName) {
        ShowMessage(Msg::CantResolveIp, AppTitle, StylePlain);
        StopSockets();
        return address;
    }
    StopSockets();
    return *hostName;
}
