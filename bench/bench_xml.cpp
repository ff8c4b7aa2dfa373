// XML: parsing server answers and writing documents, against pugixml loading
// the same bytes into its own tree. Two kinds of document of about 20 and
// 40 MB: an update answer with many "file" elements (four attributes and a
// short text each), and one "file" element holding escaped binary data.

#include "jxXMLParser.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pugixml.hpp>

#include <random>

namespace {

enum Kind { Files = 0, Binary = 1 };

QByteArray MakeDocument(int kind, qsizetype size)
{
    QByteArray out;
    out.reserve(size + 4096);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?><response code=\"200\"><update version=\"4.1.2.7\" "
           "date=\"2026-12-15 16:19:15\">";
    if (kind == Files) {
        for (int i = 0; out.size() < size; ++i) {
            out += "<file name=\"modul_" + QByteArray::number(i) + ".dll\" date=\"2026-12-15 16:19:15\" size=\""
                   + QByteArray::number(100000 + i * 7) + "\" md5=\"0123456789abcdef0123456789abcdef\">Soubor "
                   "č. " + QByteArray::number(i) + " – popis</file>";
        }
    } else {
        out += "<file name=\"data.bin\">";
        std::mt19937 random(7);
        while (out.size() < size) {
            // No NUL: pugixml ends a buffer there.
            const char c = char(1 + random() % 255);
            switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c; break;
            }
        }
        out += "</file>";
    }
    out += "</update></response>";
    return out;
}

// Freed memory stays with the process, and each document is parsed once
// before it is measured, so that the runs measure the parser and not the
// system handing out fresh pages (which costs several times the parse itself
// on some virtual machines).
void KeepFreedMemory()
{
    static const bool done = [] {
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        mallopt(M_MMAP_MAX, 0); // large blocks from the heap as well
        return true;
    }();
    (void)done;
}

const QByteArray &Document(int kind, int megabytes)
{
    KeepFreedMemory();
    static QByteArray cache[2][2];
    QByteArray &doc = cache[kind][megabytes == 40 ? 1 : 0];
    if (doc.isEmpty()) {
        doc = MakeDocument(kind, qsizetype(megabytes) << 20);
        TjxXMLDocument::ParseXML(doc, true, true, xeUtf8)->ToText(true, false);
    }
    return doc;
}

void BM_ParseXML(benchmark::State &state)
{
    const QByteArray &bytes = Document(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        auto doc = TjxXMLDocument::ParseXML(bytes, true, true, xeUtf8);
        benchmark::DoNotOptimize(doc.get());
        state.PauseTiming(); // destroying the tree is not parsing
        doc.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
    // The memory the parsed tree holds, per byte of the document.
    const size_t before = mallinfo2().uordblks;
    auto doc = TjxXMLDocument::ParseXML(bytes, true, true, xeUtf8);
    state.counters["tree_bytes_per_input_byte"] = double(mallinfo2().uordblks - before) / double(bytes.size());
}
BENCHMARK(BM_ParseXML)->ArgsProduct({{Files, Binary}, {20, 40}})->Unit(benchmark::kMillisecond);

void BM_ToText(benchmark::State &state)
{
    const QByteArray &bytes = Document(int(state.range(0)), int(state.range(1)));
    auto doc = TjxXMLDocument::ParseXML(bytes, true, true, xeUtf8);
    for (auto _ : state) {
        IjxBinaryString text = doc->ToText(true, false);
        benchmark::DoNotOptimize(text.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_ToText)->ArgsProduct({{Files, Binary}, {20, 40}})->Unit(benchmark::kMillisecond);

void BM_PugiLoad(benchmark::State &state)
{
    const QByteArray &bytes = Document(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        pugi::xml_document doc;
        pugi::xml_parse_result result = doc.load_buffer(bytes.constData(), size_t(bytes.size()));
        if (!result)
            state.SkipWithError(result.description());
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_PugiLoad)->ArgsProduct({{Files, Binary}, {20, 40}})->Unit(benchmark::kMillisecond);

} // namespace
