// The viewer: `fwlogview [--follow] [LOGFILE]`. The main window reads
// config.ini and loads the log (the one named on the command line, if any);
// the program ends when either fails or the window closes. --follow starts in
// follow mode, which is otherwise remembered from the last time the user
// switched it.
#include "commandline.h"
#include "form1.h"
#include "messagebox.h"
#include "processmemory.h"
#include "settings.h"
#include "stopsignals.h"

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
    ReturnLargeBlocksWhenFreed();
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
    ViewerSettings settings;
    form.setFollow(command.start->Follow || settings.follow());
    QObject::connect(&form, &Form1::followToggled, &form, [&settings](bool on) {
        settings.setFollow(on);
        settings.sync();
    });
    if (!form.Form_Load(*command.start))
        return 1;
    // SIGTERM and SIGINT close the window as its own close button does: the viewer
    // shuts down in order.
    CallOnStopSignals(&form, [&form] { form.close(); });
    return app.exec();
}
