/*
 * Checks which signals MyLineEdit emits for focus changes, wheel turns and key presses, and that
 * stepping input leaves its text alone. Every test starts with a new window holding two fields,
 * with the focus parked on the second so that the first begins unfocused. record() turns the first
 * field's signals into a list of strings, and the tests compare that list with the exact sequence
 * expected. focusField() sets the starting focus and empties the list, so only the input under
 * test is counted.
 */
#include "mylineedit.h"
#include "wheelinput.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Records every signal of a field as "name" or "Iswheel(type)", in emission order.
QStringList *record(MyLineEdit *edit, QObject *context)
{
    // The list belongs to context: destroying context frees it and also ends the connections
    // below, so the returned pointer must not be used after that.
    auto *log = new QStringList;
    QObject::connect(context, &QObject::destroyed, [log] { delete log; });
    // Builds a slot for the signals without arguments. It keeps only the pointer to the name,
    // which is fine for string literals because they last as long as the program.
    auto add = [log](const char *name) { return [log, name] { *log << QLatin1String(name); }; };
    QObject::connect(edit, &MyLineEdit::InSelected, context, add("InSelected"));
    QObject::connect(edit, &MyLineEdit::OutSelected, context, add("OutSelected"));
    QObject::connect(edit, &MyLineEdit::Iswheel, context,
                     [log](int type) { *log << QStringLiteral("Iswheel(%1)").arg(type); });
    QObject::connect(edit, &MyLineEdit::keyPressTo, context, add("keyPressTo"));
    QObject::connect(edit, &MyLineEdit::keyPressDown, context, add("keyPressDown"));
    QObject::connect(edit, &MyLineEdit::keyPressPgUp, context, add("keyPressPgUp"));
    QObject::connect(edit, &MyLineEdit::keyPressPgDn, context, add("keyPressPgDn"));
    QObject::connect(edit, &MyLineEdit::keyPressHome, context, add("keyPressHome"));
    QObject::connect(edit, &MyLineEdit::keyPressEnd, context, add("keyPressEnd"));
    QObject::connect(edit, &MyLineEdit::keyPressLeft, context, add("keyPressLeft"));
    QObject::connect(edit, &MyLineEdit::keyPressRight, context, add("keyPressRight"));
    return log;
}

} // namespace

class TestMyLineEdit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void focusChangesAreReported();
    void wheelAsksForSteps_data();
    void wheelAsksForSteps();
    void navigationKeysAreReported_data();
    void navigationKeysAreReported();
    void otherKeysEdit();

private:
    void focusField(bool focused);

    // All five are set up anew by init() for every test and every data row. window owns both
    // fields and context owns log, so cleanup() deletes just those two.
    QWidget *window = nullptr;
    MyLineEdit *field = nullptr;
    MyLineEdit *other = nullptr;
    QObject *context = nullptr;
    QStringList *log = nullptr;
};

void TestMyLineEdit::init()
{
    window = new QWidget;
    auto *layout = new QVBoxLayout(window);
    field = new MyLineEdit(window);
    other = new MyLineEdit(window);
    layout->addWidget(field);
    layout->addWidget(other);
    window->show();
    window->activateWindow();
    // A widget gets the keyboard focus only in an active window, so the activation is awaited
    // before any setFocus().
    QVERIFY(QTest::qWaitForWindowActive(window));
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    context = new QObject;
    // Recording starts after the focus has settled on the other field, so focus changes during
    // setup are not logged.
    log = record(field, context);
}

void TestMyLineEdit::cleanup()
{
    // context goes first, so that nothing the field emits while the window is torn down reaches
    // the log.
    delete context;
    delete window;
}

// Passing false takes no focus away; it relies on init() having left the focus on the other field.
// The log is emptied in both cases, which drops the InSelected that focusing has just caused.
void TestMyLineEdit::focusField(bool focused)
{
    if (focused) {
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
    }
    log->clear();
}

void TestMyLineEdit::focusChangesAreReported()
{
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QCOMPARE(*log, (QStringList{QStringLiteral("InSelected"), QStringLiteral("OutSelected")}));

    // After losing the focus the field no longer steps.
    log->clear();
    // keyClick() delivers the key straight to this widget even without focus. The key is still
    // reported, but the Iswheel(0) that a focused field sends before it is absent.
    QTest::keyClick(field, Qt::Key_Up);
    QCOMPARE(*log, QStringList{QStringLiteral("keyPressTo")});
}

// Angles are in Qt's units, where 120 is one notch and a positive y means away from the user.
// passedOn says whether the field leaves the event for its parent.
void TestMyLineEdit::wheelAsksForSteps_data()
{
    QTest::addColumn<bool>("focused");
    QTest::addColumn<QPoint>("angle");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("passedOn");
    const QStringList none;
    const QStringList up{"Iswheel(0)"};
    const QStringList down{"Iswheel(1)"};
    QTest::newRow("away, focused") << true << QPoint(0, 120) << up << false;
    QTest::newRow("towards, focused") << true << QPoint(0, -120) << down << false;
    // An eighth of a notch, twice, from a touchpad or a fine wheel: not a step yet.
    QTest::newRow("fine step, focused") << true << QPoint(0, 15) << none << false;
    // Only the vertical part steps: an event with none is no step down.
    QTest::newRow("no movement, focused") << true << QPoint(0, 0) << none << false;
    QTest::newRow("mostly away, focused") << true << QPoint(-40, 120) << up << false;
    QTest::newRow("mostly towards, focused") << true << QPoint(40, -120) << down << false;
    // Equal parts count as vertical, so 120 across and -120 down still gives one step down.
    QTest::newRow("as much across as down, focused") << true << QPoint(120, -120) << down << false;
    // Scrolling across is for whatever holds the field.
    QTest::newRow("across to the right, focused") << true << QPoint(-120, 0) << none << true;
    QTest::newRow("across to the left, focused") << true << QPoint(120, 0) << none << true;
    // Here 120 across outweighs 40 up, so the whole event is passed on and the upward part makes
    // no step.
    QTest::newRow("mostly across, a little up, focused") << true << QPoint(120, 40) << none << true;
    QTest::newRow("mostly across, a little down, focused")
        << true << QPoint(-120, -40) << none << true;
    // Without focus a vertical turn makes no step, yet it is not passed on either.
    QTest::newRow("away, unfocused") << false << QPoint(0, 120) << none << false;
    QTest::newRow("towards, unfocused") << false << QPoint(0, -120) << none << false;
    QTest::newRow("across, unfocused") << false << QPoint(120, 0) << none << true;
}

void TestMyLineEdit::wheelAsksForSteps()
{
    QFETCH(bool, focused);
    QFETCH(QPoint, angle);
    QFETCH(QStringList, expected);
    QFETCH(bool, passedOn);
    focusField(focused);
    field->setText(QStringLiteral("1.25"));

    // A vertical wheel is swallowed either way: what holds a delay field never scrolls under it.
    QCOMPARE(deviceWheel(field, angle), !passedOn);
    QCOMPARE(*log, expected);
    QCOMPARE(field->text(), QStringLiteral("1.25"));

    // The log is not emptied in between, so a row expecting one step must now hold two. The fine
    // row stays empty, since 15 + 15 = 30 is still short of a notch.
    QCOMPARE(deviceWheel(field, angle), !passedOn);
    QCOMPARE(log->size(), 2 * expected.size());
}

void TestMyLineEdit::navigationKeysAreReported_data()
{
    QTest::addColumn<bool>("focused");
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("expected");
    // Eight keys, each with and without focus, make sixteen rows.
    for (bool focused : {true, false}) {
        const char *tag = focused ? "focused" : "unfocused";
        // The four arrow keys also ask for a step, but only with focus and before their own
        // signal: Up gives Iswheel(0), keyPressTo when focused and keyPressTo alone otherwise.
        auto step = [focused](const char *type, const char *name) {
            return focused ? QStringList{QLatin1String(type), QLatin1String(name)}
                           : QStringList{QLatin1String(name)};
        };
        QTest::addRow("Home, %s", tag)
            << focused << int(Qt::Key_Home) << QStringList{"keyPressHome"};
        QTest::addRow("End, %s", tag) << focused << int(Qt::Key_End) << QStringList{"keyPressEnd"};
        // Left steps the same way as Down, and Right the same way as Up.
        QTest::addRow("Left, %s", tag)
            << focused << int(Qt::Key_Left) << step("Iswheel(1)", "keyPressLeft");
        QTest::addRow("Up, %s", tag)
            << focused << int(Qt::Key_Up) << step("Iswheel(0)", "keyPressTo");
        QTest::addRow("Right, %s", tag)
            << focused << int(Qt::Key_Right) << step("Iswheel(0)", "keyPressRight");
        QTest::addRow("Down, %s", tag)
            << focused << int(Qt::Key_Down) << step("Iswheel(1)", "keyPressDown");
        QTest::addRow("PageUp, %s", tag)
            << focused << int(Qt::Key_PageUp) << QStringList{"keyPressPgUp"};
        QTest::addRow("PageDown, %s", tag)
            << focused << int(Qt::Key_PageDown) << QStringList{"keyPressPgDn"};
    }
}

void TestMyLineEdit::navigationKeysAreReported()
{
    QFETCH(bool, focused);
    QFETCH(int, key);
    QFETCH(QStringList, expected);
    field->setText(QStringLiteral("12.50"));
    // Position 2 lies inside "12.50", so a key that still moved the cursor, to either side or to
    // an end, would show.
    field->setCursorPosition(2);
    focusField(focused);
    // Set again because gaining the focus may change the cursor or the selection.
    field->setCursorPosition(2);

    QTest::keyClick(field, Qt::Key(key));
    QCOMPARE(*log, expected);
    QCOMPARE(field->cursorPosition(), 2);
    QCOMPARE(field->text(), QStringLiteral("12.50"));

    // The same key with Shift neither selects nor moves.
    QTest::keyClick(field, Qt::Key(key), Qt::ShiftModifier);
    QVERIFY(!field->hasSelectedText());
    QCOMPARE(field->cursorPosition(), 2);
}

void TestMyLineEdit::otherKeysEdit()
{
    focusField(true);
    field->setText(QStringLiteral("12"));
    field->setCursorPosition(2);
    // The text goes from "12" to "123", then back through "12" to "1", so typing and deleting
    // still reach the normal editing.
    QTest::keyClicks(field, QStringLiteral("3"));
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(field->text(), QStringLiteral("1"));
    QTest::keyClick(field, Qt::Key_Return);
    // Neither the digit, the two Backspaces nor Return may emit any of the recorded signals.
    QVERIFY(log->isEmpty());
}

QTEST_MAIN(TestMyLineEdit)
#include "tst_mylineedit.moc"
