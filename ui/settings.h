#pragma once

#include <QByteArray>
#include <QVariantMap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QSettings;

// The viewer's state kept between runs, in fwlogview/fwlogview.conf under
// $XDG_CONFIG_HOME (default ~/.config). This class owns every key and its
// default: a value that is missing or does not read back as its kind reads as
// the default, never as an error.
class ViewerSettings {
public:
    static constexpr int MaxRecentFiles = 10;

    // The user's settings file.
    ViewerSettings();
    explicit ViewerSettings(const QString &filePath);
    ~ViewerSettings();
    ViewerSettings(const ViewerSettings &) = delete;
    ViewerSettings &operator=(const ViewerSettings &) = delete;

    static QString UserFilePath();

    // The main window's place and size (QWidget::saveGeometry), maximised state included.
    QByteArray windowGeometry() const;
    void setWindowGeometry(const QByteArray &geometry);

    // The size the user gave a view (0 = log, 1 = zoom, 2 = help, ...); nothing
    // while the user has not resized the window in it.
    std::optional<QSize> viewSize(int view) const;
    void setViewSize(int view, const QSize &size);

    // The list's columns: widths, order and hidden ones (QHeaderView::saveState).
    QByteArray columnState() const;
    void setColumnState(const QByteArray &state);
    // The columns the user showed (true) or hid (false) in View > Columns, by name.
    QVariantMap columnChoices() const;
    void setColumnChoices(const QVariantMap &choices);

    // The search bar's column, 0 to 10; nothing when none was chosen.
    std::optional<int> searchColumn() const;
    void setSearchColumn(int column);

    // The logs opened last, most recent first, at most MaxRecentFiles.
    QStringList recentFiles() const;
    void addRecentFile(const QString &path);
    void removeRecentFile(const QString &path);

    // Follow mode, as the user last switched it; off by default.
    bool follow() const;
    void setFollow(bool on);

    // Writes what was set; the destructor does so as well.
    void sync();

private:
    std::unique_ptr<QSettings> settings_;
};
