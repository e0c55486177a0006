#ifndef ALLDATA_H
#define ALLDATA_H

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>

class QWindow;

// One output channel of the amplifier. Field order and widths follow the device's own model; on
// the wire every value is one byte except the FreqIndex values and Delay, which are two bytes,
// high byte first.
struct ChannelRecord
{
    qint32 Mute;       // 0 sounding, 127 muted
    qint32 Vol;        // 0..80
    qint32 LCutFreq;   // FreqIndex of the high-pass corner
    quint8 LCutType;   // 1 ButterWorth, 2 Bessel, 3 Linkwitz
    quint8 LCutSlope;  // 0 off, 1 -12, 2 -18, 3 -24, 4 -36 dB/Oct
    quint8 HCutSlope;  // coded as LCutSlope
    qint32 HCutFreq;   // FreqIndex of the low-pass corner
    quint8 HCutType;   // coded as LCutType
    quint8 ByPass;     // 0 EQ active, 127 bypassed
    quint8 Gain[31];   // 0..240 for -12.0..+12.0 dB, 120 = 0 dB
    quint8 QValue[31]; // Q times 10, 3..150
    quint8 Staus[31];  // 0 active, 127 bypassed
    qint32 Freq[31];   // FreqIndex of each band's centre
    qint32 EqCount;    // bands in use: 31, or 15 on CH7 and CH8; fixes the record layout
    qint32 Phase;      // 0 normal, 127 inverted
    qint32 Delay;      // samples at 48 kHz, 0..960
};

// The program's single copy of the amplifier's parameter set, its value scales, the frame
// builders and the record codecs. Everything is class-wide; the class is never instantiated.
// The model belongs to the GUI thread; only Upgrading is read from the link worker's thread.
class AllData : public QObject
{
    Q_OBJECT

public:
    AllData() = delete;

    enum FrameType : int
    {
        CmdUpgradePacket = -1,
        CmdUpgradeEnd = 0,
        CmdHandshake = 1,
        CmdHost = 2,
        CmdReadPacket = 3,
        CmdReadAll = 4,
        CmdMute = 5,
        CmdVol = 6,
        CmdPhase = 7,
        CmdDelay = 8,
        CmdByPass = 9,
        CmdLCut = 12,
        CmdHCut = 13,
        CmdBand = 16,
        CmdModeStore = 17,
        CmdRecallPacket = 18,
        CmdRecall = 19,
        CmdModeRead = 20,
        CmdEqMode = 21,
        CmdFreqMode = 22,
        CmdMainVol = 23,
        CmdMainMute = 24,
        CmdAllLink = 25,
        CmdPairLink = 26,
        CmdEqReset = 27,
        CmdRoute = 28,
        CmdDownload = 29,
        CmdModeReadPacket = 31,
        CmdUpgradeStart = 33,
        CmdGate = 34,
        CmdFactoryReset = 35,
    };

    static constexpr int ChannelCount = 8;
    static constexpr int BandCount = 31;
    static constexpr int InputCount = 6;
    static constexpr int ModeCount = 6;
    static constexpr int FreqIndexMax = 2855; // 20000 Hz
    static constexpr int ModeRecordSize = 1193;
    static constexpr int DeviceRecordSize = 1211;
    static constexpr int UpgradeBlockSize = 1024;
    static constexpr int UpgradeChunkSize = 57;
    static constexpr int PcChunkSize = 57;
    static constexpr int ModeChunkSize = 56;
    static constexpr int On = 127; // on/off values in the model and on the wire are 0 and 127

    // Third-octave centre frequencies in Hz of bands 1..31, the default band layout.
    static constexpr int DefaultBandFreq[BandCount] = {
        20,   25,   31,   40,   50,   63,    80,    100,   125,  160,  200,
        250,  315,  400,  500,  630,  800,   1000,  1250,  1600, 2000, 2500,
        3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};

    // --- channel records and device-wide values ---
    static ChannelRecord ChOUT[ChannelCount];
    static int CurrentCH;
    static int MainVol;
    static int MainMute;
    static int EqModeFlag;   // 0 parametric, 1 graphic
    static int FreqModeFlag; // 0 full-range, 1 three-way
    static int PairLink[4];  // 0 unlinked, 1 from the pair's first channel, 2 from its second
    static int AllLink;      // 0 off, k = 1..4: CH1..CH4 linked with CHk as the reference
    static int RouteMap[ChannelCount][InputCount]; // [out][in]: 0, or 1 << in when routed
    static int GateValue;                          // 0 off, 1..71 for -100..-30 dB
    static int ModeNo;
    static int LanguageIndex; // 0 Chinese, 1 English

    // --- transfer and upgrade state ---
    static inline const QByteArray FrameHead = QByteArray("\xF0\x75\x8F", 3);
    // Head of the device's firmware acknowledgements and of their flags.
    static inline const QByteArray UpgradeTag = QByteArray("\xF0\x39\x5F", 3);
    static QByteArray PcData;
    static int PcPacketNo;
    static QByteArray ModeData[ModeCount];
    static QByteArray PacketData;
    static int LastPacketNo;
    static QByteArray UpgradeImage;
    static QByteArray UpgradeBlock;
    static int UpgradeBlockNo;
    static int UpgradePacketNo;
    static int UpgradeSent;
    static std::atomic<bool> Upgrading;
    // The band editor's widget accessor (GqfPicker) lives with the widgets, not in this library.

    // --- value scales ---
    static int IndexToFreq(int index);
    static int FreqToIndex(int hz);
    static double GainToDb(quint8 gain);
    static int DbToGain(double db);
    static double QToValue(quint8 q);
    static int ValueToQ(float q);
    static QString GateText(int value);

    // Routing byte of an output: bit i set when input i feeds it.
    static int RouteByte(int out);

    // Channels that an edit of channel ch is copied into under the current links (never ch
    // itself). Phase and Delay edits are never copied; the caller decides which fields to copy.
    static QVector<int> LinkPartners(int ch);
    // Copies every field except Phase and Delay, as switching a link on does.
    static void CopyChannel(int from, int to);

    // Loads the start-up defaults (full-range mode, third-octave bands).
    static void LoadDefaults();

    // Brings a top-level window to the front with the keyboard focus. Null-safe.
    static void ForceForeground(QWindow *window);

    // --- frames ---
    static QByteArray HandshakeRequest(); // A5 5A
    static QByteArray HandshakeAnswer();  // A6 56 4C; A6 is the handshake reply code
    static QByteArray PackFrame(int n, const QByteArray &payload);
    static QByteArray FrameFlag(int k);
    static QByteArray UpgradeFlag(int k);
    // Empty for an unused type, or for a channel, band, pair or mode index outside its array.
    static QByteArray GetFrame(int type, int ch = -1, int b = -1, int c = -1);

    // --- records ---
    // Sizes of the records under the channels' current EqCount (1193 and 1211 after the defaults).
    static int ModeRecordLength();
    static int DeviceRecordLength();
    static QByteArray SaveModeData();
    // Both parsers return true when the record was loaded. An empty record, or one shorter than
    // its layout, leaves the model untouched and returns false; bytes past the layout are ignored.
    static bool LoadModeData(QByteArray data);
    static bool LoadDeviceData(QByteArray data);
    // True when LoadModeData would load the record and every field it carries holds a value of
    // its coding (volumes 0..80, switches 0 or 127, frequencies on the FreqIndex scale, ...).
    // Only the bands below each channel's EqCount are in the record; bytes past the layout are
    // not judged. The file imports refuse a record unless this holds, so a damaged or foreign
    // file never reaches the amplifier.
    static bool IsValidModeRecord(const QByteArray &data);
};

#endif // ALLDATA_H
