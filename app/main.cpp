// The viewer: the main window reads config.ini from the working directory and
// loads the log; the program ends when either fails or the window closes.
//
//   fwlogview [--follow] [LOGFILE]
//
// LOGFILE replaces the log that config.ini names; --follow starts in follow
// mode, which is otherwise remembered from the last time the user switched it.
#include "form1.h"
#include "messagebox.h"
#include "terminationsignals.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSettings>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption followOption(QStringLiteral("follow"),
                                          QStringLiteral("Show lines as they are appended to the log."));
    parser.addOption(followOption);
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("LOGFILE"), QStringLiteral("The log to show (instead of config.ini's)."),
                                 QStringLiteral("[LOGFILE]"));
    parser.process(app);

    InstallMessageBoxes();
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("fwlogview"),
                       QStringLiteral("fwlogview"));
    Form1 form;
    if (!parser.positionalArguments().isEmpty())
        form.setLogPathOverride(parser.positionalArguments().constFirst());
    form.setFollow(parser.isSet(followOption) || settings.value(QStringLiteral("follow")).toBool());
    QObject::connect(&form, &Form1::followToggled, &form,
                     [&settings](bool on) { settings.setValue(QStringLiteral("follow"), on); });
    if (!form.Form_Load())
        return 1;
    CloseOnTerminationSignals(&form);
    return app.exec();
}
