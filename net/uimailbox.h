#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

// Hands work done on other threads back to an object of the user-interface thread.
// Worker threads keep a copy of the mailbox; once the receiver has closed it (in its
// destructor), whatever they post is dropped, so no thread ever reaches a deleted object.
class UiMailbox {
public:
    explicit UiMailbox(QObject *receiver) : state(std::make_shared<State>(receiver)) {}

    // Runs `work` on the receiver's thread, unless the mailbox is closed by then.
    void Post(std::function<void()> work) const
    {
        const std::lock_guard lock(state->mutex);
        if (state->receiver)
            QMetaObject::invokeMethod(state->receiver, std::move(work), Qt::QueuedConnection);
    }

    // Called by the receiver before it goes; posted work not yet run dies with it.
    void Close() const
    {
        const std::lock_guard lock(state->mutex);
        state->receiver = nullptr;
    }

private:
    struct State {
        explicit State(QObject *receiver) : receiver(receiver) {}
        std::mutex mutex;
        QObject *receiver;
    };
    std::shared_ptr<State> state;
};
