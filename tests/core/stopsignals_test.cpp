// The stop-signal helper: SIGTERM and SIGINT raised in this process reach the callback on
// the event loop, once per burst, and never after its context has gone.
#include "stopsignals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QSet>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>

namespace {

// The pipes this process holds, by descriptor (0 to 2 are inherited and left out).
QSet<int> OpenPipes()
{
    QSet<int> pipes;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &name : fds.entryList(QDir::Files | QDir::System)) {
        const int fd = name.toInt();
        if (fd > 2 && QFile::symLinkTarget(fds.filePath(name)).contains(QLatin1String("pipe:[")))
            pipes.insert(fd);
    }
    return pipes;
}

class StopSignalsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { pipesBefore = OpenPipes(); }

    // Runs the event loop until `done` holds or a few seconds have passed.
    static bool ProcessUntil(const std::function<bool()> &done)
    {
        const QDeadlineTimer deadline(5000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        return done();
    }
    static void ProcessFor(int ms)
    {
        const QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }

    static inline QSet<int> pipesBefore;
    int argc = 1;
    char name[16] = "core_tests";
    char *argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    QObject context;
    int calls = 0;
};

TEST_F(StopSignalsTest, EachSignalCallsBackOnTheEventLoop)
{
    ASSERT_TRUE(CallOnStopSignals(&context, [this] { ++calls; }));
    for (const int signal : {SIGTERM, SIGINT}) {
        const int before = calls;
        std::raise(signal);
        EXPECT_EQ(calls, before) << "the handler itself must not call back";
        EXPECT_TRUE(ProcessUntil([&] { return calls == before + 1; })) << "signal " << signal;
    }
}

// A burst of signals before the loop runs is answered once, and the drained pipe does
// not wake the loop again.
TEST_F(StopSignalsTest, BurstIsAnsweredOnce)
{
    ASSERT_TRUE(CallOnStopSignals(&context, [this] { ++calls; }));
    std::raise(SIGTERM);
    std::raise(SIGINT);
    std::raise(SIGTERM);
    ASSERT_TRUE(ProcessUntil([&] { return calls > 0; }));
    ProcessFor(100);
    EXPECT_EQ(calls, 1);
    std::raise(SIGTERM);
    EXPECT_TRUE(ProcessUntil([&] { return calls == 2; }));
}

// Once the context has gone the signals are caught but reach nobody, and the next
// listener does not hear what was raised before it came.
TEST_F(StopSignalsTest, NoCallAfterTheContextHasGone)
{
    auto shortLived = std::make_unique<QObject>();
    int shortLivedCalls = 0;
    ASSERT_TRUE(CallOnStopSignals(shortLived.get(), [&] { ++shortLivedCalls; }));
    shortLived.reset();
    std::raise(SIGTERM);
    ProcessFor(100);
    EXPECT_EQ(shortLivedCalls, 0);

    ASSERT_TRUE(CallOnStopSignals(&context, [this] { ++calls; }));
    ProcessFor(100);
    EXPECT_EQ(calls, 0);
    std::raise(SIGINT);
    EXPECT_TRUE(ProcessUntil([&] { return calls == 1; }));
}

// Interrupted reads and writes go on after the handler, and the pipe is not inherited
// by the programs this one starts.
TEST_F(StopSignalsTest, RestartsCallsAndKeepsThePipeFromChildren)
{
    ASSERT_TRUE(CallOnStopSignals(&context, [] {}));
    for (const int signal : {SIGTERM, SIGINT}) {
        struct sigaction action {};
        ASSERT_EQ(sigaction(signal, nullptr, &action), 0);
        EXPECT_TRUE(action.sa_flags & SA_RESTART) << "signal " << signal;
    }
    const QSet<int> helperPipes = OpenPipes() - pipesBefore;
    ASSERT_EQ(helperPipes.size(), 2);
    for (const int fd : helperPipes)
        EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << "descriptor " << fd;
}

} // namespace
