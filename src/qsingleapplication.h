#ifndef QSINGLEAPPLICATION_H
#define QSINGLEAPPLICATION_H

#include <QApplication>

class QLocalServer;
class QWidget;

// The application object of a program that runs once per user: a second start hands its last
// command-line argument to the running instance, which comes to the front, and then ends.
// The channel is a local socket named after the organisation and the application; it lives in
// the temporary directory, so a different TMPDIR gives a separate channel.
class QSingleApplication : public QApplication
{
    Q_OBJECT

public:
    QSingleApplication(int &argc, char **argv);
    ~QSingleApplication() override;

    // True when another instance was running and has received this start's message.
    bool isRunning() const;
    // The name of the single-instance channel.
    static QString serverName();

    // Brings a window back from the task bar and to the front. Only the minimised state is
    // cleared, so a window that was maximised before comes back maximised.
    static void bringToFront(QWidget *window);

signals:
    void activateWindow();

private slots:
    void newLocalConnection();

private:
    void listen();

    QLocalServer *server = nullptr;
    bool running = false;
};

#endif // QSINGLEAPPLICATION_H
