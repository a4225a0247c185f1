#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <vector>

// Writes files into a fresh temporary folder that disappears with the object.
class TestFiles {
public:
    QString write(const QString &name, const QByteArray &bytes) const
    {
        const QString path = dir_.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    QString path(const QString &name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

// A line of the personal firewall's log: UDP from 192.0.2.1:`port`, with the
// rule's name; type '1' is denied, '2' permitted.
inline QByteArray FirewallLine(const QByteArray &rule, const QByteArray &port = "53", char type = '1')
{
    return QByteArray(1, type) + ",[01/Dec/2026 00:00:00] Rule '" + rule + "' Blocked:In UDP 192.0.2.1:" + port
           + "->198.51.100.2:53, Owner: app.exe";
}

// Appends to a file as a logging program does.
inline void AppendToFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::Append) || file.write(bytes) != bytes.size())
        qFatal("cannot append to %s", qPrintable(path));
}

// The lines, each followed by `terminator`.
inline QByteArray JoinedLines(const std::vector<QByteArray> &lines, const char *terminator)
{
    QByteArray text;
    for (const QByteArray &line : lines)
        text += line + terminator;
    return text;
}
