#include "config.h"

#include "lineends.h"
#include "nativepath.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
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

    std::array<std::string_view, 4> lines;
    size_t filled = 0;
    while (!rest.empty()) {
        if (filled == lines.size())
            return std::nullopt; // a fifth line, even an empty one
        const LineSplit split = SplitLine(rest, false);
        const std::string_view line = rest.substr(0, split.length);
        lines[filled++] = line;
        rest.remove_prefix(split.length + split.terminator);
    }

    AppConfig config;
    // The three values are file names: their bytes name the file, whatever
    // their encoding.
    const auto fileName = [](std::string_view line) {
        return PathFromNative(QByteArrayView(line.data(), qsizetype(line.size())));
    };
    config.LogPath = fileName(lines[1]);
    config.PortListPath = fileName(lines[2]);
    config.PicturePath = fileName(lines[3]);
    // Only spaces count as removable in front of the "#".
    const size_t first = std::min(lines[2].find_first_not_of(' '), lines[2].size());
    config.PortListEnabled = !lines[2].substr(first).starts_with('#');
    return config;
}
