// The Summary view on a real log: its numbers against fwlogtool's on the same
// file, and its clicks that filter the log list.
#include "filterbar.h"
#include "uifixture.h"

#include "summarychart.h"
#include "summarytables.h"
#include "summaryview.h"
#include "testclasses.h"

#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>

namespace {

// Splits at CRLF, so the lines carry no terminator. A file that ends in CRLF leaves one empty
// piece at the end, which is dropped so that it doesn't count as a log line. An unreadable file
// aborts the whole run, as no test here can work without it.
QStringList ExampleLogLines()
{
    QFile file(QStringLiteral(EXAMPLES_DIR "/firewall.log"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the example log");
    QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

// fwlogtool's output lines, each split at its tabs.
QList<QStringList> Tool(const QStringList &arguments)
{
    // Blocks for up to 60 seconds without running the window's event loop, so the view doesn't
    // change meanwhile. A timeout or a nonzero exit status aborts the run with the tool's error
    // text.
    QProcess process;
    process.start(QStringLiteral(FWLOGTOOL_PATH), arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        qFatal("fwlogtool failed: %s", process.readAllStandardError().constData());
    QList<QStringList> rows;
    // The empty piece after the final newline is skipped, but the split at tabs keeps empty
    // fields: a count of 12 with an empty value stays a row of two fields, "12" and "".
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'),
                                                                                        Qt::SkipEmptyParts))
        rows.append(line.split(QLatin1Char('\t')));
    return rows;
}

// Reads the given columns in the order listed. Each must hold an item, as the pointer is used
// without a check.
QStringList RowTexts(const QTableWidget *table, int row, std::initializer_list<int> columns)
{
    QStringList texts;
    for (int column : columns)
        texts.append(table->item(row, column)->text());
    return texts;
}

// "2026-12-01 00:01:43" as fwlogtool writes it, "2026-12-01T00:01:43".
QString IsoTime(QString text)
{
    // The parameter is a copy, so replacing in place leaves the caller's string as it was.
    return text.replace(QLatin1Char(' '), QLatin1Char('T'));
}

} // namespace

// Qt Test runs each private slot as a test, once per row of the matching _data slot. Each run gets
// its own viewer with the example log. Most tests open the Summary view, wait for its count and
// then hold its tables or bars against what the tool prints for the same log.
class Form1SummaryTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void opensFromTabAndShortcut();
    void topTablesEqualTheCommand_data();
    void topTablesEqualTheCommand();
    void portsAreKeyedByProtocolWithServiceName();
    void histogramEqualsTheCommand_data();
    void histogramEqualsTheCommand();
    void scansEqualTheCommandAndFollowTheThresholds();
    void clickOnEntryShowsExactlyItsRows_data();
    void clickOnEntryShowsExactlyItsRows();
    void draggedRangeShowsItsRows();
    void sortWhileCountingCountsAgain();
    void hostsTableOnlyForSeveralHosts();

private:
    // Not a slot, so Qt Test doesn't run it as a test.
    SummaryView *openSummary();

    // Made by init() and destroyed by cleanup(). Pointers to the form, its views and its boxes are
    // valid only as long as this viewer lives.
    std::unique_ptr<LoadedViewer> viewer_;
};

// Qt Test calls this before each test and each data row, so filters, thresholds and the chosen tab
// don't carry over from one run to the next. The row count makes sure that every line of the log
// became a row.
void Form1SummaryTest::init()
{
    viewer_ = std::make_unique<LoadedViewer>();
    QVERIFY(viewer_->start(ExampleLogLines()));
    QCOMPARE(viewer_->rowCount(), 2000);
}

void Form1SummaryTest::cleanup()
{
    viewer_.reset();
}

// Opens the view from its menu item and runs the event loop until a result exists and no count is
// under way. Testing for a result alone isn't enough on a second call, when one may remain from
// before. It aborts on a timeout because QVERIFY can't be used in a function that returns a value.
SummaryView *Form1SummaryTest::openSummary()
{
    viewer_->trigger("SummarySubMenu");
    SummaryView *summary = viewer_->form->summaryView();
    if (!QTest::qWaitFor([&] { return summary->summary() && !summary->isCounting(); }, 20000))
        qFatal("the summary did not finish counting");
    return summary;
}

void Form1SummaryTest::opensFromTabAndShortcut()
{
    Form1 &form = *viewer_->form;
    SummaryView *summary = form.summaryView();
    QVERIFY(!summary->isVisible());
    // Tab indexes start at 0: 3 is Summary, 0 is the log list. The shortcut tested below counts
    // from 1, so Ctrl+4 opens the same view as tab 3.
    viewer_->clickTab(3);
    QCOMPARE(form.view(), View::Summary);
    QVERIFY(summary->isVisible());
    QVERIFY(!viewer_->list()->isVisible());
    // The count ends in the event loop: until then the chart says it counts,
    // not that no line has a date.
    QVERIFY(summary->isCounting());
    auto *chart = summary->findChild<QWidget *>(QStringLiteral("HistogramChart"));
    QCOMPARE(chart->accessibleDescription(), QStringLiteral("Counting..."));
    QTRY_VERIFY(summary->summary() != nullptr);
    QVERIFY(chart->accessibleDescription().endsWith(QStringLiteral("select a time range.")));
    QCOMPARE(summary->summary()->lines, 2000);

    viewer_->clickTab(0);
    QCOMPARE(form.view(), View::Log);
    QVERIFY(!summary->isVisible());
    QVERIFY(viewer_->list()->isVisible());

    QTest::keyClick(&form, Qt::Key_4, Qt::ControlModifier);
    QCOMPARE(form.view(), View::Summary);
    QVERIFY(summary->isVisible());
    // The view fills the frame below the tabs.
    const QWidget *frame = summary->parentWidget();
    // geometry() is relative to the parent, so the bottom edge can be compared with the frame's
    // height directly. In a frame 400 pixels high it must lie below 300.
    QVERIFY(summary->geometry().bottom() > frame->height() * 3 / 4);
    QVERIFY(summary->width() > frame->width() * 9 / 10);
}

// The table travels as an int and is cast back to TopTable in the test. Ports aren't listed here:
// their keys join protocol and port, which the command's PortTo column doesn't, so they have a
// test of their own.
void Form1SummaryTest::topTablesEqualTheCommand_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<QString>("column");
    QTest::newRow("sources") << int(TopTable::Sources) << QStringLiteral("From");
    QTest::newRow("destinations") << int(TopTable::Destinations) << QStringLiteral("To");
    QTest::newRow("owners") << int(TopTable::Owners) << QStringLiteral("Owner");
    QTest::newRow("rules") << int(TopTable::Rules) << QStringLiteral("Rule");
}

void Form1SummaryTest::topTablesEqualTheCommand()
{
    QFETCH(int, table);
    QFETCH(QString, column);
    const QTableWidget *shown = openSummary()->topBox(TopTable(table))->table();
    const QList<QStringList> expected = Tool({QStringLiteral("top"), QStringLiteral("--by"), column,
                                              viewer_->dir.path(QStringLiteral("fw.log"))});
    // Comparing the counts first keeps expected[row] in range, since a failed QCOMPARE leaves the
    // test.
    QCOMPARE(shown->rowCount(), expected.size());
    for (int row = 0; row < shown->rowCount(); ++row) {
        // The table shows a placeholder for an empty value where the tool prints nothing, so the
        // placeholder is turned back before the comparison.
        QString value = shown->item(row, 0)->text();
        if (value == QStringLiteral("(empty)"))
            value.clear();
        // The tool prints the count before the value, while the table has the value in column 0
        // and the count in column 1. Rows are compared by position, so the order must agree too.
        QCOMPARE((QStringList{shown->item(row, 1)->text(), value}), expected[row]);
    }
}

void Form1SummaryTest::portsAreKeyedByProtocolWithServiceName()
{
    const QTableWidget *ports = openSummary()->topBox(TopTable::Ports)->table();
    QStringList keys;
    for (int row = 0; row < ports->rowCount(); ++row)
        keys.append(ports->item(row, 0)->text());
    QVERIFY2(keys.contains(QStringLiteral("TCP/445 microsoft-ds")), qPrintable(keys.join(QStringLiteral(", "))));
    QVERIFY2(keys.contains(QStringLiteral("UDP/137 netbios-ns")), qPrintable(keys.join(QStringLiteral(", "))));
    // Each key counts the denied and permitted lines of that protocol and port only.
    const QList<QStringList> tcp445 = Tool({QStringLiteral("top"), QStringLiteral("--by"), QStringLiteral("PortTo"),
                                            QStringLiteral("--limit=0"), viewer_->dir.path(QStringLiteral("fw.log"))});
    // The tool counts port 445 over all protocols, which makes its number an upper limit for the
    // TCP entry. If the tool lists no such port this stays 0, and the two checks at the end can't
    // both hold.
    qint64 allProtocols = 0;
    for (const QStringList &line : tcp445) {
        if (line.value(1) == QStringLiteral("445"))
            allProtocols = line.value(0).toLongLong();
    }
    // The index can't be -1 here, as the check for this key above would have ended the test.
    const int row = int(keys.indexOf(QStringLiteral("TCP/445 microsoft-ds")));
    QVERIFY(ports->item(row, 1)->text().toLongLong() <= allProtocols);
    QVERIFY(ports->item(row, 1)->text().toLongLong() > 0);
}

void Form1SummaryTest::histogramEqualsTheCommand_data()
{
    QTest::addColumn<QString>("bucket");
    // The type must be qint64 exactly, because QFETCH in the test asks for that type.
    QTest::addColumn<qint64>("seconds");
    QTest::newRow("minute") << QStringLiteral("minute") << qint64(60);
    QTest::newRow("hour") << QStringLiteral("hour") << qint64(3600);
    QTest::newRow("day") << QStringLiteral("day") << qint64(86400);
}

void Form1SummaryTest::histogramEqualsTheCommand()
{
    QFETCH(QString, bucket);
    QFETCH(qint64, seconds);
    SummaryView *summary = openSummary();
    // The example log spans two and a half hours: automatically one bar per minute gives 150 bars.
    QCOMPARE(summary->bucketSeconds(), 60);
    QCOMPARE(summary->chart()->bars().size(), 150u);
    QCOMPARE(summary->bucketBox()->currentText(), QStringLiteral("Automatic (1 min)"));
    // Chosen by the item's data, not its position or text. An unknown number of seconds gives
    // index -1, which the next check would show.
    summary->bucketBox()->setCurrentIndex(summary->bucketBox()->findData(seconds));
    QCOMPARE(summary->bucketSeconds(), seconds);

    const QList<QStringList> expected = Tool({QStringLiteral("histogram"), QStringLiteral("--bucket"), bucket,
                                              viewer_->dir.path(QStringLiteral("fw.log"))});
    // Fetched after the bucket was changed and without waiting for events, so the view has to
    // rebuild its bars within the change itself.
    const std::vector<HistogramBar> &bars = summary->chart()->bars();
    QCOMPARE(qsizetype(bars.size()), expected.size());
    for (size_t i = 0; i < bars.size(); ++i) {
        const QStringList shown{IsoTime(SummaryTimeText(bars[i].start)), QString::number(bars[i].permitted),
                                QString::number(bars[i].denied)};
        QCOMPARE(shown, expected[qsizetype(i)]);
    }
    // The tooltip tells the bucket and its counts in words.
    QCOMPARE(summary->chart()->describeBar(0),
             QStringLiteral("%1 to %2\nPermitted: %3\nDenied: %4")
                 .arg(SummaryTimeText(bars[0].start), SummaryTimeText(bars[0].start + seconds))
                 .arg(bars[0].permitted)
                 .arg(bars[0].denied));
}

void Form1SummaryTest::scansEqualTheCommandAndFollowTheThresholds()
{
    SummaryView *summary = openSummary();
    const QString log = viewer_->dir.path(QStringLiteral("fw.log"));
    // A failed QCOMPARE in here leaves only the lambda: the test is marked as failed but goes on
    // with the steps after the call.
    const auto compare = [&](const QList<QStringList> &expected) {
        const QTableWidget *shown = summary->scansBox()->table();
        QCOMPARE(shown->rowCount(), expected.size());
        for (int row = 0; row < shown->rowCount(); ++row) {
            QStringList texts = RowTexts(shown, row, {0, 1, 2, 3, 4});
            // Columns 3 and 4 hold times, which the tool writes with a T between date and time.
            texts[3] = IsoTime(texts[3]);
            texts[4] = IsoTime(texts[4]);
            QCOMPARE(texts, expected[row]);
        }
    };
    compare(Tool({QStringLiteral("scans"), log}));
    // Without this, an empty table and an empty output would agree and prove nothing.
    QVERIFY(summary->scansBox()->table()->rowCount() > 0);

    summary->scansBox()->minPortsBox()->setValue(4);
    summary->scansBox()->windowBox()->setValue(5);
    compare(Tool({QStringLiteral("scans"), QStringLiteral("--min-ports"), QStringLiteral("4"),
                  QStringLiteral("--window"), QStringLiteral("5"), log}));
}

void Form1SummaryTest::clickOnEntryShowsExactlyItsRows_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<int>("row");
    // 192.168.1.1 is also the start of 192.168.1.10 and .11, which must not be kept.
    QTest::newRow("a source that starts other sources") << int(TopTable::Sources) << 1;
    QTest::newRow("an empty owner") << int(TopTable::Owners) << 2;
    QTest::newRow("a destination port") << int(TopTable::Ports) << 0;
}

void Form1SummaryTest::clickOnEntryShowsExactlyItsRows()
{
    QFETCH(int, table);
    QFETCH(int, row);
    SummaryView *summary = openSummary();
    TopValuesBox *box = summary->topBox(TopTable(table));
    // A copy, since the view counts again later in this test and the box's entries then change.
    // Entries and table rows share the same index.
    const TopEntry entry = box->entries().at(size_t(row));
    QTableWidget *shown = box->table();
    // Item views take mouse events on their viewport, and visualItemRect() uses the viewport's
    // coordinates.
    QTest::mouseClick(shown->viewport(), Qt::LeftButton, {}, shown->visualItemRect(shown->item(row, 0)).center());

    QCOMPARE(viewer_->form->view(), View::Log);
    QCOMPARE(viewer_->rowCount(), entry.count);
    const QString value = QString::fromStdString(entry.value);
    for (int r = 0; r < viewer_->rowCount(); ++r) {
        // Rebuilds the entry's key from the row's cells. For ports that is protocol and port, such
        // as TCP/445, without the service name the table shows after it.
        const QString key = TopTable(table) == TopTable::Sources ? viewer_->cell(r, ColFrom).trimmed()
                            : TopTable(table) == TopTable::Owners
                                ? viewer_->cell(r, ColOwner).trimmed()
                                : viewer_->cell(r, ColProtocol).trimmed() + QLatin1Char('/')
                                      + viewer_->cell(r, ColPortTo).trimmed();
        QCOMPARE(key, value);
    }
    // Counts all loaded rows, whatever the filter, so it serves both for the label here and for
    // the check after the filters are cleared.
    const qsizetype total = viewer_->form->table().totalRowCount();
    QCOMPARE(viewer_->text("LabNbItems"), QStringLiteral("%1 of %2 records").arg(entry.count).arg(total));

    // Counting again over the rows shown gives the one entry.
    SummaryView *again = openSummary();
    QCOMPARE(again->summary()->lines, entry.count);

    // The click made filters of the filter bar: clearing them shows every row.
    viewer_->click("ClearFilters");
    QCOMPARE(viewer_->rowCount(), total);
}

void Form1SummaryTest::draggedRangeShowsItsRows()
{
    SummaryView *summary = openSummary();
    summary->bucketBox()->setCurrentIndex(summary->bucketBox()->findData(qint64(60)));
    HistogramChart *chart = summary->chart();
    // A copy, so the bars are still those of the drag when the rows are counted after the click.
    const std::vector<HistogramBar> bars = chart->bars();
    QVERIFY(!summary->showRowsButton()->isEnabled());

    // Press on one bar, drag to another, release.
    const auto pointOf = [&](int bar) {
        // Looks from the left for the first pixel that belongs to the bar and returns the one
        // beside it, to keep off the bar's edge.
        for (int x = 0; x < chart->width(); ++x) {
            if (chart->barAt(QPoint(x, chart->height() / 2)) == bar)
                return QPoint(x + 1, chart->height() / 2);
        }
        qFatal("bar %d is not on the chart", bar);
    };
    // The drag runs from right to left, from bar 20 to bar 11, yet the range must come out with
    // the earlier time first.
    QTest::mousePress(chart, Qt::LeftButton, {}, pointOf(20));
    // Built by hand so that it reads as a drag: no button changes with the move, but the left one
    // is held down.
    QMouseEvent move(QEvent::MouseMove, pointOf(11), chart->mapToGlobal(pointOf(11)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(chart, &move);
    QTest::mouseRelease(chart, Qt::LeftButton, {}, pointOf(11));
    QVERIFY(summary->showRowsButton()->isEnabled());
    const auto range = chart->selectedRange();
    QVERIFY(range.has_value());
    // The range is half open: it starts at 00:11:00 and ends before 00:21:00, the start of bar 20
    // plus its 60 seconds. The label and the filter name the last second inside it, 00:20:59.
    QCOMPARE(range->first, bars[11].start);
    QCOMPARE(range->second, bars[20].start + 60);
    // The selection reads as the filter it makes: both end at the last second.
    QCOMPARE(summary->findChild<QLabel *>(QStringLiteral("SummarySelection"))->text(),
             QStringLiteral("Selected: 2026-12-01 00:11:00 to 2026-12-01 00:20:59"));

    qint64 expected = 0;
    // Both end bars belong to the selection, so ten bars are added up.
    for (int i = 11; i <= 20; ++i)
        expected += bars[size_t(i)].permitted + bars[size_t(i)].denied;
    QTest::mouseClick(summary->showRowsButton(), Qt::LeftButton);
    QCOMPARE(viewer_->form->view(), View::Log);
    QCOMPARE(viewer_->rowCount(), expected);
    QCOMPARE(viewer_->control<FilterBar>("FilterBar")->filters(),
             QStringList{QStringLiteral("Date in date range 01/Dec/2026 00:11:00 - 01/Dec/2026 00:20:59")});
    for (int r = 0; r < viewer_->rowCount(); ++r) {
        const QString date = viewer_->cell(r, ColDate);
        // Comparing as text works only because all these dates share the same day and a fixed
        // width. Month names wouldn't sort by time.
        QVERIFY2(date >= QStringLiteral("01/Dec/2026 00:11:00") && date < QStringLiteral("01/Dec/2026 00:21:00"),
                 qPrintable(date));
    }
}

void Form1SummaryTest::sortWhileCountingCountsAgain()
{
    SummaryView *summary = openSummary();
    const std::vector<TopEntry> before = summary->topBox(TopTable::Sources)->entries();
    // Made after the first count has ended, so that one isn't among the signals it records.
    QSignalSpy counted(summary, &SummaryView::counted);
    // A sort while the view counts: the count stops, the sort goes through, and
    // the view counts again over the sorted rows, with the same numbers.
    viewer_->form->show();
    summary->bucketBox()->setCurrentIndex(0);
    viewer_->clickTab(3);
    viewer_->clickTab(0);
    // The header belongs to the log list, which is why the test goes to tab 0 before the click and
    // back to tab 3 after it.
    viewer_->clickHeader(ColOwner);
    viewer_->clickTab(3);
    // Waits for a finished count and for an idle view: a signal alone could come from a count that
    // another one follows.
    QTRY_VERIFY(counted.count() >= 1 && !summary->isCounting());
    QCOMPARE(summary->topBox(TopTable::Sources)->entries(), before);
}

// The native log names no host: no table. A central log server's file of two
// hosts gets one, and a click on a host shows its rows.
void Form1SummaryTest::hostsTableOnlyForSeveralHosts()
{
    // isVisible() is false for any child of a hidden widget, so the view has to be open for this
    // to say something about the box itself.
    QVERIFY(!openSummary()->topBox(TopTable::Hosts)->isVisible());

    const QString kernel = QStringLiteral("Dec 14 08:01:0%1 %2 kernel: [UFW BLOCK] IN=eth0 OUT= SRC=203.0.113.4%1 "
                                          "DST=192.0.2.10 LEN=60 PROTO=TCP SPT=4432%1 DPT=22");
    // Destroys the first viewer before the next is built. The assignment alone would construct the
    // new one while the old one still lives.
    viewer_.reset();
    viewer_ = std::make_unique<LoadedViewer>();
    QVERIFY(viewer_->start({kernel.arg(1).arg(QStringLiteral("gw1")), kernel.arg(2).arg(QStringLiteral("gw2")),
                            kernel.arg(3).arg(QStringLiteral("gw1"))}));
    TopValuesBox *hosts = openSummary()->topBox(TopTable::Hosts);
    QVERIFY(hosts->isVisible());
    QCOMPARE(hosts->entries().size(), size_t(2));
    // The entry with the higher count comes first: gw1 has two lines and gw2 one, so the click on
    // row 1 below must leave a single row.
    QCOMPARE(hosts->entries().at(0).value, std::string("gw1"));
    QCOMPARE(hosts->entries().at(0).count, 2);
    QTableWidget *shown = hosts->table();
    QTest::mouseClick(shown->viewport(), Qt::LeftButton, {}, shown->visualItemRect(shown->item(1, 0)).center());
    QCOMPARE(viewer_->rowCount(), 1);
    QCOMPARE(viewer_->cell(0, ColHost), QStringLiteral("gw2"));
}

FWLOG_TEST_CLASS(Form1SummaryTest)
#include "tst_form1_summary.moc"
