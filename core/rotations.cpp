/*
 * Finds the rotated files of a log by name alone: one listing of the log's folder is matched
 * against two patterns, and the hits are sorted oldest first with the log itself put last.
 * SetTitle relies on that order, since it names the last path and counts the others as older.
 */
#include "rotations.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <vector>

namespace {

struct Rotation {
    bool dated = false;
    qint64 key = 0; // the date as YYYYMMDD, or the number
    // Only the file name while sorting; RotatedSet puts the folder in front at the end.
    QString path;
};

// Which of two rotations is older.
bool Older(const Rotation &a, const Rotation &b)
{
    // A date is never compared with a number, whose keys have nothing in common.
    if (a.dated != b.dated)
        return a.dated;
    // Dates rise with time but numbers fall: 20240101 comes before 20240108, and 3 before 1.
    return a.dated ? a.key < b.key : a.key > b.key;
}

} // namespace

QStringList RotatedSet(const QString &logFile)
{
    const QFileInfo live(logFile);
    const QDir folder = live.absoluteDir();
    // Escaped so that the dot in "ufw.log" matches only a dot.
    const QString name = QRegularExpression::escape(live.fileName());
    static const QString endings = QStringLiteral("(?:\\.gz|\\.xz|\\.bz2|\\.zst)?");
    const QRegularExpression numbered(QStringLiteral("^%1\\.(\\d{1,6})%2$").arg(name, endings));
    const QRegularExpression dated(QStringLiteral("^%1-(\\d{8})%2$").arg(name, endings));

    std::vector<Rotation> rotations;
    const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        if (const QRegularExpressionMatch match = numbered.match(entry); match.hasMatch())
            rotations.push_back({false, match.captured(1).toLongLong(), entry});
        else if (const QRegularExpressionMatch match = dated.match(entry); match.hasMatch())
            rotations.push_back({true, match.captured(1).toLongLong(), entry});
    }
    // "ufw.log.1" and "ufw.log.1.gz" have equal keys and both stay, in the order of the listing.
    std::stable_sort(rotations.begin(), rotations.end(), Older);
    // The rotations are named as the log was: beside it, by the same folder path.
    const QString folderPrefix = logFile.first(logFile.size() - live.fileName().size());
    QStringList set;
    for (const Rotation &rotation : rotations)
        set.append(folderPrefix + rotation.path);
    set.append(logFile);
    return set;
}

QString SetTitle(const QStringList &paths)
{
    if (paths.size() == 1 && paths.first() == QLatin1String("/dev/stdin"))
        return QStringLiteral("standard input");
    const QString name = paths.isEmpty() ? QString() : QFileInfo(paths.last()).fileName();
    // An empty list gives -1 and a single path 0; both return the bare name.
    const qsizetype older = paths.size() - 1;
    if (older <= 0)
        return name;
    return older == 1 ? QStringLiteral("%1 and 1 older log").arg(name)
                      : QStringLiteral("%1 and %2 older logs").arg(name).arg(older);
}
