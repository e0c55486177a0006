/*
 * Runs the title bar: it turns clicks and menu choices into signals for the main window, frames
 * for the link worker, or dialogs built on first use. Frames leave through CommunicationWrite, and
 * the dialogs for routing and the noise gate send theirs the same way. One transfer state, created
 * here and shared with the session, is cleared when a connection starts or ends, and a stall
 * reported by it lifts the overlay before the user is told. A language change comes back as
 * retranslateMenus, which rebuilds the translated menus, so their actions are replaced while the
 * action groups stay.
 */
#include "menutitle.h"
#include "ui_menutitle.h"

#include "alldata.h"
#include "communicationfactory.h"
#include "communicationthread.h"
#include "configfile.h"
#include "linksettings.h"
#include "promptdialog.h"
#include "routesetting.h"
#include "transferstate.h"
#include "upgrade.h"
#include "view_gate.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QTranslator>

using communication::CommunicationThread;

namespace {

// Run-time texts share one translation context.
QString label(const char *text)
{
    // Falls back to the given source text when the installed translators do not know it.
    return QCoreApplication::translate("QLabel", text);
}

// Used while a link is up. Setting an empty style sheet on the button takes this look off again.
const char ConnectedLook[] =
    "QToolButton{background-color: rgb(0, 128, 0); border: 1px solid rgb(220, 220, 220); "
    "color: rgb(220, 220, 220); border-radius: 2px; padding: 0px;}"
    "QToolButton:hover{background-color: rgb(82, 84, 144);}"
    "QToolButton:pressed{background-color: rgb(49, 49, 117);}";

// Reads the worker's flag afresh on each call, so two calls in one method can differ if events ran
// between them.
bool linkUp()
{
    return CommunicationThread::linkActive;
}

} // namespace

MenuTitle::MenuTitle(QWidget *parent) : QWidget(parent), ui(new Ui::MenuTitle)
{
    ui->setupUi(this);
    ui->label_Versions->setText(QStringLiteral("VELTRA") + QStringLiteral("_2.7"));

    // The numbers are the codes MainWindow::windowChange switches on: 0 minimises, 1 toggles
    // maximised, 2 closes.
    connect(ui->pushButton_Min, &QPushButton::clicked, this, [this] { emit windowChange(0); });
    connect(ui->pushButton_Max, &QPushButton::clicked, this, [this] { emit windowChange(1); });
    connect(ui->pushButton_Close, &QPushButton::clicked, this, [this] { emit windowChange(2); });

    // The groups live as long as the title bar, while the actions in them are replaced at each
    // menu rebuild. They must exist before retranslateMenus fills them at the end of this
    // constructor.
    saveGroup = new QActionGroup(this);
    loadGroup = new QActionGroup(this);
    languageGroup = new QActionGroup(this);
    saveGroup->setExclusive(true);
    loadGroup->setExclusive(true);
    languageGroup->setExclusive(true);
    // triggered fires when the user picks an entry, not on setChecked. That is why markCurrentMode
    // can move the tick without loading or saving a mode.
    connect(loadGroup, &QActionGroup::triggered, this, &MenuTitle::LoadMode);
    connect(saveGroup, &QActionGroup::triggered, this, &MenuTitle::SaveMode);
    connect(languageGroup, &QActionGroup::triggered, this, &MenuTitle::changeLanguage);

    // The title bar makes its own connections to the worker, so whoever places it must not connect
    // CommunicationWrite again.
    QObject *worker = CommunicationThread::getInstance();
    connect(this, SIGNAL(CommunicationWrite(QByteArray, QByteArray)), worker,
            SLOT(WriteData(QByteArray, QByteArray)));
    connect(this, SIGNAL(CommunicationStart(int)), worker, SLOT(UsbNetInit(int)));

    qtCatalogue = new QTranslator(this);
    qtCatalogueFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);

    transferState = new TransferState(this);
    // A stall can come at any time during a transfer; the handler takes the kind as an int and
    // decides what to undo.
    connect(transferState, &TransferState::stalled, this,
            [this](TransferState::Kind kind) { onTransferStalled(kind); });

    buildConnectTypeMenu();
    // 0 is USB and 1 is WIFI, the same numbers setConnectType takes.
    connectType = 0;

    // The menus exist from the start, whether or not a translation is ever loaded.
    retranslateMenus();
}

MenuTitle::~MenuTitle()
{
    delete ui;
}

void MenuTitle::setTranslator(QTranslator *newTranslator, int language)
{
    // The pointer is kept, not owned. changeLanguage loads new catalogues into this same object,
    // so it has to stay valid as long as the user can switch languages.
    translator = newTranslator;
    AllData::LanguageIndex = language;
    // Installed while still empty, it announces nothing; the load below posts the one language
    // change, which Qt merges with any other still waiting.
    if (!qtCatalogueInstalled) {
        QCoreApplication::installTranslator(qtCatalogue); // false while empty, yet installed
        qtCatalogueInstalled = true;
    }
    // Language 0 is Chinese and 1 is English, here and in AllData::LanguageIndex.
    loadQtCatalogue(language);
}

void MenuTitle::setQtCatalogueFolder(const QString &folder)
{
    // Loads nothing by itself; the folder counts from the next load, so set it before
    // setTranslator or a language switch.
    qtCatalogueFolder = folder;
}

void MenuTitle::loadQtCatalogue(int language)
{
    // Qt's file dialogs and standard buttons take their texts from Qt's own catalogue, which the
    // program's does not cover. The English one holds no texts: loading it, or failing to, empties
    // what the Chinese one had put in, and English is what Qt shows without a catalogue.
    const bool english = language == 1;
    const QString name = english ? QStringLiteral("qtbase_en") : QStringLiteral("qtbase_zh_CN");
    // A failed load leaves the translator empty. That is the wanted result for English, so the
    // warning is limited to the Chinese catalogue.
    if (!qtCatalogue->load(name, qtCatalogueFolder) && !english)
        qWarning("Qt's catalogue %s.qm is not in %s: Qt's own dialogs stay in English",
                 qPrintable(name), qPrintable(QDir::toNativeSeparators(qtCatalogueFolder)));
}

void MenuTitle::retranslateMenus()
{
    // The menus are rebuilt first, because the ticks set next belong on the new actions. Those
    // ticks use setChecked and so do not start a language change or a mode change.
    buildSceneMenu();
    buildSettingsMenu();
    markCurrentMode();
    (AllData::LanguageIndex == 1 ? englishAction : chineseAction)->setChecked(true);

    // The button names what a click will do, so it reads disconnect while the link is up.
    ui->toolButton_connect->setText(label(linkUp() ? "断开" : "连接"));
    ui->toolButton_Route->setText(label("路由设置"));
    ui->toolButton_scene->setText(label("场景"));
    ui->toolButton_setting->setText(label("选项"));
    ui->toolButton_Reset->setText(label("恢复出厂设置"));

    // Dialogs that have not been opened yet are null and passed over.
    if (upgradeDialog) {
        upgradeDialog->setWindowTitle(label("固件升级"));
        upgradeDialog->translateUI();
    }
    if (gateDialog)
        gateDialog->translateUI();
    if (routeDialog)
        routeDialog->translateUI();
}

Upgrade *MenuTitle::upgrade()
{
    // The connections are made inside this branch, once per dialog. Made on each call, they would
    // deliver every progress value several times.
    if (!upgradeDialog) {
        upgradeDialog = new Upgrade(this);
        upgradeDialog->setTransferState(transferState);
        upgradeDialog->setWindowTitle(label("固件升级"));
        upgradeDialog->translateUI();
        connect(this, &MenuTitle::updataStaus, upgradeDialog, &Upgrade::updataStaus);
        // The dialog's busy text travels on through the title bar's own signal to the main
        // window's overlay.
        connect(upgradeDialog, &Upgrade::setdisable, this, &MenuTitle::setdisable);
    }
    return upgradeDialog;
}

RouteSetting *MenuTitle::route()
{
    // Opening the dialog again returns the same object, so its contents and connections last as
    // long as the title bar.
    if (!routeDialog) {
        routeDialog = new RouteSetting(this);
        routeDialog->translateUI();
        // The editing dialogs send their edits the title bar's way to the link worker.
        connect(routeDialog, &RouteSetting::CommunicationWrite, this,
                &MenuTitle::CommunicationWrite);
    }
    return routeDialog;
}

View_Gate *MenuTitle::gate()
{
    if (!gateDialog) {
        gateDialog = new View_Gate(this);
        connect(gateDialog, &View_Gate::CommunicationWrite, this, &MenuTitle::CommunicationWrite);
    }
    return gateDialog;
}

PromptDialog *MenuTitle::prompt()
{
    // The texts given here are only for construction; showMessage replaces them before the dialog
    // shows.
    if (!messageDialog)
        messageDialog = new PromptDialog(label("完成！"), label("模式保存完成！"), 1, this);
    return messageDialog;
}

void MenuTitle::buildSceneMenu()
{
    // A rebuild replaces the entries in their groups at once; the old menu goes later, since a
    // language choice rebuilds the menus from inside one of their own signals.
    for (QAction *&entry : loadActions) {
        // The entries are still null at the first build. Taken out of the group, an old action can
        // no longer hold the tick or trigger a load while its menu waits to be deleted.
        if (entry)
            loadGroup->removeAction(entry);
    }
    for (QAction *&entry : saveActions) {
        if (entry)
            saveGroup->removeAction(entry);
    }
    if (sceneMenu)
        sceneMenu->deleteLater();

    // The submenus and actions below become children of this menu, so the later deleteLater takes
    // them all along.
    sceneMenu = new QMenu(this);
    QMenu *load = sceneMenu->addMenu(label("调用"));
    for (int i = 0; i < AllData::ModeCount; ++i) {
        // The text counts from 1 and the data from 0: the entry shown with number 3 carries 2,
        // which is the form AllData::ModeNo has.
        loadActions[i] = load->addAction(label("模式%1").arg(i + 1));
        loadActions[i]->setCheckable(true);
        loadActions[i]->setData(i);
        loadGroup->addAction(loadActions[i]);
    }
    connect(sceneMenu->addAction(label("导入")), &QAction::triggered, this, &MenuTitle::LoadPC);
    QMenu *save = sceneMenu->addMenu(label("保存"));
    for (int i = 0; i < AllData::ModeCount; ++i) {
        saveActions[i] = save->addAction(label("模式%1").arg(i + 1));
        saveActions[i]->setCheckable(true);
        saveActions[i]->setData(i);
        saveGroup->addAction(saveActions[i]);
    }
    connect(sceneMenu->addAction(label("导出")), &QAction::triggered, this, &MenuTitle::SavePC);
    // The button shows the new menu but does not own it; the title bar stays its parent.
    ui->toolButton_scene->setMenu(sceneMenu);
}

void MenuTitle::buildSettingsMenu()
{
    // The loop works on copies of the two pointers, which is enough here because both are assigned
    // anew below.
    for (QAction *entry : {chineseAction, englishAction}) {
        if (entry)
            languageGroup->removeAction(entry);
    }
    if (settingsMenu)
        settingsMenu->deleteLater();

    settingsMenu = new QMenu(this);
    QMenu *language = settingsMenu->addMenu(label("语言"));
    chineseAction = language->addAction(label("中文"));
    englishAction = language->addAction(label("英文"));
    // Once both are in the exclusive group, ticking one language unticks the other.
    for (QAction *entry : {chineseAction, englishAction}) {
        entry->setCheckable(true);
        languageGroup->addAction(entry);
    }
    // These entries are commands without a tick, so they stay out of the group and are connected
    // one by one.
    connect(settingsMenu->addAction(label("固件升级")), &QAction::triggered, this,
            &MenuTitle::Updata);
    connect(settingsMenu->addAction(label("噪声门")), &QAction::triggered, this,
            &MenuTitle::Gate_Slot);
    connect(settingsMenu->addAction(label("整机导入")), &QAction::triggered, this,
            &MenuTitle::LoadAllPC);
    connect(settingsMenu->addAction(label("整机导出")), &QAction::triggered, this,
            &MenuTitle::SaveAllPC);
    ui->toolButton_setting->setMenu(settingsMenu);
}

void MenuTitle::buildConnectTypeMenu()
{
    // Built a single time, in the constructor: the two names are the same in both languages, so a
    // language change does not touch this menu.
    auto *menu = new QMenu(this);
    connect(menu->addAction(QStringLiteral("USB")), &QAction::triggered, this,
            [this] { setConnectType(0); });
    connect(menu->addAction(QStringLiteral("WIFI")), &QAction::triggered, this,
            [this] { setConnectType(1); });
    ui->toolButton_connectType->setMenu(menu);
}

void MenuTitle::markCurrentMode()
{
    const int mode = AllData::ModeNo;
    // A mode number outside the list leaves the ticks as they were; without the check it would
    // index past the action arrays.
    if (mode < 0 || mode >= AllData::ModeCount)
        return;
    loadActions[mode]->setChecked(true);
    saveActions[mode]->setChecked(true);
}

void MenuTitle::showConnected(const QString &text)
{
    // The colour follows the link flag and not the caller, so the flag must be set before this is
    // called for the button to turn green.
    ui->toolButton_connect->setStyleSheet(linkUp() ? QString::fromLatin1(ConnectedLook)
                                                   : QString());
    ui->toolButton_connect->setText(text);
}

void MenuTitle::showDisconnected()
{
    ui->toolButton_connect->setStyleSheet(QString());
    ui->toolButton_connect->setText(label("连接"));
    // Cleared before the dialog is reset and closed, so no transfer is left running when the next
    // connection starts.
    transferState->clear();
    // Without the dialog no upgrade can have been started.
    if (upgradeDialog) {
        upgradeDialog->resetState();
        upgradeDialog->close();
    }
}

QPushButton *MenuTitle::windowButton(int way) const
{
    switch (way) {
    case 0:
        return ui->pushButton_Min;
    case 1:
        return ui->pushButton_Max;
    case 2:
        return ui->pushButton_Close;
    default:
        // Callers must allow for null when they pass a code other than 0, 1 or 2.
        return nullptr;
    }
}

// --- connection, reset, dialogs ------------------------------------------------------------------

void MenuTitle::on_toolButton_connect_clicked()
{
    if (linkUp()) {
        // The button changes at once, before the session has finished taking the link down.
        ui->toolButton_connect->setText(label("连接"));
        ui->toolButton_connect->setStyleSheet(QString());
        transferState->clear();
        // The main window tells the device and closes the link.
        emit closeConnect();
        return;
    }
    // Whatever an earlier link left behind, this connection starts without a transfer (and so
    // without the upgrade flag).
    transferState->clear();
    // Raised before the attempt begins, so the overlay already keeps further clicks and keys away
    // while it runs. The session takes it down through its hideOverlay signal.
    emit setdisable(label("正在连接中"));
    if (connectType == 0)
        emit CommunicationStart(communication::LinkUsb);
    else if (connectType == 1)
        emit CommunicationStart(communication::LinkNet);
}

void MenuTitle::setConnectType(int type)
{
    // A type chosen while connected would no longer match the open link, so it is turned down and
    // the old choice stays.
    if (linkUp()) {
        showMessage("错误", "请先断开连接", PromptDialog::KindError);
        return;
    }
    connectType = type;
    if (type == 0)
        ui->toolButton_connectType->setText(QStringLiteral("USB"));
    else if (type == 1)
        ui->toolButton_connectType->setText(QStringLiteral("WIFI"));
}

void MenuTitle::on_toolButton_Reset_clicked()
{
    // requireLink has already told the user when it returns false.
    if (!requireLink())
        return;
    // Any answer but 1 returns before a frame is sent.
    if (showMessage("恢复出厂设置！", "是否恢复出厂设置？", PromptDialog::KindQuestion) != 1)
        return;
    send(AllData::FrameFlag(0xF9), AllData::GetFrame(AllData::CmdFactoryReset));
    emit setdisable(label("正在恢复出厂设置，请稍等！"));
}

void MenuTitle::on_toolButton_Route_clicked()
{
    route()->exec();
}

void MenuTitle::Gate_Slot()
{
    gate()->exec();
}

void MenuTitle::Updata()
{
    // upgrade() builds the dialog when needed, so the pointer used on the next line is not null.
    upgrade()->setWindowTitle(label("固件升级"));
    upgradeDialog->exec();
}

void MenuTitle::changeLanguage(QAction *action)
{
    // Any action other than the English one counts as Chinese.
    const int wanted = action == englishAction ? 1 : 0;
    // Picking the language already in use ends here, with no reload and no write to the settings
    // file.
    if (AllData::LanguageIndex == wanted)
        return;
    // Set before the load, because the rebuild of the menus reads it to choose which language gets
    // the tick.
    AllData::LanguageIndex = wanted;
    // Loading into the installed translator makes Qt announce the change to every window.
    if (translator) {
        const bool loaded = translator->load(wanted == 1 ? QStringLiteral(":/translations/en.qm")
                                                         : QStringLiteral(":/translations/ch.qm"));
        Q_UNUSED(loaded) // without the catalogue the source texts stay, as at a failed start
        loadQtCatalogue(wanted);
    }
    // Stored as "0" or "1" in the link settings file, also when no translator has been set.
    ConfigFile::writeValue(communication::LinkSettings::filePath(), QStringLiteral("language"),
                           QString::number(AllData::LanguageIndex));
}

// --- window dragging ----------------------------------------------------------------------------

void MenuTitle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragging = true;
    // Screen coordinates are needed because the bar moves with the window: a position inside the
    // bar would shift with every step of the drag.
    dragOrigin = event->globalPosition().toPoint();
    event->accept();
}

void MenuTitle::mouseMoveEvent(QMouseEvent *event)
{
    // The second test covers a release that never reached this widget; without a button held, the
    // window must not follow the mouse.
    if (!dragging || event->buttons() == Qt::NoButton)
        return;
    const QPoint now = event->globalPosition().toPoint();
    // Sends the step since the last move and then makes this point the new origin. From (300, 10)
    // to (305, 12) the step is (5, 2); with a fixed origin the steps would add up and the window
    // would run ahead of the mouse.
    emit titlePull(now - dragOrigin);
    dragOrigin = now;
}

void MenuTitle::mouseReleaseEvent(QMouseEvent *)
{
    dragging = false;
}

void MenuTitle::mouseDoubleClickEvent(QMouseEvent *)
{
    // Dragging is not started here, so moving the mouse during the second click does not pull the
    // window.
    emit windowChange(1);
}

// --- helpers ------------------------------------------------------------------------------------

bool MenuTitle::requireLink()
{
    // Meant as the first line of an action that needs the device: on false the user has been told,
    // and the caller just returns.
    if (linkUp())
        return true;
    showMessage("错误", "请连接到设备", PromptDialog::KindError);
    return false;
}

int MenuTitle::showMessage(const char *title, const char *text, int kind)
{
    PromptDialog *dialog = prompt();
    // Title and text are source strings that are translated here, so callers pass them
    // untranslated. One dialog serves all messages and exec() blocks until it is closed, so
    // messages raised one after another appear in turn.
    dialog->setPrompt(label(title), label(text), kind);
    return dialog->exec();
}

void MenuTitle::send(const QByteArray &flag, const QByteArray &frame)
{
    emit CommunicationWrite(flag, frame);
}

void MenuTitle::onTransferStalled(int kind)
{
    // Both upgrade stages put the dialog back to its start, so the upgrade can be tried again;
    // other kinds do not concern it.
    if ((kind == TransferState::UpgradeStart || kind == TransferState::Upgrade) && upgradeDialog)
        upgradeDialog->resetState();
    // The overlay goes first, because the message below blocks until it is closed and the window
    // would stay covered behind it.
    emit hidedisable();
    showMessage("错误！", "设备未响应，请检查相应的接口！", PromptDialog::KindError);
    // The text is null for kinds that need no further warning. The others get a second message
    // after the first is closed.
    if (const char *unfinished = TransferState::unfinishedText(TransferState::Kind(kind)))
        showMessage("错误！", unfinished, PromptDialog::KindError);
}

void MenuTitle::failTransfer()
{
    // Reset before the message, since its event loop lets replies in, and these must not meet a
    // transfer that has already failed.
    transferState->reset();
    emit hidedisable();
    showMessage("错误！", "数据出错", PromptDialog::KindError);
}
