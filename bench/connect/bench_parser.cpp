// The reply parser over a long stream of mixed device replies, fed as the links deliver it: one
// 64-byte report per read over USB, TCP segments over the network.

#include "replies.h"
#include "replyparser.h"

#include <QLoggingCategory>

#include <benchmark/benchmark.h>

using communication::ReplyParser;
using replies::padded;

namespace {

const QByteArray Answer = QByteArray::fromHex("A6564C");

// A session's worth of replies: handshake, status, item acknowledgements, the 22 packets of a
// full read, a network record, firmware acknowledgements and some line noise.
const QByteArray &stream()
{
    static const QByteArray bytes = [] {
        QByteArray body;
        for (int i = 0; i < 1211; ++i)
            body.append(static_cast<char>(i * 13));
        QByteArray session = padded(Answer) + padded(QByteArray::fromHex("F0758F7F"));
        for (int k = 0; k < 22; ++k)
            session += padded(replies::shortReply(0xFC, char(k) + body.mid(k * 56, 56)));
        for (int item = 1; item <= 9; ++item)
            session += padded(QByteArray::fromHex("F0758F") + char(item));
        session += padded(replies::longReply(0xF8, body));
        for (int block = 0; block < 18; ++block)
            session += padded(QByteArray::fromHex("F0395F") + char(block));
        session += QByteArray::fromHex("0102030405");
        QByteArray all;
        while (all.size() < 4 * 1024 * 1024)
            all += session;
        return all;
    }();
    return bytes;
}

void parseStream(benchmark::State &state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("veltra.link=false"));
    const QByteArray &input = stream();
    const qsizetype readSize = state.range(0);
    qint64 replies = 0;
    for (auto _ : state) {
        QByteArray buffer;
        for (qsizetype at = 0; at < input.size(); at += readSize) {
            buffer.append(input.constData() + at, qMin(readSize, input.size() - at));
            for (;;) {
                const ReplyParser::Step step = ReplyParser::next(buffer, Answer);
                if (step.kind == ReplyParser::End)
                    break;
                replies += step.kind == ReplyParser::Reply;
            }
        }
        benchmark::DoNotOptimize(replies);
    }
    state.SetBytesProcessed(state.iterations() * input.size());
    state.counters["replies/s"] = benchmark::Counter(double(replies), benchmark::Counter::kIsRate);
    // The most a link can deliver: one 64-byte report every 12 ms, the fastest USB polling.
    const double linkBytesPerSecond = 64 / 0.012;
    state.counters["x_fastest_link"] =
        benchmark::Counter(double(state.iterations()) * double(input.size()) / linkBytesPerSecond,
                           benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(parseStream)->Arg(64)->ArgName("usb_report")->Unit(benchmark::kMillisecond);
BENCHMARK(parseStream)->Arg(1460)->ArgName("tcp_segment")->Unit(benchmark::kMillisecond);
