#include "configfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Puts what a row names at the path: 0 nothing, 1 a file with this content, 2 a folder.
bool place(int kind, const QString &path, const QByteArray &content)
{
    if (kind == 2)
        return QDir().mkpath(path);
    if (kind != 1)
        return true;
    QFile out(path);
    return QDir().mkpath(QFileInfo(path).absolutePath()) && out.open(QIODevice::WriteOnly) &&
           out.write(content) == content.size();
}

} // namespace

class TestConfigFile : public QObject
{
    Q_OBJECT

private slots:
    void writeThenReadInTheConfigGroup();
    void missingNamesAndEntries();
    void folderInPlaceOfTheIniFile();
    void byteFileReads_data();
    void byteFileReads();
    void byteFileIsWrittenWhole_data();
    void byteFileIsWrittenWhole();
};

void TestConfigFile::writeThenReadInTheConfigGroup()
{
    QTemporaryDir dir;
    // Folders on the path are made when the entry is written out.
    const QString file = dir.filePath("translations/user.ini");
    QVERIFY(ConfigFile::writeValue(file, "language", "1"));
    QVERIFY(ConfigFile::writeValue(file, "host", "127.0.0.1"));
    QString value;
    QVERIFY(ConfigFile::readValue(file, "language", value));
    QCOMPARE(value, QString("1"));
    QFile ini(file);
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    QVERIFY(text.contains("[config]"));
    QVERIFY(text.contains("language=1"));
    QVERIFY(text.contains("host=127.0.0.1"));
}

void TestConfigFile::missingNamesAndEntries()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("user.ini");
    QVERIFY(!ConfigFile::writeValue(QString(), "language", "1"));
    QVERIFY(!ConfigFile::writeValue(file, QString(), "1"));
    QVERIFY(!QFile::exists(file));
    QString value = "left over";
    QVERIFY(!ConfigFile::readValue(file, "language", value));
    QVERIFY(value.isEmpty());
    QVERIFY(ConfigFile::writeValue(file, "language", "0"));
    value = "left over";
    QVERIFY(!ConfigFile::readValue(file, "port", value));
    QVERIFY(value.isEmpty());
    QVERIFY(!ConfigFile::readValue(file, QString(), value));
}

void TestConfigFile::folderInPlaceOfTheIniFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("user.ini");
    QVERIFY(QDir().mkpath(file));
    QVERIFY(!ConfigFile::writeValue(file, "language", "1"));
    QString value = "left over";
    QVERIFY(!ConfigFile::readValue(file, "language", value));
    QVERIFY(value.isEmpty());
    QVERIFY(QFileInfo(file).isDir());
}

void TestConfigFile::byteFileReads_data()
{
    QTest::addColumn<int>("kind"); // 0 missing, 1 file, 2 folder
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("read");
    QTest::newRow("missing: made empty, reads as 0") << 0 << QByteArray() << QByteArray(1, '\0');
    QTest::newRow("empty") << 1 << QByteArray() << QByteArray();
    QTest::newRow("one byte") << 1 << QByteArray(1, '\1') << QByteArray(1, '\1');
    QTest::newRow("every byte") << 1 << QByteArray("\0\1\n", 3) << QByteArray("\0\1\n", 3);
    QTest::newRow("far too long") << 1 << QByteArray(4097, '\1') << QByteArray();
    QTest::newRow("a folder") << 2 << QByteArray() << QByteArray();
}

void TestConfigFile::byteFileReads()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, read);
    QTemporaryDir dir;
    // The folder is made with the file when it is missing.
    const QString file = dir.filePath("settings/config.txt");
    QVERIFY(place(kind, file, content));
    QCOMPARE(ConfigFile::readByteFile(file), read);
    const QFileInfo info(file);
    QCOMPARE(info.isDir(), kind == 2);
    if (kind != 2)
        QCOMPARE(info.size(), qint64(content.size()));
}

void TestConfigFile::byteFileIsWrittenWhole_data()
{
    QTest::addColumn<int>("kind"); // 0 missing, 1 file, 2 folder
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("written");
    QTest::newRow("missing") << 0 << QByteArray() << true;
    QTest::newRow("longer file") << 1 << QByteArray("\0\1 and more", 11) << true;
    QTest::newRow("a folder") << 2 << QByteArray() << false;
}

void TestConfigFile::byteFileIsWrittenWhole()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, before);
    QFETCH(bool, written);
    QTemporaryDir dir;
    const QString file = dir.filePath("settings/config.txt");
    QVERIFY(place(kind, file, before));
    QCOMPARE(ConfigFile::writeByteFile(file, '\1'), written);
    if (written)
        QCOMPARE(ConfigFile::readByteFile(file), QByteArray(1, '\1'));
    else
        QVERIFY(QFileInfo(file).isDir());
}

QTEST_GUILESS_MAIN(TestConfigFile)
#include "tst_configfile.moc"
