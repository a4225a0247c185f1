// The Tools window on its own: its controls, Init, and each button against the loopback
// address (the only address that tests may probe outside the namespace lab).
#include "icmp.h"
#include "lookupservice.h"
#include "messagerecorder.h"
#include "toolscontrols.h"
#include "resultsbox.h"
#include "tools.h"
#include "twips.h"
#include "testclasses.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QScrollBar>
#include <QTest>

#include <arpa/inet.h>
#include <netdb.h>

namespace {

// The text a new window's results start with. Output is appended to it, so the expected texts
// below begin with it.
const QString Awaiting = QStringLiteral("Awaiting command....");

QString ResolverNameOfLoopback()
{
    const in_addr address{inet_addr("127.0.0.1")};
    const hostent *entry = gethostbyaddr(&address, sizeof address, AF_INET);
    return entry ? QString::fromLocal8Bit(entry->h_name) : QString();
}

// Tries to open an ICMP socket and drops the result at once. The answer depends on the rights of
// the process, so the probing tests skip themselves where it is false, and the last test skips
// itself where it is true.
bool MayProbe() { return IcmpHandle::Open().has_value(); }

} // namespace

// Drives a real window through its buttons. Click is used where the state right after the press
// matters, Run where the test goes on to read the finished output. Tests that ping or trace a
// numeric address ask MayProbe first; those with a host name don't need to, because that text is
// refused before any socket is used.
class ToolsTest : public ToolsWindowTest {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again for each data row, so no row sees the
    // results or the target of the one before.
    void init() { openWindow(); }
    void cleanup() { closeWindow(); }

    // Places are in twips, as left, top, width and height. They are compared with geometry(),
    // which counts from the parent's corner, so the numbers of a control inside a frame are
    // relative to that frame and not to the window.
    void controlsHaveTheirCaptionsPlacesAndSizes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("twips");
        // The control's name serves both as the row's label and as the key by which the test finds
        // the widget.
        const auto row = [](const char *name, const char *caption, int left, int top, int width, int height) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(caption)
                                << QRect(left, top, width, height);
        };
        row("FrameInfos", "Host information : ", 120, 120, 4455, 6255);
        row("FrameHost", "IP/Hostname", 240, 240, 3855, 975);
        row("LabIP", "127.0.0.1", 120, 240, 3675, 255);
        row("LabHost", "Hostname not resolved", 120, 555, 3675, 375);
        row("TxtResults", "Awaiting command....", 240, 1320, 3855, 2535);
        row("FrameTrace", "Trace Route", 720, 3960, 2895, 1575);
        row("LabPacket", "Number of packets :", 240, 360, 1455, 375);
        row("TxtPAcket", "1", 1800, 240, 855, 375);
        row("Label1", "Chars per packet :", 360, 800, 1455, 375);
        row("TxtChars", "32", 1800, 720, 855, 375);
        row("ChckResolve", "Resolve Host names", 240, 1200, 1935, 255);
        row("comPing", "Ping", 360, 5640, 855, 495);
        row("ComTrace", "Trace Route", 1320, 5640, 855, 495);
        row("ComDNS", "Lookup", 2280, 5640, 855, 495);
        row("ComExit", "Exit", 3240, 5640, 855, 495);
        // The row under the designed window.
        row("LabStatus", "", 360, 6555, 2895, 255);
        row("ComStop", "Stop", 3360, 6480, 855, 375);
    }

    void controlsHaveTheirCaptionsPlacesAndSizes()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QRect, twips);
        QWidget *control = Control<QWidget>(name.toLatin1().constData());
        // Each kind of widget keeps its caption under another property. The check box is covered
        // by the QAbstractButton branch. A kind that no branch knows would leave this empty and
        // fail against any caption that isn't empty.
        QString text;
        if (auto *label = qobject_cast<QLabel *>(control))
            text = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(control))
            text = button->text();
        else if (auto *frame = qobject_cast<QGroupBox *>(control))
            text = frame->title();
        else if (auto *box = qobject_cast<QLineEdit *>(control))
            text = box->text();
        else if (auto *results = qobject_cast<ResultsBox *>(control))
            text = results->Text();
        QCOMPARE(text, caption);
        // A twip is 1/1440 inch, so the expected pixels depend on the screen: at 96 dpi, 15 twips
        // make a pixel and a left edge of 120 becomes 8.
        const double dpi = tools->screen()->logicalDotsPerInch();
        // Width and height are converted by themselves and not taken from the rounded right and
        // bottom edges, which could differ by a pixel.
        const QRect pixels(TwipsToPixels(twips.left(), dpi), TwipsToPixels(twips.top(), dpi),
                           TwipsToPixels(twips.width(), dpi), TwipsToPixels(twips.height(), dpi));
        QCOMPARE(control->geometry(), pixels);
    }

    // Appended lines follow the end only while the view is there: a user who
    // scrolled up keeps reading where they were.
    void resultsFollowTheEndOnlyWhileAtTheEnd()
    {
        ResultsBox *results = Control<ResultsBox>("TxtResults");
        // The scroll range depends on the size of the visible view, so the window is shown before
        // the bar is read.
        tools->show();
        for (int i = 0; i < 100; ++i)
            results->Append(QStringLiteral("hop %1\r\n").arg(i));
        QScrollBar *bar = results->verticalScrollBar();
        // Without a range to scroll, the value and the maximum would both be 0 and the next check
        // would pass without proving anything.
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        // Stands for a user who scrolled up; the line appended next must leave the bar exactly
        // there.
        bar->setValue(3);
        results->Append(QStringLiteral("one more\r\n"));
        QCOMPARE(bar->value(), 3);
        bar->setValue(bar->maximum());
        // Kept to prove that the append really lengthened the range. Otherwise a bar that stayed
        // where it was would also be at the end.
        const int before = bar->maximum();
        results->Append(QStringLiteral("and another\r\n"));
        QVERIFY(bar->maximum() > before);
        QCOMPARE(bar->value(), bar->maximum());
    }

    void windowSettings()
    {
        QCOMPARE(tools->windowTitle(), QStringLiteral("Tools"));
        // The closing tests rely on this: they wait for the guarded pointer to the window to
        // become null after a close.
        QVERIFY(tools->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(!tools->windowIcon().isNull());
        QCOMPARE(tools->minimumSize(), tools->maximumSize()); // fixed border
        // The family is checked only where the font is installed, since another one is substituted
        // elsewhere. The sizes below are checked on every system.
        if (QFontDatabase::hasFamily("Tahoma"))
            QCOMPARE(tools->font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(tools->font().pointSizeF(), 8.25);
        QVERIFY(Control<QLabel>("LabIP")->font().bold());
        QCOMPARE(Control<QLabel>("LabIP")->font().pointSizeF(), 9.75);
        QVERIFY(!Control<QLabel>("LabHost")->font().bold());
        QVERIFY(!Control<QCheckBox>("ChckResolve")->isEnabled());
        QVERIFY(Control<ResultsBox>("TxtResults")->isReadOnly());
        QCOMPARE(Control<ResultsBox>("TxtResults")->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }

    void initTargetsTheAddress_data()
    {
        QTest::addColumn<QString>("hostname");
        QTest::addColumn<QString>("shown");
        QTest::newRow("localhost") << "localhost" << "127.0.0.1";
        QTest::newRow("any case") << "LocalHost" << "127.0.0.1";
        QTest::newRow("spaces around") << "  LOCALHOST  " << "127.0.0.1";
        QTest::newRow("inside a longer name") << "localhost.localdomain" << "127.0.0.1";
        QTest::newRow("address") << "10.0.0.1" << "10.0.0.1";
        QTest::newRow("trailing space kept") << "10.0.0.1 " << "10.0.0.1 ";
        QTest::newRow("host name kept") << "fw.example" << "fw.example";
        QTest::newRow("local host is not localhost") << "local host" << "local host";
    }

    void initTargetsTheAddress()
    {
        QFETCH(QString, hostname);
        QFETCH(QString, shown);
        tools->Init(hostname);
        QCOMPARE(Control<QLabel>("LabIP")->text(), shown);
        // Init changes the target only; it starts no lookup and writes nothing to the results.
        QCOMPARE(Control<QLabel>("LabHost")->text(), QStringLiteral("Hostname not resolved"));
        QCOMPARE(Results(), Awaiting);
    }

    void lookupOfLoopbackShowsTheResolversName()
    {
        const QString name = ResolverNameOfLoopback();
        // Fails here with a clear reason when the machine's resolver has no entry, instead of
        // further down in a comparison with an empty name.
        QVERIFY2(!name.isEmpty(), "the system resolver has no name for 127.0.0.1");
        tools->Init("localhost");
        Run("ComDNS");
        QCOMPARE(Control<QLabel>("LabHost")->text(), name);
        QCOMPARE(Results(), Awaiting + "\r\n\r\nDNS Lookup : " + name);
        QVERIFY(Messages().empty());
        QVERIFY(Control<QPushButton>("ComDNS")->isEnabled());
        QVERIFY(Control<QPushButton>("ComTrace")->isEnabled());

        // A new target keeps the last lookup's name and all results until the next lookup.
        tools->Init("fw.example");
        QCOMPARE(Control<QLabel>("LabHost")->text(), name);
        QCOMPARE(Results(), Awaiting + "\r\n\r\nDNS Lookup : " + name);
    }

    void lookupOfAHostNameKeepsTheText()
    {
        tools->Init("fw.example");
        // A plain Click is enough: a text that is no address is answered before the click returns,
        // with nothing to wait for.
        Click("ComDNS");
        QCOMPARE(Messages().size(), size_t(1));
        QCOMPARE(Messages()[0].text, QString(Msg::NotNumericIp));
        QCOMPARE(Messages()[0].title, QString(AppTitle));
        QCOMPARE(Control<QLabel>("LabHost")->text(), QStringLiteral("fw.example"));
        // The lookup still writes its line, with the typed text in place of a name. A trace of the
        // same text writes nothing.
        QCOMPARE(Results(), Awaiting + "\r\n\r\nDNS Lookup : fw.example");
    }

    void pingOfAHostNameReportsBadFormat()
    {
        tools->Init("fw.example");
        Click("comPing");
        // The second press shows that a report is appended after the first one and replaces
        // nothing.
        Click("comPing");
        // With 0 bytes returned there is no "Data Return" line between size and pointer; the
        // report of a successful ping has one.
        const QString report = "\r\n\r\nPing sent to : fw.example\r\n"
                               "\r\nStatus : -1   [ inet_addr: bad IP format ]"
                               "\r\nAddress (dec) : 0"
                               "\r\nRound Trip Time : 0 ms"
                               "\r\nData Packet Size : 0 bytes"
                               "\r\nData Pointer : 0\r\n";
        QCOMPARE(Results(), Awaiting + report + report);
        QVERIFY(Messages().empty());
    }

    void pingOfLoopbackReportsSuccess()
    {
        if (!MayProbe())
            QSKIP("this process may not open an ICMP socket");
        tools->Init("127.0.0.1");
        Click("comPing");
        // Has to be read before the test waits, because the button is enabled again once the
        // answer has been taken.
        QVERIFY(!Control<QPushButton>("comPing")->isEnabled()); // one ping at a time
        QVERIFY(WaitUntilIdle(tools));
        QVERIFY(Control<QPushButton>("comPing")->isEnabled());
        // 16777343 is 127 + 1 * 16777216: the bytes 127, 0, 0, 1 read as a little-endian number.
        // The 9 bytes are the length of "Echo this". Time and pointer change from run to run, and
        // the pointer may be shown as negative, so only their form is checked. The anchors at both
        // ends make sure there is exactly one report.
        const QRegularExpression report(QStringLiteral("^Awaiting command\\.\\.\\.\\.\r\n\r\nPing sent to : 127\\.0\\.0\\.1\r\n"
                                                       "\r\nStatus : 0   \\[ ip success \\]"
                                                       "\r\nAddress \\(dec\\) : 16777343"
                                                       "\r\nRound Trip Time : \\d+ ms"
                                                       "\r\nData Packet Size : 9 bytes"
                                                       "\r\nData Return : Echo this"
                                                       "\r\nData Pointer : -?\\d+\r\n$"));
        QVERIFY2(report.match(Results()).hasMatch(), qPrintable(Results()));
        QVERIFY(Messages().empty());
    }

    void traceToLoopbackIsOneHop()
    {
        if (!MayProbe())
            QSKIP("this process may not open an ICMP socket");
        tools->Init("127.0.0.1");
        // Any value other than 1 would do: the trace sets the box back to 1, which is checked at
        // the end and would go unnoticed with the default.
        Control<QLineEdit>("TxtPAcket")->setText("7");
        // Reads the buttons anew at each call, in the order trace, lookup, ping, exit, stop, so
        // the states during and after the trace compare as one value.
        const auto enabled = [this] {
            return std::array<bool, 5>{Control<QPushButton>("ComTrace")->isEnabled(),
                                       Control<QPushButton>("ComDNS")->isEnabled(),
                                       Control<QPushButton>("comPing")->isEnabled(),
                                       Control<QPushButton>("ComExit")->isEnabled(),
                                       Control<QPushButton>("ComStop")->isEnabled()};
        };
        Click("ComTrace");
        // While a trace runs, neither a second trace nor a lookup can be started, but ping, exit
        // and stop stay available. The extra parentheses keep the commas of the braces from
        // splitting the macro's arguments.
        QCOMPARE(enabled(), (std::array<bool, 5>{false, false, true, true, true}));
        QCOMPARE(Control<QLabel>("LabStatus")->text(), QStringLiteral("Hop 1, try 1 of 3"));
        QVERIFY(WaitUntilIdle(tools));
        // The time can be compared literally because a loopback answer takes well under 10 ms,
        // which is shown as "<10 ms" whatever the exact value.
        QCOMPARE(Results(), Awaiting + "\r\n\r\nTracing Route to 127.0.0.1:\r\n\r\n"
                                       "Hop #\t1\t<10 ms\t127.0.0.1\r\n"
                                       "\r\nTrace Route Complete");
        QVERIFY(Messages().empty());
        QCOMPARE(Control<QLineEdit>("TxtPAcket")->text(), QStringLiteral("1"));
        QCOMPARE(enabled(), (std::array<bool, 5>{true, true, true, true, false}));
        QCOMPARE(Control<QLabel>("LabStatus")->text(), QString());
    }

    // Stop ends the trace before its answer is taken: the lines so far stay, the stop
    // line follows, and nothing is written after it.
    void stopEndsTheTraceAtOnce()
    {
        if (!MayProbe())
            QSKIP("this process may not open an ICMP socket");
        tools->Init("127.0.0.1");
        Click("ComTrace");
        // Follows the first click with no wait between them, so the probe is out but its answer
        // has not been taken yet. That is why no hop line is expected.
        Click("ComStop");
        // Of the three line breaks in a row, two end the header and one begins the stop line.
        const QString stopped = Awaiting + "\r\n\r\nTracing Route to 127.0.0.1:\r\n\r\n\r\nTrace Route Stopped";
        QCOMPARE(Results(), stopped);
        QVERIFY(!tools->IsBusy());
        QVERIFY(Control<QPushButton>("ComTrace")->isEnabled());
        QVERIFY(!Control<QPushButton>("ComStop")->isEnabled());
        QTest::qWait(300); // the abandoned probe's answer, had it been taken, would show by now
        QCOMPARE(Results(), stopped);

        // A new trace after a stop runs to its end.
        Run("ComTrace");
        // Checks only the end, because the text of the stopped trace still stands before it.
        QVERIFY2(Results().endsWith("Hop #\t1\t<10 ms\t127.0.0.1\r\n\r\nTrace Route Complete"), qPrintable(Results()));
    }

    // A few cases of the correction are enough here, as its rules have their own table in
    // text_test.cpp. What counts is that the window writes the corrected text back into the box.
    void traceCorrectsCharsPerPacket_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("corrected");
        QTest::newRow("below 32") << "10" << "32";
        QTest::newRow("above 128") << "500" << "128";
        QTest::newRow("in range") << "64" << "64";
        QTest::newRow("not a number") << "abc" << "32";
        QTest::newRow("empty") << "" << "32";
    }

    void traceCorrectsCharsPerPacket()
    {
        if (!MayProbe())
            QSKIP("this process may not open an ICMP socket");
        QFETCH(QString, typed);
        QFETCH(QString, corrected);
        tools->Init("127.0.0.1");
        Control<QLineEdit>("TxtChars")->setText(typed);
        Run("ComTrace");
        QCOMPARE(Control<QLineEdit>("TxtChars")->text(), corrected);
        // A corrected entry does not stop the trace: even after "abc" it runs to its end with the
        // length it was given.
        QVERIFY(Results().endsWith("\r\nTrace Route Complete"));
    }

    void traceToAHostNameStopsAtOnce()
    {
        tools->Init("fw.example");
        // The refusal comes before the trace starts, so the message is there when the click
        // returns and the buttons are still enabled. The results don't even get the header line.
        Click("ComTrace");
        QCOMPARE(Messages().size(), size_t(1));
        QCOMPARE(Messages()[0].text, QString(Msg::NotNumericIp));
        // The trace's message has a title of its own; the lookup shows the same text under
        // AppTitle.
        QCOMPARE(Messages()[0].title, QString(Msg::TraceTitle));
        QCOMPARE(Messages()[0].style, int(StylePlain));
        QCOMPARE(Results(), Awaiting);
        QVERIFY(Control<QPushButton>("ComTrace")->isEnabled());
        QVERIFY(Control<QPushButton>("ComDNS")->isEnabled());
    }

    // The first two ways close the window and leave its deletion to the event loop, while the
    // third destroys it on the spot. A probe under way has to cope with both.
    void closingDuringTraceEndsIt_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Exit button") << "exit";
        QTest::newRow("Escape key") << "escape";
        QTest::newRow("window deleted") << "delete";
    }

    void closingDuringTraceEndsIt()
    {
        if (!MayProbe())
            QSKIP("this process may not open an ICMP socket");
        QFETCH(QString, how);
        tools->Init("127.0.0.1");
        Click("ComTrace"); // its probe is under way
        const QString resultsAtClose = Results();
        // Makes sure the trace is still waiting: only the header is there. With a hop line already
        // written, the test would close a finished trace and prove nothing.
        QVERIFY(resultsAtClose.endsWith("Tracing Route to 127.0.0.1:\r\n\r\n"));
        if (how == "exit")
            Click("ComExit");
        else if (how == "escape")
            QTest::keyClick(Control<QPushButton>("ComTrace"), Qt::Key_Escape);
        else
            delete tools.data();
        // The pointer is already null after the direct delete, so the results may be read only on
        // the other two ways.
        if (tools) // closed, not yet deleted: the trace writes nothing more
            QCOMPARE(Results(), resultsAtClose);
        // The deletion after a close happens in the event loop, which this macro keeps running
        // until the pointer is null or its time is up.
        QTRY_VERIFY(tools.isNull());
        // Keeps the event loop going long enough for the late answer to arrive. If it still
        // reached for the deleted window, that would happen within this test and not in a later
        // one.
        QTest::qWait(100); // the probe's answer comes to nobody
    }

    void exitClosesAndTheNextWindowStartsAfresh()
    {
        tools->Init("fw.example");
        // Leaves a report in the first window, so that text carried over into the next one would
        // be noticed.
        Click("comPing");
        Click("ComExit");
        QTRY_VERIFY(tools.isNull());
        // Stored in the same pointer, since the helpers that read controls and results work on
        // that window. The old one must be gone by then.
        tools = new Tools;
        tools->show();
        QCOMPARE(Results(), Awaiting);
        QCOMPARE(Control<QLabel>("LabHost")->text(), QStringLiteral("Hostname not resolved"));
    }

    // Runs where this process may open no ICMP socket at all (an ordinary user on a
    // system without unprivileged ICMP): the user is told, nothing is reported.
    void withoutIcmpSocketPingAndTraceSaySo()
    {
        // The reverse of the check in the other tests: a given process runs either those or this
        // one.
        if (MayProbe())
            QSKIP("this process may open an ICMP socket; run it as an ordinary user to test this");
        tools->Init("127.0.0.1");
        Click("comPing");
        Click("ComTrace");
        // One message for each press, in the order of the clicks: ping first under the
        // application's title, then trace under its own.
        QCOMPARE(Messages().size(), size_t(2));
        QCOMPARE(Messages()[0].text, QString(Msg::NoIcmpHandle));
        QCOMPARE(Messages()[0].title, QString(AppTitle));
        QCOMPARE(Messages()[0].style, int(StylePlain));
        QCOMPARE(Messages()[1].text, QString(Msg::NoIcmpHandle));
        QCOMPARE(Messages()[1].title, QString(Msg::TraceTitle));
        // Neither button leaves a "Ping sent to" or "Tracing Route" line behind, so the socket has
        // to be opened before anything is written.
        QCOMPARE(Results(), Awaiting);
        QVERIFY(Control<QPushButton>("ComTrace")->isEnabled());
    }
};

FWLOG_TEST_CLASS(ToolsTest)
#include "tools_test.moc"
