// The simulator's frame reader over one large write of small frames. Each byte must be looked at
// a bounded number of times: the time per frame stays flat as the write grows (the fitted
// complexity is O(N)), where a reader that rescans the rest of its buffer per frame grows by N.

#include "framereader.h"
#include "replies.h"

#include <benchmark/benchmark.h>

static void BM_FrameReaderBurst(benchmark::State &state)
{
    const int frames = int(state.range(0));
    QByteArray burst;
    burst.reserve(frames * 7);
    for (int i = 0; i < frames; ++i)
        burst += replies::frame(QByteArray::fromHex("FF7F"));
    for (auto _ : state) {
        ampsim::FrameReader reader;
        reader.feed(burst);
        QByteArray f;
        int count = 0;
        while (reader.next(&f, false) == ampsim::FrameReader::Result::Frame)
            ++count;
        if (count != frames)
            state.SkipWithError("frames lost");
        benchmark::DoNotOptimize(count);
    }
    state.SetComplexityN(frames);
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_FrameReaderBurst)->RangeMultiplier(4)->Range(2500, 160000)->Complexity();
