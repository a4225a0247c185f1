// Ping, the ICMP layer and reverse lookups against the namespace lab: routers that
// report expired TTLs, unreachable and silent addresses, a slow responder and a DNS
// server with PTR records. Runs only inside the lab's client namespace.
#include "aresresolver.h"
#include "dns.h"
#include "icmp.h"
#include "messagerecorder.h"
#include "netlab_env.h"
#include "ping.h"
#include "qstring_printer.h"
#include "tracert.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Sends real echoes and name lookups through the lab network and compares status, sender, timing
// and names with what the lab is set up to give. The Lab fixture reads the addresses from the
// environment and skips its tests when there are none; LabEcho and LabEcho6 build on it and open
// one ICMP socket per test. Ping() goes through SendPing(), while the Echo() helpers call
// IcmpHandle directly to choose hop limit, timeout and callback. Collected and Eventually() wait
// for answers that come on the resolver's thread.
uint32_t Address(const QString &text) { return inet_addr(text.toLatin1().constData()); }

class Lab : public testing::Test {
protected:
    void SetUp() override
    {
        QString whyNot;
        lab = LabFromEnvironment(whyNot);
        if (!lab)
            GTEST_SKIP() << "namespace lab not available: " << whyNot.toStdString();
    }
    // Valid only once SetUp() has found the lab; a skipped test never reaches its body, so the
    // optional is filled here.
    const LabAddresses &L() const { return *lab; }

private:
    std::optional<LabAddresses> lab;
};

// One ping as the Tools window sends it: its status and who answered.
struct PingResult {
    // An IpStatus value, or -2 when SendPing() could give no status at all.
    int32_t status;
    // Empty when the record holds address 0, which means that nobody answered.
    QString answeredBy;
    int32_t roundTripMs;
};

PingResult Ping(const QString &address)
{
    EchoReplyRecord record;
    const std::optional<int32_t> status = SendPing(address, PingPayload, record);
    EXPECT_TRUE(status) << "no ICMP socket";
    return {status.value_or(-2), record.Address() ? AddressText(record.Address()) : QString(), record.RoundTripTime()};
}

// A router sends "unreachable" to one sender only when about a second has passed since
// its last ICMP message to that sender, time-exceeded answers included (the kernel's
// per-peer limit; the lab lifts only the other ICMP limit). So an echo that expects such
// an answer is sent again, a few times at most, while it times out.
template <typename SendEcho>
auto UntilAnswered(SendEcho send)
{
    // Works for PingResult and EchoOutcome alike, as it needs only a status member. The loop
    // counts from 2 because this is the first try, so at most four echoes go out.
    auto result = send();
    for (int attempt = 2; attempt <= 4 && result.status == IpStatus::ReqTimedOut; ++attempt)
        result = send();
    return result;
}

TEST_F(Lab, PingStatusesOfTheLabsAddresses)
{
    struct Case {
        QString address;
        int32_t status;
        QString answeredBy;
    };
    // Routers answer for the unreachable addresses, so answeredBy is then hop1 or hop2 and not the
    // address pinged. The last two cases time out: one never answers, the other too late.
    for (const Case &c : {Case{L().target, IpStatus::Success, L().target},
                          Case{L().unnamed, IpStatus::Success, L().unnamed},
                          Case{L().netUnreach, IpStatus::DestNetUnreachable, L().hop1},
                          Case{L().hostUnreach, IpStatus::DestHostUnreachable, L().hop2},
                          Case{L().silent, IpStatus::ReqTimedOut, QString()},
                          Case{L().slowNet + ".70", IpStatus::ReqTimedOut, QString()}}) {
        // Where a timeout is the right result, trying again would only repeat the full wait, so
        // those addresses get a single echo.
        const bool answerExpected = c.status != IpStatus::ReqTimedOut;
        const PingResult result = answerExpected ? UntilAnswered([&] { return Ping(c.address); }) : Ping(c.address);
        EXPECT_EQ(result.status, c.status) << c.address.toStdString();
        EXPECT_EQ(result.answeredBy, c.answeredBy) << c.address.toStdString();
    }
}

TEST_F(Lab, PingMeasuresTheRoundTrip)
{
    const PingResult result = Ping(L().slowNet + ".30"); // answers after 300 ms
    EXPECT_EQ(result.status, IpStatus::Success);
    // The lower bound is the responder's own delay; the upper one leaves 200 ms for everything
    // else.
    EXPECT_GE(result.roundTripMs, 300);
    EXPECT_LT(result.roundTripMs, 500);
}

TEST_F(Lab, LookupGivesThePtrName)
{
    MessageRecorder recorder;
    EXPECT_EQ(LookupHostName(L().target), L().targetName);
    EXPECT_EQ(LookupHostName(L().hop1), L().hop1Name);
    // A lookup that succeeds must not show the user any message.
    EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(Lab, LookupWithoutNameSaysSoAndKeepsTheAddress)
{
    MessageRecorder recorder;
    // Without a name the address itself comes back, and exactly one message tells the user.
    EXPECT_EQ(LookupHostName(L().unnamed), L().unnamed);
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].text, Msg::CantResolveIp);
    EXPECT_EQ(recorder.messages[0].title, AppTitle);
    EXPECT_EQ(recorder.messages[0].style, StylePlain);
}

// The answers an AresResolver hands over on its own thread, by a key of the test's.
class Collected {
public:
    // Makes the callback for one lookup. The key is captured by value, so one collector can serve
    // many lookups, and the lock is needed because the callback runs on the resolver's thread.
    ReverseResolver::Done Into(const QString &key)
    {
        return [this, key](const ReverseAnswer &answer) {
            const std::lock_guard lock(mutex_);
            // emplace() leaves an existing entry alone, so a second answer under the same key
            // would not raise the count.
            answers_.emplace(key, answer);
            arrived_.notify_all();
        };
    }
    // Returns true as soon as count different keys have answered, at once if they already have,
    // and false when the limit passes first.
    bool WaitFor(size_t count, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, limit, [&] { return answers_.size() >= count; });
    }
    // Hands out a copy made under the lock, so the test can read it while more answers arrive.
    std::map<QString, ReverseAnswer> Answers()
    {
        const std::lock_guard lock(mutex_);
        return answers_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::map<QString, ReverseAnswer> answers_;
};

template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds limit)
{
    // For conditions that nothing signals: they are polled every 10 ms. The condition is tested
    // before the time, so one that already holds returns true without any sleep.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A name, and no name, are both answers; neither says the server was silent.
TEST_F(Lab, AresResolverTellsANameFromNoName)
{
    struct Case {
        QString address;
        std::optional<QString> name;
    };
    // An empty name is expected together with noAnswer false: the server did reply, and said that
    // there is no name.
    const Case cases[] = {{L().target, L().targetName}, {L().hop1, L().hop1Name}, {L().unnamed, std::nullopt},
                          {L().target6, L().targetName}, {L().unnamed6, std::nullopt}};
    AresResolver resolver;
    Collected collected;
    quint64 id = 0;
    for (const Case &c : cases)
        resolver.Start(++id, *ParseHostAddress(c.address), collected.Into(c.address));
    ASSERT_TRUE(collected.WaitFor(std::size(cases), 5s));
    const auto answers = collected.Answers();
    for (const Case &c : cases) {
        EXPECT_EQ(answers.at(c.address).name, c.name) << c.address.toStdString();
        EXPECT_FALSE(answers.at(c.address).noAnswer) << c.address.toStdString();
    }
    // A lookup may still be counted for a moment after its callback has run, so this is polled,
    // not checked once.
    EXPECT_TRUE(Eventually([&] { return resolver.Running() == 0; }, 1s));
}

// With the DNS server silent, cancelled lookups end at once and never answer, even once
// the server speaks again; one left alone gives up after its tries, as "no answer".
TEST_F(Lab, AresResolverCancelsUnderASilentServer)
{
    // 33 lookups are started: ids 1 to 32 are cancelled, and id 33, at index 32, is left to time
    // out.
    const QList<LabHost> hosts = LabBulkHosts(33);
    ASSERT_EQ(hosts.size(), 33);
    const auto address = [&](int i) { return *ParseHostAddress(hosts[i].address); };
    AresResolver resolver;
    Collected collected;
    {
        // Holds the server silent for this block only; the lookup after the block needs it to
        // answer again.
        const DnsServerPause pause(L().dnsPidFile);
        ASSERT_TRUE(pause.IsPaused());
        for (int i = 0; i < 33; ++i)
            resolver.Start(quint64(i + 1), address(i), collected.Into(hosts[i].address));
        // One second is less than the first try's 2.5 s, so all 33 must still be running without
        // an answer.
        std::this_thread::sleep_for(1s);
        EXPECT_TRUE(collected.Answers().empty());
        EXPECT_EQ(resolver.Running(), 33);
        for (int i = 0; i < 32; ++i)
            resolver.Cancel(quint64(i + 1));
        // The limit of 500 ms ends well before any timeout, so only the cancelling can bring the
        // count down to 1.
        EXPECT_TRUE(Eventually([&] { return resolver.Running() == 1; }, 500ms));
        // Two tries: 2.5 s, then twice that.
        ASSERT_TRUE(collected.WaitFor(1, 12s));
        // The tries take 2.5 + 5 = 7.5 s, within the 12 s allowed. The single answer must be that
        // of index 32.
        const auto answers = collected.Answers();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers.at(hosts[32].address).name, std::nullopt);
        // This flag is what sets a silent server apart from one that knows no name; the name is
        // empty in both cases.
        EXPECT_TRUE(answers.at(hosts[32].address).noAnswer);
    }
    // Asks again for the address of the cancelled lookup 1, under a new id and key, so an answer
    // to the old one could not pass for this.
    resolver.Start(100, address(0), collected.Into("again"));
    ASSERT_TRUE(collected.WaitFor(2, 5s));
    EXPECT_EQ(collected.Answers().at("again").name, std::optional<QString>(hosts[0].name));
    // Gives a stray answer to a cancelled lookup time to show up. The count must stay at two: the
    // timeout and "again".
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(collected.Answers().size(), 2u);
}

// The ICMP layer itself, once per socket kind that this process may open.
class LabEcho : public Lab, public testing::WithParamInterface<IcmpSocketKind> {
protected:
    void SetUp() override
    {
        Lab::SetUp();
        // GTEST_SKIP in the base class returns only from the base SetUp(), so this one has to stop
        // by itself.
        if (IsSkipped())
            return;
        // Whether a process may open datagram or raw ICMP sockets depends on its rights, so a
        // refusal skips the test and does not fail it.
        handle = IcmpHandle::Open(GetParam());
        if (!handle)
            GTEST_SKIP() << "this process may not open this kind of ICMP socket";
    }
    // A ttl of 0 sets no limit of the test's own: tests that pass it expect answers from beyond
    // the first router.
    EchoOutcome Echo(const QString &to, int ttl, std::chrono::milliseconds timeout, const WaitCallback &wait = {})
    {
        return handle->SendEcho(Address(to), QByteArray(64, 'a'), ttl, timeout, wait);
    }
    std::optional<IcmpHandle> handle;
};

TEST_P(LabEcho, EachRouterReportsTheExpiredTtlThenTheTargetAnswers)
{
    // Index ttl - 1 is the expected sender: a ttl of 1 expires at hop1, 2 at hop2, and 3 reaches
    // the target.
    const QString expectedFrom[] = {L().hop1, L().hop2, L().target};
    for (int ttl = 1; ttl <= 3; ++ttl) {
        const EchoOutcome outcome = Echo(L().target, ttl, 2400ms);
        EXPECT_TRUE(outcome.answered) << "ttl " << ttl;
        EXPECT_EQ(outcome.status, ttl < 3 ? IpStatus::TtlExpiredTransit : IpStatus::Success) << "ttl " << ttl;
        EXPECT_EQ(AddressText(outcome.address), expectedFrom[ttl - 1]) << "ttl " << ttl;
        // Only the target's reply carries the 64 bytes back; a router's report leaves data empty.
        EXPECT_EQ(outcome.data, ttl < 3 ? QByteArray() : QByteArray(64, 'a'));
    }
}

TEST_P(LabEcho, UnreachableAnswersComeFromTheRouterThatGaveUp)
{
    EchoOutcome outcome = UntilAnswered([&] { return Echo(L().netUnreach, 0, 1200ms); });
    EXPECT_TRUE(outcome.answered);
    EXPECT_EQ(outcome.status, IpStatus::DestNetUnreachable);
    EXPECT_EQ(AddressText(outcome.address), L().hop1);

    // ICMP code 13, administratively prohibited
    outcome = UntilAnswered([&] { return Echo(L().prohibited, 0, 1200ms); });
    // Both routers' refusals count as answered, though the target itself was never reached.
    EXPECT_TRUE(outcome.answered);
    EXPECT_EQ(outcome.status, IpStatus::DestHostUnreachable);
    EXPECT_EQ(AddressText(outcome.address), L().hop2);
}

TEST_P(LabEcho, ReplyAfterTheWaitIsNotTakenForTheNextEcho)
{
    EchoOutcome outcome = Echo(L().slowNet + ".70", 0, 500ms);
    EXPECT_FALSE(outcome.answered);
    EXPECT_EQ(outcome.status, IpStatus::ReqTimedOut);
    // The late reply arrives while this one waits; it must not count.
    outcome = Echo(L().silent, 0, 600ms);
    EXPECT_FALSE(outcome.answered);
    EXPECT_EQ(outcome.status, IpStatus::ReqTimedOut);
    // A late reply taken by mistake would have left its sender's address here.
    EXPECT_EQ(outcome.address, 0u);
}

TEST_P(LabEcho, AnswerInTimeCountsEvenWhenTheCallbackHeldTheWaitUp)
{
    bool first = true;
    const auto busyOnce = [&] { // like a window event that takes long to handle
        // exchange() returns the old value, so only the first call sleeps. Returning true keeps
        // the wait going.
        if (std::exchange(first, false))
            std::this_thread::sleep_for(800ms);
        return true;
    };
    // The reply is due after 300 ms, inside the 500 ms limit, but the callback holds the thread
    // for 800 ms. It must be judged by when it arrived.
    const EchoOutcome outcome = Echo(L().slowNet + ".30", 0, 500ms, busyOnce);
    EXPECT_TRUE(outcome.answered);
    EXPECT_EQ(outcome.status, IpStatus::Success);
    EXPECT_GE(outcome.roundTripMs, 300);
    EXPECT_LT(outcome.roundTripMs, 500); // the arrival time, not the time it was read
}

TEST_P(LabEcho, AnswerLaterThanTheWaitIsRefusedEvenWhenAlreadyQueued)
{
    bool first = true;
    const auto busyOnce = [&] {
        if (std::exchange(first, false))
            std::this_thread::sleep_for(900ms);
        return true;
    };
    // The reverse of the test above: the 900 ms sleep lets the late reply queue up before anyone
    // reads it, and being available must not make it count.
    const EchoOutcome outcome = Echo(L().slowNet + ".70", 0, 500ms, busyOnce);
    EXPECT_FALSE(outcome.answered);
    EXPECT_EQ(outcome.status, IpStatus::ReqTimedOut);
}

TEST_P(LabEcho, CallbackCanAbandonTheWait)
{
    int calls = 0;
    // Calls 1 and 2 return true and the third returns false, which ends the wait. A count of
    // exactly 3 shows that the callback is not called again afterwards.
    const EchoOutcome outcome = Echo(L().silent, 0, 2400ms, [&] { return ++calls < 3; });
    EXPECT_FALSE(outcome.answered);
    EXPECT_EQ(calls, 3);
}

// ICMPv6 over the same routers, once per socket kind.
class LabEcho6 : public Lab, public testing::WithParamInterface<IcmpSocketKind> {
protected:
    void SetUp() override
    {
        Lab::SetUp();
        if (IsSkipped())
            return;
        // The same steps as in LabEcho, but the family must be named to get an ICMPv6 socket.
        handle = IcmpHandle::Open(GetParam(), HostAddress::Family::V6);
        if (!handle)
            GTEST_SKIP() << "this process may not open this kind of ICMPv6 socket";
    }
    EchoOutcome Echo(const QString &to, int hopLimit)
    {
        return handle->SendEcho(*ParseHostAddress(to), QByteArray(48, 'a'), hopLimit, 2400ms);
    }
    std::optional<IcmpHandle> handle;
};

TEST_P(LabEcho6, EachRouterReportsTheExpiredHopLimitThenTheTargetAnswers)
{
    const QString expectedFrom[] = {L().hop1v6, L().hop2v6, L().target6};
    for (int hopLimit = 1; hopLimit <= 3; ++hopLimit) {
        const EchoOutcome outcome = Echo(L().target6, hopLimit);
        EXPECT_TRUE(outcome.answered) << "hop limit " << hopLimit;
        // The hop limit plays the part of the TTL and gives the same status, so callers need not
        // tell the families apart.
        EXPECT_EQ(outcome.status, hopLimit < 3 ? IpStatus::TtlExpiredTransit : IpStatus::Success);
        EXPECT_EQ(outcome.from.Text(), expectedFrom[hopLimit - 1]) << "hop limit " << hopLimit;
        EXPECT_EQ(outcome.address, 0u); // the IPv4 field stays empty
        EXPECT_EQ(outcome.data, hopLimit < 3 ? QByteArray() : QByteArray(48, 'a'));
    }
}

TEST_P(LabEcho6, UnreachableAnswersAndSilence)
{
    struct Case {
        QString to;
        int32_t status;
        QString from;
    };
    for (const Case &c : {Case{L().netUnreach6, IpStatus::DestNetUnreachable, L().hop1v6},
                          Case{L().prohibited6, IpStatus::DestHostUnreachable, L().hop2v6}}) {
        const EchoOutcome outcome = Echo(c.to, 0);
        EXPECT_TRUE(outcome.answered) << c.to.toStdString();
        EXPECT_EQ(outcome.status, c.status) << c.to.toStdString();
        EXPECT_EQ(outcome.from.Text(), c.from) << c.to.toStdString();
    }
    // Calls the handle directly because Echo() has a fixed wait of 2400 ms, and silence can be
    // shown in 300.
    const EchoOutcome silent = handle->SendEcho(*ParseHostAddress(L().silent6), "x", 0, 300ms);
    EXPECT_FALSE(silent.answered);
    EXPECT_EQ(silent.status, IpStatus::ReqTimedOut);
}

TEST_F(Lab, Ipv6PingAndLookup)
{
    EchoReplyRecord record;
    EXPECT_EQ(SendPing(L().target6, PingPayload, record), std::optional<int32_t>(IpStatus::Success));
    // The record must hold the payload as the target sent it back.
    EXPECT_EQ(record.DataText(), QString(PingPayload));
    EXPECT_EQ(ResolveHostName(*ParseHostAddress(L().target6)), std::optional<QString>(L().targetName));
    // Unlike LookupHostName(), which falls back to the address, this reports a missing name as an
    // empty optional.
    EXPECT_EQ(ResolveHostName(*ParseHostAddress(L().unnamed6)), std::nullopt);
}

// Runs each LabEcho6 test once per socket kind. The lambda supplies the end of the test name,
// which GoogleTest requires to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(SocketKinds, LabEcho6, testing::Values(IcmpSocketKind::Datagram, IcmpSocketKind::Raw),
                         [](const testing::TestParamInfo<IcmpSocketKind> &info) {
                             return info.param == IcmpSocketKind::Datagram ? "Datagram" : "Raw";
                         });

// The prefix SocketKinds can be used again because it is combined with the name of a different
// fixture.
INSTANTIATE_TEST_SUITE_P(SocketKinds, LabEcho, testing::Values(IcmpSocketKind::Datagram, IcmpSocketKind::Raw),
                         [](const testing::TestParamInfo<IcmpSocketKind> &info) {
                             return info.param == IcmpSocketKind::Datagram ? "Datagram" : "Raw";
                         });

} // namespace
