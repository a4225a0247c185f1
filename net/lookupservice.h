#pragma once

#include "hostaddress.h"
#include "reverseresolver.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

// What a reverse lookup found.
struct LookupAnswer {
    HostAddress address;
    // The name; nothing when the address has none or no answer came within the timeout.
    std::optional<QString> name;
    // No answer came from the DNS server (within the timeout, or no server took the
    // query). Never set for an answer from the cache.
    bool noAnswer = false;
};

// Reverse lookups for the windows, off their thread: at most 16 at a time go to the
// resolver (c-ares, which holds no thread per lookup); the answer comes back on the thread
// that asked. Answers and failures stay in a cache for the session (failures for a
// minute), so asking again is instant. A lookup without an answer after 5 s counts as
// failed, and is cancelled in the resolver at once: its place goes to the next lookup.
//
// A request lives as long as the object given as its context: delete the context and its
// answers are dropped, its lookups not yet started are never sent, and those in flight
// for it alone are cancelled.
class LookupService : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const LookupAnswer &)>;
    enum class Priority {
        Interactive, // a user waits for this one: it goes before the bulk lookups
        Bulk,
    };

    static constexpr int MaxInFlight = 16;
    static constexpr std::chrono::milliseconds DefaultTimeout{5000};
    static constexpr std::chrono::milliseconds DefaultFailureLifetime{60000};

    // The one service of the program, on c-ares.
    static LookupService &Instance();

    explicit LookupService(std::unique_ptr<ReverseResolver> resolver, QObject *parent = nullptr);
    ~LookupService() override;

    // Asks for the name of `address`. `done` runs on this thread while `context` lives:
    // at once, before Lookup returns, when the cache knows the answer; later otherwise.
    void Lookup(const HostAddress &address, QObject *context, Callback done, Priority priority = Priority::Interactive);

    // The cached answer, if any: the name, or nothing inside for a remembered failure.
    std::optional<std::optional<QString>> Cached(const HostAddress &address) const;

    // Lookups the resolver works on now (a timed-out one no longer counts).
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
    void Finished(const QString &key, quint64 id, const ReverseAnswer &answer);
    void TimedOut(const QString &key, quint64 id);
    void Remember(const QString &key, const std::optional<QString> &name);
    // Hands the answer to the live waiters of the pending lookup and forgets it; its
    // place in the resolver, if it had one, goes to the next lookup.
    void Answer(const QString &key, const ReverseAnswer &answer);
    static bool HasLiveWaiter(const Pending &pending);
    // Notes when `context` goes, so that its lookups in flight stop holding their places.
    void Watch(QObject *context);
    // Cancels the lookups in flight that nobody waits for any more.
    void DropAbandoned();

    std::unique_ptr<ReverseResolver> resolver_;
    QHash<QString, Pending> pending_;
    std::deque<QString> queue_;
    QHash<QString, CacheEntry> cache_;
    QSet<const QObject *> watched_;
    int inFlight_ = 0;
    quint64 nextId_ = 1;
    std::chrono::milliseconds timeout_ = DefaultTimeout;
    std::chrono::milliseconds failureLifetime_ = DefaultFailureLifetime;
};
