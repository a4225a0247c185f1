#pragma once

#include <QList>
#include <QString>

#include <optional>

// The addresses of the namespace lab, for tests that run inside its client namespace
// (tests/netlab/lab.sh exec puts them into the environment).
struct LabAddresses {
    QString client;
    QString hop1, hop1Name;
    QString hop2, hop2Name;
    QString target, targetName;
    QString unnamed;      // answers echo requests, has no name
    QString netUnreach;   // the first router has no route: net unreachable
    QString hostUnreach;  // unreachable route on the second router
    QString prohibited;   // prohibit route on the second router
    QString silent;       // black hole: never answers
    QString slowNet;      // first three octets; .N answers after N*10 ms
    QString broadcast;    // the client link's broadcast address
    QString dnsPidFile;   // the lab's DNS server's PID file
    // The same hosts over IPv6.
    QString hop1v6, hop2v6, target6, unnamed6, netUnreach6, prohibited6, silent6;
};

// The lab's addresses, or nothing with the reason in `whyNot` when this process is not
// inside the lab. Having the client address on a local interface is the proof: only
// then can no probe to a lab address leave this machine.
std::optional<LabAddresses> LabFromEnvironment(QString &whyNot);

// In a QtTest class's initTestCase: the lab's addresses into `lab`, or the
// whole class skipped with the reason when this process is not inside the lab.
#define FWLOG_QSKIP_OUTSIDE_LAB(lab)                                                                                 \
    do {                                                                                                            \
        QString whyNot;                                                                                             \
        lab = LabFromEnvironment(whyNot);                                                                           \
        if (!lab)                                                                                                   \
            QSKIP(qPrintable("namespace lab not available: " + whyNot));                                            \
    } while (false)

// Holds the lab's DNS server stopped (SIGSTOP) for as long as it lives: queries reach it
// and wait unanswered, as with a server that has gone silent. It continues on destruction.
class DnsServerPause {
public:
    explicit DnsServerPause(const QString &pidFile);
    ~DnsServerPause();
    DnsServerPause(const DnsServerPause &) = delete;
    DnsServerPause &operator=(const DnsServerPause &) = delete;
    bool IsPaused() const { return pid_ > 0; }

private:
    int pid_ = 0;
};

// An address of the lab's DNS server with its name (no host answers at it).
struct LabHost {
    QString address;
    QString name;
};
// The first `count` of the lab's 10,000 bulk names (fewer when the lab has no list).
QList<LabHost> LabBulkHosts(qsizetype count);
