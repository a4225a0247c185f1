// What a screen reader and a keyboard user get from the main window and its
// dialogs: names, labels tied to fields, reading-order Tab, keyboard actions
// and announcements of changing texts.
#include "filterform.h"
#include "formstats.h"
#include "summarychart.h"
#include "summaryview.h"
#include "tools.h"
#include "uifixture.h"
#include "testclasses.h"

#include <QAccessible>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>

#include <algorithm>

namespace {

QStringList ThreeLines()
{
    return {LogLine({.action = QStringLiteral("Blocked"), .from = QStringLiteral("192.0.2.1")}),
            LogLine({.type = '2', .action = QStringLiteral("Permitted"), .from = QStringLiteral("192.0.2.2")}),
            LogLine({.action = QStringLiteral("Blocked"), .from = QStringLiteral("198.51.100.3")})};
}

QString SpokenName(QWidget *control)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(control);
    return face ? face->text(QAccessible::Name).trimmed() : QString();
}

// The controls Tab reaches in `window` as it is shown now.
QList<QWidget *> TabStops(QWidget *window)
{
    QList<QWidget *> stops;
    for (QWidget *control : window->findChildren<QWidget *>()) {
        if (control->isVisibleTo(window) && control->isEnabled() && (control->focusPolicy() & Qt::TabFocus)
            && !control->focusProxy() && control->window() == window)
            stops.append(control);
    }
    return stops;
}

// Every control Tab reaches speaks a name, and not the window's title.
void VerifyNamed(QWidget *window, const char *where)
{
    const QList<QWidget *> stops = TabStops(window);
    QVERIFY2(!stops.isEmpty(), where);
    for (QWidget *control : stops) {
        const QString name = SpokenName(control);
        const QByteArray what = QByteArray(where) + ": " + control->objectName().toLatin1() + " says \""
                                + name.toUtf8() + '"';
        QVERIFY2(!name.isEmpty(), what.constData());
        QVERIFY2(name != window->windowTitle(), what.constData());
    }
}

QRect PlaceIn(QWidget *window, QWidget *control)
{
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

// `later` is on a lower row than `earlier`, or on the same row further right.
bool ReadsAfter(const QRect &earlier, const QRect &later)
{
    constexpr int slack = 3;
    const bool below = later.top() >= earlier.bottom() - slack;
    const bool sameRow = !below && earlier.top() < later.bottom() - slack;
    return below || (sameRow && later.left() >= earlier.right() - slack);
}

// Going round the focus chain from `first`, the window's controls come in
// reading order, with one wrap from the last back to the first.
void VerifyReadingOrder(QWidget *window, QWidget *first, const char *where)
{
    QList<QWidget *> cycle = {first};
    for (QWidget *next = first->nextInFocusChain(); next != first; next = next->nextInFocusChain()) {
        if (TabStops(window).contains(next))
            cycle.append(next);
    }
    QCOMPARE(cycle.size(), TabStops(window).size());
    QStringList backward;
    for (qsizetype k = 0; k < cycle.size(); ++k) {
        QWidget *now = cycle[k];
        QWidget *next = cycle[(k + 1) % cycle.size()];
        if (!ReadsAfter(PlaceIn(window, now), PlaceIn(window, next)))
            backward.append(now->objectName() + QStringLiteral(" -> ") + next->objectName());
    }
    QVERIFY2(backward.size() == 1, qPrintable(QString::fromLatin1(where) + QStringLiteral(": goes back at ")
                                              + backward.join(QStringLiteral(", "))));
}

Tools *OpenTools()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *tools = qobject_cast<Tools *>(window); tools && tools->isVisible())
            return tools;
    }
    return nullptr;
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QAccessible::setActive(true); }

    // Each view of the main window, then each dialog: every control has a name.
    void everyControlHasAName()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(ThreeLines()));
        Form1 &form = *viewer.form;
        for (int tab : {0, 1, 2, 3}) {
            viewer.clickTab(tab);
            VerifyNamed(&form, qPrintable(QStringLiteral("view %1").arg(tab)));
        }
        viewer.clickTab(0);
        QCOMPARE(SpokenName(viewer.control<QToolButton>("PicRefresh")), QStringLiteral("Reload log"));
        QCOMPARE(SpokenName(viewer.control<QPushButton>("ButListBack")), QStringLiteral("Previous entry"));
        // The tooltip becomes the description.
        QCOMPARE(viewer.control<QPushButton>("ButListBack")->accessibleDescription(),
                 viewer.control<QPushButton>("ButListBack")->toolTip());

        viewer.trigger("FilerSubMenu");
        auto *filter = form.findChild<FilterForm *>();
        QVERIFY(filter);
        VerifyNamed(filter, "filter dialog");

        viewer.trigger("StatsSubMenu");
        auto *stats = form.findChild<FormStats *>();
        QVERIFY(stats);
        VerifyNamed(stats, "statistics");

        viewer.clickTab(1);
        viewer.click("ComlookupFrom");
        Tools *tools = OpenTools();
        QVERIFY(tools);
        VerifyNamed(tools, "tools");
        // The frames and the status line that Tab does not reach say what they are.
        for (const auto &[control, name] : {std::pair{"FrameHost", "IP/Hostname"}, std::pair{"FrameTrace", "Trace Route"},
                                            std::pair{"LabStatus", "Trace status"}})
            QCOMPARE(SpokenName(tools->findChild<QWidget *>(QLatin1String(control))), QString::fromLatin1(name));
        tools->close();
        // The text field inside the editable search column box goes by the box's name.
        auto *searchColumn = viewer.control<QComboBox>("CombSearch");
        QCOMPARE(SpokenName(searchColumn->lineEdit()), searchColumn->accessibleName());
        QVERIFY(!searchColumn->accessibleName().isEmpty());
    }

    // A label that names a field is the field's label for a screen reader.
    void labelsNameTheirFields_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("field");
        QTest::newRow("search") << 1 << "LabelSearch" << "TxtSearch";
        QTest::newRow("search column") << 1 << "LabInSearch" << "CombSearch";
        QTest::newRow("from") << 1 << "Label1" << "TxtFrom";
        QTest::newRow("to") << 1 << "Label3" << "TxtTo";
        QTest::newRow("protocol") << 1 << "Label5" << "TxtProto";
        QTest::newRow("direction") << 1 << "LabDirection" << "TxtDir";
        QTest::newRow("summary bars") << 3 << "SummaryBucketLabel" << "SummaryBucket";
        QTest::newRow("scan ports") << 3 << "ScanMinPortsLabel" << "ScanMinPorts";
        QTest::newRow("scan window") << 3 << "ScanWindowLabel" << "ScanWindow";
    }
    void labelsNameTheirFields()
    {
        QFETCH(int, view);
        QFETCH(QString, label);
        QFETCH(QString, field);
        LoadedViewer viewer;
        QVERIFY(viewer.start(ThreeLines()));
        viewer.clickTab(view);
        auto *fieldWidget = viewer.form->findChild<QWidget *>(field);
        auto *labelWidget = viewer.form->findChild<QLabel *>(label);
        QVERIFY(fieldWidget && labelWidget);
        QVERIFY2(fieldWidget->isVisibleTo(viewer.form.get()), qPrintable(field));
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(fieldWidget);
        const auto labels = face->relations(QAccessible::Label);
        QVERIFY2(std::any_of(labels.begin(), labels.end(),
                             [&](const auto &relation) { return relation.first->object() == labelWidget; }),
                 qPrintable(label + QStringLiteral(" does not label ") + field));
    }

    // Tab goes through the controls row by row, left to right, in every view and dialog.
    void tabFollowsReadingOrder()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(ThreeLines()));
        Form1 &form = *viewer.form;
        for (int tab : {0, 1, 2, 3}) {
            viewer.clickTab(tab);
            VerifyReadingOrder(&form, viewer.control<QTabBar>("SSTab1"), qPrintable(QStringLiteral("view %1").arg(tab)));
        }
        // Tab leaves every list and table rather than going from cell to cell.
        for (const QAbstractItemView *view : form.findChildren<QAbstractItemView *>())
            QVERIFY2(!view->tabKeyNavigation(), qPrintable(view->objectName()));
        viewer.trigger("FilerSubMenu");
        auto *filter = form.findChild<FilterForm *>();
        VerifyReadingOrder(filter, filter->findChild<QComboBox *>(QStringLiteral("CombCol")), "filter dialog");
        viewer.clickTab(1);
        viewer.click("ComlookupFrom");
        Tools *tools = OpenTools();
        QVERIFY(tools);
        VerifyReadingOrder(tools, tools->findChild<QPlainTextEdit *>(QStringLiteral("TxtResults")), "tools");
        // The results box passes Tab on: no keyboard trap.
        auto *results = tools->findChild<QPlainTextEdit *>(QStringLiteral("TxtResults"));
        QVERIFY(results->tabChangesFocus());
        tools->close();
    }

    // The pictures and the zoom panel's address fields act without a mouse.
    void keyboardReachesThePicturesAndFields()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(ThreeLines()));
        for (const char *picture : {"PicRefresh", "PicFilter"})
            QVERIFY(viewer.control<QToolButton>(picture)->focusPolicy() & Qt::TabFocus);

        viewer.clickTab(1);
        auto *from = viewer.control<QLineEdit>("TxtFrom");
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Return);
        Tools *tools = OpenTools();
        QVERIFY(tools);
        QCOMPARE(tools->findChild<QLabel *>(QStringLiteral("LabIP"))->text(), QStringLiteral("192.0.2.1"));
        tools->close();
    }

    // With filters active, each chip's remove button says which filter it
    // removes, and Tab reaches the chips left to right, then "Clear filters",
    // between the tabs above and the list below.
    void filterBarIsNamedAndInReadingOrder()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(ThreeLines()));
        Form1 &form = *viewer.form;
        form.Filter(0, QStringLiteral("Deny"));
        form.Filter(ColFrom, QStringLiteral("192.0.2"));
        QCOMPARE(viewer.rowCount(), 1);
        QCoreApplication::processEvents(); // the chips show once the layout has them
        const QList<QToolButton *> removers = form.findChildren<QToolButton *>(QStringLiteral("RemoveFilter"));
        QCOMPARE(removers.size(), 2);
        for (QToolButton *remover : removers)
            QVERIFY2(SpokenName(remover).startsWith(QStringLiteral("Remove filter: ")), qPrintable(SpokenName(remover)));
        VerifyNamed(&form, "log view with filters");
        VerifyReadingOrder(&form, viewer.control<QTabBar>("SSTab1"), "log view with filters");
        // Tab from the tabs: the chips, "Clear filters", then the list.
        QWidget *step = viewer.control<QTabBar>("SSTab1");
        QStringList visited;
        for (int k = 0; k < 4; ++k) {
            do
                step = step->nextInFocusChain();
            while (!TabStops(&form).contains(step));
            visited.append(step->objectName());
        }
        QCOMPARE(visited, QStringList({QStringLiteral("RemoveFilter"), QStringLiteral("RemoveFilter"),
                                       QStringLiteral("ClearFilters"), QStringLiteral("ListView1")}));
        // Removing the first filter keeps the order for the chip that is left.
        removers.first()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QCOMPARE(form.findChildren<QToolButton *>(QStringLiteral("RemoveFilter")).size(), 1);
        VerifyReadingOrder(&form, viewer.control<QTabBar>("SSTab1"), "log view with one filter");
    }

    // In the Summary view, Enter on a table's entry filters the log list as a
    // click does, and the search bar that the view covers takes no focus.
    void summaryWorksByKeyboard()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(ThreeLines()));
        viewer.trigger("SummarySubMenu");
        QVERIFY(QTest::qWaitFor([&] { return viewer.form->summaryView()->summary() != nullptr; }, 10000));
        QVERIFY(!viewer.control<QLineEdit>("TxtSearch")->isVisibleTo(viewer.form.get()));
        auto *sources = viewer.control<QTableView>("SummaryTop0Table");
        QVERIFY(sources->model()->rowCount() > 1);
        const QString value = sources->model()->index(1, 0).data().toString();
        sources->setFocus();
        sources->setCurrentIndex(sources->model()->index(1, 0));
        QTest::keyClick(sources, Qt::Key_Return);
        QCOMPARE(viewer.rowCount(), 1);
        QCOMPARE(viewer.cell(0, ColFrom).trimmed(), value);
        QVERIFY(viewer.control<QLineEdit>("TxtSearch")->isVisibleTo(viewer.form.get())); // back in the log view
    }

    // The chart is reached by Tab and read as text: the arrow keys choose a
    // bar, whose bucket and counts become its name; Shift selects a range that
    // "Show these rows" then shows.
    void chartWorksByKeyboard()
    {
        LoadedViewer viewer;
        // Three hours: one line at 01, two at 02 (one denied), one at 03.
        QVERIFY(viewer.start({LogLine({.time = QStringLiteral("01:10:00")}),
                              LogLine({.time = QStringLiteral("02:10:00")}),
                              LogLine({.type = '2', .time = QStringLiteral("02:20:00"), .action = QStringLiteral("Permitted")}),
                              LogLine({.time = QStringLiteral("03:10:00")})}));
        viewer.trigger("SummarySubMenu");
        QVERIFY(QTest::qWaitFor([&] { return viewer.form->summaryView()->summary() != nullptr; }, 10000));
        SummaryView *summary = viewer.form->summaryView();
        summary->bucketBox()->setCurrentIndex(summary->bucketBox()->findData(qint64(3600)));
        auto *chart = viewer.control<QWidget>("HistogramChart");
        QVERIFY(chart->focusPolicy() & Qt::TabFocus);
        QCOMPARE(summary->chart()->bars().size(), size_t(3));
        chart->setFocus();
        QTest::keyClick(chart, Qt::Key_Home);
        QTest::keyClick(chart, Qt::Key_Right);
        QVERIFY2(SpokenName(chart).contains(QStringLiteral("Permitted: 1, Denied: 1")), qPrintable(SpokenName(chart)));
        QVERIFY(summary->showRowsButton()->isEnabled()); // the chosen bar alone is selected
        QTest::keyClick(chart, Qt::Key_Right, Qt::ShiftModifier);
        QVERIFY(summary->showRowsButton()->isEnabled());
        QTest::keyClick(summary->showRowsButton(), Qt::Key_Space);
        QCOMPARE(viewer.rowCount(), 3); // the lines of 02 and 03
        QCOMPARE(viewer.columnTexts(ColDate).filter(QStringLiteral("01:10")).size(), 0);
    }

    // Every menu entry can be reached by Alt and a letter, each letter once per menu.
    void menusHaveMnemonics()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(ThreeLines()));
        QList<QList<QAction *>> menus = {viewer.form->menuBar()->actions()};
        for (QAction *entry : viewer.form->menuBar()->actions()) {
            if (entry->menu())
                menus.append(entry->menu()->actions());
        }
        // The list's context menu, as the Menu key opens it on the current cell.
        QTableView *list = viewer.list();
        emit list->customContextMenuRequested(list->visualRect(list->model()->index(0, 0)).center());
        auto *contextMenu = viewer.form->findChild<QMenu *>(QStringLiteral("ListContextMenu"));
        QVERIFY(contextMenu);
        menus.append(contextMenu->actions());
        for (const QList<QAction *> &menu : menus) {
            QSet<QChar> letters;
            for (const QAction *entry : menu) {
                if (entry->isSeparator())
                    continue;
                const QKeySequence mnemonic = QKeySequence::mnemonic(entry->text());
                QVERIFY2(!mnemonic.isEmpty(), qPrintable(entry->text()));
                const qsizetype mark = entry->text().indexOf(QLatin1Char('&'));
                const QChar letter = entry->text().at(mark + 1).toLower();
                QVERIFY2(!letters.contains(letter), qPrintable(entry->text()));
                letters.insert(letter);
            }
        }
        contextMenu->close();
    }

    // Options > Sort by sorts the list as a click on the column's header does,
    // the second time the other way round.
    void sortMenuSortsLikeTheHeader()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(ThreeLines()));
        auto *sortMenu = viewer.form->findChild<QMenu *>(QStringLiteral("SortMenu"));
        QVERIFY(sortMenu);
        const auto sortBy = [&](const QString &column) {
            emit sortMenu->aboutToShow();
            const QList<QAction *> entries = sortMenu->actions();
            const auto entry = std::find_if(entries.begin(), entries.end(), [&](const QAction *action) {
                return QString(action->text()).remove(QLatin1Char('&')) == column;
            });
            QVERIFY2(entry != entries.end(), qPrintable(column));
            (*entry)->trigger();
            QTRY_VERIFY(!viewer.form->isBusy()); // the sort runs in the background
        };
        const int from = ColFrom;
        sortBy(viewer.header()->model()->headerData(from, Qt::Horizontal).toString());
        QCOMPARE(viewer.columnTexts(from),
                 QStringList({QStringLiteral("192.0.2.1"), QStringLiteral("192.0.2.2"), QStringLiteral("198.51.100.3")}));
        sortBy(viewer.header()->model()->headerData(from, Qt::Horizontal).toString());
        QCOMPARE(viewer.columnTexts(from),
                 QStringList({QStringLiteral("198.51.100.3"), QStringLiteral("192.0.2.2"), QStringLiteral("192.0.2.1")}));
    }

    // The record count speaks the count, also after a filter. (That the change is
    // announced is checked through the accessibility bus: offscreen, Qt sends no
    // accessibility events.)
    void recordCountReadsTheCount()
    {
        LoadedViewer viewer;
        QVERIFY(viewer.start(ThreeLines()));
        QCOMPARE(SpokenName(viewer.control<QLabel>("LabNbItems")), QStringLiteral("3 records"));
        viewer.form->Filter(0, QStringLiteral("Deny"));
        QCOMPARE(SpokenName(viewer.control<QLabel>("LabNbItems")), QStringLiteral("2 of 3 records"));
    }
};

FWLOG_TEST_CLASS(AccessibilityTest)
#include "tst_accessibility.moc"
