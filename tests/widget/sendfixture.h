#ifndef SENDFIXTURE_H
#define SENDFIXTURE_H

// What the suites of the sending views share: the device frame as the amplifier reads it, built
// here independently of the model's own frame builder, and the sends a view made, read back from
// its CommunicationWrite signal.

#include <QByteArray>
#include <QList>
#include <QSignalSpy>

// F0 75 8F, the length (payload + 1), the payload, the 8-bit sum of the payload.
inline QByteArray deviceFrame(const QByteArray &payloadHex)
{
    const QByteArray payload = QByteArray::fromHex(payloadHex);
    QByteArray out = QByteArray::fromHex("f0758f");
    out.append(char(payload.size() + 1));
    out.append(payload);
    quint8 sum = 0;
    for (char c : payload)
        sum = quint8(sum + quint8(c));
    out.append(char(sum));
    return out;
}

inline QByteArray deviceFlag(int code)
{
    return QByteArray::fromHex("f0758f") + char(code);
}

struct Send
{
    QByteArray flag;
    QByteArray frame;
    bool operator==(const Send &o) const { return flag == o.flag && frame == o.frame; }
};

inline QList<Send> sends(const QSignalSpy &spy)
{
    QList<Send> out;
    for (const QList<QVariant> &args : spy)
        out.append({args.at(0).toByteArray(), args.at(1).toByteArray()});
    return out;
}

inline char *toString(const Send &s)
{
    return qstrdup((s.flag.toHex(' ') + " | " + s.frame.toHex(' ')).constData());
}

#endif // SENDFIXTURE_H
