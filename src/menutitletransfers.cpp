// The transfers that the title bar's scene and settings menus start: mode recall and store,
// one-mode files and whole-machine files. Each start slot checks everything it can before the
// first frame goes out; the main window's reply dispatcher carries a transfer on and calls the
// step slots below when a mode is complete.

#include "menutitle.h"

#include "alldata.h"
#include "communicationthread.h"
#include "modefiles.h"
#include "promptdialog.h"
#include "transferstate.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>
#include <iterator>

using communication::CommunicationThread;

namespace {

QString label(const char *text)
{
    return QCoreApplication::translate("QLabel", text);
}

bool overUsb()
{
    return CommunicationThread::getInstance()->getLinkType() == communication::LinkUsb;
}

QString dataFolder()
{
    return QStringLiteral("data");
}

// Qt's own save dialog adds its default suffix only to a name without a dot, so "car.v2" would be
// saved as it stands and then hidden by the open dialog's filter. This one puts the extension on
// every name that does not end in it (in any case: the program is for Windows), in the name field
// before QFileDialog::accept() runs, so that the question whether to replace a file is about the
// file that will be written, and after a "No" the field shows that name. A platform's own dialog
// has no name field of Qt's and names the file itself.
class SaveFileDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

protected:
    void accept() override
    {
        if (auto *name = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
            // Qt looks for a folder of a name without a dot in the working directory, not in the
            // one shown, and would save "older" as "older.nv" beside the folder "older".
            const QFileInfo typed(directory(), name->text());
            if (!name->text().isEmpty() && typed.isDir()) {
                setDirectory(typed.absoluteFilePath());
                return;
            }
            addExtension(name);
        }
        QFileDialog::accept();
    }

private:
    void addExtension(QLineEdit *name)
    {
        const QString chosen = selectedFiles().value(0);
        const QFileInfo info(chosen);
        // A folder picked in the list is opened, not saved over.
        if (chosen.isEmpty() || info.isDir())
            return;
        const QString suffix = defaultSuffix();
        if (suffix.isEmpty() ||
            info.fileName().endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive))
            return;
        // Windows drops a name's last dot: "car." is saved as "car".
        const QString added =
            info.fileName().endsWith(QLatin1Char('.')) ? suffix : QLatin1Char('.') + suffix;
        // A file picked in the list would stand before the name in the field.
        if (auto *list = findChild<QAbstractItemView *>(QStringLiteral("listView")))
            list->clearSelection();
        const QString typed = name->text();
        name->setText(typed.endsWith(info.fileName()) ? typed + added
                                                      : QDir::toNativeSeparators(chosen + added));
    }
};

// The file to save a one-mode or whole-machine file as, ending in `suffix`; empty when the user
// chose none.
QString askSaveFile(QWidget *parent, const QString &filter, const QString &suffix)
{
    // The dialog goes with its parent, should the window close while it is open.
    QPointer<QFileDialog> dialog =
        new SaveFileDialog(parent, label("保存数据"), dataFolder(), filter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(suffix);
    const bool chosen = dialog->exec() == QDialog::Accepted;
    if (!dialog)
        return QString();
    const QString path = chosen ? dialog->selectedFiles().value(0) : QString();
    delete dialog;
    return path;
}

// The device mode 0..5 a mode entry stands for, or -1.
int entryMode(const QAction *action)
{
    bool ok = false;
    const int mode = action ? action->data().toInt(&ok) : -1;
    return ok && mode >= 0 && mode < AllData::ModeCount ? mode : -1;
}

} // namespace

// --- device modes --------------------------------------------------------------------------------

void MenuTitle::LoadMode(QAction *action)
{
    if (!requireLink())
        return;
    const int mode = entryMode(action);
    if (mode < 0)
        return;
    AllData::PacketData.clear();
    AllData::LastPacketNo = -1;
    AllData::ModeNo = mode;
    transferState->begin(TransferState::Recall, mode);
    if (overUsb())
        send(AllData::FrameFlag(0xFA), AllData::GetFrame(AllData::CmdRecallPacket, mode, 0));
    else
        send(AllData::FrameFlag(0xF7), AllData::GetFrame(AllData::CmdRecall));
    emit setdisable(label("模式调用中，请稍等！"));
}

void MenuTitle::SaveMode(QAction *action)
{
    if (!requireLink())
        return;
    const int mode = entryMode(action);
    if (mode < 0)
        return;
    transferState->beginStore();
    send(AllData::FrameFlag(0xFB), AllData::GetFrame(AllData::CmdModeStore, -1, -1, mode));
}

// --- one-mode files -----------------------------------------------------------------------------

void MenuTitle::SavePC()
{
    if (!requireLink())
        return;
    // The model may hold what a device sent outside the codings; a file of it would load nowhere.
    const QByteArray record = AllData::SaveModeData();
    if (!ModeFiles::isModeFile(record)) {
        showMessage("错误！", "数据出错", PromptDialog::KindError);
        return;
    }
    const QString path = askSaveFile(this, tr("Norvo Files(*.nv)"), QStringLiteral("nv"));
    if (path.isEmpty())
        return;
    if (ModeFiles::writeWhole(path, record))
        showMessage("完成！", "数据保存完成!", PromptDialog::KindInformation);
    else
        showMessage("错误！", "数据出错", PromptDialog::KindError);
}

void MenuTitle::LoadPC()
{
    if (!requireLink())
        return;
    const QString path = QFileDialog::getOpenFileName(this, label("打开数据"), dataFolder(),
                                                      tr("Norvo Files(*.nv)"));
    // The link may have dropped while the dialog was open; nothing of the file is taken then.
    if (path.isEmpty() || !requireLink())
        return;
    // The file is checked whole before it touches the model or the device: a value outside its
    // coding would be shown, and then sent to a power amplifier as it stands.
    QByteArray file;
    if (!ModeFiles::readWhole(path, ModeFiles::ModeFileSize, ModeFiles::ModeFileSize, file) ||
        !ModeFiles::isModeFile(file) || !AllData::LoadModeData(file)) {
        showMessage("错误！", "数据出错", PromptDialog::KindError);
        return;
    }
    AllData::PcData = file;
    AllData::PcPacketNo = 0;
    emit refreshData();
    transferState->begin(TransferState::Download);
    transferState->setExpected(file);
    send(AllData::FrameFlag(0xFD), AllData::GetFrame(AllData::CmdDownload, -1, 1, 0));
    emit setdisable(label("数据下载中，请稍等！"));
}

// --- whole-machine export -----------------------------------------------------------------------

void MenuTitle::SaveAllPC()
{
    if (!requireLink())
        return;
    emit setdisable(label("数据导出中，请稍等！"));
    AllData::PacketData.clear();
    machineImage.clear();
    for (QByteArray &record : AllData::ModeData)
        record.clear();
    transferState->begin(TransferState::Export, TransferState::FirstMode);
    requestExportMode(overUsb());
}

void MenuTitle::export_Batch_slot()
{
    exportStep(true);
}

void MenuTitle::export_Full_slot()
{
    exportStep(false);
}

void MenuTitle::exportStep(bool usb)
{
    if (!transferState->readsModes())
        return; // a late reply of a read that has ended
    const TransferState::Kind kind = transferState->kind();
    // A read that checks another is judged by the comparison at its end.
    if (kind == TransferState::Export &&
        !ModeFiles::isModeFile(AllData::ModeData[transferState->mode()])) {
        failTransfer(); // a file holding this record would load nowhere
        return;
    }
    if (transferState->nextMode()) {
        requestExportMode(usb);
        return;
    }
    switch (kind) {
    case TransferState::Export:
        // Over USB every answer names its packet, and two requests in a row never name the same
        // one: an extra answer cannot stand in for a lost one. Over the network nothing says
        // which mode a record belongs to, so the six are read again before the file is written.
        if (!usb) {
            readModesAgain(
                TransferState::ExportCheck,
                QList<QByteArray>(std::begin(AllData::ModeData), std::end(AllData::ModeData)), usb);
            return;
        }
        break;
    case TransferState::ExportCheck:
        if (!transferState->modesAsExpected(AllData::ModeData)) {
            failTransfer();
            return;
        }
        break;
    case TransferState::ImportCheck:
        finishImport(transferState->modesAsExpected(AllData::ModeData));
        return;
    default:
        return;
    }
    transferState->finish();
    writeWholeMachineFile();
    emit hidedisable();
}

void MenuTitle::readModesAgain(TransferState::Kind kind, const QList<QByteArray> &expected,
                               bool usb)
{
    transferState->begin(kind, TransferState::FirstMode);
    transferState->setExpected(expected);
    for (QByteArray &record : AllData::ModeData)
        record.clear();
    requestExportMode(usb);
}

void MenuTitle::requestExportMode(bool usb)
{
    const int mode = transferState->mode();
    AllData::LastPacketNo = -1;
    AllData::PacketData.clear();
    if (usb) {
        send(AllData::FrameFlag(0xF2), AllData::GetFrame(AllData::CmdModeReadPacket, mode, 0));
        return;
    }
    // The frame names the mode through the model's mode number; the device's current mode is
    // put back at once, the export does not change it.
    const int current = AllData::ModeNo;
    AllData::ModeNo = mode;
    const QByteArray frame = AllData::GetFrame(AllData::CmdModeRead);
    AllData::ModeNo = current;
    send(AllData::FrameFlag(0xF3), frame);
}

void MenuTitle::writeWholeMachineFile()
{
    machineImage = ModeFiles::joinMachineFile(AllData::ModeData);
    if (machineImage.isEmpty()) {
        showMessage("错误！", "数据出错", PromptDialog::KindError);
        return;
    }
    const QString path = askSaveFile(this, tr("Norvo Files(*.allnv)"), QStringLiteral("allnv"));
    if (path.isEmpty())
        return;
    if (ModeFiles::writeWhole(path, machineImage))
        showMessage("完成！", "数据保存完成!", PromptDialog::KindInformation);
    else
        showMessage("错误！", "数据出错", PromptDialog::KindError);
}

// --- whole-machine import -----------------------------------------------------------------------

void MenuTitle::LoadAllPC()
{
    if (!requireLink())
        return;
    const QString path = QFileDialog::getOpenFileName(this, label("打开数据"), dataFolder(),
                                                      tr("Norvo Files(*.allnv)"));
    if (path.isEmpty() || !requireLink())
        return;
    QByteArray file;
    QByteArray records[ModeFiles::BlockCount];
    // Every mode is checked before the first packet goes out: a file refused half-way would
    // leave the device with some modes of it and not others.
    if (!ModeFiles::readWhole(path, ModeFiles::MachineFileSize, ModeFiles::MachineFileSize, file) ||
        !ModeFiles::splitMachineFile(file, records) ||
        !std::all_of(std::begin(records), std::end(records), ModeFiles::isModeFile)) {
        showMessage("错误！", "数据出错", PromptDialog::KindError);
        return;
    }

    emit setdisable(label("数据下载中，请稍等！"));
    AllData::PcData = file;
    for (int i = 0; i < ModeFiles::BlockCount; ++i)
        AllData::ModeData[i] = records[i];
    transferState->begin(TransferState::Import, TransferState::FirstMode);
    sendImportPacket(0);
}

void MenuTitle::import_Batch_slot()
{
    if (!transferState->isRunning(TransferState::Import))
        return;
    if (transferState->nextMode()) {
        sendImportPacket(0);
        return;
    }
    // Every packet was acknowledged and the current setting has been read. No acknowledgement
    // names its packet, so an extra one can hide a lost packet: what the six modes now hold is
    // read back and compared with the file before the import counts as done.
    QByteArray records[ModeFiles::BlockCount];
    ModeFiles::splitMachineFile(AllData::PcData, records);
    emit setdisable(label("数据校验中，请稍等！"));
    readModesAgain(TransferState::ImportCheck,
                   QList<QByteArray>(std::begin(records), std::end(records)), overUsb());
}

void MenuTitle::finishImport(bool stored)
{
    transferState->finish();
    // The records read back served the comparison only.
    for (QByteArray &record : AllData::ModeData)
        record.clear();
    emit hidedisable();
    if (stored)
        showMessage("完成！", "整机模式导入完成", PromptDialog::KindInformation);
    else
        showMessage("错误！", "导入未完成，请重新导入！", PromptDialog::KindError);
}

void MenuTitle::sendImportPacket(int counter)
{
    AllData::PcPacketNo = counter;
    send(AllData::FrameFlag(0xF1),
         AllData::GetFrame(AllData::CmdDownload, transferState->mode(), 2, counter));
}
