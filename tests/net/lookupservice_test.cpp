// The background lookup service on a scripted resolver: the cache, the timeout that frees
// a lookup's place at once, the limit of lookups in flight, priorities and requests that
// end with their context.
#include "lookupservice.h"
#include "testclasses.h"

#include <QElapsedTimer>
#include <QTest>

#include <thread>

namespace {

using namespace std::chrono_literals;

HostAddress Address(const QString &text) { return *ParseHostAddress(text); }

// A DNS server that answers only when the test says so: 192.0.2.N is "hostN", other
// addresses have no name. It notes the lookups started and cancelled.
struct ScriptedDns {
    struct Query {
        quint64 id;
        QString address;
        ReverseResolver::Done done;
    };
    QList<Query> running;
    QList<Query> cancelled;
    QStringList asked;
    int mostAtOnce = 0;

    // Answers the running lookup of `address` from a thread of its own, as c-ares does.
    void Answer(const QString &address, bool serverSilent = false)
    {
        const auto it = std::find_if(running.begin(), running.end(), [&](const Query &q) { return q.address == address; });
        QVERIFY2(it != running.end(), qPrintable(address + " is not being looked up"));
        const Query query = *it;
        running.erase(it);
        Reply(query, serverSilent);
    }
    static void Reply(const Query &query, bool serverSilent = false)
    {
        ReverseAnswer answer;
        if (serverSilent)
            answer.noAnswer = true;
        else if (query.address.startsWith(QLatin1String("192.0.2.")))
            answer.name = QStringLiteral("host") + query.address.section(QLatin1Char('.'), 3);
        std::thread([&] { query.done(answer); }).join();
    }
    void AnswerAll()
    {
        while (!running.isEmpty())
            Answer(running.first().address);
    }
    QStringList CancelledAddresses() const
    {
        QStringList addresses;
        for (const Query &query : cancelled)
            addresses.append(query.address);
        return addresses;
    }
};

class ScriptedResolver : public ReverseResolver {
public:
    explicit ScriptedResolver(std::shared_ptr<ScriptedDns> dns) : dns_(std::move(dns)) {}
    void Start(quint64 id, const HostAddress &address, Done done) override
    {
        dns_->asked.append(address.Text());
        dns_->running.append({id, address.Text(), std::move(done)});
        dns_->mostAtOnce = std::max(dns_->mostAtOnce, int(dns_->running.size()));
    }
    void Cancel(quint64 id) override
    {
        const auto it = std::find_if(dns_->running.begin(), dns_->running.end(),
                                     [&](const ScriptedDns::Query &q) { return q.id == id; });
        if (it == dns_->running.end())
            return;
        dns_->cancelled.append(*it);
        dns_->running.erase(it);
    }

private:
    std::shared_ptr<ScriptedDns> dns_;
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

QString Bulk(int n) { return QStringLiteral("192.0.2.%1").arg(n); }

} // namespace

class LookupServiceTest : public QObject {
    Q_OBJECT

private:
    std::shared_ptr<ScriptedDns> dns;
    std::unique_ptr<LookupService> service;

    void LookUpBulk(int first, int last, Answers &answers)
    {
        for (int n = first; n <= last; ++n)
            service->Lookup(Address(Bulk(n)), &answers.context, answers.Collect(), LookupService::Priority::Bulk);
    }

private slots:
    void init()
    {
        dns = std::make_shared<ScriptedDns>();
        service = std::make_unique<LookupService>(std::make_unique<ScriptedResolver>(dns));
    }

    void cleanup() { service.reset(); }

    void answersComeBackAndTheSecondLookupIsInstant()
    {
        Answers answers;
        service->Lookup(Address("192.0.2.7"), &answers.context, answers.Collect());
        service->Lookup(Address("198.51.100.1"), &answers.context, answers.Collect());
        service->Lookup(Address("198.51.100.9"), &answers.context, answers.Collect());
        QVERIFY(answers.list.isEmpty()); // never answered inside the call without the cache
        dns->Answer("192.0.2.7");
        dns->Answer("198.51.100.1");
        dns->Answer("198.51.100.9", true); // no server answered
        QTRY_COMPARE(answers.list.size(), 3);
        QCOMPARE(answers.list[0].name, std::optional<QString>("host7"));
        QCOMPARE(answers.list[1].name, std::nullopt);
        QVERIFY(!answers.list[1].noAnswer); // "no such name" is an answer
        QCOMPARE(answers.list[2].name, std::nullopt);
        QVERIFY(answers.list[2].noAnswer);

        // The name and both failures come from the cache, before Lookup returns; the
        // cache never says the server was silent, as the server was not asked this time.
        answers.list.clear();
        for (const char *address : {"192.0.2.7", "198.51.100.1", "198.51.100.9"})
            service->Lookup(Address(address), &answers.context, answers.Collect());
        QCOMPARE(answers.list.size(), 3);
        QCOMPARE(answers.list[0].name, std::optional<QString>("host7"));
        QCOMPARE(answers.list[1].name, std::nullopt);
        QCOMPARE(answers.list[2].name, std::nullopt);
        QVERIFY(!answers.list[2].noAnswer);
        QCOMPARE(dns->asked.size(), 3);
    }

    void sameAddressInTwoFormsIsOneLookup()
    {
        Answers first, second;
        service->Lookup(Address("127.0.0.1"), &first.context, first.Collect());
        service->Lookup(Address("127.1"), &second.context, second.Collect());
        QCOMPARE(dns->asked, QStringList{"127.0.0.1"});
        dns->AnswerAll();
        QTRY_COMPARE(second.list.size(), 1);
        QCOMPARE(first.list.size(), 1);
    }

    void failuresAreAskedAgainAfterTheirLifetime()
    {
        service->SetFailureLifetime(200ms);
        Answers answers;
        service->Lookup(Address("198.51.100.2"), &answers.context, answers.Collect());
        dns->AnswerAll();
        QTRY_COMPARE(answers.list.size(), 1);
        QVERIFY(service->Cached(Address("198.51.100.2")).has_value());
        QTRY_VERIFY(!service->Cached(Address("198.51.100.2")).has_value());
        service->Lookup(Address("198.51.100.2"), &answers.context, answers.Collect());
        QCOMPARE(dns->asked.size(), 2);
    }

    // A server that never answers: each lookup fails after the timeout, is cancelled in
    // the resolver, and its place goes to the next one at once. 40 lookups take three
    // timeouts, however long the resolver itself would have waited.
    void timedOutLookupsAreCancelledAndFreeTheirPlaces()
    {
        service->SetTimeout(300ms);
        Answers answers;
        QElapsedTimer clock;
        clock.start();
        LookUpBulk(1, 40, answers);
        QTRY_COMPARE(answers.list.size(), LookupService::MaxInFlight);
        QVERIFY(clock.elapsed() >= 300);
        for (const LookupAnswer &answer : answers.list) {
            QCOMPARE(answer.name, std::nullopt);
            QVERIFY(answer.noAnswer);
        }
        QStringList firstSixteen;
        for (int n = 1; n <= LookupService::MaxInFlight; ++n)
            firstSixteen.append(Bulk(n));
        QCOMPARE(dns->CancelledAddresses(), firstSixteen);
        QCOMPARE(dns->asked.size(), 2 * LookupService::MaxInFlight); // the next sixteen went out at once
        QCOMPARE(service->InFlight(), LookupService::MaxInFlight);

        // An answer already on its way when its lookup was cancelled is not handed over
        // again, but its name still teaches the cache.
        ScriptedDns::Reply(dns->cancelled.first());
        QTest::qWait(50);
        QCOMPARE(answers.list.size(), LookupService::MaxInFlight);
        QCOMPARE(service->Cached(Address(Bulk(1))), std::optional<std::optional<QString>>(QString("host1")));

        QTRY_COMPARE(answers.list.size(), 40);
        QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(dns->cancelled.size(), 40);
        QCOMPARE(service->InFlight(), 0);
        QVERIFY(dns->running.isEmpty());
    }

    void atMostSixteenInFlightAndEveryoneIsAnswered()
    {
        Answers answers;
        LookUpBulk(1, 40, answers);
        QCOMPARE(service->InFlight(), LookupService::MaxInFlight);
        QCOMPARE(service->Queued(), 40 - LookupService::MaxInFlight);
        QCOMPARE(dns->asked.size(), LookupService::MaxInFlight);
        QTRY_VERIFY((dns->AnswerAll(), answers.list.size() == 40));
        QCOMPARE(dns->mostAtOnce, LookupService::MaxInFlight);
        QCOMPARE(dns->asked.size(), 40);
        QVERIFY(dns->cancelled.isEmpty());
    }

    void interactiveLookupGoesBeforeTheQueuedBulk()
    {
        Answers bulk, user;
        LookUpBulk(1, 20, bulk);
        service->Lookup(Address("192.0.2.200"), &user.context, user.Collect());
        QCOMPARE(dns->asked.size(), LookupService::MaxInFlight);
        dns->Answer(Bulk(1)); // one place comes free: the user's lookup takes it
        QTRY_COMPARE(dns->asked.size(), LookupService::MaxInFlight + 1);
        QCOMPARE(dns->asked.last(), QStringLiteral("192.0.2.200"));
        QTRY_VERIFY((dns->AnswerAll(), bulk.list.size() + user.list.size() == 21));
    }

    // Deleting the context drops its answers: its lookups in flight are cancelled and
    // those not yet started are never sent.
    void endedRequestsAreCancelledAndNotSent()
    {
        auto gone = std::make_unique<Answers>();
        Answers kept;
        LookUpBulk(1, 30, *gone);
        service->Lookup(Address("192.0.2.100"), &kept.context, kept.Collect(), LookupService::Priority::Bulk);
        gone.reset();
        QTRY_COMPARE(dns->cancelled.size(), LookupService::MaxInFlight);
        // The sixteen that had started, and the one still wanted.
        QCOMPARE(dns->asked.size(), LookupService::MaxInFlight + 1);
        QCOMPARE(dns->asked.last(), QStringLiteral("192.0.2.100"));
        QCOMPARE(service->InFlight(), 1);
        dns->AnswerAll();
        QTRY_COMPARE(kept.list.size(), 1);
        QCOMPARE(service->Queued(), 0);
        QCOMPARE(service->InFlight(), 0);
    }

    // An answer on its way when its requester, or the service itself, goes is never
    // delivered; the survivors carry on.
    void answersAfterTheEndAreNeverDelivered_data()
    {
        QTest::addColumn<bool>("serviceGoes");
        QTest::newRow("requester deleted") << false;
        QTest::newRow("service deleted") << true;
    }

    void answersAfterTheEndAreNeverDelivered()
    {
        QFETCH(bool, serviceGoes);
        int delivered = 0;
        auto requester = std::make_unique<QObject>();
        service->Lookup(Address("192.0.2.1"), requester.get(), [&](const LookupAnswer &) { ++delivered; });
        dns->Answer("192.0.2.1"); // handed to the service's thread, not yet received
        if (serviceGoes)
            service.reset();
        else
            requester.reset();
        QTest::qWait(100); // room for a stray hand-over to arrive
        QCOMPARE(delivered, 0);
        if (!serviceGoes) { // the service still learns the name
            QCOMPARE(service->InFlight(), 0);
            QCOMPARE(service->Cached(Address("192.0.2.1")), std::optional<std::optional<QString>>(QString("host1")));
        }
    }
};

FWLOG_TEST_CLASS(LookupServiceTest)
#include "lookupservice_test.moc"
