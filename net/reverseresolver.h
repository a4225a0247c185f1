#pragma once

#include "hostaddress.h"

#include <QString>

#include <functional>
#include <optional>

// How one reverse lookup ended.
struct ReverseAnswer {
    // The name; nothing when the address has none or no answer came.
    std::optional<QString> name;
    // The DNS server gave no answer: the query timed out or no server took it. An answer
    // that the address has no name is an answer, and leaves this false.
    bool noAnswer = false;
};

// Reverse lookups that run without holding a thread each: Start returns at once and the
// answer comes later through `done`, on a thread of the resolver's choosing.
class ReverseResolver {
public:
    using Done = std::function<void(const ReverseAnswer &)>;

    virtual ~ReverseResolver() = default;
    // Starts the lookup `id` (unique among those running). `done` runs once, unless the
    // lookup is cancelled first; never after the resolver has been destroyed.
    virtual void Start(quint64 id, const HostAddress &address, Done done) = 0;
    // Ends the lookup `id` if it still runs: its query is dropped and its socket closed. An
    // answer already on its way may still reach `done`: the caller tells it by its id. An
    // id that has ended or was never started is ignored.
    virtual void Cancel(quint64 id) = 0;
};
