#include "lookupservice.h"

#include "background.h"
#include "dns.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

// The lookups' worker threads. The pool is never destroyed, as destroying it would wait
// for its threads: a lookup that hangs in the resolver never holds up the program's exit.
QThreadPool &LookupThreads()
{
    static QThreadPool *const threads = [] {
        auto *pool = new QThreadPool;
        pool->setMaxThreadCount(LookupService::MaxInFlight);
        return pool;
    }();
    return *threads;
}

} // namespace

LookupService &LookupService::Instance()
{
    static QPointer<LookupService> instance;
    if (!instance)
        instance = new LookupService(&ResolveHostName, QCoreApplication::instance());
    return *instance;
}

LookupService::LookupService(Resolver resolver, QObject *parent)
    : QObject(parent), resolver_(std::move(resolver))
{
}

QString LookupService::Key(const HostAddress &address)
{
    return address.Text();
}

void LookupService::Lookup(const HostAddress &address, QObject *context, Callback done, Priority priority)
{
    const QString key = Key(address);
    if (const auto cached = Cached(address)) {
        done(LookupAnswer{address, *cached});
        return;
    }
    auto it = pending_.find(key);
    if (it == pending_.end()) {
        it = pending_.insert(key, Pending{address, nextId_++, false, {}});
        Enqueue(key, priority);
    } else if (priority == Priority::Interactive && !it->running) {
        Enqueue(key, priority); // ahead of the bulk; the copy further back is skipped later
    }
    it->waiters.append(Waiter{context, std::move(done)});
    if (priority == Priority::Interactive)
        StartTimer(key, it->id); // the user's wait counts from the request
    StartQueued();
}

std::optional<std::optional<QString>> LookupService::Cached(const HostAddress &address) const
{
    const auto it = cache_.constFind(Key(address));
    if (it == cache_.constEnd())
        return std::nullopt;
    if (!it->name && Clock::now() - it->failedAt >= failureLifetime_)
        return std::nullopt; // a failure is worth asking again after a while
    return it->name;
}

void LookupService::Enqueue(const QString &key, Priority priority)
{
    if (priority == Priority::Interactive)
        queue_.push_front(key);
    else
        queue_.push_back(key);
}

bool LookupService::HasLiveWaiter(const Pending &pending)
{
    for (const Waiter &waiter : pending.waiters) {
        if (waiter.context)
            return true;
    }
    return false;
}

void LookupService::StartQueued()
{
    while (inFlight_ < MaxInFlight && !queue_.empty()) {
        const QString key = queue_.front();
        queue_.pop_front();
        const auto it = pending_.find(key);
        if (it == pending_.end() || it->running)
            continue; // answered meanwhile, or a second copy of a queued key
        if (!HasLiveWaiter(*it)) {
            pending_.erase(it); // everyone who asked has gone: send nothing
            continue;
        }
        it->running = true;
        ++inFlight_;
        StartTimer(key, it->id);
        // The answer comes back on this thread, and not at all once the service is gone.
        RunInBackground(
            &LookupThreads(), this, [resolver = resolver_, address = it->address] { return resolver(address); },
            [this, key, id = it->id](const std::optional<QString> &name) { Finished(key, id, name); });
    }
}

void LookupService::StartTimer(const QString &key, quint64 id)
{
    // A precise timer: a coarse one may fire up to 5 % early.
    QTimer::singleShot(timeout_, Qt::PreciseTimer, this, [this, key, id] { TimedOut(key, id); });
}

void LookupService::TimedOut(const QString &key, quint64 id)
{
    const auto it = pending_.constFind(key);
    if (it == pending_.constEnd() || it->id != id)
        return;
    Remember(key, std::nullopt);
    Answer(key, std::nullopt);
}

void LookupService::Finished(const QString &key, quint64 id, const std::optional<QString> &name)
{
    --inFlight_;
    // A late answer still teaches the cache; a late failure keeps the one already noted.
    const auto known = cache_.constFind(key);
    if (name || known == cache_.constEnd() || known->name)
        Remember(key, name);
    const auto it = pending_.constFind(key);
    if (it != pending_.constEnd() && (it->id == id || !it->running))
        Answer(key, name);
    StartQueued();
}

void LookupService::Remember(const QString &key, const std::optional<QString> &name)
{
    cache_.insert(key, CacheEntry{name, Clock::now()});
}

void LookupService::Answer(const QString &key, const std::optional<QString> &name)
{
    const Pending pending = pending_.take(key);
    const LookupAnswer answer{pending.address, name};
    for (const Waiter &waiter : pending.waiters) {
        if (waiter.context)
            waiter.done(answer);
    }
}
