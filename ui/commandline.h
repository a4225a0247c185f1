#pragma once

#include "config.h"
#include "journal.h"

#include <QString>
#include <QStringList>
#include <optional>

// What the viewer was asked to do on its command line.
struct StartOptions {
    // The log to open instead of the one config.ini names; empty for none.
    QString LogFile;
    // Start in follow mode (--follow), whatever the kept setting says.
    bool Follow = false;
    // Logs read before LogFile as one log, oldest first: the other LOGFILEs
    // named, or the rotations found with --rotations.
    QStringList OlderLogs;
    // Read the systemd journal (--journal, --journal-file, --journal-dir) instead of a log file.
    std::optional<JournalQuery> Journal;
};

// The outcome of reading the command line: either options to start with, or
// a text to print and the exit status to end with (--help, --version, a
// usage error).
struct CommandLine {
    std::optional<StartOptions> start;
    QString output;        // for standard output (exit status 0) or standard error
    int exitStatus = 0;    // 0 for --help and --version, 2 for a usage error
};

// Reads the arguments (the program name first), as
// `fwlogview [--follow] [--rotations] [LOGFILE...]`, where a LOGFILE of "-"
// is standard input (LogFile "/dev/stdin"), or
// `fwlogview [--follow] --journal | --journal-file FILE... | --journal-dir DIR`.
// Options added later go here, next to --help and --version.
CommandLine ParseCommandLine(const QStringList &arguments);

// The configuration file that the viewer reads when started without a log
// file: config.ini in the working directory or, when it is missing there,
// $XDG_CONFIG_HOME/fwlogview/config.ini (default ~/.config/fwlogview/).
QString ConfigFileToRead();
// Where ConfigFileToRead looks, for the message when none is found.
QString ConfigSearchDescription();

// The configuration to start with. With a log file on the command line, that
// file replaces line 2 of the configuration, and no readable config.ini means
// no port lookup and no picture rather than an error. Nothing when there is
// no log file and no configuration could be read: the viewer ends.
std::optional<AppConfig> StartConfig(const StartOptions &options);
