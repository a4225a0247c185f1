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

// The lines, each followed by `terminator`.
inline QByteArray JoinedLines(const std::vector<QByteArray> &lines, const char *terminator)
{
    QByteArray text;
    for (const QByteArray &line : lines)
        text += line + terminator;
    return text;
}
