// Constants of the device protocol, as the amplifier knows them.
#pragma once

#include <QByteArray>

#include <cstdint>

namespace ampsim::protocol {

constexpr int ReportSize = 64;
constexpr quint16 DefaultTcpPort = 8080;

inline const QByteArray FrameHead = QByteArray::fromHex("f0758f");
inline const QByteArray UpgradeTag = QByteArray::fromHex("f0395f");
inline const QByteArray HandshakeRequest = QByteArray::fromHex("a55a");
inline const QByteArray HandshakeAnswer = QByteArray::fromHex("a6564c");
inline const QByteArray WrongHandshakeAnswer = QByteArray::fromHex("a64c56");

// Payload byte 0 of a command frame.
enum Command : std::uint8_t
{
    CmdImport = 0xF1,
    CmdExportPacket = 0xF2,
    CmdModeRead = 0xF3,
    CmdRecall = 0xF7,
    CmdReadAll = 0xF8,
    CmdFactoryReset = 0xF9,
    CmdRecallPacket = 0xFA,
    CmdModeStore = 0xFB,
    CmdReadPacket = 0xFC,
    CmdDownload = 0xFD,
    CmdUpgradeStart = 0xFE,
    CmdHost = 0xFF,
};

// Payload byte 0 of a parameter edit: a channel 0..7 or one of two groups.
constexpr std::uint8_t GroupLinks = 8;
constexpr std::uint8_t GroupDevice = 9;

// Status codes the device answers with.
constexpr std::uint8_t StatusLeft = 0x00;
constexpr std::uint8_t StatusConnected = 0x7F;

// How the device cuts its records into packets of at most 57 data bytes. The device record
// goes in 56, so that each packet with its filler byte is one report.
constexpr int ReadPacketCount = 22; // device record, packets 0..21
constexpr int ReadPacketData = 56;
constexpr int ModePacketCount = 21; // mode record, packets 0..20
constexpr int ModePacketData = 57;
constexpr std::uint8_t FirmwareEndBlock = 0xFF;
// A firmware image goes in blocks of 1024 bytes, each in packets of 57 data bytes (the last of a
// whole block carries 55).
constexpr int FirmwareBlockSize = 1024;
constexpr int FirmwarePacketData = 57;
// Block numbers are one byte: the largest image the program can send is 256 blocks of 1024.
constexpr int MaxFirmwareSize = 256 * FirmwareBlockSize;

} // namespace ampsim::protocol
