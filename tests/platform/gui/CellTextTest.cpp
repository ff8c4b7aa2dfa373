// Long texts in cells: the part of a text a cell lays out shows exactly what
// the whole text shows (ellipsis, the cell's edge, the last line), on the
// grid, in its hint and in print.

#include "GridTestUtil.h"

#include "PaintRecorderTestUtil.h"
#include "cxCellText.h"
#include "cxGridSite.h"
#include "cxPrinting.h"

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

namespace {

QString Repeated(const QString &APiece, int ALength)
{
    QString text;
    while (text.size() < ALength)
        text += APiece;
    text.truncate(ALength);
    return text;
}

// Texts long enough to be cut, each of another shape.
struct TLongText {
    const char *Name;
    QString Text;
};

std::vector<TLongText> LongTexts()
{
    const QString sentence = QStringLiteral("Položka zahrnuje dodávku a montáž včetně pomocných prací a přesunů. ");
    return {
        {"lines", Repeated(sentence + QStringLiteral("\r\n"), 60000)},
        {"one line", Repeated(sentence, 60000)},
        {"one word", Repeated(QStringLiteral("ŽluťoučkýKůň"), 60000)},
        {"tabs and short lines", Repeated(QStringLiteral("a\tb\nc\r\n"), 60000)},
        {"pairs", Repeated(QStringLiteral("x\U0001F600 "), 60000)},
        {"a word, then lines", Repeated(QStringLiteral("Kůň"), 1500) + Repeated(sentence + QStringLiteral("\n"), 60000)},
        {"lines, an endless word, lines", Repeated(sentence + QStringLiteral("\n"), 140) + Repeated(QStringLiteral("Kůň"), 300000) +
                                              QStringLiteral(" ") + Repeated(sentence + QStringLiteral("\n"), 60000)},
    };
}

QString OneLine(QString AText)
{
    for (QChar &c : AText)
        if (c == u'\r' || c == u'\n' || c == u'\t')
            c = u' ';
    return AText;
}

QImage Painted(const QSize &ASize, const std::function<void(QPainter &)> &APaint)
{
    QImage image(ASize, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(QApplication::font());
    APaint(p);
    return image;
}

} // namespace

// One line: elided, aligned left, right or centred without an ellipsis, the
// part is painted as the whole text is; and the part is short.
TEST(CellText, ShownLineIsPaintedAsTheWholeLine)
{
    const QFontMetrics fm(QApplication::font());
    for (const TLongText &t : LongTexts()) {
        for (const int width : {1, 40, 250, 900}) {
            SCOPED_TRACE(std::string(t.Name) + ", width " + std::to_string(width));
            const QString start = Cx::ShownLineText(t.Text, width, fm);
            EXPECT_LT(start.size(), 40000);
            EXPECT_TRUE(t.Text.startsWith(start));
            EXPECT_EQ(fm.elidedText(OneLine(start), Qt::ElideRight, width),
                      fm.elidedText(OneLine(t.Text), Qt::ElideRight, width));
            const QRect cell(3, 1, width, 18);
            for (const Qt::Alignment align : {Qt::AlignLeft, Qt::AlignRight}) {
                const QString part = Cx::ShownLineText(t.Text, width, fm, align);
                EXPECT_LT(part.size(), 40000);
                EXPECT_TRUE(align == Qt::AlignLeft ? t.Text.startsWith(part) : t.Text.endsWith(part));
                auto paint = [&](const QString &AText) {
                    return Painted(QSize(width + 6, 20),
                                   [&](QPainter &P) { P.drawText(cell, int(align | Qt::AlignVCenter), OneLine(AText)); });
                };
                EXPECT_EQ(paint(part), paint(t.Text)) << "aligned " << int(align);
            }
            // centred: a middle part, as wide
            const QString middle = Cx::ShownLineText(t.Text, width, fm, Qt::AlignHCenter);
            EXPECT_LT(middle.size(), 40000);
            EXPECT_GT(fm.horizontalAdvance(OneLine(middle)), width);
            EXPECT_TRUE(t.Text.mid((t.Text.size() - middle.size()) / 2 - 1, middle.size() + 2).contains(middle));
        }
    }
    // a text that fits, and a short one, are the whole text
    EXPECT_EQ(Cx::ShownLineText(QStringLiteral("Beton C25/30"), 10, fm), QStringLiteral("Beton C25/30"));
    const QString fits = Repeated(QStringLiteral("ab "), 2000);
    EXPECT_EQ(Cx::ShownLineText(fits, fm.horizontalAdvance(fits) + 1, fm), fits);
}

// Wrapped at words: the part fills the cell's lines as the whole text does.
TEST(CellText, ShownLinesArePaintedAsTheWholeText)
{
    const QFontMetrics fm(QApplication::font());
    const QFontMetricsF fmf(QApplication::font());
    for (const TLongText &t : LongTexts()) {
        for (const QSize cell : {QSize(120, 18), QSize(250, 60), QSize(600, 400)}) {
            SCOPED_TRACE(std::string(t.Name) + ", " + std::to_string(cell.width()) + " x " +
                         std::to_string(cell.height()));
            const int lines = Cx::ShownLineCount(cell.height(), fm);
            const QString part = Cx::ShownLinesText(t.Text, cell.width(), lines, fm);
            // the part is bounded: a word too long for any line keeps its
            // start and its end
            EXPECT_LE(part.size(), std::max<qsizetype>(20000, 32 * (cell.width() + 1) * (lines + 1)));
            EXPECT_TRUE(t.Text.startsWith(part.left(300)));
            for (const Qt::Alignment align : {Qt::AlignLeft, Qt::AlignRight}) {
                auto paint = [&](const QString &AText) {
                    return Painted(cell + QSize(4, 4), [&](QPainter &P) {
                        P.drawText(QRect(QPoint(2, 2), cell), int(align | Qt::AlignTop | Qt::TextWordWrap), AText);
                    });
                };
                EXPECT_EQ(paint(part), paint(t.Text)) << "aligned " << int(align);
            }
            EXPECT_TRUE(t.Text.startsWith(
                Cx::ShownLinesText(t.Text, qreal(cell.width()), Cx::ShownLineCount(qreal(cell.height()), fmf), fmf)
                    .left(300)));
        }
    }
    const QString few = QStringLiteral("Beton\r\nC25/30");
    EXPECT_EQ(Cx::ShownLinesText(few, 30, 1, fm), few);
}

// A hint: the lines a screen holds, each cut to its width with an ellipsis,
// an ellipsis line when more follow; a short text as it is.
TEST(CellText, HintShowsTheLinesAScreenHolds)
{
    const QFontMetrics fm(QApplication::font());
    const QString ellipsis(QChar(0x2026));
    struct TCase {
        const char *Name;
        QString Text;
        QStringList Expected; // empty: checked by shape below
    } cases[] = {
        {"short", QStringLiteral("Beton\r\nC25/30\nzdivo"), {"Beton", "C25/30", "zdivo"}},
        {"empty lines", QStringLiteral("a\r\n\r\nb\r\n"), {"a", "", "b", ""}},
        {"many lines", Repeated(QStringLiteral("řádek\r\n"), 70000), {}},
        {"one long line", Repeated(QStringLiteral("dlouhý řádek "), 200000), {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const QStringList lines = Cx::ShownBlockText(c.Text, 300, 10, fm).split(u'\n');
        if (!c.Expected.isEmpty()) {
            EXPECT_EQ(lines, c.Expected);
            continue;
        }
        EXPECT_LE(lines.size(), 10);
        for (const QString &line : lines)
            EXPECT_LE(fm.horizontalAdvance(line), 300) << line.toStdString();
        EXPECT_TRUE(lines.last().endsWith(ellipsis));
    }
    EXPECT_EQ(Cx::ShownBlockText(Repeated(QStringLiteral("řádek\r\n"), 70000), 300, 10, fm).split(u'\n'),
              QStringList(9, QStringLiteral("řádek")) << ellipsis);
}

// On the grid: a cell of an endless memo ends with the ellipsis as the whole
// text would; wrapped, its row fills the rows' area and no more, or has the
// line limit's height; its hint holds what the screen holds.
TEST(CellText, EndlessMemoOnTheGrid)
{
    const QString text = Repeated(QStringLiteral("Výkaz výměr dle výkresu D.1.1.05 a technické zprávy.\r\n"), 1 << 20);
    std::vector<TGridRow> rows = TreeRows();
    rows[0].QBill = text;
    TGridFixture f(rows);
    TcxGridColumn *bill = f.Col(QStringLiteral("QBill"));
    f.View->OptionsView()->SetCellEndEllipsis(true);
    f.View->OptionsBehavior()->SetCellHints(true);
    bill->SetWidth(200);
    QWidget *grid = f.ShowGrid();
    QApplication::processEvents();
    TcxGridSite *site = f.View->GridSite();
    const int record = f.RecordOf(QStringLiteral("a1"));
    int row = -1;
    for (int r = 0; r < f.DC()->RowCount(); ++r)
        if (f.DC()->GetRowInfo(r).RecordIndex == record)
            row = r;
    ASSERT_GE(row, 0);
    int left = 0, right = 0;
    for (const TcxColumnSpan &s : site->ColumnSpans())
        if (s.Column == bill)
            left = s.Left, right = s.Right;
    ASSERT_GT(right, left);

    // the painted cell text: the whole text's elided line
    const QString expected = site->fontMetrics().elidedText(OneLine(text), Qt::ElideRight, right - left - 6);
    const QRect bounds = site->RowBounds(row);
    std::vector<TPaintedText> inCell;
    for (const TPaintedText &t : RecordPaintedTexts(site))
        if (t.Box.left() >= left && t.Box.left() < right && bounds.contains(t.Box.center().toPoint()))
            inCell.push_back(t);
    std::sort(inCell.begin(), inCell.end(), [](const auto &A, const auto &B) { return A.Box.left() < B.Box.left(); });
    QString painted;
    for (const TPaintedText &t : inCell)
        painted += t.Text;
    EXPECT_EQ(painted, expected);

    // the hint: the screen's lines, the last an ellipsis
    const QPoint at((left + right) / 2, bounds.top() + 4);
    QHelpEvent help(QEvent::ToolTip, at, site->viewport()->mapToGlobal(at));
    QApplication::sendEvent(site->viewport(), &help);
    QLabel *tip = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            tip = qobject_cast<QLabel *>(w);
    ASSERT_NE(tip, nullptr);
    const QStringList tipLines = tip->text().split(u'\n');
    EXPECT_GT(tipLines.size(), 3);
    EXPECT_LT(tip->text().size(), 100000);
    EXPECT_EQ(tipLines.first(), QStringLiteral("Výkaz výměr dle výkresu D.1.1.05 a technické zprávy."));
    EXPECT_EQ(tipLines.last(), QString(QChar(0x2026)));
    QToolTip::hideText();

    // wrapped: the row is as high as the rows' area (a line more at most),
    // or as the line limit makes it
    f.View->OptionsView()->SetCellAutoHeight(true);
    QApplication::processEvents();
    const int lineHeight = site->fontMetrics().height();
    EXPECT_GE(site->RowBounds(row).height(), site->viewport()->height() / 2);
    EXPECT_LE(site->RowBounds(row).height(), grid->height() + 2 * lineHeight + 6);
    f.View->OptionsView()->SetCellTextMaxLineCount(3);
    QApplication::processEvents();
    EXPECT_EQ(site->RowBounds(row).height(), 3 * lineHeight + 6);
}

// In print: a row of an endless wrapped text is a page high (a line more at
// most); an endless line printed right-aligned shows its end.
TEST(CellText, EndlessTextsInPrint)
{
    TdxReport report;
    TdxReportStyle style;
    style.Font = QFont(QStringLiteral("Liberation Sans"), 9);
    report.AddStyle(style);
    report.Width = 400;
    const QString text = Repeated(QStringLiteral("Výkaz výměr dle výkresu D.1.1.05 a technické zprávy.\r\n"), 1 << 20);
    TdxReportItem wrapped;
    wrapped.Bounds = QRect(0, 0, 200, 20);
    wrapped.Text = text;
    wrapped.Multiline = true;
    wrapped.Align = quint16(Qt::AlignLeft | Qt::AlignTop);
    TdxReportItem line;
    line.Bounds = QRect(200, 0, 200, 20);
    line.Text = OneLine(text.left(3 << 20)) + QStringLiteral("KONEC");
    line.AdjustFont = true;
    line.Align = quint16(Qt::AlignRight | Qt::AlignVCenter);
    TdxReportRow row;
    row.Height = 20;
    row.Items = {wrapped, line};
    report.Rows.push_back(row);
    report.Rows.push_back(row);

    QImage page(800, 1100, QImage::Format_RGB32);
    page.setDotsPerMeterX(3780);
    page.setDotsPerMeterY(3780);
    TdxReportRenderer renderer(report, TdxRenderOptions());
    EXPECT_EQ(renderer.Paginate(&page), 2); // a page each
    const double pageHeight = page.height() / renderer.Scale();
    EXPECT_GE(report.Rows[0].Height, pageHeight * 0.8);
    EXPECT_LE(report.Rows[0].Height, pageHeight * 1.3);

    TTextRecorder recorder(page.size(), page.logicalDpiX(), page.logicalDpiY());
    {
        QPainter p(&recorder);
        renderer.PaintPage(p, 0);
    }
    bool end = false;
    for (const TPaintedText &t : recorder.Texts())
        end = end || t.Text.endsWith(QStringLiteral("KONEC"));
    EXPECT_TRUE(end);
}
