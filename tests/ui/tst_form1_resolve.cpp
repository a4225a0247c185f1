// "Resolve all host address": the two name columns, filled in the background, sorted,
// searched and filtered like the others. Only loopback addresses are looked up here.
#include "dns.h"
#include "hostnames.h"
#include "lookupservice.h"
#include "uifixture.h"
#include "testclasses.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>

namespace {

// From, To: loopback written three ways, and a text that is no address.
QStringList LoopbackLines()
{
    return {LogLine({.rule = QStringLiteral("a"), .from = QStringLiteral("fw.example"), .to = QStringLiteral("127.0.0.1")}),
            LogLine({.rule = QStringLiteral("b"), .from = QStringLiteral("127.0.0.1"), .to = QStringLiteral("127.1")}),
            LogLine({.rule = QStringLiteral("c"), .from = QStringLiteral("fw.example"), .to = QStringLiteral("fw.example")})};
}

QString LoopbackName()
{
    const std::optional<QString> name = ResolveHostName(*ParseHostAddress(QStringLiteral("127.0.0.1")));
    return name.value_or(QString());
}

} // namespace

class Form1ResolveTest : public QObject {
    Q_OBJECT

private slots:
    void init() { LookupService::Instance().ClearCache(); }

    void nameColumnsAreHiddenUntilTheRun()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(LoopbackLines()));
        QCOMPARE(viewer.list()->model()->columnCount(), ListColumnCount);
        QCOMPARE(viewer.list()->model()->headerData(ColFromName, Qt::Horizontal).toString(), QStringLiteral("From name"));
        QCOMPARE(viewer.list()->model()->headerData(ColToName, Qt::Horizontal).toString(), QStringLiteral("To name"));
        QVERIFY(viewer.list()->isColumnHidden(ColFromName));
        QVERIFY(viewer.list()->isColumnHidden(ColToName));
        QCOMPARE(viewer.control<QComboBox>("CombSearch")->count(), ColumnCount);
        QCOMPARE(viewer.cell(0, ColToName), QString()); // no names before the run
    }

    void runFillsTheColumnsThenTheyAreSortedSearchedAndFiltered()
    {
        const QString name = LoopbackName();
        if (name.isEmpty())
            QSKIP("127.0.0.1 has no name on this machine");
        LoadedViewer viewer;
        QVERIFY(viewer.start(LoopbackLines()));
        viewer.trigger("ResAddressSubMenu");
        QVERIFY(!viewer.list()->isColumnHidden(ColFromName));
        QVERIFY(!viewer.list()->isColumnHidden(ColToName));
        auto *progress = viewer.form->findChild<QProgressDialog *>(QStringLiteral("ResolveAllProgress"));
        QVERIFY(progress);
        QTRY_COMPARE(viewer.columnTexts(ColToName), QStringList({name, name, QString()}));
        QCOMPARE(viewer.columnTexts(ColFromName), QStringList({QString(), name, QString()}));
        QTRY_VERIFY(!viewer.form->findChild<QProgressDialog *>(QStringLiteral("ResolveAllProgress")));
        QVERIFY(viewer.recorder.messages.isEmpty()); // a run says nothing about addresses without a name

        // Sorted by name, ascending: the rows without a name first, in their order.
        viewer.clickHeader(ColFromName);
        QCOMPARE(viewer.columnTexts(ColRule), QStringList({"a", "c", "b"}));
        viewer.clickHeader(ColFromName);
        QCOMPARE(viewer.columnTexts(ColRule), QStringList({"b", "a", "c"}));

        // Searched: the combo offers the two columns.
        auto *combo = viewer.control<QComboBox>("CombSearch");
        QCOMPARE(combo->count(), ListColumnCount);
        QCOMPARE(combo->itemText(ColToName), QStringLiteral("To name"));
        combo->activated(ColToName);
        viewer.control<QLineEdit>("TxtSearch")->setText(name.left(3).toUpper());
        viewer.click("ButtonSearch");
        QCOMPARE(viewer.cell(viewer.selectedRow(), ColRule), QStringLiteral("b"));
        viewer.click("ButtonSearch");
        QCOMPARE(viewer.cell(viewer.selectedRow(), ColRule), QStringLiteral("a"));
        viewer.trigger("FindPreviousSubMenu"); // back through the names too
        QCOMPARE(viewer.cell(viewer.selectedRow(), ColRule), QStringLiteral("b"));

        // Filtered.
        viewer.form->Filter(ColToName, name);
        QCOMPARE(viewer.columnTexts(ColRule), QStringList({"b", "a"}));
    }

    void cancelEndsTheRun()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(LoopbackLines()));
        viewer.trigger("ResAddressSubMenu");
        auto *progress = viewer.form->findChild<QProgressDialog *>(QStringLiteral("ResolveAllProgress"));
        QVERIFY(progress);
        auto *cancel = progress->findChild<QPushButton *>();
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton); // before any answer was taken
        QTRY_VERIFY(!viewer.form->findChild<QProgressDialog *>(QStringLiteral("ResolveAllProgress")));
        QTest::qWait(100);
        QCOMPARE(viewer.columnTexts(ColToName), QStringList({QString(), QString(), QString()}));
        // A new run can start after it.
        viewer.trigger("ResAddressSubMenu");
        QVERIFY(viewer.form->findChild<QProgressDialog *>(QStringLiteral("ResolveAllProgress")));
    }
};

FWLOG_TEST_CLASS(Form1ResolveTest)
#include "tst_form1_resolve.moc"
