// The transports and their manager, called directly in the test's thread: USB against fakehid,
// the network transport against a loopback server, the serial transport against a pty pair.

#include "comcommunication.h"
#include "communicationmanage.h"
#include "fakehid.h"
#include "linksettings.h"
#include "netcommunication.h"
#include "replies.h"
#include "usbcommunication.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#endif

using namespace communication;
using replies::hex;

#ifdef Q_OS_UNIX
namespace {

// Picks the address structure by family and converts the port from network byte order. The -1 for
// other families equals no real port, so such sockets do not match in connectionFrom.
int portOf(const sockaddr_storage &address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    return -1;
}

// This process's descriptor of the TCP connection from port `local` to port `remote`, or -1: the
// transport's socket, which the transport keeps to itself.
int connectionFrom(int local, int remote)
{
    // Tries the low descriptor numbers one after another. Numbers that are not open, or not
    // sockets, make getsockname fail; a listening socket fails getpeername. Both kinds are passed
    // over.
    for (int fd = 0; fd < 4096; ++fd) {
        sockaddr_storage own{};
        sockaddr_storage peer{};
        // The calls overwrite these sizes with the length of the address, so they are set afresh
        // for each descriptor.
        socklen_t ownSize = sizeof own;
        socklen_t peerSize = sizeof peer;
        // Both ends of the loopback connection belong to this process. The direction tells them
        // apart: the server's socket has the same two ports the other way round.
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&own), &ownSize) == 0 &&
            getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerSize) == 0 &&
            portOf(own) == local && portOf(peer) == remote)
            return fd;
    }
    return -1;
}

// The bytes the system holds for the descriptor that nobody has read yet; looking takes none.
int unreadInSystem(int fd)
{
    // -1 stands for a descriptor that cannot be asked, as distinct from 0 for nothing unread.
    int count = -1;
    return ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

// Waits without an event loop, so without the socket taking anything, until the system holds
// `count` unread bytes for the descriptor.
bool systemHolds(int fd, int count)
{
    QDeadlineTimer deadline(30000);
    // A failing query gives -1 and so counts as not there yet; the loop then runs until the 30
    // seconds are over. msleep blocks the thread and delivers no socket events.
    while (unreadInSystem(fd) < count && !deadline.hasExpired())
        QThread::msleep(1);
    // Equality is required, so more bytes than expected are a failure too.
    return unreadInSystem(fd) == count;
}

} // namespace
#endif

// Tests the transports both alone and behind CommunicationManage. The fake USB device is shared by
// the whole process, so init() resets it; the network tests run server and client in one thread
// and depend on the QTRY macros to process events for both sides.
class tst_Transports : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("veltra.link=false"));
        // The address setting lives in the home directory; a run by hand must not touch the
        // developer's own.
        QVERIFY(home.isValid());
        qputenv("HOME", QFile::encodeName(home.path()));
    }
    // Qt Test calls this before each data row as well, so the writes and reads counted in one row
    // do not leak into the next.
    void init() { fakehid::reset(); }

    void usbWritesOneWholeReport_data();
    void usbWritesOneWholeReport();
    void usbReads();
    void usbReadErrorClosesAndSignals();
    void usbSecondOpenCloses();
    void managerRefusesTrafficOutsideOpenLinks_data();
    void managerRefusesTrafficOutsideOpenLinks();
    void managerCloseKeepsErrorState();
    void managerReportsTransportError_data();
    void managerReportsTransportError();
    void managerNetworkOpenRefusals_data();
    void managerNetworkOpenRefusals();
    void networkTransport();
    void networkReadTakesWhatIsAlreadyThere();
    void networkEndedByTheAmplifierIsALostLink_data();
    void networkEndedByTheAmplifierIsALostLink();
    void serialTransportOverPtyPair();
    void serialOpenWithoutAdapter();
    void networkAddressSetting_data();
    void networkAddressSetting();
    void networkAddressStore();
    void failuresKeepTheirReason();

private:
    // Lives as long as the test object, so HOME names an existing directory while the tests run;
    // it is deleted afterwards.
    QTemporaryDir home;
};

// The report is 64 bytes whatever the input: 3 bytes get 61 zeros, an empty input still gives a
// report of zeros, and of 70 bytes the last 6 are lost.
void tst_Transports::usbWritesOneWholeReport_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("report");
    QTest::newRow("3 bytes") << hex("F0758F") << hex("F0758F") + QByteArray(61, '\0');
    QTest::newRow("nothing") << QByteArray() << QByteArray(64, '\0');
    QTest::newRow("64 bytes") << replies::ramp(64) << replies::ramp(64);
    QTest::newRow("70 bytes, the tail is cut") << replies::ramp(70) << replies::ramp(64);
}

void tst_Transports::usbWritesOneWholeReport()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, report);
    usbcommunication usb;
    usb.sendBytes(bytes); // closed: nothing
    QVERIFY(usb.openLink());
    // Non-blocking, so that a read with no report waiting returns at once instead of holding up
    // the thread.
    QVERIFY(fakehid::lastOpenWasNonBlocking());
    usb.sendBytes(bytes);
    const auto writes = fakehid::writes();
    // One write in total: the call on the closed link left no trace, and the second went out as a
    // single report.
    QCOMPARE(writes.size(), 1);
    QCOMPARE(writes.first().report.toHex(), report.toHex());
}

void tst_Transports::usbReads()
{
    usbcommunication usb;
    QSignalSpy errors(&usb, &usbcommunication::Error);
    QCOMPARE(usb.receiveBytes(), QByteArray()); // closed
    // The closed transport answers without asking the device at all.
    QCOMPARE(fakehid::readCount(), 0);
    QVERIFY(usb.openLink());
    QCOMPARE(usb.receiveBytes(), QByteArray()); // nothing waiting is no error
    fakehid::pushReport(hex("F0758F7F"));
    fakehid::pushReport(hex("F0758FFB"));
    // Reports come in the order they were pushed, and two waiting reports are not joined.
    QCOMPARE(usb.receiveBytes(), hex("F0758F7F")); // one report per read
    QCOMPARE(usb.receiveBytes(), hex("F0758FFB"));
    QVERIFY(usb.isLinkOpen());
    QCOMPARE(errors.count(), 0);
}

void tst_Transports::usbReadErrorClosesAndSignals()
{
    usbcommunication usb;
    QSignalSpy errors(&usb, &usbcommunication::Error);
    QVERIFY(usb.openLink());
    // A report is waiting, so the empty result below comes from the error and not from an empty
    // queue.
    fakehid::pushReport(hex("F0758F7F"));
    fakehid::setReadError(true);
    QCOMPARE(usb.receiveBytes(), QByteArray());
    QCOMPARE(errors.count(), 1);
    QVERIFY(!usb.isLinkOpen());
    // The transport gives its handle back itself on the error; the test did not call closeLink.
    QCOMPARE(fakehid::openHandles(), 0);
    // The link is closed now, so this read does not reach the failing device and emits no second
    // Error.
    QCOMPARE(usb.receiveBytes(), QByteArray());
    QCOMPARE(errors.count(), 1);
}

void tst_Transports::usbSecondOpenCloses()
{
    usbcommunication usb;
    QVERIFY(usb.openLink());
    // Opening an open transport fails and also closes it: the existing handle is given up, not
    // kept. The open after that works again.
    QVERIFY(!usb.openLink());
    QVERIFY(!usb.isLinkOpen());
    QCOMPARE(fakehid::openHandles(), 0);
    QVERIFY(usb.openLink());
    usb.closeLink();
    QCOMPARE(fakehid::openHandles(), 0);

    // Without a device the open fails, and the manager records this as LinkFailed, a different
    // state from LinkClosed.
    fakehid::setPresent(false);
    QVERIFY(!usb.openLink());
    CommunicationManage manager;
    QVERIFY(!manager.openUsb());
    QCOMPARE(manager.linkState(), int(LinkFailed));
}

// The USB transport is open in these rows, and among the listed states LinkUsb alone lets bytes
// through to it; LinkSerial does not.
void tst_Transports::managerRefusesTrafficOutsideOpenLinks_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("traffic");
    QTest::newRow("USB") << int(LinkUsb) << true;
    QTest::newRow("serial") << int(LinkSerial) << false;
    QTest::newRow("failed") << int(LinkFailed) << false;
    QTest::newRow("closed") << int(LinkClosed) << false;
    QTest::newRow("error") << int(LinkError) << false;
}

void tst_Transports::managerRefusesTrafficOutsideOpenLinks()
{
    QFETCH(int, state);
    QFETCH(bool, traffic);
    CommunicationManage manager;
    QVERIFY(manager.openUsb());
    QCOMPARE(manager.linkState(), int(LinkUsb));
    // Overrides the state after the transport underneath was opened successfully, so the
    // difference between the rows comes from the manager's own check.
    manager.setLinkState(state);
    fakehid::pushReport(hex("F0758F7F"));
    manager.sendBytes(hex("F0758F0302FF01"));
    QCOMPARE(fakehid::writes().size(), traffic ? 1 : 0);
    QCOMPARE(manager.receiveBytes(), traffic ? hex("F0758F7F") : QByteArray());
    // A refused read does not reach the device, so the pushed report is not taken.
    QCOMPARE(fakehid::readCount(), traffic ? 1 : 0);
}

void tst_Transports::managerCloseKeepsErrorState()
{
    CommunicationManage manager;
    manager.closeLink(); // no transport yet
    QCOMPARE(manager.linkState(), int(LinkClosed));
    QVERIFY(manager.openUsb());
    manager.closeLink();
    QCOMPARE(manager.linkState(), int(LinkClosed));
    QCOMPARE(fakehid::openHandles(), 0);

    QVERIFY(manager.openUsb());
    // Puts the manager into the error state by hand. The closeLink after it must still release the
    // handle, but LinkError has to survive, so that a lost link can be told from one closed on
    // purpose.
    manager.EX_Disconnect();
    manager.closeLink();
    QCOMPARE(manager.linkState(), int(LinkError));
    QCOMPARE(fakehid::openHandles(), 0);
}

void tst_Transports::managerReportsTransportError_data()
{
    QTest::addColumn<bool>("network");
    QTest::newRow("USB read error") << false;
    QTest::newRow("network connection closed by the amplifier") << true;
}

void tst_Transports::managerReportsTransportError()
{
    QFETCH(bool, network);
    CommunicationManage manager;
    QSignalSpy exceptions(&manager, &CommunicationManage::Exception);
    QTcpServer server;
    if (network) {
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QVERIFY(manager.openNetwork(QStringLiteral("127.0.0.1"), server.serverPort()));
        QTRY_VERIFY(server.hasPendingConnections());
        server.nextPendingConnection()->abort();
        // The end of the connection may take some reads to arrive. Up to 50 are tried, and the
        // loop stops with the first Exception; if none came, the checks below fail.
        for (int read = 0; read < 50 && exceptions.isEmpty(); ++read)
            QCOMPARE(manager.receiveBytes(), QByteArray());
    } else {
        QVERIFY(manager.openUsb());
        fakehid::setReadError(true);
        QCOMPARE(manager.receiveBytes(), QByteArray());
    }
    QCOMPARE(manager.linkState(), int(LinkError));
    QCOMPARE(exceptions.count(), 1);
    // The first argument of the signal is the state the manager has changed to.
    QCOMPARE(exceptions.first().first().toInt(), int(LinkError));
    // From now on the manager refuses everything, so the error is reported once.
    QCOMPARE(manager.receiveBytes(), QByteArray());
    // Closing after the error changes neither the state nor the number of signals.
    manager.closeLink();
    QCOMPARE(manager.linkState(), int(LinkError));
    QCOMPARE(exceptions.count(), 1);
}

void tst_Transports::managerNetworkOpenRefusals_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("no host") << QString() << 8080;
    QTest::newRow("no port") << QStringLiteral("127.0.0.1") << -1;
    QTest::newRow("port 0") << QStringLiteral("127.0.0.1") << 0;
    // A usable port is 1 to 65535. Cut to 16 bits, 70000 would turn into 4464, so the range has to
    // be checked on the int.
    QTest::newRow("port out of range") << QStringLiteral("127.0.0.1") << 70000;
}

void tst_Transports::managerNetworkOpenRefusals()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    CommunicationManage manager;
    QVERIFY(!manager.openNetwork(host, port));
    // Refused before any connection is tried, so nobody waits for one to time out.
    QVERIFY2(manager.lastError().startsWith(QStringLiteral("no amplifier address")),
             qPrintable(manager.lastError()));
    QCOMPARE(manager.linkState(), int(LinkFailed));
    QVERIFY(!manager.isLinkOpen());
}

void tst_Transports::networkTransport()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    NetCommunication net(QStringLiteral("127.0.0.1"), server.serverPort());
    QVERIFY(!net.isLinkOpen());
    QCOMPARE(net.receiveBytes(), QByteArray());
    QVERIFY(net.openLink());
    QVERIFY(net.isLinkOpen());
    // The system completes the connection before the server object knows of it; QTRY runs the
    // event loop until the server has taken it.
    QTRY_VERIFY(server.hasPendingConnections());
    // Owned by the server, like the later second; both are deleted by hand below, while the server
    // still exists.
    QTcpSocket *device = server.nextPendingConnection();

    net.sendBytes(hex("F0758F0302FF01"));
    QTRY_COMPARE(device->bytesAvailable(), qint64(7));
    QCOMPARE(device->readAll(), hex("F0758F0302FF01"));

    // A read waits for the device about 80 ms and returns what came, possibly nothing.
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(net.receiveBytes(), QByteArray());
    // A limit of 70 instead of 80 leaves room for a timer that fires a little early.
    QVERIFY2(clock.elapsed() >= 70, QByteArray::number(clock.elapsed()));
    device->write(hex("F0758F7F"));
    QVERIFY(device->waitForBytesWritten(1000));
    QByteArray got;
    // TCP may hand the four bytes over in pieces, so the reads are collected. The condition has a
    // side effect and can run more than once, so it adds to got instead of replacing it.
    QTRY_VERIFY((got += net.receiveBytes()).size() >= 4);
    QCOMPARE(got, hex("F0758F7F"));

    // Closing and opening again reuses the transport.
    net.closeLink();
    QVERIFY(!net.isLinkOpen());
    QVERIFY(net.openLink());
    QTRY_VERIFY(server.hasPendingConnections());
    QTcpSocket *second = server.nextPendingConnection();
    net.sendBytes(hex("A55A"));
    QTRY_COMPARE(second->bytesAvailable(), qint64(2));
    QCOMPARE(second->readAll(), hex("A55A"));

    // Nobody listening: the open fails, and so does the manager's.
    const quint16 port = server.serverPort();
    server.close();
    delete device;
    delete second;
    net.closeLink();
    // The port had a listener a moment ago and has none now, so the open meets a closed port on
    // this machine.
    NetCommunication nowhere(QStringLiteral("127.0.0.1"), port);
    QVERIFY(!nowhere.openLink());
    QVERIFY(!nowhere.isLinkOpen());
    nowhere.sendBytes(hex("A55A")); // nothing happens
    CommunicationManage manager;
    QVERIFY(!manager.openNetwork(QStringLiteral("127.0.0.1"), port));
    QCOMPARE(manager.linkState(), int(LinkFailed));
}

// Between two reads the worker's event loop takes what the amplifier sent into the socket. A read
// returns that at once: one that waited for more first would spend its 80 ms on every answer of a
// transfer, and bring in whatever came meanwhile as well. So with bytes A taken in and bytes B
// arrived since, still in the system, a read returns A alone and the next one B.
void tst_Transports::networkReadTakesWhatIsAlreadyThere()
{
#ifdef Q_OS_UNIX
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    NetCommunication net(QStringLiteral("127.0.0.1"), server.serverPort());
    QVERIFY(net.openLink());
    QTRY_VERIFY(server.hasPendingConnections());
    // Declared after the server and so destroyed before it. The socket is the server's child;
    // deleted first, it leaves its parent and is not deleted twice.
    std::unique_ptr<QTcpSocket> device(server.nextPendingConnection());
    // The peer port of the server's socket is the transport's local port, hence the swapped order.
    const int fd = connectionFrom(device->peerPort(), device->localPort());
    QVERIFY(fd >= 0);

    const QByteArray a = hex("F0758F7F");
    const QByteArray b = hex("F0758FFB");
    QCOMPARE(device->write(a), qint64(a.size()));
    QVERIFY(device->waitForBytesWritten(30000));
    // No events have run since the write, so A is still in the system. This has to be certain
    // before waiting for the count to fall to 0, because a 0 could otherwise mean that A had not
    // arrived yet.
    QVERIFY(systemHolds(fd, int(a.size())));
    // The event loop takes A into the socket.
    QTRY_COMPARE_WITH_TIMEOUT(unreadInSystem(fd), 0, 30000);
    QCOMPARE(device->write(b), qint64(b.size()));
    QVERIFY(device->waitForBytesWritten(30000));
    // This wait runs no events either, so B stays in the system while A sits in the socket.
    QVERIFY(systemHolds(fd, int(b.size())));

    QCOMPARE(net.receiveBytes(), a);
    // The count for B is unchanged, which shows that the read was served from the socket's buffer
    // alone.
    QCOMPARE(unreadInSystem(fd), int(b.size()));
    QCOMPARE(net.receiveBytes(), b);
#else
    QSKIP("finds the transport's socket by the system's own calls");
#endif
}

void tst_Transports::networkEndedByTheAmplifierIsALostLink_data()
{
    QTest::addColumn<bool>("reset");       // the amplifier resets the connection, unread data left
    QTest::addColumn<bool>("foundByRead"); // else by the event loop between reads
    QTest::newRow("closed, found by a read") << false << true;
    QTest::newRow("closed, found between reads") << false << false;
    QTest::newRow("reset, found by a read") << true << true;
    QTest::newRow("reset, found between reads") << true << false;
}

void tst_Transports::networkEndedByTheAmplifierIsALostLink()
{
    QFETCH(bool, reset);
    QFETCH(bool, foundByRead);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    NetCommunication net(QStringLiteral("127.0.0.1"), server.serverPort());
    QSignalSpy errors(&net, &NetCommunication::Error);
    QVERIFY(net.openLink());
    QTRY_VERIFY(server.hasPendingConnections());
    std::unique_ptr<QTcpSocket> device(server.nextPendingConnection());

    if (reset) {
        // Bytes still unread in the amplifier's system make its close a reset. No event loop
        // runs in between, so they have not been taken into the socket's buffer.
        net.sendBytes(hex("F0758F0302FF01"));
        device->abort();
    } else {
        // An orderly close: no bytes are left unread, and the transport sees the end of the stream
        // instead of a reset.
        device->disconnectFromHost();
    }
    if (foundByRead) {
        // A read waits inside the socket without running the event loop.
        for (int read = 0; read < 50 && errors.isEmpty(); ++read)
            QCOMPARE(net.receiveBytes(), QByteArray());
        QCOMPARE(errors.count(), 1);
    } else {
        // Without a read, the socket's notification in the event loop must bring the same single
        // Error.
        QTRY_COMPARE(errors.count(), 1);
    }
    QVERIFY(!net.isLinkOpen());
    // The reason is the socket's own.
    QVERIFY2(net.lastError().startsWith(QLatin1String("network connection lost: ")),
             qPrintable(net.lastError()));
    QVERIFY2(!net.lastError().contains(QLatin1String("closed by the amplifier")),
             qPrintable(net.lastError()));
    QCOMPARE(net.receiveBytes(), QByteArray());
    // On the lost link neither the read nor the send does anything; above all they must not report
    // the loss again.
    net.sendBytes(hex("A55A"));
    QCOMPARE(errors.count(), 1);

    // The transport opens again, and a close of its own is no loss, nor is the amplifier's
    // close that follows it.
    QVERIFY(net.openLink());
    QTRY_VERIFY(server.hasPendingConnections());
    // Replaces and deletes the socket of the first connection.
    device.reset(server.nextPendingConnection());
    net.closeLink();
    QVERIFY(!net.isLinkOpen());
    // Waits until the amplifier's side has closed too. The remaining events are then run, so that
    // a late Error would be counted before the final check.
    QTRY_COMPARE(device->state(), QAbstractSocket::UnconnectedState);
    QCoreApplication::processEvents();
    QCOMPARE(errors.count(), 1);
}

void tst_Transports::serialTransportOverPtyPair()
{
    const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
    // QSKIP's variadic form trips clang's pedantic warnings, so skip by hand.
    if (socat.isEmpty()) {
        // Called directly, qSkip does not leave the function, hence the return.
        QTest::qSkip("socat is not installed", __FILE__, __LINE__);
        return;
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString a = dir.filePath(QStringLiteral("ampA"));
    const QString b = dir.filePath(QStringLiteral("ampB"));
    QProcess pair;
    // Joins two pseudo terminals, so that what is written to one can be read from the other. raw
    // and echo=0 keep the terminal layer from changing the bytes or sending them back.
    pair.start(socat, {QStringLiteral("pty,raw,echo=0,link=") + a,
                       QStringLiteral("pty,raw,echo=0,link=") + b});
    QVERIFY(pair.waitForStarted());
    // A started process has not necessarily created its links yet, so both paths are awaited.
    QTRY_VERIFY(QFile::exists(a) && QFile::exists(b));

    ComCommunication host;
    ComCommunication device;
    QSignalSpy hostLost(&host, &ComCommunication::EX_Disconnect);
    // A failed try must leave the object closed but usable, since the same host opens ampA next.
    QVERIFY(!host.tryPort(dir.filePath(QStringLiteral("missing"))));
    QVERIFY(!host.isLinkOpen());
    QVERIFY(host.tryPort(a));
    QVERIFY(device.tryPort(b));
    QVERIFY(host.isLinkOpen());

    host.sendBytes(hex("F0758F0302FF01"));
    QByteArray got;
    QTRY_VERIFY((got += device.receiveBytes()).size() >= 7);
    QCOMPARE(got, hex("F0758F0302FF01"));
    device.sendBytes(hex("F0758F7F"));
    got.clear();
    QTRY_VERIFY((got += host.receiveBytes()).size() >= 4);
    QCOMPARE(got, hex("F0758F7F"));

    host.closeLink();
    QVERIFY(!host.isLinkOpen());
    QCOMPARE(host.receiveBytes(), QByteArray());
    // Closing on purpose is not reported as a lost link.
    QCOMPARE(hostLost.count(), 0);
    pair.terminate();
    // The process should have ended before its QProcess is destroyed at the end of the function,
    // which would otherwise kill it.
    QVERIFY(pair.waitForFinished());
}

void tst_Transports::serialOpenWithoutAdapter()
{
    // No port on this machine calls itself a CH340; nothing is opened.
    if (!ComCommunication::findPorts().isEmpty()) {
        QTest::qSkip("a CH340 adapter is attached", __FILE__, __LINE__);
        return;
    }
    ComCommunication serial;
    QVERIFY(!serial.openLink());
    QVERIFY(!serial.isLinkOpen());
    CommunicationManage manager;
    // The manager passes the failure on as LinkFailed, as it does for USB and the network.
    QVERIFY(!manager.openLink());
    QCOMPARE(manager.linkState(), int(LinkFailed));
}

// Null and blank mean different things here: a null value leaves the variable or key unset, while
// two spaces set the variable to a blank text. Host and port are looked up separately, so one may
// come from the file while the other is the default.
void tst_Transports::networkAddressSetting_data()
{
    QTest::addColumn<QByteArray>("envHost");
    QTest::addColumn<QByteArray>("envPort");
    QTest::addColumn<QString>("fileHost");
    QTest::addColumn<QString>("filePort");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    const QString none;
    QTest::newRow("defaults") << QByteArray() << QByteArray() << none << none
                              << QStringLiteral("192.168.4.1") << 8080;
    QTest::newRow("from the settings file")
        << QByteArray() << QByteArray() << QStringLiteral("10.0.0.7") << QStringLiteral("9000")
        << QStringLiteral("10.0.0.7") << 9000;
    QTest::newRow("environment wins")
        << QByteArray("127.0.0.1") << QByteArray("18080") << QStringLiteral("10.0.0.7")
        << QStringLiteral("9000") << QStringLiteral("127.0.0.1") << 18080;
    // 80x is not read as 80: the text has to be a number as a whole, so the file's 9000 is taken.
    QTest::newRow("bad port in the environment falls back to the file")
        << QByteArray() << QByteArray("80x") << none << QStringLiteral("9000")
        << QStringLiteral("192.168.4.1") << 9000;
    QTest::newRow("bad port in the file falls back to the default")
        << QByteArray() << QByteArray() << none << QStringLiteral("99999")
        << QStringLiteral("192.168.4.1") << 8080;
    QTest::newRow("blank host in the environment is no host")
        << QByteArray("  ") << QByteArray() << QStringLiteral("10.0.0.7") << none
        << QStringLiteral("10.0.0.7") << 8080;
}

void tst_Transports::networkAddressSetting()
{
    QFETCH(QByteArray, envHost);
    QFETCH(QByteArray, envPort);
    QFETCH(QString, fileHost);
    QFETCH(QString, filePort);
    QFETCH(QString, host);
    QFETCH(int, port);

    // Starts without a file, so keys written by an earlier row cannot answer for keys this row
    // leaves out.
    QFile::remove(LinkSettings::filePath());
    {
        // The block ends before LinkSettings reads, because QSettings writes its pending changes
        // to the file at the latest when it is destroyed.
        QSettings settings(LinkSettings::filePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("config/language"), 1);
        if (!fileHost.isNull())
            settings.setValue(QStringLiteral("config/host"), fileHost);
        if (!filePort.isNull())
            settings.setValue(QStringLiteral("config/port"), filePort);
    }
    envHost.isNull() ? qunsetenv("VELTRA_AMP_HOST") : qputenv("VELTRA_AMP_HOST", envHost);
    envPort.isNull() ? qunsetenv("VELTRA_AMP_PORT") : qputenv("VELTRA_AMP_PORT", envPort);

    QCOMPARE(LinkSettings::host(), host);
    QCOMPARE(LinkSettings::port(), port);

    // The environment belongs to the whole process. networkAddressStore expects the values from
    // the file, which a variable still set would override.
    qunsetenv("VELTRA_AMP_HOST");
    qunsetenv("VELTRA_AMP_PORT");
    QFile::remove(LinkSettings::filePath());
}

void tst_Transports::networkAddressStore()
{
    QFile::remove(LinkSettings::filePath());
    {
        QSettings settings(LinkSettings::filePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("config/language"), 1);
    }
    // Surrounding blanks are trimmed. The two refused calls after it must leave the stored pair as
    // it is: with a missing host or port 0, the valid half is not stored either.
    QVERIFY(LinkSettings::store(QStringLiteral(" 10.1.2.3 "), 9001));
    QVERIFY(!LinkSettings::store(QString(), 9002));
    QVERIFY(!LinkSettings::store(QStringLiteral("10.9.9.9"), 0));
    QCOMPARE(LinkSettings::host(), QStringLiteral("10.1.2.3"));
    QCOMPARE(LinkSettings::port(), 9001);
    // The language choice in the same file is left alone.
    QSettings settings(LinkSettings::filePath(), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("config/language")).toInt(), 1);
    QFile::remove(LinkSettings::filePath());
}

void tst_Transports::failuresKeepTheirReason()
{
    usbcommunication usb;
    QVERIFY(usb.lastError().isEmpty());
    fakehid::setPresent(false);
    QVERIFY(!usb.openLink());
    QVERIFY2(usb.lastError().contains(QLatin1String("fake device")), qPrintable(usb.lastError()));
    fakehid::setPresent(true);
    QVERIFY(usb.openLink());
    fakehid::setReadError(true);
    usb.receiveBytes();
    // The message names the failed action first and the device's own text after it.
    QVERIFY2(usb.lastError().startsWith(QLatin1String("USB read failed: fake device")),
             qPrintable(usb.lastError()));

    // Listening briefly yields a port number that was free; after close() a connection to it is
    // refused.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    CommunicationManage manager;
    QVERIFY(!manager.openNetwork(QStringLiteral("127.0.0.1"), port));
    QVERIFY2(manager.lastError().contains(QLatin1String("refused")),
             qPrintable(manager.lastError()));

    // The device drops the connection: the read that finds out says so.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    NetCommunication net(QStringLiteral("127.0.0.1"), server.serverPort());
    QVERIFY(net.openLink());
    QTRY_VERIFY(server.hasPendingConnections());
    server.nextPendingConnection()->abort();
    // The comma expression reads on each try, discards the bytes and judges by lastError alone.
    QTRY_VERIFY((net.receiveBytes(), !net.lastError().isEmpty()));
    QVERIFY2(net.lastError().startsWith(QLatin1String("network connection lost: ")),
             qPrintable(net.lastError()));
}

// The Q_OBJECT class is declared in a .cpp file, so its moc output has to be included here, behind
// the class.
QTEST_GUILESS_MAIN(tst_Transports)
#include "tst_transports.moc"
