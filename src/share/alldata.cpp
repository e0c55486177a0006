/*
 * Holds the amplifier's parameter set in static storage and converts it to and from the bytes
 * exchanged with the device. GetFrame() turns the current values, or the next slice of a transfer
 * buffer, into one framed command. SaveModeData() and the two loaders move whole records, whose
 * length follows each channel's EqCount, so LoadDefaults() or another setter of EqCount has to run
 * before records with bands are handled. The loaders check only the length; IsValidModeRecord()
 * judges the values without changing the model.
 */
#include "alldata.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QWindow>

#include <algorithm>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

// What the record loaders did; silent unless enabled with
// QT_LOGGING_RULES="veltra.records.debug=true".
Q_LOGGING_CATEGORY(lcRecords, "veltra.records", QtInfoMsg)

ChannelRecord AllData::ChOUT[AllData::ChannelCount] = {};
int AllData::CurrentCH = 0;
int AllData::MainVol = 0;
int AllData::MainMute = 0;
int AllData::EqModeFlag = 0;
int AllData::FreqModeFlag = 0;
int AllData::PairLink[4] = {};
int AllData::AllLink = 0;
// LoadDefaults() leaves the routing alone; it stays all zero until a device record or other code
// fills it.
int AllData::RouteMap[AllData::ChannelCount][AllData::InputCount] = {};
int AllData::GateValue = 0;
int AllData::ModeNo = 0;
int AllData::LanguageIndex = 0;

// Bytes still to be sent; transferPacket() cuts each chunk off the front, so a transfer uses the
// buffer up.
QByteArray AllData::PcData;
int AllData::PcPacketNo = 0;
QByteArray AllData::ModeData[AllData::ModeCount];
QByteArray AllData::PacketData;
int AllData::LastPacketNo = 0;
// The part of the image not yet moved into UpgradeBlock; upgradePacket() shortens it by one block
// at a time.
QByteArray AllData::UpgradeImage;
QByteArray AllData::UpgradeBlock;
int AllData::UpgradeBlockNo = 0;
int AllData::UpgradePacketNo = 0;
// Counts image bytes only, without the block number, packet number and framing around them.
int AllData::UpgradeSent = 0;
std::atomic<bool> AllData::Upgrading{false};

namespace {

// Every value travels as its low 8 bits.
char lowByte(int v)
{
    return static_cast<char>(static_cast<quint8>(v & 0xFF));
}

// Writes the high byte first, as RecordReader::word() expects: 2855 becomes 0B 27, since 11 * 256
// + 39 = 2855.
void appendWord(QByteArray &out, int v)
{
    out.append(lowByte(v / 256));
    out.append(lowByte(v % 256));
}

bool isChannel(int ch)
{
    return ch >= 0 && ch < AllData::ChannelCount;
}

// Band arrays are fixed at 31 slots; a corrupted count must never widen a record past them.
int bandsOf(const ChannelRecord &rec)
{
    return qBound(0, rec.EqCount, AllData::BandCount);
}

int channelBlockLength(const ChannelRecord &rec)
{
    // The 14 fixed bytes are volume, mute and bypass (3), two filters of 4 bytes each, phase (1)
    // and delay (2). Each band adds gain, Q, a two-byte frequency and its state. 31 bands give 169
    // bytes and 15 give 89.
    return 14 + 5 * bandsOf(rec);
}

int channelBlocksLength()
{
    int total = 0;
    for (const ChannelRecord &rec : AllData::ChOUT)
        total += channelBlockLength(rec);
    return total;
}

// Reads a record front to back. The callers check the length first, so every read is in range.
class RecordReader
{
public:
    // Only a reference is kept, so the array must outlive the reader.
    explicit RecordReader(const QByteArray &data) : m_data(data) {}

    // The cast to unsigned matters where char is signed: 0xF0 has to read as 240, not -16.
    int byte() { return static_cast<quint8>(m_data.at(m_pos++)); }
    int word()
    {
        // The high byte is read in a statement of its own because C++ does not fix which operand
        // of + is evaluated first.
        const int high = byte();
        return high * 256 + byte();
    }
    void skip(int n) { m_pos += n; }

private:
    const QByteArray &m_data;
    int m_pos = 0;
};

// An empty record is ignored; one shorter than its layout is rejected whole, before anything is
// written, so the model never holds half of it.
bool recordFits(const QByteArray &data, int needed, const char *kind)
{
    if (data.isEmpty())
        return false;
    if (data.size() < needed) {
        qCDebug(lcRecords, "%s record rejected: %lld bytes, expected %d", kind,
                qlonglong(data.size()), needed);
        return false;
    }
    return true;
}

// Reads the channel blocks in the order SaveModeData() writes them and stores the values without a
// range check. The caller must have checked the length with recordFits().
void readChannels(RecordReader &in)
{
    for (int ch = 0; ch < AllData::ChannelCount; ++ch) {
        ChannelRecord &rec = AllData::ChOUT[ch];
        // The band count is not part of the record. It comes from the model as it stands, so a
        // record is read correctly only under the EqCount values it was written with; bands past n
        // keep their old contents.
        const int n = bandsOf(rec);
        rec.Vol = in.byte();
        rec.Mute = in.byte();
        rec.ByPass = static_cast<quint8>(in.byte());
        for (int i = 0; i < n; ++i)
            rec.Gain[i] = static_cast<quint8>(in.byte());
        for (int i = 0; i < n; ++i)
            rec.QValue[i] = static_cast<quint8>(in.byte());
        for (int i = 0; i < n; ++i)
            rec.Freq[i] = in.word();
        for (int i = 0; i < n; ++i)
            rec.Staus[i] = static_cast<quint8>(in.byte());
        rec.LCutFreq = in.word();
        rec.LCutType = static_cast<quint8>(in.byte());
        rec.LCutSlope = static_cast<quint8>(in.byte());
        rec.HCutFreq = in.word();
        rec.HCutType = static_cast<quint8>(in.byte());
        rec.HCutSlope = static_cast<quint8>(in.byte());
        rec.Phase = in.byte();
        rec.Delay = in.word();
        qCDebug(lcRecords, "CH %d Delay %d", ch + 1, rec.Delay);
    }
}

// The values a record field may hold: low, low + step, ... up to high.
struct Coding
{
    int low;
    int high;
    int step;

    // The step rejects values between the allowed ones: with SwitchCoding (0, 127, 127) a 64 lies
    // in range, but 64 % 127 is not 0, so only 0 and 127 pass.
    bool holds(int v) const { return v >= low && v <= high && (v - low) % step == 0; }
};

constexpr Coding VolumeCoding{0, 80, 1};
constexpr Coding SwitchCoding{0, AllData::On, AllData::On}; // mutes, bypass, band states, phase
constexpr Coding GainCoding{0, 240, 1};
constexpr Coding QCoding{3, 150, 1};
constexpr Coding FreqCoding{0, AllData::FreqIndexMax, 1};
constexpr Coding FilterTypeCoding{1, 3, 1};
constexpr Coding SlopeCoding{0, 4, 1};
constexpr Coding DelayCoding{0, 960, 1};
constexpr Coding FreqModeCoding{0, 1, 1};

// One field of a channel block, in the block's order: a two-byte field is high byte first, a
// band field repeats once per band in use.
struct BlockField
{
    const char *name;
    int width;
    bool perBand;
    Coding coding;
};

// Order and widths must match readChannels() and SaveModeData(); a difference would make the check
// judge bytes that belong to another field. The widths outside the bands add up to the 14, and
// those per band to the 5, in channelBlockLength().
constexpr BlockField ChannelBlock[] = {
    {"Vol", 1, false, VolumeCoding},
    {"Mute", 1, false, SwitchCoding},
    {"ByPass", 1, false, SwitchCoding},
    {"Gain", 1, true, GainCoding},
    {"QValue", 1, true, QCoding},
    {"Freq", 2, true, FreqCoding},
    {"Staus", 1, true, SwitchCoding},
    {"LCutFreq", 2, false, FreqCoding},
    {"LCutType", 1, false, FilterTypeCoding},
    {"LCutSlope", 1, false, SlopeCoding},
    {"HCutFreq", 2, false, FreqCoding},
    {"HCutType", 1, false, FilterTypeCoding},
    {"HCutSlope", 1, false, SlopeCoding},
    {"Phase", 1, false, SwitchCoding},
    {"Delay", 2, false, DelayCoding},
};

int readValue(RecordReader &in, int width)
{
    return width == 2 ? in.word() : in.byte();
}

// Walks the channel blocks as readChannels reads them; false at the first value outside its
// coding, which the log names.
bool channelsInCoding(RecordReader &in)
{
    for (int ch = 0; ch < AllData::ChannelCount; ++ch) {
        const int n = bandsOf(AllData::ChOUT[ch]);
        for (const BlockField &field : ChannelBlock) {
            // A band field stands in the block as one run, all gains first, then all Q values, and
            // not band by band.
            const int count = field.perBand ? n : 1;
            for (int i = 0; i < count; ++i) {
                const int value = readValue(in, field.width);
                if (!field.coding.holds(value)) {
                    qCDebug(lcRecords, "mode record rejected: CH%d %s[%d] = %d", ch + 1, field.name,
                            i, value);
                    return false;
                }
            }
        }
    }
    return true;
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    out.reserve(static_cast<int>(values.size()));
    for (int v : values)
        out.append(lowByte(v));
    return out;
}

QByteArray frame(std::initializer_list<int> payload)
{
    const QByteArray p = bytes(payload);
    return AllData::PackFrame(p.size(), p);
}

// Cuts the next chunk from the firmware image, refilling the block when it has run empty. A full
// block of 1024 bytes takes 18 packets: 17 of 57 bytes and one of 55. Each call consumes data, so
// a packet that must be repeated has to be kept by the caller.
QByteArray upgradePacket()
{
    if (AllData::UpgradeBlock.isEmpty()) {
        AllData::UpgradeBlock = AllData::UpgradeImage.left(AllData::UpgradeBlockSize);
        AllData::UpgradeImage.remove(0, AllData::UpgradeBlock.size());
        // Raised before it is used, so counting from 0 the first block goes out as number 1.
        ++AllData::UpgradeBlockNo;
        // The packet number is reset here but not advanced by this function; the payload carries
        // whatever value it holds at the call.
        AllData::UpgradePacketNo = 0;
    }
    const QByteArray chunk = AllData::UpgradeBlock.left(AllData::UpgradeChunkSize);
    QByteArray payload = bytes({AllData::UpgradeBlockNo, AllData::UpgradePacketNo});
    payload.append(chunk);
    AllData::UpgradeBlock.remove(0, chunk.size());
    AllData::UpgradeSent += chunk.size();
    return AllData::PackFrame(payload.size(), payload);
}

// Takes the next chunk of a download: b 1 sends from PcData, b 2 from the mode buffer picked by
// ch, and c travels as the packet number. Any other b gives the bare frame head, without length or
// checksum. The chunk sizes differ by one because the mode header is one byte longer; both
// payloads reach at most 59 bytes.
QByteArray transferPacket(int ch, int b, int c)
{
    QByteArray payload;
    if (b == 1) {
        payload = bytes({0xFD, c});
        const QByteArray chunk = AllData::PcData.left(AllData::PcChunkSize);
        payload.append(chunk);
        AllData::PcData.remove(0, chunk.size());
    } else if (b == 2) {
        if (ch < 0 || ch >= AllData::ModeCount)
            return {};
        payload = bytes({0xF1, ch, c});
        QByteArray &source = AllData::ModeData[ch];
        const QByteArray chunk = source.left(AllData::ModeChunkSize);
        payload.append(chunk);
        source.remove(0, chunk.size());
    } else {
        return AllData::FrameHead;
    }
    return AllData::PackFrame(payload.size(), payload);
}

} // namespace

// The scale has five straight pieces with steps of 1, 2, 3, 4 and 10 Hz that meet at 150, 500,
// 1400 and 4000 Hz. Index 305 gives 2 * 305 - 110 = 500. Nothing is clamped, so the caller keeps
// the index within 0..FreqIndexMax.
int AllData::IndexToFreq(int index)
{
    if (index <= 130)
        return index + 20;
    if (index <= 305)
        return 2 * index - 110;
    if (index <= 605)
        return 3 * index - 415;
    if (index <= 1255)
        return 4 * index - 1020;
    return 10 * index - 8550;
}

// Inverse of IndexToFreq() with the division cutting downwards, so a frequency between two steps
// takes the lower one: 315 Hz gives 165 / 2 + 130 = 212, which reads back as 314 Hz.
int AllData::FreqToIndex(int hz)
{
    if (hz <= 150)
        return hz - 20;
    if (hz <= 500)
        return (hz - 150) / 2 + 130;
    if (hz <= 1400)
        return (hz - 500) / 3 + 305;
    if (hz <= 4000)
        return (hz - 1400) / 4 + 605;
    return (hz - 4000) / 10 + 1255;
}

double AllData::GainToDb(quint8 gain)
{
    return (gain - 120) / 10.0;
}

// The fraction is cut off, not rounded, and the range is not limited: 3.07 dB gives 150.7 and so
// 150, which is 3.0 dB.
int AllData::DbToGain(double db)
{
    return static_cast<int>(db * 10 + 120);
}

double AllData::QToValue(quint8 q)
{
    return q / 10.0;
}

int AllData::ValueToQ(float q)
{
    // The float is widened before the product, so a Q that single precision stores just below its
    // step loses that step (0.7f gives 6). Callers that start from typed or stored values add
    // half a step first, or keep the stored byte.
    return static_cast<int>(static_cast<double>(q) * 10.0);
}

QString AllData::GateText(int value)
{
    // Zero is a code of its own and not a level; the levels start at 1 for -100 dB and reach -30
    // dB at 71.
    if (value == 0)
        return QStringLiteral("OFF");
    return QString::number(value - 101) + QStringLiteral("dB");
}

int AllData::RouteByte(int out)
{
    if (!isChannel(out))
        return 0;
    // Routed entries already hold their bit weight, so adding them builds the mask: inputs 0 and 2
    // give 1 + 4 = 5.
    int sum = 0;
    for (int v : RouteMap[out])
        sum += v;
    return sum & 0xFF;
}

QVector<int> AllData::LinkPartners(int ch)
{
    QVector<int> partners;
    if (!isChannel(ch))
        return partners;
    // Channels pair as 0/1, 2/3, 4/5 and 6/7; flipping the lowest bit yields the other one, so 5
    // gives 4. Any nonzero link value counts, whichever side it names.
    if (PairLink[ch / 2] != 0)
        partners.append(ch ^ 1);
    if (AllLink != 0 && ch < 4) {
        for (int other = 0; other < 4; ++other) {
            // The pair partner may already be in the list. For channel 2 with both links on, 3
            // comes from the pair, 0 and 1 are added, and sorting gives 0, 1, 3.
            if (other != ch && !partners.contains(other))
                partners.append(other);
        }
    }
    std::sort(partners.begin(), partners.end());
    return partners;
}

void AllData::CopyChannel(int from, int to)
{
    if (!isChannel(from) || !isChannel(to) || from == to)
        return;
    const qint32 phase = ChOUT[to].Phase;
    const qint32 delay = ChOUT[to].Delay;
    // The whole record is copied, EqCount included, so the target's block length becomes the
    // source's. Phase and delay were saved beforehand and are put back afterwards.
    ChOUT[to] = ChOUT[from];
    ChOUT[to].Phase = phase;
    ChOUT[to].Delay = delay;
}

void AllData::LoadDefaults()
{
    EqModeFlag = 0;
    FreqModeFlag = 0;
    MainMute = 0;
    MainVol = 50;
    AllLink = 0;
    GateValue = 0;
    for (int &link : PairLink)
        link = 0;

    for (int ch = 0; ch < ChannelCount; ++ch) {
        ChannelRecord &rec = ChOUT[ch];
        rec.Delay = 0;
        rec.Mute = 0;
        rec.Phase = 0;
        rec.Vol = 50;
        rec.LCutFreq = 0;
        rec.HCutFreq = FreqIndexMax;
        rec.LCutType = 3;
        rec.HCutType = 3;
        rec.LCutSlope = 0;
        rec.HCutSlope = 0;
        // Must be set before the band loop below, which uses it as its bound.
        rec.EqCount = BandCount;
        // Channels 5 and 6 start with a low-pass at 500 Hz (index 305), channels 7 and 8 at 100 Hz
        // (index 80).
        if (ch == 4 || ch == 5) {
            rec.HCutFreq = FreqToIndex(500);
            rec.HCutSlope = 3;
        } else if (ch == 6 || ch == 7) {
            rec.HCutFreq = FreqToIndex(100);
            rec.HCutSlope = 3;
            rec.EqCount = 15;
        }
        // With 15 bands the loop stops at the 500 Hz entry of DefaultBandFreq; the slots above it
        // are not written.
        for (int b = 0; b < rec.EqCount; ++b) {
            rec.Staus[b] = 0;
            rec.Gain[b] = 120;
            rec.QValue[b] = 3;
            rec.Freq[b] = FreqToIndex(DefaultBandFreq[b]);
        }
    }
}

void AllData::ForceForeground(QWindow *window)
{
    if (!window)
        return;
#ifdef Q_OS_WIN
    HWND hwnd = reinterpret_cast<HWND>(window->winId());
    const DWORD current = GetCurrentThreadId();
    // The result is 0 when no window is in the foreground, and then there is no thread to attach
    // to.
    const DWORD foreground = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    // Windows only lets the thread that owns the foreground take it away; borrowing that
    // thread's input state for a moment gets around the focus-stealing lock.
    const bool attach = foreground != 0 && foreground != current;
    if (attach)
        AttachThreadInput(foreground, current, TRUE);
    SetForegroundWindow(hwnd);
    SetFocus(hwnd);
    // Undoes the attachment, as the two threads would otherwise go on sharing their input state.
    if (attach)
        AttachThreadInput(foreground, current, FALSE);
#else
    const Qt::WindowStates states = window->windowStates();
    if (states & Qt::WindowMinimized) {
        window->setWindowStates(states & ~Qt::WindowMinimized);
        window->setVisible(true);
    }
    window->raise();
    window->requestActivate();
#endif
}

QByteArray AllData::HandshakeRequest()
{
    return QByteArray("\xA5\x5A", 2);
}

QByteArray AllData::HandshakeAnswer()
{
    return QByteArray("\xA6\x56\x4C", 3);
}

// Builds head, length, payload and checksum. The length counts the payload plus the checksum byte,
// and the checksum is the payload's sum modulo 256. Main volume 50 with payload 09 01 32 gives F0
// 75 8F 04 09 01 32 3C.
QByteArray AllData::PackFrame(int n, const QByteArray &payload)
{
    // n is a byte on the device's side: anything else wraps like one.
    const auto count = static_cast<qint8>(static_cast<quint8>(n & 0xFF));
    quint8 sum = 0;
    // The second bound covers an n larger than the payload, as CmdModeRead passes: three
    // announced, two summed. The count is signed, so an n of 128 to 255 turns negative and nothing
    // is summed.
    for (int i = 0; i < count && i < payload.size(); ++i)
        sum = static_cast<quint8>(sum + static_cast<quint8>(payload.at(i)));
    QByteArray out = FrameHead;
    out.reserve(payload.size() + 5);
    out.append(lowByte(count + 1));
    out.append(payload);
    out.append(static_cast<char>(sum));
    return out;
}

// Gives four bytes, the head and k, with neither length nor checksum; UpgradeFlag() does the same
// behind the other tag.
QByteArray AllData::FrameFlag(int k)
{
    QByteArray out = FrameHead;
    out.append(lowByte(k));
    return out;
}

QByteArray AllData::UpgradeFlag(int k)
{
    QByteArray out = UpgradeTag;
    out.append(lowByte(k));
    return out;
}

// Works in two stages: the first switch handles commands that need no channel record, the second
// runs only after ch has been checked. Most types just read the model, but CmdUpgradePacket and
// CmdDownload use up their buffers, so asking twice yields two different frames.
QByteArray AllData::GetFrame(int type, int ch, int b, int c)
{
    // An argument is checked only where it picks an element of a model array (a channel record, a
    // band, a pair link, a routing row, a mode buffer). Arguments that merely travel as bytes (the
    // group codes 8 and 9, a gate value, the host state, mode and packet numbers) go out as given.
    switch (type) {
    case CmdUpgradePacket:
        return upgradePacket();
    // Bypasses PackFrame(), which would add a length and a checksum.
    case CmdUpgradeEnd:
        return bytes({0xF0, 0x75, 0x8F, 0x00, 0x00});
    case CmdHandshake:
        return HandshakeRequest();
    case CmdHost:
        return frame({0xFF, ch});
    case CmdReadPacket:
        return frame({0xFC, c});
    case CmdReadAll:
        return frame({0xF8, 0xFF});
    case CmdModeStore:
        return frame({0xFB, c});
    case CmdRecallPacket:
        return frame({0xFA, ch, b});
    case CmdRecall:
        return frame({0xF7, ModeNo});
    case CmdModeRead:
        // The device expects the length byte of a three-byte payload here.
        return PackFrame(3, bytes({0xF3, ModeNo}));
    case CmdEqMode:
        return frame({ch, 0x03, EqModeFlag});
    case CmdFreqMode:
        return frame({ch, 0x04, FreqModeFlag});
    case CmdMainVol:
        return frame({0x09, 0x01, MainVol});
    case CmdMainMute:
        return frame({0x09, 0x02, MainMute});
    case CmdAllLink:
        return frame({0x08, 0x05, AllLink});
    case CmdPairLink:
        if (b < 0 || b > 3)
            return {};
        // b counts the pairs from 0, while the command byte on the wire runs from 1 to 4.
        return frame({ch, b + 1, PairLink[b]});
    case CmdEqReset:
        return frame({ch, 0x08, 0x7F});
    case CmdRoute:
        if (!isChannel(ch))
            return {};
        return frame({0x09, 0x05, ch, RouteByte(ch)});
    case CmdDownload:
        return transferPacket(ch, b, c);
    case CmdModeReadPacket:
        return frame({0xF2, ch, b});
    case CmdUpgradeStart:
        return frame({0xFE, 0x7F});
    case CmdGate:
        return frame({0x09, 0x07, ch});
    case CmdFactoryReset:
        return frame({0xF9, 0x7F});
    // Sends the delays of all eight channels whichever one changed: 2 + 16 payload bytes, so the
    // length byte is 19.
    case CmdDelay: {
        QByteArray payload = bytes({ch, b});
        for (const ChannelRecord &rec : ChOUT)
            appendWord(payload, rec.Delay);
        return PackFrame(payload.size(), payload);
    }
    default:
        break;
    }

    // The rest read one channel's record.
    if (!isChannel(ch))
        return {};
    const ChannelRecord &rec = ChOUT[ch];
    switch (type) {
    case CmdMute:
        return frame({ch, 0x05, rec.Mute});
    case CmdVol:
        return frame({ch, 0x04, rec.Vol});
    case CmdPhase:
        return frame({ch, 0x06, rec.Phase});
    case CmdByPass:
        return frame({ch, 0x09, rec.ByPass});
    case CmdLCut:
        return frame({ch, b, rec.LCutFreq / 256, rec.LCutFreq % 256, rec.LCutType, rec.LCutSlope});
    case CmdHCut:
        return frame({ch, b, rec.HCutFreq / 256, rec.HCutFreq % 256, rec.HCutType, rec.HCutSlope});
    case CmdBand:
        // The limit is the size of the arrays, not EqCount, so a band beyond those in use still
        // gets a frame.
        if (c < 0 || c >= BandCount)
            return {};
        // Q goes before gain here, the reverse of their order in the records.
        return frame({ch, b, c, rec.QValue[c], rec.Gain[c], rec.Freq[c] / 256, rec.Freq[c] % 256,
                      rec.Staus[c]});
    default:
        return {};
    }
}

int AllData::ModeRecordLength()
{
    // The extra byte is the frequency mode that follows the last channel block.
    return channelBlocksLength() + 1;
}

int AllData::DeviceRecordLength()
{
    // The 19 bytes are frequency mode, main volume, main mute, four pair links, the all-link,
    // eight routing bytes, one skipped byte, mode number and gate value.
    return channelBlocksLength() + 19;
}

// Writes exactly ModeRecordLength() bytes. Main volume, links, routing and gate are not included,
// so loading a mode leaves them as they are.
QByteArray AllData::SaveModeData()
{
    QByteArray out;
    out.reserve(ModeRecordLength());
    for (const ChannelRecord &rec : ChOUT) {
        const int n = bandsOf(rec);
        out.append(lowByte(rec.Vol));
        out.append(lowByte(rec.Mute));
        out.append(lowByte(rec.ByPass));
        for (int i = 0; i < n; ++i)
            out.append(lowByte(rec.Gain[i]));
        for (int i = 0; i < n; ++i)
            out.append(lowByte(rec.QValue[i]));
        for (int i = 0; i < n; ++i)
            appendWord(out, rec.Freq[i]);
        for (int i = 0; i < n; ++i)
            out.append(lowByte(rec.Staus[i]));
        appendWord(out, rec.LCutFreq);
        out.append(lowByte(rec.LCutType));
        out.append(lowByte(rec.LCutSlope));
        appendWord(out, rec.HCutFreq);
        out.append(lowByte(rec.HCutType));
        out.append(lowByte(rec.HCutSlope));
        out.append(lowByte(rec.Phase));
        appendWord(out, rec.Delay);
    }
    out.append(lowByte(FreqModeFlag));
    return out;
}

bool AllData::LoadModeData(QByteArray data)
{
    qCDebug(lcRecords, "数据载入刷新： %lld %s", qlonglong(data.size()),
            data.toHex(' ').constData());
    if (!recordFits(data, ModeRecordLength(), "mode"))
        return false;
    RecordReader in(data);
    readChannels(in);
    FreqModeFlag = in.byte();
    return true;
}

bool AllData::IsValidModeRecord(const QByteArray &data)
{
    if (!recordFits(data, ModeRecordLength(), "mode"))
        return false;
    RecordReader in(data);
    if (!channelsInCoding(in))
        return false;
    // channelsInCoding() returns true only after reading the last block, so the reader now stands
    // on the mode byte.
    const int freqMode = in.byte();
    if (!FreqModeCoding.holds(freqMode)) {
        qCDebug(lcRecords, "mode record rejected: frequency mode %d", freqMode);
        return false;
    }
    return true;
}

bool AllData::LoadDeviceData(QByteArray data)
{
    if (!recordFits(data, DeviceRecordLength(), "device"))
        return false;
    RecordReader in(data);
    readChannels(in);
    FreqModeFlag = in.byte();
    MainVol = in.byte();
    MainMute = in.byte();
    for (int &link : PairLink)
        link = in.byte();
    AllLink = in.byte();
    for (auto &route : RouteMap) {
        const int r = in.byte();
        for (int i = 0; i < InputCount; ++i)
            route[i] = r & (1 << i);
    }
    // The device does not keep the EQ mode; a full read always comes back parametric.
    EqModeFlag = 0;
    // This byte is passed over unread so that the mode number and gate value are taken from their
    // own places.
    in.skip(1);
    ModeNo = in.byte();
    GateValue = in.byte();
    return true;
}
