/*
 * Keeps the viewer's choices between runs in an INI file, through a QSettings object that this
 * class owns. View sizes, the search column, the recent files and the follow switch are checked
 * when read, so an absent or damaged entry gives no value or a default. Window geometry and column
 * data come back as stored, for the caller to judge. Changes may stay in memory until QSettings
 * writes them, which sync() forces.
 */
#include "settings.h"

#include "columns.h"

#include <QSettings>
#include <QStandardPaths>

namespace {

// Key texts are part of the file format: after a rename, values saved under the old key are no
// longer found.
const QString GeometryKey = QStringLiteral("window/geometry");
const QString ColumnsKey = QStringLiteral("list/columns");
const QString ColumnChoicesKey = QStringLiteral("list/columnChoices");
const QString SearchColumnKey = QStringLiteral("search/column");
const QString RecentFilesKey = QStringLiteral("files/recent");

QString ViewSizeKey(int view)
{
    return QStringLiteral("view%1/size").arg(view);
}

// A list of distinct, non-empty paths, at most MaxRecentFiles of them.
QStringList CleanRecentFiles(const QStringList &paths)
{
    QStringList clean;
    for (const QString &path : paths) {
        // The first of several equal paths stays, so the order of the input decides which survive
        // the limit.
        if (!path.isEmpty() && !clean.contains(path) && clean.size() < ViewerSettings::MaxRecentFiles)
            clean.append(path);
    }
    return clean;
}

} // namespace

ViewerSettings::ViewerSettings() : ViewerSettings(UserFilePath()) {}

ViewerSettings::ViewerSettings(const QString &filePath)
    : settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

// Destroying the QSettings also writes pending changes; its full type must be known here.
ViewerSettings::~ViewerSettings() = default;

QString ViewerSettings::UserFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/fwlogview/fwlogview.conf");
}

QByteArray ViewerSettings::windowGeometry() const
{
    return settings_->value(GeometryKey).toByteArray();
}

void ViewerSettings::setWindowGeometry(const QByteArray &geometry)
{
    settings_->setValue(GeometryKey, geometry);
}

std::optional<QSize> ViewerSettings::viewSize(int view) const
{
    const QVariant value = settings_->value(ViewSizeKey(view));
    // An absent key yields an invalid QVariant, which ends here too.
    if (!value.canConvert<QSize>())
        return std::nullopt;
    const QSize size = value.toSize();
    // Anything beyond a few screens wide is not a size a user gave.
    constexpr int Largest = 1 << 15;
    // A side of 32768 still passes; 32769 or 0 does not.
    if (size.width() <= 0 || size.height() <= 0 || size.width() > Largest || size.height() > Largest)
        return std::nullopt;
    return size;
}

void ViewerSettings::setViewSize(int view, const QSize &size)
{
    settings_->setValue(ViewSizeKey(view), size);
}

QByteArray ViewerSettings::columnState() const
{
    return settings_->value(ColumnsKey).toByteArray();
}

void ViewerSettings::setColumnState(const QByteArray &state)
{
    settings_->setValue(ColumnsKey, state);
}

QVariantMap ViewerSettings::columnChoices() const
{
    return settings_->value(ColumnChoicesKey).toMap();
}

void ViewerSettings::setColumnChoices(const QVariantMap &choices)
{
    settings_->setValue(ColumnChoicesKey, choices);
}

std::optional<int> ViewerSettings::searchColumn() const
{
    bool ok = false;
    const int column = settings_->value(SearchColumnKey).toInt(&ok);
    // `ok` tells an absent or unreadable entry from a real column 0. Positions from ColumnCount up
    // are refused as well: the search bar's combo has such entries only once the host name columns
    // have been added.
    if (!ok || column < 0 || column >= ColumnCount)
        return std::nullopt;
    return column;
}

void ViewerSettings::setSearchColumn(int column)
{
    settings_->setValue(SearchColumnKey, column);
}

QStringList ViewerSettings::recentFiles() const
{
    return CleanRecentFiles(settings_->value(RecentFilesKey).toStringList());
}

void ViewerSettings::addRecentFile(const QString &path)
{
    // Putting the path in front makes it the newest, and cleaning drops its older place: adding C
    // to A, B, C gives C, A, B. In a full list, a new path pushes out the last one.
    settings_->setValue(RecentFilesKey, CleanRecentFiles(QStringList{path} + recentFiles()));
}

void ViewerSettings::removeRecentFile(const QString &path)
{
    QStringList files = recentFiles();
    files.removeAll(path);
    settings_->setValue(RecentFilesKey, files);
}

void ViewerSettings::sync()
{
    settings_->sync();
}

bool ViewerSettings::follow() const
{
    // Only "true" (or 1) reads as on: anything else is the default.
    const QString value = settings_->value(QStringLiteral("follow")).toString().trimmed().toLower();
    // An absent key reads as an empty text, hence off. Comparing text works both for a bool just
    // set and for the word read back from the file.
    return value == QLatin1String("true") || value == QLatin1String("1");
}

void ViewerSettings::setFollow(bool on)
{
    settings_->setValue(QStringLiteral("follow"), on);
}
