#pragma once

#include "form1.h"
#include "messagerecorder.h"

#include <QList>
#include <QModelIndex>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

class QHeaderView;
class QTableView;

// One field set of a log line; the ports are left out of the line when empty.
struct LineFields {
    char type = '1';
    QString time = QStringLiteral("00:00:00");
    QString rule = QStringLiteral("Block all");
    QString action = QStringLiteral("Blocked");
    QString direction = QStringLiteral("In");
    QString protocol = QStringLiteral("TCP");
    QString from = QStringLiteral("10.0.0.1");
    QString portFrom = QStringLiteral("1025");
    QString to = QStringLiteral("10.0.0.2");
    QString portTo = QStringLiteral("80");
    QString owner = QStringLiteral("C:\\app.exe");
};
QString LogLine(const LineFields &fields);

// A temporary working directory with config.ini and a log, current while it
// lives. XDG_CONFIG_HOME points into it meanwhile, so the viewer's settings
// start empty and never touch the user's own.
class TempWorkDir {
public:
    TempWorkDir();
    ~TempWorkDir();
    QString path(const QString &name) const { return dir_.filePath(name); }
    void writeFile(const QString &name, const QByteArray &bytes) const;
    // Lines joined with CR LF, as the firewall writes them.
    void writeLog(const QStringList &lines, const QString &name = QStringLiteral("fw.log")) const;
    // config.ini naming the log, the port-list program line and the picture.
    void writeConfig(const QString &logName = QStringLiteral("fw.log"), const QString &portList = QStringLiteral("#"),
                     const QString &picture = {}) const;

private:
    QTemporaryDir dir_;
    QString previous_;
    QByteArray previousConfigHome_;
};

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
    // Clicks a column's header with the mouse, scrolling it into sight first.
    void clickHeader(int column) const;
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
