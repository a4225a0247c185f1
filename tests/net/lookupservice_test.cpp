// The background lookup service on a scripted resolver: the cache, the timeout, the
// limit of lookups in flight, priorities and requests that end with their context.
#include "lookupservice.h"
#include "testclasses.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QTest>

#include <condition_variable>
#include <mutex>

namespace {

using namespace std::chrono_literals;

HostAddress Address(const QString &text) { return *ParseHostAddress(text); }

// A resolver that names 192.0.2.N "hostN" and has no name for other addresses. While the
// gate is closed every lookup waits in it, as in a resolver whose server is silent.
class ScriptedResolver {
public:
    std::optional<QString> operator()(const HostAddress &address)
    {
        std::unique_lock lock(mutex);
        asked.append(address.Text());
        ++running;
        mostAtOnce = std::max(mostAtOnce, running);
        opened.wait(lock, [this] { return open || permits > 0; });
        if (!open)
            --permits;
        --running;
        const QString text = address.Text();
        if (text.startsWith(QLatin1String("192.0.2.")))
            return QStringLiteral("host") + text.section(QLatin1Char('.'), 3);
        return std::nullopt;
    }
    void SetOpen(bool value)
    {
        {
            const std::lock_guard lock(mutex);
            open = value;
        }
        opened.notify_all();
    }
    // Lets `count` waiting lookups through while the gate stays closed.
    void Let(int count)
    {
        {
            const std::lock_guard lock(mutex);
            permits += count;
        }
        opened.notify_all();
    }
    QStringList Asked()
    {
        const std::lock_guard lock(mutex);
        return asked;
    }
    int Running()
    {
        const std::lock_guard lock(mutex);
        return running;
    }
    int MostAtOnce()
    {
        const std::lock_guard lock(mutex);
        return mostAtOnce;
    }

private:
    std::mutex mutex;
    std::condition_variable opened;
    bool open = true;
    int permits = 0;
    QStringList asked;
    int running = 0;
    int mostAtOnce = 0;
};

// Collects the answers a context receives.
struct Answers {
    QObject context;
    QList<LookupAnswer> list;
    LookupService::Callback Collect()
    {
        return [this](const LookupAnswer &answer) { list.append(answer); };
    }
};

} // namespace

class LookupServiceTest : public QObject {
    Q_OBJECT

private:
    std::shared_ptr<ScriptedResolver> resolver;
    std::unique_ptr<LookupService> service;

private slots:
    void init()
    {
        resolver = std::make_shared<ScriptedResolver>();
        service = std::make_unique<LookupService>([r = resolver](const HostAddress &a) { return (*r)(a); });
    }

    void cleanup()
    {
        resolver->SetOpen(true); // no worker stays parked in the gate
        service.reset();
    }

    void answersComeBackAndTheSecondLookupIsInstant()
    {
        Answers answers;
        service->Lookup(Address("192.0.2.7"), &answers.context, answers.Collect());
        service->Lookup(Address("198.51.100.1"), &answers.context, answers.Collect());
        QVERIFY(answers.list.isEmpty()); // never answered inside the call without the cache
        QTRY_COMPARE(answers.list.size(), 2);
        for (const LookupAnswer &answer : answers.list) {
            if (answer.address.Text() == "192.0.2.7")
                QCOMPARE(answer.name, std::optional<QString>("host7"));
            else
                QCOMPARE(answer.name, std::nullopt);
        }

        // Both the name and the failure come from the cache, before Lookup returns.
        answers.list.clear();
        service->Lookup(Address("192.0.2.7"), &answers.context, answers.Collect());
        service->Lookup(Address("198.51.100.1"), &answers.context, answers.Collect());
        QCOMPARE(answers.list.size(), 2);
        QCOMPARE(answers.list[0].name, std::optional<QString>("host7"));
        QCOMPARE(answers.list[1].name, std::nullopt);
        QCOMPARE(resolver->Asked().size(), 2);
    }

    void sameAddressInTwoFormsIsOneLookup()
    {
        Answers first, second;
        service->Lookup(Address("127.0.0.1"), &first.context, first.Collect());
        service->Lookup(Address("127.1"), &second.context, second.Collect());
        QTRY_COMPARE(second.list.size(), 1);
        QCOMPARE(first.list.size(), 1);
        QCOMPARE(resolver->Asked(), QStringList{"127.0.0.1"});
    }

    void failuresAreAskedAgainAfterTheirLifetime()
    {
        service->SetFailureLifetime(200ms);
        Answers answers;
        service->Lookup(Address("198.51.100.2"), &answers.context, answers.Collect());
        QTRY_COMPARE(answers.list.size(), 1);
        QVERIFY(service->Cached(Address("198.51.100.2")).has_value());
        QTRY_VERIFY(!service->Cached(Address("198.51.100.2")).has_value());
        service->Lookup(Address("198.51.100.2"), &answers.context, answers.Collect());
        QTRY_COMPARE(answers.list.size(), 2);
        QCOMPARE(resolver->Asked().size(), 2);
    }

    // A resolver that does not answer: the lookup fails after the timeout while the
    // thread that asked goes on with its events, and the late answer is kept.
    void silentResolverTimesOutWithoutHoldingTheThread()
    {
        service->SetTimeout(300ms);
        resolver->SetOpen(false);
        Answers answers;
        QElapsedTimer clock;
        clock.start();
        service->Lookup(Address("192.0.2.9"), &answers.context, answers.Collect());
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start(20);
        QTRY_COMPARE(answers.list.size(), 1);
        QVERIFY(clock.elapsed() >= 300);
        QCOMPARE(answers.list[0].name, std::nullopt);
        QVERIFY(ticks >= 5);
        QCOMPARE(service->InFlight(), 1); // its worker is still held by the resolver

        resolver->SetOpen(true);
        QTRY_COMPARE(service->InFlight(), 0);
        QCOMPARE(service->Cached(Address("192.0.2.9")), std::optional<std::optional<QString>>(QString("host9")));
        QCOMPARE(answers.list.size(), 1); // answered once only
    }

    void atMostSixteenInFlightAndEveryoneIsAnswered()
    {
        resolver->SetOpen(false);
        Answers answers;
        for (int i = 1; i <= 40; ++i)
            service->Lookup(Address(QStringLiteral("192.0.2.%1").arg(i)), &answers.context, answers.Collect(),
                            LookupService::Priority::Bulk);
        QCOMPARE(service->InFlight(), LookupService::MaxInFlight);
        QCOMPARE(service->Queued(), 40 - LookupService::MaxInFlight);
        QTRY_COMPARE(resolver->Asked().size(), LookupService::MaxInFlight);
        resolver->SetOpen(true);
        QTRY_COMPARE(answers.list.size(), 40);
        QCOMPARE(resolver->MostAtOnce(), LookupService::MaxInFlight);
        QCOMPARE(resolver->Asked().size(), 40);
    }

    void interactiveLookupGoesBeforeTheQueuedBulk()
    {
        resolver->SetOpen(false);
        Answers bulk, user;
        for (int i = 1; i <= 20; ++i)
            service->Lookup(Address(QStringLiteral("192.0.2.%1").arg(i)), &bulk.context, bulk.Collect(),
                            LookupService::Priority::Bulk);
        service->Lookup(Address("192.0.2.200"), &user.context, user.Collect());
        QTRY_COMPARE(resolver->Asked().size(), LookupService::MaxInFlight);
        resolver->Let(1); // one worker comes free: the user's lookup takes it
        QTRY_COMPARE(resolver->Asked().size(), LookupService::MaxInFlight + 1);
        QCOMPARE(resolver->Asked().last(), QStringLiteral("192.0.2.200"));
        resolver->SetOpen(true);
        QTRY_COMPARE(bulk.list.size() + user.list.size(), 21);
    }

    // Deleting the context drops its answers, and its lookups not yet started are never sent.
    void endedRequestsAreDroppedAndNotSent()
    {
        resolver->SetOpen(false);
        auto gone = std::make_unique<Answers>();
        Answers kept;
        for (int i = 1; i <= 30; ++i)
            service->Lookup(Address(QStringLiteral("192.0.2.%1").arg(i)), &gone->context, gone->Collect(),
                            LookupService::Priority::Bulk);
        service->Lookup(Address("192.0.2.100"), &kept.context, kept.Collect(), LookupService::Priority::Bulk);
        gone.reset();
        resolver->SetOpen(true);
        QTRY_COMPARE(kept.list.size(), 1);
        QTRY_COMPARE(service->InFlight(), 0);
        // The sixteen that had started, and the one still wanted.
        QCOMPARE(resolver->Asked().size(), LookupService::MaxInFlight + 1);
    }

    // An answer that comes back after its requester, or the service itself, has gone is
    // never delivered; the survivors carry on.
    void answersAfterTheEndAreNeverDelivered_data()
    {
        QTest::addColumn<bool>("serviceGoes");
        QTest::newRow("requester deleted") << false;
        QTest::newRow("service deleted") << true;
    }

    void answersAfterTheEndAreNeverDelivered()
    {
        QFETCH(bool, serviceGoes);
        resolver->SetOpen(false);
        int delivered = 0;
        auto requester = std::make_unique<QObject>();
        service->Lookup(Address("192.0.2.1"), requester.get(), [&](const LookupAnswer &) { ++delivered; });
        QTRY_COMPARE(resolver->Running(), 1); // on its worker now
        if (serviceGoes)
            service.reset();
        else
            requester.reset();
        resolver->SetOpen(true);
        QTRY_COMPARE(resolver->Running(), 0);
        if (!serviceGoes) { // the service still learns the name
            QTRY_COMPARE(service->InFlight(), 0);
            QCOMPARE(service->Cached(Address("192.0.2.1")), std::optional<std::optional<QString>>(QString("host1")));
        }
        QTest::qWait(100); // room for a stray hand-over to arrive
        QCOMPARE(delivered, 0);
    }
};

FWLOG_TEST_CLASS(LookupServiceTest)
#include "lookupservice_test.moc"
