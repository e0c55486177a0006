#pragma once

// The whole program in a test: the real main window against the in-process simulated amplifier,
// driven through its title bar, its menus and its dialogs. Shared by the end-to-end suites.

#include "modalhandler.h"
#include "simlink.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTranslator>

class MainWindow;
class QToolButton;

namespace ampsim {
struct DeviceState;
}

namespace e2e {

constexpr int Usb = SimLink::Usb;
constexpr int Net = SimLink::Net;

// A run-time text as the window shows it in the installed language.
QString shown(const char *text);
// Payload byte 0 of a frame the amplifier decoded (0 for the handshake request).
int codeOf(const QByteArray &frame);
QByteArray payloadOf(const QByteArray &frame);
// The whole-machine file of the device's six modes, as the program writes it.
QByteArray machineFile(const ampsim::DeviceState &state);
// Puts a file the user is to choose in place; false when it could not be written whole.
bool writeFile(const QString &path, const QByteArray &content);

class AppDriver
{
public:
    // The session's watchdog and the transfers' stall timer count wall-clock time against the
    // program's own work, which a crowded machine stretches many times over; the suites lengthen
    // both to this. A silent device is still told by the link's own give-up, counted in ticks;
    // the guards themselves are tested in the session's and the transfers' own suites.
    static constexpr int GuardMs = 300000;
    // How long a suite waits for what the program does at its own pace: only a hang runs out.
    static constexpr int WaitMs = 600000;

    // The simulated amplifier, in its factory state.
    AppDriver();
    ~AppDriver();
    AppDriver(const AppDriver &) = delete;
    AppDriver &operator=(const AppDriver &) = delete;

    // Once per suite: the program's Chinese texts installed, and no end of the program when its
    // last window closes; false when the catalogue is missing.
    bool setUp();
    // Before each test: the device without faults, in the state setNonDefaultState() leaves,
    // listening on both links, and a new window; false when any of it failed.
    bool startTest();

    SimLink &link() { return simLink; }
    // A device whose setting and six modes all differ from each other and from the factory's, so
    // that a value in the wrong place shows.
    void setNonDefaultState();
    // A new main window in the translator's language, shown; false when it did not come up.
    bool openWindow();
    // Closes the link and deletes the window.
    void closeWindow();
    MainWindow *window() const { return mainWindow; }

    QToolButton *button(const char *name) const;
    bool overlayVisible() const;
    // The frames the amplifier decoded since the link's last clearFrames(), with this code.
    QList<QByteArray> framesWithCode(int code) const;

    // Picks the link on the title bar's link button; false when it is not there.
    bool chooseLink(int type);
    // Presses the connect button and answers the one message that ends the attempt.
    ModalHandler::Seen pressConnect(int type);
    // Chooses a menu entry ("submenu/entry" or "entry") of a title-bar button and waits until
    // the modals queued on `modal` are answered; an empty Seen when that did not happen.
    ModalHandler::Seen choose(const char *buttonName, const QString &path, ModalHandler &modal,
                              int timeoutMs = WaitMs);

private:
    SimLink simLink;
    QTranslator translator;
    MainWindow *mainWindow = nullptr;
};

} // namespace e2e
