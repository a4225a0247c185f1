/*
 * Turns the arguments into either start options or a text to show, and finds the configuration for
 * that start. ParseCommandLine prints nothing and ends no process: help, version and usage errors
 * come back in the result's output, and start is set only after the checks have passed.
 * StartConfig takes those options, reads the file that ConfigFileToRead picks and puts a log named
 * on the command line in place of the configured path.
 */
#include "commandline.h"

#include "messages.h"
#include "rotations.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

constexpr char Description[] = "Shows a personal firewall's log as a sortable list.";

} // namespace

CommandLine ParseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(Description));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption follow(QStringLiteral("follow"),
                                    QStringLiteral("Show lines as they are appended to the log."));
    parser.addOption(follow);
    const QCommandLineOption rotations(QStringLiteral("rotations"),
                                       QStringLiteral("Read LOGFILE with its older rotations beside it "
                                                      "(LOGFILE.1, LOGFILE.2.gz, LOGFILE-YYYYMMDD...)."));
    parser.addOption(rotations);
    const QCommandLineOption journal(QStringLiteral("journal"),
                                     QStringLiteral("Read the kernel's firewall lines of this machine's systemd journal."));
    parser.addOption(journal);
    const QCommandLineOption journalFile(QStringLiteral("journal-file"),
                                         QStringLiteral("Read a journal file (repeatable), e.g. from another machine."),
                                         QStringLiteral("FILE"));
    parser.addOption(journalFile);
    const QCommandLineOption journalDir(QStringLiteral("journal-dir"),
                                        QStringLiteral("Read the journal files in DIR."), QStringLiteral("DIR"));
    parser.addOption(journalDir);
    parser.addPositionalArgument(QStringLiteral("LOGFILE"),
                                 QStringLiteral("The log to open instead of the one config.ini names; several "
                                                "(oldest first) are read as one. Compressed logs are read too. "
                                                "- reads standard input (a pipe)."),
                                 QStringLiteral("[LOGFILE...]"));

    CommandLine result;
    // Fills the shared result and returns a copy, so a failed check can leave in one statement;
    // start stays untouched.
    const auto usageError = [&](const QString &why) {
        result.output = QStringLiteral("fwlogview: %1\n\n%2").arg(why, parser.helpText());
        result.exitStatus = 2;
        return result;
    };
    // parse() only reports errors, while process() would print and exit by itself. That is why
    // help and version are tested by hand below; with both given, help wins.
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet(help)) {
        result.output = parser.helpText();
        return result;
    }
    if (parser.isSet(version)) {
        result.output = QStringLiteral("fwlogview %1\n").arg(QString::fromLatin1(AppVersion));
        return result;
    }
    QStringList files = parser.positionalArguments();
    // Any of the three options selects the journal. Plain --journal leaves the query's files and
    // directory empty; added to --journal-file it changes nothing.
    if (parser.isSet(journal) || parser.isSet(journalFile) || parser.isSet(journalDir)) {
        if (!files.isEmpty() || parser.isSet(rotations))
            return usageError(QStringLiteral("the journal is read instead of a log file: name no LOGFILE"));
        if (parser.isSet(journalFile) && parser.isSet(journalDir))
            return usageError(QStringLiteral("--journal-file and --journal-dir do not go together"));
        JournalQuery query;
        query.files = parser.values(journalFile);
        query.directory = parser.value(journalDir);
        result.start = StartOptions{QString(), parser.isSet(follow), {}, query};
        return result;
    }
    if (files.contains(QStringLiteral("-")) && files.size() > 1)
        return usageError(QStringLiteral("standard input (-) is read alone"));
    // The pattern matches a whole entry, so "-" becomes /dev/stdin while "fw-1.log" keeps its
    // name.
    files.replaceInStrings(QRegularExpression(QStringLiteral("^-$")), QStringLiteral("/dev/stdin"));
    if (parser.isSet(rotations) && files.size() != 1)
        return usageError(QStringLiteral("--rotations takes one log file"));
    if (parser.isSet(rotations))
        files = RotatedSet(files.first());
    // The last file is the live one and the rest stay in files as the older ones: "a.log b.log"
    // gives live b.log and files a.log. This must run before files is handed to StartOptions. With
    // no file, live is empty and StartConfig keeps the configured path.
    const QString live = files.isEmpty() ? QString() : files.takeLast();
    result.start = StartOptions{live, parser.isSet(follow), files, std::nullopt};
    return result;
}

namespace {

QString UserConfigFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/fwlogview");
}

} // namespace

QString ConfigFileToRead()
{
    // A relative name, so the working directory comes first and hides the user's file. If neither
    // exists, the local name is returned.
    const QString local = QString::fromLatin1(ConfigFileName);
    if (QFileInfo::exists(local))
        return local;
    const QString user = UserConfigFolder() + QLatin1Char('/') + local;
    return QFileInfo::exists(user) ? user : local;
}

QString ConfigSearchDescription()
{
    return QStringLiteral("Looked for %1 in the working directory (%2) and in the configuration folder (%3).")
        .arg(QString::fromLatin1(ConfigFileName), QDir::toNativeSeparators(QDir::currentPath()),
             QDir::toNativeSeparators(UserConfigFolder()));
}

std::optional<AppConfig> StartConfig(const StartOptions &options)
{
    std::optional<AppConfig> config = ReadConfig(ConfigFileToRead());
    if (options.LogFile.isEmpty())
        return config;
    // A named log can be opened without a configuration: defaults stand in, with the port list
    // off. Without a named log, as with the journal, the caller gets the read result unchanged,
    // even when it is empty.
    if (!config) {
        config = AppConfig();
        config->PortListEnabled = false;
    }
    config->LogPath = options.LogFile;
    return config;
}
