#include "stopsignals.h"

#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The handler may only write to a pipe; the callback runs when the event loop reads it.
int stopPipe[2] = {-1, -1};
QPointer<QSocketNotifier> listener;

extern "C" void onStopSignal(int)
{
    const int savedErrno = errno; // the interrupted code may be about to read errno
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(stopPipe[1], &byte, 1);
    errno = savedErrno;
}

// Empties the pipe, so that one activation of the notifier answers every signal so far.
void DrainStopPipe()
{
    char bytes[16];
    while (::read(stopPipe[0], bytes, sizeof bytes) > 0) {
    }
}

void HandleStopSignals()
{
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // reads and writes under way go on after the handler
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace

bool CallOnStopSignals(QObject *context, std::function<void()> onStop)
{
    // Not inherited by the programs that this one starts; never blocks the handler.
    if (stopPipe[0] < 0 && ::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    delete listener; // null when its context has gone
    DrainStopPipe();
    listener = new QSocketNotifier(stopPipe[0], QSocketNotifier::Read, context);
    QObject::connect(listener, &QSocketNotifier::activated, context, [onStop = std::move(onStop)] {
        DrainStopPipe();
        onStop();
    });
    HandleStopSignals();
    return true;
}
