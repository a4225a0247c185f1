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
