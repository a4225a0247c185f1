// The filter stack in the main window: the filter bar, taking a filter out,
// "Clear filters", the list's context menu, and File > "Export..." against
// fwlogtool export.
#include "uifixture.h"

#include "filterbar.h"
#include "formstats.h"
#include "testclasses.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QToolButton>

namespace {

// Rows are told apart by their time, 00:00:01 to 00:00:06.
QStringList SixLines()
{
    const QString permitted = QStringLiteral("Permitted");
    return LinesOneSecondApart({
        {.type = '1', .rule = "Block all", .protocol = "TCP", .from = "192.0.2.1", .portTo = "80"},
        {.type = '2', .rule = "Allow web", .action = permitted, .protocol = "TCP", .from = "10.0.0.7", .portTo = "443"},
        {.type = '1', .rule = "Block all", .protocol = "UDP", .from = "203.0.113.9", .portTo = "53"},
        {.type = '2', .rule = "Allow dns", .action = permitted, .protocol = "UDP", .from = "10.0.0.7", .portTo = "53"},
        {.type = '1', .rule = "Block all", .protocol = "TCP", .from = "192.0.2.200", .portTo = "8080"},
        {.type = '1', .rule = "Other", .protocol = "ICMP", .from = "198.51.100.3", .portTo = ""},
    });
}

QList<QToolButton *> CloseButtons(const LoadedViewer &viewer)
{
    return viewer.control<FilterBar>("FilterBar")->findChildren<QToolButton *>(QStringLiteral("RemoveFilter"));
}

} // namespace

class Form1FiltersTest : public QObject {
    Q_OBJECT

private slots:
    // Chips in the order added; the count says how many of how many; a close
    // button takes its filter out and the others apply again.
    void barShowsTheStackAndTakesAMiddleFilterOut()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(SixLines()));
        Form1 &form = *viewer.form;
        auto *bar = viewer.control<FilterBar>("FilterBar");
        const QRect listBefore = viewer.list()->geometry();
        QVERIFY(bar->isHidden());
        QCOMPARE(viewer.text("LabNbItems"), QStringLiteral("6 records"));

        form.Filter(ColAction, QStringLiteral("  blocked ")); // 1 3 5 6
        QVERIFY(form.AddFilter({ColFrom, FilterOperation::AddressRange, QStringLiteral("192.0.2.0/24")})); // 1 5
        QVERIFY(form.AddFilter({ColPortTo, FilterOperation::PortRange, QStringLiteral("1-100")})); // 1
        QCOMPARE(RowSeconds(viewer), QStringLiteral("1"));
        QCOMPARE(viewer.text("LabNbItems"), QStringLiteral("1 of 6 records"));
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->filters(), (QStringList{"Action contains \"blocked\"", "From in address range 192.0.2.0/24",
                                              "To port in port range 1-100"}));
        // The bar sits on top of the list's place; the list gives up that strip.
        QCOMPARE(bar->geometry().top(), listBefore.top());
        QCOMPARE(viewer.list()->geometry().top(), bar->geometry().bottom() + 1);
        QCOMPARE(viewer.list()->geometry().bottom(), listBefore.bottom());

        CloseButtons(viewer)[1]->click(); // the address range
        QCOMPARE(bar->filters(), (QStringList{"Action contains \"blocked\"", "To port in port range 1-100"}));
        QCOMPARE(RowSeconds(viewer), QStringLiteral("1 3"));
        QCOMPARE(viewer.text("LabNbItems"), QStringLiteral("2 of 6 records"));

        viewer.click("ClearFilters");
        QCOMPARE(RowSeconds(viewer), QStringLiteral("1 2 3 4 5 6"));
        QCOMPARE(viewer.text("LabNbItems"), QStringLiteral("6 records"));
        QVERIFY(form.filters().isEmpty());
        QVERIFY(bar->isHidden());
        QCOMPARE(viewer.list()->geometry(), listBefore);
        QCOMPARE(form.counters().NbDeny, 4); // the statistics count the whole log throughout
    }

    // Ctrl+Z brings back what a chip's close button or "Clear filters" took,
    // step by step, the chips in their order; a new filter ends the history.
    void removedAndClearedFiltersComeBackWithUndo()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(SixLines()));
        Form1 &form = *viewer.form;
        auto *bar = viewer.control<FilterBar>("FilterBar");
        auto *undo = viewer.control<QAction>("UndoSubMenu");
        QCOMPARE(undo->shortcut(), QKeySequence(QKeySequence::Undo));
        QVERIFY(!undo->isEnabled());
        form.Filter(ColAction, QStringLiteral("blocked"));                                                  // 1 3 5 6
        QVERIFY(form.AddFilter({ColFrom, FilterOperation::AddressRange, QStringLiteral("192.0.2.0/24")})); // 1 5
        const QStringList both = bar->filters();

        CloseButtons(viewer)[0]->click();
        viewer.click("ClearFilters");
        QCOMPARE(RowSeconds(viewer), QStringLiteral("1 2 3 4 5 6"));
        QVERIFY(undo->isEnabled());
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTest::keyClick(viewer.list(), Qt::Key_Z, Qt::ControlModifier); // the clearing
        QCOMPARE(bar->filters(), QStringList{both[1]});
        QCOMPARE(viewer.text("LabNbItems"), QStringLiteral("2 of 6 records"));
        undo->trigger(); // the removed chip, in its place
        QCOMPARE(bar->filters(), both);
        QCOMPARE(RowSeconds(viewer), QStringLiteral("1 5"));
        QVERIFY(!undo->isEnabled());

        viewer.click("ClearFilters");
        form.Filter(ColProtocol, QStringLiteral("udp"));
        QVERIFY(!undo->isEnabled());
    }

    // Chips go to a second row before any is cut; a description wider than a
    // row is cut in the middle of its value, the column and operation kept.
    void chipsWrapBeforeTheirValuesAreCut()
    {
        const QFontMetrics metrics(QApplication::font());
        const QString long_ = QStringLiteral("Rule contains \"allow the web servers of the second office\"");
        const int half = metrics.horizontalAdvance(long_) / 2;
        const QString cut = ElideFilterDescription(long_, metrics, half);
        QVERIFY2(cut.startsWith(QStringLiteral("Rule contains \"al")) && cut.endsWith(QStringLiteral("e\"")),
                 qPrintable(cut));
        QVERIFY(cut.contains(QChar(0x2026)));
        QVERIFY(metrics.horizontalAdvance(cut) <= half);
        QCOMPARE(ElideFilterDescription(long_, metrics, 10000), long_);

        LoadedViewer viewer;
        QVERIFY(viewer.start(SixLines()));
        Form1 &form = *viewer.form;
        for (const char *rule : {"Block all the traffic of the night", "Allow the web servers of the office",
                                 "Allow the name servers of the provider"})
            QVERIFY(form.AddFilter({ColRule, FilterOperation::NotEquals, QString::fromLatin1(rule)}));
        auto *bar = viewer.control<FilterBar>("FilterBar");
        QSet<int> rows;
        for (QWidget *chip : bar->findChildren<QWidget *>(QStringLiteral("FilterChip"))) {
            QVERIFY(chip->isVisible());
            QCOMPARE(chip->width(), chip->sizeHint().width()); // whole, not cut
            rows.insert(chip->y());
        }
        QVERIFY2(rows.size() >= 2, "the chips stayed on one row");
        QCOMPARE(viewer.list()->geometry().top(), bar->geometry().bottom() + 1);
        QCOMPARE(bar->height(), bar->heightForWidth(bar->width()));
    }

    // A filter that is not valid changes nothing and says why.
    void invalidFilterChangesNothing()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(SixLines()));
        QString error;
        QVERIFY(!viewer.form->AddFilter({ColRule, FilterOperation::Matches, QStringLiteral("[a-")}, &error));
        QVERIFY2(error.contains(QStringLiteral("is not valid")), qPrintable(error));
        QVERIFY(viewer.form->filters().isEmpty());
        QCOMPARE(viewer.rowCount(), 6);
        QCOMPARE(viewer.text("LabNbItems"), QStringLiteral("6 records"));
    }

    // Ctrl+Shift+L and the Options menu entry clear the stack; the entry is
    // enabled only while there is something to clear.
    void clearFiltersShortcut()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(SixLines()));
        auto *clear = viewer.control<QAction>("ClearFiltersSubMenu");
        QVERIFY(!clear->isEnabled());
        QCOMPARE(clear->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+L")));
        viewer.form->Filter(ColProtocol, QStringLiteral("udp"));
        QVERIFY(clear->isEnabled());
        viewer.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(viewer.form.get()));
        QTest::keyClick(viewer.list(), Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(viewer.rowCount(), 6);
        QVERIFY(!clear->isEnabled());
    }

    // A current row that a filter hides reads as gone, as before; when the
    // filters show it again it is selected again, in its sorted place.
    void currentRowComesBackWithItsRow()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(SixLines()));
        viewer.clickRow(1); // second 2, permitted
        viewer.form->Filter(ColAction, QStringLiteral("blocked"));
        QCOMPARE(viewer.form->currentRowNumber(), std::nullopt);
        QCOMPARE(viewer.selectedRow(), -1);
        viewer.clickHeader(ColPortTo); // sorts every row, the hidden ones too
        QCOMPARE(RowSeconds(viewer), QStringLiteral("6 3 1 5"));
        viewer.form->RemoveFilter(0);
        QCOMPARE(RowSeconds(viewer), QStringLiteral("6 3 4 1 2 5"));
        QCOMPARE(viewer.form->currentRowNumber(), 5);
        QCOMPARE(viewer.selectedRow(), 4);
    }

    // Both reload commands bring every row back and drop the filters.
    void reloadsDropTheFilters_data()
    {
        QTest::addColumn<bool>("button");
        QTest::newRow("Refresh Log File") << false;
        QTest::newRow("refresh button") << true;
    }

    void reloadsDropTheFilters()
    {
        QFETCH(bool, button);
        LoadedViewer viewer;
        QVERIFY(viewer.start(SixLines()));
        viewer.form->Filter(ColProtocol, QStringLiteral("udp"));
        if (button)
            viewer.click("PicRefresh");
        else
            viewer.trigger("File");
        QCOMPARE(viewer.rowCount(), 6);
        QVERIFY(viewer.form->filters().isEmpty());
        QVERIFY(viewer.control<FilterBar>("FilterBar")->isHidden());
        // The count follows the list after either reload.
        QCOMPARE(viewer.text("LabNbItems"), QStringLiteral("6 records"));
    }

    // Right-click on a cell: "Filter on this value" keeps the rows whose cell
    // equals it (not those that merely contain it); "Exclude this value" hides them.
    void contextMenuFiltersOnTheCell()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(SixLines()));
        QTableView *list = viewer.list();
        const auto menuAction = [&](int row, int column, const char *action) {
            const QModelIndex index = list->model()->index(row, column);
            list->scrollTo(index);
            emit list->customContextMenuRequested(list->visualRect(index).center());
            auto *menu = viewer.form->findChild<QMenu *>(QStringLiteral("ListContextMenu"));
            QVERIFY(menu);
            menu->findChild<QAction *>(QString::fromLatin1(action))->trigger();
            menu->close();
            QTRY_VERIFY(!viewer.form->findChild<QMenu *>(QStringLiteral("ListContextMenu")));
        };
        menuAction(0, ColRule, "FilterOnValue"); // "Block all"
        QCOMPARE(RowSeconds(viewer), QStringLiteral("1 3 5"));
        menuAction(1, ColPortTo, "ExcludeValue"); // "53": 80 and 8080 stay
        QCOMPARE(RowSeconds(viewer), QStringLiteral("1 5"));
        QCOMPARE(viewer.control<FilterBar>("FilterBar")->filters(),
                 (QStringList{"Rule equals \"Block all\"", "To port does not equal \"53\""}));
    }

    // The export writes what fwlogtool export writes, row for row as shown.
    void exportEqualsFwlogtool_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("csv") << "csv";
        QTest::newRow("tsv") << "tsv";
        QTest::newRow("json") << "json";
    }

    void exportEqualsFwlogtool()
    {
        QFETCH(QString, format);
        LoadedViewer viewer;
        QStringList lines = SixLines();
        LineFields quoted;
        quoted.owner = QStringLiteral("C:\\a \"b\", c\\\u00e9t\u00e9.exe"); // quotes, a comma, UTF-8
        lines.append(LogLine(quoted));
        QVERIFY(viewer.start(lines));
        // A line in Latin-1 as well: its cells are converted to UTF-8.
        QFile log(viewer.dir.path(QStringLiteral("fw.log")));
        QVERIFY(log.open(QIODevice::Append));
        log.write(LogLine(LineFields{.owner = QStringLiteral("\u00e9t\u00e9")}).toLatin1() + "\r\n");
        log.close();
        viewer.click("PicRefresh");
        QCOMPARE(viewer.rowCount(), 8);

        QProcess tool;
        tool.start(QStringLiteral(FWLOGTOOL_PATH),
                   {QStringLiteral("export"), QStringLiteral("--format"), format, log.fileName()});
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 0);
        const QByteArray expected = tool.readAllStandardOutput();
        const auto exported = [&] {
            const QString path = viewer.dir.path(QStringLiteral("out.") + format);
            if (!viewer.form->ExportShownRows(path, *ExportFormatNamed(format.toStdString())))
                return QByteArray("export failed");
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
        };
        QCOMPARE(exported(), expected);

        // After a sort and a filter: the tool's records of the shown rows, in their order.
        viewer.clickHeader(ColPortTo);
        viewer.form->Filter(ColAction, QStringLiteral("blocked"));
        const QByteArray end = format == QStringLiteral("csv") ? "\r\n" : "\n";
        const QList<QByteArray> records = expected.split(end.back());
        const int header = format == QStringLiteral("json") ? 0 : 1;
        QByteArray shown = header ? records[0] + end.back() : QByteArray();
        for (qsizetype p = 0; p < viewer.form->table().rowCount(); ++p)
            shown += records[header + qsizetype(viewer.form->table().idAt(p))] + end.back();
        QCOMPARE(viewer.rowCount(), 6);
        QCOMPARE(exported(), shown);
        QVERIFY(viewer.recorder.messages.isEmpty());
    }

    // The entries of the Linux and Windows firewall logs export as fwlogtool
    // writes them, made cells (dates, "ICMP Echo", owners) included.
    void otherFormatsExportAsFwlogtool_data()
    {
        QTest::addColumn<QString>("example");
        QTest::newRow("netfilter") << "ufw.log";
        QTest::newRow("Windows Firewall") << "pfirewall.log";
    }

    void otherFormatsExportAsFwlogtool()
    {
        QFETCH(QString, example);
        LoadedViewer viewer;
        QFile source(QStringLiteral(EXAMPLES_DIR "/") + example);
        QVERIFY(source.open(QIODevice::ReadOnly));
        viewer.dir.writeFile(QStringLiteral("fw.log"), source.readAll());
        viewer.dir.writeConfig();
        viewer.form = std::make_unique<Form1>();
        QVERIFY(viewer.form->Form_Load());
        QVERIFY(viewer.rowCount() > 0);
        const QString log = viewer.dir.path(QStringLiteral("fw.log"));
        QProcess tool;
        tool.start(QStringLiteral(FWLOGTOOL_PATH), {QStringLiteral("export"), QStringLiteral("--format"),
                                                    QStringLiteral("json"), log});
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 0);
        const QString out = viewer.dir.path(QStringLiteral("out.json"));
        QVERIFY(viewer.form->ExportShownRows(out, ExportFormat::Json));
        QFile exported(out);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        QCOMPARE(exported.readAll(), tool.readAllStandardOutput());
    }

    void exportToAnUnwritablePlaceSaysSo()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(SixLines()));
        QVERIFY(!viewer.form->ExportShownRows(viewer.dir.path(QStringLiteral("no/such/dir/out.csv")), ExportFormat::Csv));
        QCOMPARE(viewer.recorder.messages.size(), 1);
        QVERIFY(viewer.recorder.messages.first().detail.contains(QStringLiteral("No such file or directory")));
    }
};

FWLOG_TEST_CLASS(Form1FiltersTest)
#include "tst_form1_filters.moc"
