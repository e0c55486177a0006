/*
 * Puts the window together and then passes traffic between its parts. The constructor depends on
 * its order: the form brings the title bar, the curve and the delay panel, the views go into the
 * form's boxes, and the session receives the title bar's transfer state before the signals are
 * joined. Edits leave the views as CommunicationWrite frames for the worker, while the worker's
 * replies and link events go to the session, whose signals come back as messages, overlay changes
 * and refreshes. Closing passes through closeEvent, which may refuse, and ends with a bounded wait
 * for the device.
 */
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "alldata.h"
#include "communicationthread.h"
#include "configfile.h"
#include "delayview.h"
#include "devicesession.h"
#include "inputhold.h"
#include "itemdelegate.h"
#include "linklog.h"
#include "menutitle.h"
#include "promptdialog.h"
#include "transferstate.h"
#include "view_channel.h"
#include "view_eqstaus.h"
#include "view_gqf.h"
#include "view_hcut.h"
#include "view_lcut.h"
#include "wheelstep.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

using communication::CommunicationThread;

namespace {

// Constructing the layout with the placeholder as parent installs it there, and addWidget makes
// the view a child of the placeholder. A widget holds one layout, so call this once for each
// placeholder.
void placeView(QWidget *placeholder, QWidget *view, QBoxLayout::Direction direction, int margin)
{
    auto *layout = new QBoxLayout(direction, placeholder);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(view);
}

// Looks the text up at the moment of the call, so a string fetched earlier does not follow a
// language change. Without a translation the source text itself comes back.
QString label(const char *text)
{
    return QCoreApplication::translate("QLabel", text);
}

// Keeps a scroll area that scrolls sideways as tall as its contents need, so that a lower window
// never cuts its rows or puts them behind the scroll bar. It follows the contents, which grow
// when a row is shown (the band editor's range strip in graphic EQ mode).
class WholeRows : public QObject
{
public:
    // The area must already have its content widget, which is dereferenced here at once. As a
    // child of the area, the helper is deleted with it.
    explicit WholeRows(QScrollArea *area) : QObject(area), area(area)
    {
        area->widget()->installEventFilter(this);
        fit();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt sends LayoutRequest to the content widget when something in its layout changes size
        // or visibility. The event is still passed on, so the contents lay themselves out as
        // usual.
        if (event->type() == QEvent::LayoutRequest)
            fit();
        return QObject::eventFilter(watched, event);
    }

private:
    void fit()
    {
        // Room for the horizontal bar is reserved even while it is hidden, so its appearance does
        // not take height from the rows. With contents of 120, a frame of 1 and a bar of 17 the
        // minimum is 120 + 2 + 17 = 139.
        area->setMinimumHeight(area->widget()->minimumSizeHint().height() + 2 * area->frameWidth() +
                               area->horizontalScrollBar()->sizeHint().height());
    }

    QScrollArea *area;
};

// How long the program waits at exit for the device to take the host-leaves frame.
constexpr int GoodbyeWaitMs = 1000;

} // namespace

// The base window is built first, and the form, overlay, views and session follow in that order,
// since the later steps use pointers set by the earlier ones.
MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui(new Ui::MainWindow)
{
    // Before the form: a change of window flags re-applies the style to every child there is.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("VELTRA_V2.7"));
    initDefaultModel();

    // The overlay is a plain child in no layout, so its geometry is set by hand here and on every
    // resize. resizeEvent uses the pointer unchecked, so the overlay has to exist before the
    // window is first shown.
    busyOverlay = new QLabel(this);
    busyOverlay->setObjectName(QStringLiteral("busyOverlay"));
    QFont overlayFont = busyOverlay->font();
    overlayFont.setPointSize(20);
    overlayFont.setBold(true);
    busyOverlay->setFont(overlayFont);
    busyOverlay->setGeometry(rect());
    busyOverlay->setAlignment(Qt::AlignCenter);
    busyOverlay->setStyleSheet(
        QStringLiteral("QLabel{background-color: rgba(0,0,0,200);color:rgb(255,255,255)}"));
    busyOverlay->hide();
    overlayHold = new InputHold(this, busyOverlay);

    ItemDelegate::applyPopupLook(ui->comboBox_delay_Type, this);
    // setupUi has already connected the on_..._currentIndexChanged slots by name, so a change of
    // row here reaches the delay panel too. Row 1 holds until a language change refills the box
    // from the stored byte.
    ui->comboBox_delay_Type->setCurrentIndex(1);
    ItemDelegate::applyPopupLook(ui->comboBox_uint, this);
    WheelStep::guard(ui->comboBox_delay_Type);
    WheelStep::guard(ui->comboBox_uint);

    createViews();

    deviceSession = new DeviceSession(this);
    // The title bar creates the transfer state in its own constructor, during setupUi. Session and
    // title bar then work on the same object, so both see one transfer.
    deviceSession->setTransfer(ui->widget_MenuTitle->transfer());
    connectViews();
    connectWorker();
    connectSession();
}

MainWindow::~MainWindow()
{
    // Frees just the struct of pointers; the widgets it points to are children of the window and
    // are deleted by the base class.
    delete ui;
}

MenuTitle *MainWindow::menuTitle() const
{
    return ui->widget_MenuTitle;
}

void MainWindow::initDefaultModel()
{
    // Called before createViews, so the default model is in place when the views are constructed.
    AllData::LoadDefaults();
}

void MainWindow::setTranslator(QTranslator *translator, int language)
{
    ui->widget_MenuTitle->setTranslator(translator, language);
}

void MainWindow::createViews()
{
    // The views made here are all given the same curve widget, which comes from the form and must
    // therefore exist already.
    CTouchViewPEQ *curve = ui->widget_Chart;
    viewChannel = new View_Channel(curve, ui->widget_CH);
    placeView(ui->widget_CH, viewChannel, QBoxLayout::LeftToRight, 3);
    viewEQStaus = new View_EQStaus(curve, ui->widget_EQStaus);
    placeView(ui->widget_EQStaus, viewEQStaus, QBoxLayout::LeftToRight, 0);
    viewGQF = new View_GQF(curve, ui->widget_GQF);
    placeView(ui->widget_GQF, viewGQF, QBoxLayout::TopToBottom, 0);
    viewHCut = new View_HCut(curve, ui->widget_HCut);
    placeView(ui->widget_HCut, viewHCut, QBoxLayout::TopToBottom, 0);
    viewLCut = new View_LCut(curve, ui->widget_LCut);
    placeView(ui->widget_LCut, viewLCut, QBoxLayout::TopToBottom, 0);
    // Runs after the views are placed, so scroll areas they bring along are found as well;
    // findChildren searches at every depth.
    for (QScrollArea *area : ui->centralWidget->findChildren<QScrollArea *>())
        new WholeRows(area);
}

// Two widgets can select a channel, the channel view and the delay panel. Each one's selectCH
// refreshes the four editing views and the other selector, so a new view that depends on the
// channel needs a connection in both groups.
void MainWindow::connectViews()
{
    MenuTitle *title = ui->widget_MenuTitle;

    connect(title, &MenuTitle::titlePull, this, [this](const QPoint &pos) { titlePull(pos); });
    connect(title, &MenuTitle::windowChange, this, [this](int way) { windowChange(way); });
    connect(title, &MenuTitle::setdisable, this,
            [this](const QString &text) { showBusyOverlay(text); });
    connect(title, &MenuTitle::refreshData, this, &MainWindow::refreshAllViews);
    connect(title, &MenuTitle::closeConnect, this, &MainWindow::closeConnect);
    // Middle step of the upgrade progress: the session's upgradeProgress raises this signal, the
    // title bar repeats it, and the upgrade dialog receives it there.
    connect(this, SIGNAL(updataStaus(int)), title, SIGNAL(updataStaus(int)));

    DelayView *delay = ui->widget_Delay;
    connect(viewEQStaus, &View_EQStaus::ResetEQ, viewGQF, &View_GQF::updataview);
    connect(viewEQStaus, &View_EQStaus::FreqMode, viewLCut, &View_LCut::refreshFromData);
    connect(viewEQStaus, &View_EQStaus::FreqMode, viewHCut, &View_HCut::refreshFromData);
    connect(viewEQStaus, &View_EQStaus::EqMode, viewGQF, &View_GQF::EqMode);
    connect(viewEQStaus, &View_EQStaus::EqByPass, viewGQF, &View_GQF::updataview);
    connect(viewEQStaus, &View_EQStaus::LabelChange, viewChannel, &View_Channel::translateUI);
    connect(title, &MenuTitle::LabelChange, viewEQStaus, &View_EQStaus::translateUI);
    connect(viewGQF, &View_GQF::GeqStaus, viewEQStaus, &View_EQStaus::refreshButtons);

    connect(viewChannel, &View_Channel::selectCH, viewGQF, &View_GQF::updataBands);
    connect(viewChannel, &View_Channel::selectCH, viewHCut, &View_HCut::refreshFromData);
    connect(viewChannel, &View_Channel::selectCH, viewLCut, &View_LCut::refreshFromData);
    connect(viewChannel, &View_Channel::selectCH, viewEQStaus, &View_EQStaus::refreshButtons);
    connect(viewChannel, &View_Channel::selectCH, delay, &DelayView::setCurrentSelect);

    connect(delay, &DelayView::selectCH, viewGQF, &View_GQF::updataBands);
    connect(delay, &DelayView::selectCH, viewHCut, &View_HCut::refreshFromData);
    connect(delay, &DelayView::selectCH, viewLCut, &View_LCut::refreshFromData);
    connect(delay, &DelayView::selectCH, viewEQStaus, &View_EQStaus::refreshButtons);
    connect(delay, &DelayView::selectCH, viewChannel, &View_Channel::updataChannel);

    // The session's export and import signals are repeated by the window's own and end in these
    // title bar slots.
    connect(this, &MainWindow::export_Batch, title, &MenuTitle::export_Batch_slot);
    connect(this, &MainWindow::import_Batch, title, &MenuTitle::import_Batch_slot);
    connect(this, &MainWindow::export_Full, title, &MenuTitle::export_Full_slot);
    connect(title, &MenuTitle::hidedisable, this, &MainWindow::hidedisable_slot);
}

void MainWindow::connectWorker()
{
    CommunicationThread *worker = CommunicationThread::getInstance();
    // SIGNAL and SLOT strings are matched at run time. Renaming a method or changing its
    // parameters still compiles and only produces a warning when the program runs.
    connect(worker, SIGNAL(ReadyRead(QByteArray)), this, SLOT(CommunicationData(QByteArray)));
    connect(worker, SIGNAL(CommunicationCheckout(int)), this, SLOT(CommunicationCheckout(int)));
    connect(worker, &CommunicationThread::updataFile, this, &MainWindow::UpgradeFile);
    connect(this, SIGNAL(CommunicationWrite(QByteArray, QByteArray)), worker,
            SLOT(WriteData(QByteArray, QByteArray)));
    connect(this, SIGNAL(ThreadClose()), worker, SLOT(Close()));
    // The editing views leave their link to whoever places them.
    const QList<QWidget *> senders = {ui->widget_Delay, viewChannel, viewEQStaus,
                                      viewGQF,          viewHCut,    viewLCut};
    // The title bar is left out on purpose: it connects its own CommunicationWrite to the worker
    // in its constructor, and a second connection would send each of its frames twice.
    for (QWidget *view : senders) {
        connect(view, SIGNAL(CommunicationWrite(QByteArray, QByteArray)), worker,
                SLOT(WriteData(QByteArray, QByteArray)));
    }
}

void MainWindow::connectSession()
{
    CommunicationThread *worker = CommunicationThread::getInstance();
    DeviceSession *s = deviceSession;
    // Session frames join the window's own signal, which connectWorker has tied to the worker's
    // WriteData.
    connect(s, &DeviceSession::send, this, &MainWindow::CommunicationWrite);
    connect(s, &DeviceSession::leave, worker, &CommunicationThread::Leave);
    // The same signal also goes to the worker's UsbNetInit, connected in the title bar's
    // constructor. This connection tells the session that an attempt is under way.
    connect(ui->widget_MenuTitle, &MenuTitle::CommunicationStart, s, &DeviceSession::attemptStarts);
    connect(s, &DeviceSession::closeLink, this, &MainWindow::ThreadClose);
    // With the worker as the timer's context, the restart is dropped if the worker is destroyed
    // before the delay is over.
    connect(s, &DeviceSession::restartLinkLater, this,
            [worker](int ms) { QTimer::singleShot(ms, worker, &CommunicationThread::reStart); });
    connect(s, &DeviceSession::message, this, &MainWindow::showMessage);
    connect(s, &DeviceSession::showOverlay, this, &MainWindow::showBusyOverlay);
    connect(s, &DeviceSession::hideOverlay, this, &MainWindow::hideBusyOverlay);
    connect(s, &DeviceSession::refreshViews, this, &MainWindow::refreshAllViews);
    // The text is looked up when the signal arrives, so the button gets the language in use then.
    // It names what the next click does, which is to disconnect.
    connect(s, &DeviceSession::connected, this,
            [this] { ui->widget_MenuTitle->showConnected(label("断开")); });
    connect(s, &DeviceSession::disconnected, ui->widget_MenuTitle, &MenuTitle::showDisconnected);
    connect(s, &DeviceSession::exportBatch, this, &MainWindow::export_Batch);
    connect(s, &DeviceSession::importBatch, this, &MainWindow::import_Batch);
    connect(s, &DeviceSession::exportFull, this, &MainWindow::export_Full);
    connect(s, &DeviceSession::upgradeProgress, this, &MainWindow::updataStaus);
    // Transfers that count the device's answers end only once the link has gone quiet.
    connect(s, &DeviceSession::awaitQuiet, worker, &CommunicationThread::awaitQuiet);
    connect(worker, &CommunicationThread::quietReached, s, &DeviceSession::linkQuiet);
    connect(worker, &CommunicationThread::strayAnswer, s, &DeviceSession::strayAnswer);
}

void MainWindow::showMessage(const QString &title, const QString &text, int kind)
{
    // Built on first use; the two texts given here are placeholders that setPrompt replaces before
    // the dialog shows.
    if (!messageDialog) {
        messageDialog = new PromptDialog(label("标题"), label("错误文本"), 1, this);
        messageDialog->retranslateButtons();
    }
    // exec() runs an event loop of its own, so link events keep arriving and can call this method
    // again while the dialog is open. That inner call must return without a second exec().
    messageDialog->setPrompt(title, text, kind);
    // A message raised while the dialog is open only replaces its texts.
    if (!messageDialog->isVisible())
        messageDialog->exec();
}

// Called when the model may have changed as a whole. The lists and texts are refreshed first, then
// the listener position is worked out from the delays.
void MainWindow::refreshAllViews()
{
    viewChannel->updataChannel();
    viewEQStaus->refreshButtons();
    viewGQF->updataBands();
    viewHCut->refreshFromData();
    viewLCut->refreshFromData();
    ui->widget_Delay->refreshDelayTexts();
    ui->widget_MenuTitle->markCurrentMode();
    ui->widget_Delay->calcListenerFromDelays();
    // Looks for a single delay that is not zero: 0, 0, 5 leaves the calculated listener alone,
    // while 0, 0, 0 resets it.
    bool allZero = true;
    for (const ChannelRecord &rec : AllData::ChOUT)
        allZero = allZero && rec.Delay == 0;
    if (allZero)
        ui->widget_Delay->resetListener();
    viewEQStaus->FreqModeChange();
}

QString MainWindow::configFilePath()
{
    return ConfigFile::delayTypeFile();
}

void MainWindow::refillDelayTypeBox()
{
    const QString path = configFilePath();
    SESSION_LOG << "打开的文件路径：" << path;
    const QByteArray content = ConfigFile::readByteFile(path);
    // Clearing and refilling moves the current index, first to -1 and then to 0 with the first
    // entry, and the connected slot passes each step to the delay panel. The setCurrentIndex at
    // the end settles the row.
    ui->comboBox_delay_Type->clear();
    ui->comboBox_delay_Type->addItem(label("参数延时"));
    ui->comboBox_delay_Type->addItem(label("图示延时"));
    bool ok = false;
    // The stored byte is turned into hex digits that are then read as decimal: byte 01 becomes
    // "01" and gives row 1. An empty file, or a byte such as FF with letters in its digits, fails
    // to convert and gives row 0.
    int row = content.toHex().toInt(&ok, 10);
    if (!ok)
        row = 0;
    ui->comboBox_delay_Type->setCurrentIndex(row);
}

void MainWindow::refillUnitBox()
{
    // Must be read before clear(), which sets the index to -1. Here the row is carried over from
    // the box itself and not from a file.
    const int row = ui->comboBox_uint->currentIndex();
    ui->comboBox_uint->clear();
    ui->comboBox_uint->addItem(label("单位：ms"));
    ui->comboBox_uint->addItem(label("单位：cm"));
    ui->comboBox_uint->addItem(label("单位：inch"));
    ui->comboBox_uint->setCurrentIndex(row);
}

// Refills and retranslates the parts that set their texts in code. The message dialog is passed
// over until a first message has built it.
void MainWindow::retranslateAll()
{
    refillDelayTypeBox();
    refillUnitBox();
    viewChannel->translateUI();
    viewEQStaus->translateUI();
    viewGQF->translateUI();
    viewHCut->translateUI();
    viewLCut->translateUI();
    ui->widget_MenuTitle->retranslateMenus();
    if (messageDialog)
        messageDialog->retranslateButtons();
}

void MainWindow::changeEvent(QEvent *event)
{
    // Arrives when a translator is installed or an installed one loads another catalogue, so the
    // language menu needs no direct call into this window.
    if (event->type() == QEvent::LanguageChange) {
        retranslateAll();
        return;
    }
    QMainWindow::changeEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The overlay must keep covering the whole window, also when it grows under a transfer.
    busyOverlay->setGeometry(rect());
}

void MainWindow::showBusyOverlay(const QString &text)
{
    busyOverlay->setText(text);
    // The views were created after the overlay and would otherwise lie above it where they
    // overlap.
    busyOverlay->raise();
    busyOverlay->setGeometry(rect());
    busyOverlay->show();
    // Comes after show(), because a hidden widget cannot take the focus. A second call for a new
    // text is harmless: hold() remembers the focus of the first.
    overlayHold->hold();
}

void MainWindow::hideBusyOverlay()
{
    // The focus goes back before the overlay hides, so that hiding it moves the focus nowhere.
    overlayHold->release();
    busyOverlay->hide();
}

void MainWindow::hidedisable_slot()
{
    hideBusyOverlay();
}

void MainWindow::titlePull(const QPoint &pos)
{
    // pos is the step since the last mouse move, not a position. move() expects the frame's
    // corner, hence frameGeometry: from (100, 50) a step of (5, -2) leads to (105, 48).
    move(frameGeometry().topLeft() + pos);
}

void MainWindow::windowChange(int way)
{
    // The codes are those sent by the title bar's buttons; a double click on the bar also sends 1.
    // Closing goes through close(), so closeEvent can still refuse it. Other codes do nothing.
    switch (way) {
    case 0:
        showMinimized();
        break;
    case 1:
        if (isMaximized())
            showNormal();
        else
            showMaximized();
        break;
    case 2:
        close();
        break;
    default:
        break;
    }
}

// QWidget has a function of this name that is not virtual. main connects by name, and the lookup
// finds this slot before the inherited one.
void MainWindow::activateWindow()
{
    // Only the minimised state goes: a window that was maximised before comes back maximised.
    if (windowState() & Qt::WindowMinimized) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
    }
    AllData::ForceForeground(windowHandle());
}

void MainWindow::closeConnect()
{
    // The title bar has already reset its button and cleared the transfer when this is reached;
    // the session does the rest.
    deviceSession->userDisconnects();
}

void MainWindow::CommunicationData(const QByteArray &reply)
{
    deviceSession->reply(reply);
}

void MainWindow::CommunicationCheckout(int num)
{
    deviceSession->linkEvent(num);
}

void MainWindow::timeDetectionConnStatus()
{
    deviceSession->watchdogExpired();
}

void MainWindow::UpgradeFile(int block)
{
    deviceSession->upgradeAcknowledged(block);
}

// Connected by its name, on_ plus object plus signal, so renaming the box or this method breaks
// the link without a compile error. The index can be -1 while the box is being refilled.
void MainWindow::on_comboBox_delay_Type_currentIndexChanged(int index)
{
    ui->widget_Delay->setDelayType(index);
}

void MainWindow::on_comboBox_uint_currentIndexChanged(int index)
{
    ui->widget_Delay->setUnit(index);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Written before any of the checks, so the row is stored even when the exit is then refused.
    // Row 1 becomes the single byte 01, the form refillDelayTypeBox reads back.
    ConfigFile::writeByteFile(configFilePath(),
                              static_cast<char>(ui->comboBox_delay_Type->currentIndex()));

    // Leaving in the middle of a transfer or an upgrade would leave the device half written.
    if (busyOverlay->isVisible() || deviceSession->upgradeRunning()) {
        event->ignore();
        return;
    }

    QMessageBox box(QMessageBox::Information, label("系统"), label("\n你确定要退出系统？\n"),
                    QMessageBox::NoButton, this);
    QPushButton *yes = box.addButton(label("确定"), QMessageBox::AcceptRole);
    QPushButton *no = box.addButton(label("取消"), QMessageBox::RejectRole);
    // Enter chooses Cancel, so leaving takes a deliberate choice. Any result but the yes button,
    // closing the box included, keeps the program running.
    box.setDefaultButton(no);
    box.exec();
    if (box.clickedButton() != yes) {
        event->ignore();
        return;
    }
    // Has to come before the event is accepted, while the event loop and the link worker are still
    // running.
    sayGoodbye();
    event->accept();
}

void MainWindow::sayGoodbye()
{
    // Taken before prepareExit, so the wait depends on whether there was a link when the exit
    // began.
    const bool linked = CommunicationThread::linkActive;
    bool answered = false;
    // Connected before the frame is sent so that an early answer is not missed. The lambda refers
    // to a local variable, so the connection must be cut before this method returns.
    QMetaObject::Connection done = connect(deviceSession, &DeviceSession::goodbyeAnswered, this,
                                           [&answered] { answered = true; });
    deviceSession->prepareExit();
    // The worker stops when the event loop ends: give the frame time to go out, and the device
    // time to take it, but never hang the exit on a device that does not answer.
    const QDeadlineTimer deadline(linked ? GoodbyeWaitMs : 0);
    // One pass runs even without a link, which lets events already queued be delivered. The loop
    // below then ends on an answer, a lost link or the deadline of 1000 ms, whichever is noticed
    // first.
    QCoreApplication::processEvents();
    while (linked && !answered && CommunicationThread::linkActive && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    disconnect(done);
}
