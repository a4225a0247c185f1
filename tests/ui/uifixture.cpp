/*
 * Drives a main window the way a user would and reads back what it shows. start() has to come
 * first, since the other methods go through the form it creates. Controls are found by object
 * name, and actions that start background work are followed by a wait that keeps the event loop
 * running, so tests normally read a settled window.
 */
#include "uifixture.h"

#include "logtable.h"

#include <QAbstractButton>
#include <QAction>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>

bool LoadedViewer::start(const QStringList &lines, const QString &portList)
{
    // The log and its config are written before the form exists, so they are in place when
    // Form_Load() runs.
    dir.writeLog(lines);
    dir.writeConfig(QStringLiteral("fw.log"), portList);
    form = std::make_unique<Form1>();
    return form->Form_Load();
}

QTableView *LoadedViewer::list() const
{
    return control<QTableView>("ListView1");
}

QHeaderView *LoadedViewer::header() const
{
    return list()->horizontalHeader();
}

void LoadedViewer::trigger(const char *actionName) const
{
    control<QAction>(actionName)->trigger();
    // The result is dropped: a timeout does not fail here, and a test that must know calls
    // waitForLoad() itself.
    waitForLoad();
}

void LoadedViewer::click(const char *buttonName) const
{
    control<QAbstractButton>(buttonName)->click();
    waitForLoad();
}

bool LoadedViewer::waitForLoad() const
{
    // qWaitFor processes events between checks, and returns at once when no load is running.
    return QTest::qWaitFor([this] { return !form->isLoading(); }, 20000);
}

void LoadedViewer::clickTab(int tab) const
{
    auto *tabs = control<QTabBar>("SSTab1");
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
}

void LoadedViewer::clickHeader(int column, bool waitForSort) const
{
    QHeaderView *columns = header();
    list()->horizontalScrollBar()->setValue(columns->sectionPosition(column));
    // Computed after scrolling, which changes the viewport position: a section at 120 that is 80
    // wide is clicked at x = 160.
    const int x = columns->sectionViewportPosition(column) + columns->sectionSize(column) / 2;
    QTest::mouseClick(columns->viewport(), Qt::LeftButton, {}, QPoint(x, columns->height() / 2));
    if (!waitForSort)
        return;
    // The sort runs in the background; the tests look at its result.
    QDeadlineTimer deadline(20000);
    // Events must be processed here for the sort's end to be noticed; the deadline keeps a stuck
    // sort from hanging the test.
    while (form->session().isSorting() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void LoadedViewer::clickRow(int row) const
{
    QTableView *view = list();
    const QModelIndex index = view->model()->index(row, 0);
    // Scrolling comes first because visualRect() depends on the scroll position.
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

QStringList LoadedViewer::columnTexts(int column) const
{
    QStringList texts;
    for (int row = 0; row < rowCount(); ++row)
        texts.append(cell(row, column));
    return texts;
}

int LoadedViewer::selectedRow() const
{
    // selectedRows() lists only rows selected across all columns.
    const QModelIndexList rows = list()->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

QString LoadedViewer::text(const char *name) const
{
    QWidget *widget = control<QWidget>(name);
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit->text();
    // qFatal ends the program, so no return value is needed.
    qFatal("%s has no text", name);
}

QString LoadedViewer::cell(int row, int column) const
{
    return list()->model()->index(row, column).data().toString();
}

QString RowSeconds(const LoadedViewer &viewer)
{
    QStringList seconds;
    // Keeps only the last digit, so a date ending in "07" gives "7"; rows ten seconds apart look
    // the same.
    for (const QString &date : viewer.columnTexts(ColDate))
        seconds.append(date.right(1));
    return seconds.join(QLatin1Char(' '));
}
