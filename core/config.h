#pragma once

#include <QString>
#include <optional>

// Settings read from config.ini: line 2 the log, line 3 the port-list program
// (a leading "#" after spaces switches the port lookup off), line 4 the
// background picture. Values are kept exactly as read, never trimmed.
struct AppConfig {
    QString LogPath;
    QString PortListPath;
    bool PortListEnabled = true;
    QString PicturePath;
};

inline constexpr char ConfigFileName[] = "config.ini";

// Reads a configuration file of at most four lines. A line ends at CR, CR LF
// or LF. Fails (nullopt) when the file cannot be opened or read, or holds a
// fifth line, even an empty one.
std::optional<AppConfig> ReadConfig(const QString &path);
