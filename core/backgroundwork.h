#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <thread>

// One piece of work at a time on a thread of its own, for work that reads the
// rows while the window's thread goes on. The work returns what to do with its
// result, which then runs on the thread that owns this object; a cancelled
// work's result is dropped.
class BackgroundWork : public QObject {
    Q_OBJECT

public:
    // The work; it looks at `cancel` now and then and returns early when set.
    using Work = std::function<std::function<void()>(const std::atomic<bool> &cancel)>;

    explicit BackgroundWork(QObject *parent = nullptr);
    // Cancels the work and waits for its thread.
    ~BackgroundWork() override;

    // Cancels a running work first.
    void start(Work work);
    // Stops the work and waits for its thread to end; its result is dropped.
    void cancel();
    bool isRunning() const { return running_; }

private:
    std::atomic<bool> cancel_ = false;
    std::jthread thread_;
    quint64 run_ = 0; // which start() a result belongs to
    bool running_ = false;
};
