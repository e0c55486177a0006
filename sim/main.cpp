// ampsim: the simulated amplifier as a program of its own, for trying the tuning tool without
// hardware.
#include "hidsocket.h"
#include "protocol.h"
#include "simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// Written by the signal handler at [1], watched by the event loop at [0]. Global because a signal
// handler gets no argument but the signal number.
int signalPipe[2] = {-1, -1};

// Only passes the signal on: write() may be called from a signal handler, while
// QCoreApplication::quit() may not, so the notifier at the other end calls it from the event loop.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// Ctrl+C and kill end the event loop normally, so the USB endpoint's socket file is removed.
void quitOnSignals(QCoreApplication &app)
{
    // Without the pair the handlers are not installed, so both signals keep their default effect
    // and end the process at once.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    // Installed last, when the descriptor onSignal() writes to is valid. A signal that comes
    // before exec() runs is not lost, as its byte waits in the socket.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

// Reads one whole-number option into *out. An absent option is a success that leaves *out alone,
// so the caller's default stands; a refused value leaves it alone too, prints why and returns
// false.
bool readInt(const QCommandLineParser &parser, const QString &name, int min, int max, int *out)
{
    if (!parser.isSet(name))
        return true;
    // toInt() clears ok for empty text, stray characters and numbers too large for an int, so
    // --port 80a is refused here just as --port 70000 is by the range.
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (!ok || value < min || value > max) {
        QTextStream(stderr) << "ampsim: --" << name << " needs a number from " << min << " to "
                            << max << ", got \"" << parser.value(name) << "\"\n";
        return false;
    }
    *out = value;
    return true;
}

} // namespace

// Reads the options, sets the faults, loads the state and only then opens the links, so the first
// frame already meets the chosen behaviour. Returns 2 for arguments it refuses itself, 1 when a
// link cannot be opened.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ampsim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulated eight-channel DSP amplifier. Serves the device protocol on a loopback TCP port "
        "(the network link) and on a local socket for the hidapi stand-in (the USB link)."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("port"),
         QStringLiteral("TCP port on 127.0.0.1 (default 8080, 0 = any free)."),
         QStringLiteral("N")},
        {QStringLiteral("no-tcp"), QStringLiteral("Do not serve the network link.")},
        {QStringLiteral("hid-socket"),
         QStringLiteral("Socket of the USB endpoint (default: $VELTRA_HID_SOCKET, else "
                        "$XDG_RUNTIME_DIR/ampsim-hid.sock, else /tmp/ampsim-hid-<uid>.sock)."),
         QStringLiteral("PATH")},
        {QStringLiteral("no-hid"), QStringLiteral("Do not serve the USB link.")},
        {QStringLiteral("state"),
         QStringLiteral("Keep the device state (current setting, device values, six modes) in "
                        "FILE across runs."),
         QStringLiteral("FILE")},
        {QStringLiteral("verbose"), QStringLiteral("Print every frame received and reply sent.")},
        {QStringLiteral("silent"), QStringLiteral("Fault: never answer.")},
        {QStringLiteral("answer-on-send"),
         QStringLiteral("Fault: act on a frame only at its K-th identical send (default 1)."),
         QStringLiteral("K")},
        {QStringLiteral("bad-checksum"),
         QStringLiteral("Fault: wrong checksum on the next N data replies (-1 = all)."),
         QStringLiteral("N")},
        {QStringLiteral("split"),
         QStringLiteral("Fault (TCP): send replies in pieces of BYTES bytes."),
         QStringLiteral("BYTES")},
        {QStringLiteral("split-pause"),
         QStringLiteral("Pause between the pieces of a split reply (default 15 ms)."),
         QStringLiteral("MS")},
        {QStringLiteral("garbage"), QStringLiteral("Fault: N garbage bytes after every reply."),
         QStringLiteral("N")},
        {QStringLiteral("wrong-handshake"),
         QStringLiteral("Fault: a wrong handshake answer with the right first byte.")},
        {QStringLiteral("latency"), QStringLiteral("Fault: hold every reply back MS milliseconds."),
         QStringLiteral("MS")},
        {QStringLiteral("usb-drop-at-block"),
         QStringLiteral("Fault: drop the USB link once, when the first firmware packet of block B "
                        "arrives; the device comes back after --usb-drop-ms and continues."),
         QStringLiteral("B")},
        {QStringLiteral("usb-drop-ms"),
         QStringLiteral("How long the USB link stays away (default 500 ms). The tuning tool "
                        "reopens the link once, 1.5 s after losing it."),
         QStringLiteral("MS")},
        {QStringLiteral("pause-at-block"),
         QStringLiteral("Fault: stop the device once, when the first firmware packet of block B "
                        "arrives (either link), as if its process were stopped and continued: "
                        "nothing is handled or sent for --pause-ms, then what arrived meanwhile "
                        "is handled in order."),
         QStringLiteral("B")},
        {QStringLiteral("pause-at-frame"),
         QStringLiteral("Fault: the same pause at the N-th frame received (either link, 1 = the "
                        "first)."),
         QStringLiteral("N")},
        {QStringLiteral("pause-ms"), QStringLiteral("How long a pause lasts (default 1000 ms)."),
         QStringLiteral("MS")},
        {QStringLiteral("duplicate-at"),
         QStringLiteral("Fault: answer the N-th frame received twice (either link, 1 = the "
                        "first), acting on it once; every reply it produces is sent again."),
         QStringLiteral("N")},
        {QStringLiteral("duplicate-delay"),
         QStringLiteral("How long after the first answer its copy leaves (default 0 = right "
                        "behind it); later frames are answered meanwhile."),
         QStringLiteral("MS")},
        {QStringLiteral("no-end-ack"),
         QStringLiteral("Fault: never acknowledge the firmware end frame.")},
        {QStringLiteral("pad-network"),
         QStringLiteral("Replies over TCP padded with zeros to whole 64-byte reports, as over USB, "
                        "like a device that passes its USB reports unchanged to the network (the "
                        "default; --split cuts the padded stream).")},
        {QStringLiteral("bare-network"),
         QStringLiteral("Replies over TCP without the padding: each reply's own bytes alone.")},
        {QStringLiteral("lose-at"),
         QStringLiteral("Fault: lose the N-th frame received on the way (either link, 1 = the "
                        "first): it is neither acted upon nor answered. Once."),
         QStringLiteral("N")},
        {QStringLiteral("ack-no-store"),
         QStringLiteral("Fault: acknowledge the packets of every one-mode download and "
                        "whole-machine import as usual, but store nothing.")},
    });
    parser.process(app);
    if (!parser.positionalArguments().isEmpty()) {
        QTextStream(stderr) << "ampsim: unexpected argument \""
                            << parser.positionalArguments().first() << "\"\n";
        return 2;
    }

    // Declared after app, so it is destroyed first; its destructor closes both links and removes
    // the USB socket file.
    ampsim::Simulator sim;
    ampsim::Faults &f = sim.faults();
    // An int because readInt() fills ints; the range 0 to 65535 makes the later cast to quint16
    // exact.
    int port = ampsim::protocol::DefaultTcpPort;
    f.silent = parser.isSet(QStringLiteral("silent"));
    f.wrongHandshake = parser.isSet(QStringLiteral("wrong-handshake"));
    f.noEndAck = parser.isSet(QStringLiteral("no-end-ack"));
    f.bareNetwork = parser.isSet(QStringLiteral("bare-network"));
    f.ackWithoutStoring = parser.isSet(QStringLiteral("ack-no-store"));
    // Padding is the default, so --pad-network sets nothing and matters only here, where it
    // contradicts --bare-network.
    if (f.bareNetwork && parser.isSet(QStringLiteral("pad-network"))) {
        QTextStream(stderr) << "ampsim: --pad-network and --bare-network exclude each other\n";
        return 2;
    }
    // The chain stops at the first refused value, so one message is printed. The lower bounds
    // follow how the simulator tests each switch. Blocks count from 0, so -1 is what turns the two
    // block faults off; frames count from 1, so 0 does. A bad-checksum count of -1 is not counted
    // down and spoils every data reply, while 3 spoils three. An answer-on-send of 1 acts on the
    // first send.
    if (!readInt(parser, QStringLiteral("port"), 0, 65535, &port) ||
        !readInt(parser, QStringLiteral("answer-on-send"), 1, 1000, &f.answerOnSend) ||
        !readInt(parser, QStringLiteral("bad-checksum"), -1, 1000000, &f.badChecksumReplies) ||
        !readInt(parser, QStringLiteral("split"), 0, 65536, &f.splitBytes) ||
        !readInt(parser, QStringLiteral("split-pause"), 0, 10000, &f.splitPauseMs) ||
        !readInt(parser, QStringLiteral("garbage"), 0, 4096, &f.garbageBytes) ||
        !readInt(parser, QStringLiteral("latency"), 0, 60000, &f.latencyMs) ||
        !readInt(parser, QStringLiteral("usb-drop-at-block"), -1, 255, &f.usbDropAtBlock) ||
        !readInt(parser, QStringLiteral("usb-drop-ms"), 0, 60000, &f.usbDropMs) ||
        !readInt(parser, QStringLiteral("pause-at-block"), -1, 255, &f.pauseAtBlock) ||
        !readInt(parser, QStringLiteral("pause-at-frame"), 0, 1000000, &f.pauseAtFrame) ||
        !readInt(parser, QStringLiteral("pause-ms"), 0, 60000, &f.pauseMs) ||
        !readInt(parser, QStringLiteral("duplicate-at"), 0, 1000000, &f.duplicateAtFrame) ||
        !readInt(parser, QStringLiteral("duplicate-delay"), 0, 60000, &f.duplicateDelayMs) ||
        !readInt(parser, QStringLiteral("lose-at"), 0, 1000000, &f.loseAtFrame))
        return 2;

    // The lambdas below hold it by reference, so it has to live until exec() returns. Qt::endl
    // flushes, so each line shows at once.
    QTextStream err(stderr);
    // Connected before the state file is read and the links are opened, because setStateFile(),
    // listenTcp() and listenHid() report their failures through this signal.
    QObject::connect(&sim, &ampsim::Simulator::logMessage, &sim,
                     [&err](const QString &text) { err << "ampsim: " << text << Qt::endl; });
    if (parser.isSet(QStringLiteral("verbose"))) {
        // Emitted before any fault is applied, so frames that are then lost or ignored are printed
        // too.
        QObject::connect(&sim, &ampsim::Simulator::frameReceived, &sim,
                         [&err](const QByteArray &b) { err << "<- " << b.toHex(' ') << Qt::endl; });
        // Shows the reply's own bytes, including a spoiled checksum, but not the padding,
        // splitting or garbage that transmit() adds.
        QObject::connect(&sim, &ampsim::Simulator::replySent, &sim,
                         [&err](const QByteArray &b) { err << "-> " << b.toHex(' ') << Qt::endl; });
    }

    // A file that cannot be loaded does not stop the program: the simulator goes on from the
    // factory state.
    if (parser.isSet(QStringLiteral("state")))
        sim.setStateFile(parser.value(QStringLiteral("state"))); // problems are logged

    bool serving = false;
    if (!parser.isSet(QStringLiteral("no-tcp"))) {
        if (!sim.listenTcp(quint16(port)))
            return 1;
        // Asks for the port really in use, which with --port 0 is the one the system picked.
        err << "ampsim: network link on 127.0.0.1:" << sim.tcpPort() << Qt::endl;
        serving = true;
    }
    if (!parser.isSet(QStringLiteral("no-hid"))) {
        // The host side does not see --hid-socket: hid_open() calls hidSocketPath() itself.
        // Without the option both ends use that same function; with it, the host has to be pointed
        // at PATH separately.
        const QString path = parser.isSet(QStringLiteral("hid-socket"))
                                 ? parser.value(QStringLiteral("hid-socket"))
                                 : QString::fromStdString(ampsim::hidSocketPath());
        if (!sim.listenHid(path))
            return 1;
        err << "ampsim: USB link on " << path << Qt::endl;
        serving = true;
    }
    // False only when both links were switched off, since a link that fails to open has already
    // returned 1.
    if (!serving) {
        err << "ampsim: nothing to serve (both --no-tcp and --no-hid)" << Qt::endl;
        return 2;
    }
    quitOnSignals(app);
    return app.exec();
}
