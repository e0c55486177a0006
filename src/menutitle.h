#ifndef MENUTITLE_H
#define MENUTITLE_H

#include "transferstate.h"

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

namespace Ui {
class MenuTitle;
}

class QAction;
class QActionGroup;
class QMenu;
class QPushButton;
class QTranslator;
class PromptDialog;
class RouteSetting;
class Upgrade;
class View_Gate;

// The frameless main window's own title bar: logo and version, the connection type and connect
// button, the routing dialog, the scene menu (device modes and one-mode files), factory reset,
// the settings menu (language, firmware upgrade, noise gate, whole-machine files) and the window
// buttons. Dragging it moves the window, a double click maximises or restores it.
//
// The transfers its menus start run here up to their first frame; the main window's reply
// dispatcher carries them on and calls back into the step slots (export_Batch_slot,
// export_Full_slot, import_Batch_slot) when a mode is complete. Where a transfer stands is kept
// in transfer().
class MenuTitle : public QWidget
{
    Q_OBJECT

public:
    explicit MenuTitle(QWidget *parent = nullptr);
    ~MenuTitle() override;

    // The application's translator, which the language entries load; not owned. From here on
    // the title bar also keeps Qt's own catalogue (file dialogs, standard buttons) in the same
    // language.
    void setTranslator(QTranslator *translator, int language);
    // Where Qt's own catalogues are looked for; Qt's translations folder unless set. Takes effect
    // at the next setTranslator or language change.
    void setQtCatalogueFolder(const QString &folder);
    // Rebuilds the menus and sets every run-time text in the current language.
    void retranslateMenus();
    // Checks the device's current mode in both mode submenus.
    void markCurrentMode();
    void showConnected(const QString &text);
    void showDisconnected();
    // pushButton_Min, pushButton_Max or pushButton_Close for 0, 1, 2; null otherwise.
    QPushButton *windowButton(int way) const;

    TransferState *transfer() const { return transferState; }
    // The firmware upgrade dialog, built on first use.
    Upgrade *upgrade();

signals:
    void closeConnect();
    void windowChange(int way);
    void setdisable(const QString &Text);
    void hidedisable();
    void titlePull(const QPoint &pos);
    void refreshData();
    void updataStaus(int value);
    void CommunicationStart(int type);
    void CommunicationWrite(const QByteArray &flag, const QByteArray &frame);
    void LabelChange();

public slots:
    // The dispatcher calls these when the mode transfer()->mode() is complete: its record is in
    // AllData::ModeData (export), or all of it went out (import).
    void export_Batch_slot();
    void import_Batch_slot();
    void export_Full_slot();

private slots:
    void LoadMode(QAction *action);
    void SaveMode(QAction *action);
    void LoadPC();
    void SavePC();
    void LoadAllPC();
    void SaveAllPC();
    void Gate_Slot();
    void changeLanguage(QAction *action);
    void Updata();
    void on_toolButton_Route_clicked();
    void on_toolButton_connect_clicked();
    void on_toolButton_Reset_clicked();
    void setConnectType(int type);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void buildSceneMenu();
    void buildSettingsMenu();
    void buildConnectTypeMenu();
    void writeWholeMachineFile();
    void loadQtCatalogue(int language);
    // The dialogs are built when first needed: most sessions never open them, and building
    // them up front costs start-up time.
    RouteSetting *route();
    View_Gate *gate();
    PromptDialog *prompt();
    // Shows "please connect" and returns false when no link is up.
    bool requireLink();
    int showMessage(const char *title, const char *text, int kind);
    void send(const QByteArray &flag, const QByteArray &frame);
    void exportStep(bool usb);
    // Reads the six modes again, to be compared with `expected` when the last has come.
    void readModesAgain(TransferState::Kind kind, const QList<QByteArray> &expected, bool usb);
    void requestExportMode(bool usb);
    // The end of an import: the modes read back equal the file's, or not.
    void finishImport(bool stored);
    void sendImportPacket(int counter);
    void failTransfer();
    void onTransferStalled(int kind);

    Ui::MenuTitle *ui;
    bool dragging = false;
    Upgrade *upgradeDialog = nullptr;
    int connectType = 0; // 0 USB, 1 WIFI
    QTranslator *translator = nullptr;
    // Qt's catalogue for the language in use; installed with the first setTranslator.
    QTranslator *qtCatalogue = nullptr;
    bool qtCatalogueInstalled = false;
    QString qtCatalogueFolder;
    QPoint dragOrigin;
    QAction *saveActions[6] = {};
    QAction *loadActions[6] = {};
    QAction *chineseAction = nullptr;
    QAction *englishAction = nullptr;
    QActionGroup *saveGroup = nullptr;
    QActionGroup *loadGroup = nullptr;
    QActionGroup *languageGroup = nullptr;
    QMenu *sceneMenu = nullptr;
    QMenu *settingsMenu = nullptr;
    RouteSetting *routeDialog = nullptr;
    PromptDialog *messageDialog = nullptr;
    View_Gate *gateDialog = nullptr;
    // The whole-machine file an export writes.
    QByteArray machineImage;
    TransferState *transferState = nullptr;
};

#endif // MENUTITLE_H
