// Destroying a view while one of its fields has the focus and an edit not yet taken. Destruction
// closes the view before its children go, the field loses the focus and reports editingFinished,
// and by then the view's own destructor has run: a slot reached from there acts on an object that
// is no longer a view (the sanitizer build stops on it). The edit is dropped: nothing is stored
// and nothing is sent.

#include "alldata.h"
#include "ctouchviewpeq.h"
#include "delayview.h"
#include "view_channel.h"
#include "view_gqf.h"
#include "view_hcut.h"
#include "view_lcut.h"
#include "widgetlookup.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using Factory = std::function<QWidget *(CTouchViewPEQ *curve)>;
using SpyFactory = std::function<QSignalSpy *(QWidget *view)>;

// What the views change when an edit is taken: the channel records and the main volume.
QByteArray modelSnapshot()
{
    return AllData::SaveModeData() + QByteArray::number(AllData::MainVol);
}

template <typename View> QSignalSpy *spyOnWrites(QWidget *view)
{
    return new QSignalSpy(static_cast<View *>(view), &View::CommunicationWrite);
}

} // namespace

Q_DECLARE_METATYPE(Factory)
Q_DECLARE_METATYPE(SpyFactory)

class TestViewTeardown : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void destroyedWithAnEditedFieldFocused_data();
    void destroyedWithAnEditedFieldFocused();
};

void TestViewTeardown::init()
{
    AllData::LoadDefaults();
    AllData::CurrentCH = 0;
}

void TestViewTeardown::destroyedWithAnEditedFieldFocused_data()
{
    QTest::addColumn<Factory>("make");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<SpyFactory>("spy");

    struct ViewKind
    {
        const char *name;
        Factory make;
        SpyFactory spy;
        QList<std::pair<const char *, const char *>> fields; // object name, an acceptable edit
    };
    // The main volume and the cut panels reach their slots through connections by name, which
    // Qt's own dispatch stops calling once the object is only a QWidget; they stay in the table so
    // that a change to a functor connection is caught as well.
    const QList<ViewKind> kinds = {
        {"delay",
         [](CTouchViewPEQ *) -> QWidget * { return new DelayView; },
         spyOnWrites<DelayView>,
         {{"LineEdit_CH1_Delay", "3.5"}, {"LineEdit_CH8_Delay", "0.25"}}},
        {"band editor",
         [](CTouchViewPEQ *c) -> QWidget * { return new View_GQF(c); },
         spyOnWrites<View_GQF>,
         {{"lineEdit_Freq_1", "1234"}, {"lineEdit_QValue_5", "2.5"}, {"lineEdit_Gain_31", "-3"}}},
        {"channel strips",
         [](CTouchViewPEQ *c) -> QWidget * { return new View_Channel(c); },
         spyOnWrites<View_Channel>,
         {{"LineEdit_CH3_Vol", "17"}, {"LineEdit_Main_Vol", "21"}}},
        {"high cut",
         [](CTouchViewPEQ *c) -> QWidget * { return new View_HCut(c); },
         spyOnWrites<View_HCut>,
         {{"lineEdit_Freq", "2500"}}},
        {"low cut",
         [](CTouchViewPEQ *c) -> QWidget * { return new View_LCut(c); },
         spyOnWrites<View_LCut>,
         {{"lineEdit_Freq", "250"}}},
    };
    for (const ViewKind &kind : kinds) {
        for (const auto &[field, typed] : kind.fields) {
            QTest::addRow("%s %s", kind.name, field) << kind.make << QString::fromLatin1(field)
                                                     << QString::fromLatin1(typed) << kind.spy;
        }
    }
}

void TestViewTeardown::destroyedWithAnEditedFieldFocused()
{
    QFETCH(Factory, make);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(SpyFactory, spy);

    CTouchViewPEQ curve;
    QPointer<QWidget> view = make(&curve);
    // The view is its own window here, as in the suites of each view: deleting it closes the
    // window, which takes the focus from the field inside the view's destructor. (A view deleted
    // out of a window that stays loses the focused field with its children instead.)
    view->show();
    QApplication::setActiveWindow(view);
    QVERIFY(QTest::qWaitForWindowActive(view));

    auto *edit = namedChild<QLineEdit>(view, field);
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    edit->selectAll();
    QTest::keyClicks(edit, typed);
    // Left now, this edit would be stored and sent.
    QVERIFY(edit->isModified());
    QVERIFY(edit->hasAcceptableInput());
    QCOMPARE(edit->text(), typed);

    const QByteArray before = modelSnapshot();
    const std::unique_ptr<QSignalSpy> writes(spy(view));
    delete view;
    QVERIFY(view.isNull());
    QCOMPARE(writes->count(), 0);
    QCOMPARE(modelSnapshot(), before);
}

QTEST_MAIN(TestViewTeardown)
#include "tst_viewteardown.moc"
