// Header clicks that sort the list, and filters one after another.
#include "uifixture.h"

#include "filterform.h"
#include "testclasses.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {

// Rows are told apart by their time, 00:00:01 to 00:00:06.
QStringList SixLines()
{
    const QString permitted = QStringLiteral("Permitted");
    return LinesOneSecondApart({
        {.type = '1', .rule = "b", .protocol = "TCP", .portFrom = "443", .portTo = "5"},
        {.type = '2', .rule = "A", .action = permitted, .protocol = "UDP", .portFrom = "80", .portTo = "1"},
        {.type = '1', .rule = "c", .protocol = "UDP", .portFrom = "", .portTo = "30"},
        {.type = '2', .rule = "a", .action = permitted, .protocol = "TCP", .portFrom = "1024", .portTo = "2"},
        {.type = '1', .rule = "B", .protocol = "UDP", .portFrom = "999", .portTo = ""},
        {.type = '1', .rule = "a", .protocol = "TCP", .portFrom = "80", .portTo = "4"},
    });
}

// Many rows whose owners and ports repeat a few texts, so that a sort has work
// to do: row i holds the line of OwnerOf(i). Copies of the same lines share
// their text.
constexpr int Owners = 97;
int OwnerOf(int row)
{
    return row * 31 % Owners;
}

QStringList ManyLines(int count)
{
    QStringList distinct;
    LineFields fields;
    for (int owner = 0; owner < Owners; ++owner) {
        fields.owner = QStringLiteral("C:\\app%1.exe").arg(owner);
        fields.portFrom = QString::number(1024 + owner * 37 % 50);
        distinct.append(LogLine(fields));
    }
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i)
        lines.append(distinct[OwnerOf(i)]);
    return lines;
}

bool InFileOrder(const LogTable &table)
{
    for (qsizetype i = 0; i < table.totalRowCount(); ++i) {
        if (table.orderedIdAt(i) != RowId(i))
            return false;
    }
    return true;
}

} // namespace

class Form1SortingTest : public QObject {
    Q_OBJECT

private slots:
    void headerClicks_data()
    {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QString>("order");
        QTest::addColumn<bool>("numericAscending");
        QTest::addColumn<bool>("textAscending");
        QTest::addColumn<int>("sortedColumn");

        // Port numbers: 80 before 443, 999 before 1024, an empty port counts as 0.
        QTest::newRow("first port click: smallest first") << QList<int>{7} << "3 2 6 1 5 4" << true << false << 7;
        QTest::newRow("second port click: largest first")
            << QList<int>{7, 7} << "4 5 1 2 6 3" << false << false << 7;
        QTest::newRow("the two port columns share the direction")
            << QList<int>{7, 9} << "3 1 6 4 2 5" << false << false << 9;
        QTest::newRow("a text sort between port clicks keeps the port direction")
            << QList<int>{7, 2, 7} << "4 5 1 2 6 3" << false << true << 7;
        // Rules ignore case; equal rules keep their order.
        QTest::newRow("first text click: ascending") << QList<int>{2} << "2 4 6 1 5 3" << false << true << 0;
        QTest::newRow("second text click: descending") << QList<int>{2, 2} << "3 1 5 2 4 6" << false << false << 0;
        QTest::newRow("the direction flips whatever the column")
            << QList<int>{2, 1} << "6 5 4 3 2 1" << false << false << 0;
        QTest::newRow("a port sort between text clicks keeps the text direction")
            << QList<int>{2, 9, 1} << "6 5 4 3 2 1" << true << false << 9;
        QTest::newRow("Protocol sorts as text") << QList<int>{5} << "1 4 6 2 3 5" << false << true << 0;
    }

    void headerClicks()
    {
        QFETCH(QList<int>, clicks);
        LoadedViewer viewer;
        QVERIFY(viewer.start(SixLines()));
        for (int column : clicks)
            viewer.clickHeader(column);
        QTEST(RowSeconds(viewer), "order");
        QTEST(viewer.form->sortState().numericSortAscending(), "numericAscending");
        QTEST(viewer.form->sortState().textSortAscending(), "textAscending");
        QTEST(viewer.form->sortedColumn(), "sortedColumn");
        QCOMPARE(viewer.text("LabNbItems"), QStringLiteral("6 records"));
    }

    // A dragged header keeps its column: the click sorts by the column, not by its place.
    void draggedHeaderSortsItsOwnColumn()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(SixLines()));
        viewer.header()->moveSection(viewer.header()->visualIndex(ColPortTo), 0);
        viewer.clickHeader(ColPortTo);
        QCOMPARE(RowSeconds(viewer), QStringLiteral("5 2 4 6 1 3"));
        QCOMPARE(viewer.form->sortedColumn(), int(ColPortTo));
    }

    void currentRowAndSelectionFollowTheirRow()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(SixLines()));
        viewer.clickRow(4); // 00:00:05
        viewer.clickHeader(ColPortFrom);
        QCOMPARE(RowSeconds(viewer), QStringLiteral("3 2 6 1 5 4"));
        QCOMPARE(viewer.form->currentRowNumber(), 5);
        QCOMPARE(viewer.selectedRow(), 4);
        viewer.clickHeader(ColRule);
        const int row = int(viewer.columnTexts(ColDate).indexOf(QStringLiteral("01/Dec/2026 00:00:05")));
        QCOMPARE(viewer.form->currentRowNumber(), row + 1);
        QCOMPARE(viewer.selectedRow(), row);
    }

    // A sort runs beside the window's thread: the window answers while it
    // runs (a timer fires), Escape cancels it and leaves the list and the sort
    // arrow as they were, a second click replaces a running sort. A filter of
    // a large log runs beside it too, and Escape puts the stack back.
    void largeSortAndFilterAnswerAndCancel()
    {
        constexpr int Lines = 300000;
        LoadedViewer viewer;
        QVERIFY(viewer.start(ManyLines(Lines)));
        LogSession &session = viewer.form->session();

        viewer.clickHeader(ColOwner, false);
        QVERIFY(session.isSorting()); // the click came back before the sort's end
        bool sortingWhenFired = false;
        bool fired = false;
        QTimer::singleShot(0, viewer.form.get(), [&] {
            fired = true;
            sortingWhenFired = session.isSorting();
        });
        QTRY_VERIFY(fired);
        QVERIFY(sortingWhenFired);
        QTest::keyClick(viewer.list(), Qt::Key_Escape);
        QVERIFY(!session.isSorting());
        QVERIFY(InFileOrder(session.table()));
        QCOMPARE(viewer.header()->sortIndicatorSection(), -1);
        QVERIFY(!session.activeSort());
        QVERIFY(!viewer.form->sortState().textSortOn());

        // A second click replaces the first; only its order lands.
        viewer.clickHeader(ColOwner, false);
        QVERIFY(session.isSorting());
        viewer.clickHeader(ColPortFrom, false);
        QTRY_VERIFY_WITH_TIMEOUT(!session.isSorting(), 20000);
        QCOMPARE(session.activeSort()->column, int(ColPortFrom));
        QCOMPARE(viewer.header()->sortIndicatorSection(), int(ColPortFrom));
        const LogTable &table = session.table();
        for (qsizetype i = 1; i < table.totalRowCount(); ++i) {
            const RowId a = table.orderedIdAt(i - 1), b = table.orderedIdAt(i);
            const int portA = table.cell(a, ColPortFrom).toInt(), portB = table.cell(b, ColPortFrom).toInt();
            QVERIFY2(portA < portB || (portA == portB && a < b), "not in port order, ties in file order");
        }

        const FilterSpec owner{ColOwner, FilterOperation::Contains, QStringLiteral("app1")};
        QVERIFY(viewer.form->AddFilter(owner));
        QVERIFY(session.isFiltering());
        QCOMPARE(session.filters().size(), 1); // the bar shows it at once
        QTest::keyClick(viewer.list(), Qt::Key_Escape);
        QVERIFY(!session.isFiltering());
        QCOMPARE(session.filters().size(), 0);
        QCOMPARE(viewer.rowCount(), Lines);
        QVERIFY(viewer.form->AddFilter(owner));
        QTRY_VERIFY_WITH_TIMEOUT(!session.isFiltering(), 20000);
        int kept = 0;
        for (int i = 0; i < Lines; ++i)
            kept += QString::number(OwnerOf(i)).startsWith(QLatin1Char('1')) ? 1 : 0;
        QCOMPARE(viewer.rowCount(), kept);
        QCOMPARE(viewer.text("LabNbItems"), QStringLiteral("%1 of %2 records").arg(kept).arg(Lines));
    }

    void emptyListChangesOnlyTheState()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start({}));
        viewer.clickHeader(ColPortTo);
        viewer.clickHeader(ColOwner);
        QVERIFY(viewer.form->sortState().numericSortAscending());
        QVERIFY(viewer.form->sortState().textSortAscending());
        QVERIFY(viewer.recorder.messages.isEmpty());
    }

    void filtersOneAfterAnother_data()
    {
        QTest::addColumn<QStringList>("filters"); // column, text, column, text...
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("label"); // "N of M records" while a filter is active
        QTest::newRow("case is ignored") << QStringList{"3", "BLOCK"} << "1 3 5 6" << "4 of 6 records";
        QTest::newRow("two filters keep the rows that pass both")
            << QStringList{"3", "block", "5", "  udp  "} << "3 5" << "2 of 6 records";
        QTest::newRow("column 0 reads the row's own text") << QStringList{"0", "perm"} << "2 4" << "2 of 6 records";
        QTest::newRow("an empty cell fails any text") << QStringList{"7", "9"} << "5" << "1 of 6 records";
        QTest::newRow("inner blanks count") << QStringList{"3", " Block ed "} << "" << "0 of 6 records";
        QTest::newRow("blank text keeps every row") << QStringList{"2", "   "} << "1 2 3 4 5 6" << "6 records";
    }

    void filtersOneAfterAnother()
    {
        QFETCH(QStringList, filters);
        LoadedViewer viewer;
        QVERIFY(viewer.start(SixLines()));
        viewer.trigger("Help");
        for (qsizetype i = 0; i + 1 < filters.size(); i += 2)
            viewer.form->Filter(filters[i].toInt(), filters[i + 1]);
        QTEST(RowSeconds(viewer), "order");
        QTEST(viewer.text("LabNbItems"), "label");
        QCOMPARE(viewer.form->view(), View::Log);
        QCOMPARE(viewer.form->counters().NbDeny, 4); // the counts stay those of the load
    }

    // The filter dialog hides the chosen column of this list and filters on it.
    void filterDialogFiltersTheList()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(SixLines()));
        viewer.click("PicFilter");
        auto *dialog = viewer.form->findChild<FilterForm *>();
        QVERIFY(dialog);
        auto *columns = dialog->findChild<QComboBox *>(QStringLiteral("CombCol"));
        columns->setCurrentIndex(ColProtocol);
        emit columns->activated(ColProtocol);
        dialog->findChild<QLineEdit *>(QStringLiteral("TxtFilter"))->setText(QStringLiteral(" udp "));
        dialog->findChild<QRadioButton *>(QStringLiteral("OptDisable"))->click();
        dialog->findChild<QPushButton *>(QStringLiteral("ComOk"))->click();
        QCOMPARE(RowSeconds(viewer), QStringLiteral("2 3 5"));
        QCOMPARE(viewer.text("LabNbItems"), QStringLiteral("3 of 6 records"));
        QCOMPARE(viewer.header()->sectionSize(ColProtocol), 0);
        viewer.click("PicRefresh"); // brings back the rows and the column
        QCOMPARE(viewer.rowCount(), 6);
        QVERIFY(viewer.header()->sectionSize(ColProtocol) > 0);
    }

    void filterKeepsOrDropsTheCurrentRow_data()
    {
        QTest::addColumn<int>("clicked");
        QTest::addColumn<int>("expected"); // 0-based row afterwards, -1: gone
        QTest::newRow("kept row moves up") << 4 << 2;
        QTest::newRow("removed row is gone") << 3 << -1;
    }

    void filterKeepsOrDropsTheCurrentRow()
    {
        QFETCH(int, clicked);
        QFETCH(int, expected);
        LoadedViewer viewer;
        QVERIFY(viewer.start(SixLines()));
        viewer.clickRow(clicked);
        viewer.form->Filter(ColAction, QStringLiteral("Blocked"));
        QCOMPARE(viewer.form->currentRowNumber(),
                 expected < 0 ? std::nullopt : std::optional<qsizetype>(expected + 1));
        QCOMPARE(viewer.selectedRow(), expected);
        // The zoom panel and the arrows cope with a current row that has gone.
        viewer.clickTab(1);
        viewer.click("ButSup");
        viewer.click("ButListBack");
        QVERIFY(viewer.recorder.messages.isEmpty());
    }
};

FWLOG_TEST_CLASS(Form1SortingTest)
#include "tst_form1_sorting.moc"
