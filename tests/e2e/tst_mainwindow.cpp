// The main window without a device: its form and views, the delay display's setting file, the
// retranslation, the busy overlay and the input it holds, window control, the exit question and
// the wheel over every kind of stepping widget.

#include "alldata.h"
#include "delayview.h"
#include "mainwindow.h"
#include "modalhandler.h"
#include "promptdialog.h"
#include "wheelinput.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QShortcut>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Every frame that any part of the window hands to the link, counted.
class SentFrames
{
public:
    // The window and its descendants are searched once, here, so a widget created later is not
    // watched. Counting starts at zero when the object is built; tests therefore build it after
    // their own refreshes and before the input they measure.
    explicit SentFrames(QWidget *window)
    {
        QList<QObject *> senders = window->findChildren<QObject *>();
        senders.prepend(window);
        for (QObject *sender : senders) {
            // The look-up needs the normalised signature, without a space after the comma, and
            // gives -1 for an object that lacks the signal. Such objects are passed over, since a
            // spy on them would be invalid.
            if (sender->metaObject()->indexOfSignal("CommunicationWrite(QByteArray,QByteArray)") >=
                0)
                spies.push_back(std::make_unique<QSignalSpy>(
                    sender, SIGNAL(CommunicationWrite(QByteArray, QByteArray))));
        }
    }
    int count() const
    {
        // The total is taken over emissions, not over distinct frames: a frame that one watched
        // object passes on through the same signal of another would count twice.
        int n = 0;
        for (const auto &spy : spies)
            n += int(spy->count());
        return n;
    }

private:
    // A QSignalSpy is a QObject and can be neither copied nor moved, so the vector holds pointers.
    // The spies end with this object, and later emissions are no longer counted.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
};

} // namespace

// Fixture with a new window for each test function and data row, made in init() and deleted in
// cleanup(). The AllData values are static and outlive the window, so a test that depends on one
// sets it first and then refreshes the views or selects a channel.
class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formHoldsEveryViewInItsPlace();
    void selectingAChannelRefreshesTheOtherViews();
    void delayTypeComesFromTheSettingFile_data();
    void delayTypeComesFromTheSettingFile();
    void languageSwitchRetranslatesAndKeepsTheUnit();
    void exitQuestion_data();
    void exitQuestion();
    void closingIsRefusedUnderTheOverlay();
    void overlayFollowsTheWindowSize();
    void overlayHoldsKeysWheelAndShortcuts();
    void aNotchStepsOnceHoweverItArrives_data();
    void aNotchStepsOnceHoweverItArrives();
    void partOfANotchStaysWithItsWidget();
    void windowControl();
    void secondStartRestoresAMaximisedWindow();
    void diagnosticsStayInTheSessionCategory();
    void onlyTheVerticalPartOfAWheelStepsABox_data();
    void onlyTheVerticalPartOfAWheelStepsABox();

private:
    QComboBox *box(const char *name) const
    {
        // Gives null when the window has no combo box of that name. Most callers use the result
        // unchecked, so a renamed widget in the form ends the test run with a crash rather than a
        // failed comparison.
        return window->findChild<QComboBox *>(QLatin1String(name));
    }
    QLabel *overlay() const { return window->findChild<QLabel *>(QStringLiteral("busyOverlay")); }
    // A null pointer means no file at all, while a pointer to an empty array means a file of zero
    // bytes. The two are separate cases in the data table.
    void writeConfig(const QByteArray *content);
    bool activate();
    // What a stepping widget of the table below edits: the model's value, or the row it shows.
    int steppedValue(const QString &name) const;

    MainWindow *window = nullptr;
    // The same object stays installed while a test runs, and the window gets a pointer to it, so
    // it has to outlive the window. Loading another table into it is how a test switches the
    // language.
    QTranslator translator;
};

void tst_MainWindow::initTestCase()
{
    // Closing the window is part of the tests; the test's own event loop must go on.
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(translator.load(QStringLiteral(":/translations/ch.qm")));
}

void tst_MainWindow::init()
{
    // Removed before the window is built, so that a file left by an earlier run cannot decide
    // which delay display it starts with.
    QFile::remove(MainWindow::configFilePath());
    window = new MainWindow;
    // Installing the translator after the window exists delivers its first language change.
    QCoreApplication::installTranslator(&translator);
    window->setTranslator(&translator, 0);
    window->show();
    // The tests look at visibility, geometry and focus, which mean something only once the window
    // is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void tst_MainWindow::cleanup()
{
    QCoreApplication::removeTranslator(&translator);
    // Puts back the table that the language test replaced with en.qm. Without this the next test
    // would look for dialog buttons and item texts in the wrong language.
    QVERIFY(translator.load(QStringLiteral(":/translations/ch.qm")));
    delete window;
    window = nullptr;
    // Comes after the window is gone, so a file written at any time up to its end is removed as
    // well.
    QFile::remove(MainWindow::configFilePath());
}

void tst_MainWindow::writeConfig(const QByteArray *content)
{
    QFile::remove(MainWindow::configFilePath());
    if (!content)
        return;
    QFile file(MainWindow::configFilePath());
    // A failed check here leaves this helper but not the test function that called it, which goes
    // on with the failure recorded. The file is closed, and its bytes written out, when the QFile
    // goes out of scope.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(*content);
}

void tst_MainWindow::formHoldsEveryViewInItsPlace()
{
    // Pairs of a form widget's object name and the class of the view expected there. The class is
    // compared by name through the meta-object, so the test needs no header for most of the views.
    const QList<QPair<const char *, const char *>> places = {
        {"widget_CH", "View_Channel"},     {"widget_EQStaus", "View_EQStaus"},
        {"widget_HCut", "View_HCut"},      {"widget_LCut", "View_LCut"},
        {"widget_Delay", "DelayView"},     {"widget_Chart", "CTouchViewPEQ"},
        {"widget_MenuTitle", "MenuTitle"},
    };
    for (const auto &[placeholder, className] : places) {
        auto *place = window->findChild<QWidget *>(QLatin1String(placeholder));
        QVERIFY2(place, placeholder);
        // A view can take its place in two ways: the named widget is itself of that class, or it
        // holds one as a direct child. Deeper descendants do not count, so a view nested in the
        // wrong container fails.
        const bool isView = place->inherits(className);
        QWidget *child = isView ? place : nullptr;
        for (QWidget *w : place->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (w->inherits(className))
                child = w;
        }
        QVERIFY2(child && child->isVisible(), className);
    }
    for (const char *name :
         {"widget_Lcut_Border", "widget_Hcut_Border", "widget_EQStaus_Border",
          "widget_Delay_border", "widget_Chart_border", "widget_GQF_border", "widget_CH_Border",
          "comboBox_delay_Type", "comboBox_uint", "statusBar"})
        QVERIFY2(window->findChild<QWidget *>(QLatin1String(name)), name);
    QCOMPARE(window->windowTitle(), QStringLiteral("VELTRA_V2.7"));
    QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!overlay()->isVisible());
}

void tst_MainWindow::selectingAChannelRefreshesTheOtherViews()
{
    // The model is changed without a refresh, so the texts checked below can only come from what
    // the click sets off. Array indexes count from 0 and widget names from 1: Gain[4] belongs to
    // lineEdit_Gain_5 and channel 2 to toolButton_CH3.
    AllData::ChOUT[2].Gain[4] = 170;
    // The model keeps an index into the frequency table, not hertz. The field has to turn it back
    // into the 2000 it was made from.
    AllData::ChOUT[2].HCutFreq = AllData::FreqToIndex(2000);
    QToolButton *select = window->findChild<QToolButton *>(QStringLiteral("toolButton_CH3"));
    QVERIFY(select);
    QTest::mouseClick(select, Qt::LeftButton);
    QCOMPARE(AllData::CurrentCH, 2);
    QVERIFY(window->findChild<QLineEdit *>(QStringLiteral("lineEdit_Gain_5"))
                ->text()
                .startsWith(QStringLiteral("5")));
    auto *highCut = window->findChild<QWidget *>(QStringLiteral("widget_HCut"));
    // Looked up below widget_HCut and not below the window, because a plain name such as
    // lineEdit_Freq need not be unique in the whole form.
    QCOMPARE(highCut->findChild<QLineEdit *>(QStringLiteral("lineEdit_Freq"))->text(),
             QStringLiteral("2000Hz"));
    QCOMPARE(window->findChild<DelayView *>()->selectedChannel(), 2);
}

void tst_MainWindow::delayTypeComesFromTheSettingFile_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("row");
    // Without a file the content column is not used. The arrays that hold a zero byte are built
    // with an explicit length, as a plain literal would end at that byte. The bytes 00 01 select
    // row 1, so the first byte alone does not decide; 0A falls back to row 0 and is not taken as
    // ten.
    QTest::newRow("no file") << false << QByteArray() << 0;
    QTest::newRow("empty") << true << QByteArray() << 0;
    QTest::newRow("0x00") << true << QByteArray(1, '\0') << 0;
    QTest::newRow("0x01") << true << QByteArray(1, '\1') << 1;
    QTest::newRow("0x00 0x01") << true << QByteArray("\0\1", 2) << 1;
    QTest::newRow("0x0A is no decimal") << true << QByteArray(1, '\x0A') << 0;
}

void tst_MainWindow::delayTypeComesFromTheSettingFile()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, content);
    QFETCH(int, row);
    writeConfig(present ? &content : nullptr);
    // The window already exists, so the file just written takes effect through this call, which
    // fills the combo box again and selects its row.
    window->retranslateAll();
    QCOMPARE(box("comboBox_delay_Type")->currentIndex(), row);
    QCOMPARE(box("comboBox_delay_Type")->itemText(1), QStringLiteral("图示延时"));
    // Holds for the row without a file too: by now one has been created.
    QVERIFY(QFile::exists(MainWindow::configFilePath()));
}

void tst_MainWindow::languageSwitchRetranslatesAndKeepsTheUnit()
{
    // Row 2 is neither the first row nor the one a refilled combo box would fall back to, so
    // finding it again shows that the selection was restored.
    box("comboBox_uint")->setCurrentIndex(2);
    // The translator is already installed, so loading into it is enough to announce the change; it
    // need not be installed again. The event is posted, which is why the first comparison has to
    // wait for it.
    QVERIFY(translator.load(QStringLiteral(":/translations/en.qm")));
    // The language change is posted to the application and passed on to the window.
    QTRY_COMPARE(box("comboBox_uint")->itemText(0), QStringLiteral("Unit:ms"));
    QCOMPARE(box("comboBox_uint")->currentIndex(), 2);
    QCOMPARE(box("comboBox_delay_Type")->itemText(0), QStringLiteral("Parameter"));
    QCOMPARE(box("comboBox_delay_Type")->itemText(1), QStringLiteral("Graphic"));
}

void tst_MainWindow::exitQuestion_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("cancel") << QStringLiteral("取消") << false;
    QTest::newRow("ok") << QStringLiteral("确定") << true;
}

void tst_MainWindow::exitQuestion()
{
    QFETCH(QString, answer);
    QFETCH(bool, closes);
    // Row 1 differs from the row 0 that a start without a file gives, so the byte read at the end
    // proves that closing wrote the current choice.
    box("comboBox_delay_Type")->setCurrentIndex(1);
    ModalHandler modal;
    // The answer is queued before close(), because close() runs the question's own event loop and
    // returns only after somebody has answered it.
    modal.click(answer);
    window->close();
    QVERIFY(modal.waitDone());
    QCOMPARE(modal.last().className, QStringLiteral("QMessageBox"));
    QCOMPARE(modal.last().title, QStringLiteral("系统"));
    QCOMPARE(modal.last().text, QStringLiteral("\n你确定要退出系统？\n"));
    QCOMPARE(modal.last().buttons.size(), 2);
    QCOMPARE(window->isVisible(), !closes);
    // The delay display is kept either way.
    QFile file(MainWindow::configFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // One byte holding the row number, the same form that the setting file test feeds in.
    QCOMPARE(file.readAll(), QByteArray(1, '\1'));
}

void tst_MainWindow::closingIsRefusedUnderTheOverlay()
{
    window->showBusyOverlay(QStringLiteral("busy"));
    // No answer is queued, so a question that came up would be listed as unexpected. The short
    // wait gives a late one time to appear.
    ModalHandler modal;
    window->close();
    QTest::qWait(100);
    QVERIFY(modal.unexpected().isEmpty());
    QVERIFY(window->isVisible());
}

void tst_MainWindow::overlayFollowsTheWindowSize()
{
    window->showBusyOverlay(QStringLiteral("busy"));
    QCOMPARE(overlay()->text(), QStringLiteral("busy"));
    // The overlay is a child of the window, so its geometry is in the window's own coordinates and
    // must equal rect(), which starts at 0,0.
    QCOMPARE(overlay()->geometry(), window->rect());
    window->resize(window->width() + 120, window->height() + 80);
    // The resize may reach the overlay through a later event, so the comparison is repeated until
    // it holds or times out.
    QTRY_COMPARE(overlay()->geometry(), window->rect());
    window->hideBusyOverlay();
    QVERIFY(!overlay()->isVisible());
}

void tst_MainWindow::windowControl()
{
    const QSize before = window->size();
    // The same call maximises and restores, depending on the present state. The state change goes
    // through the window system, hence the waits, and the second call has to bring back the size
    // from before.
    window->windowChange(1);
    QTRY_VERIFY(window->isMaximized());
    window->windowChange(1);
    QTRY_VERIFY(!window->isMaximized());
    QCOMPARE(window->size(), before);
    window->windowChange(3);
    QVERIFY(window->isVisible());
    const QPoint at = window->frameGeometry().topLeft();
    // The argument is an offset from the present position, not a target: a window at 100,100 would
    // end at 115,93.
    window->titlePull(QPoint(15, -7));
    QCOMPARE(window->frameGeometry().topLeft(), at + QPoint(15, -7));
}

void tst_MainWindow::secondStartRestoresAMaximisedWindow()
{
    // Both flags are set, as for a maximised window that was then minimised. Activating must clear
    // the minimised flag and leave the other. The mask keeps further state flags, such as the
    // active one, out of the comparison.
    window->setWindowState(Qt::WindowMaximized | Qt::WindowMinimized);
    window->activateWindow();
    QCOMPARE(window->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized),
             Qt::WindowStates(Qt::WindowMaximized));
    QVERIFY(window->isVisible());
}

bool tst_MainWindow::activate()
{
    window->activateWindow();
    // A widget reports focus only while its window is the active one, so tests that check focus
    // call this first and stop if it fails.
    return QTest::qWaitForWindowActive(window);
}

void tst_MainWindow::overlayHoldsKeysWheelAndShortcuts()
{
    QVERIFY(activate());
    AllData::ChOUT[2].Vol = 40;
    // Brings 40 into both the field and the slider, so that each can be checked afterwards for not
    // having moved. The frame counter is created later and does not see this refresh.
    window->refreshAllViews();
    auto *volume = window->findChild<QLineEdit *>(QStringLiteral("LineEdit_CH3_Vol"));
    auto *slider = window->findChild<QSlider *>(QStringLiteral("verticalSlider_CH3_Vol"));
    QVERIFY(volume && slider);
    volume->setFocus();
    QTRY_VERIFY(volume->hasFocus());
    int shortcuts = 0;
    QShortcut shortcut(QKeySequence(Qt::Key_F9), window);
    connect(&shortcut, &QShortcut::activated, this, [&shortcuts] { ++shortcuts; });
    const SentFrames sent(window);
    // Selecting the old text first makes the new one replace it, so typing 7 over 40 gives 7 and
    // not 407. Return then commits the edit.
    const auto typeVolume = [volume](const char *text) {
        QTest::keyClick(volume, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(volume, QLatin1String(text));
        QTest::keyClick(volume, Qt::Key_Return);
    };

    window->showBusyOverlay(QStringLiteral("busy"));
    // A new text on the same overlay: the focus to return to stays the one from before.
    window->showBusyOverlay(QStringLiteral("still busy"));
    // The overlay takes the focus itself, so keys sent to whatever has the focus end there. Tab
    // must not lead out of it either.
    QCOMPARE(QApplication::focusWidget(), overlay());
    // Keys aimed at the field, at whatever has the focus, Tab walking to another control; the
    // wheel over a slider, as a touchpad scroll begun before the overlay goes on over it.
    typeVolume("7");
    QTest::keyClick(volume, Qt::Key_Up);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), overlay());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
    QTest::keyClick(slider, Qt::Key_Up);
    deviceWheel(slider, QPoint(0, 120));
    QCOMPARE(sent.count(), 0);
    QCOMPARE(AllData::ChOUT[2].Vol, 40);
    QCOMPARE(volume->text(), QStringLiteral("40"));
    QCOMPARE(slider->value(), 40);
    QCOMPARE(shortcuts, 0);

    // A dialog over the held window takes its keys: Escape closes it.
    PromptDialog question(QStringLiteral("t"), QStringLiteral("?"), PromptDialog::KindQuestion,
                          window);
    ModalHandler modal;
    // Escape is expected to close the dialog. If it does not, done(-1) ends exec() with a value
    // other than Rejected, so the comparison fails instead of the test hanging in the dialog.
    modal.custom([](QWidget *dialog) {
        QTest::keyClick(dialog, Qt::Key_Escape);
        if (dialog->isVisible())
            static_cast<QDialog *>(dialog)->done(-1);
    });
    QCOMPARE(question.exec(), int(QDialog::Rejected));
    QVERIFY(modal.waitDone());

    window->hideBusyOverlay();
    // The window's own focus widget is restored at once, even while the window is inactive after
    // the dialog. The application's focus widget follows only when the window is active again, so
    // that one is checked after activate().
    QCOMPARE(window->focusWidget(), volume);
    QVERIFY(!overlay()->isVisible());
    QVERIFY(activate());
    QTRY_COMPARE(QApplication::focusWidget(), volume);
    // Nothing is held any more.
    QTest::keyClick(volume, Qt::Key_F9);
    QCOMPARE(shortcuts, 1);
    typeVolume("7");
    QCOMPARE(AllData::ChOUT[2].Vol, 7);
    // The counter has been running since before the overlay came up. A total of one means that the
    // held input was dropped and not replayed later, and that typing 7 sent a single frame.
    QCOMPARE(sent.count(), 1);
}

// The band fields read channel 0 at index 10, so the caller must have made channel 0 current and
// must use the widgets numbered 11. A name not matched by the prefixes or names below has to be
// that of a combo box.
int tst_MainWindow::steppedValue(const QString &name) const
{
    if (name.startsWith(QLatin1String("lineEdit_QValue_")))
        return AllData::ChOUT[0].QValue[10];
    if (name.startsWith(QLatin1String("lineEdit_Gain_")) ||
        name.startsWith(QLatin1String("Slider__Gain_")))
        return AllData::ChOUT[0].Gain[10];
    if (name == QLatin1String("verticalSlider_CH3_Vol"))
        return AllData::ChOUT[2].Vol;
    if (name == QLatin1String("verticalSlider_Main_Vol"))
        return AllData::MainVol;
    if (name == QLatin1String("LineEdit_CH6_Delay"))
        return AllData::ChOUT[5].Delay;
    // A combo box steps to the row above for a notch up.
    return -box(name.toLatin1().constData())->currentIndex();
}

void tst_MainWindow::aNotchStepsOnceHoweverItArrives_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<int>>("deltas"); // the vertical angle of each event
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<int>("steps"); // up positive
    struct Pattern
    {
        const char *what;
        QList<int> deltas;
        bool inverted;
        int steps;
    };
    // 120 is one whole notch. QList<int>(8, 15) means eight events of 15, which add up to 120;
    // nine of -15 make -135, still one step. In the last pattern the sum is only -60, yet a step
    // down is due: turning round discards the 60 gathered upwards, and the two halves down
    // complete a notch.
    const Pattern patterns[] = {
        {"one notch", {120}, false, 1},
        {"a notch in 8 events", QList<int>(8, 15), false, 1},
        {"a notch in 3 events", {40, 40, 40}, false, 1},
        {"a notch in 2 events", {60, 60}, false, 1},
        {"half a notch", {60}, false, 0},
        {"a notch down in 9 events", QList<int>(9, -15), false, -1},
        {"one notch, inverted", {120}, true, -1},
        {"two notches in one event", {240}, false, 2},
        {"half up, then a notch down in halves", {60, -60, -60}, false, -1},
    };
    // The band editor's fields and its slider, the volume sliders, a delay field, a combo box.
    for (const char *name :
         {"lineEdit_QValue_11", "lineEdit_Gain_11", "Slider__Gain_11", "verticalSlider_CH3_Vol",
          "verticalSlider_Main_Vol", "LineEdit_CH6_Delay", "comboBox_uint"}) {
        // Each of the 7 widgets runs through the 9 patterns, 63 rows in all. The widget's name is
        // part of the row name, so a failure tells which kind of widget is concerned.
        for (const Pattern &p : patterns)
            QTest::addRow("%s, %s", name, p.what)
                << QString::fromLatin1(name) << p.deltas << p.inverted << p.steps;
    }
}

// A high-resolution wheel or a touchpad sends a notch as several small events: each stepping
// widget steps once per whole notch, and each step of a value sends one frame.
void tst_MainWindow::aNotchStepsOnceHoweverItArrives()
{
    QFETCH(QString, name);
    QFETCH(QList<int>, deltas);
    QFETCH(bool, inverted);
    QFETCH(int, steps);
    // Values with room to step both ways; the delay fields take edits in parameter mode.
    AllData::CurrentCH = 0;
    AllData::ChOUT[0].QValue[10] = 20;
    AllData::ChOUT[0].Gain[10] = 100;
    AllData::ChOUT[2].Vol = 40;
    AllData::MainVol = 40;
    AllData::ChOUT[5].Delay = 480;
    box("comboBox_delay_Type")->setCurrentIndex(0);
    window->refreshAllViews();
    auto *target = window->findChild<QWidget *>(name);
    QVERIFY(target);
    // A delay field steps while it has the focus.
    if (name.endsWith(QLatin1String("_Delay"))) {
        QVERIFY(activate());
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
    }
    // The unit box has three rows: two notches up need the last one to start from, a step that
    // should not come needs room both ways.
    box("comboBox_uint")->setCurrentIndex(steps > 0 ? 2 : steps < 0 ? 0 : 1);
    const int before = steppedValue(name);
    const SentFrames sent(window);

    for (int delta : deltas)
        deviceWheel(target, QPoint(0, delta), inverted);

    QCOMPARE(steppedValue(name) - before, steps);
    // Two notches in one event must send two frames, one for each step, and half a notch none. A
    // combo box step changes a display setting, so it sends nothing.
    QCOMPARE(sent.count(), qobject_cast<QComboBox *>(target) ? 0 : qAbs(steps));
}

// Half a notch over one field and half over its neighbour step neither; the next half over the
// first completes its own notch.
void tst_MainWindow::partOfANotchStaysWithItsWidget()
{
    AllData::CurrentCH = 0;
    AllData::ChOUT[0].QValue[10] = 20;
    AllData::ChOUT[0].QValue[11] = 20;
    window->refreshAllViews();
    auto *first = window->findChild<QLineEdit *>(QStringLiteral("lineEdit_QValue_11"));
    auto *second = window->findChild<QLineEdit *>(QStringLiteral("lineEdit_QValue_12"));
    QVERIFY(first && second);
    const SentFrames sent(window);

    deviceWheel(first, QPoint(0, 60));
    // The two halves together make 120, so a single counter shared by the fields would step here.
    deviceWheel(second, QPoint(0, 60));
    QCOMPARE(sent.count(), 0);
    deviceWheel(first, QPoint(0, 60));
    // The first field now has 60 + 60 and goes from 20 to 21. The second keeps its unfinished half
    // and stays at 20.
    QCOMPARE(int(AllData::ChOUT[0].QValue[10]), 21);
    QCOMPARE(int(AllData::ChOUT[0].QValue[11]), 20);
    QCOMPARE(sent.count(), 1);
}

namespace {

// A message handler and a category filter are plain functions without an object to keep data in,
// so what they share with the test lives at namespace level.
QList<QPair<QByteArray, QString>> debugLines;
QLoggingCategory::CategoryFilter earlierFilter = nullptr;

// While installed, this replaces the normal output: debug lines are collected and messages of
// other types are dropped.
void keepDebugLine(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtDebugMsg)
        debugLines.append({QByteArray(context.category), text});
}

// Debug output on for plain qDebug and for the session's category, whatever the rules say.
void plainAndSessionDebugOn(QLoggingCategory *category)
{
    // Still null on the first pass: installFilter() runs the new filter over the known categories
    // before it returns the earlier one. After that the earlier filter goes first, so its rules
    // hold for the categories not named below.
    if (earlierFilter)
        earlierFilter(category);
    const QByteArray name = category->categoryName();
    if (name == "default" || name == "veltra.session")
        category->setEnabled(QtDebugMsg, true);
}

} // namespace

void tst_MainWindow::diagnosticsStayInTheSessionCategory()
{
    debugLines.clear();
    earlierFilter = QLoggingCategory::installFilter(plainAndSessionDebugOn);
    // No check stands between installing the handler and putting the earlier one back. A failed
    // check returns from the function at once and would leave the handler and the filter in force
    // for the later tests.
    const QtMessageHandler earlierHandler = qInstallMessageHandler(keepDebugLine);
    window->retranslateAll();
    window->CommunicationData(QByteArray::fromHex("7F"));
    qInstallMessageHandler(earlierHandler);
    // Installing the earlier filter runs it over the categories again, which takes back the debug
    // output switched on here.
    QLoggingCategory::installFilter(earlierFilter);
    earlierFilter = nullptr;

    // Nothing leaves through plain qDebug, which a normal run would print.
    bool pathShown = false;
    bool replyShown = false;
    for (const auto &line : debugLines) {
        QVERIFY2(line.first == "veltra.session", qPrintable(line.first + ": " + line.second));
        pathShown = pathShown || line.second.contains(QStringLiteral("打开的文件路径："));
        replyShown = replyShown || line.second.contains(QStringLiteral("上传的数据：7F"));
    }
    // These two checks show that lines were collected at all; with an empty list the loop above
    // would pass without testing anything.
    QVERIFY(pathShown);
    QVERIFY(replyShown);
}

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"

void tst_MainWindow::onlyTheVerticalPartOfAWheelStepsABox_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("angle");
    QTest::addColumn<bool>("steps");
    // The larger part of the movement decides. (120, -40) is mostly sideways and moves nothing,
    // even though it has a part downwards; (40, -120) is mostly down and steps one row.
    for (const char *name : {"comboBox_delay_Type", "comboBox_uint"}) {
        const QString box = QLatin1String(name);
        QTest::addRow("%s, across", name) << box << QPoint(-120, 0) << false;
        QTest::addRow("%s, mostly across, a little down", name) << box << QPoint(120, -40) << false;
        QTest::addRow("%s, mostly down, a little across", name) << box << QPoint(40, -120) << true;
    }
}

void tst_MainWindow::onlyTheVerticalPartOfAWheelStepsABox()
{
    QFETCH(QString, name);
    QFETCH(QPoint, angle);
    QFETCH(bool, steps);
    QComboBox *combo = box(name.toLatin1().constData());
    QVERIFY(combo);
    // From row 0 a step down leads to row 1. The stepping row of the table turns the wheel down,
    // so there is room for it.
    combo->setCurrentIndex(0);
    deviceWheel(combo, angle);
    QCOMPARE(combo->currentIndex(), steps ? 1 : 0);
}
