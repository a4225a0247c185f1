#pragma once

#include <QString>
#include <QStringList>

// The rotated set of the log at `logFile`: its older rotations found beside
// it, oldest first, then `logFile` itself. A rotation is named
// "LOGFILE.N" (a higher N is older) or "LOGFILE-YYYYMMDD" (an earlier date is
// older), either with or without a compressor's ending (.gz, .xz, .bz2,
// .zst); dated rotations come before numbered ones when a folder holds both.
QStringList RotatedSet(const QString &logFile);

// The title of a set: "ufw.log" alone, "ufw.log and 1 older log",
// "ufw.log and 4 older logs"; the last file of `paths` is named.
QString SetTitle(const QStringList &paths);
