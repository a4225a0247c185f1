// The list model over the row store: Qt's model rules, cells and colours, and
// persistent indexes through sorts, filters and reloads.
#include "filters.h"
#include "logloader.h"
#include "logtable.h"
#include "logtablemodel.h"
#include "rowops.h"
#include "testlog.h"
#include "testclasses.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QTest>

// Checks that the list model agrees with the row table it reads, and keeps agreeing when rows are
// loaded, sorted or filtered. QtTest calls init() before each test function, so each test starts
// from a new model and the same four lines. The tests change the table inside callbacks handed to
// the model's reset() or rearrange(), then compare what the model's indexes return with the
// expected rows.
class LogTableModelTest : public QObject {
    Q_OBJECT

private:
    TempWorkDir dir;
    LogTable table;
    // Declared after the table, so it is destroyed first.
    std::unique_ptr<LogTableModel> model;

    void load(const QStringList &lines)
    {
        dir.writeLog(lines);
        // Clearing and loading share one reset, so old and new rows are replaced in a single step.
        // A failing QVERIFY returns from the lambda only, not from load().
        model->reset([&] {
            table.clear();
            QVERIFY(LoadLogInto(table, dir.path(QStringLiteral("fw.log"))).ok());
        });
    }

    int rowOfRule(const QString &rule) const
    {
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, ColRule).data().toString() == rule)
                return row;
        }
        // Reached when no row shows the rule; with duplicates the first row wins.
        return -1;
    }

private slots:
    void init()
    {
        model = std::make_unique<LogTableModel>(table);
        // The rules come in the order c, a, d, b, so sorting by rule moves each row: c 0 to 2, a 1
        // to 0, d 2 to 3, b 3 to 1.
        load({LogLine({.type = '2', .rule = QStringLiteral("c"), .action = QStringLiteral("Permitted")}),
              LogLine({.type = '1', .rule = QStringLiteral("a")}),
              LogLine({.type = '3', .rule = QStringLiteral("d"), .portFrom = {}}),
              LogLine({.type = '1', .rule = QStringLiteral("b")})});
    }

    void cellsAndColours()
    {
        // The tester listens to the model's signals for the rest of the test and reports broken
        // model rules as test failures.
        QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model->rowCount(), 4);
        QCOMPARE(model->columnCount(), ListColumnCount); // the eleven, then the two host-name columns
        for (int row = 0; row < model->rowCount(); ++row) // no names until they are set
            QCOMPARE(model->index(row, ColFromName).data().toString(), QString());
        QCOMPARE(model->headerData(ColPortTo, Qt::Horizontal).toString(), QStringLiteral("Port"));
        for (int row = 0; row < model->rowCount(); ++row) {
            const LogRecord record = table.record(table.idAt(row));
            // Stops at ColumnCount, because the host-name columns after it are not compared with
            // the record.
            for (int column = 0; column < ColumnCount; ++column)
                QCOMPARE(model->index(row, column).data().toString(), record.cell(column));
        }
        // The text comes from the type '2', not from the action "Permitted"; an unknown type such
        // as '3' is shown as it stands.
        QCOMPARE(model->index(0, ColType).data().toString(), QStringLiteral("Permit"));
        QCOMPARE(model->index(2, ColType).data().toString(), QStringLiteral("3"));
        QCOMPARE(model->index(2, ColPortFrom).data().toString(), QString());
        QCOMPARE(model->index(0, ColType).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 255));
        QCOMPARE(model->index(1, ColType).data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
        // A line of another type takes the colour of the line before it.
        QCOMPARE(model->index(2, ColType).data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
        QVERIFY(!model->index(1, ColRule).data(Qt::ForegroundRole).isValid());
        // With four rows, row 4 is the first one past the end.
        QVERIFY(!model->index(4, 0).isValid());
        QVERIFY(!model->index(0, ListColumnCount).isValid());
    }

    void persistentIndexesFollowTheirRows()
    {
        QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QPersistentModelIndex ruleA(model->index(rowOfRule(QStringLiteral("a")), ColAction));
        const QPersistentModelIndex ruleD(model->index(rowOfRule(QStringLiteral("d")), ColRule));

        // Rule a moves from row 1 to 0 and d from 2 to 3, so both indexes must be updated, each
        // keeping its column.
        model->rearrange([&] { SortRowsByText(table, ColRule, false); });
        QCOMPARE(ruleA.row(), 0);
        QCOMPARE(ruleA.column(), int(ColAction));
        QCOMPARE(ruleD.row(), 3);
        QCOMPARE(ruleD.data().toString(), QStringLiteral("d"));

        // std::get throws if Make() returned something other than a filter. Only the two type '1'
        // rows, a and b, pass it.
        const RowFilter deny = std::get<RowFilter>(RowFilter::Make({ColType, FilterOperation::Contains, "deny"}));
        model->rearrange([&] { NarrowByFilter(table, deny); });
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(ruleA.row(), 0);
        QVERIFY(!ruleD.isValid()); // its row was removed
    }

    void reloadShowsTheNewRows()
    {
        QCOMPARE(model->index(0, ColRule).data().toString(), QStringLiteral("c")); // now cached
        // The new line takes row 0, the row just read, so text kept from before the reload would
        // show up here.
        load({LogLine({.rule = QStringLiteral("new")})});
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->index(0, ColRule).data().toString(), QStringLiteral("new"));
    }
};

// The .moc include below is needed because a class with Q_OBJECT is defined in a .cpp file.
FWLOG_TEST_CLASS(LogTableModelTest)
#include "tst_logtablemodel.moc"
