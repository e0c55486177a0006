#pragma once

#include <QByteArray>

namespace communication {

// Cuts the amplifier's replies out of the bytes received so far. It is pure: the link worker owns
// the buffer and the frame in flight and acts on each step, so the parser runs and is measured
// without a thread or a transport.
class ReplyParser
{
public:
    enum StepKind
    {
        End,     // nothing more to cut now; what is left waits for more bytes
        Reply,   // a complete reply for ReadyRead: `bytes` starts with its reply code
        Upgrade, // a firmware acknowledgement: `bytes` is the tag and the block number
        Silent,  // an item acknowledgement or a data reply with a bad checksum; nothing to pass on
    };

    // The packet a reply names: none for every reply but the packet replies (F2, FA, FC), and
    // Unnamed for a packet reply too short to carry its index.
    static constexpr int NoPacket = -1;
    static constexpr int Unnamed = -2;

    struct Step
    {
        StepKind kind = End;
        QByteArray bytes;
        // What a request's flag is looked for in: F0 75 8F and the code of a status reply, an
        // item acknowledgement or a good data reply; the tag and the block number of a firmware
        // acknowledgement; the handshake answer. Empty for a reply that answers nothing (a bad
        // checksum).
        QByteArray key;
        int packet = NoPacket;
        // Where in the buffer the bytes this step consumed began: the reply's first byte, or 0
        // for bytes dropped from the front.
        qsizetype at = 0;
    };

    // Cuts the next reply from the front of `buffer`, removing what it consumed. `handshakeAnswer`
    // is the device's fixed answer to the handshake request, recognised only at position 0. Bytes
    // that can still grow into a reply stay for the next read, wherever the read ended; only
    // bytes that cannot start one are dropped.
    static Step next(QByteArray &buffer, const QByteArray &handshakeAnswer);

    // How much of a data reply has come when `buffer` is what next() left behind: the bytes from
    // its frame head to the end, once its code byte is in. 0 while what is left can at most begin
    // a tag (F0, F0 75, F0 75 8F, the first bytes of the handshake answer): bytes like these come
    // as often from noise, and by themselves they never grow into more.
    static qsizetype pending(const QByteArray &buffer);

    // Whether the reply of `step` answers the request that went out as `frame` with `flag`: the
    // flag occurs in its key, and a packet reply names the packet that the frame asked for. No
    // reply says which copy of a request it answers: a request written twice is answered twice.
    static bool answers(const Step &step, const QByteArray &flag, const QByteArray &frame);

    static bool isStatusCode(quint8 code);
    static bool isShortCode(quint8 code);
    static bool isLongCode(quint8 code);
};

} // namespace communication
