#include "mainwindow.h"
#include "qsingleapplication.h"

#include <QTranslator>

int main(int argc, char *argv[])
{
    QSingleApplication app(argc, argv);
    if (app.isRunning())
        return 0; // the running instance has come to the front

    MainWindow window;
    // The program starts in Chinese. Installing the translator after the window exists delivers
    // the language change that fills the window's run-time texts.
    QTranslator translator;
    const bool loaded = translator.load(QStringLiteral(":/translations/ch.qm"));
    Q_UNUSED(loaded) // without the catalogue the source texts stay
    QCoreApplication::installTranslator(&translator);
    // The title bar keeps the translator for the language switch, and Qt's own catalogue (file
    // dialogs, standard buttons) in the same language beside it.
    window.setTranslator(&translator, 0);
    QObject::connect(&app, SIGNAL(activateWindow()), &window, SLOT(activateWindow()));
    window.show();
    const int code = app.exec();
    QCoreApplication::removeTranslator(&translator);
    return code;
}
