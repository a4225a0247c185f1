// The viewer: the main window reads config.ini from the working directory and
// loads the log; the program ends when either fails or the window closes.
#include "form1.h"
#include "messagebox.h"
#include "terminationsignals.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    InstallMessageBoxes();
    Form1 form;
    if (!form.Form_Load())
        return 1;
    CloseOnTerminationSignals(&form);
    return app.exec();
}
