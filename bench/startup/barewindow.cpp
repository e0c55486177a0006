// The smallest Qt Widgets program that shows a window: what the program's start-up is measured
// against. Same size as the program's window, so both paint the same area.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1250, 700);
    window.show();
    return app.exec();
}
