// The main window on a live log: follow mode (new rows, their place under a
// sort or a filter, the tail, bad lines, rotation, truncation) and the load in
// the background (commands off while it runs, cancelled by a reload or exit).
#include "uifixture.h"

#include "follow.h"
#include "logtablemodel.h"
#include "testclasses.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>

namespace {

// Changes the log file under a running window and checks what reaches the list, the counts and the
// status bar. The follow tests write to the file and then wait with the QTRY_ macros, because new
// lines arrive only while the event loop runs. The tests that look into a running load trigger the
// File action directly and check the window before the end of the load can be delivered. Line()
// varies only rule, owner and type, so these identify a row.
QString Line(const QString &rule, const QString &owner = QStringLiteral("app.exe"), char type = '1')
{
    return LogLine({.type = type,
                    .rule = rule,
                    .from = QStringLiteral("192.0.2.1"),
                    .to = QStringLiteral("198.51.100.2"),
                    .owner = owner});
}

// Writes the text as it stands, so callers supply the line breaks themselves. A file that does not
// exist is created, which the rotation test uses. A failed write aborts the run, since it would
// otherwise show only as a wait that times out.
void Append(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::Append) || file.write(text.toUtf8()) != text.toUtf8().size())
        qFatal("cannot append to %s", qPrintable(path));
}

// A viewer started in follow mode, as `fwlogview --follow` does.
bool StartFollowing(LoadedViewer &viewer, const QStringList &lines)
{
    // The files have to exist before Form_Load() reads them, and follow mode is set before it too,
    // so that the load hands over to the follower where it stops.
    viewer.dir.writeLog(lines);
    viewer.dir.writeConfig();
    viewer.form = std::make_unique<Form1>();
    viewer.form->setFollow(true);
    viewer.form->follower()->setPollInterval(50);
    return viewer.form->Form_Load();
}

QString LogPath(const LoadedViewer &viewer)
{
    return viewer.dir.path(QStringLiteral("fw.log"));
}

QString StatusText(const LoadedViewer &viewer)
{
    return viewer.form->statusBar()->currentMessage();
}

} // namespace

class Form1LiveTest : public QObject {
    Q_OBJECT

private slots:
    void appendedLinesBecomeRowsAndCounts();
    void badLineIsSkippedAndReported();
    void newRowsUnderSortOrFilter_data();
    void newRowsUnderSortOrFilter();
    void tailKeepsTheEndInViewOtherwiseTheViewStays();
    void rotationAndTruncation();
    void followSwitches();
    void commandsWaitForTheLoad();
    void reloadCancelsTheRunningLoad();
    void countFollowsTheLoad();
    void exitCancelsTheRunningLoad();
};

void Form1LiveTest::appendedLinesBecomeRowsAndCounts()
{
    LoadedViewer viewer;
    // The start-up load leaves a half-written last line to the follower.
    viewer.dir.writeFile(QStringLiteral("fw.log"), (Line("a") + "\r\n" + Line("b") + "\r\n" + Line("c").left(30)).toUtf8());
    viewer.dir.writeConfig();
    viewer.form = std::make_unique<Form1>();
    viewer.form->setFollow(true);
    QVERIFY(viewer.form->Form_Load());
    QVERIFY(viewer.recorder.messages.isEmpty());
    QCOMPARE(viewer.columnTexts(ColRule), (QStringList{"a", "b"}));
    const RequestCounters before = viewer.form->counters();

    // The remaining part of c completes the fragment already in the file: the follower must resume
    // at the start of that line, not at the end of the file, or it would read half a line. c adds
    // a denied row and d, of type 2, a permitted one; both add to NbTCP.
    Append(LogPath(viewer), Line("c").mid(30) + "\r\n" + Line("d", "x.exe", '2') + "\r\n");
    QTRY_COMPARE(viewer.columnTexts(ColRule), (QStringList{"a", "b", "c", "d"}));
    QCOMPARE(viewer.text("LabNbItems"), QStringLiteral("4 records"));
    QCOMPARE(viewer.form->counters().NbDeny, before.NbDeny + 1);
    QCOMPARE(viewer.form->counters().NbPermit, before.NbPermit + 1);
    QCOMPARE(viewer.form->counters().NbTCP, before.NbTCP + 2);
    QCOMPARE(viewer.selectedRow(), 0); // the selection stays where it was
}

void Form1LiveTest::badLineIsSkippedAndReported()
{
    LoadedViewer viewer;
    QVERIFY(StartFollowing(viewer, {Line("a"), Line("b"), Line("c")}));
    Append(LogPath(viewer), QStringLiteral("not a log line\r\n") + Line("d") + "\r\n" + "bad\r\n" + Line("e") + "\r\n");
    QTRY_COMPARE(viewer.columnTexts(ColRule), (QStringList{"a", "b", "c", "d", "e"}));
    QCOMPARE(StatusText(viewer), QStringLiteral("2 lines did not fit the format (first at line 4)"));
    QVERIFY(viewer.recorder.messages.isEmpty()); // no message box: the follow goes on
}

void Form1LiveTest::newRowsUnderSortOrFilter_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("expected"); // rule/owner of each row, in list order
    // Old rows b/1 a/2 c/3; new rows b/4 drop/5 a/6.
    QTest::newRow("file order") << "" << QStringList{"b1", "a2", "c3", "b4", "drop5", "a6"};
    // Equal rules keep their file order: a6 goes behind a2 and b4 behind b1.
    QTest::newRow("rule sorted: after equal rules") << "sort" << QStringList{"a2", "a6", "b1", "b4", "c3", "drop5"};
    // Sorting down reverses the rules but not the order among equals: a2 still precedes a6.
    QTest::newRow("rule sorted down") << "sort twice" << QStringList{"drop5", "c3", "b1", "b4", "a2", "a6"};
    QTest::newRow("filtered: only rows that pass") << "filter" << QStringList{"a2", "a6"};
    // The old a2 fails the second filter, so the list is empty until a6 arrives.
    QTest::newRow("two filters: rows that pass both") << "filter twice" << QStringList{"a6"};
    QTest::newRow("sorted and filtered") << "sort filter" << QStringList{"a2", "a6"};
}

void Form1LiveTest::newRowsUnderSortOrFilter()
{
    QFETCH(QString, change);
    QFETCH(QStringList, expected);
    LoadedViewer viewer;
    QVERIFY(StartFollowing(viewer, {Line("b", "1"), Line("a", "2"), Line("c", "3")}));
    // The change text is taken apart by its words: "sort filter" starts with sort and contains
    // filter, so it does both, while "sort twice" adds a second click on the same header.
    if (change.startsWith(QLatin1String("sort")))
        viewer.clickHeader(ColRule);
    if (change == QLatin1String("sort twice"))
        viewer.clickHeader(ColRule);
    if (change.contains(QLatin1String("filter")))
        viewer.form->Filter(ColRule, QStringLiteral("a"));
    if (change == QLatin1String("filter twice"))
        viewer.form->Filter(ColOwner, QStringLiteral("6"));
    Append(LogPath(viewer), Line("b", "4") + "\r\n" + Line("drop", "5") + "\r\n" + Line("a", "6") + "\r\n");
    // Waits on the counters, which include filtered rows: they reach 6 in every case, while the
    // number of rows in the list differs from case to case.
    QTRY_COMPARE(viewer.form->counters().total(), 6);
    QStringList shown;
    for (int row = 0; row < viewer.rowCount(); ++row)
        shown.append(viewer.cell(row, ColRule) + viewer.cell(row, ColOwner));
    QCOMPARE(shown, expected);
    const QString count = change.contains(QLatin1String("filter")) ? QStringLiteral("%1 of 6 records")
                                                                   : QStringLiteral("%1 records");
    QCOMPARE(viewer.text("LabNbItems"), count.arg(expected.size()));
}

void Form1LiveTest::tailKeepsTheEndInViewOtherwiseTheViewStays()
{
    LoadedViewer viewer;
    QStringList lines;
    for (int i = 0; i < 300; ++i)
        lines.append(Line(QStringLiteral("r%1").arg(i)));
    QVERIFY(StartFollowing(viewer, lines));
    QTableView *list = viewer.list();
    list->scrollToBottom();
    Append(LogPath(viewer), Line("new1") + "\r\n" + Line("new2") + "\r\n");
    QTRY_COMPARE(viewer.rowCount(), 302);
    // The last of 302 rows has index 301; its centre lies in the viewport only if the list
    // scrolled on.
    QVERIFY(list->viewport()->rect().contains(list->visualRect(list->model()->index(301, 0)).center()));

    list->verticalScrollBar()->setValue(10);
    Append(LogPath(viewer), Line("new3") + "\r\n");
    QTRY_COMPARE(viewer.rowCount(), 303);
    QCOMPARE(list->verticalScrollBar()->value(), 10);

    // Under a sort the new rows land above the view: it still shows the same rows.
    viewer.clickHeader(ColRule);
    // The scroll value is used as a row number, which holds while the list scrolls by whole rows.
    list->verticalScrollBar()->setValue(100);
    const QString top = viewer.cell(100, ColRule);
    // a0 and a1 sort before the other rules, so they come in above the view: the old top row moves
    // from 100 to 102 and the scroll bar has to go with it.
    Append(LogPath(viewer), Line("a0") + "\r\n" + Line("a1") + "\r\n");
    QTRY_COMPARE(viewer.rowCount(), 305);
    QCOMPARE(viewer.cell(list->verticalScrollBar()->value(), ColRule), top);
}

void Form1LiveTest::rotationAndTruncation()
{
    LoadedViewer viewer;
    QVERIFY(StartFollowing(viewer, {Line("a"), Line("b")}));
    const QString path = LogPath(viewer);
    QVERIFY(QFile::rename(path, viewer.dir.path(QStringLiteral("fw.log.1"))));
    // Written to the renamed file: lines that still reach the old log must be read before the
    // follower turns to the new one.
    Append(viewer.dir.path(QStringLiteral("fw.log.1")), Line("old end") + "\r\n");
    Append(path, Line("new") + "\r\n");
    QTRY_COMPARE(viewer.columnTexts(ColRule), (QStringList{"a", "b", "old end", "new"}));
    QCOMPARE(StatusText(viewer), QStringLiteral("The log was rotated: following the new file."));

    // Emptied: the count follows the list at once, before any new line.
    viewer.dir.writeFile(QStringLiteral("fw.log"), QByteArray());
    QTRY_COMPARE(viewer.rowCount(), 0);
    QCOMPARE(viewer.text("LabNbItems"), QStringLiteral("0 records"));
    // The reload of the emptied file has to be over before the next write, so that the two steps
    // stay separate.
    QVERIFY(viewer.waitForLoad());
    // Rewritten: the rows are those of the file, read again from its start.
    viewer.dir.writeFile(QStringLiteral("fw.log"), (Line("x") + "\r\n").toUtf8());
    QTRY_COMPARE(viewer.columnTexts(ColRule), QStringList{"x"});
    QCOMPARE(viewer.text("LabNbItems"), QStringLiteral("1 records"));
    QVERIFY(viewer.waitForLoad());
    QCOMPARE(StatusText(viewer), QStringLiteral("The log was truncated: reloading it."));
    Append(path, Line("y") + "\r\n"); // and the follow goes on after the reload
    QTRY_COMPARE(viewer.columnTexts(ColRule), (QStringList{"x", "y"}));
}

void Form1LiveTest::followSwitches()
{
    LoadedViewer viewer;
    QVERIFY(viewer.start({Line("a")}));
    Form1 &form = *viewer.form;
    QSignalSpy toggled(&form, &Form1::followToggled);
    auto *action = viewer.control<QAction>("FollowAction");
    QCOMPARE(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+F")));
    QVERIFY(!form.isFollowing());
    // Appended with follow off: the window has already read the file and does not show this line
    // until the follower catches up from that point.
    Append(LogPath(viewer), Line("before follow") + "\r\n");
    // The menu entry shows its check mark (no icon over it); the button takes
    // the focus by Tab; the status bar says in words that the log is followed.
    QVERIFY(!action->isIconVisibleInMenu());
    QCOMPARE(viewer.control<QToolButton>("FollowButton")->focusPolicy(), Qt::TabFocus);
    QVERIFY(!viewer.control<QLabel>("FollowStatus")->isVisible());
    viewer.click("FollowButton");
    QVERIFY(form.isFollowing());
    QVERIFY(action->isChecked());
    QVERIFY(viewer.control<QLabel>("FollowStatus")->isVisible());
    QCOMPARE(viewer.text("FollowStatus"), QStringLiteral("Following"));
    // Button and action mirror each other, yet one click gives one signal.
    QCOMPARE(toggled.size(), 1);
    // Lines appended while follow was off arrive when it is switched on.
    QTRY_COMPARE(viewer.columnTexts(ColRule), (QStringList{"a", "before follow"}));
    action->trigger();
    QVERIFY(!form.isFollowing());
    QVERIFY(!viewer.control<QToolButton>("FollowButton")->isChecked());
    QVERIFY(!viewer.control<QLabel>("FollowStatus")->isVisible());
    QCOMPARE(toggled.last().first().toBool(), false);
}

void Form1LiveTest::commandsWaitForTheLoad()
{
    LoadedViewer viewer;
    QVERIFY(viewer.start({Line("a"), Line("b")}));
    // The action is triggered directly because the state during the load is wanted; the checks
    // follow without a wait, so the end of the load is not handled in between.
    viewer.control<QAction>("File")->trigger();
    QVERIFY(viewer.form->isLoading());
    QVERIFY(!viewer.control<QAction>("FilerSubMenu")->isEnabled());
    QVERIFY(!viewer.control<QAction>("StatsSubMenu")->isEnabled());
    QVERIFY(!viewer.control<QPushButton>("ButtonSearch")->isEnabled());
    QVERIFY(!viewer.header()->sectionsClickable());
    QVERIFY(viewer.waitForLoad());
    QVERIFY(viewer.control<QAction>("FilerSubMenu")->isEnabled());
    QVERIFY(viewer.control<QPushButton>("ButtonSearch")->isEnabled());
    QVERIFY(viewer.header()->sectionsClickable());
}

void Form1LiveTest::reloadCancelsTheRunningLoad()
{
    LoadedViewer viewer;
    QStringList lines;
    // Types alternate, so 15000 rows are denied and 15000 permitted, and rows of the cancelled
    // load left in the counters would show in the comparison with the first load.
    for (int i = 0; i < 30000; ++i)
        lines.append(Line(QStringLiteral("r%1").arg(i), QStringLiteral("o"), i % 2 ? '1' : '2'));
    QVERIFY(viewer.start(lines));
    const RequestCounters whole = viewer.form->counters();
    viewer.control<QAction>("File")->trigger();
    QVERIFY(viewer.form->isLoading());
    viewer.control<QToolButton>("PicRefresh")->click(); // cancels the first reload
    QVERIFY(viewer.waitForLoad());
    QCOMPARE(viewer.rowCount(), 30000);
    QCOMPARE(viewer.form->counters(), whole);
    QCOMPARE(viewer.text("LabNbItems"), QStringLiteral("30000 records"));
    QCOMPARE(viewer.cell(29999, ColRule), QStringLiteral("r29999"));
    QVERIFY(viewer.recorder.messages.isEmpty());
}

// While a load runs, the count shows the rows loaded so far, block by block.
void Form1LiveTest::countFollowsTheLoad()
{
    LoadedViewer viewer;
    QStringList lines;
    for (int i = 0; i < 30000; ++i)
        lines.append(Line(QStringLiteral("r%1").arg(i)));
    QVERIFY(viewer.start(lines));
    QStringList wrongCounts;
    // Connected after the form's own slots, so it runs behind them and sees the label already
    // brought up to date for this block. Mismatches are collected rather than compared here,
    // because QCOMPARE in a lambda would leave only the lambda.
    QObject::connect(&viewer.form->session(), &LogSession::rowsAppended, viewer.form.get(), [&] {
        const QString shown = viewer.text("LabNbItems");
        if (shown != QStringLiteral("%1 records").arg(viewer.rowCount()))
            wrongCounts.append(shown);
    });
    viewer.trigger("File");
    QCOMPARE(wrongCounts, QStringList());
    QCOMPARE(viewer.text("LabNbItems"), QStringLiteral("30000 records"));
}

void Form1LiveTest::exitCancelsTheRunningLoad()
{
    LoadedViewer viewer;
    QStringList lines;
    for (int i = 0; i < 30000; ++i)
        lines.append(Line(QStringLiteral("r%1").arg(i)));
    QVERIFY(viewer.start(lines));
    viewer.control<QAction>("File")->trigger();
    QVERIFY(viewer.form->isLoading());
    viewer.control<QAction>("ExitSubMenu")->trigger();
    QVERIFY(!viewer.form->isVisible());
    // The form counts as idle as soon as it is told to exit, even if the worker thread has not
    // ended yet.
    QVERIFY(!viewer.form->isLoading());
    const int rowsAtExit = viewer.rowCount();
    QCoreApplication::processEvents(); // blocks the worker had queued are dropped, not shown
    QCOMPARE(viewer.rowCount(), rowsAtExit);
    // Destroyed here and not at the end of the scope, so that a message raised during the shutdown
    // is still seen by the check below.
    viewer.form.reset(); // waits for the worker thread
    QVERIFY(viewer.recorder.messages.isEmpty());
}

FWLOG_TEST_CLASS(Form1LiveTest)
#include "tst_form1_live.moc"
