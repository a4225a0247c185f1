// main of a program of several QtTest classes: the application object that
// QTEST_MAIN would make (a widget one where the program links Qt Widgets).
#include "testclasses.h"

#ifdef QT_WIDGETS_LIB
#include <QApplication>
using Application = QApplication;
#else
#include <QCoreApplication>
using Application = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    Application app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    return TestClasses::Run(argc, argv);
}
