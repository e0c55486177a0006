// Drives the program's main window against a running ampsim, as the end-to-end suite does (title
// bar, menus, dialogs answered by ModalHandler), for two jobs run by hand from tools/:
//
//   drive soak [rounds] [recalls] [round-trips]   a long working day; see tools/soak.sh
//   drive shots <directory>                       connected window in Chinese and English
//
// ampsim is found through VELTRA_AMP_HOST / VELTRA_AMP_PORT and VELTRA_HID_SOCKET, as by the
// demo program. Exit code 0 when every step came out as expected.

#include "alldata.h"
#include "communicationthread.h"
#include "devicestate.h"
#include "mainwindow.h"
#include "modalhandler.h"
#include "windowdriver.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

#include <cstdio>
#include <malloc.h>
#include <stdexcept>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELTRA_HAS_ASAN 1
#endif
#endif
#ifndef VELTRA_HAS_ASAN
#define VELTRA_HAS_ASAN 0
#endif
#if defined(__SANITIZE_ADDRESS__) || VELTRA_HAS_ASAN
#include <sanitizer/allocator_interface.h>
constexpr bool UnderSanitizer = true;
#else
constexpr bool UnderSanitizer = false;
#endif

using communication::CommunicationThread;

namespace {

constexpr int Usb = 3;
constexpr int Net = 2;
constexpr int ModalWaitMs = 15000;
constexpr int TransferWaitMs = 60000;

[[noreturn]] void fail(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

void check(bool ok, const QString &what)
{
    if (!ok)
        fail(what);
}

// Resident memory of this process in KiB.
long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// A run-time message as the window shows it in the installed language.
QString shown(const char *text)
{
    return QCoreApplication::translate("QLabel", text);
}

// Bytes the program holds on the heap: under AddressSanitizer its allocator's count (glibc's misses
// the program's allocations there), otherwise glibc's. With the objects alive they tell a program
// that holds more from an allocator that keeps freed memory.
long heapInUseKiB()
{
#if defined(__SANITIZE_ADDRESS__) || VELTRA_HAS_ASAN
    return long(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    return long(mallinfo2().uordblks / 1024);
#endif
}

// A limit from the environment, or the default.
long limitKiB(const char *name, long fallback)
{
    const int value = qEnvironmentVariableIntValue(name);
    return value > 0 ? value : fallback;
}

int liveObjects(const QObject &window)
{
    return int(window.findChildren<QObject *>().size() + QApplication::allWidgets().size());
}

// Six modes that differ from each other and from the factory state, in two variants, so each
// import changes what the device holds.
std::array<ampsim::Setting, 6> machine(int variant)
{
    std::array<ampsim::Setting, 6> modes;
    for (int m = 0; m < 6; ++m) {
        ampsim::Setting &s = modes[m];
        s = ampsim::Setting::factory();
        s.freqMode = std::uint8_t((m + variant) % 2);
        for (int c = 0; c < ampsim::ChannelCount; ++c) {
            ampsim::ChannelState &ch = s.channels[c];
            ch.vol = std::uint8_t(20 + 7 * variant + 3 * m + c);
            ch.delay = std::uint16_t(37 * m + 11 * c + 100 * variant);
            ch.highCutFreq = std::uint16_t(1800 + 40 * m + 5 * c + variant);
            ch.lowCutFreq = std::uint16_t(10 * m + c);
            ch.gain[(m + c + variant) % ampsim::bandCount(c)] = std::uint8_t(60 + 10 * m + variant);
        }
    }
    return modes;
}

// A tuned machine for the pictures: the front tweeters high-passed at 2 kHz with an equalised top
// end, the sub-woofers low-passed at 80 Hz.
std::array<ampsim::Setting, 6> demoMachine()
{
    ampsim::Setting tuned = ampsim::Setting::factory();
    const int deltas[][2] = {{19, -25}, {21, 35}, {23, -20}, {25, 15}, {27, 30}, {29, -15}};
    for (int c : {0, 1}) {
        ampsim::ChannelState &ch = tuned.channels[c];
        ch.lowCutFreq = 755; // 2 kHz
        ch.lowCutSlope = 3;
        for (const auto &band : deltas)
            ch.gain[band[0]] = std::uint8_t(ch.gain[band[0]] + band[1]);
        ch.delay = std::uint16_t(120 + 30 * c);
    }
    for (int c : {6, 7}) {
        tuned.channels[c].highCutFreq = 60; // 80 Hz
        tuned.channels[c].highCutSlope = 3;
    }
    tuned.channels[0].vol = 42;
    std::array<ampsim::Setting, 6> modes;
    modes.fill(tuned);
    return modes;
}

QByteArray machineFile(const std::array<ampsim::Setting, 6> &modes)
{
    QByteArray out;
    for (int i = 0; i < 6; ++i)
        out += QByteArray::fromHex("f0faff") + char(i) + modes[i].encode();
    return out;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class Driver
{
public:
    Driver()
    {
        check(translator.load(QStringLiteral(":/translations/ch.qm")), "no Chinese catalogue");
        QCoreApplication::installTranslator(&translator);
        window.setTranslator(&translator, 0);
        window.retranslateAll();
        window.show();
        check(QTest::qWaitForWindowExposed(&window), "the window did not show");
    }

    ~Driver()
    {
        try {
            if (CommunicationThread::linkActive)
                disconnectDevice();
        } catch (const std::exception &error) {
            std::fprintf(stderr, "at the end: %s\n", error.what());
        }
        QCoreApplication::removeTranslator(&translator);
    }

    MainWindow &mainWindow() { return window; }

    QToolButton *button(const char *name)
    {
        auto *found = window.findChild<QToolButton *>(QLatin1String(name));
        check(found, QStringLiteral("no button %1").arg(QLatin1String(name)));
        return found;
    }

    bool overlayVisible()
    {
        auto *overlay = window.findChild<QLabel *>(QStringLiteral("busyOverlay"));
        return overlay && overlay->isVisible();
    }

    // Chooses a title-bar menu entry and answers the modals it opens; returns the last message.
    QString choose(const char *buttonName, const QString &entryText, ModalHandler &modal,
                   int timeoutMs = ModalWaitMs)
    {
        // "sub/entry" looks in one submenu only: the recall and the store menus share their
        // entries' texts.
        QAction *entry = menuEntry(&window, buttonName, entryText);
        check(entry, QStringLiteral("no menu entry %1").arg(entryText));
        entry->trigger();
        check(modal.waitDone(timeoutMs), QStringLiteral("%1: no answer in time").arg(entryText));
        check(modal.unexpected().isEmpty(), modal.unexpectedSummary());
        return modal.last().text;
    }

    void connectDevice(int type)
    {
        QToolButton *typeButton = button("toolButton_connectType");
        const QString typeText = type == Usb ? QStringLiteral("USB") : QStringLiteral("WIFI");
        QAction *entry = findAction(typeButton->menu(), typeText);
        check(entry, "no link type entry");
        entry->trigger();
        ModalHandler modal;
        modal.accept();
        QTest::mouseClick(button("toolButton_connect"), Qt::LeftButton);
        check(modal.waitDone(ModalWaitMs), typeText + ": connecting gave no message");
        check(modal.unexpected().isEmpty(), modal.unexpectedSummary());
        check(modal.last().text == shown("数据更新完成"),
              typeText + ": connecting said " + modal.last().text);
        check(!overlayVisible(), "the busy overlay stayed");
    }

    void disconnectDevice()
    {
        ModalHandler modal;
        modal.accept();
        QTest::mouseClick(button("toolButton_connect"), Qt::LeftButton);
        check(modal.waitDone(ModalWaitMs), "disconnecting gave no message");
        check(modal.last().text == shown("连接断开"), "disconnecting said " + modal.last().text);
        check(QTest::qWaitFor([] { return !CommunicationThread::linkActive; }, 5000),
              "the link stayed open");
    }

    void recall(int mode)
    {
        ModalHandler modal;
        modal.accept();
        const QString said =
            choose("toolButton_scene", QStringLiteral("调用/模式%1").arg(mode + 1), modal);
        check(said == shown("模式调用完成！"), "recall said " + said);
        check(AllData::ModeNo == mode, "recall marked another mode");
    }

    void exportMachine(const QString &path)
    {
        ModalHandler modal;
        modal.chooseFile(path).accept();
        const QString said =
            choose("toolButton_setting", QStringLiteral("整机导出"), modal, TransferWaitMs);
        check(said == shown("数据保存完成!"), "export said " + said);
        check(!overlayVisible(), "the busy overlay stayed after the export");
    }

    void importMachine(const QString &path)
    {
        ModalHandler modal;
        modal.chooseFile(path).accept();
        const QString said =
            choose("toolButton_setting", QStringLiteral("整机导入"), modal, TransferWaitMs);
        check(said == shown("整机模式导入完成"), "import said " + said);
        // The window reads the device again afterwards.
        check(QTest::qWaitFor([this] { return !overlayVisible(); }, TransferWaitMs),
              "the busy overlay stayed after the import");
    }

    void switchLanguage(const QString &entryText)
    {
        QAction *entry = findAction(button("toolButton_setting")->menu(), entryText);
        check(entry, "no language entry " + entryText);
        entry->trigger();
        check(AllData::LanguageIndex == (entryText == QStringLiteral("中文") ? 0 : 1),
              "the language did not change");
    }

private:
    QTranslator translator;
    MainWindow window;
};

// The model after a read, against the setting the device holds as its current one.
void checkRead(const ampsim::Setting &expected, const QString &what)
{
    const QByteArray model = AllData::SaveModeData();
    check(model == expected.encode(), what + ": the model differs from the device's setting");
}

int soak(int rounds, int recalls, int roundTrips)
{
    QTemporaryDir dir;
    check(dir.isValid(), "no temporary directory");
    const std::array<QString, 2> seedPaths = {dir.filePath(QStringLiteral("a.allnv")),
                                              dir.filePath(QStringLiteral("b.allnv"))};
    std::array<std::array<ampsim::Setting, 6>, 2> seeds = {machine(0), machine(1)};
    for (int v = 0; v < 2; ++v) {
        QFile file(seedPaths[v]);
        check(file.open(QIODevice::WriteOnly) && file.write(machineFile(seeds[v])) == 7182,
              "cannot write a machine file");
    }

    QElapsedTimer clock;
    clock.start();
    Driver driver;

    // Give the device a known machine, and a known current setting.
    driver.connectDevice(Net);
    driver.importMachine(seedPaths[0]);
    int variant = 0;
    driver.recall(0);
    ampsim::Setting current = seeds[0][0];
    checkRead(current, "first recall");
    driver.disconnectDevice();

    int usbCycles = 0;
    int usbRecalls = 0;
    int usbTrips = 0;
    int netCycles = 0;
    int recallsDone = 0;
    int tripsDone = 0;
    long startKiB = residentKiB();
    const long startHeapKiB = heapInUseKiB();
    long warmKiB = -1;
    long warmHeapKiB = -1;
    int warmObjects = -1;
    long peakAfterWarmKiB = 0;
    // Every round's figures, for a plot of the day, when SOAK_SAMPLES names a file.
    QFile samples(qEnvironmentVariable("SOAK_SAMPLES"));
    if (!samples.fileName().isEmpty()) {
        check(samples.open(QIODevice::WriteOnly | QIODevice::Text),
              "cannot write " + samples.fileName());
        samples.write("round seconds rss_kib heap_kib objects\n");
    }
    const int warmRounds = std::max(1, rounds / 10);
    std::printf("soak: %d rounds (one USB and one WIFI cycle each), %d recalls, %d round trips\n",
                rounds, recalls, roundTrips);
    std::printf("soak: RSS at start %ld KiB, heap in use %ld KiB, %d objects\n", startKiB,
                startHeapKiB, liveObjects(driver.mainWindow()));

    for (int round = 0; round < rounds; ++round) {
        for (int type : {Usb, Net}) {
            const QString what =
                QStringLiteral("round %1 %2")
                    .arg(round + 1)
                    .arg(type == Usb ? QStringLiteral("USB") : QStringLiteral("WIFI"));
            driver.connectDevice(type);
            checkRead(current, what + " read");
            (type == Usb ? usbCycles : netCycles)++;

            // Spread the recalls and the round trips over the day, taking turns on the two links:
            // step 2 * round is a USB cycle, the odd steps are WIFI cycles.
            const int step = round * 2 + (type == Net ? 1 : 0);
            const auto due = [step, rounds](int done, int count) {
                return done < count && step >= (done * 2 * rounds / count & ~1) + done % 2;
            };
            if (due(recallsDone, recalls)) {
                const int mode = (recallsDone * 5 + 1) % 6;
                driver.recall(mode);
                usbRecalls += type == Usb ? 1 : 0;
                current = seeds[variant][mode];
                checkRead(current, what + " recall");
                ++recallsDone;
            }
            if (due(tripsDone, roundTrips)) {
                // Import the other machine, export it again: the file must come back unchanged.
                variant = 1 - variant;
                driver.importMachine(seedPaths[variant]);
                const QString out = dir.filePath(QStringLiteral("export.allnv"));
                QFile::remove(out);
                driver.exportMachine(out);
                check(readFile(out) == readFile(seedPaths[variant]),
                      what + ": the exported machine differs from the imported one");
                check(QTest::qWaitFor(
                          [&current] { return AllData::SaveModeData() == current.encode(); },
                          ModalWaitMs),
                      what + ": the read after the import differs from the device's setting");
                ++tripsDone;
                usbTrips += type == Usb ? 1 : 0;
            }
            driver.disconnectDevice();
        }
        const long kib = residentKiB();
        const long heapKiB = heapInUseKiB();
        const int objects = liveObjects(driver.mainWindow());
        if (round + 1 == warmRounds) {
            warmKiB = kib;
            warmHeapKiB = heapKiB;
            warmObjects = objects;
        }
        if (round + 1 > warmRounds)
            peakAfterWarmKiB = std::max(peakAfterWarmKiB, kib);
        if ((round + 1) % 20 == 0 || round + 1 == warmRounds)
            std::printf("soak: round %d, %.0f s: RSS %ld KiB, heap in use %ld KiB, %d objects\n",
                        round + 1, clock.elapsed() / 1000.0, kib, heapKiB, objects);
        if (samples.isOpen()) {
            samples.write(QStringLiteral("%1 %2 %3 %4 %5\n")
                              .arg(round + 1)
                              .arg(clock.elapsed() / 1000.0, 0, 'f', 1)
                              .arg(kib)
                              .arg(heapKiB)
                              .arg(objects)
                              .toLatin1());
            samples.flush();
        }
        std::fflush(stdout);
    }
    const long endKiB = residentKiB();
    const long endHeapKiB = heapInUseKiB();
    const int endObjects = liveObjects(driver.mainWindow());
    std::printf("soak: done in %.0f s: %d USB cycles, %d WIFI cycles, %d recalls (%d over USB), %d "
                "round trips (%d over USB), every read and round trip byte for byte\n",
                clock.elapsed() / 1000.0, usbCycles, netCycles, recallsDone, usbRecalls, tripsDone,
                usbTrips);
    std::printf("soak: RSS start %ld KiB, after warm-up (round %d) %ld KiB, highest after warm-up "
                "%ld KiB, end %ld KiB\n",
                startKiB, warmRounds, warmKiB, peakAfterWarmKiB, endKiB);
    std::printf("soak: heap in use start %ld KiB, after warm-up %ld KiB, end %ld KiB; after the "
                "warm-up RSS grew by %ld KiB, the heap by %ld KiB\n",
                startHeapKiB, warmHeapKiB, endHeapKiB, endKiB - warmKiB, endHeapKiB - warmHeapKiB);
    check(recallsDone == recalls && tripsDone == roundTrips, "not every step was run");
    check(endObjects <= warmObjects,
          QStringLiteral("the objects alive grew from %1 to %2 after the warm-up")
              .arg(warmObjects)
              .arg(endObjects));
    const long heapAllowedKiB = limitKiB("SOAK_HEAP_GROWTH_KIB", 2048);
    check(endHeapKiB - warmHeapKiB <= heapAllowedKiB,
          QStringLiteral("the heap grew by %1 KiB after the warm-up (allowed %2)")
              .arg(endHeapKiB - warmHeapKiB)
              .arg(heapAllowedKiB));
    if (UnderSanitizer) {
        // The sanitizer's allocator hands freed memory out again only after a spell in its
        // quarantine, and the sanitizer keeps the stack of every distinct allocation: its own
        // bookkeeping grows the resident memory all day while the program's heap stays level.
        std::printf("soak: resident memory is judged by a run without the sanitizer "
                    "(SOAK_SANITIZE=0); under it, the heap and the objects are judged\n");
        return 0;
    }
    const long rssAllowedKiB = limitKiB("SOAK_RSS_GROWTH_KIB", 4096);
    check(endKiB - warmKiB <= rssAllowedKiB,
          QStringLiteral("resident memory grew by %1 KiB after the warm-up (allowed %2)")
              .arg(endKiB - warmKiB)
              .arg(rssAllowedKiB));
    return 0;
}

int shots(const QString &directory)
{
    check(QDir().mkpath(directory), "cannot make " + directory);
    QTemporaryDir dir;
    const QString tuned = dir.filePath(QStringLiteral("tuned.allnv"));
    QFile file(tuned);
    check(file.open(QIODevice::WriteOnly) && file.write(machineFile(demoMachine())) == 7182,
          "cannot write a machine file");
    file.close();

    Driver driver;
    driver.connectDevice(Net);
    driver.importMachine(tuned);
    driver.recall(0);
    MainWindow &window = driver.mainWindow();
    const auto save = [&](const QString &name) {
        QTest::qWait(300); // let the curve and the views settle after the change
        const QString path = QDir(directory).filePath(name);
        check(window.grab().save(path), "cannot save " + path);
        std::printf("shots: %s\n", qPrintable(path));
    };
    save(QStringLiteral("veltra-zh.png"));
    driver.switchLanguage(shown("英文"));
    save(QStringLiteral("veltra-en.png"));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList args = QCoreApplication::arguments();
    const QString job = args.value(1);
    try {
        if (job == QLatin1String("soak"))
            return soak(args.value(2, QStringLiteral("200")).toInt(),
                        args.value(3, QStringLiteral("50")).toInt(),
                        args.value(4, QStringLiteral("20")).toInt());
        if (job == QLatin1String("shots") && args.size() == 3)
            return shots(args.at(2));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s: FAILED: %s\n", qPrintable(job), error.what());
        return 1;
    }
    std::fprintf(stderr, "usage: drive soak [rounds] [recalls] [round-trips] | drive shots DIR\n");
    return 2;
}
