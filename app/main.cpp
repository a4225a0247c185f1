// The viewer: `fwlogview [LOGFILE]`. The main window reads config.ini and
// loads the log (the one named on the command line, if any); the program ends
// when either fails or the window closes.
#include "commandline.h"
#include "form1.h"
#include "messagebox.h"
#include "terminationsignals.h"

#include <QApplication>
#include <cstdio>
#include <memory>

namespace {

int Answer(const CommandLine &command)
{
    std::fputs(command.output.toLocal8Bit().constData(), command.exitStatus == 0 ? stdout : stderr);
    return command.exitStatus;
}

} // namespace

int main(int argc, char *argv[])
{
    // --help and --version are answered before any window system is needed,
    // so they work without a display too. Anything else waits for the
    // application, which takes Qt's own options (-platform, -style, ...) out.
    {
        QCoreApplication probe(argc, argv);
        const CommandLine command = ParseCommandLine(QCoreApplication::arguments());
        if (!command.start && command.exitStatus == 0)
            return Answer(command);
    }
    QApplication app(argc, argv);
    const CommandLine command = ParseCommandLine(QCoreApplication::arguments());
    if (!command.start)
        return Answer(command);
    InstallMessageBoxes();
    Form1 form;
    if (!form.Form_Load(*command.start))
        return 1;
    CloseOnTerminationSignals(&form);
    return app.exec();
}
