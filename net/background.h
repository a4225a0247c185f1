#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

// The program's way of handing work done off a window's thread back to it: `work` runs on
// `pool`, and its result reaches `done` on the thread of `context`, through a future
// watched by `context` (Qt's own queued hand-over). Results come back one by one as their
// work ends. Once `context` is destroyed its results are dropped: `done` never runs on a
// deleted object. The work itself runs on; give it a cancel flag of its own when it can
// outlast its context for long.
template <typename Work, typename Done>
void RunInBackground(QThreadPool *pool, QObject *context, Work &&work, Done &&done)
{
    using Result = std::invoke_result_t<std::decay_t<Work>>;
    static_assert(!std::is_void_v<Result>, "the work hands back a result");
    auto *watcher = new QFutureWatcher<Result>(context);
    // Connected before the future is set, so that even work that has already ended reports.
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, done = std::forward<Done>(done)]() mutable {
                         watcher->deleteLater();
                         done(watcher->result());
                     });
    watcher->setFuture(QtConcurrent::run(pool, std::forward<Work>(work)));
}
