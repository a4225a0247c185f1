#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

// File names on this system are bytes, shown as UTF-8. A name that is not
// valid UTF-8 must still open the very file it names, so it is carried in a
// QString with each byte that is not part of valid UTF-8 kept as the lone
// surrogate U+DC80 + byte (the "surrogate escape" of other languages).
// Paths from the command line and from config.ini go through PathFromNative;
// everything that opens a file by such a path goes through NativeFromPath.
QString PathFromNative(QByteArrayView bytes);
QByteArray NativeFromPath(const QString &path);

// Opens `path` (as above) for reading; false with errno set when it cannot.
bool OpenNativeFile(const QString &path, QFile &file);
