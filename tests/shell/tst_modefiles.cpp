// The files the user picks, where the file or the disk is not what the program hopes: exports
// that cannot be written whole (a file-size limit, a full disk), and files for 导入, 整机导入 and
// the firmware that are far too large or are no regular file at all.

#include "alldata.h"
#include "childprocess.h"
#include "communicationthread.h"
#include "menutitle.h"
#include "modalhandler.h"
#include "transferstate.h"
#include "upgrade.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <csignal>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using communication::CommunicationThread;

namespace {

// The child's first argument, then "limit" or "full", then the folder to save into.
const char SaveChild[] = "--save-refused";
// The child's exit code when this machine lets it mount no file system of its own.
constexpr int NoMount = 77;
// Small enough that neither file fits, large enough for the temporary file's name and so on.
constexpr rlim_t FileSizeLimit = 512;

QByteArray oldContent(const char *name)
{
    return QByteArray("the file as it was before the export: ") + name + '\n';
}

QAction *menuEntry(MenuTitle &title, const char *button, const QString &text)
{
    const QMenu *menu = title.findChild<QToolButton *>(QLatin1String(button))->menu();
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Answers a save dialog with a file that exists, as a user replacing an old export does; the
// dialog's own "replace?" question is switched off, it would open a modal inside this answer.
std::function<void(QWidget *)> saveOver(const QString &path)
{
    return [path](QWidget *modal) {
        auto *files = qobject_cast<QFileDialog *>(modal);
        QVERIFY(files);
        files->setOption(QFileDialog::DontConfirmOverwrite, true);
        files->setDirectory(QFileInfo(path).absolutePath());
        files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
            ->setText(QFileInfo(path).fileName());
        static_cast<QDialog *>(files)->accept();
    };
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// One figure of /proc/self/status, in bytes; -1 when it cannot be read.
qint64 memoryFigure(const QByteArray &key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith(key + ':')) {
            bool ok = false;
            const qint64 kib =
                line.mid(key.size() + 1).simplified().split(' ').value(0).toLongLong(&ok);
            return ok ? kib * 1024 : -1;
        }
    }
    return -1;
}

// Sets the high-water mark of resident memory back to what is resident now, so that the next
// reading of the mark shows the peak of what follows alone.
bool resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// A small tmpfs of its own over `folder`, in a mount namespace that ends with this process, so
// nothing is left mounted whatever happens to it.
bool mountSmallTmpfs(const char *folder)
{
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", folder, "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") == 0;
}

// Notices whether the code under test opens a FIFO, without letting that open or the read after
// it block the test: a thread waits on the FIFO's other end, which lets a reader through at once
// and gives it an end of file.
class FifoWatch
{
public:
    explicit FifoWatch(const QString &path) : name(QFile::encodeName(path))
    {
        watcher = std::thread([this] {
            const int fd = ::open(name.constData(), O_WRONLY);
            if (!finishing.load())
                opened.store(true);
            if (fd >= 0)
                ::close(fd);
        });
    }
    ~FifoWatch() { finish(); }

    // Releases the waiting thread; true when something else opened the FIFO before.
    bool finish()
    {
        if (watcher.joinable()) {
            finishing.store(true);
            const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
            watcher.join();
            if (fd >= 0)
                ::close(fd);
        }
        return opened.load();
    }

private:
    QByteArray name;
    std::atomic<bool> finishing{false};
    std::atomic<bool> opened{false};
    std::thread watcher;
};

} // namespace

// Runs in a child process (see main): both exports into a folder where the new file cannot be
// written whole, each over an old file that must survive.
class RefusedSaves : public QObject
{
    Q_OBJECT

public:
    RefusedSaves(bool fullDisk, const QString &folder) : fullDisk(fullDisk), folder(folder) {}

private slots:
    void initTestCase();
    void exportKeepsTheOldFile_data();
    void exportKeepsTheOldFile();

private:
    void setFileSizeLimit(rlim_t limit);

    bool fullDisk;
    QString folder;
    QStringList before;
};

void RefusedSaves::initTestCase()
{
    for (const char *name : {"old.nv", "old.allnv"}) {
        QFile file(QDir(folder).filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(oldContent(name)) > 0);
    }
    if (fullDisk) {
        // Fill what is left, so the next byte written anywhere on it fails for want of space.
        QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray chunk(1024, 'f');
        while (filler.write(chunk) > 0) {
        }
        filler.close();
        QCOMPARE(QStorageInfo(folder).bytesAvailable(), 0);
    }
    before = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

void RefusedSaves::setFileSizeLimit(rlim_t limit)
{
    rlimit value{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &value), 0);
    value.rlim_cur = limit;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &value), 0);
}

void RefusedSaves::exportKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("file");
    QTest::newRow("导出, one mode") << "导出"
                                    << "old.nv";
    QTest::newRow("整机导出, whole machine") << "整机导出"
                                             << "old.allnv";
}

void RefusedSaves::exportKeepsTheOldFile()
{
    QFETCH(QString, entry);
    QFETCH(QString, file);
    const QString path = QDir(folder).filePath(file);
    AllData::LoadDefaults();
    CommunicationThread::linkActive = true; // both exports need a link; no frame matters here
    MenuTitle title;
    ModalHandler modals;
    modals.custom(saveOver(path)).accept();
    if (!fullDisk)
        setFileSizeLimit(FileSizeLimit);
    if (entry == QStringLiteral("导出")) {
        menuEntry(title, "toolButton_scene", entry)->trigger();
    } else {
        menuEntry(title, "toolButton_setting", entry)->trigger();
        // The device's modes, as the model writes them: the defaults are in every coding. Over
        // the network the six are read twice before the file is written.
        for (int read = 0; read < 2 * AllData::ModeCount; ++read) {
            AllData::ModeData[read % AllData::ModeCount] = AllData::SaveModeData();
            title.export_Full_slot();
        }
    }
    const bool answered = modals.waitDone();
    if (!fullDisk)
        setFileSizeLimit(RLIM_INFINITY);
    CommunicationThread::linkActive = false;
    QVERIFY(answered);
    QCOMPARE(modals.seen().size(), 2);
    QCOMPARE(modals.last().title, QStringLiteral("错误！"));
    QCOMPARE(modals.last().text, QStringLiteral("数据出错"));
    QCOMPARE(readAll(path), oldContent(file.toLatin1().constData()));
    // No temporary file of the failed save is left beside it.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), before);
}

class TestModeFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void exportThatCannotBeWrittenKeepsTheOldFile_data();
    void exportThatCannotBeWrittenKeepsTheOldFile();
    void fileIsSizedBeforeItIsRead_data();
    void fileIsSizedBeforeItIsRead();

private:
    QTemporaryDir dir;
};

void TestModeFiles::init()
{
    AllData::LoadDefaults();
    AllData::PcData = "kept";
    AllData::UpgradeImage = "kept";
    CommunicationThread::linkActive = false;
}

void TestModeFiles::cleanup()
{
    CommunicationThread::linkActive = false;
}

void TestModeFiles::exportThatCannotBeWrittenKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("file size limit") << "limit";
    QTest::newRow("full tmpfs") << "full";
}

void TestModeFiles::exportThatCannotBeWrittenKeepsTheOldFile()
{
    QFETCH(QString, how);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const ChildRun run = runSelf({QString::fromLatin1(SaveChild), how, folder.path()});
    if (how == QStringLiteral("full") && run.finished && !run.crashed && run.exitCode == NoMount)
        QSKIP("no tmpfs can be mounted here");
    QVERIFY2(run.finished && !run.crashed && run.exitCode == 0, run.output.constData());
}

void TestModeFiles::fileIsSizedBeforeItIsRead_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fifo");
    // Sparse: it costs no disk, but reading it would take 3 GiB of memory and many seconds.
    QTest::newRow("导入, 3 GiB") << "导入"
                                 << "big.nv" << false;
    QTest::newRow("整机导入, 3 GiB") << "整机导入"
                                     << "big.allnv" << false;
    QTest::newRow("firmware, 3 GiB") << "固件升级"
                                     << "big.bin" << false;
    // No size and no end: reading it would wait for a writer for ever.
    QTest::newRow("导入, FIFO") << "导入"
                                << "pipe.nv" << true;
    QTest::newRow("整机导入, FIFO") << "整机导入"
                                    << "pipe.allnv" << true;
    QTest::newRow("firmware, FIFO") << "固件升级"
                                    << "pipe.bin" << true;
}

void TestModeFiles::fileIsSizedBeforeItIsRead()
{
    QFETCH(QString, entry);
    QFETCH(QString, name);
    QFETCH(bool, fifo);
    const QString path = dir.filePath(name);
    QFile::remove(path);
    if (fifo) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(qint64(3) << 30));
    }
    std::unique_ptr<FifoWatch> watch(fifo ? new FifoWatch(path) : nullptr);
    QVERIFY2(resetPeakResident(), "the peak of resident memory cannot be measured here");
    const qint64 residentBefore = memoryFigure("VmRSS");
    QVERIFY(residentBefore > 0);
    CommunicationThread::linkActive = true;

    ModalHandler modals;
    QList<QByteArray> frames;
    if (entry == QStringLiteral("固件升级")) {
        Upgrade dialog;
        QSignalSpy writes(&dialog, &Upgrade::CommunicationWrite);
        modals.chooseFile(path);
        QTest::mouseClick(dialog.findChild<QPushButton *>("pushButton_SelectPath"), Qt::LeftButton);
        QVERIFY(modals.waitDone());
        modals.accept();
        QTest::mouseClick(dialog.findChild<QToolButton *>("toolButton_startUpdata"),
                          Qt::LeftButton);
        QVERIFY(modals.waitDone());
        QCOMPARE(modals.last().title, QStringLiteral("错误"));
        QCOMPARE(writes.count(), 0);
        QVERIFY(dialog.isEnabled());
    } else {
        MenuTitle title;
        QSignalSpy writes(&title, &MenuTitle::CommunicationWrite);
        QSignalSpy overlay(&title, &MenuTitle::setdisable);
        const char *button =
            entry == QStringLiteral("导入") ? "toolButton_scene" : "toolButton_setting";
        modals.chooseFile(path).accept();
        menuEntry(title, button, entry)->trigger();
        QVERIFY(modals.waitDone());
        QCOMPARE(modals.last().title, QStringLiteral("错误！"));
        QCOMPARE(writes.count(), 0);
        QCOMPARE(overlay.count(), 0);
        QVERIFY(title.transfer()->isIdle());
    }
    QCOMPARE(modals.last().text, QStringLiteral("数据出错"));
    QCOMPARE(AllData::PcData, QByteArray("kept"));
    QCOMPARE(AllData::UpgradeImage, QByteArray("kept"));
    if (watch)
        QVERIFY2(!watch->finish(), "the FIFO was opened");
    else
        QVERIFY2(memoryFigure("VmHWM") - residentBefore < (qint64(256) << 20), "the file was read");
}

int main(int argc, char *argv[])
{
    if (argc == 4 && qstrcmp(argv[1], SaveChild) == 0) {
        const bool fullDisk = qstrcmp(argv[2], "full") == 0;
        if (fullDisk && !mountSmallTmpfs(argv[3]))
            return NoMount;
        // Past the limit a write fails with EFBIG instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        int childArgc = 1;
        QApplication app(childArgc, argv);
        RefusedSaves test(fullDisk, QFile::decodeName(argv[3]));
        return QTest::qExec(&test, 1, argv);
    }
    QApplication app(argc, argv);
    TestModeFiles test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_modefiles.moc"
