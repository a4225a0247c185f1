// The Tools window inside the namespace lab: traces over two routers, to a black hole,
// a window closed while a probe waits, ping statuses and lookups with the lab's DNS.
#include "messagerecorder.h"
#include "toolscontrols.h"
#include "netlab_env.h"
#include "ping.h"
#include "resultsbox.h"
#include "tools.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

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

class ToolsLabTest : public QObject {
    Q_OBJECT

private:
    std::optional<LabAddresses> lab;
    QPointer<Tools> tools;
    std::unique_ptr<MessageRecorder> recorder;

    template <typename T> T *Control(const char *name) { return ToolsControl<T>(tools, name); }
    QString Results() { return ToolsResults(tools); }
    void Click(const char *button) { ClickToolsButton(tools, button); }
    QString HopPattern(int ttl, const QString &address)
    {
        return QStringLiteral("Hop #\t%1\t(<10 ms|\\d+ ms)\t%2\r\n").arg(ttl).arg(Escaped(address));
    }

private slots:
    void initTestCase()
    {
        QString whyNot;
        lab = LabFromEnvironment(whyNot);
        if (!lab)
            QSKIP(qPrintable("namespace lab not available: " + whyNot));
    }

    void init()
    {
        recorder = std::make_unique<MessageRecorder>();
        tools = new Tools;
        tools->show();
        QVERIFY(QTest::qWaitForWindowExposed(tools));
    }

    void cleanup()
    {
        delete tools.data();
        recorder.reset();
    }

    void traceListsBothRoutersThenTheTarget()
    {
        tools->Init(lab->target);
        Click("ComTrace");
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
        Click("ComTrace");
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
        int ticks = 0;
        QString resultsAtClose;
        QTimer ticker;
        // Window events keep coming while the probe for TTL 2 waits its 2400 ms;
        // after a few of them the user closes the window.
        connect(&ticker, &QTimer::timeout, this, [&] {
            if (++ticks == 5) {
                resultsAtClose = Results();
                tools->close();
            }
        });
        ticker.start(50);
        Click("ComTrace");
        ticker.stop();
        QVERIFY(ticks >= 5);
        QVERIFY2(QRegularExpression(HopPattern(1, lab->hop1) + "$").match(resultsAtClose).hasMatch(),
                 qPrintable(resultsAtClose));
        if (tools)
            QCOMPARE(Results(), resultsAtClose);
        QTRY_VERIFY(tools.isNull());
        // No probe after the one under way.
        QCOMPARE(EchoRequestsSent() - sentBefore, qint64(2));
    }

    void pingReportsUnreachableAndSilentAddresses()
    {
        tools->Init(lab->hostUnreach);
        // The router answers "unreachable" only a second after its last ICMP message to
        // this sender (the kernel's per-peer limit): press again while the ping times out.
        const auto lastReport = [this] { return Results().mid(Results().lastIndexOf("Ping sent to")); };
        Click("comPing");
        for (int press = 2; press <= 4 && lastReport().contains("ip req timed out"); ++press)
            Click("comPing");
        QVERIFY2(lastReport().contains("\r\nStatus : 11003   [ ip dest host unreachable ]\r\nAddress (dec) : " +
                                    QString::number(AddressNumber(lab->hop2)) + "\r\n"),
                 qPrintable(Results()));
        tools->Init(lab->silent);
        Click("comPing");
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
        Click("ComDNS");
        QCOMPARE(Control<QLabel>("LabHost")->text(), lab->targetName);
        QVERIFY(recorder->messages.empty());

        tools->Init(lab->unnamed);
        Click("ComDNS");
        QCOMPARE(recorder->messages.size(), size_t(1));
        QCOMPARE(recorder->messages[0].text, QString(Msg::CantResolveIp));
        QCOMPARE(Control<QLabel>("LabHost")->text(), lab->unnamed);
        QCOMPARE(Results(), Awaiting + "\r\n\r\nDNS Lookup : " + lab->targetName + "\r\n\r\nDNS Lookup : " +
                                lab->unnamed);
    }
};

QTEST_MAIN(ToolsLabTest)
#include "tools_lab_test.moc"
