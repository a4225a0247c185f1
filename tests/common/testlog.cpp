/*
 * Produces input for log tests: it formats log lines and puts them, with a config.ini, into a
 * temporary directory that becomes the current one. The file writers of TempWorkDir go through
 * writeFile, which ends the program when a write fails. The working directory and XDG_CONFIG_HOME
 * belong to the whole process, so TempWorkDir saves both and puts them back when it is destroyed.
 */
#include "testlog.h"

#include <QDir>
#include <QFile>
#include <QTime>

QString LogLine(const LineFields &f)
{
    const auto withPort = [](const QString &address, const QString &port) {
        return port.isEmpty() ? address : address + QLatin1Char(':') + port;
    };
    // A single arg() call with the nine texts fills the places in one pass, so a "%1" inside a
    // rule or owner stays as text.
    return QStringLiteral("%1,[01/Dec/2026 %2] Rule '%3' %4:%5 %6 %7->%8, Owner: %9")
        .arg(QString(QLatin1Char(f.type)), f.time, f.rule, f.action, f.direction, f.protocol, withPort(f.from, f.portFrom),
             withPort(f.to, f.portTo), f.owner);
}

QStringList LinesOneSecondApart(QList<LineFields> rows)
{
    QStringList lines;
    for (LineFields &row : rows) {
        // The list's size counts the lines made so far: the first row gets 00:00:01, the 60th
        // 00:01:00.
        row.time = QTime(0, 0).addSecs(int(lines.size()) + 1).toString(QStringLiteral("hh:mm:ss"));
        lines.append(LogLine(row));
    }
    return lines;
}

TempWorkDir::TempWorkDir() : previous_(QDir::currentPath()), previousConfigHome_(qgetenv("XDG_CONFIG_HOME"))
{
    if (!dir_.isValid() || !QDir::setCurrent(dir_.path()))
        qFatal("cannot make a temporary working directory");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("xdg-config"))));
}

TempWorkDir::~TempWorkDir()
{
    // Left first, because dir_ removes the folder when it is destroyed after this body.
    QDir::setCurrent(previous_);
    // Null means the variable was not set; an empty value is put back as empty.
    if (previousConfigHome_.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", previousConfigHome_);
}

void TempWorkDir::writeFile(const QString &name, const QByteArray &bytes) const
{
    QFile file(path(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(name));
}

void TempWorkDir::writeLog(const QStringList &lines, const QString &name) const
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toUtf8() + "\r\n";
    writeFile(name, bytes);
}

void TempWorkDir::writeConfig(const QString &logName, const QString &portList, const QString &picture) const
{
    writeFile(QStringLiteral("config.ini"),
              QStringLiteral("test configuration\r\n%1\r\n%2\r\n%3").arg(logName, portList, picture).toUtf8());
}
