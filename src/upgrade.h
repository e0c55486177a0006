#ifndef UPGRADE_H
#define UPGRADE_H

#include <QByteArray>
#include <QDialog>
#include <QString>

namespace Ui {
class Upgrade;
}

class PromptDialog;
class TransferState;

// The firmware upgrade dialog: the user picks a .bin image and starts the upgrade, which then
// runs packet by packet in the main window as the device acknowledges each one. The dialog only
// checks, starts and shows the progress. It is the one place the progress is shown, so it stays
// open while the upgrade runs; the title bar closes it when the upgrade ends or fails.
class Upgrade : public QDialog
{
    Q_OBJECT

public:
    // Images are sent in blocks of 1024 bytes numbered from 0; the block number 255 is the end
    // frame's, so an image may fill 255 blocks at most.
    static constexpr int MaxImageSize = 255 * 1024;

    explicit Upgrade(QWidget *parent = nullptr);
    ~Upgrade() override;

    // The transfer state the start is registered with; the main window turns the pending start
    // into a running upgrade when the device answers it.
    void setTransferState(TransferState *state);
    // Run-time texts in the current language.
    void translateUI();
    // Back to idle: enabled, the start button in its normal look and text.
    void resetState();
    // An image that can be sent: not empty and not too large for the block numbering.
    static bool imageFits(const QByteArray &image);
    // A start was sent and the upgrade has neither ended nor failed.
    bool upgradeRunning() const;

signals:
    void CommunicationWrite(const QByteArray &flag, const QByteArray &frame);
    void setdisable(const QString &Text);

public slots:
    void updataStaus(int value);
    // Esc and the close button: refused while an upgrade runs.
    void reject() override;

private slots:
    void on_toolButton_startUpdata_clicked();
    void on_pushButton_SelectPath_clicked();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void showError(const char *text);

    Ui::Upgrade *ui;
    QString filePath;
    PromptDialog *messageDialog = nullptr; // built for the first error
    TransferState *transfer = nullptr;
};

#endif // UPGRADE_H
