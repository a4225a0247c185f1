#include "backgroundwork.h"

BackgroundWork::BackgroundWork(QObject *parent) : QObject(parent) {}

BackgroundWork::~BackgroundWork()
{
    cancel();
}

void BackgroundWork::start(Work work)
{
    cancel();
    cancel_ = false;
    running_ = true;
    const quint64 run = ++run_;
    thread_ = std::jthread([this, run, work = std::move(work)] {
        std::function<void()> finish = work(cancel_);
        // Posted to this object: dropped by Qt should it be gone by then.
        QMetaObject::invokeMethod(this, [this, run, finish = std::move(finish)] {
            if (run != run_ || !running_)
                return; // cancelled meanwhile
            thread_.join(); // it has posted this as its last act
            running_ = false;
            if (finish)
                finish();
        }, Qt::QueuedConnection);
    });
}

void BackgroundWork::cancel()
{
    if (thread_.joinable()) {
        cancel_ = true;
        thread_.join();
    }
    running_ = false;
    ++run_;
}
