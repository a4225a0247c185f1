/*
 * Converts file names between raw bytes and QString so that a name survives the round trip even
 * when it is not valid UTF-8. OpenNativeFile relies on this to open exactly the bytes the name
 * came from.
 */
#include "nativepath.h"

#include <QStringView>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char16_t EscapeBase = 0xDC00; // bytes 0x80-0xFF become U+DC80-U+DCFF

// Length of the valid UTF-8 sequence at bytes[i], or 0 when none starts there.
qsizetype validSequenceAt(QByteArrayView bytes, qsizetype i)
{
    const auto lead = static_cast<unsigned char>(bytes[i]);
    // The lead byte only proposes a length; isValidUtf8 below still rejects bad continuation
    // bytes. A stray continuation byte (0x80-0xBF) gives 0.
    const qsizetype length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || i + length > bytes.size())
        return 0;
    return bytes.sliced(i, length).isValidUtf8() ? length : 0;
}

} // namespace

QString PathFromNative(QByteArrayView bytes)
{
    if (bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    QString path;
    path.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            path.append(QChar(byte));
            ++i;
        } else if (const qsizetype length = validSequenceAt(bytes, i)) {
            path.append(QString::fromUtf8(bytes.sliced(i, length)));
            i += length;
        } else {
            // Byte 0xE9 alone becomes U+DCE9; only this one byte is consumed, so decoding resumes
            // at the next.
            path.append(QChar(char16_t(EscapeBase + byte)));
            ++i;
        }
    }
    return path;
}

QByteArray NativeFromPath(const QString &path)
{
    QByteArray bytes;
    bytes.reserve(path.size());
    qsizetype runStart = 0;
    const auto flushRun = [&](qsizetype end) {
        bytes.append(QStringView(path).sliced(runStart, end - runStart).toUtf8());
    };
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path[i].unicode();
        // A low surrogate after a high one belongs to a real character: U+1F480 is D83D DC80, and
        // its second half must not turn into byte 0x80.
        const bool escaped = c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF
                             && !(i > 0 && path[i - 1].isHighSurrogate());
        if (!escaped)
            continue;
        flushRun(i);
        bytes.append(char(c - EscapeBase));
        runStart = i + 1;
    }
    flushRun(path.size());
    return bytes;
}

bool OpenNativeFile(const QString &path, QFile &file)
{
    const int fd = ::open(NativeFromPath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // On success the QFile owns the descriptor and closes it; on failure it is closed here.
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
    return false;
}
