#pragma once

#include "reverseresolver.h"

#include <chrono>
#include <memory>
#include <thread>

// Reverse lookups through c-ares, on one thread of its own that waits on the sockets of
// every query in flight at once. As the system resolver does, it takes a name from
// /etc/hosts first, then asks the servers of /etc/resolv.conf. Each query has a channel
// of its own, made from resolv.conf as it is then: a changed file counts from the next
// lookup on, and cancelling a query closes its socket, so that an answer coming after
// that is never read.
class AresResolver final : public ReverseResolver {
public:
    // Each server gets this long to answer before the query is sent again. Two tries make
    // one lost datagram cost 2.5 s rather than the lookup; the caller's deadline (the
    // lookup service's 5 s) ends what the tries leave.
    static constexpr std::chrono::milliseconds TryTimeout{2500};
    static constexpr int Tries = 2;

    AresResolver();
    // Cancels what still runs (no `done` runs after this) and joins the thread.
    ~AresResolver() override;
    AresResolver(const AresResolver &) = delete;
    AresResolver &operator=(const AresResolver &) = delete;

    void Start(quint64 id, const HostAddress &address, Done done) override;
    void Cancel(quint64 id) override;

    // Lookups started whose query has not yet ended (answered, failed or cancelled).
    int Running() const;

private:
    struct Loop;
    std::unique_ptr<Loop> loop_;
    std::thread thread_;
};
