/*
 * Lets the user choose a firmware image, checks it and starts the upgrade. A start loads the image
 * and zeroed counters into AllData, registers UpgradeStart with the transfer state and then emits
 * the start frame. From then on the dialog is disabled and refuses to close while the transfer
 * state reports an upgrade; updataStaus(100) or resetState() enables it again. setTransferState()
 * has to come before a start, since without it the dialog cannot tell that an upgrade runs.
 */
#include "upgrade.h"
#include "ui_upgrade.h"

#include "alldata.h"
#include "communicationfactory.h"
#include "communicationthread.h"
#include "modefiles.h"
#include "promptdialog.h"
#include "transferstate.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>

using communication::CommunicationThread;

namespace {

// Without a matching translation, translate() gives back the source text, so the Chinese wording
// is shown.
QString label(const char *text)
{
    return QCoreApplication::translate("QLabel", text);
}

const char RunningLook[] = "QToolButton{color: rgb(150, 150, 150); background-color: rgb(49, 49, "
                           "117); border: 1px solid rgb(220, 220, 220); padding: 0px;}";

} // namespace

Upgrade::Upgrade(QWidget *parent) : QDialog(parent), ui(new Ui::Upgrade)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // This form of connect is matched by its text at run time: a changed signal, slot or parameter
    // type still compiles but no longer connects.
    connect(this, SIGNAL(CommunicationWrite(QByteArray, QByteArray)),
            CommunicationThread::getInstance(), SLOT(WriteData(QByteArray, QByteArray)));
}

Upgrade::~Upgrade()
{
    delete ui;
}

void Upgrade::setTransferState(TransferState *state)
{
    transfer = state;
}

void Upgrade::translateUI()
{
    ui->label_updata->setText(label("升级文件"));
    ui->label_progress->setText(label("升级进度"));
    // The start slot disables the dialog and resetState() enables it, so the enabled state tells
    // which button text applies.
    if (isEnabled())
        ui->toolButton_startUpdata->setText(label("开始升级"));
    else
        ui->toolButton_startUpdata->setText(label("正在升级"));
}

void Upgrade::resetState()
{
    setEnabled(true);
    ui->toolButton_startUpdata->setStyleSheet(QString());
    ui->toolButton_startUpdata->setText(label("开始升级"));
}

bool Upgrade::imageFits(const QByteArray &image)
{
    // The limit itself is allowed: 255 * 1024 = 261120 bytes pass, 261121 do not.
    return !image.isEmpty() && image.size() <= MaxImageSize;
}

bool Upgrade::upgradeRunning() const
{
    // Both kinds count, because the transfer changes from UpgradeStart to Upgrade once the device
    // has answered.
    return transfer && (transfer->isRunning(TransferState::UpgradeStart) ||
                        transfer->isRunning(TransferState::Upgrade));
}

void Upgrade::reject()
{
    // Hidden, the dialog would leave an upgrade that shows its progress nowhere and that the
    // user could not tell from a hung program.
    if (upgradeRunning())
        return;
    QDialog::reject();
}

void Upgrade::closeEvent(QCloseEvent *event)
{
    if (upgradeRunning()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void Upgrade::updataStaus(int value)
{
    ui->progressBar->setValue(value);
    // Lower values only move the bar; an upgrade that stops before 100 needs a separate
    // resetState() call.
    if (value == 100)
        resetState();
}

void Upgrade::showEvent(QShowEvent *event)
{
    ui->progressBar->setValue(0);
    ui->toolButton_startUpdata->setText(label("开始升级"));
    QDialog::showEvent(event);
}

void Upgrade::on_pushButton_SelectPath_clicked()
{
    // Read before the file dialog, whose event loop lets the link change meanwhile. With no link
    // at the outset, a file can still be chosen.
    const bool linkedBefore = CommunicationThread::linkActive;
    const QString chosen = QFileDialog::getOpenFileName(
        this, label("打开数据"), QStringLiteral("updata"), QStringLiteral("updata(*.bin)"));
    // A link that dropped while the dialog was open is told now, not after a start that cannot
    // work; the choice made before stays.
    if (linkedBefore && !CommunicationThread::linkActive) {
        showError("请连接到设备");
        return;
    }
    filePath = chosen;
    ui->lineEdit->setText(filePath);
    ui->progressBar->setValue(0);
}

void Upgrade::on_toolButton_startUpdata_clicked()
{
    if (!CommunicationThread::linkActive) {
        showError("请连接到设备");
        return;
    }
    if (filePath.isEmpty()) {
        showError("请选择更新文件");
        return;
    }
    // The image is checked whole before anything is sent: an unreadable or empty file, or one
    // whose block numbers would reach the end frame's, would report an upgrade that never was.
    QByteArray image;
    if (!ModeFiles::readWhole(filePath, 1, MaxImageSize, image) || !imageFits(image)) {
        showError("数据出错");
        return;
    }
    AllData::UpgradeImage = image;
    // Tested before the dialog is disabled and the transfer begun, so a refusal here leaves
    // nothing to undo on either.
    if (CommunicationThread::getInstance()->getLinkType() != communication::LinkUsb) {
        showError("请连接到USB之后重试！");
        return;
    }

    // Leftover counts or block data from an earlier upgrade would otherwise carry over into this
    // one.
    AllData::UpgradeBlockNo = 0;
    AllData::UpgradePacketNo = 0;
    AllData::UpgradeSent = 0;
    AllData::UpgradeBlock.clear();
    ui->toolButton_startUpdata->setText(label("正在升级"));
    ui->toolButton_startUpdata->setStyleSheet(QString::fromLatin1(RunningLook));
    setEnabled(false);
    // Registered before the frame goes out, so that the device's answer finds UpgradeStart
    // running; takeReply() would refuse it otherwise. This also arms the stall timer.
    if (transfer)
        transfer->begin(TransferState::UpgradeStart);
    emit CommunicationWrite(AllData::FrameFlag(0xFE), AllData::GetFrame(AllData::CmdUpgradeStart));
    emit setdisable(label("数据更新中，请不要断开连接！"));
}

void Upgrade::showError(const char *text)
{
    // Built once and reused; setPrompt() replaces the placeholder texts at each error, translated
    // anew.
    if (!messageDialog)
        messageDialog = new PromptDialog(label("标题！"), label("信息！"), 1, this);
    messageDialog->setPrompt(label("错误"), label(text), PromptDialog::KindError);
    messageDialog->exec();
}
