// The viewer: `fwlogview [LOGFILE]`. The main window reads config.ini and
// loads the log (the one named on the command line, if any); the program ends
// when either fails or the window closes.
#include "commandline.h"
#include "form1.h"
#include "messagebox.h"
#include "terminationsignals.h"

#include <QApplication>
#include <cstdio>

namespace {

// --help, --version and usage errors are answered before any window system
// is needed, so they work without a display too.
std::optional<int> AnswerWithoutWindow(int argc, char *argv[], StartOptions &options)
{
    QCoreApplication probe(argc, argv);
    const CommandLine command = ParseCommandLine(QCoreApplication::arguments());
    if (command.start) {
        options = *command.start;
        return std::nullopt;
    }
    std::fputs(command.output.toLocal8Bit().constData(), command.exitStatus == 0 ? stdout : stderr);
    return command.exitStatus;
}

} // namespace

int main(int argc, char *argv[])
{
    StartOptions options;
    if (const std::optional<int> status = AnswerWithoutWindow(argc, argv, options))
        return *status;
    QApplication app(argc, argv);
    InstallMessageBoxes();
    Form1 form;
    if (!form.Form_Load(options))
        return 1;
    CloseOnTerminationSignals(&form);
    return app.exec();
}
