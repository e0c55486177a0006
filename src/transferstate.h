#ifndef TRANSFERSTATE_H
#define TRANSFERSTATE_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>

// Where the one running transfer between the program and the amplifier stands: which kind runs,
// which device mode it works on and which packet comes next. It is kept apart from the device's
// current mode (AllData::ModeNo), so a reply that belongs to no running transfer - a late
// duplicate, a stray answer after the end - is recognised and dropped instead of being taken as
// the next step of something.
//
// The title bar owns the one instance (MenuTitle::transfer()); its start and step slots begin and
// advance transfers, and the main window's reply dispatcher asks it before acting on a reply:
//
//   FA k   takePacket(Recall, k)           then k < 20: request packet k + 1 of mode();
//                                          k == 20: finish() and load the record
//   F7     takeReply(Recall)               finish(), load the record
//   FB     takeStore()                     message
//   F2 k   takePacket(kind(), k)           a mode read (readsModes()): k < 20: request packet
//                                          k + 1 of mode(); k == 20: keep the record for mode(),
//                                          emit export_Batch()
//   F3     takeReply(kind())               a mode read: keep the record for mode(), emit
//                                          export_Full()
//   FD     takeReply(Download)             data left: send packet nextPacket(); else read the
//                                          device and finish() when it holds expected()
//   F1     takeReply(Import)               data of mode() left: send packet nextPacket(); else
//                                          emit import_Batch() (after the last mode: once the
//                                          device's current setting has been read, the six modes
//                                          are read back as an ImportCheck)
//   FE     takeReply(UpgradeStart)         begin(Upgrade), then AllData::Upgrading = true
//   firmware acknowledgement: takeReply(Upgrade); the end frame acknowledged: finish()
//
// A transfer says done only over what it read back: a download ends with a read of the current
// setting, compared with expected(0); an import with a read of the six stored modes (ImportCheck),
// compared with the file's; a network export, whose answers name no mode, reads the six modes a
// second time (ExportCheck) and writes its file only when both reads agree.
//
// The last answer of a recall, a download, an export or an import completes it only once the
// link has gone quiet after it; a stray answer while one runs ends it unfinished.
//
// A take...() that returns false means "not ours": send nothing, change nothing.
//
// A store shows no busy overlay, so the user may start another transfer before the device has
// answered it: stores are counted apart from the running transfer, and neither ends the other.
//
// A refused step ends the running transfer with reset(); a lost link or a give-up ends everything,
// the stores awaited included, with clear(). Ten seconds without an accepted step end a transfer:
// the state resets itself and emits stalled(); the title bar then hides the busy overlay and tells
// the user.
class TransferState : public QObject
{
    Q_OBJECT

public:
    enum Kind
    {
        Idle,
        Recall,       // one device mode into the model
        Download,     // a one-mode file into the device
        Export,       // the six modes out of the device, into a whole-machine file
        Import,       // a whole-machine file into the device's six modes
        ImportCheck,  // the six modes read back after an import, compared with the file
        ExportCheck,  // the six modes read again after a network export, compared with the first
        UpgradeStart, // the firmware start frame is out, the device's FE is awaited
        Upgrade       // firmware packets
    };
    Q_ENUM(Kind)

    static constexpr int StallMs = 10000;
    static constexpr int FirstMode = 0;
    static constexpr int LastMode = 5;
    // Recall and export read a mode in the packets 0..20.
    static constexpr int LastModePacket = 20;

    explicit TransferState(QObject *parent = nullptr);

    Kind kind() const { return current; }
    bool isIdle() const { return current == Idle; }
    bool isRunning(Kind k) const { return k != Idle && current == k; }
    // The running transfer reads the six stored modes, one after the other.
    bool readsModes() const;
    // The device mode 0..5 the running transfer works on.
    int mode() const { return modeNo; }
    // Reads: the index of the packet awaited. Downloads: the counter of the packet sent last.
    int packet() const { return packetNo; }

    // Starts a transfer at packet 0 and arms the stall timer; a transfer that still runs is
    // dropped. False, and nothing changes, for Idle or a mode outside 0..5.
    bool begin(Kind k, int mode = FirstMode);
    // A packet of a read: true when a transfer of kind k runs and `index` is the packet awaited;
    // the next one is then awaited and the stall timer restarts.
    bool takePacket(Kind k, int index);
    // A reply without a packet index: true when a transfer of kind k runs; restarts the timer.
    bool takeReply(Kind k);
    // What the device is to hold once the transfer is done, kept here while the transfer
    // consumes its own copy: a download's file (one record, the current setting) or the six
    // records a mode read is compared with. begin() forgets it.
    void setExpected(const QByteArray &record) { expectedRecords = {record}; }
    void setExpected(const QList<QByteArray> &records) { expectedRecords = records; }
    QByteArray expected(int i = 0) const { return expectedRecords.value(i); }
    // The six records just read (AllData::ModeData) equal expected(0..5).
    bool modesAsExpected(const QByteArray (&modes)[LastMode + 1]) const;
    // Downloads and imports count the packets they send: returns the counter for the next one.
    int nextPacket();
    // Moves to the next mode at packet 0; false when the last mode is done (the caller ends).
    bool nextMode();
    // The transfer completed: back to Idle, emits finished() with the kind that ended.
    void finish();
    // The transfer was abandoned (a refused step): back to Idle, no signal. Stores stay awaited.
    void reset();
    // The link is gone: the running transfer and every store awaited end, without a signal.
    void clear();

    // The device was asked to store its current setting as a mode; its answer is awaited.
    void beginStore();
    // A store's answer: true when a store was awaited, which then counts as answered.
    bool takeStore();
    bool storePending() const { return storesAwaited > 0; }

    // The source text (context "QLabel") that tells the user a transfer of this kind stopped
    // half-way and left the device partly written; null for kinds that write nothing to it.
    static const char *unfinishedText(Kind k);

signals:
    void finished(TransferState::Kind kind);
    // No step was accepted for StallMs; the state is Idle again when this is emitted.
    void stalled(TransferState::Kind kind);

private:
    void onStall();
    // Every change of kind passes here, the end of an upgrade whichever way it ends among them.
    void enter(Kind k);

    Kind current = Idle;
    int modeNo = FirstMode;
    int packetNo = 0;
    int storesAwaited = 0;
    QList<QByteArray> expectedRecords;
    QTimer stallTimer{this};
};

#endif // TRANSFERSTATE_H
