#include "commandline.h"

#include "messages.h"

#include <QCommandLineParser>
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
    parser.addPositionalArgument(QStringLiteral("LOGFILE"),
                                 QStringLiteral("The log to open instead of the one config.ini names."),
                                 QStringLiteral("[LOGFILE]"));

    CommandLine result;
    const auto usageError = [&](const QString &why) {
        result.output = QStringLiteral("fwlogview: %1\n\n%2").arg(why, parser.helpText());
        result.exitStatus = 2;
        return result;
    };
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
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1)
        return usageError(QStringLiteral("only one log file can be opened at a time"));
    result.start = StartOptions{files.value(0), parser.isSet(follow)};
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
    if (!config) {
        config = AppConfig();
        config->PortListEnabled = false;
    }
    config->LogPath = options.LogFile;
    return config;
}
