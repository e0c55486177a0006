// The ampsim program: its options reach the simulator, and its state file keeps what a user
// stored across runs.
#include "simhost.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace simtest;

namespace {

// AMPSIM_PATH has to expand to a string literal, because QStringLiteral builds the string at
// compile time.
const QString Program = QStringLiteral(AMPSIM_PATH);

// A running ampsim; stopped (by its own process id) when the object goes.
class Running
{
public:
    // Port 0 lets the system pick a free port, so test programs can run side by side; the port
    // picked is then read back from the program's log. The constructor reports nothing itself:
    // port stays 0 when no address was seen, and the tests check that before they connect.
    explicit Running(const QStringList &args)
    {
        process.setProgram(Program);
        // waitForReadyRead watches the current read channel. The log comes on standard error, so
        // without this line the waits below would look at standard output instead.
        process.setReadChannel(QProcess::StandardError);
        process.setArguments(
            QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--no-hid")} +
            args);
        process.start();
        QElapsedTimer clock;
        clock.start();
        // Matched against the whole log gathered so far, not the last chunk, so text from earlier
        // reads counts too.
        static const QRegularExpression listening(QStringLiteral("127\\.0\\.0\\.1:(\\d+)"));
        // Three ways out: the port is known, a minute has passed, or the process has ended or
        // failed to start. The last one saves waiting out the minute for a program that is already
        // gone.
        while (port == 0 && clock.elapsed() < 60000 && process.state() != QProcess::NotRunning) {
            // Short waits, so that the clock and the process state are looked at again about every
            // 50 ms.
            process.waitForReadyRead(50);
            log += QString::fromUtf8(process.readAllStandardError());
            if (const auto m = listening.match(log); m.hasMatch())
                port = quint16(m.captured(1).toUInt());
        }
    }
    // Waits until the program has logged this text; false when it does not within the limit.
    bool waitForLog(const QString &text)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            // Read and searched before the limits are checked, so a text that is already there is
            // found even when the process has just ended. The log is kept from the start of the
            // run, so a text logged before this call counts as well.
            log += QString::fromUtf8(process.readAllStandardError());
            if (log.contains(text))
                return true;
            if (clock.elapsed() > 30000 || process.state() == QProcess::NotRunning)
                return false;
            process.waitForReadyRead(50);
        }
    }
    ~Running()
    {
        // kill() gives the program no chance to write anything on its way out, so what it is to
        // keep must already be in its state file. Waiting for the end matters to stateAcrossRuns,
        // where a second program opens the same file next.
        process.kill();
        process.waitForFinished(5000);
    }
    QProcess process;
    QString log;
    // 0 until the listening address is found in the log; the tests take 0 as failure to start.
    quint16 port = 0;
};

} // namespace

// Tests the built program from outside, as a child process. The tests that need a running device
// start it through Running, connect a TcpHost to the port it logged and compare raw replies. help
// and badOptionValue use a plain QProcess instead, since there the program has to end by itself.
// Rows for one behaviour share a test function through its _data function.
class tst_Ampsim : public QObject
{
    Q_OBJECT

private slots:
    void help()
    {
        QProcess p;
        p.start(Program, {QStringLiteral("--help")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        // The option is also passed as the failure message, so a failing run names the one that
        // the help text lacks.
        for (const char *option :
             {"--port",           "--hid-socket",      "--state",          "--silent",
              "--answer-on-send", "--bad-checksum",    "--split",          "--split-pause",
              "--garbage",        "--wrong-handshake", "--latency",        "--usb-drop-at-block",
              "--usb-drop-ms",    "--pause-at-block",  "--pause-at-frame", "--pause-ms",
              "--duplicate-at",   "--duplicate-delay", "--no-end-ack",     "--pad-network",
              "--bare-network",   "--lose-at",         "--ack-no-store"})
            QVERIFY2(text.contains(QLatin1String(option)), option);
    }

    // Numbers out of range sit just past a limit where the row says so: 256 follows the last
    // block, 255, and 60001 ms is one more than a minute. --pad-network and --bare-network are
    // each accepted alone (see networkPaddingOptions) and refused together.
    void badOptionValue_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("latency not a number") << QStringList{"--latency", "soon"};
        QTest::newRow("port out of range") << QStringList{"--port", "70000"};
        QTest::newRow("answer on send 0") << QStringList{"--answer-on-send", "0"};
        QTest::newRow("pause at block past the last") << QStringList{"--pause-at-block", "256"};
        QTest::newRow("pause at frame negative") << QStringList{"--pause-at-frame", "-1"};
        QTest::newRow("pause ms with a unit") << QStringList{"--pause-ms", "2s"};
        QTest::newRow("duplicate at negative") << QStringList{"--duplicate-at", "-1"};
        QTest::newRow("duplicate at a word") << QStringList{"--duplicate-at", "twice"};
        QTest::newRow("duplicate delay past a minute") << QStringList{"--duplicate-delay", "60001"};
        QTest::newRow("duplicate delay with a unit") << QStringList{"--duplicate-delay", "300ms"};
        QTest::newRow("lose at negative") << QStringList{"--lose-at", "-1"};
        QTest::newRow("lose at a word") << QStringList{"--lose-at", "third"};
        QTest::newRow("padded and bare") << QStringList{"--pad-network", "--bare-network"};
        QTest::newRow("stray argument") << QStringList{"extra"};
    }
    void badOptionValue()
    {
        QFETCH(QStringList, args);
        QProcess p;
        p.start(Program, args);
        // A program that accepted the arguments would go on running, so this wait is itself part
        // of the check.
        QVERIFY(p.waitForFinished(60000));
        // The exit code means something only after a normal exit, so this comes before the
        // comparison with 2.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(!p.readAllStandardError().isEmpty());
    }

    void faultOptionsReachTheDevice()
    {
        // Two options in one run: the first changes the handshake answer, the second adds five
        // bytes after it.
        Running sim({QStringLiteral("--wrong-handshake"), QStringLiteral("--garbage"),
                     QStringLiteral("5")});
        QVERIFY2(sim.port != 0, qPrintable(sim.log));
        TcpHost h(sim.port);
        // The answer has 3 bytes and is padded to 64. exchange reads the whole 64, so the five
        // garbage bytes are what is left for the next read, 69 bytes in total.
        const QByteArray got = h.exchange(QByteArray::fromHex("a55a"), 3);
        QCOMPARE(got.left(3), QByteArray::fromHex("a64c56"));
        QCOMPARE(h.receive(5).size(), 5);
        QCOMPARE(h.collect(150), QByteArray());
    }

    void pauseOptionsReachTheDevice_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("before"); // answered before the pause
        QTest::addColumn<QByteArray>("at");     // the frame the pause starts at
        QTest::addColumn<QByteArray>("answer");
        // Counted from the start of the program: the first frame is number 1.
        QTest::newRow("at frame 2")
            << QStringList{"--pause-at-frame", "2", "--pause-ms", "400"} << frame({0xFF, 0x7F})
            << frame({0xFF, 0x00}) << QByteArray::fromHex("f0758f00");
        QTest::newRow("at block 0")
            << QStringList{"--pause-at-block", "0", "--pause-ms", "400"} << frame({0xFE, 0x7F})
            << frame(QByteArray(2, '\0') + QByteArray(57, char(0x3C)))
            << QByteArray::fromHex("f0395f00");
    }
    void pauseOptionsReachTheDevice()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, at);
        QFETCH(QByteArray, answer);
        Running sim(args);
        QVERIFY2(sim.port != 0, qPrintable(sim.log));
        TcpHost h(sim.port);
        // Reads the filler too; bytes left over here would be taken for the start of the next
        // answer.
        QCOMPARE(h.exchange(before, 4).size(), 64);
        // Started after the first answer is in, so the time measured belongs to the paused frame
        // alone.
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(h.exchange(at, 4).left(4), answer);
        // A lower bound only: a busy machine makes the pause longer, never shorter.
        QVERIFY2(clock.elapsed() >= 350, qPrintable(QString::number(clock.elapsed())));
        const QString started = QStringLiteral("paused for 400 ms before handling ") +
                                QString::fromLatin1(at.toHex(' '));
        QVERIFY2(sim.waitForLog(started), qPrintable(sim.log));
        QVERIFY2(sim.waitForLog(QStringLiteral("resumed after")), qPrintable(sim.log));
        // Counted after the resume message was seen, by which time the log holds both lines. One
        // match means that the first frame did not pause.
        QCOMPARE(sim.log.count(QLatin1String("paused for")), 1);
    }

    void answerFaultOptionsReachTheDevice_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArrayList>("burst");   // sent in one write
        QTest::addColumn<QByteArrayList>("answers"); // the head of each 64-byte answer, in order
        const QByteArray hello = frame({0xFF, 0x7F});
        const QByteArray gate = frame({9, 7, 5});
        const QByteArray helloAnswer = QByteArray::fromHex("f0758f7f");
        const QByteArray gateAnswer = QByteArray::fromHex("f0758f07");
        // Counted from the start of the program: the first frame is number 1.
        QTest::newRow("duplicate at frame 2, right behind it")
            << QStringList{"--duplicate-at", "2"} << QByteArrayList{hello, gate, hello}
            << QByteArrayList{helloAnswer, gateAnswer, gateAnswer, helloAnswer};
        QTest::newRow("duplicate at frame 1, 300 ms later")
            << QStringList{"--duplicate-at", "1", "--duplicate-delay", "300"}
            << QByteArrayList{hello, gate} << QByteArrayList{helloAnswer, gateAnswer, helloAnswer};
        QTest::newRow("frame 2 lost")
            << QStringList{"--lose-at", "2"} << QByteArrayList{hello, gate, hello}
            << QByteArrayList{helloAnswer, helloAnswer};
        // The lost frame still counts as number 2, and losing its answer does not cancel the
        // duplicate that is waiting for its 300 ms.
        QTest::newRow("duplicate at frame 1, 300 ms later, frame 2 lost")
            << QStringList{"--duplicate-at", "1", "--duplicate-delay", "300", "--lose-at", "2"}
            << QByteArrayList{hello, gate} << QByteArrayList{helloAnswer, helloAnswer};
        // A one-packet image, shorter than a packet: the device takes its end.
        QTest::newRow("no end acknowledgement")
            << QStringList{"--no-end-ack"}
            << QByteArrayList{frame({0xFE, 0x7F}),
                              frame(QByteArray(2, '\0') + QByteArray(20, char(0x3C))),
                              QByteArray::fromHex("f0758f0000"), hello}
            << QByteArrayList{QByteArray::fromHex("f0758ffe"), QByteArray::fromHex("f0395f00"),
                              helloAnswer};
    }
    void answerFaultOptionsReachTheDevice()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArrayList, burst);
        QFETCH(QByteArrayList, answers);
        Running sim(args);
        QVERIFY2(sim.port != 0, qPrintable(sim.log));
        TcpHost h(sim.port);
        // Joined into one write, so the simulator has to find the frame borders itself and keep
        // the answers in order.
        h.send(burst.join());
        QByteArrayList heads;
        // Takes 64 bytes per expected answer and keeps the first 4. A missing answer makes the
        // read run into its time limit and leaves a short head, which fails the comparison.
        for (int i = 0; i < answers.size(); ++i)
            heads.append(h.receive(64).left(4));
        QCOMPARE(heads, answers);
        // Catches an answer too many, such as a second duplicate.
        QCOMPARE(h.collect(150), QByteArray());
    }

    void networkPaddingOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("filler"); // zeros after each reply
        // A 4-byte reply filled up to 64 leaves 60 zeros.
        QTest::newRow("padded by default") << QStringList{} << 60;
        QTest::newRow("padded, said so") << QStringList{"--pad-network"} << 60;
        QTest::newRow("bare") << QStringList{"--bare-network"} << 0;
    }
    void networkPaddingOptions()
    {
        QFETCH(QStringList, args);
        QFETCH(int, filler);
        Running sim(args);
        QVERIFY2(sim.port != 0, qPrintable(sim.log));
        TcpHost h(sim.port);
        h.send(frame({0xFF, 0x7F}) + frame({9, 7, 5}));
        const QByteArray zeros(filler, '\0');
        // Two replies: 2 * (4 + 60) = 128 bytes when padded, 2 * 4 = 8 when bare. Reading both at
        // once shows the filler between them as well as after them.
        QCOMPARE(h.receive(2 * (4 + filler)),
                 QByteArray::fromHex("f0758f7f") + zeros + QByteArray::fromHex("f0758f07") + zeros);
        QCOMPARE(h.collect(150), QByteArray());
    }

    void ackNoStoreOption()
    {
        Running sim({QStringLiteral("--ack-no-store")});
        QVERIFY2(sim.port != 0, qPrintable(sim.log));
        TcpHost h(sim.port);
        const QByteArray before = h.readAllWhole();
        QByteArray record = before.left(1193);
        // Must differ from the value in the device, or the final comparison could not tell a
        // stored record from an ignored one. The factory value is 50, as damagedStateFile shows.
        record[0] = char(33); // CH1 volume
        // 21 packets of 57 bytes would hold 1197, four more than the record. mid() stops at the
        // end, so the last packet, from byte 1140, carries 53.
        for (int c = 0; c < 21; ++c) {
            const QByteArray packet =
                frame(char(0xFD) + QByteArray(1, char(c)) + record.mid(c * 57, 57));
            QCOMPARE(h.exchange(packet, 4).left(4), QByteArray::fromHex("f0758ffd"));
        }
        QVERIFY2(sim.waitForLog(QStringLiteral("stored nothing")), qPrintable(sim.log));
        // The acknowledgements above looked normal; reading back is what shows that the volume is
        // unchanged.
        QCOMPARE(h.readAllWhole(), before);
    }

    void stateAcrossRuns()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("amp.state"));
        {
            Running sim({QStringLiteral("--state"), path});
            QVERIFY2(sim.port != 0, qPrintable(sim.log));
            TcpHost h(sim.port);
            QCOMPARE(h.exchange(frame({5, 4, 21}), 4).left(4), QByteArray::fromHex("f0758f04"));
            // The 4 sent with FB is the number that the F3 request asks for in the second run.
            QCOMPARE(h.exchange(frame({0xFB, 4}), 4).left(4), QByteArray::fromHex("f0758ffb"));
        }
        // The braces above end the first program before this one starts, so the value can come
        // from nowhere but the file.
        Running again({QStringLiteral("--state"), path});
        QVERIFY2(again.port != 0, qPrintable(again.log));
        TcpHost h(again.port);
        const QByteArray record = h.readAllWhole();
        QCOMPARE(record.size(), 1211);
        QCOMPARE(record.at(845), char(21)); // CH6 volume
        // The reply is 1200 bytes: 3 of head, 1 of code, 2 of length, 1193 of data and the sum.
        // exchange reads it as 1216, the next multiple of 64.
        QCOMPARE(recordData(h.exchange(QByteArray::fromHex("f0758f04f304f7"), 1200), 0xF3).at(845),
                 char(21));
    }

    void damagedStateFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("amp.state"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a state file");
        }
        Running sim({QStringLiteral("--state"), path});
        QVERIFY2(sim.port != 0, qPrintable(sim.log));
        // Checked without waiting: the log was read up to the listening address, so the message
        // has to come before it.
        QVERIFY2(sim.log.contains(QLatin1String("factory state")), qPrintable(sim.log));
        TcpHost h(sim.port);
        QCOMPARE(h.readAllWhole().at(0), char(50));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Starting up and being read must leave the unreadable file as it was, so its contents are
        // not lost to the user.
        QCOMPARE(f.readAll(), QByteArray("not a state file"));
    }
};

// Processes and sockets need an application object but no display, so a core application is
// enough.
QTEST_GUILESS_MAIN(tst_Ampsim)
#include "tst_ampsim.moc"
