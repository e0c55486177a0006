#include "transferstate.h"

#include "alldata.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

class TestTransferState : public QObject
{
    Q_OBJECT

private slots:
    void readTakesOnlyTheAwaitedPacket();
    void repliesOfAnotherKindAreNotOurs();
    void modesWalkToTheLastAndStop();
    void beginRefusesModesOutsideTheDevice();
    void finishEndsOnceAndLateRepliesAreDropped();
    void storeAnswerOutlivesOtherTransfers();
    void stallResetsAndReports();
    void upgradeFlagFallsWithEveryEnd_data();
    void upgradeFlagFallsWithEveryEnd();
};

void TestTransferState::readTakesOnlyTheAwaitedPacket()
{
    TransferState t;
    QVERIFY(t.begin(TransferState::Recall, 3));
    QCOMPARE(t.mode(), 3);
    QVERIFY(!t.takePacket(TransferState::Recall, 1)); // skipped index
    QVERIFY(t.takePacket(TransferState::Recall, 0));
    QVERIFY(!t.takePacket(TransferState::Recall, 0)); // duplicate
    QVERIFY(!t.takePacket(TransferState::Export, 1)); // another transfer's packet
    QVERIFY(t.takePacket(TransferState::Recall, 1));
    QCOMPARE(t.packet(), 2);
}

void TestTransferState::repliesOfAnotherKindAreNotOurs()
{
    TransferState t;
    QVERIFY(!t.takeReply(TransferState::Download));
    QVERIFY(!t.takeReply(TransferState::Idle));
    QVERIFY(t.begin(TransferState::Download));
    QVERIFY(!t.takeReply(TransferState::Import));
    QVERIFY(t.takeReply(TransferState::Download));
    QCOMPARE(t.nextPacket(), 1);
    QCOMPARE(t.nextPacket(), 2);
}

void TestTransferState::modesWalkToTheLastAndStop()
{
    TransferState t;
    QVERIFY(t.begin(TransferState::Export));
    QVERIFY(t.takePacket(TransferState::Export, 0));
    int modes = 1;
    while (t.nextMode()) {
        QCOMPARE(t.packet(), 0);
        ++modes;
    }
    QCOMPARE(modes, 6);
    QCOMPARE(t.mode(), TransferState::LastMode);
    QVERIFY(t.isRunning(TransferState::Export)); // the caller ends it
}

void TestTransferState::beginRefusesModesOutsideTheDevice()
{
    TransferState t;
    QVERIFY(t.begin(TransferState::Recall, 2));
    QVERIFY(!t.begin(TransferState::Recall, 6));
    QVERIFY(!t.begin(TransferState::Recall, -1));
    QVERIFY(!t.begin(TransferState::Idle));
    QCOMPARE(t.kind(), TransferState::Recall);
    QCOMPARE(t.mode(), 2);
}

void TestTransferState::finishEndsOnceAndLateRepliesAreDropped()
{
    TransferState t;
    QSignalSpy done(&t, &TransferState::finished);
    QVERIFY(t.begin(TransferState::Import));
    t.finish();
    t.finish();
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).value<TransferState::Kind>(), TransferState::Import);
    QVERIFY(!t.takeReply(TransferState::Import));
    QVERIFY(!t.nextMode());

    t.begin(TransferState::Recall);
    t.reset();
    QCOMPARE(done.count(), 1);
    QVERIFY(t.isIdle());
}

void TestTransferState::storeAnswerOutlivesOtherTransfers()
{
    // A store shows no overlay: the user starts a recall, then an export, before its answer.
    TransferState t;
    QVERIFY(!t.takeStore());
    t.beginStore();
    QVERIFY(t.begin(TransferState::Recall, 2));
    QVERIFY(t.takePacket(TransferState::Recall, 0));
    t.finish();
    QVERIFY(t.begin(TransferState::Export));
    t.reset(); // a refused step ends the export, not the store
    QVERIFY(t.storePending());
    QVERIFY(t.takeStore());
    QVERIFY(!t.takeStore()); // one answer per store

    t.beginStore();
    t.beginStore();
    QVERIFY(t.begin(TransferState::Download));
    QVERIFY(t.takeStore());
    QVERIFY(t.isRunning(TransferState::Download)); // the store's answer is not the download's
    t.clear();                                     // the link is gone: nothing is awaited any more
    QVERIFY(!t.storePending());
    QVERIFY(!t.takeStore());
    QVERIFY(t.isIdle());
}

void TestTransferState::stallResetsAndReports()
{
    TransferState t, done;
    QSignalSpy stalled(&t, &TransferState::stalled);
    QSignalSpy doneStalled(&done, &TransferState::stalled);
    QVERIFY(done.begin(TransferState::Recall));
    done.finish(); // a finished transfer never stalls
    QVERIFY(t.begin(TransferState::Export));
    // An accepted step re-arms the timer: nothing fires until StallMs after it. Only lower
    // bounds on the clock: a busy machine delays the stall, never hurries it. The timer may fire
    // up to 5% early (a coarse timer); without the re-arm it would come StallMs / 5 sooner.
    QTest::qWait(TransferState::StallMs / 5);
    QElapsedTimer sinceStep;
    sinceStep.start();
    QVERIFY(t.takePacket(TransferState::Export, 0));
    QVERIFY(stalled.wait(TransferState::StallMs * 10));
    QVERIFY2(sinceStep.elapsed() >= TransferState::StallMs * 95 / 100,
             QByteArray::number(sinceStep.elapsed()));
    QCOMPARE(stalled.count(), 1);
    QCOMPARE(stalled.at(0).at(0).value<TransferState::Kind>(), TransferState::Export);
    QVERIFY(t.isIdle());
    QCOMPARE(doneStalled.count(), 0);
}

void TestTransferState::upgradeFlagFallsWithEveryEnd_data()
{
    QTest::addColumn<QString>("end");
    for (const char *end : {"finish", "reset", "clear", "another transfer", "stall"})
        QTest::newRow(end) << QString::fromLatin1(end);
}

// The link keeps a firmware transfer over a close while the flag is up: whichever way the upgrade
// ends, the flag goes with it.
void TestTransferState::upgradeFlagFallsWithEveryEnd()
{
    QFETCH(QString, end);
    TransferState t;
    QVERIFY(t.begin(TransferState::Upgrade));
    AllData::Upgrading = true;
    QVERIFY(t.takeReply(TransferState::Upgrade));
    QVERIFY(AllData::Upgrading); // a step is no end
    if (end == "finish") {
        t.finish();
    } else if (end == "reset") {
        t.reset();
    } else if (end == "clear") {
        t.clear();
    } else if (end == "another transfer") {
        QVERIFY(t.begin(TransferState::Recall));
    } else {
        QSignalSpy stalled(&t, &TransferState::stalled);
        auto *timer = t.findChild<QTimer *>(QStringLiteral("transferStallTimer"));
        QVERIFY(timer);
        timer->start(0); // the stall, without waiting for it
        QVERIFY(stalled.wait());
    }
    QVERIFY(!AllData::Upgrading);
}

QTEST_GUILESS_MAIN(TestTransferState)
#include "tst_transferstate.moc"
