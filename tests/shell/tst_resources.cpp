/*
 * Checks the images and translation catalogues compiled into the program's resources. A table of
 * file names and sizes is the reference for the images, used both to load each one and to compare
 * the folder's contents. For the translations, the .ts sources are read from disk as XML to get
 * the list of messages, and each message is then looked up in the compiled .qm files, so source
 * and compiled catalogue cannot drift apart unnoticed. Further rows pin exact wordings, and the
 * last test checks how some of the resources are stored.
 */
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QResource>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

#include <algorithm>
#include <utility>

namespace {

// Context and source text together form the key of a lookup; the same source can have a different
// translation in another context.
struct Message
{
    QString context;
    QString source;
};

// Every message of a catalogue source, in file order.
QList<Message> messagesOf(const QString &tsFile)
{
    QList<Message> messages;
    QFile file(tsFile);
    // An unreadable file gives an empty list rather than an error. The message counts in
    // catalogueSourcesListEveryContext fail in that case, so it does not pass silently.
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    QString context;
    // atEnd() also turns true on malformed XML, which ends the loop with the messages read so far.
    while (!xml.atEnd()) {
        // False means an end tag was reached, not the end of the file. Going on from there lets
        // one flat loop visit elements at every depth.
        if (!xml.readNextStartElement())
            continue;
        // A context's name comes before its messages in a .ts file, so the last name read belongs
        // to each source that follows it.
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("source"))
            messages.append({context, xml.readElementText()});
    }
    return messages;
}

// Asks the translator directly, without installing it. A message it does not have comes back
// empty, not as the source text, which lets callers notice the gap.
QString translated(const QTranslator &translator, const Message &m)
{
    return translator.translate(m.context.toUtf8().constData(), m.source.toUtf8().constData());
}

} // namespace

// Each test loads what it needs itself, so the tests share no state and can run alone or in
// another order.
class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void everyImageLoads_data();
    void everyImageLoads();
    void imageFolderHoldsExactlyTheListedImages();
    void applicationIconHasSixSizes();
    void catalogueSourcesListEveryContext();
    void bothCataloguesCarryEveryMessage();
    void chineseCatalogueShowsFourDifferences_data();
    void chineseCatalogueShowsFourDifferences();
    void englishCatalogue_data();
    void englishCatalogue();
    void resourcesAreStoredUncompressed();

private:
    // The Chinese source serves as the master list of messages. The macro must expand to a quoted
    // string, since the compiler joins it to the file name.
    QList<Message> chMessages() const { return messagesOf(QStringLiteral(VELTRA_TS_DIR "/ch.ts")); }
};

// The sizes are those the widgets show them at; a resize would blur them.
static const std::pair<const char *, QSize> kImages[] = {
    {"CAR.png", {240, 440}},       {"EQPass1.png", {48, 24}},      {"EQPass2.png", {48, 24}},
    {"EqLogo.png", {64, 32}},      {"K35.ico", {48, 48}},          {"Max.png", {20, 20}},
    {"Max_hover.png", {20, 20}},   {"Min.png", {20, 20}},          {"Min_hover.png", {20, 20}},
    {"Route_Hover.png", {41, 41}}, {"Route_Select.png", {41, 41}}, {"Route_Unselect.png", {41, 41}},
    {"close.png", {20, 20}},       {"close_hover.png", {20, 20}},  {"devices1.png", {41, 41}},
    {"devices2.png", {41, 41}},    {"devices3.png", {41, 41}},     {"devices4.png", {41, 41}},
    {"down.png", {12, 12}},        {"error1.png", {41, 41}},       {"false.png", {20, 20}},
    {"file.png", {25, 25}},        {"line.png", {200, 2}},         {"logo.ico", {128, 128}},
    {"logo.png", {128, 128}},      {"mute1.png", {30, 30}},        {"mute2.png", {30, 30}},
    {"off.png", {48, 24}},         {"on.png", {48, 24}},           {"phase1.png", {30, 30}},
    {"phase2.png", {30, 30}},      {"select.png", {20, 20}},       {"sound.png", {30, 30}},
    {"sound_fous.png", {30, 30}},  {"true.png", {20, 20}},         {"unselect.png", {20, 20}},
    {"wifi_off.png", {30, 30}},    {"wifioff.png", {30, 30}},      {"wifion.png", {30, 30}},
};

// One row per image, named after its file, so a failure tells which picture is at fault and the
// others are still tried.
void TestResources::everyImageLoads_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    for (const auto &image : kImages)
        QTest::newRow(image.first)
            << QStringLiteral(":/File/img/") + QLatin1String(image.first) << image.second;
}

void TestResources::everyImageLoads()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    // A reader is used instead of loading a QImage directly because it can say why decoding
    // failed.
    QImageReader reader(path);
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(path + QStringLiteral(": ") + reader.errorString()));
    // For an .ico file, read() gives the first picture stored, so logo.ico has to begin with its
    // 128 px one to match the table.
    QCOMPARE(image.size(), size);
    // Nothing may come out fully transparent: that would be a picture that shows nothing.
    bool drawn = false;
    // Both loops stop at the first pixel with some opacity, so normally only a small part of the
    // image is scanned.
    for (int y = 0; y < image.height() && !drawn; ++y) {
        for (int x = 0; x < image.width() && !drawn; ++x)
            drawn = qAlpha(image.pixel(x, y)) > 0;
    }
    QVERIFY(drawn);
}

// Works in both directions: a file missing from the resources fails, and so does one that was
// added without a line in the table.
void TestResources::imageFolderHoldsExactlyTheListedImages()
{
    QStringList expected;
    for (const auto &image : kImages)
        expected << QLatin1String(image.first);
    QStringList present = QDir(QStringLiteral(":/File/img")).entryList(QDir::Files);
    // Both lists get the same case-sensitive sort. QDir has its own order, which could place
    // CAR.png and close.png differently.
    expected.sort();
    present.sort();
    QCOMPARE(present, expected);
}

// Walks through the pictures inside the one .ico file and collects their widths.
void TestResources::applicationIconHasSixSizes()
{
    QImageReader reader(QStringLiteral(":/File/img/logo.ico"));
    QCOMPARE(reader.imageCount(), 6);
    QList<int> sizes;
    // read() comes before jumpToNextImage(), because the reader already stands on the first
    // picture; jumping first would skip it.
    do {
        const QImage image = reader.read();
        QVERIFY(!image.isNull());
        QCOMPARE(image.width(), image.height());
        sizes << image.width();
    } while (reader.jumpToNextImage());
    // Sorted because the order in the file does not matter here, just that each size is there
    // once.
    std::sort(sizes.begin(), sizes.end());
    QCOMPARE(sizes, (QList<int>{16, 24, 32, 48, 64, 128}));
}

void TestResources::catalogueSourcesListEveryContext()
{
    const QList<Message> ch = chMessages();
    QMap<QString, int> perContext;
    // A context not met before starts at 0, so its first message makes it 1.
    for (const Message &m : ch)
        ++perContext[m.context];
    // The counts add up to 186 messages. Adding or removing one in the .ts files means changing
    // its context's number here.
    const QMap<QString, int> expected{{"MainWindow", 3},   {"MenuTitle", 5}, {"QLabel", 131},
                                      {"RouteSetting", 2}, {"Upgrade", 1},   {"View_Channel", 19},
                                      {"View_EQStaus", 4}, {"View_GQF", 11}, {"View_Gate", 2},
                                      {"View_HCut", 4},    {"View_LCut", 4}};
    QCOMPARE(perContext, expected);

    // Both sources hold the same messages.
    const QList<Message> en = messagesOf(QStringLiteral(VELTRA_TS_DIR "/en.ts"));
    // Must come before the loop: a mismatch ends the test here, so en[i] cannot run past the end
    // of a shorter list.
    QCOMPARE(en.size(), ch.size());
    for (int i = 0; i < ch.size(); ++i) {
        // Compared index by index, so the two files must also list their messages in the same
        // order.
        QCOMPARE(en[i].context, ch[i].context);
        QCOMPARE(en[i].source, ch[i].source);
    }
}

// Looks up every message in both compiled catalogues. English texts may contain the full-width
// colon U+FF1A, as in "Num：", but no other character from U+2E80 upwards.
void TestResources::bothCataloguesCarryEveryMessage()
{
    QTranslator ch;
    QTranslator en;
    QVERIFY(ch.load(QStringLiteral(":/translations/ch.qm")));
    QVERIFY(en.load(QStringLiteral(":/translations/en.qm")));
    // Read from the .qm file itself, so this depends on the language set in the English source.
    QCOMPARE(en.language(), QStringLiteral("en_US"));

    // The sources whose Chinese translation is meant to differ from the source text; all others
    // must come back unchanged.
    const QSet<QString> changedInChinese{
        QStringLiteral("数据保存完成!"), QStringLiteral("请先断开连接"),
        QStringLiteral("请连接到USB之后重试！"), QStringLiteral("请连接到设备")};
    int chineseDifferences = 0;
    for (const Message &m : chMessages()) {
        const QString where = m.context + QStringLiteral(": ") + m.source;
        const QString chinese = translated(ch, m);
        const QString english = translated(en, m);
        QVERIFY2(!chinese.isEmpty(), qPrintable(where));
        QVERIFY2(!english.isEmpty(), qPrintable(where));
        // No Chinese left in the English catalogue.
        for (QChar c : english)
            QVERIFY2(c.unicode() < 0x2E80 || c.unicode() == 0xFF1A, qPrintable(where));
        // The set catches a difference that is not expected, and the count after the loop catches
        // an expected one that has gone. It counts messages, so one of these sources differing in
        // two contexts would give 5.
        if (chinese != m.source) {
            QVERIFY2(changedInChinese.contains(m.source), qPrintable(where));
            ++chineseDifferences;
        }
    }
    QCOMPARE(chineseDifferences, 4);
}

void TestResources::chineseCatalogueShowsFourDifferences_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("shown");
    // Source and shown text differ only in the exclamation mark, ASCII in one and full-width in
    // the other. The "USB only" row goes the opposite way. An editor that normalises punctuation
    // would break both.
    QTest::newRow("saved") << "数据保存完成!"
                           << "数据保存完成！";
    QTest::newRow("disconnect first") << "请先断开连接"
                                      << "请先断开连接！";
    QTest::newRow("USB only") << "请连接到USB之后重试！"
                              << "请连接到USB之后重试!";
    QTest::newRow("connect first") << "请连接到设备"
                                   << "请先连接到设备";
    // A control row for a text that must stay the same. It would pass for a missing message too,
    // since translate() then returns the source; bothCataloguesCarryEveryMessage covers that case.
    QTest::newRow("unchanged") << "模式调用完成！"
                               << "模式调用完成！";
}

void TestResources::chineseCatalogueShowsFourDifferences()
{
    QFETCH(QString, source);
    QFETCH(QString, shown);
    QTranslator ch;
    QVERIFY(ch.load(QStringLiteral(":/translations/ch.qm")));
    // Goes through the installed translator and QCoreApplication::translate, the route that tr()
    // takes as well.
    QVERIFY(QCoreApplication::installTranslator(&ch));
    const QString text = QCoreApplication::translate("QLabel", source.toUtf8().constData());
    // Removed before the comparison, so the translator is already gone if that comparison fails
    // and leaves the test.
    QVERIFY(QCoreApplication::removeTranslator(&ch));
    QCOMPARE(text, shown);
}

void TestResources::englishCatalogue_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("english");
    // The line breaks are part of the key: without them the lookup finds nothing.
    QTest::newRow("exit question") << "QLabel"
                                   << "\n你确定要退出系统？\n"
                                   << "\nWhether to close this software?\n";
    QTest::newRow("menu scene") << "MenuTitle"
                                << "场景"
                                << "Sce";
    QTest::newRow("disconnect") << "QLabel"
                                << "断开"
                                << "Disconnect";
    // Two different sources share one English text, so the English wording cannot be used to find
    // its way back to the source.
    QTest::newRow("link lost") << "QLabel"
                               << "连接断开"
                               << "Disconnect";
    // The translation keeps the full-width colon, while the "unit" row below has an ASCII one; the
    // match is exact.
    QTest::newRow("pair link") << "QLabel"
                               << "CH5,CH6联调："
                               << "CH5,CH6 Link：";
    QTest::newRow("reference channel") << "View_Channel"
                                       << "以CH7为基准"
                                       << "Base on CH7";
    // The same source text reads differently by context.
    QTest::newRow("CH5 three-way") << "QLabel"
                                   << "前左中低频 CH5"
                                   << "FL  Midbass";
    QTest::newRow("CH7 three-way") << "QLabel"
                                   << "左超低 CH7"
                                   << "L Subwoofer";
    QTest::newRow("CH7 strip") << "View_Channel"
                               << "左超低 CH7"
                               << "L SW";
    QTest::newRow("CH3 strip") << "View_Channel"
                               << "后左全频 CH3"
                               << "FL Mid";
    QTest::newRow("unit") << "MainWindow"
                          << "单位：inch"
                          << "Unit:inch";
    // The %1 must survive translation, or a number filled in with arg() would have no place to go.
    QTest::newRow("placeholder") << "QLabel"
                                 << "模式%1"
                                 << "Mode%1";
    QTest::newRow("routing input") << "RouteSetting"
                                   << "输入"
                                   << "InPut";
    QTest::newRow("upgrade start") << "Upgrade"
                                   << "开始升级"
                                   << "Start";
    QTest::newRow("gate") << "View_Gate"
                          << "噪声门阀值："
                          << "GateLevel：";
    // A high cut lets the lows through, hence LPF here and HPF for the low cut.
    QTest::newRow("high cut") << "View_HCut"
                              << "低通滤波器"
                              << "LPF";
    QTest::newRow("low cut") << "View_LCut"
                             << "高通滤波器"
                             << "HPF";
    QTest::newRow("band legend") << "View_GQF"
                                 << "标号："
                                 << "Num：";
    QTest::newRow("band legend gain") << "View_GQF"
                                      << "增益(dB)："
                                      << "Gain：";
    QTest::newRow("EQ reset") << "View_EQStaus"
                              << "重置EQ"
                              << "EQ RESET";
    QTest::newRow("Linkwitz") << "QLabel"
                              << "宁克"
                              << "Linkwitz";
    QTest::newRow("connect first") << "QLabel"
                                   << "请连接到设备"
                                   << "Please connect to the device first";
    QTest::newRow("upgrade unfinished") << "QLabel"
                                        << "升级未完成，请重新升级！"
                                        << "Upgrade not finished, please upgrade again!";
    QTest::newRow("import unfinished") << "QLabel"
                                       << "导入未完成，请重新导入！"
                                       << "Import not finished, please import again!";
    QTest::newRow("network lost") << "QLabel"
                                  << "网络连接已断开！"
                                  << "The network connection was lost!";
}

// Calls translate() on the translator itself, so a missing message yields an empty string and
// fails, where an installed translator would fall back to the Chinese source.
void TestResources::englishCatalogue()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, english);
    QTranslator en;
    QVERIFY(en.load(QStringLiteral(":/translations/en.qm")));
    QCOMPARE(en.translate(context.toUtf8().constData(), source.toUtf8().constData()), english);
}

// Samples both catalogues and two of the images. Qt's resource compiler compresses files by
// default when that saves enough space, so the build has to keep it switched off.
void TestResources::resourcesAreStoredUncompressed()
{
    for (const char *path : {":/translations/ch.qm", ":/translations/en.qm", ":/File/img/CAR.png",
                             ":/File/img/logo.ico"}) {
        const QResource resource(QString::fromLatin1(path));
        // A wrong path must fail here under its own name, before its storage format is compared.
        QVERIFY2(resource.isValid(), path);
        QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);
    }
}

QTEST_MAIN(TestResources)
#include "tst_resources.moc"
