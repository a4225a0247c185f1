#pragma once

#include "hostaddress.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

// What a reverse lookup found.
struct LookupAnswer {
    HostAddress address;
    // The name; nothing when the address has none or no answer came within the timeout.
    std::optional<QString> name;
};

// Reverse lookups for the windows, off their thread. Each address is looked up on one of
// at most 16 worker threads through the system resolver; the answer comes back on the
// thread that asked. Answers and failures stay in a cache for the session (failures for a
// minute), so asking again is instant. A lookup without an answer after 5 s counts as failed.
//
// A request lives as long as the object given as its context: delete the context and its
// answers are dropped, and its lookups not yet started are never sent.
class LookupService : public QObject {
    Q_OBJECT
public:
    // The resolver runs on the worker threads.
    using Resolver = std::function<std::optional<QString>(const HostAddress &)>;
    using Callback = std::function<void(const LookupAnswer &)>;
    enum class Priority {
        Interactive, // a user waits for this one: it goes before the bulk lookups
        Bulk,
    };

    static constexpr int MaxInFlight = 16;
    static constexpr std::chrono::milliseconds DefaultTimeout{5000};
    static constexpr std::chrono::milliseconds DefaultFailureLifetime{60000};

    // The one service of the program, on the system resolver.
    static LookupService &Instance();

    explicit LookupService(Resolver resolver, QObject *parent = nullptr);

    // Asks for the name of `address`. `done` runs on this thread while `context` lives:
    // at once, before Lookup returns, when the cache knows the answer; later otherwise.
    void Lookup(const HostAddress &address, QObject *context, Callback done, Priority priority = Priority::Interactive);

    // The cached answer, if any: the name, or nothing inside for a remembered failure.
    std::optional<std::optional<QString>> Cached(const HostAddress &address) const;

    // Lookups running on the workers now (a timed-out one counts until its worker is free).
    int InFlight() const { return inFlight_; }
    int Queued() const { return int(queue_.size()); }

    // For tests: forget everything learned so far; shorter waits.
    void ClearCache() { cache_.clear(); }
    void SetTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
    void SetFailureLifetime(std::chrono::milliseconds lifetime) { failureLifetime_ = lifetime; }

private:
    using Clock = std::chrono::steady_clock;
    struct Waiter {
        QPointer<QObject> context;
        Callback done;
    };
    struct Pending {
        HostAddress address;
        quint64 id = 0;
        bool running = false;
        QList<Waiter> waiters;
    };
    struct CacheEntry {
        std::optional<QString> name;
        Clock::time_point failedAt;
    };

    static QString Key(const HostAddress &address);
    void Enqueue(const QString &key, Priority priority);
    void StartQueued();
    void StartTimer(const QString &key, quint64 id);
    void Finished(const QString &key, quint64 id, const std::optional<QString> &name);
    void TimedOut(const QString &key, quint64 id);
    void Remember(const QString &key, const std::optional<QString> &name);
    // Hands the answer to the live waiters of the pending lookup and forgets it.
    void Answer(const QString &key, const std::optional<QString> &name);
    static bool HasLiveWaiter(const Pending &pending);

    const Resolver resolver_;
    QHash<QString, Pending> pending_;
    std::deque<QString> queue_;
    QHash<QString, CacheEntry> cache_;
    int inFlight_ = 0;
    quint64 nextId_ = 1;
    std::chrono::milliseconds timeout_ = DefaultTimeout;
    std::chrono::milliseconds failureLifetime_ = DefaultFailureLifetime;
};
