// Printing grids: the PDF read back by pdftotext -bbox, the component
// printer's links, failing group texts and the footer's totals.

#include "GridTestUtil.h"

#include "RtlFormatFloat.h"
#include "cxCellText.h"
#include "cxGridSite.h"
#include "cxPrintPreview.h"
#include "cxPrinting.h"
#include "jxCxGridDrawCell.h"
#include "jxCxPSDrawCell.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <set>

namespace {

// --- the PDF as pdftotext -bbox reads it -------------------------------------------

struct TWord {
    // The edges as pdftotext gives them, in points of 1/72 inch, with y growing downwards from the
    // top of the page. All the tolerances in the tests are in these units.
    double X0, Y0, X1, Y1;
    QString Text;
    double Height() const { return Y1 - Y0; }
};

struct TLine {
    std::vector<TWord> Words; // left to right
    // Joins with single spaces whatever the gap on paper, so cells of different columns run
    // together as one text. Expected texts must be written with single spaces too.
    QString Text() const
    {
        QStringList t;
        for (const TWord &w : Words)
            t << w.Text;
        return t.join(QLatin1Char(' '));
    }
};

// One page as read. Words keep the order in which pdftotext wrote them, and Lines and Find both
// work on that list without changing it.
struct TPdfPage {
    double Width = 0, Height = 0;
    std::vector<TWord> Words;

    // Words of one line grouped by their vertical middle, top to bottom.
    std::vector<TLine> Lines() const
    {
        // A copy is sorted, because Find returns the first match in the original order and callers
        // hold pointers into Words.
        std::vector<TWord> words = Words;
        // The middle is compared rather than the top, since a number printed in a smaller font has
        // another top than its neighbours in the same row.
        std::sort(words.begin(), words.end(), [](const TWord &A, const TWord &B) {
            return (A.Y0 + A.Y1) / 2 < (B.Y0 + B.Y1) / 2;
        });
        std::vector<TLine> lines;
        for (const TWord &w : words) {
            const double mid = (w.Y0 + w.Y1) / 2;
            // The distance is measured to the word that opened the line, not to the last one
            // added, so a line cannot drift downwards: with middles at 100, 102 and 104 the third
            // word opens a new line, being 4 points from the first. A line just opened gets its
            // word at once, so front() has something to read.
            if (lines.empty() || std::abs((lines.back().Words.front().Y0 + lines.back().Words.front().Y1) / 2 - mid) > 2.5)
                lines.emplace_back();
            lines.back().Words.push_back(w);
        }
        // Left to right order comes only after the grouping, because until then the front word
        // serves as the line's reference height.
        for (TLine &l : lines)
            std::sort(l.Words.begin(), l.Words.end(), [](const TWord &A, const TWord &B) { return A.X0 < B.X0; });
        return lines;
    }
    // Matches one whole word exactly, so a text with a space in it is not found. The pointer goes
    // into Words and holds only as long as the page is neither destroyed nor changed.
    const TWord *Find(const QString &AText) const
    {
        for (const TWord &w : Words)
            if (w.Text == AText)
                return &w;
        return nullptr;
    }
};

QString Unescape(QString AText)
{
    AText.replace(QLatin1String("&lt;"), QLatin1String("<"));
    AText.replace(QLatin1String("&gt;"), QLatin1String(">"));
    AText.replace(QLatin1String("&quot;"), QLatin1String("\""));
    AText.replace(QLatin1String("&#39;"), QLatin1String("'"));
    // The ampersand comes last: the text "&lt;" is written as "&amp;lt;", and replacing "&amp;"
    // first would turn it into "<".
    AText.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return AText;
}

// Turns the PDF into pages of positioned words. A failed run is reported but does not stop the
// test here, and the result is then whatever was read, possibly no page, so tests that need a
// certain number of pages assert it themselves.
std::vector<TPdfPage> ReadPdf(const QString &AFileName)
{
    QProcess p;
    // The lone "-" makes the tool write to its standard output instead of a file beside the PDF.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), AFileName, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(300000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    std::vector<TPdfPage> pages;
    // One expression for both tags keeps them in document order, which is what ties words to
    // pages. Groups 1 and 2 belong to a page tag, groups 3 to 7 to a word.
    static const QRegularExpression tag(QStringLiteral(
        "<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">|"
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Group 1 is filled only when the page alternative matched. A word belongs to the page
        // opened last, and a word before the first page is dropped.
        if (!m.captured(1).isEmpty()) {
            pages.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), {}});
        } else if (!pages.empty()) {
            pages.back().Words.push_back({m.captured(3).toDouble(), m.captured(4).toDouble(), m.captured(5).toDouble(),
                                          m.captured(6).toDouble(), Unescape(m.captured(7))});
        }
    }
    return pages;
}

// The title a PDF carries (pdfinfo).
QString PdfTitle(const QString &AFileName)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), AFileName});
    EXPECT_TRUE(p.waitForFinished(300000));
    // Only blanks and tabs are skipped after the colon, so an empty title cannot swallow the line
    // break and take the next entry for the title. A missing title and an empty one both give an
    // empty string.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Title:[ \\t]*(.*)$"), QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// Digits, signs and separators of a number's text, without its grouping spaces.
QString Compact(QString AText)
{
    // Screen texts group digits with a no-break space, while words read from the PDF are joined
    // with plain ones. Removing both makes "1 806,00" compare as "1806,00" from either side.
    AText.remove(QChar(0x00A0));
    AText.remove(QLatin1Char(' '));
    return AText;
}

// --- the grid -----------------------------------------------------------------------------

// The offer grid as the document frames show it: Kód, Popis, Výměra, J.cena,
// Cena, Hmotnost; grouped by HSC_1 and HSC_2 (hidden), expanded; sums of
// Price (",0" on screen) and Weight, a count of Code; the footer's Price sum;
// a DrawCell with the group text in Popis, indented by 15, and a group-text
// handler that writes the value, ": " and the group's description.
struct TPrintFixture : TGridFixture {
    // Created with Owner as its owner. A test may delete it earlier to print without it.
    TcxDrawCell *DrawCell = nullptr;
    // Looked up by the group's value each time the handler runs, so a test can fill it after the
    // fixture is built and before it prints.
    QHash<QString, QString> Descriptions;
    QString FailOn; // the handler raises for this value

    explicit TPrintFixture(const std::vector<TGridRow> &ARows, int ADescrWidth = 250) : TGridFixture(ARows)
    {
        // These field formats differ from the summary formats below on purpose of the checks: the
        // printed group sums follow the field, the screen follows the summary item.
        for (const char *f : {"Q", "Weight"})
            Table->FieldByName(QString::fromLatin1(f))->SetDisplayFormat(QStringLiteral(",0.000"));
        for (const char *f : {"unitPrice", "Price"})
            Table->FieldByName(QString::fromLatin1(f))->SetDisplayFormat(QStringLiteral(",0.00"));
        {
            // The guard covers the column, grouping and summary changes. The inner block ends it
            // before the groups are expanded and the grid is shown.
            TcxDataControllerUpdateGuard update(DC());
            for (const char *f : {"Mark", "iteOrder", "QBill", "HSC_1", "HSC_2"})
                Col(QString::fromLatin1(f))->SetVisible(false);
            const std::pair<const char *, int> widths[] = {{"Code", 60}, {"Descr", ADescrWidth}, {"Q", 70},
                                                           {"unitPrice", 70}, {"Price", 80}, {"Weight", 80}};
            for (const auto &[field, width] : widths)
                Col(QString::fromLatin1(field))->SetWidth(width);
            // HSC_1 is the outer level and HSC_2 the inner one, which gives group keys such as
            // "0:SO 01 (A)@1:12". Both columns are hidden above and still group the rows.
            Col(QStringLiteral("HSC_1"))->SetGroupIndex(0);
            Col(QStringLiteral("HSC_2"))->SetGroupIndex(1);
            auto *group = View->Summary()->DefaultGroupSummaryItems();
            // The order of the Add calls sets the index of each item: the Price sum is item 0, the
            // one the tests read with GroupSummaryText(g, 0) and GroupSummaryValue(g, 0).
            group->Add(Col(QStringLiteral("Price")), Cx::skSum, QStringLiteral(",0"));
            group->Add(Col(QStringLiteral("Weight")), Cx::skSum, QStringLiteral(",0.000"));
            group->Add(Col(QStringLiteral("Code")), Cx::skCount, QStringLiteral("0 'ks'"));
            // The single footer item, read as FooterSummaryText(0).
            View->Summary()->FooterSummaryItems()->Add(Col(QStringLiteral("Price")), Cx::skSum, QStringLiteral(",0"),
                                                       Cx::spFooter);
            View->OptionsView()->SetFooter(true);
            View->OptionsView()->SetGroupByBox(false);
        }
        DrawCell = new TcxDrawCell(Owner);
        DrawCell->setObjectName(QStringLiteral("DrawCell"));
        // Group texts go to the Descr column, so printed captions are expected at the left of its
        // header, "Popis".
        DrawCell->GroupTextOpt()->SetColumn(QStringLiteral("grdViewDescr"));
        DrawCell->GroupTextOpt()->SetBordered(true);
        DrawCell->GroupTextOpt()->SetIndentValue(15);
        DrawCell->SummaryOpt()->SetDrawSummaries(true);
        DrawCell->SummaryOpt()->SetBordered(true);
        DrawCell->SetOnGetGroupText(TGetGroupTextEvent(this, &TPrintFixture::GetGroupText));
        DrawCell->SetGridView(View);
        DC()->FullExpand();
        // The grid is really shown and its pending events are handled before the test goes on, so
        // the tests start from a laid out view.
        ShowGrid(1000, 600);
        QApplication::processEvents();
    }

    // Replaces the caption the grid layer proposes in AText. With the description of "12" set, the
    // text becomes "12: Zemní práce (výkopy)"; without one it is the bare value. When it raises,
    // AText has not been touched yet, so the proposed caption is still there for the caller.
    void GetGroupText(QObject *, TcxCustomGridTableView *, const Value &AValue, TcxGridColumn *, QString &AText)
    {
        const QString value = AValue.ToString();
        if (!FailOn.isEmpty() && value == FailOn)
            throw Exception(QStringLiteral("no text"));
        const QString descr = Descriptions.value(value);
        AText = descr.isEmpty() ? value : value + QStringLiteral(": ") + descr;
    }

    // Finds a group by its full key, every level from the outermost down joined by "@". The bare
    // value "12" would not match. Gives -1 when no group has the key.
    int GroupOf(const QString &AKeyText) const
    {
        for (int g = 0; g < DC()->GroupCount(); ++g)
            if (DC()->GroupKeyText(g) == AKeyText)
                return g;
        return -1;
    }
};

// SO 01 (A) holds 12 (a few priced items) and 13 (many); SO 02 holds 14,
// whose items cost more than their column shows at the report's font.
std::vector<TGridRow> PrintRows()
{
    // Each row has quantity 2 and weight 1.5, from which the expected sums follow. Group 12 has 3
    // x 2 x 301 = 1806 as its price and 3 x 1.5 = 4.5 as its weight.
    std::vector<TGridRow> rows;
    int order = 0;
    auto add = [&](const QString &AHsc1, const QString &AHsc2, int ACount, double AUnitPrice) {
        for (int i = 0; i < ACount; ++i) {
            ++order;
            // The number is padded to three digits and runs on through the groups, so codes are
            // unique: the seventh row is "P007".
            const QString code = QStringLiteral("P%1").arg(order, 3, 10, QLatin1Char('0'));
            rows.push_back({order, code, QStringLiteral("Položka ") + code, 2.0, AUnitPrice, 1.5, AHsc1, AHsc2, {}});
        }
    };
    add(QStringLiteral("SO 01 (A)"), QStringLiteral("12"), 3, 301.0);
    // The 140 rows are there to push the report over several pages.
    add(QStringLiteral("SO 01 (A)"), QStringLiteral("13"), 140, 10.0);
    // Two rows of 2 x 25 000 000 000 give a group sum of 100 000 000 000.
    add(QStringLiteral("SO 02"), QStringLiteral("14"), 2, 25000000000.0);
    return rows;
}

class GridPrint : public ::testing::Test {
protected:
    void SetUp() override
    {
        // When this fails SetUp returns at once, but TearDown still runs, so everything done there
        // has to work without the registration.
        ASSERT_TRUE(Dir.isValid());
        // Without registered link classes JxPrepareCurrentLink has nothing to create for a grid
        // and returns nullptr.
        RegisterJxPSReportLinks();
        SetJxPSWarningProc([this](const QString &AMessage) { Warnings << AMessage; });
    }
    void TearDown() override
    {
        // The warning handler captures this fixture and the file name handlers capture locals of
        // the test body. They are global settings, so they must be gone before the next test
        // prints.
        SetJxPSWarningProc({});
        SetdxPSPdfFileNameQuery({});
        UnregisterJxPSReportLinks();
    }
    QString Path(const QString &AName) const { return Dir.filePath(AName); }

    // The folder and the files written into it are removed when the fixture is destroyed, so
    // nothing has to be cleaned up by hand.
    QTemporaryDir Dir;
    QStringList Warnings;
};

// The line of a page whose text starts with AStart, or nullptr.
const TLine *LineStarting(const std::vector<TLine> &ALines, const QString &AStart)
{
    // A prefix test on the joined text. The pointer refers into ALines, so the caller has to keep
    // that vector alive.
    for (const TLine &l : ALines)
        if (l.Text().startsWith(AStart))
            return &l;
    return nullptr;
}

// The first line of the pages holding AText, and the x where AText starts.
const TLine *LineWith(const std::vector<std::vector<TLine>> &APages, const QString &AText, double *AX = nullptr)
{
    // Tries every word of a line as the start, because a group row may hold a count in the column
    // left of its caption.
    for (const std::vector<TLine> &page : APages)
        for (const TLine &l : page)
            for (size_t i = 0; i < l.Words.size(); ++i) {
                QStringList rest;
                for (size_t j = i; j < l.Words.size(); ++j)
                    rest << l.Words[j].Text;
                const QString joined = rest.join(QLatin1Char(' '));
                // The text has to end at a word boundary: "12" matches "12" and "12 1 806,00", but
                // neither "120" nor "12: Zemní". AX is written on a match only and keeps its old
                // value otherwise.
                if (joined == AText || joined.startsWith(AText + QLatin1Char(' '))) {
                    if (AX)
                        *AX = l.Words[i].X0;
                    return &l;
                }
            }
    return nullptr;
}

// The words of a line between two x positions (a column), joined.
QString TextBetween(const TLine &ALine, double ALeft, double ARight, double *AHeight = nullptr)
{
    // Takes only words lying wholly between the two positions; one that crosses an edge is left
    // out, so a number running out of its column shows up as a mismatch. AHeight gets the height
    // of the last word taken and stays as it was when there is none.
    QStringList t;
    for (const TWord &w : ALine.Words)
        if (w.X0 >= ALeft && w.X1 <= ARight) {
            t << w.Text;
            if (AHeight)
                *AHeight = w.Height();
        }
    return t.join(QLatin1Char(' '));
}

} // namespace

// Prints one report and checks it as a reader would see it: every page's headers, margins and
// numbering first, then the captions and sums of chosen group rows, located by the header words
// above them.
TEST_F(GridPrint, PdfGroupRows)
{
    // a view wider than the page, and rows for several pages
    TPrintFixture f(PrintRows(), 700);
    f.Descriptions.insert(QStringLiteral("12"), QStringLiteral("Zemní práce (výkopy)"));
    // Declared after the fixture, so it is destroyed first, while the grid its link prints still
    // exists.
    TdxComponentPrinter printer;
    TBasedxReportLink *link = JxPrepareCurrentLink(&printer, f.Grid);
    ASSERT_NE(link, nullptr);
    // The function library is shared by the whole program. The entry has to be there during the
    // export, which evaluates it for the page header, and is removed straight after so that other
    // tests do not see it.
    dxHFFunctionLibrary().Add({QStringLiteral("Test"), QStringLiteral("DemandNumber"), QStringLiteral("Číslo #"),
                               QStringLiteral("Číslo poptávky"), [] { return QStringLiteral("Poptávka 42/2024"); }});
    const QString pdf = Path(QStringLiteral("grid.pdf"));
    const int pageCount = link->ExportToPDFFile(pdf);
    dxHFFunctionLibrary().Remove(QStringLiteral("DemandNumber"));
    EXPECT_TRUE(Warnings.isEmpty()) << Warnings.join(QLatin1Char('\n')).toStdString();

    const std::vector<TPdfPage> pages = ReadPdf(pdf);
    ASSERT_GE(pages.size(), 3u);
    EXPECT_EQ(int(pages.size()), pageCount);
    // A margin of 10 mm in points, about 28.35.
    const double rightMargin = 10 / 25.4 * 72;
    const QStringList headers = {QStringLiteral("Kód"), QStringLiteral("Popis"), QStringLiteral("Výměra"),
                                 QStringLiteral("J.cena"), QStringLiteral("Cena"), QStringLiteral("Hmotnost")};
    std::vector<std::vector<TLine>> lines;
    for (size_t p = 0; p < pages.size(); ++p) {
        const TPdfPage &page = pages[p];
        // Searching the headers on each page shows that they are repeated, not printed once.
        for (const QString &h : headers)
            EXPECT_NE(page.Find(h), nullptr) << "page " << p + 1 << " lacks the header " << h.toStdString();
        // The Descr column was made 700 wide, so without fitting the report to the page the right
        // columns would cross this edge. Half a point is allowed for rounding.
        for (const TWord &w : page.Words)
            EXPECT_LE(w.X1, page.Width - rightMargin + 0.5) << w.Text.toStdString() << " on page " << p + 1;
        lines.push_back(page.Lines());
        EXPECT_NE(LineStarting(lines.back(), QStringLiteral("Strana %1 z %2").arg(p + 1).arg(pages.size())), nullptr)
            << "page " << p + 1;
        EXPECT_EQ(lines.back().front().Text(), QStringLiteral("Poptávka 42/2024")) << "page " << p + 1;
    }

    // the header positions of the first page stand for all pages
    const TPdfPage &first = pages.front();
    // These pointers refer into pages, which stays unchanged to the end of the test.
    const TWord *popis = first.Find(QStringLiteral("Popis"));
    const TWord *cena = first.Find(QStringLiteral("Cena"));
    const TWord *hmotnost = first.Find(QStringLiteral("Hmotnost"));
    ASSERT_TRUE(popis && cena && hmotnost);

    double so01X = 0, g12X = 0;
    const TLine *so01 = LineWith(lines, QStringLiteral("SO 01 (A)"), &so01X);
    const TLine *g12 = LineWith(lines, QStringLiteral("12: Zemní práce (výkopy)"), &g12X);
    ASSERT_NE(so01, nullptr);
    ASSERT_NE(g12, nullptr);
    // levels 0 and 1 start at the same x, the left of "Popis" (the link's indent is 0)
    EXPECT_NEAR(so01X, popis->X0, 0.5);
    EXPECT_NEAR(g12X, popis->X0, 0.5);
    // captions whole, without a count
    for (const std::vector<TLine> &page : lines)
        for (const TLine &l : page) {
            // Looks for digits alone in parentheses, the form of a count after a caption. "SO 01
            // (A)" and "(výkopy)" contain letters and do not match.
            EXPECT_FALSE(l.Text().contains(QRegularExpression(QStringLiteral("\\(\\d+\\)")))) << l.Text().toStdString();
            // "Objekt:" begins the captions the grid layer makes itself, so finding it would mean
            // that the handler's text was not used.
            EXPECT_FALSE(l.Text().contains(QStringLiteral("Objekt:"))) << l.Text().toStdString();
        }

    // sums inside their columns, formatted by the field's display format
    const int g12Index = f.GroupOf(QStringLiteral("0:SO 01 (A)@1:12"));
    ASSERT_GE(g12Index, 0);
    EXPECT_EQ(f.DC()->GroupSummaryText(g12Index, 0), QStringLiteral("1\u00A0806")); // the screen's ",0"
    double normalHeight = 0;
    // The column is taken from just left of its own header to the start of the next one. The
    // height of this sum is kept as the measure of a number printed at full size.
    EXPECT_EQ(Compact(TextBetween(*g12, cena->X0 - 2.5, hmotnost->X0, &normalHeight)), QStringLiteral("1806,00"));
    // The last column has no header to its right, so the page margin closes it.
    EXPECT_EQ(Compact(TextBetween(*g12, hmotnost->X0 - 2.5, first.Width - rightMargin + 0.5)),
              QStringLiteral("4,500"));
    // a count by the default float-to-text, in the Kód column
    const TWord *kod = first.Find(QStringLiteral("Kód"));
    // The screen format of this item would add "ks" after the number; the printed count is the
    // bare 3.
    EXPECT_EQ(TextBetween(*g12, kod->X0 - 2.5, popis->X0 - 0.5), QStringLiteral("3"));

    // a sum wider than its column prints whole, in a smaller font
    double g14X = 0;
    // This is the row of group 14, the inner group under SO 02.
    const TLine *so02 = LineWith(lines, QStringLiteral("14"), &g14X);
    ASSERT_NE(so02, nullptr);
    EXPECT_NEAR(g14X, popis->X0, 0.5);
    double bigHeight = 0;
    const QString big = TextBetween(*so02, cena->X0 - 2.5, hmotnost->X0, &bigHeight);
    // Both sides are stripped of grouping, so the comparison tells that all digits are printed and
    // does not depend on how the words were split.
    EXPECT_EQ(Compact(big), Compact(FormatFloat(QStringLiteral(",0.00"), 100000000000.0)));
    // The height stays 0 when no word lies in the column, and 0 would pass the next check. The 5
    // percent there keep rounding from counting as a smaller font.
    EXPECT_GT(bigHeight, 0);
    EXPECT_LT(bigHeight, normalHeight * 0.95);
}

// Prepares and exports twice with one printer. The second round has to find the link of the first
// instead of adding another.
TEST_F(GridPrint, PrintingTwiceReusesOneLink)
{
    TPrintFixture f(TreeRows());
    TdxComponentPrinter printer;
    const QString pdf = Path(QStringLiteral("twice.pdf"));
    int asked = 0;
    // Stands in for the file dialog: it fills in the name, accepts with true and counts how often
    // it was asked.
    SetdxPSPdfFileNameQuery([&](QWidget *, QString &AFileName) {
        ++asked;
        AFileName = pdf;
        return true;
    });
    TBasedxReportLink *firstLink = JxPrepareCurrentLink(&printer, f.Grid);
    ASSERT_NE(firstLink, nullptr);
    EXPECT_STREQ(firstLink->metaObject()->className(), "TcxGridReportLinkEx");
    EXPECT_EQ(firstLink->Component(), f.Grid);
    EXPECT_TRUE(printer.ExportToPDF());
    ASSERT_TRUE(QFile::exists(pdf));
    // The first file is deleted so that its existence after the second export proves that this
    // export wrote it.
    QFile::remove(pdf);

    TBasedxReportLink *second = JxPrepareCurrentLink(&printer, f.Grid);
    EXPECT_EQ(second, firstLink);
    EXPECT_EQ(printer.LinkCount(), 1);
    EXPECT_EQ(printer.CurrentLink(), firstLink);
    EXPECT_TRUE(printer.ExportToPDF());
    EXPECT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(asked, 2);

    // a cancelled file dialog writes nothing
    SetdxPSPdfFileNameQuery([](QWidget *, QString &) { return false; });
    // The file left by the second export has to go first, or the check after the cancelled one
    // could not tell whether anything was written.
    QFile::remove(pdf);
    EXPECT_FALSE(printer.ExportToPDF());
    EXPECT_FALSE(QFile::exists(pdf));
    // a control without a registered link class gets none
    QObject other;
    EXPECT_EQ(JxPrepareCurrentLink(&printer, &other), nullptr);
}

// A print to PDF proposes the file named after the document the grid's
// window shows (a dialog's: its owner's), beside it, and the PDF carries the
// document's name as its title.
TEST_F(GridPrint, PdfIsNamedAfterTheWindowsDocument)
{
    TPrintFixture f(TreeRows());
    TdxComponentPrinter printer;
    // Accented letters in both the folder and the file names take the proposal, the file and the
    // title through non-ASCII text.
    const QString folder = Path(QStringLiteral("zakázky"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList proposed;
    // Accepts any name but an empty one, so an export without a proposal ends like a cancelled
    // dialog.
    SetdxPSPdfFileNameQuery([&proposed](QWidget *, QString &AFileName) {
        proposed << AFileName;
        return !AFileName.isEmpty();
    });
    f.Grid->setWindowFilePath(folder + QStringLiteral("/nabídka.bdk"));
    ASSERT_NE(JxPrepareCurrentLink(&printer, f.Grid), nullptr);
    EXPECT_TRUE(printer.ExportToPDF());
    // The proposal keeps the folder and swaps the extension: "nabídka.bdk" becomes "nabídka.pdf".
    // The title below is the name without either.
    const QString pdf = folder + QStringLiteral("/nabídka.pdf");
    EXPECT_EQ(proposed, QStringList{pdf});
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(PdfTitle(pdf), QStringLiteral("nabídka"));

    // a window without a document proposes nothing
    proposed.clear();
    f.Grid->setWindowFilePath(QString());
    ASSERT_NE(JxPrepareCurrentLink(&printer, f.Grid), nullptr);
    EXPECT_FALSE(printer.ExportToPDF());
    // A list with one empty string, not an empty list: the question was asked once and no name was
    // proposed.
    EXPECT_EQ(proposed, QStringList{QString()});

    // a control of a dialog: the document of the window that owns the dialog
    QWidget main;
    // The three widgets live on the stack in the order of their parentage, so each child is
    // destroyed before its parent and is not deleted a second time.
    main.setWindowFilePath(folder + QStringLiteral("/smlouva.bdk"));
    QDialog dialog(&main);
    QWidget control(&dialog);
    EXPECT_EQ(JxDocumentFileNameOf(&control), folder + QStringLiteral("/smlouva.bdk"));
    EXPECT_EQ(JxDocumentFileNameOf(&main), folder + QStringLiteral("/smlouva.bdk"));
    EXPECT_EQ(JxDocumentFileNameOf(nullptr), QString());
}

TEST_F(GridPrint, FailingGroupTextWarnsOncePerRow)
{
    TPrintFixture f(TreeRows());
    // Set once the fixture has already shown the grid. From here on, the handler raises for the
    // group with the value B alone.
    f.FailOn = QStringLiteral("B");
    TdxComponentPrinter printer;
    TBasedxReportLink *link = JxPrepareCurrentLink(&printer, f.Grid);
    ASSERT_NE(link, nullptr);
    const QString pdf = Path(QStringLiteral("failing.pdf"));
    link->ExportToPDFFile(pdf);
    // Comparing whole lists demands exactly one message, so a warning repeated for the same row
    // would fail, and so would one from another group.
    EXPECT_EQ(Warnings, QStringList{QStringLiteral("Chyba v iteraci")});
    const std::vector<TPdfPage> pages = ReadPdf(pdf);
    ASSERT_EQ(pages.size(), 1u);
    const std::vector<std::vector<TLine>> lines = {pages[0].Lines()};
    const TWord *popis = pages[0].Find(QStringLiteral("Popis"));
    ASSERT_NE(popis, nullptr);
    // the failing group keeps the grid layer's caption; the others are rewritten
    EXPECT_NE(LineStarting(lines[0], QStringLiteral("Objekt: B")), nullptr);
    double x = 0;
    EXPECT_NE(LineWith(lines, QStringLiteral("A"), &x), nullptr);
    // The position is what tells the two captions apart. LineWith would also find the "A" inside
    // "Objekt: A", but there it would start further right than the column's left edge.
    EXPECT_NEAR(x, popis->X0, 0.5);
}

TEST_F(GridPrint, PreviewShowsThePages)
{
    TPrintFixture f(TreeRows());
    TdxComponentPrinter printer;
    ASSERT_NE(JxPrepareCurrentLink(&printer, f.Grid), nullptr);
    // Stays -1 when the timer finds no preview dialog, so the checks fail in that case instead of
    // passing unnoticed.
    int shown = -1;
    QString title, counter;
    // Queued before Preview, which is modal and returns only when the dialog closes. The timer
    // then fires in the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        if (auto *dialog = qobject_cast<TdxPrintPreviewDialog *>(QApplication::activeModalWidget())) {
            if (auto *preview = dialog->findChild<QPrintPreviewWidget *>())
                shown = preview->pageCount();
            // Czech without any translation loaded
            title = dialog->windowTitle();
            counter = dialog->PageText();
            // Ends the modal loop. Without it Preview would not return and the test would hang.
            dialog->reject();
        }
    });
    printer.Preview();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(title, QStringLiteral("Náhled tisku"));
    EXPECT_EQ(counter, QStringLiteral("Strana 1 z 1"));
}

TEST_F(GridPrint, WithoutDrawCellGroupRowsAreTheGridLayers)
{
    TPrintFixture f(TreeRows());
    // From here on f.DrawCell points to a deleted object and must not be used.
    delete f.DrawCell;
    TdxComponentPrinter printer;
    TBasedxReportLink *link = JxPrepareCurrentLink(&printer, f.Grid);
    ASSERT_NE(link, nullptr);
    // Builds the report rows without exporting, so the captions are checked as data and no PDF has
    // to be read.
    link->RebuildReport();
    QStringList captions;
    for (const TdxReportRow &row : link->Report().Rows)
        if (row.Kind == TdxReportRowKind::Group) {
            // A group row has one item here, its caption. The loop depends on that, since it reads
            // just the front item.
            ASSERT_EQ(row.Items.size(), 1u);
            captions << row.Items.front().Text;
        }
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Stavební díl: T"), QStringLiteral("Objekt: A"),
                                     QStringLiteral("Objekt: B")}));
}

TEST_F(GridPrint, FooterFollowsCellChange)
{
    TPrintFixture f(TreeRows());
    TdxComponentPrinter printer;
    TBasedxReportLink *link = JxPrepareCurrentLink(&printer, f.Grid);
    ASSERT_NE(link, nullptr);
    // Exports through the same link each time and reads the total back from the last page, where
    // the grid's footer is printed. Each call needs its own file name.
    auto footerOfPdf = [&](const QString &AName) {
        const QString pdf = Path(AName);
        link->ExportToPDFFile(pdf);
        const std::vector<TPdfPage> pages = ReadPdf(pdf);
        const TWord *cena = pages.back().Find(QStringLiteral("Cena"));
        const TWord *hmotnost = pages.back().Find(QStringLiteral("Hmotnost"));
        const std::vector<TLine> lines = pages.back().Lines();
        // the footer: the last line above "Strana"
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            if (!it->Text().startsWith(QLatin1String("Strana")))
                return TextBetween(*it, cena->X0 - 2.5, hmotnost->X0);
        // Reached only when the page has no line besides the page number.
        return QString();
    };
    const QString before = footerOfPdf(QStringLiteral("before.pdf"));
    // The footer prints the same text as the screen, unlike the group sums, which take the field's
    // format.
    EXPECT_EQ(Compact(before), Compact(f.DC()->FooterSummaryText(0)));
    f.EditRecord(QStringLiteral("a1"), QStringLiteral("unitPrice"), Value(1000.0));
    const QString screen = f.DC()->FooterSummaryText(0);
    // Makes sure that the edit did change the total. If it had not, the last check would also pass
    // for a report that was not rebuilt.
    EXPECT_NE(Compact(screen), Compact(before));
    // The link is not prepared again after the edit, so the export itself has to pick up the new
    // value.
    EXPECT_EQ(Compact(footerOfPdf(QStringLiteral("after.pdf"))), Compact(screen));
}

TEST_F(GridPrint, RowsStayAboveThePageFooter)
{
    // 300 items in groups, their descriptions wrapped into one to four lines
    std::vector<TGridRow> rows;
    const QString words[] = {QStringLiteral("výkop"), QStringLiteral("zeminy"), QStringLiteral("třídy"),
                             QStringLiteral("těžitelnosti"), QStringLiteral("s"), QStringLiteral("odvozem")};
    for (int i = 1; i <= 300; ++i) {
        QStringList descr;
        // Gives 1 to 23 words in a scattered order, so tall and low rows alternate: item 1 gets 8
        // words, item 13 gets 23 and item 23 gets 1.
        const int count = 1 + (i * 7) % 23;
        for (int w = 0; w < count; ++w)
            descr << words[(i + w) % 6];
        // Outer groups hold 100 items, inner ones 15. The two do not line up: S7 covers items 91
        // to 105 and so appears under both D1 and D2, which adds group rows at irregular places.
        rows.push_back({i, QStringLiteral("R%1").arg(i, 3, 10, QLatin1Char('0')), descr.join(QLatin1Char(' ')), 1.0,
                        10.0, 1.0, QStringLiteral("D%1").arg((i - 1) / 100 + 1),
                        QStringLiteral("S%1").arg((i - 1) / 15 + 1), {}});
    }
    // The narrow description column makes the longer texts wrap, and the automatic cell height
    // below lets the rows grow with them.
    TPrintFixture f(rows, 180);
    f.View->OptionsView()->SetCellAutoHeight(true);
    TdxComponentPrinter printer;
    TBasedxReportLink *link = JxPrepareCurrentLink(&printer, f.Grid);
    ASSERT_NE(link, nullptr);
    const QString pdf = Path(QStringLiteral("rows.pdf"));
    const int pageCount = link->ExportToPDFFile(pdf);
    const std::vector<TPdfPage> pages = ReadPdf(pdf);
    ASSERT_GE(pages.size(), 5u);
    EXPECT_EQ(int(pages.size()), pageCount);

    // Anchored at both ends, so only a complete item code counts as a row.
    static const QRegularExpression code(QStringLiteral("^R\\d{3}$"));
    // Counts each code over all pages, to find rows that were lost as well as rows printed twice.
    QHash<QString, int> printed;
    std::set<double> heights; // the rows' heights, to show that they differ
    for (size_t p = 0; p < pages.size(); ++p) {
        const TPdfPage &page = pages[p];
        const std::vector<TLine> lines = page.Lines();
        const TLine *footer = LineStarting(lines, QStringLiteral("Strana %1 z %2").arg(p + 1).arg(pages.size()));
        ASSERT_NE(footer, nullptr) << "page " << p + 1;
        // The top of the page number is the limit: the bottom edge of every other word on the page
        // may touch it but not pass it.
        const double footerTop = footer->Words.front().Y0;
        for (const TLine &line : lines) {
            if (&line == footer)
                continue;
            for (const TWord &w : line.Words)
                EXPECT_LE(w.Y1, footerTop) << w.Text.toStdString() << " on page " << p + 1 << " runs into the footer";
        }
        // The distance between two neighbouring codes is the height of the upper row, plus that of
        // a group row where one lies between. The list starts anew on each page, so no distance is
        // taken across a page break.
        std::vector<double> tops;
        for (const TWord &w : page.Words)
            if (code.match(w.Text).hasMatch()) {
                ++printed[w.Text];
                tops.push_back(w.Y0);
            }
        std::sort(tops.begin(), tops.end());
        for (size_t i = 1; i < tops.size(); ++i)
            heights.insert(std::round(tops[i] - tops[i - 1]));
    }
    // With rows all of one height the test would not exercise the page breaks it is meant for.
    EXPECT_GE(heights.size(), 3u);
    EXPECT_EQ(printed.size(), 300);
    for (int i = 1; i <= 300; ++i) {
        const QString c = QStringLiteral("R%1").arg(i, 3, 10, QLatin1Char('0'));
        // A missing code gives 0, and a row repeated on the next page gives 2.
        EXPECT_EQ(printed.value(c), 1) << c.toStdString();
    }
}

// A number too wide for its printed column even at half its size is
// printed as the overflow mark: the items, the group sums and the footer of a
// narrow Cena hold whole numbers or "###", never a number with digits cut off
// or reaching out of the column.
TEST_F(GridPrint, NumbersTooWidePrintAsTheMark)
{
    std::vector<TGridRow> rows = TreeRows();
    rows[0].Q = 1000000.0;
    rows[0].UnitPrice = 3691.694107; // 3 691 694 107,00
    // 512.35 x 289.90 = 148 530.265, shown rounded to two decimals. This price is meant to fit
    // when printed smaller, the first one is not.
    rows[1].Q = 512.35;
    rows[1].UnitPrice = 289.90; // 148 530,27
    TPrintFixture f(rows);
    // Down from the 80 the fixture sets, and narrow enough that the large number does not fit even
    // in the smaller font.
    f.Col(QStringLiteral("Price"))->SetWidth(30);
    QApplication::processEvents();
    // every number the column prints, whole
    QStringList whole;
    const QString format = QStringLiteral(",0.00");
    // Collects the full text of each number the column can show: cell texts, group sums in the
    // field's format and the footer as on screen. A printed text that is neither in this list nor
    // a mark has lost digits.
    for (int r = 0; r < f.DC()->RecordCount(); ++r)
        whole << Compact(f.View->CellText(r, f.Col(QStringLiteral("Price"))));
    for (int g = 0; g < f.DC()->GroupCount(); ++g)
        whole << Compact(FormatFloat(format, f.DC()->GroupSummaryValue(g, 0).ToDouble()));
    whole << Compact(f.DC()->FooterSummaryText(0));
    // Checks the list itself first. If the screen texts were formatted differently, each printed
    // number would look cut.
    ASSERT_TRUE(whole.contains(QStringLiteral("148530,27"))) << whole.join(u'|').toStdString();

    TdxComponentPrinter printer;
    TBasedxReportLink *link = JxPrepareCurrentLink(&printer, f.Grid);
    ASSERT_NE(link, nullptr);
    const QString pdf = Path(QStringLiteral("narrow.pdf"));
    link->ExportToPDFFile(pdf);
    const std::vector<TPdfPage> pages = ReadPdf(pdf);
    ASSERT_EQ(pages.size(), 1u);
    const TWord *cena = pages[0].Find(QStringLiteral("Cena"));
    const TWord *hmotnost = pages[0].Find(QStringLiteral("Hmotnost"));
    ASSERT_TRUE(cena && hmotnost);
    // the column on paper: from the left of its header to the next header's
    const double left = cena->X0 - 3, right = hmotnost->X0 - 1;
    int marks = 0, numbers = 0;
    QString footer;
    for (const TLine &line : pages[0].Lines()) {
        if (line.Text().startsWith(QLatin1String("Strana")))
            continue;
        QStringList inColumn;
        for (const TWord &w : line.Words) {
            // Skips words wholly outside the column and the header. A word that overlaps an edge
            // passes this test and so reaches the check below.
            if (w.X1 <= left || w.X0 >= right || w.Text == QLatin1String("Cena"))
                continue;
            inColumn << w.Text;
            // a word reaching out of the column is a number cut by the column's edge
            EXPECT_TRUE(w.X0 >= left && w.X1 <= right)
                << w.Text.toStdString() << " leaves the column in " << line.Text().toStdString();
        }
        // Joins the parts of a number that was split at its grouping spaces: "148" and "530,27"
        // become "148530,27".
        const QString text = Compact(inColumn.join(QLatin1Char(' ')));
        if (text.isEmpty())
            continue;
        // Lines come from top to bottom, so after the loop this holds the last number of the
        // column, the footer's.
        footer = text;
        if (!text.isEmpty() && text.count(u'#') == text.size()) // the mark, as much of it as fits
            ++marks;
        else if (whole.contains(text))
            ++numbers;
        else
            ADD_FAILURE() << "a cut number: " << text.toStdString() << " in " << line.Text().toStdString();
    }
    // One price, a sum on each of the two group levels and the footer make four.
    EXPECT_GE(marks, 4);   // the big price, its group sums and the footer
    EXPECT_GE(numbers, 3); // the small prices, smaller if need be
    // Compared as a prefix, because a column narrower than the mark shows only its beginning.
    EXPECT_TRUE(Cx::NumberOverflowMark().startsWith(footer)) << footer.toStdString();
}
