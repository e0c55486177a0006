// Where the program keeps its own settings ("config.txt" for the delay display, and
// "translations/user.ini" for the language and the amplifier's address): in its per-user
// configuration folder, never in the home folder, written whole, and never blocked by something
// that is not a regular file standing in their place.

#include "alldata.h"
#include "childprocess.h"
#include "linksettings.h"
#include "mainwindow.h"
#include "menutitle.h"
#include "modalhandler.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

#include <sys/stat.h>

namespace {

const char FifoChild[] = "--fifo-in-place";

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

bool writeAll(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The names main() gives the application, on which the settings folder depends.
void nameTheProgram()
{
    QCoreApplication::setOrganizationName(QStringLiteral("norvo"));
    QCoreApplication::setApplicationName(QStringLiteral("Veltra"));
}

// A main window as main() makes it: the translator installed after the window exists delivers
// the first language change, which reads the delay display's setting.
struct Window
{
    explicit Window(QTranslator &translator) : translator(translator)
    {
        QCoreApplication::installTranslator(&translator);
        window.setTranslator(&translator, 0);
        window.show();
        QCoreApplication::sendPostedEvents();
    }
    ~Window() { QCoreApplication::removeTranslator(&translator); }

    QComboBox *delayType() const
    {
        return window.findChild<QComboBox *>(QStringLiteral("comboBox_delay_Type"));
    }
    // Closes the window and stays: the setting is written before the question.
    void closeAndStay()
    {
        ModalHandler modal;
        modal.click(QStringLiteral("取消"));
        window.close();
        QVERIFY(modal.waitDone());
        QVERIFY(window.isVisible());
    }
    void switchToEnglish()
    {
        const QMenu *settings =
            window.findChild<QToolButton *>(QStringLiteral("toolButton_setting"))->menu();
        for (QAction *action : settings->actions()) {
            if (action->menu() && action->text() == QStringLiteral("语言"))
                action->menu()->actions().at(1)->trigger();
        }
        QCOMPARE(AllData::LanguageIndex, 1);
    }

    QTranslator &translator;
    MainWindow window;
};

} // namespace

// Runs in a child process (see main), so that a read that blocks on a FIFO ends the child at
// the parent's limit instead of hanging the suite.
class FifoInPlace : public QObject
{
    Q_OBJECT

private slots:
    void settingsGiveTheDefaultsAtOnce();
};

void FifoInPlace::settingsGiveTheDefaultsAtOnce()
{
    QApplication::setQuitOnLastWindowClosed(false);
    nameTheProgram();
    const QStringList paths = {MainWindow::configFilePath(),
                               communication::LinkSettings::filePath()};
    for (const QString &path : paths) {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/translations/ch.qm")));
    {
        Window w(translator);
        QCOMPARE(w.delayType()->count(), 2);
        QCOMPARE(w.delayType()->currentIndex(), 0);
        // The link worker reads the address when it opens the network link.
        QCOMPARE(communication::LinkSettings::host(), communication::LinkSettings::defaultHost());
        QCOMPARE(communication::LinkSettings::port(), communication::LinkSettings::DefaultPort);
        w.delayType()->setCurrentIndex(1);
        w.closeAndStay();
        w.switchToEnglish();
    }
    for (const QString &path : paths) {
        const QFileInfo info(path);
        QVERIFY2(info.exists() && !info.isFile() && !info.isDir(), qPrintable(path));
    }
}

class TestSettingsFolder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void filesLiveInTheProgramsConfigFolder();
    void homeFolderFilesAreNeverTouched();
    void theByteIsWrittenWhole();
    void fifoInPlaceGivesTheDefaultsAtOnce();

private:
    QTemporaryDir dir;
    QString home;
    QTranslator translator;
};

void TestSettingsFolder::initTestCase()
{
    // A home of its own, whatever the environment that started the suite says.
    home = dir.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    nameTheProgram();
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(translator.load(QStringLiteral(":/translations/ch.qm")));
}

void TestSettingsFolder::init()
{
    AllData::LanguageIndex = 0;
}

void TestSettingsFolder::cleanup()
{
    QVERIFY(translator.load(QStringLiteral(":/translations/ch.qm")));
    QDir(home).removeRecursively();
    QVERIFY(QDir().mkpath(home));
}

void TestSettingsFolder::filesLiveInTheProgramsConfigFolder()
{
    const QString folder = home + QStringLiteral("/.config/norvo/Veltra");
    QCOMPARE(MainWindow::configFilePath(), folder + QStringLiteral("/config.txt"));
    QCOMPARE(communication::LinkSettings::filePath(),
             folder + QStringLiteral("/translations/user.ini"));

    // Neither file nor folder exists yet: starting makes both, and the empty file reads as row 0.
    Window w(translator);
    QCOMPARE(w.delayType()->count(), 2);
    QCOMPARE(w.delayType()->currentIndex(), 0);
    QVERIFY(QFileInfo(MainWindow::configFilePath()).isFile());
    w.switchToEnglish();
    const QSettings ini(communication::LinkSettings::filePath(), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("config/language")).toString(), QStringLiteral("1"));
}

void TestSettingsFolder::homeFolderFilesAreNeverTouched()
{
    // A user's own files that happen to have the settings' names.
    const QString homeConfig = home + QStringLiteral("/config.txt");
    const QString homeIni = home + QStringLiteral("/translations/user.ini");
    QVERIFY(writeAll(homeConfig, "hello world"));
    QVERIFY(writeAll(homeIni, "[config]\nlanguage=7\nnote=mine\n"));
    {
        Window w(translator);
        QCOMPARE(w.delayType()->count(), 2);
        w.delayType()->setCurrentIndex(1);
        w.closeAndStay();
        w.switchToEnglish();
    }
    QCOMPARE(readAll(homeConfig), QByteArray("hello world"));
    QCOMPARE(readAll(homeIni), QByteArray("[config]\nlanguage=7\nnote=mine\n"));
    QCOMPARE(readAll(MainWindow::configFilePath()), QByteArray(1, '\1'));
}

void TestSettingsFolder::theByteIsWrittenWhole()
{
    // "0001" reads as row 1; the user then picks row 0, which must hold at the next start.
    QVERIFY(writeAll(MainWindow::configFilePath(), QByteArray("\0\1", 2)));
    Window w(translator);
    QCOMPARE(w.delayType()->count(), 2);
    QCOMPARE(w.delayType()->currentIndex(), 1);
    w.delayType()->setCurrentIndex(0);
    w.closeAndStay();
    QCOMPARE(readAll(MainWindow::configFilePath()), QByteArray(1, '\0'));
    w.window.retranslateAll();
    QCOMPARE(w.delayType()->currentIndex(), 0);
}

void TestSettingsFolder::fifoInPlaceGivesTheDefaultsAtOnce()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    // The address must come from the settings file, not from the environment.
    environment.remove(QStringLiteral("VELTRA_AMP_HOST"));
    environment.remove(QStringLiteral("VELTRA_AMP_PORT"));
    const ChildRun run = runSelf({QString::fromLatin1(FifoChild)}, environment);
    QVERIFY2(run.finished, "blocked on a FIFO in place of a settings file");
    QVERIFY2(!run.crashed && run.exitCode == 0, run.output.constData());
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc == 2 && qstrcmp(argv[1], FifoChild) == 0) {
        FifoInPlace test;
        return QTest::qExec(&test, 1, argv);
    }
    TestSettingsFolder test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsfolder.moc"
