/*
 * Runs a helper program as separate child processes and judges by the lines it prints what happens
 * when another one starts while the first is running, or after the first was killed. init() makes
 * a fresh temporary directory and start() hands it to each child as TMPDIR, so the children of one
 * test meet each other and none from another test. A test waits for "ready" before it goes on, as
 * otherwise two starting processes would race for the channel.
 */
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Two processes of a program built on the application object. Each test has its own TMPDIR, so
// its channel is its own.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void secondStartHandsOverAndEnds_data();
    void secondStartHandsOverAndEnds();
    void channelIsPrivateToTheUser();
    void staleChannelOfACrashedInstanceIsTakenOver();

private:
    QProcess *start(const QStringList &args = {});
    bool waitLine(QProcess *process, const QByteArray &line, int timeoutMs = 60000);

    std::unique_ptr<QTemporaryDir> tmp;
    QList<QProcess *> processes;
};

void TestSingleInstance::init()
{
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
}

void TestSingleInstance::cleanup()
{
    for (QProcess *p : processes) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(3000);
        }
        delete p;
    }
    processes.clear();
    // The directory goes last, once the processes that had it as TMPDIR have been ended.
    tmp.reset();
}

QProcess *TestSingleInstance::start(const QStringList &args)
{
    auto *process = new QProcess;
    // Listed before it starts, so that cleanup() ends and deletes it even when a failed check
    // returns from the test early.
    processes.append(process);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", tmp->path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process->setProcessEnvironment(env);
    // Errors go straight to the test's own error output, which leaves standard output to the lines
    // waitLine() looks for.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(SINGLEINSTANCE_HELPER, args);
    return process;
}

bool TestSingleInstance::waitLine(QProcess *process, const QByteArray &line, int timeoutMs)
{
    // A line may arrive in pieces, so the output is gathered over all polls of this call. Whatever
    // came in beyond the wanted line is dropped on return: a later call sees new output only.
    QByteArray seen;
    return QTest::qWaitFor(
        [&] {
            seen += process->readAllStandardOutput();
            return seen.split('\n').contains(line);
        },
        timeoutMs);
}

void TestSingleInstance::secondStartHandsOverAndEnds_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no argument") << QStringList();
    QTest::newRow("two arguments") << QStringList({"a", "b"});
}

void TestSingleInstance::secondStartHandsOverAndEnds()
{
    QFETCH(QStringList, args);
    QProcess *first = start();
    QVERIFY(waitLine(first, "ready"));
    QProcess *second = start(args);
    QVERIFY(second->waitForFinished(60000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QVERIFY(!second->readAllStandardOutput().contains("ready")); // no window of its own
    // The window comes back as it was before it went to the task bar: maximised.
    QVERIFY(waitLine(first, "activated maximised"));
    QCOMPARE(first->state(), QProcess::Running);
}

void TestSingleInstance::channelIsPrivateToTheUser()
{
    QProcess *first = start();
    QVERIFY(waitLine(first, "ready"));
    const QFileInfo channel(QDir(tmp->path()).filePath("norvoVeltra"));
    QVERIFY(channel.exists());
    QCOMPARE(channel.permissions() &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
}

void TestSingleInstance::staleChannelOfACrashedInstanceIsTakenOver()
{
    QProcess *crashed = start();
    QVERIFY(waitLine(crashed, "ready"));
    crashed->kill(); // leaves its socket file behind
    QVERIFY(crashed->waitForFinished(60000));
    // Without the leftover file the next start would have nothing to take over and the test would
    // prove nothing.
    QVERIFY(QFileInfo::exists(QDir(tmp->path()).filePath("norvoVeltra")));

    QProcess *first = start();
    QVERIFY(waitLine(first, "ready"));
    QProcess *second = start();
    QVERIFY(second->waitForFinished(60000));
    QCOMPARE(second->exitCode(), 0);
    QVERIFY(waitLine(first, "activated maximised"));
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
