#pragma once

#include "form1.h"
#include "messagerecorder.h"
#include "testlog.h"

#include <QList>
#include <QModelIndex>
#include <QStringList>
#include <QTest>
#include <memory>

class QHeaderView;
class QTableView;

// A started main window over a log in a temporary working directory.
struct LoadedViewer {
    TempWorkDir dir;
    MessageRecorder recorder;
    std::unique_ptr<Form1> form;

    // Writes the log and config.ini, then starts the window; false when the start failed.
    bool start(const QStringList &lines, const QString &portList = QStringLiteral("#"));

    template <class T> T *control(const char *name) const
    {
        T *found = form->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    QTableView *list() const;
    QHeaderView *header() const;
    // Trigger an action or click a button, then wait for a load that it starts to end.
    void trigger(const char *actionName) const;
    void click(const char *buttonName) const;
    // Waits until no load runs; false when one still runs after 20 s.
    bool waitForLoad() const;
    void clickTab(int tab) const;
    // Clicks a column's header with the mouse, scrolling it into sight first;
    // waits for the sort it starts to end unless told not to.
    void clickHeader(int column, bool waitForSort = true) const;
    // Clicks a row of the list (0-based) with the mouse.
    void clickRow(int row) const;
    // The texts of one column, row by row in the present order.
    QStringList columnTexts(int column) const;
    int selectedRow() const; // -1 when none
    std::optional<qsizetype> currentRow() const { return form->currentRowNumber(); }
    QString text(const char *name) const;
    QString cell(int row, int column) const;
    int rowCount() const { return int(form->table().rowCount()); }
};

// The rows' seconds in the present order, e.g. "3 2 6 1 5 4", for lines made
// by LinesOneSecondApart.
QString RowSeconds(const LoadedViewer &viewer);
