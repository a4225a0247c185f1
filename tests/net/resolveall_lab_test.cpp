// "Resolve all host address" on a log of the namespace lab's addresses: names from the
// lab's DNS in the two name columns, nothing for an address without one; with the DNS
// server silent the run pauses and asks whether to go on.
#include "hostnames.h"
#include "lookupservice.h"
#include "netlab_env.h"
#include "resolveall.h"
#include "uifixture.h"
#include "testclasses.h"

#include <QElapsedTimer>
#include <QProgressDialog>
#include <QTableView>

namespace {

using namespace std::chrono_literals;

// Answers the run's question: each message gets the next of `replies`, after `before`
// has run (Cancel once they are used up).
class PauseReplies {
public:
    enum Reply { Retry, Cancel };
    PauseReplies(QList<Reply> replies, std::function<void(int)> before)
        : replies_(std::move(replies)), before_(std::move(before))
    {
        previous_ = SetMessageHandler([this](const Message &message) {
            messages.append(message);
            if (before_)
                before_(int(messages.size()));
            if (!replies_.isEmpty() && replies_.takeFirst() == Retry && message.chosen)
                message.chosen();
        });
    }
    ~PauseReplies() { SetMessageHandler(previous_); }
    QList<Message> messages;

private:
    QList<Reply> replies_;
    std::function<void(int)> before_;
    MessageHandler previous_;
};

} // namespace

class ResolveAllLabTest : public QObject {
    Q_OBJECT

private:
    std::optional<LabAddresses> lab;
    std::optional<DnsServerPause> silence;

    // 200 bulk addresses from, the named target to: target's name comes from the cache,
    // learnt before the server fell silent.
    QList<LabHost> StartWithSilentServer(LoadedViewer &viewer)
    {
        LookupService &service = LookupService::Instance();
        service.ClearCache();
        QObject context;
        bool known = false;
        service.Lookup(*ParseHostAddress(lab->target), &context, [&](const LookupAnswer &) { known = true; });
        if (!QTest::qWaitFor([&] { return known; }))
            return {};
        const QList<LabHost> hosts = LabBulkHosts(200);
        QStringList lines;
        for (const LabHost &host : hosts)
            lines.append(LogLine({.from = host.address, .to = lab->target}));
        if (hosts.size() != 200 || !viewer.start(lines))
            return {};
        silence.emplace(lab->dnsPidFile);
        if (!silence->IsPaused())
            return {};
        return hosts;
    }

    static bool Running(const LoadedViewer &viewer)
    {
        return viewer.form->findChild<QProgressDialog *>(QStringLiteral("ResolveAllProgress"));
    }

private slots:
    void initTestCase() { FWLOG_QSKIP_OUTSIDE_LAB(lab); }
    void cleanup() { silence.reset(); }

    void namesOfTheLabsAddressesFillTheColumns()
    {
        LookupService::Instance().ClearCache();
        LoadedViewer viewer;
        QVERIFY(viewer.start({LogLine({.from = lab->target, .to = lab->hop1}),
                              LogLine({.from = lab->unnamed, .to = lab->hop2}),
                              LogLine({.from = lab->target, .to = lab->unnamed}),
                              LogLine({.from = lab->hop1, .to = lab->target})}));
        viewer.trigger("ResAddressSubMenu");
        QTRY_VERIFY_WITH_TIMEOUT(!viewer.form->findChild<QProgressDialog *>(QStringLiteral("ResolveAllProgress")),
                                 20000);
        QCOMPARE(viewer.columnTexts(ColFromName),
                 QStringList({lab->targetName, QString(), lab->targetName, lab->hop1Name}));
        QCOMPARE(viewer.columnTexts(ColToName),
                 QStringList({lab->hop1Name, lab->hop2Name, QString(), lab->targetName}));
        QVERIFY(!viewer.list()->isColumnHidden(ColFromName));
        QVERIFY(viewer.recorder.messages.isEmpty());
        // The answers stay for the session: the failures among them too.
        QCOMPARE(LookupService::Instance().Cached(*ParseHostAddress(lab->hop2)),
                 std::optional<std::optional<QString>>(lab->hop2Name));
        QCOMPARE(LookupService::Instance().Cached(*ParseHostAddress(lab->unnamed)),
                 std::optional<std::optional<QString>>(std::optional<QString>()));
    }

    // 16 time-outs in a row pause the run within one lookup's timeout, not after the
    // hundreds the log holds; Cancel ends it with the names found so far.
    void silentServerPausesTheRunAndCancelKeepsTheNamesFound()
    {
        LoadedViewer viewer;
        const QList<LabHost> hosts = StartWithSilentServer(viewer);
        QVERIFY(!hosts.isEmpty());
        QElapsedTimer clock;
        clock.start();
        viewer.trigger("ResAddressSubMenu");
        QTRY_VERIFY_WITH_TIMEOUT(!viewer.recorder.messages.isEmpty(), 30000);
        const qint64 pausedAfter = clock.elapsed();
        QVERIFY2(pausedAfter < 2 * LookupService::DefaultTimeout.count(), qPrintable(QString::number(pausedAfter)));
        const Message &question = viewer.recorder.messages.first();
        QCOMPARE(question.text, QString(Msg::DnsServerSilent));
        QCOMPARE(question.title, QString(Msg::ResolveAllTitle));
        QCOMPARE(question.style, StyleExclamation | StyleRetryCancel);
        // 201 addresses: the target from the cache and 16 bulk ones were asked for.
        QCOMPARE(question.detail, QString(Msg::DnsServerSilentDetail).arg(16).arg(184));

        // The recorder closes the box without Retry: the run ends at once.
        QTRY_VERIFY(!Running(viewer));
        QCOMPARE(viewer.recorder.messages.size(), 1);
        QCOMPARE(viewer.columnTexts(ColToName), QStringList(200, lab->targetName));
        QCOMPARE(viewer.columnTexts(ColFromName), QStringList(200, QString()));
        LookupService &service = LookupService::Instance();
        QCOMPARE(service.Queued() + service.InFlight(), 0);
        QCOMPARE(service.Cached(*ParseHostAddress(hosts[15].address)),
                 std::optional<std::optional<QString>>(std::optional<QString>()));
        QCOMPARE(service.Cached(*ParseHostAddress(hosts[16].address)), std::nullopt); // never asked
    }

    // Retry goes on with the addresses left: while the server stays silent it pauses
    // again after 16 more; once it answers, the rest get their names.
    void retryGoesOnWithTheAddressesLeft()
    {
        LoadedViewer viewer;
        const QList<LabHost> hosts = StartWithSilentServer(viewer);
        QVERIFY(!hosts.isEmpty());
        const PauseReplies replies({PauseReplies::Retry, PauseReplies::Retry}, [this](int question) {
            if (question == 2)
                silence.reset(); // the server speaks again
        });
        viewer.trigger("ResAddressSubMenu");
        QTRY_VERIFY_WITH_TIMEOUT(!Running(viewer), 60000);
        QCOMPARE(replies.messages.size(), 2);
        QCOMPARE(replies.messages[1].detail, QString(Msg::DnsServerSilentDetail).arg(16).arg(168));
        QStringList names(32, QString()); // the 32 that timed out
        for (int i = 32; i < 200; ++i)
            names.append(hosts[i].name);
        QCOMPARE(viewer.columnTexts(ColFromName), names);
        QCOMPARE(viewer.columnTexts(ColToName), QStringList(200, lab->targetName));
        QVERIFY(viewer.recorder.messages.isEmpty());
    }
};

FWLOG_TEST_CLASS(ResolveAllLabTest)
#include "resolveall_lab_test.moc"
