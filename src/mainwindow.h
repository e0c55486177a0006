#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include <QByteArray>
#include <QMainWindow>
#include <QPoint>
#include <QString>

namespace Ui {
class MainWindow;
}

class DeviceSession;
class InputHold;
class MenuTitle;
class PromptDialog;
class QLabel;
class QTranslator;
class View_Channel;
class View_EQStaus;
class View_GQF;
class View_HCut;
class View_LCut;

// The program's one window: the title bar, the response curve, the editing views in their boxes
// and the delay panel. It wires the views to each other and to the device link, refreshes and
// retranslates them, covers itself with a busy overlay during transfers and asks before the
// program ends. What the device says is handled by its DeviceSession; the window shows the
// session's messages and hands it the worker's events.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    void setTranslator(QTranslator *translator, int language);
    void refreshAllViews();
    void retranslateAll();
    void showBusyOverlay(const QString &text);
    void hideBusyOverlay();
    void initDefaultModel();

    DeviceSession *session() const { return deviceSession; }
    MenuTitle *menuTitle() const;
    // "config.txt" in the settings folder: the delay display's row, one raw byte.
    static QString configFilePath();

signals:
    void CommunicationWrite(const QByteArray &flag, const QByteArray &frame);
    void updataStaus(int value);
    void ThreadClose();
    void export_Batch();
    void import_Batch();
    void export_Full();

public slots:
    void titlePull(const QPoint &pos);
    void windowChange(int way);
    void CommunicationData(const QByteArray &reply);
    void CommunicationCheckout(int num);
    void activateWindow();
    void closeConnect();

private slots:
    void UpgradeFile(int block);
    void on_comboBox_delay_Type_currentIndexChanged(int index);
    void on_comboBox_uint_currentIndexChanged(int index);
    void timeDetectionConnStatus();
    void hidedisable_slot();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void createViews();
    void connectViews();
    void connectWorker();
    void connectSession();
    void refillDelayTypeBox();
    void refillUnitBox();
    void showMessage(const QString &title, const QString &text, int kind);
    // Lets the host-leaves frame reach the device before the program ends; bounded.
    void sayGoodbye();

    Ui::MainWindow *ui;
    DeviceSession *deviceSession = nullptr;
    View_Channel *viewChannel = nullptr;
    View_GQF *viewGQF = nullptr;
    View_EQStaus *viewEQStaus = nullptr;
    View_HCut *viewHCut = nullptr;
    View_LCut *viewLCut = nullptr;
    QLabel *busyOverlay = nullptr;
    InputHold *overlayHold = nullptr;      // keys and wheel stay off the window under the overlay
    PromptDialog *messageDialog = nullptr; // built for the first message
};

#endif // MAINWINDOW_H
