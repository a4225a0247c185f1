/*
 * Gives network tests the lab's addresses and some control over its DNS server. LabFromEnvironment
 * reads the addresses from environment variables, but only after finding the client address on a
 * local interface. DnsServerPause stops and continues the server by signals for the span of a
 * scope, and LabBulkHosts reads address and name pairs from a list file.
 */
#include "netlab_env.h"

#include <QFile>
#include <QtGlobal>

#include <csignal>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

namespace {

bool IsLocalAddress(const QString &address)
{
    in_addr wanted{};
    // Text that is not a dotted IPv4 address, including an empty one, counts as not local.
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &wanted) != 1)
        return false;
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (const ifaddrs *entry = list; entry && !found; entry = entry->ifa_next) {
        // An interface can be listed without an address, so the pointer is tested first, and the
        // family before the cast. Both sides of the comparison are in network byte order.
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET)
            found = reinterpret_cast<const sockaddr_in *>(entry->ifa_addr)->sin_addr.s_addr == wanted.s_addr;
    }
    ::freeifaddrs(list);
    return found;
}

QString Variable(const char *name) { return qEnvironmentVariable(name); }

} // namespace

std::optional<LabAddresses> LabFromEnvironment(QString &whyNot)
{
    LabAddresses lab;
    lab.target = Variable("NETLAB_TARGET");
    lab.client = Variable("NETLAB_CLIENT");
    if (lab.target.isEmpty() || lab.client.isEmpty()) {
        whyNot = QStringLiteral("NETLAB_TARGET is not set: run inside the lab (tests/netlab/lab.sh exec, as root)");
        return std::nullopt;
    }
    // Variables can be set outside the lab too, so their presence alone proves nothing.
    if (!IsLocalAddress(lab.client)) {
        whyNot = QStringLiteral("not inside the lab's client namespace (%1 is no local address)").arg(lab.client);
        return std::nullopt;
    }
    // From here on a missing variable is no error: its field just stays empty.
    lab.hop1 = Variable("NETLAB_HOP1");
    lab.hop1Name = Variable("NETLAB_HOP1_NAME");
    lab.hop2 = Variable("NETLAB_HOP2");
    lab.hop2Name = Variable("NETLAB_HOP2_NAME");
    lab.targetName = Variable("NETLAB_TARGET_NAME");
    lab.unnamed = Variable("NETLAB_UNNAMED");
    lab.netUnreach = Variable("NETLAB_NET_UNREACH");
    lab.hostUnreach = Variable("NETLAB_HOST_UNREACH");
    lab.prohibited = Variable("NETLAB_PROHIBITED");
    lab.silent = Variable("NETLAB_SILENT");
    lab.slowNet = Variable("NETLAB_SLOW_NET");
    lab.broadcast = Variable("NETLAB_BROADCAST");
    lab.dnsPidFile = Variable("NETLAB_DNS_PIDFILE");
    lab.hop1v6 = Variable("NETLAB_HOP1_6");
    lab.hop2v6 = Variable("NETLAB_HOP2_6");
    lab.target6 = Variable("NETLAB_TARGET6");
    lab.unnamed6 = Variable("NETLAB_UNNAMED6");
    lab.netUnreach6 = Variable("NETLAB_NET_UNREACH6");
    lab.prohibited6 = Variable("NETLAB_PROHIBITED6");
    lab.silent6 = Variable("NETLAB_SILENT6");
    return lab;
}

DnsServerPause::DnsServerPause(const QString &pidFile)
{
    QFile file(pidFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    bool ok = false;
    const int pid = QString::fromLatin1(file.readAll()).trimmed().toInt(&ok);
    // The lower bound matters because kill treats small values specially: 0 signals the caller's
    // own process group, -1 every process it may signal, and 1 is init. pid_ is set only once the
    // signal was sent, so the destructor continues only a process stopped here.
    if (ok && pid > 1 && ::kill(pid, SIGSTOP) == 0)
        pid_ = pid;
}

DnsServerPause::~DnsServerPause()
{
    if (pid_ > 0)
        ::kill(pid_, SIGCONT);
}

QList<LabHost> LabBulkHosts(qsizetype count)
{
    // The lab writes its list as "address name" lines.
    QList<LabHost> hosts;
    QFile file(qEnvironmentVariable("NETLAB_BULK_HOSTS"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return hosts;
    // Counts accepted pairs, not lines, so a skipped line does not use up the count.
    while (hosts.size() < count && !file.atEnd()) {
        const QStringList parts = QString::fromLatin1(file.readLine()).simplified().split(QLatin1Char(' '));
        // A blank line yields one empty part and is skipped.
        if (parts.size() == 2)
            hosts.append({parts[0], parts[1]});
    }
    return hosts;
}
