// The main window at the smallest size it lets itself be given, in both languages and both EQ
// modes: every editing control whole, and the window still on a 1366 x 768 laptop screen beside
// its taskbar. At larger sizes the labels keep their height and the room goes to the controls
// that use it.

#include "alldata.h"
#include "ctouchviewpeq.h"
#include "delayview.h"
#include "mainwindow.h"
#include "widgetlookup.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

namespace {

// A 1366 x 768 screen less a taskbar.
constexpr int LaptopWidth = 1366;
constexpr int LaptopHeight = 728;
// Travel a vertical slider needs to be set by hand: a band's gain has 240 steps, a volume 80.
constexpr int GainSliderHeight = 100;
constexpr int VolumeSliderHeight = 80;

// The part of `widget` that `area` shows.
QRect within(const QWidget *widget, const QWidget *area)
{
    return QRect(widget->mapTo(area, QPoint(0, 0)), widget->size());
}

// What a delay field shows: its text, aligned left, with the line edit's own margins.
QRect textOf(const QLineEdit *field)
{
    return QRect(field->pos(),
                 QSize(field->fontMetrics().horizontalAdvance(field->text()) + 6, field->height()));
}

// What is wrong with the band editor's columns: a slider too short to set by hand, a tick box cut
// by the editor's edge or its scroll bar. Empty when every column is whole.
QString bandFaults(const QWidget &window)
{
    auto *bands = namedChild<QScrollArea>(&window, QStringLiteral("scrollArea"));
    if (bands->verticalScrollBar()->isVisible())
        return QStringLiteral("the band editor scrolls up and down");
    for (int k = 1; k <= 31; ++k) {
        const QString band = QString::number(k);
        auto *slider = namedChild<QSlider>(&window, QStringLiteral("Slider__Gain_") + band);
        if (slider->height() < GainSliderHeight)
            return QStringLiteral("band %1: slider %2 px").arg(k).arg(slider->height());
        auto *box = namedChild<QCheckBox>(&window, QStringLiteral("checkBox_staus_") + band);
        const QRect shown = within(box, bands->viewport());
        if (shown.top() < 0 || shown.bottom() >= bands->viewport()->height())
            return QStringLiteral("band %1: tick box at %2..%3 of %4")
                .arg(k)
                .arg(shown.top())
                .arg(shown.bottom())
                .arg(bands->viewport()->height());
    }
    return QString();
}

// The window at the smallest size it takes.
void shrink(MainWindow &window)
{
    window.resize(1, 1);
    QCoreApplication::processEvents();
}

// The labels of the work area, below the title bar, that a layout has stretched past the height
// their text needs; empty when none is.
QStringList stretchedLabels(const MainWindow &window)
{
    const auto *titleBar = namedChild<QWidget>(&window, QStringLiteral("widget_MenuTitle"));
    QStringList stretched;
    for (const QLabel *label : window.findChildren<QLabel *>()) {
        if (!label->isVisible() || titleBar->isAncestorOf(label))
            continue;
        // A label that a form or a view pins to the height of the row beside it keeps that.
        const int natural = qMax(label->sizeHint().height(), label->minimumHeight());
        if (label->height() > natural)
            stretched << QStringLiteral("%1 \"%2\" of %3: %4 px, needs %5")
                             .arg(label->objectName(), label->text(),
                                  label->parentWidget()->objectName())
                             .arg(label->height())
                             .arg(natural);
    }
    return stretched;
}

// The heights of the controls that should take the room of a larger window.
struct Growing
{
    int curve;
    int gainSlider;
    int volumeSlider;
};

Growing growing(const MainWindow &window)
{
    return {namedChild<QWidget>(&window, QStringLiteral("widget_Chart"))->height(),
            namedChild<QSlider>(&window, QStringLiteral("Slider__Gain_1"))->height(),
            namedChild<QSlider>(&window, QStringLiteral("verticalSlider_CH1_Vol"))->height()};
}

} // namespace

class tst_WindowSize : public QObject
{
    Q_OBJECT

private slots:
    void smallestWindowKeepsEveryControlWhole_data();
    void smallestWindowKeepsEveryControlWhole();
    void bandEditorRowsCountOnTheirOwn();
    void largerWindowGrowsTheControlsNotTheLabels_data();
    void largerWindowGrowsTheControlsNotTheLabels();
};

void tst_WindowSize::smallestWindowKeepsEveryControlWhole_data()
{
    QTest::addColumn<QString>("catalogue");
    QTest::addColumn<int>("eqMode");
    // In graphic EQ mode the band editor shows its range strip above the bands.
    QTest::newRow("Chinese, parametric EQ") << QStringLiteral(":/translations/ch.qm") << 0;
    QTest::newRow("Chinese, graphic EQ") << QStringLiteral(":/translations/ch.qm") << 1;
    QTest::newRow("English, parametric EQ") << QStringLiteral(":/translations/en.qm") << 0;
    QTest::newRow("English, graphic EQ") << QStringLiteral(":/translations/en.qm") << 1;
}

void tst_WindowSize::smallestWindowKeepsEveryControlWhole()
{
    QFETCH(QString, catalogue);
    QFETCH(int, eqMode);
    MainWindow window;
    // Installed after the window exists, the catalogue retranslates it.
    ScopedCatalogue language(catalogue);
    QVERIFY(language.isLoaded());
    AllData::EqModeFlag = eqMode;
    window.refreshAllViews();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    shrink(window);
    QVERIFY2(
        window.width() <= LaptopWidth && window.height() <= LaptopHeight,
        qPrintable(
            QStringLiteral("smallest window %1 x %2").arg(window.width()).arg(window.height())));

    // The band editor: sliders with room to move, and the rows whole above the scroll bar.
    const QString bandFault = bandFaults(window);
    QVERIFY2(bandFault.isEmpty(), qPrintable(bandFault));

    // The channel strips' volume sliders.
    QStringList volumes{QStringLiteral("verticalSlider_Main_Vol")};
    for (int ch = 1; ch <= 8; ++ch)
        volumes << QStringLiteral("verticalSlider_CH%1_Vol").arg(ch);
    for (const QString &name : volumes) {
        auto *slider = namedChild<QSlider>(&window, name);
        QVERIFY2(slider->height() >= VolumeSliderHeight,
                 qPrintable(QStringLiteral("%1: %2 px").arg(name).arg(slider->height())));
    }

    // The curve's dB labels, one every 6 dB, stand apart by at least a line of text.
    auto *curve = namedChild<CTouchViewPEQ>(&window, QStringLiteral("widget_Chart"));
    const double labelStep = 6 * curve->plotGeometry().pxPerDb;
    QVERIFY2(labelStep >= curve->fontMetrics().height(),
             qPrintable(QStringLiteral("dB labels %1 px apart").arg(labelStep)));

    // The delay panel: every field's text inside it, covering no other text and no other speaker.
    auto *delay = namedChild<DelayView>(&window, QStringLiteral("widget_Delay"));
    QList<QLineEdit *> fields;
    for (int ch = 1; ch <= 8; ++ch)
        fields << namedChild<QLineEdit>(delay, QStringLiteral("LineEdit_CH%1_Delay").arg(ch));
    const DelayMath::CarLayout &car = delay->carLayout();
    for (int i = 0; i < 8; ++i) {
        const QRect field = textOf(fields[i]);
        QVERIFY2(delay->rect().contains(field),
                 qPrintable(QStringLiteral("delay field %1").arg(i)));
        for (int j = 0; j < 8; ++j) {
            if (j == i)
                continue;
            const QRect speaker(car.iconTopLeft(j), QSize(DelayMath::CarLayout::IconSize,
                                                          DelayMath::CarLayout::IconSize));
            QVERIFY2(!field.intersects(textOf(fields[j])) && !field.intersects(speaker),
                     qPrintable(QStringLiteral("delay field %1 covers channel %2").arg(i).arg(j)));
        }
    }
    AllData::EqModeFlag = 0;
}

void tst_WindowSize::bandEditorRowsCountOnTheirOwn()
{
    // With the delay panel asking for no height, the band editor is the tallest need of the
    // window; its rows must still hold the window up, also when graphic EQ mode adds its strip.
    AllData::EqModeFlag = 0;
    MainWindow window;
    namedChild<QWidget>(&window, QStringLiteral("widget_Delay"))->setMinimumHeight(0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    shrink(window);
    QString fault = bandFaults(window);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    AllData::EqModeFlag = 1;
    window.refreshAllViews();
    QCoreApplication::processEvents();
    fault = bandFaults(window);
    AllData::EqModeFlag = 0;
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void tst_WindowSize::largerWindowGrowsTheControlsNotTheLabels_data()
{
    QTest::addColumn<QString>("catalogue");
    QTest::addColumn<int>("eqMode");
    QTest::addColumn<QSize>("size");
    // A maximised window on a full-HD screen, and a laptop's; graphic EQ mode adds the band
    // editor's range strip, a row of labels of its own.
    const QString chinese = QStringLiteral(":/translations/ch.qm");
    const QString english = QStringLiteral(":/translations/en.qm");
    QTest::newRow("Chinese, 1920 x 1080") << chinese << 0 << QSize(1920, 1080);
    QTest::newRow("English, 1920 x 1080, graphic EQ") << english << 1 << QSize(1920, 1080);
    QTest::newRow("Chinese, 1366 x 768, graphic EQ") << chinese << 1 << QSize(1366, 768);
    QTest::newRow("English, 1366 x 768") << english << 0 << QSize(1366, 768);
}

void tst_WindowSize::largerWindowGrowsTheControlsNotTheLabels()
{
    QFETCH(QString, catalogue);
    QFETCH(int, eqMode);
    QFETCH(QSize, size);
    MainWindow window;
    ScopedCatalogue language(catalogue);
    QVERIFY(language.isLoaded());
    AllData::EqModeFlag = eqMode;
    window.refreshAllViews();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    shrink(window);
    const Growing smallest = growing(window);

    window.resize(size);
    QCoreApplication::processEvents();
    AllData::EqModeFlag = 0;
    QCOMPARE(window.size(), size);
    const QStringList stretched = stretchedLabels(window);
    QVERIFY2(stretched.isEmpty(), qPrintable(stretched.join(QStringLiteral("; "))));
    // The cut editors' box around the type and slope columns holds them without a gap.
    for (const char *view : {"widget_LCut", "widget_HCut"}) {
        auto *box = namedChild<QWidget>(namedChild<QWidget>(&window, QLatin1String(view)),
                                        QStringLiteral("widget_Type"));
        QVERIFY2(box->height() <= box->sizeHint().height(),
                 qPrintable(QStringLiteral("%1: type and slope box %2 px, needs %3")
                                .arg(QLatin1String(view))
                                .arg(box->height())
                                .arg(box->sizeHint().height())));
    }
    // The room went to the curve and to the sliders of the bands and the channels.
    const Growing now = growing(window);
    QVERIFY2(now.curve > smallest.curve, qPrintable(QStringLiteral("curve %1 px").arg(now.curve)));
    QVERIFY2(now.gainSlider > smallest.gainSlider,
             qPrintable(QStringLiteral("gain slider %1 px").arg(now.gainSlider)));
    QVERIFY2(now.volumeSlider > smallest.volumeSlider,
             qPrintable(QStringLiteral("volume slider %1 px").arg(now.volumeSlider)));
}

QTEST_MAIN(tst_WindowSize)
#include "tst_windowsize.moc"
