// A version-3 compound file holding one stream under the root storage, the
// container of the xls workbook.

#include "cxCompoundFile.h"

#include "cxExport.h"

#include <QByteArray>
#include <QtEndian>

namespace {

// Lays the sectors out in one forward pass: all sizes are settled first, then the header, stream,
// directory, FAT and DIFAT go to AWrite in the order of their sector ids. Ids count from the
// sector after the header, so the stream starts at 0, the directory is sector n and the FAT
// follows at n + 1. The header already names those places, so the counts found before it must
// match what is written afterwards. AWrite gets views of local buffers that are replaced or
// destroyed after the call, so it must use the bytes before it returns.
constexpr quint32 kDifSect = 0xFFFFFFFC;
constexpr quint32 kFatSect = 0xFFFFFFFD;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFreeSect = 0xFFFFFFFF;
constexpr quint32 kNoStream = 0xFFFFFFFF;
constexpr int kHeaderDifat = 109;
constexpr int kIdsPerSector = int(cxCompoundSectorSize / 4);

void Put16(QByteArray &A, qsizetype AOffset, quint16 AValue)
{
    qToLittleEndian(AValue, A.data() + AOffset);
}

void Put32(QByteArray &A, qsizetype AOffset, quint32 AValue)
{
    qToLittleEndian(AValue, A.data() + AOffset);
}

// A sector of sector ids, all free.
QByteArray IdSector()
{
    // Four 0xFF bytes read as kFreeSect, so an id that is never filled in already counts as free.
    return QByteArray(cxCompoundSectorSize, char(0xFF));
}

// A directory entry of 128 bytes.
void PutEntry(QByteArray &ASector, int AIndex, const QString &AName, quint8 AType, quint32 AChild,
              quint32 AStart, quint32 ASize)
{
    const qsizetype at = AIndex * 128;
    // 31 characters leave room for the closing zero in the 64-byte name field; the length stored
    // below counts that zero, so "Root Entry" gives 22 bytes.
    const QString name = AName.left(31);
    for (qsizetype i = 0; i < name.size(); ++i)
        Put16(ASector, at + 2 * i, name.at(i).unicode());
    Put16(ASector, at + 0x40, quint16(AName.isEmpty() ? 0 : (name.size() + 1) * 2));
    ASector[at + 0x42] = char(AType);
    ASector[at + 0x43] = 1; // black
    Put32(ASector, at + 0x44, kNoStream);
    Put32(ASector, at + 0x48, kNoStream);
    Put32(ASector, at + 0x4C, AChild);
    Put32(ASector, at + 0x74, AStart);
    Put32(ASector, at + 0x78, ASize);
}

} // namespace

void WriteCompoundFile(const QString &AStreamName, const std::vector<QByteArrayView> &APieces,
                       const std::function<void(QByteArrayView)> &AWrite)
{
    qint64 size = 0;
    for (QByteArrayView piece : APieces)
        size += piece.size();
    const qint64 streamSize = std::max(size, cxCompoundMiniStreamCutoff);
    const qint64 streamSectors = (streamSize + cxCompoundSectorSize - 1) / cxCompoundSectorSize;
    // Checked before the first AWrite, so a stream that is too large fails with nothing written.
    // The directory entry keeps the size in 32 bits.
    if (streamSize > qint64(0xFFFFFFFFu) - cxCompoundSectorSize * 2 || streamSectors > qint64(kDifSect) / 2)
        throw EcxExportError(QStringLiteral("Sešit je pro soubor xls příliš velký."));

    // The FAT must cover every sector, its own and the DIFAT's included.
    const quint32 n = quint32(streamSectors);
    quint32 fatSectors = 1, difatSectors = 0;
    // FAT and DIFAT sectors need FAT entries themselves, so the counts grow until they agree. With
    // n = 127 and one FAT sector the total is 129 entries, which needs two; the next round counts
    // 130, still two, and the loop ends.
    for (;;) {
        const quint64 total = quint64(n) + 1 + fatSectors + difatSectors;
        const quint32 needFat = quint32((total + kIdsPerSector - 1) / kIdsPerSector);
        const quint32 needDifat =
            needFat > quint32(kHeaderDifat) ? (needFat - kHeaderDifat + kIdsPerSector - 2) / (kIdsPerSector - 1) : 0;
        if (needFat == fatSectors && needDifat == difatSectors)
            break;
        fatSectors = std::max(fatSectors, needFat);
        difatSectors = std::max(difatSectors, needDifat);
    }
    const quint32 dirSector = n;
    const quint32 firstFat = n + 1;
    const quint32 firstDifat = firstFat + fatSectors;

    QByteArray header(cxCompoundSectorSize, '\0');
    static const unsigned char signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(std::begin(signature), std::end(signature), header.begin());
    Put16(header, 0x18, 0x003E);    // minor version
    Put16(header, 0x1A, 0x0003);    // major version
    Put16(header, 0x1C, 0xFFFE);    // little-endian
    Put16(header, 0x1E, 9);         // 512-byte sectors
    Put16(header, 0x20, 6);         // 64-byte mini sectors
    Put32(header, 0x2C, fatSectors);
    Put32(header, 0x30, dirSector);
    Put32(header, 0x38, quint32(cxCompoundMiniStreamCutoff));
    Put32(header, 0x3C, kEndOfChain); // no mini FAT
    Put32(header, 0x44, difatSectors ? firstDifat : kEndOfChain);
    Put32(header, 0x48, difatSectors);
    // Slots past the last FAT sector are marked free, since 0 would name the first stream sector.
    for (int i = 0; i < kHeaderDifat; ++i)
        Put32(header, 0x4C + 4 * i, quint32(i) < fatSectors ? firstFat + quint32(i) : kFreeSect);
    AWrite(header);

    for (QByteArrayView piece : APieces)
        AWrite(piece);
    // Fills up both the last sector and a stream below the cutoff: 5000 bytes take 10 sectors and
    // 120 zeros, 100 bytes take 8 sectors and 3996 zeros.
    const qint64 padding = qint64(n) * cxCompoundSectorSize - size;
    if (padding > 0)
        AWrite(QByteArray(padding, '\0'));

    QByteArray directory(cxCompoundSectorSize, '\0');
    // Links of the two spare entries must say "none" too: a zero would point at entry 0, the root.
    for (int i = 0; i < 4; ++i) {
        Put32(directory, i * 128 + 0x44, kNoStream);
        Put32(directory, i * 128 + 0x48, kNoStream);
        Put32(directory, i * 128 + 0x4C, kNoStream);
    }
    PutEntry(directory, 0, QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
    PutEntry(directory, 1, AStreamName, 2, kNoStream, 0, quint32(streamSize));
    AWrite(directory);

    // The FAT: the stream's chain, the directory's, then the FAT and DIFAT
    // sectors marked as such.
    QByteArray fat = IdSector();
    qsizetype used = 0;
    quint32 written = 0;
    // A full sector is written only when the next entry arrives, so the last one stays in fat even
    // when it is exactly full.
    auto putFat = [&](quint32 AValue) {
        if (used == kIdsPerSector) {
            AWrite(fat);
            ++written;
            fat = IdSector();
            used = 0;
        }
        Put32(fat, 4 * used++, AValue);
    };
    // Each entry holds the id of the sector after it: for n = 8 these are 1 to 7, then the end
    // mark.
    for (quint32 i = 0; i < n; ++i)
        putFat(i + 1 < n ? i + 1 : kEndOfChain);
    putFat(kEndOfChain);
    for (quint32 i = 0; i < fatSectors; ++i)
        putFat(kFatSect);
    for (quint32 i = 0; i < difatSectors; ++i)
        putFat(kDifSect);
    // Writes the sector putFat still holds, then free sectors up to the count given in the header,
    // so that the DIFAT starts at firstDifat.
    for (AWrite(fat), ++written; written < fatSectors; ++written)
        AWrite(IdSector());

    // The DIFAT sectors: 127 FAT sector ids each and the next DIFAT sector.
    quint32 next = kHeaderDifat;
    for (quint32 d = 0; d < difatSectors; ++d) {
        QByteArray difat = IdSector();
        // next runs on across the sectors: with 237 FAT sectors the header lists 109, the first
        // DIFAT sector 127 and the second the last one.
        for (int i = 0; i < kIdsPerSector - 1 && next < fatSectors; ++i, ++next)
            Put32(difat, 4 * i, firstFat + next);
        Put32(difat, cxCompoundSectorSize - 4, d + 1 < difatSectors ? firstDifat + d + 1 : kEndOfChain);
        AWrite(difat);
    }
}
