#pragma once

#include <QtGlobal>

// How a line's first character and its protocol word count.
enum class LineType : quint8 { Other, Deny, Permit };
enum class LineProtocol : quint8 { None, UDP, ICMP, TCP };

// Request counts of one load. 64-bit, so a log of any size counts without overflow.
struct RequestCounters {
    qint64 NbPermit = 0;
    qint64 NbDeny = 0;
    qint64 NbTCP = 0;
    qint64 NbUDP = 0;
    qint64 NbICMP = 0;

    // Permitted plus denied requests (not the sum of the protocol counts).
    qint64 total() const { return NbPermit + NbDeny; }

    void add(LineType type, LineProtocol protocol)
    {
        NbDeny += type == LineType::Deny;
        NbPermit += type == LineType::Permit;
        NbUDP += protocol == LineProtocol::UDP;
        NbICMP += protocol == LineProtocol::ICMP;
        NbTCP += protocol == LineProtocol::TCP;
    }

    void add(const RequestCounters &other)
    {
        NbPermit += other.NbPermit;
        NbDeny += other.NbDeny;
        NbTCP += other.NbTCP;
        NbUDP += other.NbUDP;
        NbICMP += other.NbICMP;
    }

    void subtract(const RequestCounters &other)
    {
        NbPermit -= other.NbPermit;
        NbDeny -= other.NbDeny;
        NbTCP -= other.NbTCP;
        NbUDP -= other.NbUDP;
        NbICMP -= other.NbICMP;
    }

    friend bool operator==(const RequestCounters &, const RequestCounters &) = default;
};
