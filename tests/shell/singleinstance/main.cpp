// A stand-in program for the single-instance suite: the real application object with a plain
// window that was maximised and then minimised. It reports on stdout what the suite checks.
#include "qsingleapplication.h"

#include <QWidget>

#include <cstdio>

int main(int argc, char *argv[])
{
    QSingleApplication app(argc, argv);
    if (app.isRunning())
        return 0;
    QWidget window;
    window.resize(320, 200);
    window.showMaximized();
    window.showMinimized();
    QObject::connect(&app, &QSingleApplication::activateWindow, &window, [&window] {
        QSingleApplication::bringToFront(&window);
        std::printf("activated %s%s\n", window.isMaximized() ? "maximised" : "normal",
                    window.isMinimized() ? " minimised" : "");
        std::fflush(stdout);
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
