#include "configfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestConfigFile : public QObject
{
    Q_OBJECT

private slots:
    void writeThenReadInTheConfigGroup();
    void missingNamesAndEntries();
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

QTEST_GUILESS_MAIN(TestConfigFile)
#include "tst_configfile.moc"
