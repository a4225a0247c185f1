// The main window on logs of other formats: the status bar's note, the counts
// and the colours of permitted, denied and logged-only rows.
#include "uifixture.h"
#include "testclasses.h"

#include <QColor>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>

namespace {

// Feeds short logs of three formats to the main window and compares the rows, counters, colours
// and notice that come out. The sample lines below are shared by the tests; the data method
// supplies one log per row and its namesake loads it. Each test starts its own LoadedViewer, so no
// window state passes from one to the next.
const QString UfwBlock = QStringLiteral(
    "Dec 14 08:01:02 gw kernel: [86459.201937] [UFW BLOCK] IN=eth0 OUT= SRC=203.0.113.45 DST=192.0.2.10 LEN=60 "
    "PROTO=TCP SPT=44321 DPT=22 SYN URGP=0 ");
const QString UfwAllow = QStringLiteral(
    "Dec 14 08:01:09 gw kernel: [86466.004512] [UFW ALLOW] IN= OUT=eth0 SRC=192.0.2.10 DST=198.51.100.53 LEN=73 "
    "PROTO=UDP SPT=41872 DPT=53 LEN=53 UID=105 GID=110 ");
const QString UfwAudit = QStringLiteral(
    "Dec 14 08:01:12 gw kernel: [86469.310077] [UFW AUDIT] IN=eth0 OUT= SRC=2001:db8::9 DST=2001:db8::10 LEN=84 "
    "PROTO=ICMPv6 TYPE=128 CODE=0 ID=3121 SEQ=1 ");
// Stands before and between the firewall lines: it has to be left out of the list but counted in
// the notice, and as the first line it must not keep the format from being recognised.
const QString Cron = QStringLiteral("Dec 14 08:00:01 gw CRON[20114]: (root) CMD (debian-sa1 1 1)");

const QColor Red(255, 0, 0);
const QColor Blue(0, 0, 255);

} // namespace

class Form1FormatsTest : public QObject {
    Q_OBJECT

private slots:
    void statusBarCountsAndColours_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QStringList>("types");
        // QFETCH finds a column by this exact name and type; a change here must be made there too.
        QTest::addColumn<RequestCounters>("counters");

        // Five lines give three rows: the two Cron lines appear only in the notice, as "2 lines".
        QTest::newRow("netfilter")
            << QStringList{Cron, UfwBlock, UfwAllow, Cron, UfwAudit}
            << QStringLiteral("Format: netfilter kernel log \u2014 2 lines were not firewall entries")
            << QStringList{"Deny", "Permit", "Log"} << RequestCounters{1, 1, 1, 1, 1};
        // The two # lines are header lines and are not counted as misfits: of five lines two
        // become rows and only INFO-EVENTS-LOST is reported, hence the singular "1 line was".
        QTest::newRow("Windows Firewall")
            << QStringList{"#Version: 1.5", "#Fields: date time action protocol src-ip dst-ip src-port dst-port path",
                           "2026-12-14 08:01:02 DROP TCP 203.0.113.45 192.0.2.20 44321 3389 RECEIVE",
                           "2026-12-14 08:01:25 INFO-EVENTS-LOST - - - - - -",
                           "2026-12-14 08:01:03 ALLOW UDP 192.0.2.20 198.51.100.53 55012 53 SEND"}
            << QStringLiteral("Format: Windows Firewall log \u2014 1 line was not a firewall entry")
            << QStringList{"Deny", "Permit"} << RequestCounters{1, 1, 1, 1, 0};
        // With no line left over, the notice ends after the format's name.
        QTest::newRow("personal firewall")
            << QStringList{LogLine({.type = '1'}), LogLine({.type = '2'})}
            << QStringLiteral("Format: personal firewall log") << QStringList{"Deny", "Permit"}
            << RequestCounters{1, 1, 2, 0, 0};
    }

    void statusBarCountsAndColours()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, notice);
        QFETCH(QStringList, types);
        QFETCH(RequestCounters, counters);

        LoadedViewer viewer;
        QVERIFY(viewer.start(lines));
        QVERIFY(viewer.recorder.messages.isEmpty());
        const auto *label = viewer.form->statusBar()->findChild<QLabel *>(QStringLiteral("FormatNotice"));
        QVERIFY(label);
        QCOMPARE(label->text(), notice);
        QCOMPARE(viewer.columnTexts(ColType), types);
        QVERIFY(viewer.form->counters() == counters);

        const QAbstractItemModel *model = viewer.list()->model();
        // types[row] stays in range because the comparison of the Type column above has already
        // ended the test if the number of rows differed.
        for (int row = 0; row < model->rowCount(); ++row) {
            // An absent colour would convert to an invalid QColor, equal to neither Red nor Blue,
            // so a missing foreground fails for denied and permitted rows.
            const QVariant colour = model->index(row, ColType).data(Qt::ForegroundRole);
            if (types[row] == QLatin1String("Log"))
                QVERIFY2(!colour.isValid(), "a logged-only row takes the palette's text colour");
            else
                QCOMPARE(colour.value<QColor>(), types[row] == QLatin1String("Deny") ? Red : Blue);
        }
    }

    // Made cells (Owner, ICMP, the reformatted date) in the list and the zoom panel.
    void madeCellsInListAndZoom()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start({UfwBlock, UfwAllow, UfwAudit}));
        QCOMPARE(viewer.cell(1, ColOwner), QStringLiteral("UID=105 GID=110"));
        QCOMPARE(viewer.cell(2, ColProtocol), QStringLiteral("ICMP Echo"));
        QCOMPARE(viewer.cell(2, ColFrom), QStringLiteral("2001:db8::9"));
        viewer.clickRow(1);
        viewer.form->ShowInfos();
        QCOMPARE(viewer.text("LabGetOwner"), QStringLiteral("UID=105 GID=110"));
        // The log line has no year, so the 2026 in the zoom label comes from outside it.
        QCOMPARE(viewer.text("LabGetDate"), QStringLiteral("14/Dec/2026 08:01:09"));
    }

    // Long IPv6 addresses and ICMP types fit their columns after a load: From,
    // To and Protocol grow to their content, never shrink; a width the user
    // gave stays.
    void addressAndProtocolColumnsFitTheirContent()
    {
        const QString wide = QStringLiteral(
            "Dec 14 08:01:12 gw kernel: [UFW BLOCK] IN=eth0 OUT= SRC=2001:db8:1234:5678:9abc:def0:1234:5678 "
            "DST=2001:db8::10 LEN=84 PROTO=ICMPv6 TYPE=1 CODE=4 ");
        LoadedViewer viewer;
        QVERIFY(viewer.start({UfwBlock, wide}));
        QHeaderView *header = viewer.header();
        // To holds a short address and so keeps its first width, which From starts with as well;
        // that makes it the yardstick for From's growth.
        const int designedTo = header->sectionSize(ColTo);
        const QFontMetrics metrics(viewer.list()->font());
        for (int column : {ColFrom, ColProtocol}) {
            QVERIFY2(header->sectionSize(column) > metrics.horizontalAdvance(viewer.cell(1, column)),
                     qPrintable(viewer.cell(1, column)));
        }
        QVERIFY(header->sectionSize(ColFrom) > designedTo); // grown from the designed width, as To was
        // 40 pixels are far too narrow for the 38-character address, so a reload that fitted the
        // column again would show.
        header->resizeSection(ColFrom, 40);
        viewer.trigger("File");
        QCOMPARE(header->sectionSize(ColFrom), 40);
    }
};

FWLOG_TEST_CLASS(Form1FormatsTest)
#include "tst_form1_formats.moc"
