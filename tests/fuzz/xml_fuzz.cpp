// Fuzz entry: the input is an XML document. It is parsed the way the update
// server's answers are (UTF-8, texts unescaped) and once more fed to the
// parser in small pieces, which must give the same tree; then written back
// and searched. The declared error of too deep a nesting is expected; any
// other exception, a crash or a sanitizer report is a finding.

#include "FuzzTarget.h"
#include "RtlExceptions.h"
#include "jxXMLParser.h"

#include <QBuffer>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

namespace {

using fuzz::Finding;

// Parsed whole, or null when the nesting was refused.
std::unique_ptr<TjxXMLDocument> ParseWhole(const QByteArray &bytes, bool demangle, bool memoryOptimization,
                                           TjxXMLEncoding encoding)
{
    try {
        return TjxXMLDocument::ParseXML(bytes, demangle, memoryOptimization, encoding);
    } catch (const Exception &) {
        return nullptr;
    }
}

std::unique_ptr<TjxXMLDocument> ParsePieces(const QByteArray &bytes, bool demangle, bool memoryOptimization,
                                            TjxXMLEncoding encoding, qint64 pieceSize)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    try {
        return jxXMLInternal::ParseXMLPieces(buffer, demangle, memoryOptimization, encoding, pieceSize);
    } catch (const Exception &) {
        return nullptr;
    }
}

void Exercise(const QByteArray &bytes)
{
    // The options and the piece size come from the input's last byte, so
    // that every input is read several ways without a header of its own.
    const unsigned char mode = bytes.isEmpty() ? 0 : static_cast<unsigned char>(bytes.back());
    const bool demangle = (mode & 1) == 0;
    const bool memoryOptimization = (mode & 2) == 0;
    static const TjxXMLEncoding encodings[] = {xeUtf8, xeWin1250, xeUtf8, xeIso88592};
    const TjxXMLEncoding encoding = encodings[(mode >> 2) & 3];
    const qint64 pieceSize = 1 + (mode >> 4);

    std::unique_ptr<TjxXMLDocument> whole = ParseWhole(bytes, demangle, memoryOptimization, encoding);
    std::unique_ptr<TjxXMLDocument> pieces = ParsePieces(bytes, demangle, memoryOptimization, encoding, pieceSize);
    if (!whole != !pieces)
        Finding("the nesting limit depends on where the input is cut");
    if (!whole)
        return;
    if (!whole->Compare(*pieces) || !pieces->Compare(*whole))
        Finding("the tree depends on where the input is cut");

    std::vector<TjxXMLItem *> found;
    whole->Select(QStringLiteral("//file"), found);
    whole->Select(QStringLiteral("response/update/file[@name]"), found);
    (void)whole->ToText(true, true);
    (void)whole->ToText(mode & 1, false);
    TjxXMLDocument copy(false, xeUtf8);
    copy.Assign(*whole);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzz::RunInput(data, size, [](const QByteArray &AInput) { Exercise(AInput); });
}
