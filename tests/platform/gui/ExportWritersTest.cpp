// The export writers and the target file, read back by real readers.

#include "ExportReadersTestUtil.h"
#include "RtlFormatFloat.h"
#include "cxExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocale>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace ExportReaders;

namespace {

// The three sections, split by semicolons, are for positive, negative and zero values, so 1806
// shows as grouped digits with two decimals and 0 shows as "-". A new format used in the sample
// also needs a branch in SheetFormat, or the spreadsheet checks will look for General.
const QString kPriceFormat = QStringLiteral("### ### ##0.00;-### ### ##0.00;-");
const QString kWeightFormat = QStringLiteral(",0.000");
const QString kView = QStringLiteral("grdView");

// The spreadsheet formats the display formats become.
QString SheetFormat(const QString &ADisplayFormat)
{
    // The expected strings are written out here instead of being computed by
    // SpreadsheetNumberFormat, so a mistake in that function cannot hide itself in
    // CheckSpreadsheet. The dash of the zero section is expected as a quoted literal.
    if (ADisplayFormat == kPriceFormat)
        return QStringLiteral("#,##0.00;-#,##0.00;\"-\"");
    if (ADisplayFormat == kWeightFormat)
        return QStringLiteral("#,##0.000");
    return QStringLiteral("General");
}

// The order matches the cells of SampleRows, because the checks pair columns and cells by index.
// Widths are pixels; the xls and xlsx tests convert them to character widths before comparing.
std::vector<TcxExportColumn> SampleColumns()
{
    return {{QStringLiteral("grdViewCode"), QStringLiteral("Kód"), 50},
            {QStringLiteral("grdViewDescr"), QStringLiteral("Popis"), 250},
            {QStringLiteral("grdViewPrice"), QStringLiteral("Cena"), 90},
            {QStringLiteral("grdViewcomment"), QStringLiteral("Komentář"), 120}};
}

// Sets just the text and the alignment. The checks treat such a cell as a text, so they count on a
// fresh TcxExportCell having HasNumber false.
TcxExportCell Text(const QString &AText, Qt::Alignment AAlign = Qt::AlignLeft)
{
    TcxExportCell cell;
    cell.Text = AText;
    cell.Align = AAlign;
    return cell;
}

// The value and its shown text are given separately and nothing here compares them. The text
// export is expected to write AText, while the spreadsheets must carry AValue with a format
// derived from AFormat, so a caller has to keep the two in step wherever both are checked.
TcxExportCell Number(double AValue, const QString &AText, const QString &AFormat)
{
    TcxExportCell cell = Text(AText, Qt::AlignRight);
    cell.HasNumber = true;
    cell.Number = AValue;
    cell.DisplayFormat = AFormat;
    return cell;
}

TcxExportRow Row(TcxExportRowKind AKind, std::vector<TcxExportCell> ACells, int ALevel = 0)
{
    TcxExportRow row;
    row.Kind = AKind;
    row.Level = ALevel;
    row.Cells = std::move(ACells);
    return row;
}

// 40,000 characters whose 32,767th is the first half of a surrogate pair.
QString LongText()
{
    // Letters fill the text up to 32,766 characters, so the two halves of the emoji land at
    // indexes 32766 and 32767. A plain cut at 32,767 would keep the first half alone; the expected
    // cut keeps the 32,766 characters before the emoji and adds "…", which makes exactly 32,767.
    QString text = QStringLiteral("Začátek dlouhého textu ");
    while (text.size() < cxSpreadsheetMaxText - 1)
        text += QChar(char16_t(u'a' + text.size() % 26));
    text += QString::fromUtf8("😀");
    while (text.size() < 40000)
        text += u'ž';
    return text;
}

QString ControlText()
{
    // U+D800 is followed by a letter, so it is a high surrogate without its partner and cannot be
    // encoded as valid UTF-8. Expected knows exactly these three characters; putting another
    // control character here means extending it as well.
    return QStringLiteral("řídicí") + QChar(1) + QChar(7) + QStringLiteral("znaky") + QChar(0xD800) +
           QStringLiteral("konec");
}

std::vector<TcxExportRow> SampleRows()
{
    using K = TcxExportRowKind;
    // These values reach the writers with HasNumber set, yet have no place in a numeric cell.
    // IsNumberCell turns them down, so the spreadsheets must hold their shown texts, "NaN" and
    // "∞", with the General format, and the xml must leave out the number attribute.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    TcxExportRow header = Row(K::Header, {Text(QStringLiteral("Kód")), Text(QStringLiteral("Popis")),
                                          Text(QStringLiteral("Cena"), Qt::AlignRight), Text(QStringLiteral("Komentář"))});
    // The header cells are marked bold here, but the group row's cells are not. CheckSpreadsheet
    // expects both rows in bold, so for the group the writer has to derive it from the row kind.
    for (TcxExportCell &cell : header.Cells)
        cell.Bold = true;
    // The header must stay first: the html test expects th in row 0 and the xml test erases the
    // first row before comparing. The group and footer sums are plain texts without a number, and
    // the data rows have level 1, so the xml test sees two different levels.
    return {
        header,
        Row(K::Group, {Text(QStringLiteral("2")), Text(QStringLiteral("12: Zemní práce")),
                       Text(QStringLiteral("5 306,00"), Qt::AlignRight), Text(QString())}),
        Row(K::Data, {Text(QStringLiteral("1")), Text(QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy")),
                      Number(1806, QStringLiteral("1 806,00"), kPriceFormat),
                      Text(QStringLiteral("<&> \"uvozovky\" 'apostrofy'"))},
            1),
        Row(K::Data, {Text(QStringLiteral("2")), Text(QStringLiteral("řádek 1\r\nřádek 2\nřádek 3")),
                      Number(3500.5, QStringLiteral("3 500,50"), kPriceFormat), Text(QStringLiteral("a;b"))},
            1),
        Row(K::Data, {Text(QStringLiteral("3")), Text(LongText()), Number(-0.25, QStringLiteral("-0,250"), kWeightFormat),
                      Text(ControlText())},
            1),
        Row(K::Data, {Text(QStringLiteral("4")), Text(QStringLiteral("nečíslo")), Number(nan, QStringLiteral("NaN"), kPriceFormat),
                      Text(QStringLiteral("nekonečno:"))},
            1),
        Row(K::Data, {Text(QStringLiteral("5")), Text(QStringLiteral("nekonečno")),
                      Number(inf, QStringLiteral("∞"), kPriceFormat), Text(QString())},
            1),
        Row(K::Data, {Text(QStringLiteral("6")), Text(QString()), Text(QString(), Qt::AlignRight),
                      Text(QStringLiteral("bez ceny"))},
            1),
        Row(K::Footer, {Text(QString()), Text(QString()), Text(QStringLiteral("5 306,25"), Qt::AlignRight),
                        Text(QStringLiteral("Počet: 6"))}),
    };
}

// The whole path of a successful export: open the target, create the writer over it, announce the
// columns and the exact row count, write the rows, end, commit. An exception on the way skips
// Commit, and the failure tests rely on the target then keeping its old content.
void Export(TcxExportFormat AFormat, const QString &APath, const std::vector<TcxExportRow> &ARows = SampleRows(),
            const std::vector<TcxExportColumn> &AColumns = SampleColumns(), const TcxExportTextOptions &AOptions = {})
{
    // Declared before the writer, so it is destroyed after it; the writer is created over this
    // object and must not outlive it.
    TcxExportFile file(APath);
    const auto writer = CreateExportWriter(AFormat, file, AOptions);
    writer->Begin(kView, AColumns, int(ARows.size()));
    for (const TcxExportRow &row : ARows)
        writer->WriteRow(row);
    writer->End();
    file.Commit();
}

// The text a reader finds: a lone surrogate is U+FFFD everywhere; with
// AXmlSafe control characters too; in a spreadsheet (ACut) line breaks are
// line feeds and a text of more than 32,767 characters is cut to end with
// "…" within them, without half a pair.
QString Expected(const QString &AText, bool AXmlSafe, bool ACut)
{
    // The line breaks are shortened before the length is measured. A text that is over the limit
    // with CR LF but within it with single line feeds is therefore expected whole.
    QString text = AText;
    if (ACut)
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Replaces each U+D800, which is right as long as it stands alone in the sample. The emoji is
    // the pair D83D DE00 and stays untouched, but a character from U+10000 to U+103FF would begin
    // with D800 and be damaged here.
    text.replace(QChar(0xD800), QChar::ReplacementCharacter);
    if (AXmlSafe)
        text.replace(QChar(1), QChar::ReplacementCharacter).replace(QChar(7), QChar::ReplacementCharacter);
    else
        text.remove(QChar(1)).remove(QChar(7)); // the text export leaves control characters out
    // With a limit of 32,767, normally 32,766 characters are kept and "…" is the last one. If the
    // last kept character, at index 32765, is the first half of a pair, it goes too, and the
    // result is 32,766 characters long.
    if (ACut && text.size() > cxSpreadsheetMaxText) {
        text.truncate(text.at(cxSpreadsheetMaxText - 2).isHighSurrogate() ? cxSpreadsheetMaxText - 2
                                                                          : cxSpreadsheetMaxText - 1);
        text += QChar(0x2026);
    }
    return text;
}

bool IsNumberCell(const TcxExportRow &ARow, const TcxExportCell &ACell)
{
    // A number in a group or footer row counts as text here, as do NaN and the infinities in a
    // data row. The xml test does not use this function, since there a finite number is expected
    // whatever the kind of row.
    return ARow.Kind == TcxExportRowKind::Data && ACell.HasNumber && std::isfinite(ACell.Number);
}

QByteArray ReadBytes(const QString &APath)
{
    // A file that cannot be opened gives an empty array, the same as an empty file. The test of
    // refused targets uses this: for a missing file or a folder it compares empty with empty,
    // before and after.
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList FilesIn(const QString &ADir)
{
    // Hidden and system entries are included so that a leftover temporary file shows up even under
    // a dotted name. The sorting by name lets callers compare with a fixed list; a folder that
    // does not exist gives an empty list.
    return QDir(ADir).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot,
                                QDir::Name);
}

// A short text for failure messages.
std::string Head(const QString &AText)
{
    return AText.left(60).toStdString() + (AText.size() > 60 ? "…" : "");
}

// Checks what xlrd or openpyxl read from a spreadsheet of the sample.
void CheckSpreadsheet(const QJsonObject &ARead, const std::function<void(int, double)> &ACheckWidth)
{
    // Builds the sample anew instead of taking the exported rows, so ARead must come from an
    // export made with the default rows and columns. The ASSERT macros return from this helper
    // alone; the calling test goes on after it.
    const std::vector<TcxExportRow> rows = SampleRows();
    EXPECT_EQ(ARead.value("sheet").toString(), kView);
    const QJsonArray readRows = ARead.value("rows").toArray();
    ASSERT_EQ(readRows.size(), qsizetype(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
        const QJsonArray cells = readRows[qsizetype(r)].toArray();
        const bool bold = rows[r].Kind == TcxExportRowKind::Header || rows[r].Kind == TcxExportRowKind::Group;
        for (size_t c = 0; c < rows[r].Cells.size(); ++c) {
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
            const TcxExportCell &cell = rows[r].Cells[c];
            // A reader may return a row shorter than the sample. The absent cell becomes an empty
            // object, which passes where the sample cell is empty and fails the "n" or "s" check
            // elsewhere.
            const QJsonObject read = qsizetype(c) < cells.size() ? cells[qsizetype(c)].toObject() : QJsonObject();
            if (IsNumberCell(rows[r], cell)) {
                ASSERT_TRUE(read.contains("n")) << "not a number";
                EXPECT_DOUBLE_EQ(read.value("n").toDouble(), cell.Number);
                EXPECT_EQ(read.value("f").toString(), SheetFormat(cell.DisplayFormat));
            } else if (cell.Text.isEmpty()) {
                EXPECT_TRUE(read.isEmpty());
                // The reader scripts add "b" and "f" only to a cell that has a value. Without this
                // jump, the empty cell of the bold group row would fail the bold check below.
                continue;
            } else {
                ASSERT_TRUE(read.contains("s")) << "not a text";
                const QString expected = Expected(cell.Text, true, true);
                const QString text = read.value("s").toString();
                EXPECT_EQ(text, expected) << Head(text) << " / " << Head(expected) << " sizes " << text.size()
                                          << " / " << expected.size();
                // This branch also takes the NaN and infinity cells, which do carry the price
                // format. Once written as text they must not keep it.
                EXPECT_EQ(read.value("f").toString(), QStringLiteral("General"));
            }
            EXPECT_EQ(read.value("b").toBool(), bold);
        }
    }
    // The xlrd script answers null for a column without width information. It converts to 0 here
    // and so fails the width check instead of being passed over.
    const QJsonArray widths = ARead.value("widths").toArray();
    const std::vector<TcxExportColumn> columns = SampleColumns();
    ASSERT_EQ(widths.size(), qsizetype(columns.size()));
    for (size_t c = 0; c < columns.size(); ++c)
        ACheckWidth(columns[c].Width, widths[qsizetype(c)].toDouble());
}

} // namespace

// A text cell the spreadsheets would read as a formula gets the apostrophe
// that marks a text; numbers of numeric columns, and sums written as texts,
// stay as they are; control characters but tab, CR and LF are left out.
TEST(ExportWriters, TextCellsAreNoFormulas)
{
    using K = TcxExportRowKind;
    // A no-break space as the thousands separator: a grouped sum such as "-1 234,50" must be
    // recognized as a number with this character too, not just with a plain space.
    const QString nb(QChar(0x00A0));
    struct Case {
        const char *name;
        K kind;
        TcxExportCell cell;
        QString written; // as csv reads it back
    };
    // The first character that remains after the control characters are dropped decides: a NUL
    // before "=1+1" vanishes and the "=" behind it still gets the apostrophe. A tab or CR is kept,
    // so the apostrophe goes in front of it. The row kind alone exempts nothing: "=1+1" is marked
    // in a group row as well, while "-974 111" in a footer is left alone because it reads as a
    // number.
    const Case cases[] = {
        {"equals", K::Data, Text(QStringLiteral("=1+1")), QStringLiteral("'=1+1")},
        {"DDE", K::Data, Text(QStringLiteral("=DDE(\"cmd\";\"/C calc\";\"A1\")")),
         QStringLiteral("'=DDE(\"cmd\";\"/C calc\";\"A1\")")},
        {"plus", K::Data, Text(QStringLiteral("+1+1")), QStringLiteral("'+1+1")},
        {"minus", K::Data, Text(QStringLiteral("-1+1")), QStringLiteral("'-1+1")},
        {"at", K::Data, Text(QStringLiteral("@SUM(A1)")), QStringLiteral("'@SUM(A1)")},
        {"tab", K::Data, Text(QStringLiteral("\t=1+1")), QStringLiteral("'\t=1+1")},
        {"carriage return", K::Data, Text(QStringLiteral("\r=1+1")), QStringLiteral("'\r=1+1")},
        {"behind a NUL", K::Data, Text(QString(QChar(0)) + QStringLiteral("=1+1")), QStringLiteral("'=1+1")},
        {"in a group row", K::Group, Text(QStringLiteral("=1+1")), QStringLiteral("'=1+1")},
        {"controls left out", K::Data,
         Text(QStringLiteral("a") + QChar(0x1B) + QChar(0x7F) + QChar(0x85) + QStringLiteral("b\tc\r\nd")),
         QStringLiteral("ab\tc\r\nd")},
        {"a negative number", K::Data, Number(-5, QStringLiteral("-5,000"), kWeightFormat), QStringLiteral("-5,000")},
        {"a zero shown as a dash", K::Data, Number(0, QStringLiteral("-"), kPriceFormat), QStringLiteral("-")},
        {"a negative sum", K::Group, Text(QStringLiteral("-1") + nb + QStringLiteral("234,50")),
         QStringLiteral("-1") + nb + QStringLiteral("234,50")},
        {"a negative total", K::Footer, Text(QStringLiteral("-974 111")), QStringLiteral("-974 111")},
        {"a text in the middle", K::Data, Text(QStringLiteral("a=1+1")), QStringLiteral("a=1+1")},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("formulas.txt"));
    std::vector<TcxExportRow> rows;
    // One row with one cell per case and no header row, so the index of a row read back is the
    // index of its case.
    for (const Case &c : cases)
        rows.push_back(Row(c.kind, {c.cell}));
    Export(TcxExportFormat::Text, path, rows, {{QStringLiteral("grdViewDescr"), QStringLiteral("Popis"), 100}});
    // The utf-8-sig encoding drops the byte order mark. With plain utf-8 it would stick to the
    // first cell and the "equals" case would fail.
    const QJsonArray read = RunPython(CsvScript, {path, QStringLiteral(";"), QStringLiteral("utf-8-sig")})
                                .value("rows")
                                .toArray();
    ASSERT_EQ(read.size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(read[qsizetype(i)].toArray().at(0).toString(), cases[i].written) << cases[i].name;
}

TEST(ExportWriters, TextReadBackByCsv)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.txt"));
    Export(TcxExportFormat::Text, path);

    // The script takes "bom" from the raw bytes, before decoding, so the mark is still reported
    // although utf-8-sig removes it from the rows.
    const QJsonObject read = RunPython(CsvScript, {path, QStringLiteral(";"), QStringLiteral("utf-8-sig")});
    EXPECT_TRUE(read.value("bom").toBool());
    const std::vector<TcxExportRow> rows = SampleRows();
    const QJsonArray readRows = read.value("rows").toArray();
    ASSERT_EQ(readRows.size(), qsizetype(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
        const QJsonArray cells = readRows[qsizetype(r)].toArray();
        ASSERT_EQ(cells.size(), qsizetype(rows[r].Cells.size())) << "row " << r;
        // The text export has no cell limit and keeps line breaks as they are: the
        // 40,000-character text must come back whole and "\r\n" must still be "\r\n". Compare the
        // spreadsheet checks, which pass true for the cut.
        for (size_t c = 0; c < rows[r].Cells.size(); ++c)
            EXPECT_EQ(cells[qsizetype(c)].toString(), Expected(rows[r].Cells[c].Text, false, false))
                << "row " << r << " column " << c;
    }
    // A csv reader hides how the fields were quoted and how the lines end, so these are checked on
    // the bytes. "12: Zemní práce" stands unquoted, "a;b" is quoted for its separator, inner
    // quotes are doubled, and the last row ends with CR LF too.
    const QByteArray bytes = ReadBytes(path);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF" + QStringLiteral("Kód;Popis;Cena;Komentář\r\n2;12: Zemní práce;").toUtf8()));
    EXPECT_TRUE(bytes.endsWith(";Počet: 6\r\n"));
    EXPECT_TRUE(bytes.contains("\"<&> \"\"uvozovky\"\" 'apostrofy'\"\r\n"));
    EXPECT_TRUE(bytes.contains(";\"a;b\"\r\n"));
}

TEST(ExportWriters, TextUsesTheSeparatorAndEnclosingStrings)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tab.txt"));
    TcxExportTextOptions options;
    options.Separator = QStringLiteral("\t");
    options.BeginString = QStringLiteral("[");
    options.EndString = QStringLiteral("]");
    // With a tab as the separator, "a;b" needs no quotes and "c\td" does. The enclosing strings go
    // outside the quotes, giving ["c\td"] with the brackets around the whole field.
    Export(TcxExportFormat::Text, path,
           {Row(TcxExportRowKind::Data, {Text(QStringLiteral("a;b")), Text(QStringLiteral("c\td"))})}, {{}, {}}, options);
    EXPECT_EQ(ReadBytes(path), QByteArray("\xEF\xBB\xBF[a;b]\t[\"c\td\"]\r\n"));
}

TEST(ExportWriters, HtmlReadBackByHtmlParser)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.html"));
    Export(TcxExportFormat::Html, path);

    const QJsonObject read = RunPython(HtmlScript, {path});
    EXPECT_EQ(read.value("tables").toInt(), 1);
    EXPECT_EQ(read.value("charset").toString().toLower(), QStringLiteral("utf-8"));
    const std::vector<TcxExportRow> rows = SampleRows();
    const QJsonArray readRows = read.value("rows").toArray();
    ASSERT_EQ(readRows.size(), qsizetype(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
        const QJsonObject row = readRows[qsizetype(r)].toObject();
        // Header and data rows are expected without a class; the script answers an empty string
        // when the attribute is absent. The header is told apart by its th cells instead.
        const char *rowClass = rows[r].Kind == TcxExportRowKind::Group    ? "group"
                               : rows[r].Kind == TcxExportRowKind::Footer ? "footer"
                                                                          : "";
        EXPECT_EQ(row.value("class").toString(), QString::fromLatin1(rowClass)) << "row " << r;
        const QJsonArray cells = row.value("cells").toArray();
        ASSERT_EQ(cells.size(), qsizetype(rows[r].Cells.size())) << "row " << r;
        for (size_t c = 0; c < rows[r].Cells.size(); ++c) {
            const QJsonObject cell = cells[qsizetype(c)].toObject();
            // The html has no cell limit, so the long text is expected in full. Expected leaves CR
            // LF alone when it does not cut, and the script reads a br as one line feed, hence the
            // extra replacement.
            QString expected = Expected(rows[r].Cells[c].Text, true, false);
            expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            EXPECT_EQ(cell.value("s").toString(), expected) << "row " << r << " column " << c;
            EXPECT_EQ(cell.value("tag").toString(), r == 0 ? QStringLiteral("th") : QStringLiteral("td"));
            // Compares in both directions: a right-aligned cell must have the style and a
            // left-aligned one must not.
            EXPECT_EQ(cell.value("style").toString().contains(QStringLiteral("text-align:right")),
                      bool(rows[r].Cells[c].Align & Qt::AlignRight));
        }
    }
    // The bold group row comes from this style rule, and the parser does not report the content of
    // the style sheet as part of a cell, so the rule is looked up in the bytes.
    EXPECT_TRUE(ReadBytes(path).contains("tr.group { font-weight: bold; }"));
}

TEST(ExportWriters, XmlReadBackByElementTree)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.xml"));
    Export(TcxExportFormat::Xml, path);

    const QJsonObject read = RunPython(XmlScript, {path});
    EXPECT_EQ(read.value("tag").toString(), QStringLiteral("grid"));
    EXPECT_EQ(read.value("view").toString(), kView);
    const std::vector<TcxExportColumn> columns = SampleColumns();
    const QJsonArray readColumns = read.value("columns").toArray();
    ASSERT_EQ(readColumns.size(), qsizetype(columns.size()));
    for (size_t c = 0; c < columns.size(); ++c) {
        const QJsonObject column = readColumns[qsizetype(c)].toObject();
        EXPECT_EQ(column.value("name").toString(), columns[c].Name);
        EXPECT_EQ(column.value("caption").toString(), columns[c].Caption);
        EXPECT_EQ(column.value("width").toString(), QString::number(columns[c].Width));
    }

    // The header row is no row: the columns carry the captions.
    std::vector<TcxExportRow> rows = SampleRows();
    // With the header gone, index r matches the first row element of the xml again. The captions
    // it held have been compared above as column attributes.
    rows.erase(rows.begin());
    const QJsonArray readRows = read.value("rows").toArray();
    ASSERT_EQ(readRows.size(), qsizetype(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
        const QJsonObject row = readRows[qsizetype(r)].toObject();
        const char *type = rows[r].Kind == TcxExportRowKind::Group    ? "group"
                           : rows[r].Kind == TcxExportRowKind::Footer ? "footer"
                                                                      : "data";
        EXPECT_EQ(row.value("type").toString(), QString::fromLatin1(type));
        EXPECT_EQ(row.value("level").toString(), QString::number(rows[r].Level));
        const QJsonArray cells = row.value("cells").toArray();
        ASSERT_EQ(cells.size(), qsizetype(rows[r].Cells.size())) << "row " << r;
        for (size_t c = 0; c < rows[r].Cells.size(); ++c) {
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
            const TcxExportCell &cell = rows[r].Cells[c];
            const QJsonObject readCell = cells[qsizetype(c)].toObject();
            // The sample's "\r\n" must come back unchanged. An xml parser turns a literal CR LF
            // into a single line feed, so this passes only if the writer escapes the CR, for
            // example as a character reference.
            EXPECT_EQ(readCell.value("s").toString(), Expected(cell.Text, true, false));
            EXPECT_EQ(readCell.value("align").toString(),
                      cell.Align & Qt::AlignRight ? QStringLiteral("right") : QString());
            // The row kind plays no part here, unlike in IsNumberCell. NaN and infinity must come
            // without the attribute instead of with a text that a reader could not parse as a
            // number.
            if (cell.HasNumber && std::isfinite(cell.Number))
                EXPECT_DOUBLE_EQ(readCell.value("number").toString().toDouble(), cell.Number);
            else
                EXPECT_FALSE(readCell.contains("number"));
        }
    }
}

TEST(ExportWriters, XlsReadBackByXlrd)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.xls"));
    Export(TcxExportFormat::Xls, path);
    // Xls widths are whole units of 1/256 of a character, with 7 pixels to a character: 50 pixels
    // make 50 * 256 / 7 = 1828.57, rounded to 1829. The value is stored as an integer, so the
    // comparison is exact.
    CheckSpreadsheet(RunPython(XlrdScript, {path}), [](int APixels, double AWidth) {
        EXPECT_EQ(AWidth, std::round(APixels * 256.0 / 7.0)) << APixels << " pixels";
    });

    // A workbook smaller than the mini-stream cutoff is padded to it.
    const QString tiny = dir.filePath(QStringLiteral("tiny.xls"));
    Export(TcxExportFormat::Xls, tiny,
           {Row(TcxExportRowKind::Header, {Text(QStringLiteral("Cena"))}),
            Row(TcxExportRowKind::Data, {Number(12.5, QStringLiteral("12,50"), kPriceFormat)})},
           {{QStringLiteral("grdViewPrice"), QStringLiteral("Cena"), 90}});
    EXPECT_EQ(QFileInfo(tiny).size(), 512 + 4096 + 512 + 512); // header, stream, directory, FAT
    // The right size alone would not show that the padding is harmless, so the small workbook is
    // also read: two rows, with the text and the number in place.
    const QJsonObject read = RunPython(XlrdScript, {tiny});
    const QJsonArray rows = read.value("rows").toArray();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toArray()[0].toObject().value("s").toString(), QStringLiteral("Cena"));
    EXPECT_EQ(rows[1].toArray()[0].toObject().value("n").toDouble(), 12.5);
}

TEST(ExportWriters, XlsxReadBackByOpenpyxl)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.xlsx"));
    Export(TcxExportFormat::Xlsx, path);
    // The tolerance of 0.15 is about one pixel, since 1 / 7 is 0.143. A 50-pixel column should
    // read as roughly 7.14 characters.
    CheckSpreadsheet(RunPython(OpenpyxlScript, {path}), [](int APixels, double AWidth) {
        // Character widths with Excel's padding: a digit is 7 pixels.
        EXPECT_NEAR(AWidth, APixels / 7.0, 0.15) << APixels << " pixels";
    });
}

TEST(ExportWriters, SpreadsheetsReadBackByLibreOffice)
{
    QTemporaryDir dir;
    const QString xls = dir.filePath(QStringLiteral("export.xls"));
    // The base name must differ from that of the xls. The converter names its output by the base
    // name, so export.xls and export.xlsx would both become export.csv, and one result would
    // overwrite the other.
    const QString xlsx = dir.filePath(QStringLiteral("exportx.xlsx"));
    Export(TcxExportFormat::Xls, xls);
    Export(TcxExportFormat::Xlsx, xlsx);
    const QStringList csvFiles = ConvertToCsvWithLibreOffice({xls, xlsx}, dir.path());
    ASSERT_EQ(csvFiles.size(), 2);

    const std::vector<TcxExportRow> rows = SampleRows();
    for (const QString &csv : csvFiles) {
        SCOPED_TRACE(csv.toStdString());
        // The converter writes commas and no byte order mark is expected, unlike in the program's
        // own text export; hence the other delimiter and encoding.
        const QJsonObject read = RunPython(CsvScript, {csv, QStringLiteral(","), QStringLiteral("utf-8")});
        const QJsonArray readRows = read.value("rows").toArray();
        ASSERT_EQ(readRows.size(), qsizetype(rows.size()));
        for (size_t r = 0; r < rows.size(); ++r) {
            const QJsonArray cells = readRows[qsizetype(r)].toArray();
            for (size_t c = 0; c < rows[r].Cells.size(); ++c) {
                SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
                const TcxExportCell &cell = rows[r].Cells[c];
                const QString text = cells.at(qsizetype(c)).toString();
                if (IsNumberCell(rows[r], cell)) {
                    EXPECT_DOUBLE_EQ(text.toDouble(), cell.Number) << text.toStdString();
                } else {
                    EXPECT_EQ(text, Expected(cell.Text, true, true)) << Head(text);
                }
            }
        }
    }
}

// A text longer than a spreadsheet's cell holds is cut, and says so: it ends
// with "…" within the 32,767 characters, never with half a pair; a text that
// fits once its line breaks are line feeds stays whole. The other cells of
// the row are written as they stand.
TEST(ExportWriters, SpreadsheetsCutLongTextsWithAnEllipsis)
{
    const int max = cxSpreadsheetMaxText;
    // The alphabet repeats by position, so a cut that is off by one leaves a different last letter
    // and shows in the failure message.
    auto letters = [](int ACount) {
        QString text;
        for (int i = 0; i < ACount; ++i)
            text += QChar(char16_t(u'a' + i % 26));
        return text;
    };
    const QString ellipsis(QChar(0x2026));
    const QString pair = QString::fromUtf8("😀");
    QString crlf;
    // Each line takes 7 characters with CR LF and 6 with a line feed. The loop stops at 4,696
    // lines; without the last break that is 32,870 characters, over the limit of 32,767, but
    // 28,175 once the breaks are line feeds, so the text must not be cut.
    while (crlf.size() < max + 100)
        crlf += QStringLiteral("řádek\r\n");
    crlf.truncate(crlf.lastIndexOf(QStringLiteral("\r\n")));
    QString crlfLong = crlf;
    // At least 65,534 characters with CR LF are still over 56,000 with line feeds, so this one has
    // to be cut, and the cut must be counted in the shortened text.
    while (crlfLong.size() < 2 * max)
        crlfLong += QStringLiteral("\r\nřádek");
    struct Case {
        const char *name;
        QString text;
        QString read; // what the readers find
    };
    // The two pair cases differ by one letter. After max - 2 letters the pair's first half would
    // be the last kept character, so the whole pair goes and the result is one short of the limit.
    // After max - 3 letters the pair just fits before the "…", and the result is exactly max long.
    const Case cases[] = {
        {"exactly as long as a cell holds", letters(max), letters(max)},
        {"one character more", letters(max + 1), letters(max - 1) + ellipsis},
        {"far longer", letters(200000), letters(max - 1) + ellipsis},
        {"a pair where the ellipsis goes", letters(max - 2) + pair + letters(10), letters(max - 2) + ellipsis},
        {"a pair before the ellipsis", letters(max - 3) + pair + letters(10), letters(max - 3) + pair + ellipsis},
        {"fits with line feeds for its line breaks", crlf, QString(crlf).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))},
        {"longer even with line feeds", crlfLong,
         QString(crlfLong).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).left(max - 1) + ellipsis},
    };
    std::vector<TcxExportRow> rows;
    for (const Case &c : cases)
        rows.push_back(Row(TcxExportRowKind::Data,
                           {Text(c.text), Number(111396.974, QStringLiteral("111 396,97"), kPriceFormat),
                            Text(QStringLiteral("vedle"))}));
    const std::vector<TcxExportColumn> columns = {{QStringLiteral("grdViewDescr"), QStringLiteral("Popis"), 250},
                                                  {QStringLiteral("grdViewPrice"), QStringLiteral("Cena"), 90},
                                                  {QStringLiteral("grdViewcomment"), QStringLiteral("Komentář"), 90}};
    QTemporaryDir dir;
    const QString xls = dir.filePath(QStringLiteral("long.xls"));
    const QString xlsx = dir.filePath(QStringLiteral("long.xlsx"));
    Export(TcxExportFormat::Xls, xls, rows, columns);
    Export(TcxExportFormat::Xlsx, xlsx, rows, columns);
    for (const auto &[path, script] : {std::pair(xls, XlrdScript), std::pair(xlsx, OpenpyxlScript)}) {
        SCOPED_TRACE(path.toStdString());
        const QJsonArray read = RunPython(script, {path}).value("rows").toArray();
        ASSERT_EQ(read.size(), qsizetype(std::size(cases)));
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].name);
            const QJsonArray cells = read[qsizetype(i)].toArray();
            const QString text = cells.at(0).toObject().value("s").toString();
            EXPECT_LE(text.size(), max);
            EXPECT_EQ(text.size(), cases[i].read.size());
            // EXPECT_TRUE with the last five characters replaces EXPECT_EQ here, which would print
            // two texts of up to 32,767 characters each. The size check above already tells a
            // wrong length from wrong content.
            EXPECT_TRUE(text == cases[i].read) << "ends with " << text.right(5).toStdString() << " instead of "
                                               << cases[i].read.right(5).toStdString();
            EXPECT_EQ(cells.at(1).toObject().value("n").toDouble(), 111396.974);
            EXPECT_EQ(cells.at(2).toObject().value("s").toString(), QStringLiteral("vedle"));
        }
    }
}

// A number the screen shows as zero is a zero in a spreadsheet too: a
// negative zero, or a small value the column's decimals round away, is
// written as 0, so that LibreOffice (as Excel) shows the format's zero ("-"
// by the zero section of the drawdown's formats, "0,00" by ",0.00") instead
// of "-0,00"; every other number keeps its value.
TEST(ExportWriters, SpreadsheetsShowAZeroAsTheScreenDoes)
{
    // Each value is tried with each format because the result depends on both: -0.004 disappears
    // with two decimals but shows as -0.004 with three. The empty format stands last on purpose,
    // as the LibreOffice loop below leaves out the last column.
    const QString formats[] = {kPriceFormat, QStringLiteral(",0.00"), QStringLiteral("0.000;-0.000"), QString()};
    const double values[] = {-0.0, 0.0, -0.0001, 0.0001, -0.004, 0.004, -0.005, -1234.5};
    std::vector<TcxExportRow> rows;
    std::vector<TcxExportColumn> columns;
    for (const QString &format : formats)
        columns.push_back({QStringLiteral("c") + QString::number(columns.size()), format, 90});
    for (double value : values) {
        TcxExportRow row = Row(TcxExportRowKind::Data, {});
        for (const QString &format : formats)
            row.Cells.push_back(Number(value, FormatFloat(format, value), format));
        rows.push_back(row);
    }
    QTemporaryDir dir;
    const QString xls = dir.filePath(QStringLiteral("zero.xls"));
    const QString xlsx = dir.filePath(QStringLiteral("zerox.xlsx"));
    Export(TcxExportFormat::Xls, xls, rows, columns);
    Export(TcxExportFormat::Xlsx, xlsx, rows, columns);

    // the values the readers find
    for (const auto &[path, script] : {std::pair(xls, XlrdScript), std::pair(xlsx, OpenpyxlScript)}) {
        SCOPED_TRACE(path.toStdString());
        const QJsonArray read = RunPython(script, {path}).value("rows").toArray();
        ASSERT_EQ(read.size(), qsizetype(rows.size()));
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < columns.size(); ++c) {
                const TcxExportCell &cell = rows[r].Cells[c];
                // FormatFloatShowsZero decides from the format and the value together. Since -0.0
                // equals 0.0 in this comparison, a sign left on a zero is caught by the shown
                // texts below and not here.
                const double expected = FormatFloatShowsZero(cell.DisplayFormat, cell.Number) ? 0.0 : cell.Number;
                EXPECT_EQ(read[qsizetype(r)].toArray().at(qsizetype(c)).toObject().value("n").toDouble(), expected)
                    << cell.Number << " by \"" << cell.DisplayFormat.toStdString() << '"';
            }
    }
    // what LibreOffice shows: what the screen shows, in its own notation
    TFormatSettings english = FormatSettings();
    // The csv from LibreOffice uses a decimal point and commas between thousands. FormatFloat gets
    // the same separators, so -1234.5 by ",0.00" is compared as "-1,234.50"; a copy is changed and
    // the program's own settings stay as they were.
    english.DecimalSeparator = u'.';
    english.ThousandSeparator = u',';
    // The last argument asks for the cells as shown. With the stored values the number formats,
    // and so the zero section, would never come into play.
    for (const QString &csv : ConvertToCsvWithLibreOffice({xls, xlsx}, dir.path(), true)) {
        SCOPED_TRACE(csv.toStdString());
        const QJsonArray read = RunPython(CsvScript, {csv, QStringLiteral(","), QStringLiteral("utf-8")})
                                    .value("rows")
                                    .toArray();
        ASSERT_EQ(read.size(), qsizetype(rows.size()));
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c + 1 < columns.size(); ++c) { // General shows what it likes
                const TcxExportCell &cell = rows[r].Cells[c];
                EXPECT_EQ(read[qsizetype(r)].toArray().at(qsizetype(c)).toString(),
                          FormatFloat(cell.DisplayFormat, cell.Number, english))
                    << cell.Number << " by \"" << cell.DisplayFormat.toStdString() << '"';
            }
    }
}

// The xml export's numbers keep every digit of the double: its shortest
// exact text, read back by ElementTree as the same number.
TEST(ExportWriters, XmlNumbersKeepEveryDigit)
{
    // Computed values such as 0.1 + 0.2 need all 17 digits: the shortest text that reads back as
    // the same double is 0.30000000000000004. Writing 15 digits would give 0.3, which is a
    // different number.
    const double values[] = {111396.974, 2717394223.89, 7263685581, 0.1 + 0.2, -1234567.0625,
                             1e-7,       45.2 - 30,     0.00264,    123456789012345.6};
    std::vector<TcxExportRow> rows;
    // The shown text is rounded to two decimals by the price format, so the digits checked below
    // cannot come from it; they have to come from the number itself.
    for (double value : values)
        rows.push_back(Row(TcxExportRowKind::Data, {Number(value, FormatFloat(kPriceFormat, value), kPriceFormat)}));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("numbers.xml"));
    Export(TcxExportFormat::Xml, path, rows, {{QStringLiteral("grdViewPrice"), QStringLiteral("Cena"), 90}});
    const QJsonArray read = RunPython(XmlScript, {path}).value("rows").toArray();
    ASSERT_EQ(read.size(), qsizetype(std::size(values)));
    for (size_t i = 0; i < std::size(values); ++i) {
        const QString number =
            read[qsizetype(i)].toObject().value("cells").toArray().at(0).toObject().value("number").toString();
        EXPECT_EQ(number.toStdString(), QString::number(values[i], 'g', QLocale::FloatingPointShortest).toStdString());
        // Compares with == because EXPECT_DOUBLE_EQ accepts a difference of a few units in the
        // last place, which is just the loss this test looks for.
        EXPECT_TRUE(number.toDouble() == values[i]) << number.toStdString();
    }
}

TEST(ExportWriters, BigXlsUsesDifatSectorsAndOpensInXlrd)
{
    // Rows of eleven numbers and a text: well over the 7 MB the header's
    // FAT sector list covers.
    constexpr int kRows = 40000;
    // Column names, captions and widths stay at their defaults; the count of twelve is what
    // matters here, and it must match the cells of each row.
    std::vector<TcxExportColumn> columns(12);
    std::vector<TcxExportRow> rows;
    rows.reserve(kRows + 1);
    TcxExportRow header;
    header.Kind = TcxExportRowKind::Header;
    for (int c = 0; c < 12; ++c)
        header.Cells.push_back(Text(QStringLiteral("Sloupec %1").arg(c)));
    rows.push_back(header);
    for (int r = 1; r <= kRows; ++r) {
        TcxExportRow row;
        row.Cells.push_back(Text(QStringLiteral("Položka %1").arg(r)));
        // The value encodes its position, row times 100 plus column, so a sector chained in the
        // wrong place gives a recognizably wrong number. The shown text is empty since the xls is
        // expected to hold the number.
        for (int c = 1; c < 12; ++c)
            row.Cells.push_back(Number(r * 100.0 + c, QString(), kPriceFormat));
        rows.push_back(std::move(row));
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.xls"));
    Export(TcxExportFormat::Xls, path, rows, columns);

    const QByteArray bytes = ReadBytes(path);
    // The header lists 109 FAT sectors, each covering 128 sectors of 512 bytes, which is 109 * 128
    // * 512 = 7,143,936 bytes. A file above 7.5 million bytes is past that, so the check below
    // means something; should the writer become more compact, kRows has to grow.
    ASSERT_GT(bytes.size(), 7500000);
    // The count of DIFAT sectors is a little-endian 32-bit number at offset 0x48 of the compound
    // file header.
    EXPECT_GE(qFromLittleEndian<quint32>(bytes.constData() + 0x48), 1u) << "no DIFAT sector";

    // A script of its own, because XlrdScript would return nearly half a million cells with their
    // formats. The first and last rows suffice: the last one is reached only if the sector chain
    // holds to the end.
    const char *script = R"PY(
import sys, json, xlrd
s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
print(json.dumps({"rows": s.nrows, "cols": s.ncols, "head": s.row_values(0), "first": s.row_values(1),
                  "last": s.row_values(s.nrows - 1)}))
)PY";
    const QJsonObject read = RunPython(script, {path});
    EXPECT_EQ(read.value("rows").toInt(), kRows + 1);
    EXPECT_EQ(read.value("cols").toInt(), 12);
    EXPECT_EQ(read.value("head").toArray().at(11).toString(), QStringLiteral("Sloupec 11"));
    EXPECT_EQ(read.value("first").toArray().at(0).toString(), QStringLiteral("Položka 1"));
    const QJsonArray last = read.value("last").toArray();
    EXPECT_EQ(last.at(0).toString(), QStringLiteral("Položka %1").arg(kRows));
    // For the last row and column this is 40000 * 100 + 11 = 4000011.
    EXPECT_EQ(last.at(11).toDouble(), kRows * 100.0 + 11);
}

TEST(ExportWriters, XlsRefusesMoreRowsOrColumnsThanItHolds)
{
    const QString message = QStringLiteral("Soubor xls pojme nejvýše 65536 řádků a 256 sloupců. Zvolte formát xlsx.");
    EXPECT_EQ(XlsLimitMessage(), message);
    struct TCase {
        const char *Name;
        // ExpectedRows is what Begin is told and WrittenRows is how many rows follow, so a case
        // can announce too much without writing anything, or announce little and write too much.
        int ExpectedRows, Columns, WrittenRows;
    };
    // The first two cases are refused on the announced size alone. The third announces 10 rows and
    // writes 65,537, so the writer must also count what it really gets and cannot trust the
    // announcement.
    const TCase cases[] = {
        {"65537 rows announced", 65537, 4, 0},
        {"257 columns", 2, 257, 0},
        {"more rows than announced", 10, 1, 65537},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("old.xls"));
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old content");
        }
        // The whole sequence is in the block because the test does not say which call must refuse.
        // What counts is the message, that the old file stays, and that no temporary file remains.
        try {
            TcxExportFile file(path);
            const auto writer = CreateExportWriter(TcxExportFormat::Xls, file);
            writer->Begin(kView, std::vector<TcxExportColumn>(size_t(c.Columns)), c.ExpectedRows);
            const TcxExportRow row = Row(TcxExportRowKind::Data, {Text(QStringLiteral("x"))});
            for (int r = 0; r < c.WrittenRows; ++r)
                writer->WriteRow(row);
            writer->End();
            file.Commit();
            ADD_FAILURE() << "written";
        } catch (const EcxExportError &e) {
            EXPECT_EQ(e.Message(), message);
        }
        EXPECT_EQ(ReadBytes(path), QByteArray("old content"));
        EXPECT_EQ(FilesIn(dir.path()), QStringList{QStringLiteral("old.xls")});
    }
}

TEST(ExportWriters, ExportFileRefusesTargetsItCannotReplace)
{
    struct TCase {
        const char *Name;
        const char *Target;
        std::function<void(const QString &)> Prepare; // given the folder
        const char *Reason;
    };
    // The file object closes when the lambda returns, so the old content is on disk before a case
    // takes the write permission away.
    auto writeOld = [](const QString &APath) {
        QFile old(APath);
        old.open(QIODevice::WriteOnly);
        old.write("old content");
    };
    // The last case is refused although the old file itself is writable, because the folder has to
    // accept new files too. Its file is written before the folder is locked; the other order would
    // leave no old file. The locked-folder cases need a user bound by the mode bits, which root is
    // not.
    const TCase cases[] = {
        {"read-only file", "old.txt",
         [&](const QString &ADir) {
             writeOld(ADir + "/old.txt");
             QFile::setPermissions(ADir + "/old.txt", QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
         },
         "jen pro čtení"},
        {"missing folder", "missing/new.txt", [](const QString &) {}, "neexistuje"},
        {"target is a folder", "sub", [](const QString &ADir) { QDir(ADir).mkdir("sub"); }, "je to složka"},
        {"folder refuses new files", "locked/new.txt",
         [](const QString &ADir) {
             QDir(ADir).mkdir("locked");
             ::chmod(QFile::encodeName(ADir + "/locked").constData(), 0555);
         },
         "nemáte oprávnění zapisovat do složky"},
        {"writable file in a folder that refuses new files", "locked/old.txt",
         [&](const QString &ADir) {
             QDir(ADir).mkdir("locked");
             writeOld(ADir + "/locked/old.txt");
             ::chmod(QFile::encodeName(ADir + "/locked").constData(), 0555);
         },
         "nemáte oprávnění zapisovat do složky"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        c.Prepare(dir.path());
        const QString target = dir.filePath(QString::fromUtf8(c.Target));
        // The parent of the target, which is not always the temporary folder itself. The listings
        // compare this one, and at the end of each turn its mode goes back to 0755 so that
        // QTemporaryDir can delete what a locked folder holds.
        const QString folder = QFileInfo(target).absolutePath();
        const QStringList before = FilesIn(folder);
        const QByteArray old = ReadBytes(target);
        try {
            // The constructor alone must throw, so a user learns of a bad target before a single
            // row is produced.
            TcxExportFile file(target);
            ADD_FAILURE() << "opened";
        } catch (const EcxExportOpenError &e) {
            EXPECT_EQ(e.FileName(), target);
            EXPECT_TRUE(e.Reason().contains(QString::fromUtf8(c.Reason))) << e.Reason().toStdString();
            EXPECT_TRUE(e.Message().contains(target)) << e.Message().toStdString();
        }
        EXPECT_EQ(ReadBytes(target), old);
        EXPECT_EQ(FilesIn(folder), before);
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    }
}

TEST(ExportWriters, FailedExportLeavesTheOldFileAndNoTemporaryFile)
{
    const TcxExportFormat formats[] = {TcxExportFormat::Xls, TcxExportFormat::Html, TcxExportFormat::Xml,
                                       TcxExportFormat::Text, TcxExportFormat::Xlsx};
    // Enough rows that every format writes well past the size limit below.
    std::vector<TcxExportRow> rows;
    // The text column alone holds at least 80 characters per row, 240,000 in all before any
    // compression, against a limit of 65,536 bytes.
    for (int r = 0; r < 3000; ++r)
        rows.push_back(Row(TcxExportRowKind::Data, {Text(QStringLiteral("Položka %1 ").arg(r).repeated(8)),
                                                    Number(r, QString::number(r), kPriceFormat)}));
    const std::vector<TcxExportColumn> columns(2);

    for (TcxExportFormat format : formats) {
        SCOPED_TRACE(int(format));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("old.out"));
        // 12,000 bytes, well under the size limit set below, so the old file could not itself be
        // the reason for a failed write.
        const QByteArray old = QByteArray("old content ").repeated(1000);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(old);
        }

        // The producer fails half-way.
        try {
            // Leaving the block by the exception destroys the writer and the file without Commit.
            // That happens before the checks after the handler, so a temporary file must already
            // be gone by then.
            TcxExportFile file(path);
            const auto writer = CreateExportWriter(format, file);
            writer->Begin(kView, columns, int(rows.size()));
            for (size_t r = 0; r < rows.size() / 2; ++r)
                writer->WriteRow(rows[r]);
            throw std::runtime_error("producer failed");
        } catch (const std::runtime_error &) {
        }
        EXPECT_EQ(ReadBytes(path), old);
        EXPECT_EQ(FilesIn(dir.path()), QStringList{QStringLiteral("old.out")});

        // The disk fails half-way: files may not grow past 64 KB.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit saved {};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        // Just the soft limit is lowered, so the process may raise it again without privileges.
        // SIGXFSZ is ignored because its default action would end the test program; the write then
        // fails with an error code instead.
        struct rlimit limit = saved;
        limit.rlim_cur = 64 * 1024;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        bool failed = false;
        try {
            // The limit holds for the whole process, so the old value is restored right after this
            // block, before the flag is checked and before the next format writes its old file.
            Export(format, path, rows, columns);
        } catch (const EcxExportError &e) {
            failed = true;
            // The reason in the message belongs to the "file too large" error of the failed write,
            // so it shows that the system's cause is carried through to the user.
            EXPECT_EQ(e.Message(), QStringLiteral("Zápis do souboru %1 selhal: soubor je příliš velký").arg(path));
        }
        ::setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_TRUE(failed) << "the failed write was not reported";
        EXPECT_EQ(ReadBytes(path), old);
        EXPECT_EQ(FilesIn(dir.path()), QStringList{QStringLiteral("old.out")});
    }
}

TEST(ExportWriters, CommitReplacesTheTargetKeepingItsPermissionsAndLink)
{
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("real.txt"));
    const QString link = dir.filePath(QStringLiteral("link.txt"));
    {
        QFile old(real);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content");
    }
    // A file created afresh would commonly get 0644, so 0640 shows whether the mode was really
    // taken over from the old file.
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(real, link));

    const std::vector<TcxExportRow> rows{Row(TcxExportRowKind::Data, {Text(QStringLiteral("nový"))})};
    // The export is given the link and not the file. Renaming a new file over that path would turn
    // the link into a plain file and leave real.txt with its old content, which the two checks
    // below would notice.
    Export(TcxExportFormat::Text, link, rows, {{}});

    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadBytes(real), QByteArray("\xEF\xBB\xBF") + QStringLiteral("nový\r\n").toUtf8());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &st), 0);
    // The mask removes the file type bits from st_mode and keeps the permissions with the setuid,
    // setgid and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(FilesIn(dir.path()), (QStringList{QStringLiteral("link.txt"), QStringLiteral("real.txt")}));
}

TEST(ExportWriters, SpreadsheetNumberFormatKeepsDecimalsGroupingAndZeroSection)
{
    // Spaces between digit places and a leading comma both ask for grouping and become "#,##0".
    // Literals in single quotes, and the bare dash of a zero section, become double-quoted. An
    // empty middle section would hide negative numbers in a spreadsheet, so "0.00;;'nula'" gets
    // "-0.00" there. An empty format stays empty and does not turn into General.
    const std::pair<const char *, const char *> cases[] = {
        {"### ### ##0.000;-### ### ##0.000;-", "#,##0.000;-#,##0.000;\"-\""},
        {",0.000", "#,##0.000"},
        {",0.00", "#,##0.00"},
        {"# ##0", "#,##0"},
        {"0.00", "0.00"},
        {"#.##", "#.##"},
        {"000000", "000000"},
        {"0.00E+00", "0.00E+00"},
        {"0.0 'Kč'", "0.0 \"Kč\""},
        {"0.00;;'nula'", "0.00;-0.00;\"nula\""},
        {"#,##0.0 'Kč';-#,##0.0 'Kč';'nula'", "#,##0.0 \"Kč\";-#,##0.0 \"Kč\";\"nula\""},
        {"0.00;(0.00)", "0.00;(0.00)"},
        {"", ""},
    };
    for (const auto &[display, expected] : cases)
        EXPECT_EQ(SpreadsheetNumberFormat(QString::fromUtf8(display)), QString::fromUtf8(expected)) << display;
}
