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

    struct Step
    {
        StepKind kind = End;
        QByteArray bytes;
        // The step acknowledges the frame in flight. A data reply with a good checksum always
        // does; every other reply only when it contains the flag.
        bool acknowledges = false;
    };

    // Cuts the next reply from the front of `buffer`, removing what it consumed. `handshakeAnswer`
    // is the device's fixed answer to the handshake request, recognised only at position 0.
    static Step next(QByteArray &buffer, const QByteArray &flagInFlight,
                     const QByteArray &handshakeAnswer);

    static bool isStatusCode(quint8 code);
    static bool isShortCode(quint8 code);
    static bool isLongCode(quint8 code);
};

} // namespace communication
