#include "lookupservice.h"

#include "aresresolver.h"

#include <QCoreApplication>
#include <QTimer>

LookupService &LookupService::Instance()
{
    static QPointer<LookupService> instance;
    if (!instance)
        instance = new LookupService(std::make_unique<AresResolver>(), QCoreApplication::instance());
    return *instance;
}

LookupService::LookupService(std::unique_ptr<ReverseResolver> resolver, QObject *parent)
    : QObject(parent), resolver_(std::move(resolver))
{
}

LookupService::~LookupService()
{
    resolver_.reset(); // no answer is handed over once this is gone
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
    Watch(context);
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

void LookupService::Watch(QObject *context)
{
    if (!context || watched_.contains(context))
        return;
    watched_.insert(context);
    connect(context, &QObject::destroyed, this, [this, context] {
        watched_.remove(context);
        // Queued: a widget reports its end before the guards of its waiters are cleared.
        QMetaObject::invokeMethod(this, &LookupService::DropAbandoned, Qt::QueuedConnection);
    });
}

void LookupService::DropAbandoned()
{
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (!it->running || HasLiveWaiter(*it)) {
            ++it;
            continue;
        }
        resolver_->Cancel(it->id);
        --inFlight_;
        it = pending_.erase(it);
    }
    StartQueued();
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
        // The resolver answers on its own thread; the answer is handled on this one, and
        // not at all once the service is gone (the resolver goes first).
        resolver_->Start(it->id, it->address, [this, key, id = it->id](const ReverseAnswer &answer) {
            QMetaObject::invokeMethod(this, [this, key, id, answer] { Finished(key, id, answer); },
                                      Qt::QueuedConnection);
        });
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
    if (it->running)
        resolver_->Cancel(id);
    Remember(key, std::nullopt);
    Answer(key, ReverseAnswer{std::nullopt, true});
}

void LookupService::Finished(const QString &key, quint64 id, const ReverseAnswer &answer)
{
    // A name that arrives just after the timeout still teaches the cache.
    if (answer.name)
        Remember(key, answer.name);
    const auto it = pending_.constFind(key);
    if (it == pending_.constEnd() || it->id != id || !it->running)
        return; // timed out before the answer came
    Remember(key, answer.name);
    Answer(key, answer);
}

void LookupService::Remember(const QString &key, const std::optional<QString> &name)
{
    cache_.insert(key, CacheEntry{name, Clock::now()});
}

void LookupService::Answer(const QString &key, const ReverseAnswer &reply)
{
    const Pending pending = pending_.take(key);
    if (pending.running) {
        --inFlight_;
        StartQueued(); // before the waiters, which may hold this thread in a message box
    }
    const LookupAnswer answer{pending.address, reply.name, reply.noAnswer};
    for (const Waiter &waiter : pending.waiters) {
        if (waiter.context)
            waiter.done(answer);
    }
}
