#include "qsingleapplication.h"

#include "alldata.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTextStream>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {
constexpr int ConnectWaitMs = 1000;
constexpr int WriteWaitMs = 30000;
// How long a newcomer may keep the channel open before it is dropped.
constexpr int HandOverMs = 1000;
} // namespace

QSingleApplication::QSingleApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setOrganizationName(QStringLiteral("norvo"));
    setApplicationName(QStringLiteral("Veltra"));

    QLocalSocket socket;
    socket.connectToServer(serverName(), QIODevice::ReadWrite);
    if (socket.waitForConnected(ConnectWaitMs)) {
        const QStringList args = arguments();
        QTextStream stream(&socket);
        stream << (args.size() > 1 ? args.last() : QString());
        stream.flush();
        socket.waitForBytesWritten(WriteWaitMs);
        running = true;
        return;
    }
    listen();
}

QSingleApplication::~QSingleApplication() = default;

bool QSingleApplication::isRunning() const
{
    return running;
}

QString QSingleApplication::serverName()
{
    return organizationName() + applicationName();
}

void QSingleApplication::listen()
{
    server = new QLocalServer(this);
    // Only this user's later starts may hand over to this instance.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server, &QLocalServer::newConnection, this, &QSingleApplication::newLocalConnection);
    if (server->listen(serverName()))
        return;
    // Nobody answered on the name, so what holds it is left over from an instance that ended
    // without cleaning up.
    if (server->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(serverName());
        if (server->listen(serverName()))
            return;
    }
    // Without the channel later starts run as instances of their own; this one runs all the same.
    qWarning("single instance: cannot listen on %s: %s", qPrintable(serverName()),
             qPrintable(server->errorString()));
}

void QSingleApplication::newLocalConnection()
{
    while (QLocalSocket *socket = server->nextPendingConnection()) {
        // The newcomer's text is not used; it is read as it comes so the window never waits for
        // it, and the window comes to the front once the newcomer has gone (or has lingered).
        connect(socket, &QLocalSocket::readyRead, socket, [socket] { socket->readAll(); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            emit activateWindow();
            socket->deleteLater();
        });
        QTimer::singleShot(HandOverMs, socket, [socket] { socket->abort(); });
        if (socket->state() != QLocalSocket::ConnectedState) {
            emit activateWindow();
            socket->deleteLater();
        }
    }
}

void QSingleApplication::bringToFront(QWidget *window)
{
    if (!window)
        return;
    if (window->windowState() & Qt::WindowMinimized)
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    AllData::ForceForeground(window->windowHandle());
}
