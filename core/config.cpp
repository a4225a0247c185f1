#include "config.h"

#include "lineends.h"
#include "logline.h"

#include <QFile>
#include <QFileInfo>
#include <array>

std::optional<AppConfig> ReadConfig(const QString &path)
{
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;

    std::string_view rest(bytes.constData(), size_t(bytes.size()));
    if (rest.starts_with(Utf8ByteOrderMark))
        rest.remove_prefix(Utf8ByteOrderMark.size());

    std::array<QString, 4> lines;
    size_t filled = 0;
    while (!rest.empty()) {
        if (filled == lines.size())
            return std::nullopt; // a fifth line, even an empty one
        const LineSplit split = SplitLine(rest, false);
        const std::string_view line = rest.substr(0, split.length);
        lines[filled++] = DecodeText(line, DetectEncoding(line));
        rest.remove_prefix(split.length + split.terminator);
    }

    AppConfig config;
    config.LogPath = lines[1];
    config.PortListPath = lines[2];
    config.PicturePath = lines[3];
    // Only spaces count as removable in front of the "#".
    qsizetype first = 0;
    while (first < lines[2].size() && lines[2][first] == QLatin1Char(' '))
        ++first;
    config.PortListEnabled = !(first < lines[2].size() && lines[2][first] == QLatin1Char('#'));
    return config;
}
