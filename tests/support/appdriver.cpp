/*
 * Each test runs against a fresh window and a reset simulator. setUp() comes first, once, then
 * startTest() before each test, which resets the device, makes it listen, changes its state and
 * only then opens the window. The methods that look up widgets dereference the current window, so
 * they need one to be open. Actions go in through buttons and menus with a ModalHandler answering
 * the dialogs, and results are read from the recorded frames.
 */
#include "appdriver.h"

#include "alldata.h"
#include "devicestate.h"
#include "mainwindow.h"
#include "windowdriver.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>

namespace e2e {

QString shown(const char *text)
{
    // Looks the text up under the "QLabel" context; a text without a translation there comes back
    // unchanged.
    return QCoreApplication::translate("QLabel", text);
}

int codeOf(const QByteArray &frame)
{
    return frame.size() > 4 && frame.startsWith(AllData::FrameHead) ? quint8(frame.at(4)) : 0;
}

QByteArray payloadOf(const QByteArray &frame)
{
    // Starts at the byte codeOf() reads and drops the frame's last byte: a 10-byte frame yields
    // bytes 4 to 8.
    return frame.size() > 5 ? frame.mid(4, frame.size() - 5) : QByteArray();
}

QByteArray machineFile(const ampsim::DeviceState &state)
{
    QByteArray out;
    for (int i = 0; i < 6; ++i)
        out += QByteArray::fromHex("f0faff") + char(i) + state.modes[i].encode();
    return out;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

AppDriver::AppDriver() = default;

AppDriver::~AppDriver()
{
    // The window holds a pointer to the translator, so it goes while that member still exists.
    closeWindow();
    QCoreApplication::removeTranslator(&translator);
}

bool AppDriver::setUp()
{
    QApplication::setQuitOnLastWindowClosed(false);
    if (!translator.load(QStringLiteral(":/translations/ch.qm")))
        return false;
    QCoreApplication::installTranslator(&translator);
    return true;
}

bool AppDriver::startTest()
{
    ampsim::Simulator &sim = simLink.sim();
    sim.faults() = ampsim::Faults();
    sim.factoryReset();
    // Listeners stay up from one test to the next, so each is started only when it is not already
    // running.
    if (!sim.hidListening() && !sim.listenHid(sim.hidSocketPath()))
        return false;
    if (sim.tcpPort() == 0 && !sim.listenTcp())
        return false;
    qputenv("VELTRA_AMP_PORT", QByteArray::number(sim.tcpPort()));
    setNonDefaultState();
    if (!openWindow())
        return false;
    // Last, so that framesWithCode() does not count frames from the window's start.
    simLink.clearFrames();
    return true;
}

void AppDriver::setNonDefaultState()
{
    ampsim::DeviceState &dev = simLink.sim().state();
    dev.mainVol = 23;
    dev.modeNo = 4;
    dev.current.freqMode = 1;
    dev.current.channels[2].vol = 33;
    dev.current.channels[0].mute = 127;
    dev.current.channels[5].delay = 480;
    dev.current.channels[1].gain[4] = 150;
    dev.current.channels[0].gain[4] = 90;
    dev.current.channels[0].highCutFreq = 1111;
    for (int m = 0; m < 6; ++m) {
        dev.modes[m].channels[m].vol = std::uint8_t(10 + m);
        // Mode 3, for example, gets volume 13 on channel index 3 and delay 300 on channel index 7.
        dev.modes[m].channels[7].delay = std::uint16_t(100 * m);
    }
    simLink.sim().stateChanged();
}

bool AppDriver::openWindow()
{
    closeWindow();
    mainWindow = new MainWindow;
    for (const char *guard : {"watchdogTimer", "transferStallTimer"}) {
        auto *timer = mainWindow->findChild<QTimer *>(QLatin1String(guard));
        if (!timer)
            return false;
        timer->setInterval(GuardMs);
    }
    mainWindow->setTranslator(&translator, 0);
    mainWindow->retranslateAll();
    mainWindow->show();
    return QTest::qWaitForWindowExposed(mainWindow);
}

void AppDriver::closeWindow()
{
    simLink.close();
    delete mainWindow;
    mainWindow = nullptr;
    // This flag is static and outlives the window, so the next one would inherit it.
    AllData::Upgrading = false;
    QCoreApplication::processEvents();
}

QToolButton *AppDriver::button(const char *name) const
{
    return mainWindow->findChild<QToolButton *>(QLatin1String(name));
}

bool AppDriver::overlayVisible() const
{
    auto *overlay = mainWindow->findChild<QLabel *>(QStringLiteral("busyOverlay"));
    return overlay && overlay->isVisible();
}

QList<QByteArray> AppDriver::framesWithCode(int code) const
{
    QList<QByteArray> out;
    for (const QByteArray &frame : simLink.frames()) {
        // Code 0 also matches frames that are too short or lack the frame head.
        if (codeOf(frame) == code)
            out.append(frame);
    }
    return out;
}

bool AppDriver::chooseLink(int type)
{
    QToolButton *typeButton = button("toolButton_connectType");
    QAction *entry =
        typeButton ? findAction(typeButton->menu(), type == Usb ? "USB" : "WIFI") : nullptr;
    if (!entry)
        return false;
    entry->trigger();
    // The button's text shows whether the choice took effect.
    return typeButton->text() == (type == Usb ? QStringLiteral("USB") : QStringLiteral("WIFI"));
}

ModalHandler::Seen AppDriver::pressConnect(int type)
{
    if (!chooseLink(type))
        return {};
    ModalHandler modal;
    // Queued before the click, which may not return until the dialog it opens has been answered.
    modal.accept();
    QTest::mouseClick(button("toolButton_connect"), Qt::LeftButton);
    if (!modal.waitDone(WaitMs))
        return {};
    return modal.last();
}

ModalHandler::Seen AppDriver::choose(const char *buttonName, const QString &path,
                                     ModalHandler &modal, int timeoutMs)
{
    QAction *entry = menuEntry(mainWindow, buttonName, path);
    if (!entry) {
        qWarning("no menu entry %s", qPrintable(path));
        return {};
    }
    entry->trigger();
    // With nothing queued this succeeds at once, and last() then gives whatever the handler
    // answered earlier, or an empty Seen.
    if (!modal.waitDone(timeoutMs)) {
        qWarning("%s: %d modal(s) answered, %d answer(s) left; surprises: %s", qPrintable(path),
                 int(modal.seen().size()), modal.pending(), qPrintable(modal.unexpectedSummary()));
        return {};
    }
    return modal.last();
}

} // namespace e2e
