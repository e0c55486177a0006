/*
 * Turns a DeviceState into one fixed-size byte block and back, and moves that block to and from
 * disk. save() goes through encode() and load() through decode(), so both directions must agree on
 * the order and width of the fields. decode() tests length, then magic, then checksum before it
 * interprets a field, and hands the result over only after the last one.
 */
#include "statefile.h"

#include <QFile>
#include <QSaveFile>

namespace ampsim {

namespace {

// Magic, then the full device record, the EQ mode, the six mode records and a CRC-16 of all
// bytes before it.
const QByteArray Magic = QByteArrayLiteral("AMPSIMS1");
// The 8 is the length of Magic; decode() starts reading at Magic.size(), so the two must change
// together.
constexpr int BodySize = 8 + DeviceRecordSize + 1 + ModeCount * ModeRecordSize;
constexpr int FileSize = BodySize + 2;

quint16 crc(const QByteArray &bytes)
{
    return qChecksum(QByteArrayView(bytes), Qt::ChecksumIso3309);
}

} // namespace

QByteArray StateFile::encode(const DeviceState &state)
{
    QByteArray out = Magic;
    out.append(state.encodeDeviceRecord());
    out.append(char(state.eqMode));
    for (const Setting &mode : state.modes)
        out.append(mode.encode());
    // The sum goes out high byte first: 0x1234 is stored as 0x12, 0x34, and decode() rebuilds it
    // as 0x12 * 256 + 0x34.
    const quint16 sum = crc(out);
    out.append(char(sum / 256));
    out.append(char(sum % 256));
    return out;
}

bool StateFile::decode(const QByteArray &bytes, DeviceState *state, QString *error)
{
    // The exact length makes the fixed offsets below valid; at() must not be given an index past
    // the end.
    if (bytes.size() != FileSize) {
        *error =
            QStringLiteral("state file has %1 bytes, expected %2").arg(bytes.size()).arg(FileSize);
        return false;
    }
    if (!bytes.startsWith(Magic)) {
        *error = QStringLiteral("not a simulator state file");
        return false;
    }
    const QByteArray body = bytes.left(BodySize);
    const quint16 stored =
        quint16(std::uint8_t(bytes.at(BodySize)) * 256 + std::uint8_t(bytes.at(BodySize + 1)));
    if (crc(body) != stored) {
        *error = QStringLiteral("state file checksum does not match (file damaged)");
        return false;
    }
    DeviceState loaded = DeviceState::factory();
    int pos = int(Magic.size());
    loaded.decodeDeviceRecord(bytes.mid(pos, DeviceRecordSize));
    pos += DeviceRecordSize;
    loaded.eqMode = std::uint8_t(bytes.at(pos++));
    for (Setting &mode : loaded.modes) {
        mode.decode(bytes.mid(pos, ModeRecordSize));
        pos += ModeRecordSize;
    }
    *state = loaded;
    return true;
}

bool StateFile::load(const QString &path, DeviceState *state, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read state file %1: %2").arg(path, file.errorString());
        return false;
    }
    // Only a file of the known size is read: a wrong path to something huge must not be loaded
    // into memory first.
    if (file.size() != FileSize) {
        *error = QStringLiteral("%1: state file has %2 bytes, expected %3")
                     .arg(path)
                     .arg(file.size())
                     .arg(FileSize);
        return false;
    }
    QString why;
    // A read that returns fewer bytes than size() promised fails the length test in decode().
    if (!decode(file.read(FileSize), state, &why)) {
        *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    }
    return true;
}

bool StateFile::save(const QString &path, const DeviceState &state, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write state file %1: %2").arg(path, file.errorString());
        return false;
    }
    file.write(encode(state));
    // The result of write() needs no test of its own: QSaveFile remembers a failed write, and
    // commit() then returns false and leaves the old file in place.
    if (!file.commit()) {
        *error = QStringLiteral("cannot write state file %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace ampsim
