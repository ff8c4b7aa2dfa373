// The xls writer: a BIFF8 workbook of one sheet in a compound file's
// "Workbook" stream, with the minimal set of records:
//
//   globals  BOF, CODEPAGE, WINDOW1, FONT x4, FORMAT*, XF x16+, STYLE,
//            BOUNDSHEET, SST (+ CONTINUE), EXTSST, EOF
//   sheet    BOF, COLINFO*, DIMENSIONS, blocks of up to 32 ROW records each
//            followed by its rows' LABELSST/NUMBER cells, WINDOW2, EOF
//
// The shared strings precede the sheet, so the sheet's records and the
// strings are kept in memory until End.

#include "cxCompoundFile.h"
#include "cxExportWriters.h"

#include <QHash>
#include <QtEndian>

#include <bit>

namespace {

// Record ids.
enum : quint16 {
    rtEof = 0x000A,
    rtContinue = 0x003C,
    rtWindow1 = 0x003D,
    rtCodePage = 0x0042,
    rtColInfo = 0x007D,
    rtBoundSheet = 0x0085,
    rtFont = 0x0031,
    rtXf = 0x00E0,
    rtSst = 0x00FC,
    rtLabelSst = 0x00FD,
    rtExtSst = 0x00FF,
    rtDimensions = 0x0200,
    rtNumber = 0x0203,
    rtRow = 0x0208,
    rtWindow2 = 0x023E,
    rtStyle = 0x0293,
    rtFormat = 0x041E,
    rtBof = 0x0809,
};

constexpr qsizetype kMaxRecordData = 8224;
constexpr int kFirstCustomFormat = 164;
constexpr int kDefaultCellXf = 15;
constexpr int kMaxXfs = 4000;
constexpr int kBoldFont = 1;

// Little-endian appends.
void U8(QByteArray &A, quint8 V)
{
    A.append(char(V));
}
void U16(QByteArray &A, quint16 V)
{
    const char b[2] = {char(V), char(V >> 8)};
    A.append(b, 2);
}
void U32(QByteArray &A, quint32 V)
{
    const char b[4] = {char(V), char(V >> 8), char(V >> 16), char(V >> 24)};
    A.append(b, 4);
}
void F64(QByteArray &A, double V)
{
    char b[8];
    qToLittleEndian(std::bit_cast<quint64>(V), b);
    A.append(b, 8);
}

// A record whose length is patched when it is closed.
qsizetype BeginRecord(QByteArray &A, quint16 AId)
{
    const qsizetype at = A.size();
    U16(A, AId);
    U16(A, 0);
    return at;
}
void EndRecord(QByteArray &A, qsizetype AAt)
{
    qToLittleEndian(quint16(A.size() - AAt - 4), A.data() + AAt + 2);
}

bool NeedsWideChars(QStringView AText)
{
    for (QChar c : AText)
        if (c.unicode() > 0xFF)
            return true;
    return false;
}

// Characters in one byte each (all below 256) or in two.
void AppendChars(QByteArray &A, QStringView AText, bool AWide)
{
    if (!AWide) {
        for (QChar c : AText)
            A.append(char(c.unicode()));
        return;
    }
    const qsizetype at = A.size();
    A.resize(at + AText.size() * 2);
    qToLittleEndian<quint16>(AText.utf16(), AText.size(), A.data() + at);
}

// A unicode string with a one-byte (short) or two-byte length.
void AppendString(QByteArray &A, QStringView AText, bool AShort)
{
    const bool wide = NeedsWideChars(AText);
    if (AShort)
        U8(A, quint8(AText.size()));
    else
        U16(A, quint16(AText.size()));
    U8(A, wide ? 1 : 0);
    AppendChars(A, AText, wide);
}

void AppendBof(QByteArray &A, quint16 AType)
{
    U16(A, rtBof);
    U16(A, 16);
    U16(A, 0x0600); // BIFF8
    U16(A, AType);
    U16(A, 0x0DBB); // build
    U16(A, 0x07CC); // year
    U32(A, 0);      // file history
    U32(A, 6);      // lowest BIFF version
}

void AppendEof(QByteArray &A)
{
    U16(A, rtEof);
    U16(A, 0);
}

// An XF record: font, number format, horizontal alignment (0 general, 1 left,
// 2 centre, 3 right); style XFs have no parent.
void AppendXf(QByteArray &A, quint16 AFont, quint16 AFormat, quint8 AAlign, bool AStyle, quint8 AUsed)
{
    U16(A, rtXf);
    U16(A, 20);
    U16(A, AFont);
    U16(A, AFormat);
    U16(A, AStyle ? 0xFFF5 : 0x0001); // locked; a style XF without parent, a cell XF on style 0
    U8(A, quint8(0x20 | AAlign));     // bottom
    U8(A, 0);                         // rotation
    U8(A, 0);                         // indent
    U8(A, AUsed);
    U32(A, 0); // borders
    U32(A, 0); // border colours, no pattern
    U16(A, 0x20C0); // pattern colours: window text on window background
}

void AppendFont(QByteArray &A, bool ABold)
{
    const qsizetype at = BeginRecord(A, rtFont);
    U16(A, 200);                 // 10 points
    U16(A, ABold ? 1 : 0);       // bold (repeating the weight), not italic
    U16(A, 0x7FFF);              // automatic colour
    U16(A, ABold ? 700 : 400);
    U16(A, 0);                   // no escapement
    U8(A, 0);                    // no underline
    U8(A, 0);                    // family
    U8(A, 0);                    // character set
    U8(A, 0);
    AppendString(A, u"Arial", true);
    EndRecord(A, at);
}

class TcxXlsExportWriter : public TcxExportWriter {
public:
    TcxXlsExportWriter(TcxExportFile &ATarget, const QString &ATitle) : FTarget(ATarget), FTitle(ATitle) {}

    void Begin(const QString &AViewName, const std::vector<TcxExportColumn> &AColumns, int AExpectedRows) override
    {
        if (AExpectedRows > cxXlsMaxRows || AColumns.size() > size_t(cxXlsMaxColumns))
            throw EcxExportError(XlsLimitMessage());
        FSheetName = SpreadsheetSheetName(FTitle.isEmpty() ? AViewName : FTitle);
        FColumns = AColumns;
        FColumnStyles.assign(AColumns.size(), {});
    }

    void WriteRow(const TcxExportRow &ARow) override
    {
        if (FRow >= cxXlsMaxRows)
            throw EcxExportError(XlsLimitMessage());
        const bool bold = IsSpreadsheetBoldRow(ARow);
        int first = -1, last = -1;
        for (size_t i = 0; i < FColumns.size(); ++i) {
            const TcxExportCell &cell = ExportCellAt(ARow, i);
            const bool number = IsSpreadsheetNumber(ARow, cell);
            if (!number && cell.Text.isEmpty())
                continue;
            const quint16 xf = CellXf(i, bold, cell, number);
            if (number) {
                U16(FBlockCells, rtNumber);
                U16(FBlockCells, 14);
                U16(FBlockCells, quint16(FRow));
                U16(FBlockCells, quint16(i));
                U16(FBlockCells, xf);
                F64(FBlockCells, SpreadsheetNumber(cell));
            } else {
                U16(FBlockCells, rtLabelSst);
                U16(FBlockCells, 10);
                U16(FBlockCells, quint16(FRow));
                U16(FBlockCells, quint16(i));
                U16(FBlockCells, xf);
                U32(FBlockCells, SharedString(SpreadsheetText(cell.Text)));
            }
            if (first < 0)
                first = int(i);
            last = int(i);
        }
        if (first >= 0) {
            FBlockRows.push_back({FRow, first, last + 1});
            FMinRow = std::min(FMinRow, FRow);
            FMaxRow = FRow;
            FMinColumn = std::min(FMinColumn, first);
            FMaxColumn = std::max(FMaxColumn, last + 1);
        }
        ++FRow;
        if (FRow % 32 == 0)
            FlushBlock();
    }

    void End() override
    {
        FlushBlock();
        QByteArray head, tail;
        AppendSheetHead(head);
        AppendWindow2(tail);
        AppendEof(tail);
        QByteArray globals = Globals();
        TcxExportSink sink(FTarget);
        WriteCompoundFile(QStringLiteral("Workbook"), {globals, head, FSheet, tail},
                          [&sink](QByteArrayView ABytes) { sink.Write(ABytes); });
        sink.Flush();
    }

private:
    struct TRowInfo {
        int Row, First, Last; // Last: one past the last cell
    };
    struct TColumnStyle {
        bool Valid = false;
        int Style = 0;
        QString DisplayFormat;
        quint16 Xf = kDefaultCellXf;
    };

    // The shared string's index.
    quint32 SharedString(const QString &AText)
    {
        ++FStringRefs;
        auto it = FStringIndex.constFind(AText);
        if (it != FStringIndex.constEnd())
            return *it;
        const quint32 index = quint32(FStrings.size());
        FStrings.push_back(AText);
        FStringIndex.insert(AText, index);
        return index;
    }

    // The cell XF of the cell's boldness, alignment and number format.
    quint16 CellXf(size_t AColumn, bool ABold, const TcxExportCell &ACell, bool ANumber)
    {
        static const quint8 aligns[] = {1, 2, 3};
        const int style = (ABold ? 1 : 0) | aligns[ExportHorizontalAlignment(ACell.Align)] << 1 | (ANumber ? 8 : 0);
        TColumnStyle &last = FColumnStyles[AColumn];
        if (last.Valid && last.Style == style && (!ANumber || last.DisplayFormat == ACell.DisplayFormat))
            return last.Xf;
        int format = 0;
        if (ANumber) {
            const QString text = SpreadsheetNumberFormat(ACell.DisplayFormat);
            if (!text.isEmpty()) {
                auto it = FFormatIndex.constFind(text);
                if (it == FFormatIndex.constEnd()) {
                    it = FFormatIndex.insert(text, kFirstCustomFormat + int(FFormats.size()));
                    FFormats.push_back(text);
                }
                format = *it;
            }
        }
        const quint32 key = quint32(style & 7) | quint32(format) << 3;
        auto it = FXfIndex.constFind(key);
        if (it == FXfIndex.constEnd()) {
            if (FXfs.size() + 16 >= size_t(kMaxXfs))
                return kDefaultCellXf;
            it = FXfIndex.insert(key, quint16(16 + FXfs.size()));
            FXfs.push_back(key);
        }
        last = {true, style, ANumber ? ACell.DisplayFormat : QString(), *it};
        return *it;
    }

    // The ROW records of the block, then its cells.
    void FlushBlock()
    {
        for (const TRowInfo &row : FBlockRows) {
            U16(FSheet, rtRow);
            U16(FSheet, 16);
            U16(FSheet, quint16(row.Row));
            U16(FSheet, quint16(row.First));
            U16(FSheet, quint16(row.Last));
            U16(FSheet, 0x00FF); // 12.75 points
            U16(FSheet, 0);
            U16(FSheet, 0);
            U16(FSheet, 0x0100);
            U16(FSheet, kDefaultCellXf);
        }
        FSheet += FBlockCells;
        FBlockRows.clear();
        FBlockCells.resize(0);
    }

    void AppendSheetHead(QByteArray &A) const
    {
        AppendBof(A, 0x0010);
        for (size_t i = 0; i < FColumns.size(); ++i) {
            U16(A, rtColInfo);
            U16(A, 12);
            U16(A, quint16(i));
            U16(A, quint16(i));
            // 1/256 of the width of a digit (7 pixels in the default font).
            U16(A, quint16(std::clamp(qRound(FColumns[i].Width * 256.0 / 7.0), 0, 65535)));
            U16(A, kDefaultCellXf);
            U16(A, 0);
            U16(A, 0);
        }
        U16(A, rtDimensions);
        U16(A, 14);
        const bool any = FMaxRow >= 0;
        U32(A, any ? quint32(FMinRow) : 0);
        U32(A, any ? quint32(FMaxRow + 1) : 0);
        U16(A, any ? quint16(FMinColumn) : 0);
        U16(A, any ? quint16(FMaxColumn) : 0);
        U16(A, 0);
    }

    static void AppendWindow2(QByteArray &A)
    {
        U16(A, rtWindow2);
        U16(A, 18);
        U16(A, 0x06B6); // grid lines, headers, zeros, outline, selected, shown
        U16(A, 0);
        U16(A, 0);
        U16(A, 64);     // header colour: automatic
        U16(A, 0);
        U16(A, 0);
        U16(A, 0);
        U32(A, 0);
    }

    QByteArray Globals() const
    {
        QByteArray g;
        AppendBof(g, 0x0005);
        U16(g, rtCodePage);
        U16(g, 2);
        U16(g, 1200); // UTF-16
        U16(g, rtWindow1);
        U16(g, 18);
        U16(g, 0);
        U16(g, 0);
        U16(g, 0x4000);
        U16(g, 0x2000);
        U16(g, 0x0038); // scroll bars and sheet tabs
        U16(g, 0);
        U16(g, 0);
        U16(g, 1);
        U16(g, 600);
        for (int i = 0; i < 4; ++i)
            AppendFont(g, i == kBoldFont);
        for (size_t i = 0; i < FFormats.size(); ++i) {
            const qsizetype at = BeginRecord(g, rtFormat);
            U16(g, quint16(kFirstCustomFormat + i));
            AppendString(g, FFormats[i], false);
            EndRecord(g, at);
        }
        AppendXf(g, 0, 0, 0, true, 0);
        for (int i = 1; i < 15; ++i)
            AppendXf(g, 0, 0, 0, true, 0xF4);
        AppendXf(g, 0, 0, 0, false, 0);
        for (quint32 key : FXfs)
            AppendXf(g, (key & 1) ? kBoldFont : 0, quint16(key >> 3), quint8((key >> 1) & 3), false, 0xFC);
        U16(g, rtStyle);
        U16(g, 4);
        U16(g, 0x8000); // built-in style on XF 0
        U8(g, 0);       // Normal
        U8(g, 0xFF);
        const qsizetype sheet = BeginRecord(g, rtBoundSheet);
        const qsizetype sheetOffset = g.size();
        U32(g, 0);
        U8(g, 0); // visible
        U8(g, 0); // worksheet
        AppendString(g, FSheetName, true);
        EndRecord(g, sheet);
        AppendSst(g);
        AppendEof(g);
        qToLittleEndian(quint32(g.size()), g.data() + sheetOffset);
        return g;
    }

    // The shared strings, split into CONTINUE records at the record size: a
    // string's header never splits, and the characters continued in a new
    // record are preceded by the flag byte again. EXTSST indexes every
    // dsst-th string.
    void AppendSst(QByteArray &A) const
    {
        qsizetype record = BeginRecord(A, rtSst);
        U32(A, FStringRefs);
        U32(A, quint32(FStrings.size()));
        auto room = [&] { return kMaxRecordData - (A.size() - record - 4); };
        auto next = [&] {
            EndRecord(A, record);
            record = BeginRecord(A, rtContinue);
        };
        const size_t perBucket = std::max<size_t>(8, (FStrings.size() + 127) / 128);
        std::vector<std::pair<quint32, quint16>> buckets;
        for (size_t s = 0; s < FStrings.size(); ++s) {
            const QStringView text = FStrings[s];
            const bool wide = NeedsWideChars(text);
            const int charSize = wide ? 2 : 1;
            if (room() < 3 + (text.isEmpty() ? 0 : charSize))
                next();
            if (s % perBucket == 0)
                buckets.emplace_back(quint32(A.size()), quint16(A.size() - record));
            U16(A, quint16(text.size()));
            U8(A, wide ? 1 : 0);
            qsizetype pos = 0;
            while (pos < text.size()) {
                const qsizetype n = std::min(room() / charSize, text.size() - pos);
                if (n == 0) {
                    next();
                    U8(A, wide ? 1 : 0);
                    continue;
                }
                AppendChars(A, text.mid(pos, n), wide);
                pos += n;
            }
        }
        EndRecord(A, record);
        const qsizetype ext = BeginRecord(A, rtExtSst);
        U16(A, quint16(perBucket));
        for (const auto &[position, offset] : buckets) {
            U32(A, position);
            U16(A, offset);
            U16(A, 0);
        }
        EndRecord(A, ext);
    }

    TcxExportFile &FTarget;
    QString FTitle;
    QString FSheetName;
    std::vector<TcxExportColumn> FColumns;
    std::vector<TColumnStyle> FColumnStyles;
    int FRow = 0;
    int FMinRow = cxXlsMaxRows, FMaxRow = -1, FMinColumn = cxXlsMaxColumns, FMaxColumn = 0;
    std::vector<TRowInfo> FBlockRows;
    QByteArray FBlockCells, FSheet;
    std::vector<QString> FStrings;
    QHash<QString, quint32> FStringIndex;
    quint32 FStringRefs = 0;
    std::vector<QString> FFormats;
    QHash<QString, int> FFormatIndex;
    std::vector<quint32> FXfs; // bold | align << 1 | format << 3
    QHash<quint32, quint16> FXfIndex;
};

} // namespace

std::unique_ptr<TcxExportWriter> CreateXlsExportWriter(TcxExportFile &ATarget, const QString &ATitle)
{
    return std::make_unique<TcxXlsExportWriter>(ATarget, ATitle);
}
