// Times the long device flows of the whole program against the simulated amplifier, driven the
// way a user drives them (title bar, menus, dialogs), and sets each time against the floor that
// the link's own pacing imposes.
//
// The floor over USB: the worker keeps one frame in flight and reads at most one 64-byte report
// per poll tick (80 ms). A frame goes out at once when it is queued or acknowledged and the
// amplifier answers well within the tick, but the answer is only read on a later tick. The
// amplifier pads every reply with zeros to whole reports and at least one filler byte, so a reply
// of exactly 64 bytes (a mode packet with 57 data bytes) takes two reports, and the filler report
// is read before the next answer can be. So
//     floor = reports the worker must read up to the flow's last answer x 80 ms,
// that is one tick per request for the full read (63-byte answers) and the firmware (short
// answers), and two per mode packet but one for the short last packet of a mode (41 per mode).
// The filler report behind the last answer is not counted; the answer to the firmware's end frame
// is, since the upgrade succeeds only once the amplifier has acknowledged the whole image. The
// full read, the recall, the export and the import count their answers and end only once the link
// has been quiet after the last one, for CommunicationThread::QuietTicks reads that bring nothing:
// their floor has those ticks too (the import's three times: after its packets, after the read of
// the current setting and after the read-back of the six modes). The first tick of a flow may be
// partly gone when the flow starts (the poll timer runs all the time), so a ratio may dip below 1
// by up to one tick.
//
// The network link polls back to back and each read returns as soon as the answer is there (it
// waits at most 80 ms), so it has no pacing floor: its figures are the time per request, the
// quiet reads after the last answer included (each waits its whole 80 ms).
//
// Run from the build tree: bench_flows [firmware KiB, default 64].

#include "communicationthread.h"
#include "mainwindow.h"
#include "modalhandler.h"
#include "protocol.h"
#include "simlink.h"
#include "windowdriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

#include <cstdio>
#include <functional>

using communication::CommunicationThread;

namespace {

constexpr int WaitMs = 600000;

struct Result
{
    const char *link;
    const char *flow;
    const char *success; // the message (source text) that ends the flow when it went right
    int frames = 0;      // frames the amplifier received during the flow
    int waited = 0;      // of them, requests the program waited an answer for
    int reports = 0;     // 64-byte reports read up to the last awaited answer (USB)
    int quietTicks = 0;  // silent reads after the last answer before the flow ends
    qint64 ms = -1;      // from the user's action to the message that ends the flow
};

class Bench
{
public:
    Bench()
    {
        ampsim::Simulator &sim = link.sim();
        if (!sim.hidListening())
            sim.listenHid(sim.hidSocketPath());
        if (sim.tcpPort() == 0)
            sim.listenTcp();
        qputenv("VELTRA_AMP_PORT", QByteArray::number(sim.tcpPort()));
        QObject::connect(&sim, &ampsim::Simulator::replySent,
                         [this](const QByteArray &reply) { replySizes.append(int(reply.size())); });
        // The menus are found by their shown texts, in the program's source language.
        if (translator.load(QStringLiteral(":/translations/ch.qm")))
            QCoreApplication::installTranslator(&translator);
        window.setTranslator(&translator, 0);
        window.retranslateAll();
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qWarning("the window did not come up");
    }

    Result fullRead(int type)
    {
        QAction *entry = findAction(
            window.findChild<QToolButton *>(QStringLiteral("toolButton_connectType"))->menu(),
            type == SimLink::Usb ? QStringLiteral("USB") : QStringLiteral("WIFI"));
        entry->trigger();
        ModalHandler modal;
        return timed(
            type, "full read (connect)", "数据更新完成", 0,
            [this] {
                QTest::mouseClick(
                    window.findChild<QToolButton *>(QStringLiteral("toolButton_connect")),
                    Qt::LeftButton);
            },
            modal);
    }

    Result recall(int type)
    {
        ModalHandler modal;
        return timed(
            type, "recall a mode", "模式调用完成！", 0,
            [this] {
                menuEntry(&window, "toolButton_scene", QStringLiteral("调用/模式3"))->trigger();
            },
            modal);
    }

    Result machineExport(int type)
    {
        ModalHandler modal;
        modal.chooseFile(dir.filePath(QStringLiteral("machine-%1.allnv").arg(type)));
        return timed(
            type, "whole-machine export", "数据保存完成!", 0,
            [this] {
                menuEntry(&window, "toolButton_setting", QStringLiteral("整机导出"))->trigger();
            },
            modal);
    }

    // Imports the file the export of the same link wrote. Each mode's answers name no packet, so
    // the import ends by reading the six modes back: it waits for a quiet link three times, after
    // the last packet, after the read of the current setting and after the read-back.
    Result machineImport(int type)
    {
        ModalHandler modal;
        modal.chooseFile(dir.filePath(QStringLiteral("machine-%1.allnv").arg(type)));
        return timed(
            type, "whole-machine import", "整机模式导入完成", 0,
            [this] {
                menuEntry(&window, "toolButton_setting", QStringLiteral("整机导入"))->trigger();
            },
            modal, 3);
    }

    Result firmware(int kib)
    {
        QByteArray image;
        for (int i = 0; i < kib * 1024; ++i)
            image.append(char((i * 37 + i / 7) & 0xFF));
        const QString path = dir.filePath(QStringLiteral("fw.bin"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(image);
        file.close();

        Result r{"USB", "firmware upgrade", "升级成功，请重新启动！"};
        QElapsedTimer clock;
        ModalHandler modal;
        modal
            .custom([this, &clock](QWidget *dialog) {
                dialog->findChild<QAbstractButton *>(QStringLiteral("pushButton_SelectPath"))
                    ->click();
                link.clearFrames();
                replySizes.clear();
                clock.start();
                dialog->findChild<QAbstractButton *>(QStringLiteral("toolButton_startUpdata"))
                    ->click();
            })
            .chooseFile(path)
            .custom([](QWidget *) {}); // the dialog on top again while the upgrade runs
        finish(modal, r, clock, 0);
        menuEntry(&window, "toolButton_setting", QStringLiteral("固件升级"))->trigger();
        if (!answered(modal, r) || !link.sim().firmwareComplete() ||
            link.sim().firmwareImage() != image)
            r.ms = -1;
        return r;
    }

    void disconnect()
    {
        link.close();
        if (!QTest::qWaitFor([] { return !CommunicationThread::linkActive; }, 3000))
            qWarning("the link did not close");
        QTest::qWait(300);
    }

private:
    // Answers the message that ends a flow, taking the time and the frames as it comes up.
    void finish(ModalHandler &modal, Result &r, const QElapsedTimer &clock, int unwaited)
    {
        modal.custom([this, &r, &clock, unwaited](QWidget *message) {
            r.ms = clock.elapsed();
            r.frames = int(link.frames().size());
            r.waited = r.frames - unwaited;
            r.reports = reportsUpTo(r.waited);
            qobject_cast<QDialog *>(message)->accept();
        });
    }

    // The flow's handler is the only one alive while it runs: only the newest live handler answers,
    // so a second one would take the flow's dialogs and close them as surprises.
    Result timed(int type, const char *flow, const char *success, int unwaited,
                 const std::function<void()> &start, ModalHandler &answers, int quietWaits = 1)
    {
        Result r{type == SimLink::Usb ? "USB" : "WIFI", flow, success};
        // Each of these flows ends once the link has been quiet after its last answer, some of
        // them after a step in between too.
        r.quietTicks = quietWaits * CommunicationThread::QuietTicks;
        QElapsedTimer clock;
        finish(answers, r, clock, unwaited);
        QTest::qWait(200); // the link is quiet
        link.clearFrames();
        replySizes.clear();
        clock.start();
        start();
        if (!answered(answers, r))
            r.ms = -1;
        return r;
    }

    // Waits until every answer of the flow is given and the last message says the flow went
    // right: an error message ends a flow too, and its time is no figure. A dialog the flow did
    // not expect is closed by the handler and usually ends the flow without its last message, so
    // it fails the flow at once and is named, instead of leaving the wait to run out.
    static bool answered(const ModalHandler &modal, const Result &r)
    {
        const bool done = QTest::qWaitFor(
            [&modal] { return modal.pending() == 0 || !modal.unexpected().isEmpty(); }, WaitMs);
        if (!modal.unexpected().isEmpty()) {
            std::fprintf(stderr, "%s %s: unexpected dialog\n%s\n", r.link, r.flow,
                         qPrintable(modal.unexpectedSummary()));
            return false;
        }
        if (!done) {
            std::fprintf(stderr, "%s %s: %d dialog(s) never came\n", r.link, r.flow,
                         modal.pending());
            return false;
        }
        const QString ended = modal.last().text;
        if (ended != QCoreApplication::translate("QLabel", r.success)) {
            std::fprintf(stderr, "%s %s: ended with \"%s\"\n", r.link, r.flow, qPrintable(ended));
            return false;
        }
        return true;
    }

    // Reports behind the first `answers` replies, without the filler-only report of the last.
    int reportsUpTo(int answers) const
    {
        const int report = ampsim::protocol::ReportSize;
        int total = 0;
        for (int i = 0; i < answers && i < replySizes.size(); ++i) {
            const int size = replySizes.at(i);
            total += i + 1 == answers ? (size + report - 1) / report : size / report + 1;
        }
        return total;
    }

    SimLink link;
    QList<int> replySizes; // sizes of the replies the amplifier sent since the flow began
    QTranslator translator;
    QTemporaryDir dir;
    MainWindow window;
};

void print(const Result &r)
{
    if (r.ms < 0) {
        std::printf("%-5s %-22s failed\n", r.link, r.flow);
        return;
    }
    if (r.link[0] == 'U') {
        const qint64 floor = qint64(r.reports + r.quietTicks) * CommunicationThread::UsbTickMs;
        std::printf("%-5s %-22s %6d %6d %7d %9lld %9lld %6.3f %8.1f\n", r.link, r.flow, r.frames,
                    r.waited, r.reports, static_cast<long long>(r.ms),
                    static_cast<long long>(floor), double(r.ms) / double(floor),
                    r.waited > 0 ? double(r.ms - floor) / r.waited : 0.0);
    } else {
        std::printf("%-5s %-22s %6d %6d %7s %9lld %9s %6s %8.1f (ms per request)\n", r.link, r.flow,
                    r.frames, r.waited, "-", static_cast<long long>(r.ms), "-", "-",
                    r.waited > 0 ? double(r.ms) / r.waited : 0.0);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int kib = argc > 1 ? QByteArray(argv[1]).toInt() : 64;

    std::printf("USB floor = reports read up to the last awaited answer x %d ms (one report read "
                "per poll tick; a 64-byte answer takes two reports)\n",
                CommunicationThread::UsbTickMs);
    std::printf("%-5s %-22s %6s %6s %7s %9s %9s %6s %8s\n", "link", "flow", "frames", "waited",
                "reports", "time ms", "floor ms", "ratio", "over/req");
    Bench bench;
    for (int type : {SimLink::Usb, SimLink::Net}) {
        print(bench.fullRead(type));
        print(bench.recall(type));
        print(bench.machineExport(type));
        print(bench.machineImport(type));
        bench.disconnect();
    }
    if (kib > 0) {
        bench.fullRead(SimLink::Usb);
        print(bench.firmware(kib));
    }
    return 0;
}
