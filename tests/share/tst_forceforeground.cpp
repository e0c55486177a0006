/*
 * Checks how AllData::ForceForeground changes a window's state and the application's focus, using
 * real QWindow objects. The state tests read windowStates() straight after the call, while the
 * focus test needs a platform that grants activation requests.
 */
#include "alldata.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtTest>

// Bringing the main window to the front when a second start hands over to it.
class TestForceForeground : public QObject
{
    Q_OBJECT

private slots:
    void restoresMinimisedWindow();
    void keepsMaximisedState();
    void takesFocusFromAnotherWindow();
};

void TestForceForeground::restoresMinimisedWindow()
{
    // A null window must be tolerated.
    AllData::ForceForeground(nullptr);

    QWindow window;
    window.resize(200, 100);
    window.showMinimized();
    QVERIFY(window.windowStates() & Qt::WindowMinimized);

    AllData::ForceForeground(&window);
    QVERIFY(!(window.windowStates() & Qt::WindowMinimized));
    QVERIFY(window.isVisible());
}

void TestForceForeground::keepsMaximisedState()
{
    QWindow window;
    window.resize(200, 100);
    window.showMaximized();
    // Both bits together describe a maximised window that was then minimised; only the minimised
    // bit may go.
    window.setWindowStates(Qt::WindowMaximized | Qt::WindowMinimized);

    AllData::ForceForeground(&window);
    QCOMPARE(window.windowStates(), Qt::WindowStates(Qt::WindowMaximized));
}

void TestForceForeground::takesFocusFromAnotherWindow()
{
    QWindow main;
    QWindow other;
    main.resize(200, 100);
    other.resize(200, 100);
    main.show();
    other.show();
    other.requestActivate();
    // Activation is asynchronous, so QTRY_COMPARE polls while events are processed.
    QTRY_COMPARE(QGuiApplication::focusWindow(), &other);

    AllData::ForceForeground(&main);
    QTRY_COMPARE(QGuiApplication::focusWindow(), &main);
}

QTEST_MAIN(TestForceForeground)
#include "tst_forceforeground.moc"
