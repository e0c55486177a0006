// The routing dialog: every cell's frame and model byte, the refresh from the model, the texts.

#include "alldata.h"
#include "routesetting.h"
#include "widgetlookup.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace {

// The tests expect these bytes as the first argument of CommunicationWrite. They are also the
// first four bytes of the frame in the second argument.
const QByteArray RouteFlag = QByteArray::fromHex("F0758F05");

// Six fixed bytes, then the output, the mask and a checksum, which is the low byte of the sum of
// everything after the first four bytes. For output 7 and mask 0x3E that is 0x09 + 0x05 + 0x07 +
// 0x3E = 0x53, the last byte of the literal frame in clickingOneCellOfAFullOutput().
QByteArray routeFrame(int out, int mask)
{
    QByteArray frame = QByteArray::fromHex("F0758F050905");
    frame.append(char(out));
    frame.append(char(mask));
    frame.append(char((0x09 + 0x05 + out + mask) & 0xFF));
    return frame;
}

// Boxes are found by object name and numbered from 1. An unknown name gives a null pointer, so a
// renamed box shows up only when the test runs.
QCheckBox *cellBox(const RouteSetting &dialog, int n)
{
    return dialog.findChild<QCheckBox *>(QStringLiteral("checkBox_Route_%1").arg(n));
}

// RouteMap belongs to no dialog and outlives each one, so routes set by one test would otherwise
// still be there in the next.
void clearRoutes()
{
    for (auto &row : AllData::RouteMap)
        for (int &cell : row)
            cell = 0;
}

} // namespace

// A cell of RouteMap holds 0 or its input's own bit, 1 << i, rather than 0 or 1. The click and
// refresh tests fill the map first, then show the dialog, which takes its check marks from it, and
// watch CommunicationWrite for what is sent.
class tst_RouteSetting : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before each data row as well as before each plain test function.
    void init() { clearRoutes(); }

    // Every cell: box n is output (n - 1) / 6 and input (n - 1) % 6. Every other output feeds from
    // all inputs and this output already from one other input, so a wrong row or bit shows in the
    // mask sent.
    void everyCellSendsItsOutputsMask_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("out");
        QTest::addColumn<int>("in");
        for (int n = 1; n <= 48; ++n) {
            QTest::addRow("checkBox_Route_%d", n) << n << (n - 1) / 6 << (n - 1) % 6;
        }
    }
    void everyCellSendsItsOutputsMask()
    {
        QFETCH(int, n);
        QFETCH(int, out);
        QFETCH(int, in);
        // Three places on, modulo 6, is never the clicked input itself. Box 9 is output 1 and
        // input 2, so other is 5: the first click sends mask 0x24 and the second sends 0x20 again.
        const int other = (in + 3) % 6;
        for (int o = 0; o < AllData::ChannelCount; ++o)
            for (int i = 0; i < AllData::InputCount; ++i)
                AllData::RouteMap[o][i] = (o != out || i == other) ? 1 << i : 0;

        RouteSetting dialog;
        dialog.show();
        QCheckBox *box = cellBox(dialog, n);
        QVERIFY(box);
        QVERIFY(!box->isChecked());
        // Attached after show(), so the counts below cover the clicks alone.
        QSignalSpy sent(&dialog, &RouteSetting::CommunicationWrite);

        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(box->isChecked());
        QCOMPARE(AllData::RouteMap[out][in], 1 << in);
        QCOMPARE(AllData::RouteByte(out), (1 << in) | (1 << other));
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.at(0).at(0).toByteArray(), RouteFlag);
        QCOMPARE(sent.at(0).at(1).toByteArray(), routeFrame(out, (1 << in) | (1 << other)));

        // The second click restores the model and sends the mask from before the first.
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(!box->isChecked());
        QCOMPARE(AllData::RouteMap[out][in], 0);
        QCOMPARE(sent.count(), 2);
        QCOMPARE(sent.at(1).at(1).toByteArray(), routeFrame(out, 1 << other));
        // The outputs that were not clicked must still have all six bits set.
        for (int o = 0; o < AllData::ChannelCount; ++o) {
            if (o != out)
                QCOMPARE(AllData::RouteByte(o), 0x3F);
        }
    }

    void clickingOneCellOfAFullOutput()
    {
        for (int i = 0; i < AllData::InputCount; ++i)
            AllData::RouteMap[7][i] = 1 << i;
        RouteSetting dialog;
        dialog.show();
        QSignalSpy sent(&dialog, &RouteSetting::CommunicationWrite);
        // Box 43 gives 42 / 6 = 7 and 42 % 6 = 0, so the click clears bit 0 of output 7 and 0x3F
        // becomes 0x3E.
        QTest::mouseClick(cellBox(dialog, 43), Qt::LeftButton);
        QCOMPARE(AllData::RouteMap[7][0], 0);
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.at(0).at(1).toByteArray(), QByteArray::fromHex("F0758F050905073E53"));
    }

    // Every opening shows the model as it is then, and sends nothing.
    void showingFillsTheMatrixFromTheModel()
    {
        RouteSetting dialog;
        QSignalSpy sent(&dialog, &RouteSetting::CommunicationWrite);
        // The two rows differ for every output, so check marks left over from the first opening
        // would fail the second pass.
        const int masks[2][AllData::ChannelCount] = {
            {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x3F, 0x00},
            {0x2A, 0x15, 0x00, 0x3F, 0x21, 0x0C, 0x12, 0x01}};
        for (const auto &mask : masks) {
            for (int o = 0; o < AllData::ChannelCount; ++o)
                for (int i = 0; i < AllData::InputCount; ++i)
                    AllData::RouteMap[o][i] = mask[o] & (1 << i);
            dialog.show();
            for (int n = 1; n <= 48; ++n) {
                const int o = (n - 1) / 6;
                const int i = (n - 1) % 6;
                QVERIFY2(cellBox(dialog, n)->isChecked() == bool(mask[o] & (1 << i)),
                         qPrintable(QStringLiteral("checkBox_Route_%1").arg(n)));
            }
            // Without this the next show() would find the dialog already visible and would not
            // open it again.
            dialog.hide();
        }
        // The spy was in place before the first show(), so ticking boxes from the model must not
        // count as a click.
        QCOMPARE(sent.count(), 0);
    }

    void texts_data()
    {
        QTest::addColumn<QString>("catalogue");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::newRow("zh") << ":/translations/ch.qm"
                            << "路由设置"
                            << "输入"
                            << "输出";
        QTest::newRow("en") << ":/translations/en.qm"
                            << "Route"
                            << "InPut"
                            << "OutPut";
    }
    void texts()
    {
        QFETCH(QString, catalogue);
        QFETCH(QString, title);
        QFETCH(QString, input);
        QFETCH(QString, output);
        ScopedCatalogue language(catalogue);
        QVERIFY(language.isLoaded());
        RouteSetting dialog;
        dialog.translateUI();
        dialog.show();
        // The comparisons below read what the widgets still hold once the catalogue is removed.
        language.remove();
        QCOMPARE(dialog.windowTitle(), title);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label_IN"))->text(), input);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label_out"))->text(), output);
        // INF and CH8 have no data column because they are the same in both languages.
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label_14"))->text(),
                 QStringLiteral("INF"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label_8"))->text(),
                 QStringLiteral("CH8"));
    }
};

QTEST_MAIN(tst_RouteSetting)
#include "tst_routesetting.moc"
