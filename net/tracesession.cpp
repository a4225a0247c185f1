/*
 * Runs a trace as a chain of single probes: SendProbe starts one in the background, and ProbeDone
 * decides from its outcome whether to retry, take the next TTL or end. Signal handlers may call
 * Stop, so running_ is tested again after an emit before the chain goes on. Nothing clears the
 * cancel flag, so a session serves one trace.
 */
#include "tracesession.h"

#include "background.h"
#include "tracert.h"

TraceSession::TraceSession(const IcmpHandle &handle, const Settings &settings, QObject *parent)
    : QObject(parent), handle_(handle), settings_(settings), cancelled_(std::make_shared<std::atomic<bool>>(false))
{
}

TraceSession::~TraceSession()
{
    cancelled_->store(true); // the probe under way gives up; its outcome dies with the session
}

void TraceSession::Start()
{
    running_ = true;
    ttl_ = 1;
    attempt_ = 1;
    silentHops_ = 0;
    SendProbe();
}

void TraceSession::Stop()
{
    running_ = false;
    cancelled_->store(true); // the waiting probe gives up within a few milliseconds
}

void TraceSession::SendProbe()
{
    emit probing(ttl_, attempt_);
    if (!running_)
        return;
    // The probe works on copies and touches no member, since the session may be gone while it
    // waits; the shared pointer keeps the flag alive.
    auto probe = [handle = handle_, settings = settings_, ttl = ttl_, cancelled = cancelled_]() mutable {
        const QByteArray payload(settings.payloadLength, 'a');
        return handle.SendEcho(settings.destination, payload, ttl, settings.probeTimeout,
                               [&cancelled] { return !cancelled->load(); });
    };
    RunInBackground(QThreadPool::globalInstance(), this, std::move(probe),
                    [this](const EchoOutcome &outcome) { ProbeDone(outcome); });
}

void TraceSession::ProbeDone(const EchoOutcome &outcome)
{
    if (!running_)
        return;
    if (outcome.answered) {
        silentHops_ = 0;
        emit hopAnswered(ttl_, outcome.roundTripMs, outcome.from.Text(), outcome.status);
        if (!running_)
            return; // the owner saw its target
        if (IsUnreachableStatus(outcome.status))
            return End(TraceEnd::Unreachable, outcome.status);
        return NextTtl();
    }
    // Only a timeout earns another try; any other status without an answer ends the trace.
    if (outcome.status != IpStatus::ReqTimedOut)
        return End(TraceEnd::Refused, outcome.status);
    if (attempt_ < ProbesPerHop) {
        ++attempt_;
        return SendProbe();
    }
    emit hopSilent(ttl_);
    if (!running_)
        return;
    // With TTLs 4 to 13 silent, the count reaches 10 at TTL 13; an answer in between would restart
    // it from 0.
    if (++silentHops_ == SilentHopsBeforeGivingUp)
        return End(TraceEnd::SilentHops, outcome.status);
    NextTtl();
}

void TraceSession::NextTtl()
{
    // Tested before the increment, so no probe goes out with TTL 256.
    if (ttl_ == MaxHops)
        return End(TraceEnd::OutOfHops, IpStatus::TtlExpiredTransit);
    ++ttl_;
    attempt_ = 1;
    SendProbe();
}

void TraceSession::End(TraceEnd how, int status)
{
    // Stopping first makes IsRunning false by the time handlers of ended run.
    Stop();
    emit ended(how, status);
}
