#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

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

// The rows as log lines one second apart, 00:00:01 onwards (their `time` is
// overwritten), so that a test tells them apart by their time.
QStringList LinesOneSecondApart(QList<LineFields> rows);

// A temporary working directory with config.ini and a log, current while it
// lives. XDG_CONFIG_HOME points into it meanwhile, so the viewer's settings
// start empty and never touch the user's own.
class TempWorkDir {
public:
    TempWorkDir();
    ~TempWorkDir();
    TempWorkDir(const TempWorkDir &) = delete;
    TempWorkDir &operator=(const TempWorkDir &) = delete;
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
