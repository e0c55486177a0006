/*
 * Drives the upgrade dialog through its own widgets: choosing a file, starting, showing progress
 * and closing. init() builds a new dialog for each test, ties it to the TransferState and spies on
 * its CommunicationWrite signal. A message box or file dialog holds up the click that opens it, so
 * a ModalHandler gets its answers before the click, and waitDone() confirms afterwards that they
 * were used. The link flag and the image are static and outlive a test, which is why init() sets
 * them anew.
 */
#include "alldata.h"
#include "communicationthread.h"
#include "menutitle.h"
#include "modalhandler.h"
#include "simlink.h"
#include "transferstate.h"
#include "upgrade.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using communication::CommunicationThread;

class TestUpgrade : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startChecksInOrder_data();
    void startChecksInOrder();
    void cancellingTheFileDialogForgetsTheFile();
    void linkDropDuringFileChoiceKeepsTheChoice();
    void startOverUsbSendsTheStartFrameOnly();
    void progressAndShowing();
    void windowStaysWhileTheUpgradeRuns_data();
    void windowStaysWhileTheUpgradeRuns();
    void titleBarClosesTheWindowWhenTheUpgradeEnds();

private:
    void chooseFile(const QString &path);
    QToolButton *startButton() const
    {
        return dialog->findChild<QToolButton *>("toolButton_startUpdata");
    }

    QTemporaryDir dir;
    // Declared before the dialog, which is given a pointer to it, so that it is destroyed after
    // the dialog.
    TransferState transfer;
    std::unique_ptr<Upgrade> dialog;
    std::unique_ptr<QSignalSpy> writes;
};

void TestUpgrade::init()
{
    CommunicationThread::linkActive = false;
    // A marker: a start refused before the image is taken must leave it in place, which
    // startChecksInOrder() compares.
    AllData::UpgradeImage = "kept";
    transfer.reset();
    dialog = std::make_unique<Upgrade>();
    dialog->setTransferState(&transfer);
    writes = std::make_unique<QSignalSpy>(dialog.get(), &Upgrade::CommunicationWrite);
}

void TestUpgrade::cleanup()
{
    CommunicationThread::linkActive = false;
    writes.reset();
    dialog.reset();
}

// Picks a file through the dialog's own button and checks the filter and the path shown. A failed
// check returns from this helper only; the calling test runs on.
void TestUpgrade::chooseFile(const QString &path)
{
    ModalHandler modals;
    modals.chooseFile(path);
    QTest::mouseClick(dialog->findChild<QPushButton *>("pushButton_SelectPath"), Qt::LeftButton);
    QVERIFY(modals.waitDone());
    QCOMPARE(modals.last().filters, QStringList("updata(*.bin)"));
    QCOMPARE(dialog->findChild<QLineEdit *>("lineEdit")->text(), path);
}

// The rows follow the order of the checks: link, file chosen, file readable, size, kind of link.
// Each row passes the checks before its own, so the message tells which one stopped the start.
void TestUpgrade::startChecksInOrder_data()
{
    QTest::addColumn<bool>("link");
    QTest::addColumn<int>("size"); // -1: no file chosen, -2: chosen, then removed
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("imageTaken");
    QTest::newRow("no link") << false << 4096 << "请连接到设备" << false;
    QTest::newRow("no file") << true << -1 << "请选择更新文件" << false;
    QTest::newRow("unreadable") << true << -2 << "数据出错" << false;
    QTest::newRow("empty") << true << 0 << "数据出错" << false;
    // With blocks of 1024 bytes numbered from 0, 255 * 1024 bytes fill blocks 0 to 254. One byte
    // more would need block 255 and is refused.
    QTest::newRow("block 255 needed") << true << 255 * 1024 + 1 << "数据出错" << false;
    // Images that fit get as far as the link check; the network is refused.
    QTest::newRow("one byte") << true << 1 << "请连接到USB之后重试！" << true;
    QTest::newRow("largest") << true << 255 * 1024 << "请连接到USB之后重试！" << true;
}

void TestUpgrade::startChecksInOrder()
{
    QFETCH(bool, link);
    QFETCH(int, size);
    QFETCH(QString, message);
    QFETCH(bool, imageTaken);
    const QString path = dir.filePath("fw.bin");
    // Both negative sizes give an empty image; for -2 an empty file is written, chosen and then
    // removed.
    QByteArray image(qMax(size, 0), '\x5A');
    if (size != -1) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(image);
        file.close();
        chooseFile(path);
        if (size == -2)
            QVERIFY(QFile::remove(path));
    }
    // Only the flag is set and no SimLink is opened, so the link counts as active but not as USB.
    // That is what the last two rows run into.
    CommunicationThread::linkActive = link;
    QSignalSpy overlay(dialog.get(), &Upgrade::setdisable);
    ModalHandler modals;
    modals.accept();
    QTest::mouseClick(startButton(), Qt::LeftButton);
    QVERIFY(modals.waitDone());
    QCOMPARE(modals.last().text, message);
    QCOMPARE(modals.last().title, QString("错误"));
    QCOMPARE(writes->count(), 0);
    QCOMPARE(overlay.count(), 0);
    QVERIFY(dialog->isEnabled());
    QVERIFY(transfer.isIdle());
    // An image that passes the size check is already stored when the USB check refuses the start;
    // an earlier refusal leaves the marker.
    QCOMPARE(AllData::UpgradeImage, imageTaken ? image : QByteArray("kept"));
}

void TestUpgrade::cancellingTheFileDialogForgetsTheFile()
{
    const QString path = dir.filePath("fw.bin");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100, 'x'));
    file.close();
    chooseFile(path);
    ModalHandler modals;
    // The answers are used in order: the first cancels the file dialog, the second accepts the
    // error box that the later start click brings up.
    modals.reject().accept();
    QTest::mouseClick(dialog->findChild<QPushButton *>("pushButton_SelectPath"), Qt::LeftButton);
    QVERIFY(dialog->findChild<QLineEdit *>("lineEdit")->text().isEmpty());
    // With the link up, the start gets past the link check and reaches the one for a chosen file.
    // Its message shows that the path itself is forgotten, not just the text in the line edit.
    CommunicationThread::linkActive = true;
    QTest::mouseClick(startButton(), Qt::LeftButton);
    QVERIFY(modals.waitDone());
    QCOMPARE(modals.last().text, QString("请选择更新文件"));
}

void TestUpgrade::linkDropDuringFileChoiceKeepsTheChoice()
{
    const QString first = dir.filePath("first.bin");
    const QString second = dir.filePath("second.bin");
    for (const QString &path : {first, second}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(100, 'x'));
    }
    chooseFile(first);
    CommunicationThread::linkActive = true;
    ModalHandler modals;
    // The first answer runs while the file dialog is open: it drops the link and then confirms the
    // second file. The second answer accepts the error box that must follow. The line edit has to
    // keep the first path.
    modals
        .custom([second](QWidget *modal) {
            CommunicationThread::linkActive = false; // the cable is pulled meanwhile
            auto *files = qobject_cast<QFileDialog *>(modal);
            QVERIFY(files);
            files->setDirectory(QFileInfo(second).absolutePath());
            // This is the name of the line edit in Qt's own file dialog; a native one would not
            // have it.
            files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
                ->setText(QFileInfo(second).fileName());
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own version still runs.
            static_cast<QDialog *>(files)->accept();
        })
        .accept();
    QTest::mouseClick(dialog->findChild<QPushButton *>("pushButton_SelectPath"), Qt::LeftButton);
    QVERIFY(modals.waitDone());
    QCOMPARE(modals.seen().size(), 2);
    QCOMPARE(modals.last().title, QString("错误"));
    QCOMPARE(modals.last().text, QString("请连接到设备"));
    QCOMPARE(dialog->findChild<QLineEdit *>("lineEdit")->text(), first);
    QCOMPARE(writes->count(), 0);

    // Without a link before the choice, choosing is allowed as ever.
    chooseFile(second);
}

void TestUpgrade::startOverUsbSendsTheStartFrameOnly()
{
    SimLink link;
    QVERIFY(link.open(SimLink::Usb));
    const QString path = dir.filePath("fw.bin");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(3000, 'f'));
    file.close();
    chooseFile(path);
    // Remains of an earlier upgrade, which the start must clear: the block number goes from 7 to 0
    // and the block becomes empty.
    AllData::UpgradeBlockNo = 7;
    AllData::UpgradeBlock = "old";
    QSignalSpy overlay(dialog.get(), &Upgrade::setdisable);
    QTest::mouseClick(startButton(), Qt::LeftButton);

    QCOMPARE(writes->count(), 1);
    // The signal carries just the flag for 0xFE, while the simulated device must receive the
    // complete start frame, so both ends are checked.
    QCOMPARE(writes->at(0).at(0).toByteArray(), AllData::FrameFlag(0xFE));
    QVERIFY(link.waitFrames(1));
    QCOMPARE(link.frames().at(0), AllData::GetFrame(AllData::CmdUpgradeStart));
    QCOMPARE(AllData::UpgradeImage.size(), 3000);
    QCOMPARE(AllData::UpgradeBlockNo, 0);
    QVERIFY(AllData::UpgradeBlock.isEmpty());
    // Only the device's answer makes it an upgrade; the dialog marks the start as pending.
    QVERIFY(transfer.isRunning(TransferState::UpgradeStart));
    QVERIFY(!AllData::Upgrading);
    QVERIFY(!dialog->isEnabled());
    QCOMPARE(startButton()->text(), QString("正在升级"));
    QCOMPARE(overlay.count(), 1);
    QCOMPARE(overlay.at(0).at(0).toString(), QString("数据更新中，请不要断开连接！"));
    link.close();
    transfer.reset();
}

// Progress of 42 moves the bar and leaves the dialog disabled; 100 enables it and restores the
// start button's text. Showing the dialog afterwards sets the bar from 100 back to 0.
void TestUpgrade::progressAndShowing()
{
    auto *bar = dialog->findChild<QProgressBar *>("progressBar");
    dialog->setEnabled(false);
    dialog->updataStaus(42);
    QCOMPARE(bar->value(), 42);
    QVERIFY(!dialog->isEnabled());
    dialog->updataStaus(100);
    QVERIFY(dialog->isEnabled());
    QCOMPARE(startButton()->text(), QString("开始升级"));
    dialog->show();
    QCOMPARE(bar->value(), 0);
    dialog->hide();

    dialog->translateUI();
    QCOMPARE(dialog->findChild<QLabel *>("label_updata")->text(), QString("升级文件"));
    QCOMPARE(dialog->findChild<QLabel *>("label_progress")->text(), QString("升级进度"));
}

void TestUpgrade::windowStaysWhileTheUpgradeRuns_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("progress"); // -1: none shown yet
    QTest::newRow("start awaited") << int(TransferState::UpgradeStart) << -1;
    QTest::newRow("packets") << int(TransferState::Upgrade) << 42;
    // The last packet's progress enables the dialog again while the end frame is still out.
    QTest::newRow("end frame out") << int(TransferState::Upgrade) << 100;
}

void TestUpgrade::windowStaysWhileTheUpgradeRuns()
{
    QFETCH(int, kind);
    QFETCH(int, progress);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QVERIFY(transfer.begin(TransferState::Kind(kind)));
    dialog->setEnabled(false); // as the start leaves it
    if (progress >= 0)
        dialog->updataStaus(progress);

    // Each way of closing is tried in turn: close(), a bare close event, Esc and reject(). Esc
    // reaches an enabled dialog only, so reject() is also called directly for the rows in which
    // the dialog is disabled.
    QVERIFY(!dialog->close());
    // An event starts out accepted, so finding it not accepted proves that the dialog refused it.
    QCloseEvent closeButton;
    QCoreApplication::sendEvent(dialog.get(), &closeButton);
    QVERIFY(!closeButton.isAccepted());
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    dialog->reject();
    QVERIFY(dialog->isVisible());

    // Once the upgrade is over, by success or failure, the window closes as any other.
    transfer.clear();
    // The dialog may still be disabled from above and must take the Esc that follows.
    dialog->resetState();
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
    // Esc has hidden the dialog, so it is shown again to try close() as well.
    dialog->show();
    QVERIFY(dialog->close());
    QVERIFY(!dialog->isVisible());
}

void TestUpgrade::titleBarClosesTheWindowWhenTheUpgradeEnds()
{
    MenuTitle title;
    Upgrade *upgrade = title.upgrade();
    bool stayed = false;
    bool closedByTitle = false;
    ModalHandler modals;
    // This runs inside the dialog's modal loop, and trigger() below does not return until the
    // dialog closes. The results are therefore kept in flags and checked after the loop, so that a
    // failure cannot leave the dialog open.
    modals.custom([&](QWidget *modal) {
        QVERIFY(title.transfer()->begin(TransferState::Upgrade));
        emit title.updataStaus(100); // enabled, so that Esc is delivered
        QTest::keyClick(modal, Qt::Key_Escape);
        modal->close();
        stayed = modal->isVisible();
        // What the link's end, success or failure, tells the title bar.
        title.showDisconnected();
        closedByTitle = !modal->isVisible();
        if (!closedByTitle)
            static_cast<QDialog *>(modal)->done(QDialog::Rejected); // the test must go on
    });
    const QMenu *settings = title.findChild<QToolButton *>("toolButton_setting")->menu();
    for (QAction *entry : settings->actions()) {
        if (entry->text() == "固件升级")
            entry->trigger(); // shows the dialog modally
    }
    QVERIFY(modals.waitDone());
    QCOMPARE(modals.last().className, QString("Upgrade"));
    QVERIFY(stayed);
    QVERIFY(closedByTitle);
    // The disconnect must also leave the dialog ready for another attempt: enabled, with no
    // transfer running.
    QVERIFY(upgrade->isEnabled());
    QVERIFY(title.transfer()->isIdle());
}

QTEST_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
