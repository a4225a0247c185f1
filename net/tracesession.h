#pragma once

#include "hostaddress.h"
#include "icmp.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

// How a trace ended by itself (a trace that reached its target, or that the user
// stopped, is ended by its owner through Stop).
enum class TraceEnd {
    Unreachable, // a router or the target said the destination cannot be reached
    Refused,     // this machine refused to send the probe (a broadcast address, no route)
    SilentHops,  // too many TTLs in a row without any answer
    OutOfHops,   // the last TTL was probed without reaching the target
};

// One trace route: probes with a growing TTL, each sent and awaited on a worker thread,
// the outcomes reported on the thread that owns the session. A TTL without an answer is
// probed up to three times. Only one probe is ever on the wire, and none follows Stop.
class TraceSession : public QObject {
    Q_OBJECT
public:
    struct Settings {
        HostAddress destination;
        int payloadLength = 32;
        std::chrono::milliseconds probeTimeout{2400};
    };

    TraceSession(const IcmpHandle &handle, const Settings &settings, QObject *parent = nullptr);
    ~TraceSession() override;

    // Sends the first probe.
    void Start();
    // Ends the trace at once: the probe under way is abandoned and nothing more is reported.
    // Safe to call from the handlers of the signals below.
    void Stop();
    bool IsRunning() const { return running_; }

signals:
    // A probe is about to go out: the TTL and the try (1 to 3).
    void probing(int ttl, int attempt);
    // A probe was answered; the owner may Stop the trace here (the target was reached).
    void hopAnswered(int ttl, int roundTripMs, const QString &from, int status);
    // Every try of this TTL went unanswered.
    void hopSilent(int ttl);
    // The trace ended by itself; `status` is the answer's or the refused send's status.
    void ended(TraceEnd how, int status);

private:
    void SendProbe();
    void ProbeDone(const EchoOutcome &outcome);
    void NextTtl();
    void End(TraceEnd how, int status);

    IcmpHandle handle_;
    Settings settings_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    bool running_ = false;
    int ttl_ = 1;
    int attempt_ = 1;
    int silentHops_ = 0;
};
