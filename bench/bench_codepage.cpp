// Code page 1250 conversion: every single-byte text of a document passes
// through it on open and save.

#include "RtlCodePage.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray MakeText(qsizetype size)
{
    // Mostly ASCII with Czech letters, as item texts are.
    const QByteArray sample = TCodePage::Cp1250().Encode(
        u"Beton C 25/30 XC2 – základová deska, tl. 200 mm; příplatek za čerpání ");
    QByteArray out;
    out.reserve(size);
    while (out.size() < size)
        out += sample;
    out.truncate(size);
    return out;
}

void BM_Cp1250Decode(benchmark::State &state)
{
    const QByteArray bytes = MakeText(state.range(0));
    for (auto _ : state) {
        QString text = TCodePage::Cp1250().Decode(bytes);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_Cp1250Decode)->Arg(10 << 20)->Arg(40);

void BM_Cp1250Encode(benchmark::State &state)
{
    const QString text = TCodePage::Cp1250().Decode(MakeText(state.range(0)));
    for (auto _ : state) {
        QByteArray bytes = TCodePage::Cp1250().Encode(text);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(BM_Cp1250Encode)->Arg(10 << 20)->Arg(40);

} // namespace
