// The Tools window inside the namespace lab: traces over two routers, to a black hole,
// to unreachable and broadcast addresses, stopped or closed while a probe waits; ping
// statuses; lookups with the lab's DNS, its cache, and a DNS server gone silent; IPv6.
#include "lookupservice.h"
#include "messagerecorder.h"
#include "toolscontrols.h"
#include "netlab_env.h"
#include "ping.h"
#include "resultsbox.h"
#include "tools.h"
#include "testclasses.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTest>

#include <arpa/inet.h>

namespace {

const QString Awaiting = QStringLiteral("Awaiting command....");

// Echo requests this network namespace has sent so far (IcmpMsg OutType8 of /proc/net/snmp).
qint64 EchoRequestsSent()
{
    QFile snmp(QStringLiteral("/proc/net/snmp"));
    if (!snmp.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QStringList lines = QString::fromLatin1(snmp.readAll()).split(QLatin1Char('\n'));
    for (int i = 0; i + 1 < lines.size(); ++i) {
        if (!lines[i].startsWith(QLatin1String("IcmpMsg:")))
            continue;
        const QStringList names = lines[i].split(QLatin1Char(' '));
        const QStringList values = lines[i + 1].split(QLatin1Char(' '));
        const qsizetype column = names.indexOf(QStringLiteral("OutType8"));
        return column >= 0 && column < values.size() ? values[column].toLongLong() : 0;
    }
    return 0;
}

int32_t AddressNumber(const QString &address)
{
    EchoReplyRecord record;
    record.SetAddress(inet_addr(address.toLatin1().constData()));
    return record.AddressNumber();
}

QString Escaped(const QString &address) { return QRegularExpression::escape(address); }

} // namespace

class ToolsLabTest : public ToolsWindowTest {
    Q_OBJECT

public:
    ToolsLabTest() : ToolsWindowTest(60000) {}

private:
    std::optional<LabAddresses> lab;

    QString Status() { return Control<QLabel>("LabStatus")->text(); }
    QString Header(const QString &target)
    {
        return "^" + QRegularExpression::escape(Awaiting) + "\r\n\r\nTracing Route to " + Escaped(target) +
               ":\r\n\r\n";
    }
    QString HopPattern(int ttl, const QString &address)
    {
        return QStringLiteral("Hop #\t%1\t(<10 ms|\\d+ ms)\t%2\r\n").arg(ttl).arg(Escaped(address));
    }

private slots:
    void initTestCase() { FWLOG_QSKIP_OUTSIDE_LAB(lab); }

    void init() { openWindow(); }
    void cleanup() { closeWindow(); }

    void traceListsBothRoutersThenTheTarget()
    {
        tools->Init(lab->target);
        Run("ComTrace");
        const QRegularExpression trace("^" + QRegularExpression::escape(Awaiting) + "\r\n\r\nTracing Route to " +
                                       Escaped(lab->target) + ":\r\n\r\n" + HopPattern(1, lab->hop1) +
                                       HopPattern(2, lab->hop2) + HopPattern(3, lab->target) +
                                       "\r\nTrace Route Complete$");
        QVERIFY2(trace.match(Results()).hasMatch(), qPrintable(Results()));
        QVERIFY(recorder->messages.empty());
    }

    void traceIntoABlackHoleGivesUpAfterTenSilentHops()
    {
        tools->SetProbeTimeout(std::chrono::milliseconds(150)); // the window waits 2400 ms
        tools->Init(lab->silent);
        const qint64 sentBefore = EchoRequestsSent();
        Run("ComTrace");
        QString expected = "^" + QRegularExpression::escape(Awaiting) + "\r\n\r\nTracing Route to " +
                           Escaped(lab->silent) + ":\r\n\r\n" + HopPattern(1, lab->hop1);
        for (int ttl = 2; ttl <= 11; ++ttl)
            expected += QStringLiteral("Hop #\t%1\t\\*\tRequest timed out\r\n").arg(ttl);
        expected += "\r\nTrace Route Incomplete$";
        QVERIFY2(QRegularExpression(expected).match(Results()).hasMatch(), qPrintable(Results()));
        // The first hop answers at once; each of the ten silent ones is probed three times.
        QCOMPARE(EchoRequestsSent() - sentBefore, qint64(1 + 10 * 3));
        QVERIFY(Control<QPushButton>("ComTrace")->isEnabled());
    }

    void closingWhileAProbeWaitsEndsTheTrace()
    {
        tools->Init(lab->silent);
        const qint64 sentBefore = EchoRequestsSent();
        Click("ComTrace");
        // The window answers while the probe for TTL 2 waits its 2400 ms; then the user closes it.
        QTRY_COMPARE(Status(), QStringLiteral("Hop 2, try 1 of 3"));
        const QString resultsAtClose = Results();
        QVERIFY2(QRegularExpression(HopPattern(1, lab->hop1) + "$").match(resultsAtClose).hasMatch(),
                 qPrintable(resultsAtClose));
        tools->close();
        if (tools)
            QCOMPARE(Results(), resultsAtClose);
        QTRY_VERIFY(tools.isNull());
        QTest::qWait(500);
        // No probe after the one under way.
        QCOMPARE(EchoRequestsSent() - sentBefore, qint64(2));
    }

    // The status line follows the probes; Stop keeps the lines, adds its own, and no
    // probe goes out after it.
    void stopDuringATraceKeepsItsLinesAndSendsNothingMore()
    {
        tools->SetProbeTimeout(std::chrono::milliseconds(300));
        tools->Init(lab->silent);
        const qint64 sentBefore = EchoRequestsSent();
        Click("ComTrace");
        QTRY_COMPARE(Status(), QStringLiteral("Hop 2, try 1 of 3"));
        QTRY_COMPARE(Status(), QStringLiteral("Hop 2, try 2 of 3"));
        QVERIFY(Control<QPushButton>("ComStop")->isEnabled());
        Click("ComStop");
        const QString stopped = Results();
        QVERIFY2(QRegularExpression(Header(lab->silent) + HopPattern(1, lab->hop1) + "\r\nTrace Route Stopped$")
                     .match(stopped)
                     .hasMatch(),
                 qPrintable(stopped));
        QCOMPARE(Status(), QString());
        QVERIFY(!Control<QPushButton>("ComStop")->isEnabled());
        QVERIFY(Control<QPushButton>("ComTrace")->isEnabled());
        QTest::qWait(800); // longer than two more probes would take
        QCOMPARE(Results(), stopped);
        QCOMPARE(EchoRequestsSent() - sentBefore, qint64(3)); // hop 1, and hop 2 twice
    }

    // An "unreachable" answer ends the trace with its status; 10.200.9.1 has no route at the
    // first router, 10.200.4.1 an unreachable route at the second.
    void unreachableAnswerEndsTheTrace_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<int>("hops");
        QTest::addColumn<QString>("status");
        QTest::newRow("net unreachable at hop 1") << "net" << 1 << "11002   [ ip dest net unreachable ]";
        QTest::newRow("host unreachable at hop 2") << "host" << 2 << "11003   [ ip dest host unreachable ]";
    }

    void unreachableAnswerEndsTheTrace()
    {
        QFETCH(QString, which);
        QFETCH(int, hops);
        QFETCH(QString, status);
        const QString target = which == "net" ? lab->netUnreach : lab->hostUnreach;
        // A router sends "unreachable" to a sender a second after its last ICMP message to
        // it at the earliest (the kernel's per-peer limit): let earlier tests' answers age.
        QTest::qWait(1100);
        tools->Init(target);
        QElapsedTimer clock;
        clock.start();
        Run("ComTrace");
        const qint64 took = clock.elapsed();
        QString expected = Header(target) + HopPattern(1, lab->hop1);
        if (hops == 2)
            expected += HopPattern(2, lab->hop2);
        expected += QRegularExpression::escape(status) + "\r\n\r\nTrace Route Incomplete$";
        QVERIFY2(QRegularExpression(expected).match(Results()).hasMatch(), qPrintable(Results()));
        QVERIFY2(took < 3000, qPrintable(QString::number(took)));
        QVERIFY(recorder->messages.empty());
    }

    // Sending to the link's broadcast address is refused: the trace stops at once with the
    // status that ping reports for it.
    void broadcastAddressStopsAtTheFirstRefusedSend()
    {
        tools->Init(lab->broadcast);
        const qint64 sentBefore = EchoRequestsSent();
        Run("ComTrace");
        QCOMPARE(Results(), Awaiting + "\r\n\r\nTracing Route to " + lab->broadcast +
                                ":\r\n\r\n11018   [ ip bad destination ]\r\n\r\nTrace Route Incomplete");
        Run("comPing");
        QVERIFY2(Results().contains("\r\nStatus : 11018   [ ip bad destination ]\r\nAddress (dec) : 0\r\n"),
                 qPrintable(Results()));
        QCOMPARE(EchoRequestsSent() - sentBefore, qint64(0));
    }

    void pingReportsUnreachableAndSilentAddresses()
    {
        tools->Init(lab->hostUnreach);
        // The router answers "unreachable" only a second after its last ICMP message to
        // this sender (the kernel's per-peer limit): press again while the ping times out.
        const auto lastReport = [this] { return Results().mid(Results().lastIndexOf("Ping sent to")); };
        Run("comPing");
        for (int press = 2; press <= 4 && lastReport().contains("ip req timed out"); ++press)
            Run("comPing");
        QVERIFY2(lastReport().contains("\r\nStatus : 11003   [ ip dest host unreachable ]\r\nAddress (dec) : " +
                                    QString::number(AddressNumber(lab->hop2)) + "\r\n"),
                 qPrintable(Results()));
        tools->Init(lab->silent);
        Run("comPing");
        QVERIFY2(Results().endsWith("\r\n\r\nPing sent to : " + lab->silent +
                                    "\r\n\r\nStatus : 11010   [ ip req timed out ]"
                                    "\r\nAddress (dec) : 0\r\nRound Trip Time : 0 ms\r\nData Packet Size : 0 bytes"
                                    "\r\nData Pointer : 0\r\n"),
                 qPrintable(Results()));
        QVERIFY(recorder->messages.empty());
    }

    void lookupShowsThePtrNameOrKeepsTheAddress()
    {
        tools->Init(lab->target);
        Run("ComDNS");
        QCOMPARE(Control<QLabel>("LabHost")->text(), lab->targetName);
        QVERIFY(recorder->messages.empty());

        tools->Init(lab->unnamed);
        Run("ComDNS");
        QCOMPARE(recorder->messages.size(), size_t(1));
        QCOMPARE(recorder->messages[0].text, QString(Msg::CantResolveIp));
        QCOMPARE(Control<QLabel>("LabHost")->text(), lab->unnamed);
        QCOMPARE(Results(), Awaiting + "\r\n\r\nDNS Lookup : " + lab->targetName + "\r\n\r\nDNS Lookup : " +
                                lab->unnamed);
    }

    // A second lookup, of a name or of a failure, is answered from the cache at once:
    // even with the DNS server stopped.
    void secondLookupComesFromTheCache()
    {
        tools->Init(lab->hop2);
        Run("ComDNS");
        tools->Init(lab->unnamed);
        Run("ComDNS");
        QCOMPARE(recorder->texts(), QStringList{Msg::CantResolveIp});

        const DnsServerPause pause(lab->dnsPidFile);
        QVERIFY(pause.IsPaused());
        tools->Init(lab->hop2);
        Click("ComDNS");
        QVERIFY(!tools->IsBusy()); // answered before the click returned
        QCOMPARE(Control<QLabel>("LabHost")->text(), lab->hop2Name);
        tools->Init(lab->unnamed);
        Click("ComDNS");
        QVERIFY(!tools->IsBusy());
        QCOMPARE(recorder->texts(), QStringList({Msg::CantResolveIp, Msg::CantResolveIp}));
        QVERIFY(Results().endsWith("\r\n\r\nDNS Lookup : " + lab->hop2Name + "\r\n\r\nDNS Lookup : " + lab->unnamed));
    }

    // With the DNS server silent the lookup waits in the background: the window's events
    // keep coming, and after 5 s the lookup counts as failed.
    void silentDnsServerLeavesTheWindowAnswering()
    {
        const DnsServerPause pause(lab->dnsPidFile);
        QVERIFY(pause.IsPaused());
        tools->Init(lab->hop1);
        QElapsedTimer clock;
        qint64 lastTick = 0, longestGap = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] {
            longestGap = std::max(longestGap, clock.elapsed() - lastTick);
            lastTick = clock.elapsed();
        });
        ticker.start(20);
        clock.start();
        Click("ComDNS");
        const qint64 clicked = clock.elapsed();
        qint64 firstTickAfterClick = -1;
        connect(&ticker, &QTimer::timeout, this, [&] {
            if (firstTickAfterClick < 0)
                firstTickAfterClick = clock.elapsed() - clicked;
        });
        QVERIFY(tools->IsBusy());
        QVERIFY(!Control<QPushButton>("ComDNS")->isEnabled());
        QVERIFY(WaitUntilIdle(tools, 15000));
        const qint64 took = clock.elapsed();
        ticker.stop();
        // The timer fires every 20 ms: a window held by the lookup would show one gap of 5 s.
        QVERIFY2(longestGap < 1000, qPrintable(QString::number(longestGap)));
        QVERIFY2(firstTickAfterClick >= 0 && firstTickAfterClick < 100, qPrintable(QString::number(firstTickAfterClick)));
        QVERIFY2(took >= 4900 && took < 7000, qPrintable(QString::number(took)));
        QCOMPARE(recorder->texts(), QStringList{Msg::CantResolveIp});
        QCOMPARE(Control<QLabel>("LabHost")->text(), lab->hop1);
        QVERIFY(Control<QPushButton>("ComDNS")->isEnabled());
    }

    void ipv6LookupPingAndTrace()
    {
        tools->Init(lab->target6);
        Run("ComDNS");
        QCOMPARE(Control<QLabel>("LabHost")->text(), lab->targetName);

        Run("comPing");
        const QRegularExpression ping("\r\n\r\nPing sent to : " + Escaped(lab->target6) +
                                      "\r\n\r\nStatus : 0   \\[ ip success \\]\r\nAddress \\(dec\\) : n/a"
                                      "\r\nRound Trip Time : \\d+ ms\r\nData Packet Size : 9 bytes"
                                      "\r\nData Return : Echo this\r\nData Pointer : -?\\d+\r\n$");
        QVERIFY2(ping.match(Results()).hasMatch(), qPrintable(Results()));

        const QString before = Results();
        Run("ComTrace");
        const QRegularExpression trace("^" + QRegularExpression::escape(before) + "\r\n\r\nTracing Route to " +
                                       Escaped(lab->target6) + ":\r\n\r\n" + HopPattern(1, lab->hop1v6) +
                                       HopPattern(2, lab->hop2v6) + HopPattern(3, lab->target6) +
                                       "\r\nTrace Route Complete$");
        QVERIFY2(trace.match(Results()).hasMatch(), qPrintable(Results()));
        QVERIFY(recorder->messages.empty());
    }

    void ipv6UnreachableEndsTheTrace()
    {
        tools->Init(lab->prohibited6);
        Run("ComTrace");
        const QString expected = Header(lab->prohibited6) + HopPattern(1, lab->hop1v6) + HopPattern(2, lab->hop2v6) +
                                 QRegularExpression::escape("11003   [ ip dest host unreachable ]") +
                                 "\r\n\r\nTrace Route Incomplete$";
        QVERIFY2(QRegularExpression(expected).match(Results()).hasMatch(), qPrintable(Results()));
    }
};

FWLOG_TEST_CLASS(ToolsLabTest)
#include "tools_lab_test.moc"
