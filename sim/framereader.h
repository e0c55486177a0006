// Cuts the host's frames out of the bytes that arrive at the device.
#pragma once

#include <QByteArray>

namespace ampsim {

class FrameReader
{
public:
    enum class Result
    {
        Frame,
        BadChecksum,
        NeedMore
    };

    void feed(const QByteArray &bytes) { buffer.append(bytes); }
    void clear() { buffer.clear(); }
    int pending() const { return int(buffer.size()); }

    // Takes the next frame out of the buffer. Bytes that cannot start a frame are skipped. A
    // frame with a wrong sum is removed and reported as BadChecksum. While a firmware upgrade
    // runs every framed message is a firmware packet, which changes how a few frames are read.
    Result next(QByteArray *frame, bool upgrading);

private:
    QByteArray buffer;
};

} // namespace ampsim
