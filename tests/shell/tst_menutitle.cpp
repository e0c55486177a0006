#include "alldata.h"
#include "communicationthread.h"
#include "linksettings.h"
#include "mainwindow.h"
#include "menutitle.h"
#include "modalhandler.h"
#include "simlink.h"
#include "transferstate.h"
#include "upgrade.h"
#include "windowdriver.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>

#include <functional>
#include <memory>

using communication::CommunicationThread;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

QByteArray flag(int code)
{
    return AllData::FrameFlag(code);
}

// A mode record that differs from the defaults in every byte that matters to the test.
QByteArray sampleRecord(char fill)
{
    AllData::LoadDefaults();
    AllData::ChOUT[0].Vol = 33;
    AllData::ChOUT[7].Delay = 480;
    QByteArray record = AllData::SaveModeData();
    record[record.size() - 1] = fill == 0 ? char(1) : char(0);
    AllData::LoadDefaults();
    return record;
}

// A mode record that the import takes, told apart from others of other tags by its first byte,
// CH1's volume.
QByteArray taggedRecord(int tag)
{
    AllData::LoadDefaults();
    AllData::ChOUT[0].Vol = 10 + tag;
    AllData::ChOUT[3].Gain[7] = quint8(100 + tag);
    const QByteArray record = AllData::SaveModeData();
    AllData::LoadDefaults();
    return record;
}

// The record of one mode's block replaced by one written from the model after `edit`.
QByteArray withRecord(QByteArray file, int block, const std::function<void()> &edit)
{
    AllData::LoadDefaults();
    edit();
    file.replace(block * 1197 + 4, 1193, AllData::SaveModeData());
    AllData::LoadDefaults();
    return file;
}

QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, '\0');
    for (char &b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

QByteArray machineFile()
{
    QByteArray file;
    for (int i = 0; i < 6; ++i) {
        file.append(hex("F0FAFF"));
        file.append(char(i));
        file.append(taggedRecord(i));
    }
    return file;
}

// Answers a file dialog with a name it would not accept itself (a folder that is gone), as a
// folder removed between choosing and writing would leave it.
std::function<void(QWidget *)> forceFile(const QString &path)
{
    return [path](QWidget *modal) {
        auto *files = qobject_cast<QFileDialog *>(modal);
        QVERIFY(files);
        auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(path);
        static_cast<QDialog *>(files)->accept();
    };
}

// Answers a file dialog with an existing file, after the link has dropped while it was open.
std::function<void(QWidget *)> chooseAfterLinkDrop(const QString &path)
{
    return [path](QWidget *modal) {
        CommunicationThread::linkActive = false;
        auto *files = qobject_cast<QFileDialog *>(modal);
        QVERIFY(files);
        files->setDirectory(QFileInfo(path).absolutePath());
        files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
            ->setText(QFileInfo(path).fileName());
        static_cast<QDialog *>(files)->accept();
    };
}

// Types `name` into a save dialog's name field in `folder` and presses its save button. A dialog
// still open after that (a replace question answered No, a folder opened) is cancelled, and
// `stayedOpen` says so; `shownFolder`, when given, is the folder it showed then.
std::function<void(QWidget *)> typeAndSave(const QString &folder, const QString &name,
                                           bool *stayedOpen, QString *shownFolder = nullptr)
{
    return [folder, name, stayedOpen, shownFolder](QWidget *modal) {
        auto *files = qobject_cast<QFileDialog *>(modal);
        QVERIFY(files);
        files->setDirectory(folder);
        files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(name);
        static_cast<QDialog *>(files)->accept();
        *stayedOpen = files->isVisible();
        if (shownFolder)
            *shownFolder = files->directory().absolutePath();
        if (*stayedOpen)
            files->reject();
    };
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestMenuTitle : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void constructionBuildsTheFormAndTheMenus();
    void retranslationRebuildsMenusOnce();
    void languageEntryLoadsTheCatalogueAndWritesTheSetting();
    void qtDialogsSpeakTheChosenLanguage();
    void missingQtCatalogueLeavesTheProgramsOwn();
    void connectTypeChangesOnlyWithoutALink();
    void connectButtonStartsTheChosenLink_data();
    void connectButtonStartsTheChosenLink();
    void disconnectHandsTheGoodbyeToTheWindow();
    void factoryResetAsksFirst_data();
    void factoryResetAsksFirst();
    void windowButtonsAndDoubleClick();
    void dragMovesOnlyWithTheLeftButton();
    void markCurrentModeChecksBothSubmenus();
    void dialogsOpenFromTheBarAndSendThroughIt();

    void everyStartNeedsALink_data();
    void everyStartNeedsALink();
    void recallAndStoreOverTheNetwork();
    void saveModeFileWritesTheModel();
    void saveModeFileRefusesValuesOutOfRange();
    void saveModeFileFailureSaysSo();
    void badModeFileChangesNothing_data();
    void badModeFileChangesNothing();
    void goodModeFileLoadsAndStartsTheDownload();
    void badMachineFileSendsNothing_data();
    void badMachineFileSendsNothing();
    void linkDropDuringFileChoiceChangesNothing_data();
    void linkDropDuringFileChoiceChangesNothing();
    void importWalksTheModesInFileOrder_data();
    void importWalksTheModesInFileOrder();
    void exportCollectsSixModesAndWritesTheFile_data();
    void exportCollectsSixModesAndWritesTheFile();
    void exportWithABadRecordWritesNothing_data();
    void exportWithABadRecordWritesNothing();
    void exportWriteFailureSaysSo();
    void savedFileKeepsItsType_data();
    void savedFileKeepsItsType();
    void replacingAsksAboutTheFileWritten_data();
    void replacingAsksAboutTheFileWritten();
    void typedFolderIsOpened_data();
    void typedFolderIsOpened();
    void stalledTransferEndsWithAMessage_data();
    void stalledTransferEndsWithAMessage();
    void bothLinksReachTheAmplifier();
    void downloadIsCheckedAgainstTheFile();

private:
    QAction *sceneEntry(const QString &text) const;
    QAction *settingsEntry(const QString &text) const;
    QAction *modeEntry(const QString &submenu, int mode) const;
    QList<QByteArray> sentFrames() const;
    // The buttons of the file dialog that the scene menu's import entry opens, answered "cancel".
    QStringList importDialogButtons(const QString &entry);
    // Runs 导出 or 整机导出 to its save dialog and on through the answers queued before; returns
    // what the entry writes.
    QByteArray runExport(const QString &entry);

    std::unique_ptr<MenuTitle> title;
    std::unique_ptr<QSignalSpy> writes;
    std::unique_ptr<QSignalSpy> overlay;
    std::unique_ptr<QSignalSpy> overlayHidden;
    QTemporaryDir dir;
};

void TestMenuTitle::init()
{
    AllData::LoadDefaults();
    AllData::ModeNo = 0;
    AllData::LanguageIndex = 0;
    AllData::PcData.clear();
    AllData::PacketData.clear();
    for (QByteArray &record : AllData::ModeData)
        record.clear();
    CommunicationThread::linkActive = false;
    title = std::make_unique<MenuTitle>();
    writes = std::make_unique<QSignalSpy>(title.get(), &MenuTitle::CommunicationWrite);
    overlay = std::make_unique<QSignalSpy>(title.get(), &MenuTitle::setdisable);
    overlayHidden = std::make_unique<QSignalSpy>(title.get(), &MenuTitle::hidedisable);
}

void TestMenuTitle::cleanup()
{
    // Frames queued under the pretended link must not reach a simulator opened later.
    CommunicationThread::linkActive = false;
    AllData::Upgrading = false;
    QMetaObject::invokeMethod(CommunicationThread::getInstance(), &CommunicationThread::Close,
                              Qt::BlockingQueuedConnection);
    writes.reset();
    overlay.reset();
    overlayHidden.reset();
    title.reset();
}

QAction *TestMenuTitle::sceneEntry(const QString &text) const
{
    const QMenu *menu = title->findChild<QToolButton *>("toolButton_scene")->menu();
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

QAction *TestMenuTitle::settingsEntry(const QString &text) const
{
    const QMenu *menu = title->findChild<QToolButton *>("toolButton_setting")->menu();
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

QAction *TestMenuTitle::modeEntry(const QString &submenu, int mode) const
{
    QAction *holder = sceneEntry(submenu);
    return holder && holder->menu() ? holder->menu()->actions().value(mode) : nullptr;
}

QStringList TestMenuTitle::importDialogButtons(const QString &entry)
{
    CommunicationThread::linkActive = true;
    ModalHandler modals;
    modals.reject();
    if (QAction *import = sceneEntry(entry))
        import->trigger();
    const bool answered = modals.waitDone();
    CommunicationThread::linkActive = false;
    if (!answered || modals.last().className != QLatin1String("QFileDialog"))
        return {};
    return modals.last().buttons;
}

QByteArray TestMenuTitle::runExport(const QString &entry)
{
    CommunicationThread::linkActive = true;
    if (entry == QStringLiteral("导出")) {
        AllData::ChOUT[4].Vol = 64;
        const QByteArray record = AllData::SaveModeData();
        sceneEntry(entry)->trigger();
        return record;
    }
    const QByteArray file = machineFile();
    settingsEntry(entry)->trigger();
    // Over the network the six modes are read twice before the file is written.
    for (int read = 0; read < 2 * 6; ++read) {
        AllData::ModeData[read % 6] = file.mid((read % 6) * 1197 + 4, 1193);
        title->export_Full_slot();
    }
    return file;
}

QList<QByteArray> TestMenuTitle::sentFrames() const
{
    QList<QByteArray> frames;
    for (const QList<QVariant> &call : *writes)
        frames.append(call.at(1).toByteArray());
    return frames;
}

// --- form, menus, language ----------------------------------------------------------------------

void TestMenuTitle::constructionBuildsTheFormAndTheMenus()
{
    for (const char *name :
         {"pushButton_Img", "label_Versions", "frame", "toolButton_connectType",
          "toolButton_connect", "frame_2", "toolButton_Route", "frame_3", "toolButton_scene",
          "frame_4", "toolButton_Reset", "frame_5", "toolButton_setting", "pushButton_Min",
          "pushButton_Max", "pushButton_Close"})
        QVERIFY2(title->findChild<QWidget *>(name), name);
    QCOMPARE(title->findChild<QLabel *>("label_Versions")->text(), QString("VELTRA_2.7"));
    QCOMPARE(title->findChild<QToolButton *>("toolButton_connect")->text(), QString("连接"));

    // No translator is installed: the menus are there all the same.
    const QMenu *scene = title->findChild<QToolButton *>("toolButton_scene")->menu();
    QVERIFY(scene);
    QStringList texts;
    for (const QAction *a : scene->actions())
        texts << a->text();
    QCOMPARE(texts, QStringList({"调用", "导入", "保存", "导出"}));
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(modeEntry("调用", i)->text(), QString("模式%1").arg(i + 1));
        QVERIFY(modeEntry("保存", i)->isCheckable());
    }
    QVERIFY(modeEntry("调用", 0)->isChecked());

    const QMenu *settings = title->findChild<QToolButton *>("toolButton_setting")->menu();
    QVERIFY(settings);
    texts.clear();
    for (const QAction *a : settings->actions())
        texts << a->text();
    QCOMPARE(texts, QStringList({"语言", "固件升级", "噪声门", "整机导入", "整机导出"}));
    const QList<QAction *> languages = settingsEntry("语言")->menu()->actions();
    QCOMPARE(languages.size(), 2);
    QVERIFY(languages.at(0)->isChecked());

    const QMenu *types = title->findChild<QToolButton *>("toolButton_connectType")->menu();
    QVERIFY(types);
    QCOMPARE(types->actions().size(), 2);
    for (const char *button : {"toolButton_connectType", "toolButton_scene", "toolButton_setting"})
        QCOMPARE(title->findChild<QToolButton *>(button)->popupMode(), QToolButton::InstantPopup);
}

void TestMenuTitle::retranslationRebuildsMenusOnce()
{
    // The upgrade dialog is built on first use; built before the switch, it follows it.
    QCOMPARE(title->upgrade()->windowTitle(), QString::fromUtf8("固件升级"));
    QTranslator english;
    QVERIFY(english.load(":/translations/en.qm"));
    QCoreApplication::installTranslator(&english);
    title->retranslateMenus();
    title->retranslateMenus();

    QCOMPARE(title->findChild<QToolButton *>("toolButton_scene")->text(), QString("Sce"));
    QCOMPARE(title->findChild<QToolButton *>("toolButton_setting")->text(), QString("Opt"));
    QCOMPARE(title->findChild<QToolButton *>("toolButton_Reset")->text(), QString("RESET"));
    QCOMPARE(title->findChild<QToolButton *>("toolButton_Route")->text(), QString("Route"));
    QCOMPARE(title->findChild<QToolButton *>("toolButton_connect")->text(), QString("connect"));
    QVERIFY(settingsEntry("Firmware Upgrade"));
    QCOMPARE(title->upgrade()->windowTitle(), QString("Firmware Upgrade"));
    QCOMPARE(sceneEntry("Load")->menu()->actions().at(2)->text(), QString("Mode3"));

    // After two rebuilds, one choice still makes one request.
    CommunicationThread::linkActive = true;
    sceneEntry("Save")->menu()->actions().at(2)->trigger();
    QCOMPARE(writes->count(), 1);
    QCoreApplication::removeTranslator(&english);
}

void TestMenuTitle::languageEntryLoadsTheCatalogueAndWritesTheSetting()
{
    QTranslator translator;
    QVERIFY(translator.load(":/translations/ch.qm"));
    QCoreApplication::installTranslator(&translator);
    title->setTranslator(&translator, 0);
    QFile::remove(communication::LinkSettings::filePath());

    // The language already in use: nothing happens, nothing is written.
    settingsEntry("语言")->menu()->actions().at(0)->trigger();
    QVERIFY(!QFile::exists(communication::LinkSettings::filePath()));

    settingsEntry("语言")->menu()->actions().at(1)->trigger();
    QCOMPARE(AllData::LanguageIndex, 1);
    QCOMPARE(QCoreApplication::translate("QLabel", "连接"), QString("connect"));
    {
        const QSettings ini(communication::LinkSettings::filePath(), QSettings::IniFormat);
        QCOMPARE(ini.value("config/language").toString(), QString("1"));
    }
    // The main window retranslates on the language change; here the title bar does it alone.
    title->retranslateMenus();
    settingsEntry("Language")->menu()->actions().at(0)->trigger();
    QCOMPARE(AllData::LanguageIndex, 0);
    QCOMPARE(QCoreApplication::translate("QLabel", "连接"), QString("连接"));
    const QSettings ini(communication::LinkSettings::filePath(), QSettings::IniFormat);
    QCOMPARE(ini.value("config/language").toString(), QString("0"));
    QCoreApplication::removeTranslator(&translator);
}

void TestMenuTitle::qtDialogsSpeakTheChosenLanguage()
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    QVERIFY2(QFile::exists(folder + "/qtbase_zh_CN.qm"),
             "Qt's catalogues are missing: scripts/setup.sh installs qt6-translations-l10n");
    QTranslator translator;
    QVERIFY(translator.load(":/translations/ch.qm"));
    QCoreApplication::installTranslator(&translator);
    title->setTranslator(&translator, 0);
    // Qt words the accept button "打开" or "打开(&O)", depending on what the dialog shows.
    const auto chinese = [](const QStringList &buttons) {
        return buttons.size() == 2 && buttons.at(0).startsWith("打开") && buttons.at(1) == "取消";
    };
    QStringList buttons = importDialogButtons("导入");
    QVERIFY2(chinese(buttons), qPrintable(buttons.join('|')));

    settingsEntry("语言")->menu()->actions().at(1)->trigger();
    title->retranslateMenus();
    QCOMPARE(importDialogButtons("Import"), QStringList({"Open", "Cancel"}));

    settingsEntry("Language")->menu()->actions().at(0)->trigger();
    title->retranslateMenus();
    buttons = importDialogButtons("导入");
    QVERIFY2(chinese(buttons), qPrintable(buttons.join('|')));
    QCOMPARE(writes->count(), 0);
    QCoreApplication::removeTranslator(&translator);
}

void TestMenuTitle::missingQtCatalogueLeavesTheProgramsOwn()
{
    // Nothing queued: an error dialog would be closed and recorded as a surprise.
    ModalHandler surprises;
    QTranslator translator;
    QVERIFY(translator.load(":/translations/ch.qm"));
    QCoreApplication::installTranslator(&translator);
    const QTemporaryDir noCatalogues;
    title->setQtCatalogueFolder(noCatalogues.path());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("qtbase_zh_CN\\.qm"));
    title->setTranslator(&translator, 0);
    QCoreApplication::processEvents();

    QCOMPARE(importDialogButtons("导入"), QStringList({"Open", "Cancel"}));
    QCOMPARE(QCoreApplication::translate("QLabel", "请连接到设备"), QString("请先连接到设备"));
    QVERIFY2(surprises.unexpected().isEmpty(), qPrintable(surprises.unexpectedSummary()));
    QCoreApplication::removeTranslator(&translator);
}

void TestMenuTitle::connectTypeChangesOnlyWithoutALink()
{
    auto *typeButton = title->findChild<QToolButton *>("toolButton_connectType");
    QAction *wifi = typeButton->menu()->actions().at(1);
    ModalHandler modals;
    modals.accept();
    CommunicationThread::linkActive = true;
    wifi->trigger();
    QVERIFY(modals.waitDone());
    QCOMPARE(modals.last().title, QString("错误"));
    QCOMPARE(modals.last().text, QString("请先断开连接"));
    QCOMPARE(typeButton->text(), QString("USB"));

    CommunicationThread::linkActive = false;
    wifi->trigger();
    QCOMPARE(typeButton->text(), QString("WIFI"));
    typeButton->menu()->actions().at(0)->trigger();
    QCOMPARE(typeButton->text(), QString("USB"));
    QVERIFY(modals.unexpected().isEmpty());
}

void TestMenuTitle::connectButtonStartsTheChosenLink_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("linkType");
    QTest::newRow("USB") << 0 << 3;
    QTest::newRow("WIFI") << 1 << 2;
}

void TestMenuTitle::connectButtonStartsTheChosenLink()
{
    QFETCH(int, entry);
    QFETCH(int, linkType);
    QSignalSpy starts(title.get(), &MenuTitle::CommunicationStart);
    AllData::Upgrading = true; // left over from an earlier link
    title->findChild<QToolButton *>("toolButton_connectType")
        ->menu()
        ->actions()
        .at(entry)
        ->trigger();
    QTest::mouseClick(title->findChild<QToolButton *>("toolButton_connect"), Qt::LeftButton);
    QCOMPARE(starts.count(), 1);
    QCOMPARE(starts.at(0).at(0).toInt(), linkType);
    QCOMPARE(overlay->count(), 1);
    QCOMPARE(overlay->at(0).at(0).toString(), QString("正在连接中"));
    QVERIFY(!AllData::Upgrading);
    QCOMPARE(writes->count(), 0);
}

void TestMenuTitle::disconnectHandsTheGoodbyeToTheWindow()
{
    CommunicationThread::linkActive = true;
    auto *button = title->findChild<QToolButton *>("toolButton_connect");
    title->showConnected("断开");
    QVERIFY(!button->styleSheet().isEmpty());
    QSignalSpy closed(title.get(), &MenuTitle::closeConnect);
    QSignalSpy starts(title.get(), &MenuTitle::CommunicationStart);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(button->text(), QString("连接"));
    QVERIFY(button->styleSheet().isEmpty());
    // The good-bye and the close are the main window's: they must not wait behind anything the
    // link still sends, so they do not go the way of the title bar's writes.
    QCOMPARE(writes->count(), 0);
    QCOMPARE(closed.count(), 1);
    QCOMPARE(starts.count(), 0);
    CommunicationThread::linkActive = false;
}

void TestMenuTitle::factoryResetAsksFirst_data()
{
    QTest::addColumn<bool>("link");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("sent");
    QTest::newRow("no link") << false << true << "请连接到设备" << false;
    QTest::newRow("declined") << true << false << "是否恢复出厂设置？" << false;
    QTest::newRow("confirmed") << true << true << "是否恢复出厂设置？" << true;
}

void TestMenuTitle::factoryResetAsksFirst()
{
    QFETCH(bool, link);
    QFETCH(bool, confirm);
    QFETCH(QString, shown);
    QFETCH(bool, sent);
    CommunicationThread::linkActive = link;
    ModalHandler modals;
    confirm ? modals.accept() : modals.reject();
    QTest::mouseClick(title->findChild<QToolButton *>("toolButton_Reset"), Qt::LeftButton);
    QVERIFY(modals.waitDone());
    QCOMPARE(modals.last().text, shown);
    if (link)
        QCOMPARE(modals.last().buttons.size(), 2);
    QCOMPARE(writes->count(), sent ? 1 : 0);
    QCOMPARE(overlay->count(), sent ? 1 : 0);
    if (sent) {
        QCOMPARE(writes->at(0).at(0).toByteArray(), flag(0xF9));
        QCOMPARE(writes->at(0).at(1).toByteArray(), AllData::GetFrame(AllData::CmdFactoryReset));
        QCOMPARE(overlay->at(0).at(0).toString(), QString("正在恢复出厂设置，请稍等！"));
    }
}

void TestMenuTitle::windowButtonsAndDoubleClick()
{
    QSignalSpy changes(title.get(), &MenuTitle::windowChange);
    title->show();
    for (int way = 0; way < 3; ++way) {
        QCOMPARE(title->windowButton(way)->objectName(),
                 QString(QStringList{"pushButton_Min", "pushButton_Max", "pushButton_Close"}[way]));
        QTest::mouseClick(title->windowButton(way), Qt::LeftButton);
    }
    QVERIFY(!title->windowButton(3));
    QTest::mouseDClick(title.get(), Qt::RightButton, {}, QPoint(400, 20));
    QList<int> ways;
    for (const QList<QVariant> &call : changes)
        ways << call.at(0).toInt();
    QCOMPARE(ways, QList<int>({0, 1, 2, 1}));
}

void TestMenuTitle::dragMovesOnlyWithTheLeftButton()
{
    QSignalSpy pulls(title.get(), &MenuTitle::titlePull);
    title->show();
    auto send = [this](QEvent::Type type, QPoint global, Qt::MouseButton button,
                       Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(global), QPointF(global), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(title.get(), &event);
    };
    // A right-button press starts no drag.
    send(QEvent::MouseButtonPress, {100, 10}, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseMove, {120, 20}, Qt::NoButton, Qt::RightButton);
    send(QEvent::MouseButtonRelease, {120, 20}, Qt::RightButton, Qt::NoButton);
    QCOMPARE(pulls.count(), 0);

    send(QEvent::MouseButtonPress, {100, 10}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, {130, 25}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, {125, 40}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, {200, 40}, Qt::NoButton, Qt::NoButton); // no button held
    send(QEvent::MouseButtonRelease, {125, 40}, Qt::LeftButton, Qt::NoButton);
    send(QEvent::MouseMove, {300, 40}, Qt::NoButton, Qt::LeftButton);
    QCOMPARE(pulls.count(), 2);
    QCOMPARE(pulls.at(0).at(0).toPoint(), QPoint(30, 15));
    QCOMPARE(pulls.at(1).at(0).toPoint(), QPoint(-5, 15));
}

void TestMenuTitle::markCurrentModeChecksBothSubmenus()
{
    AllData::ModeNo = 4;
    title->markCurrentMode();
    QVERIFY(modeEntry("调用", 4)->isChecked());
    QVERIFY(modeEntry("保存", 4)->isChecked());
    QVERIFY(!modeEntry("调用", 0)->isChecked());
    AllData::ModeNo = 9; // not a mode: the marks stay
    title->markCurrentMode();
    QVERIFY(modeEntry("调用", 4)->isChecked());
}

void TestMenuTitle::dialogsOpenFromTheBarAndSendThroughIt()
{
    AllData::RouteMap[0][0] = 0;
    title->show();
    ModalHandler modals;
    modals
        .custom([](QWidget *dialog) {
            QTest::mouseClick(dialog->findChild<QCheckBox *>("checkBox_Route_1"), Qt::LeftButton);
            static_cast<QDialog *>(dialog)->reject();
        })
        .close()
        .close();
    QTest::mouseClick(title->findChild<QToolButton *>("toolButton_Route"), Qt::LeftButton);
    settingsEntry("噪声门")->trigger();
    settingsEntry("固件升级")->trigger();
    QVERIFY(modals.waitDone());
    QCOMPARE(modals.seen().at(0).className, QString("RouteSetting"));
    QCOMPARE(modals.seen().at(1).className, QString("View_Gate"));
    QCOMPARE(modals.seen().at(2).className, QString("Upgrade"));
    QCOMPARE(modals.seen().at(2).title, QString("固件升级"));
    // The routing edit went out the title bar's way to the link.
    QCOMPARE(writes->count(), 1);
    QCOMPARE(writes->at(0).at(1).toByteArray(), AllData::GetFrame(AllData::CmdRoute, 0));
}

// --- transfers ----------------------------------------------------------------------------------

void TestMenuTitle::everyStartNeedsALink_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("entry");
    QTest::newRow("recall") << "调用"
                            << "";
    QTest::newRow("store") << "保存"
                           << "";
    QTest::newRow("mode file in") << "scene"
                                  << "导入";
    QTest::newRow("mode file out") << "scene"
                                   << "导出";
    QTest::newRow("machine in") << "settings"
                                << "整机导入";
    QTest::newRow("machine out") << "settings"
                                 << "整机导出";
}

void TestMenuTitle::everyStartNeedsALink()
{
    QFETCH(QString, menu);
    QFETCH(QString, entry);
    QAction *action = menu == "scene"      ? sceneEntry(entry)
                      : menu == "settings" ? settingsEntry(entry)
                                           : modeEntry(menu, 2);
    QVERIFY(action);
    const int mode = AllData::ModeNo;
    ModalHandler modals;
    modals.accept();
    action->trigger();
    QVERIFY(modals.waitDone());
    QCOMPARE(modals.seen().size(), 1); // no file dialog either
    QCOMPARE(modals.last().text, QString("请连接到设备"));
    QCOMPARE(modals.last().title, QString("错误"));
    QCOMPARE(writes->count(), 0);
    QCOMPARE(overlay->count(), 0);
    QCOMPARE(AllData::ModeNo, mode);
    QVERIFY(title->transfer()->isIdle());
}

void TestMenuTitle::recallAndStoreOverTheNetwork()
{
    // Without an open USB link the recall takes the network's single request.
    CommunicationThread::linkActive = true;
    modeEntry("调用", 3)->trigger();
    QCOMPARE(AllData::ModeNo, 3);
    QCOMPARE(writes->count(), 1);
    QCOMPARE(writes->at(0).at(0).toByteArray(), flag(0xF7));
    QCOMPARE(writes->at(0).at(1).toByteArray(), AllData::PackFrame(2, hex("F703")));
    QCOMPARE(overlay->at(0).at(0).toString(), QString("模式调用中，请稍等！"));
    QVERIFY(title->transfer()->isRunning(TransferState::Recall));
    QCOMPARE(title->transfer()->mode(), 3);

    modeEntry("保存", 5)->trigger();
    QCOMPARE(writes->count(), 2);
    QCOMPARE(writes->at(1).at(0).toByteArray(), flag(0xFB));
    QCOMPARE(writes->at(1).at(1).toByteArray(), AllData::PackFrame(2, hex("FB05")));
    QCOMPARE(overlay->count(), 1); // storing shows no overlay
    QCOMPARE(AllData::ModeNo, 3);  // nor changes the current mode
    // Both answers are awaited: the store does not end the recall, nor a later transfer the store.
    QVERIFY(title->transfer()->storePending());
    QVERIFY(title->transfer()->isRunning(TransferState::Recall));
    settingsEntry("整机导出")->trigger();
    QVERIFY(title->transfer()->isRunning(TransferState::Export));
    QVERIFY(title->transfer()->storePending());
}

void TestMenuTitle::saveModeFileWritesTheModel()
{
    CommunicationThread::linkActive = true;
    AllData::ChOUT[2].Vol = 71;
    const QString path = dir.filePath("mode.nv");
    ModalHandler modals;
    modals.chooseFile(path).accept();
    sceneEntry("导出")->trigger();
    QVERIFY(modals.waitDone());
    QCOMPARE(modals.seen().at(0).title, QString("保存数据"));
    QCOMPARE(modals.seen().at(0).filters, QStringList("Norvo Files(*.nv)"));
    QCOMPARE(modals.last().text, QString("数据保存完成!"));
    QCOMPARE(readFile(path), AllData::SaveModeData());
    QCOMPARE(readFile(path).size(), 1193);
    QCOMPARE(writes->count(), 0);
}

// A device may have sent values outside their codings; the file would load nowhere.
void TestMenuTitle::saveModeFileRefusesValuesOutOfRange()
{
    CommunicationThread::linkActive = true;
    AllData::ChOUT[2].Vol = 81;
    ModalHandler modals;
    modals.accept();
    sceneEntry("导出")->trigger();
    QVERIFY(modals.waitDone());
    QCOMPARE(modals.seen().size(), 1); // no save dialog
    QCOMPARE(modals.last().text, QString("数据出错"));
}

void TestMenuTitle::saveModeFileFailureSaysSo()
{
    CommunicationThread::linkActive = true;
    // The folder is gone by the time the file is written.
    const QString path = dir.filePath("gone/mode.nv");
    ModalHandler modals;
    modals.custom(forceFile(path)).accept();
    sceneEntry("导出")->trigger();
    QVERIFY(modals.waitDone());
    QCOMPARE(modals.last().text, QString("数据出错"));
    QCOMPARE(modals.last().title, QString("错误！"));
}

void TestMenuTitle::badModeFileChangesNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    const QByteArray record = sampleRecord(0);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one short") << record.left(1192);
    QTest::newRow("one long") << record + 'x';
    QTest::newRow("a machine file") << record.leftJustified(7182, 'x');
    // The right size, but filled with noise: volumes past 80, cut-offs far above 20 kHz, types
    // that name no filter.
    QTest::newRow("random bytes") << randomBytes(1193, 1193);
    QByteArray loud = record;
    loud[1103] = char(245); // CH8's volume
    QTest::newRow("one volume out of range") << loud;
}

void TestMenuTitle::badModeFileChangesNothing()
{
    QFETCH(QByteArray, content);
    CommunicationThread::linkActive = true;
    const QString path = dir.filePath("bad.nv");
    QVERIFY(writeFile(path, content));
    AllData::PcData = "kept";
    const QByteArray model = AllData::SaveModeData();
    QSignalSpy refreshed(title.get(), &MenuTitle::refreshData);
    ModalHandler modals;
    modals.chooseFile(path).accept();
    sceneEntry("导入")->trigger();
    QVERIFY(modals.waitDone());
    QCOMPARE(modals.last().title, QString("错误！"));
    QCOMPARE(modals.last().text, QString("数据出错"));
    QCOMPARE(writes->count(), 0);
    QCOMPARE(overlay->count(), 0);
    QCOMPARE(refreshed.count(), 0);
    QCOMPARE(AllData::SaveModeData(), model);
    QCOMPARE(AllData::PcData, QByteArray("kept"));
    QVERIFY(title->transfer()->isIdle());
}

void TestMenuTitle::goodModeFileLoadsAndStartsTheDownload()
{
    CommunicationThread::linkActive = true;
    const QByteArray record = sampleRecord(0);
    const QString path = dir.filePath("good.nv");
    QVERIFY(writeFile(path, record));
    QSignalSpy refreshed(title.get(), &MenuTitle::refreshData);
    ModalHandler modals;
    modals.chooseFile(path);
    sceneEntry("导入")->trigger();
    QVERIFY(modals.waitDone());
    QCOMPARE(modals.seen().size(), 1);
    QCOMPARE(AllData::ChOUT[0].Vol, 33);
    QCOMPARE(AllData::SaveModeData(), record);
    QCOMPARE(refreshed.count(), 1);
    QCOMPARE(writes->count(), 1);
    QCOMPARE(writes->at(0).at(0).toByteArray(), flag(0xFD));
    QCOMPARE(writes->at(0).at(1).toByteArray(),
             AllData::PackFrame(59, hex("FD00") + record.left(57)));
    QCOMPARE(AllData::PcData, record.mid(57));
    QCOMPARE(overlay->at(0).at(0).toString(), QString("数据下载中，请稍等！"));
    QVERIFY(title->transfer()->isRunning(TransferState::Download));
}

void TestMenuTitle::badMachineFileSendsNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    const QByteArray good = machineFile();
    QTest::newRow("one short") << good.left(7181);
    QTest::newRow("one long") << good + "x";
    QByteArray noHeads = good;
    for (int i = 0; i < 6; ++i)
        noHeads[i * 1197] = 'x';
    QTest::newRow("no heads") << noHeads;
    QByteArray lastMissing = good;
    lastMissing[5 * 1197 + 2] = 0;
    QTest::newRow("last head broken") << lastMissing;
    // Six heads, but the fourth one byte later than its place.
    QByteArray shifted = good;
    shifted.remove(3 * 1197, 1);
    shifted.insert(3 * 1197 + 3, 'z');
    QTest::newRow("head out of place") << shifted;
    QByteArray noise = good;
    for (int i = 0; i < 6; ++i)
        noise.replace(i * 1197 + 4, 1193, randomBytes(1193, quint32(i + 1)));
    QTest::newRow("random records") << noise;
    // The last field of a late record: every mode is checked before the first one is sent.
    QTest::newRow("fifth record, CH8 delay 961")
        << withRecord(good, 4, [] { AllData::ChOUT[7].Delay = 961; });
    QTest::newRow("fifth record, CH3 high-cut type 0")
        << withRecord(good, 4, [] { AllData::ChOUT[2].HCutType = 0; });
}

void TestMenuTitle::badMachineFileSendsNothing()
{
    QFETCH(QByteArray, content);
    CommunicationThread::linkActive = true;
    const QString path = dir.filePath("bad.allnv");
    QVERIFY(writeFile(path, content));
    AllData::ModeData[2] = "kept";
    AllData::PcData = "kept";
    AllData::ChOUT[1].Vol = 12;
    const QByteArray model = AllData::SaveModeData();
    QSignalSpy refreshed(title.get(), &MenuTitle::refreshData);
    ModalHandler modals;
    modals.chooseFile(path).accept();
    settingsEntry("整机导入")->trigger();
    QVERIFY(modals.waitDone());
    QCOMPARE(modals.seen().at(0).filters, QStringList("Norvo Files(*.allnv)"));
    QCOMPARE(modals.last().title, QString("错误！"));
    QCOMPARE(modals.last().text, QString("数据出错"));
    QCOMPARE(writes->count(), 0);
    QCOMPARE(overlay->count(), 0);
    QCOMPARE(refreshed.count(), 0);
    QCOMPARE(AllData::SaveModeData(), model);
    QCOMPARE(AllData::ModeData[2], QByteArray("kept"));
    QCOMPARE(AllData::PcData, QByteArray("kept"));
    QVERIFY(title->transfer()->isIdle());
}

void TestMenuTitle::linkDropDuringFileChoiceChangesNothing_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("mode file") << "导入" << sampleRecord(0);
    QTest::newRow("machine file") << "整机导入" << machineFile();
}

void TestMenuTitle::linkDropDuringFileChoiceChangesNothing()
{
    QFETCH(QString, entry);
    QFETCH(QByteArray, content);
    CommunicationThread::linkActive = true;
    const QString path = dir.filePath(entry == "导入" ? "drop.nv" : "drop.allnv");
    QVERIFY(writeFile(path, content));
    AllData::PcData = "kept";
    AllData::ModeData[1] = "kept";
    const QByteArray model = AllData::SaveModeData();
    QSignalSpy refreshed(title.get(), &MenuTitle::refreshData);
    ModalHandler modals;
    modals.custom(chooseAfterLinkDrop(path)).accept();
    (entry == "导入" ? sceneEntry(entry) : settingsEntry(entry))->trigger();
    QVERIFY(modals.waitDone());
    QCOMPARE(modals.seen().size(), 2);
    QCOMPARE(modals.last().title, QString("错误"));
    QCOMPARE(modals.last().text, QString("请连接到设备"));
    QCOMPARE(writes->count(), 0);
    QCOMPARE(overlay->count(), 0);
    QCOMPARE(refreshed.count(), 0);
    QCOMPARE(AllData::SaveModeData(), model);
    QCOMPARE(AllData::PcData, QByteArray("kept"));
    QCOMPARE(AllData::ModeData[1], QByteArray("kept"));
    QVERIFY(title->transfer()->isIdle());
}

void TestMenuTitle::importWalksTheModesInFileOrder_data()
{
    QTest::addColumn<int>("differs"); // the mode that reads back otherwise than the file, or -1
    QTest::newRow("the device holds the file") << -1;
    // An extra acknowledgement hid a lost packet: the device kept its old mode 6.
    QTest::newRow("the last mode was not stored") << 5;
    QTest::newRow("the first mode was not stored") << 0;
}

void TestMenuTitle::importWalksTheModesInFileOrder()
{
    QFETCH(int, differs);
    CommunicationThread::linkActive = true;
    QByteArray records[6];
    for (int i = 0; i < 6; ++i)
        records[i] = taggedRecord(i);
    QByteArray file = machineFile();
    for (int i = 0; i < 6; ++i)
        file[i * 1197 + 3] = 0; // wrong index bytes keep the block order
    const QString path = dir.filePath("all.allnv");
    QVERIFY(writeFile(path, file));
    AllData::ModeNo = 2;
    const QByteArray model = AllData::SaveModeData();
    QSignalSpy finished(title->transfer(), &TransferState::finished);
    ModalHandler modals;
    modals.chooseFile(path);
    settingsEntry("整机导入")->trigger();
    QVERIFY(modals.waitDone());
    QCOMPARE(overlay->at(0).at(0).toString(), QString("数据下载中，请稍等！"));
    QCOMPARE(writes->count(), 1);
    QCOMPARE(writes->at(0).at(0).toByteArray(), flag(0xF1));
    QCOMPARE(writes->at(0).at(1).toByteArray(),
             AllData::PackFrame(59, hex("F10000") + records[0].left(56)));
    for (int i = 1; i < 6; ++i)
        QCOMPARE(AllData::ModeData[i], records[i]);

    // The dispatcher empties a mode's buffer packet by packet, then asks for the next mode.
    for (int mode = 0; mode < 5; ++mode) {
        AllData::ModeData[mode].clear();
        title->import_Batch_slot();
        QCOMPARE(writes->last().at(1).toByteArray(),
                 AllData::PackFrame(59, hex("F1") + char(mode + 1) + char(0) +
                                            records[mode + 1].left(56)));
    }
    QCOMPARE(writes->count(), 6);
    AllData::ModeData[5].clear();

    // Every packet was acknowledged: the six stored modes are read back before anything is said.
    title->import_Batch_slot();
    QCOMPARE(overlay->count(), 2);
    QCOMPARE(overlay->last().at(0).toString(), QString("数据校验中，请稍等！"));
    QCOMPARE(finished.count(), 0);
    QVERIFY(modals.seen().size() == 1);
    modals.accept();
    for (int mode = 0; mode < 6; ++mode) {
        QCOMPARE(writes->count(), 7 + mode);
        QCOMPARE(writes->last().at(0).toByteArray(), flag(0xF3));
        QCOMPARE(writes->last().at(1).toByteArray(), AllData::PackFrame(3, hex("F3") + char(mode)));
        AllData::ModeData[mode] = mode == differs ? taggedRecord(9) : records[mode];
        title->export_Full_slot();
    }
    QVERIFY(modals.waitDone());
    QCOMPARE(modals.last().text,
             differs < 0 ? QString("整机模式导入完成") : QString("导入未完成，请重新导入！"));
    QCOMPARE(overlayHidden->count(), 1);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).value<TransferState::Kind>(), TransferState::ImportCheck);
    // The model still shows the device's setting, not the file's first mode.
    QCOMPARE(AllData::SaveModeData(), model);
    QCOMPARE(AllData::ModeNo, 2);

    // A late acknowledgement or record starts nothing.
    title->import_Batch_slot();
    title->export_Full_slot();
    QCOMPARE(writes->count(), 12);
    QVERIFY(modals.unexpected().isEmpty());
}

void TestMenuTitle::exportCollectsSixModesAndWritesTheFile_data()
{
    QTest::addColumn<int>("differs"); // the mode the second read finds otherwise, or -1
    QTest::newRow("both reads agree") << -1;
    // An extra answer and a lost request balance: mode 6 was given mode 5's record.
    QTest::newRow("the second read differs") << 5;
}

// Over the network the records name no mode: the six are read twice, and only two equal reads
// make a file.
void TestMenuTitle::exportCollectsSixModesAndWritesTheFile()
{
    QFETCH(int, differs);
    CommunicationThread::linkActive = true;
    AllData::ModeNo = 4;
    AllData::ModeData[3] = "stale";
    settingsEntry("整机导出")->trigger();
    QCOMPARE(overlay->at(0).at(0).toString(), QString("数据导出中，请稍等！"));
    QCOMPARE(writes->count(), 1);
    QCOMPARE(writes->at(0).at(0).toByteArray(), flag(0xF3));
    QCOMPARE(writes->at(0).at(1).toByteArray(), AllData::PackFrame(3, hex("F300")));
    QVERIFY(AllData::ModeData[3].isEmpty());

    const QByteArray file = machineFile();
    for (int mode = 0; mode < 6; ++mode) {
        AllData::ModeData[mode] = file.mid(mode * 1197 + 4, 1193);
        title->export_Full_slot();
        QCOMPARE(writes->last().at(1).toByteArray(),
                 AllData::PackFrame(3, hex("F3") + char((mode + 1) % 6)));
    }
    QCOMPARE(AllData::ModeNo, 4); // the device's mode is not the export's position
    QCOMPARE(overlayHidden->count(), 0);

    const QString path = dir.filePath(QStringLiteral("out%1.allnv").arg(differs));
    ModalHandler modals;
    if (differs < 0)
        modals.chooseFile(path).accept();
    else
        modals.accept();
    for (int mode = 0; mode < 6; ++mode) {
        AllData::ModeData[mode] = file.mid((mode == differs ? mode - 1 : mode) * 1197 + 4, 1193);
        title->export_Full_slot();
    }
    QVERIFY(modals.waitDone());
    if (differs < 0) {
        QCOMPARE(modals.seen().at(0).filters, QStringList("Norvo Files(*.allnv)"));
        QCOMPARE(modals.last().text, QString("数据保存完成!"));
        QCOMPARE(readFile(path), file);
    } else {
        QCOMPARE(modals.seen().size(), 1); // no save dialog
        QCOMPARE(modals.last().text, QString("数据出错"));
        QVERIFY(!QFileInfo::exists(path));
    }
    QCOMPARE(overlayHidden->count(), 1);
    QCOMPARE(AllData::ModeNo, 4);
    QVERIFY(title->transfer()->isIdle());

    // A late duplicate reply neither asks again nor writes a second file.
    title->export_Full_slot();
    title->export_Batch_slot();
    QCOMPARE(writes->count(), 12);
    QVERIFY(modals.unexpected().isEmpty());
}

void TestMenuTitle::exportWithABadRecordWritesNothing_data()
{
    QTest::addColumn<QByteArray>("record"); // what the device sent for mode 2
    QTest::newRow("short record") << taggedRecord(1).left(1169);
    QByteArray loud = taggedRecord(1);
    loud[1103] = char(81); // CH8's volume
    // The imports would refuse the file.
    QTest::newRow("value out of range") << loud;
}

void TestMenuTitle::exportWithABadRecordWritesNothing()
{
    QFETCH(QByteArray, record);
    CommunicationThread::linkActive = true;
    settingsEntry("整机导出")->trigger();
    AllData::ModeData[0] = taggedRecord(0);
    title->export_Full_slot();
    AllData::ModeData[1] = record;
    ModalHandler modals;
    modals.accept();
    title->export_Full_slot();
    QVERIFY(modals.waitDone());
    QCOMPARE(modals.seen().size(), 1); // no save dialog
    QCOMPARE(modals.last().text, QString("数据出错"));
    QCOMPARE(writes->count(), 2);
    QCOMPARE(overlayHidden->count(), 1);
    QVERIFY(title->transfer()->isIdle());
}

void TestMenuTitle::exportWriteFailureSaysSo()
{
    CommunicationThread::linkActive = true;
    settingsEntry("整机导出")->trigger();
    const QString path = dir.filePath("gone/out.allnv");
    ModalHandler modals;
    modals.custom(forceFile(path)).accept();
    // Read twice over the network, the same both times.
    for (int mode = 0; mode < 12; ++mode) {
        AllData::ModeData[mode % 6] = taggedRecord(mode % 6);
        title->export_Full_slot();
    }
    QVERIFY(modals.waitDone());
    QCOMPARE(modals.last().text, QString("数据出错"));
    QVERIFY(!QFileInfo::exists(path));
}

void TestMenuTitle::savedFileKeepsItsType_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("导出, bare name") << "导出"
                                     << "mode1"
                                     << "mode1.nv";
    QTest::newRow("导出, with .nv") << "导出"
                                    << "mode1.nv"
                                    << "mode1.nv";
    QTest::newRow("整机导出, bare name") << "整机导出"
                                         << "whole1"
                                         << "whole1.allnv";
    QTest::newRow("整机导出, with .allnv") << "整机导出"
                                           << "whole1.allnv"
                                           << "whole1.allnv";
    QTest::newRow("整机导出, with .ALLNV") << "整机导出"
                                           << "whole1.ALLNV"
                                           << "whole1.ALLNV";
    QTest::newRow("导出, with .NV") << "导出"
                                    << "mode1.NV"
                                    << "mode1.NV";
    // A dot in the name is no extension of this kind: Qt's dialog would add none.
    for (const char *entry : {"导出", "整机导出"}) {
        const QString extension = entry == QByteArray("导出") ? ".nv" : ".allnv";
        for (const QString typed : {"car.v2", "audi.a4"})
            QTest::addRow("%s, %s", entry, qPrintable(typed))
                << QString::fromUtf8(entry) << typed << typed + extension;
    }
    QTest::newRow("整机导出, with the one-mode .nv") << "整机导出"
                                                     << "whole1.nv"
                                                     << "whole1.nv.allnv";
    // Windows drops the last dot of a name, which would leave the file without an extension.
    QTest::newRow("导出, ending in a dot") << "导出"
                                           << "mode1."
                                           << "mode1.nv";
}

// A file saved under a bare name must still show in the open dialog's filter of its kind.
void TestMenuTitle::savedFileKeepsItsType()
{
    QFETCH(QString, entry);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    ModalHandler modals;
    modals.chooseFile(folder.filePath(typed)).accept();
    const QByteArray content = runExport(entry);
    QVERIFY(modals.waitDone());
    QCOMPARE(modals.seen().size(), 2);
    QCOMPARE(modals.last().text, QString("数据保存完成!"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList(written));
    QCOMPARE(readFile(folder.filePath(written)), content);
    QVERIFY(modals.unexpected().isEmpty());
}

void TestMenuTitle::replacingAsksAboutTheFileWritten_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("existing");
    QTest::addColumn<bool>("replace");
    QTest::newRow("导出, replaced") << "导出"
                                    << "mode1.nv" << true;
    QTest::newRow("导出, kept") << "导出"
                                << "mode1.nv" << false;
    QTest::newRow("整机导出, replaced") << "整机导出"
                                        << "whole1.allnv" << true;
    QTest::newRow("整机导出, kept") << "整机导出"
                                    << "whole1.allnv" << false;
    // "car.v2" typed: the file written is "car.v2.nv".
    QTest::newRow("导出, car.v2 replaced") << "导出"
                                           << "car.v2.nv" << true;
    QTest::newRow("导出, car.v2 kept") << "导出"
                                       << "car.v2.nv" << false;
    QTest::newRow("整机导出, audi.a4 replaced") << "整机导出"
                                                << "audi.a4.allnv" << true;
    QTest::newRow("整机导出, audi.a4 kept") << "整机导出"
                                            << "audi.a4.allnv" << false;
}

// The bare name typed is not the file written: the question must be about the file with its
// extension, which is the one a save would overwrite.
void TestMenuTitle::replacingAsksAboutTheFileWritten()
{
    QFETCH(QString, entry);
    QFETCH(QString, existing);
    QFETCH(bool, replace);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(existing);
    const QByteArray old("the export of last week");
    QVERIFY(writeFile(path, old));
    bool stayedOpen = false;
    ModalHandler modals;
    modals.custom(typeAndSave(folder.path(), QFileInfo(existing).completeBaseName(), &stayedOpen));
    if (replace)
        modals.accept().accept(); // "Yes", then the message that the file is saved
    else
        modals.reject(); // "No": the dialog waits for another name
    const QByteArray content = runExport(entry);
    QVERIFY(modals.waitDone());
    QVERIFY(modals.unexpected().isEmpty());
    QVERIFY(modals.seen().size() >= 2);
    QCOMPARE(modals.seen().at(1).className, QString("QMessageBox"));
    QVERIFY2(modals.seen().at(1).text.startsWith(existing + QLatin1Char(' ')),
             qPrintable(modals.seen().at(1).text));
    QCOMPARE(stayedOpen, !replace);
    if (replace) {
        QCOMPARE(modals.seen().size(), 3);
        QCOMPARE(modals.last().text, QString("数据保存完成!"));
        QCOMPARE(readFile(path), content);
    } else {
        QCOMPARE(modals.seen().size(), 2);
        QCOMPARE(readFile(path), old);
    }
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList(existing));
}

void TestMenuTitle::typedFolderIsOpened_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("folder");
    for (const char *entry : {"导出", "整机导出"}) {
        for (const char *folder : {"older", "car.v2"})
            QTest::addRow("%s, %s", entry, folder)
                << QString::fromUtf8(entry) << QString::fromLatin1(folder);
    }
}

// A folder's name typed into the save dialog opens the folder, whatever its name looks like;
// nothing is written.
void TestMenuTitle::typedFolderIsOpened()
{
    QFETCH(QString, entry);
    QFETCH(QString, folder);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    QVERIFY(QDir(base.path()).mkdir(folder));
    bool stayedOpen = false;
    QString shown;
    ModalHandler modals;
    modals.custom(typeAndSave(base.path(), folder, &stayedOpen, &shown));
    runExport(entry);
    QVERIFY(modals.waitDone());
    QVERIFY(modals.unexpected().isEmpty());
    QCOMPARE(modals.seen().size(), 1);
    QVERIFY(stayedOpen);
    QCOMPARE(shown, QDir(base.filePath(folder)).absolutePath());
    QCOMPARE(QDir(base.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList(folder));
    QVERIFY(QDir(base.filePath(folder)).isEmpty());
}

void TestMenuTitle::stalledTransferEndsWithAMessage_data()
{
    QTest::addColumn<QString>("transfer");
    QTest::addColumn<QStringList>("texts");
    const QString noReply = QStringLiteral("设备未响应，请检查相应的接口！");
    QTest::newRow("recall") << "recall" << QStringList{noReply};
    // A download that stops half-way has written part of a mode into the device.
    QTest::newRow("download") << "download"
                              << QStringList{noReply, QStringLiteral("导入未完成，请重新导入！")};
}

void TestMenuTitle::stalledTransferEndsWithAMessage()
{
    QFETCH(QString, transfer);
    QFETCH(QStringList, texts);
    CommunicationThread::linkActive = true;
    if (transfer == "recall") {
        modeEntry("调用", 1)->trigger();
    } else {
        const QString path = dir.filePath("stall.nv");
        QVERIFY(writeFile(path, sampleRecord(0)));
        ModalHandler choosing;
        choosing.chooseFile(path);
        sceneEntry("导入")->trigger();
        QVERIFY(choosing.waitDone());
    }
    QVERIFY(!title->transfer()->isIdle());
    ModalHandler modals;
    for (int i = 0; i < texts.size(); ++i)
        modals.accept();
    QVERIFY(modals.waitDone(TransferState::StallMs * 6));
    QStringList shown;
    for (const ModalHandler::Seen &seen : modals.seen())
        shown << seen.text;
    QCOMPARE(shown, texts);
    QCOMPARE(overlayHidden->count(), 1);
    QVERIFY(title->transfer()->isIdle());
}

void TestMenuTitle::bothLinksReachTheAmplifier()
{
    SimLink link;
    QSignalSpy checkouts(link.worker(), &CommunicationThread::CommunicationCheckout);
    auto *types = title->findChild<QToolButton *>("toolButton_connectType")->menu();
    auto *connectButton = title->findChild<QToolButton *>("toolButton_connect");

    // WIFI: the connect button opens the network link to the simulator's loopback port.
    types->actions().at(1)->trigger();
    QTest::mouseClick(connectButton, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !checkouts.isEmpty(); }, 60000));
    QCOMPARE(checkouts.at(0).at(0).toInt(), 3);
    QCOMPARE(link.worker()->getLinkType(), 2);
    modeEntry("调用", 4)->trigger();
    QVERIFY(link.waitFrames(1));
    QCOMPARE(link.frames().at(0), AllData::PackFrame(2, hex("F704")));
    title->transfer()->reset();
    link.close();
    link.clearFrames();

    // USB: recall and export ask for packet 0 of their mode.
    types->actions().at(0)->trigger();
    QTest::mouseClick(connectButton, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return checkouts.size() > 1; }, 60000));
    QCOMPARE(checkouts.at(1).at(0).toInt(), 3);
    modeEntry("调用", 2)->trigger();
    QVERIFY(link.waitFrames(1));
    QCOMPARE(link.frames().at(0), AllData::GetFrame(AllData::CmdRecallPacket, 2, 0));
    settingsEntry("整机导出")->trigger();
    QVERIFY(link.waitFrames(2));
    QCOMPARE(link.frames().at(1), AllData::GetFrame(AllData::CmdModeReadPacket, 0, 0));
    QVERIFY(title->transfer()->isRunning(TransferState::Export));
    title->transfer()->reset();
    link.close();
}

// The title bar hands the download its file; the session compares the device's setting read at
// the end with it. A device that acknowledges every packet and stores none holds its own setting
// still, so the download is unfinished, however well each packet went. The whole window, since
// the title bar starts the download and the window's session ends it.
void TestMenuTitle::downloadIsCheckedAgainstTheFile()
{
    SimLink link;
    MainWindow window;
    // A busy machine stretches the program's own work, not the device's answers.
    for (const char *guard : {"watchdogTimer", "transferStallTimer"}) {
        auto *timer = window.findChild<QTimer *>(QLatin1String(guard));
        QVERIFY(timer);
        timer->setInterval(300000);
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    findAction(menuOf(&window, "toolButton_connectType"), QStringLiteral("WIFI"))->trigger();
    ModalHandler connecting;
    connecting.accept();
    QTest::mouseClick(window.findChild<QToolButton *>("toolButton_connect"), Qt::LeftButton);
    QVERIFY(connecting.waitDone(600000));
    QCOMPARE(connecting.last().text, QString("数据更新完成"));

    const QString path = dir.filePath("kept.nv");
    const QByteArray file = sampleRecord(0);
    QVERIFY(writeFile(path, file));
    const QByteArray held = link.sim().state().current.encode();
    QVERIFY(!held.startsWith(file));
    link.sim().faults().ackWithoutStoring = true;
    link.clearFrames();
    ModalHandler loading;
    loading.chooseFile(path).accept();
    menuEntry(&window, "toolButton_scene", QStringLiteral("导入"))->trigger();
    QVERIFY(loading.waitDone(600000));
    QCOMPARE(loading.last().text, QString("导入未完成，请重新导入！"));
    QVERIFY(loading.unexpected().isEmpty());
    // Every packet went out and was acknowledged; the device holds what it held.
    int packets = 0;
    for (const QByteArray &frame : link.frames())
        packets += frame.size() > 4 && quint8(frame.at(4)) == 0xFD ? 1 : 0;
    QCOMPARE(packets, 21);
    QVERIFY(link.sim().state().current.encode() == held);
    link.close();
}

QTEST_MAIN(TestMenuTitle)
#include "tst_menutitle.moc"
