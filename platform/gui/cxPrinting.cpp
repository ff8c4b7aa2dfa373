// The printing system: report links and their registry, the component
// printer, the report and its renderer, print dialog, preview and PDF output.

#include "cxPrinting.h"

#include "cxCellText.h"
#include "cxPrintPreview.h"

#include "RtlApplication.h"
#include "RtlFileErrors.h"
#include "RtlFileReplacement.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QLineF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <sys/resource.h>
#include <sys/statvfs.h>

namespace {

// The text's distance from its item's edges, in report units.
constexpr int kPadX = 3;
constexpr int kPadY = 1;
// Sizes of a shrunk font are taken in steps of 1/8 point, so items of the
// same width share their metrics.
constexpr double kFontStep = 0.125;
// In points, two steps of kFontStep. It also ends the search in FittingFont() when a text fits at
// no size.
constexpr double kMinFontSize = 0.25;
// The smallest share of its style's size a number is printed in.
constexpr double kMinNumberScale = 0.5;

QString OneLine(const QString &AText)
{
    // Most texts hold no breaks and are returned unchanged, without a modified copy.
    if (!AText.contains(u'\n') && !AText.contains(u'\r') && !AText.contains(u'\t'))
        return AText;
    QString s = AText;
    // The pair goes first, so a Windows line end becomes one space and not two.
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    s.replace(u'\r', u' ').replace(u'\n', u' ').replace(u'\t', u' ');
    return s;
}

double PointSizeOf(const QFont &AFont)
{
    // A font set in pixels reports no positive point size; its pixels are converted at 96 per
    // inch, so 12 pixels give 9 points. A font with neither size counts as 9 points.
    if (AFont.pointSizeF() > 0)
        return AFont.pointSizeF();
    if (AFont.pixelSize() > 0)
        return AFont.pixelSize() * 72.0 / 96.0;
    return 9;
}

QString FileErrorText(const QString &AFileName, const QString &AReason)
{
    return QStringLiteral("Soubor %1 nelze zapsat: %2.").arg(QDir::toNativeSeparators(AFileName), AReason);
}

// Whether the PDF file ends as a whole one does, with its end-of-file marker
// (a disk that filled up while it was written cuts it short).
bool IsWholePdf(const QString &AFileName)
{
    QFile file(AFileName);
    // A missing or empty file has size 0 and is not whole. Otherwise only the tail is read: a file
    // of 1000 bytes is read from 968, which leaves room for the marker and the line end that
    // trimmed() removes.
    const qint64 size = file.size();
    if (size <= 0 || !file.open(QIODevice::ReadOnly) || !file.seek(std::max<qint64>(0, size - 32)))
        return false;
    return file.read(32).trimmed().endsWith("%%EOF");
}

// Why a PDF came out short: the disk of its folder is full, or the file may
// not grow.
QString ShortPdfReason(const QString &AFileName, const QString &AFolder)
{
    // The causes are tried in order: no block left for ordinary users, then the process's file
    // size limit reached, and a general input/output error when neither explains it.
    struct statvfs disk {};
    if (::statvfs(QFile::encodeName(AFolder).constData(), &disk) == 0 &&
        disk.f_bavail == 0)
        return SysErrorReason(ENOSPC);
    struct rlimit limit {};
    // An unlimited value is ruled out before the cast, since as a signed number it could turn
    // negative and any file would seem to have reached it.
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        QFileInfo(AFileName).size() >= qint64(limit.rlim_cur))
        return SysErrorReason(EFBIG);
    return SysErrorReason(EIO);
}

} // namespace

// ---------------------------------------------------------------------------
// The report

int TdxReport::AddStyle(const TdxReportStyle &AStyle)
{
    // Items refer to their style by the index returned here, so styles are appended and not
    // reordered.
    Styles.push_back(AStyle);
    return int(Styles.size()) - 1;
}

void TdxReport::Clear()
{
    *this = TdxReport();
}

// ---------------------------------------------------------------------------
// Rendering

struct TdxReportRenderer::TImpl {
    // A font together with its metrics on the target device. Metrics taken for another resolution
    // would give widths in the wrong pixels, and line breaks and alignment would be off.
    struct TFont {
        QFont Font;
        QFontMetricsF Metrics;
        TFont(const QFont &AFont, QPaintDevice *ADevice) : Font(AFont), Metrics(AFont, ADevice) {}
    };
    struct TPage {
        // The range is half open: First 0 and End 12 means rows 0 to 11, and the next page begins
        // at 12.
        int First = 0, End = 0; // rows, the footer rows counted after the rows
    };

    // Held by reference and changed in place: MeasureRow() writes grown heights and single-line
    // flags back into it. The report must therefore outlive the renderer, and a second measuring
    // starts from the grown rows and adds only what is still lacking.
    TdxReport &Report;
    TdxRenderOptions Options;
    QPaintDevice *Device = nullptr;
    double S = 1;      // device pixels per report unit
    double BodyWidth = 0, BodyHeight = 0;
    double PageHeaderHeight = 0, PageFooterHeight = 0;
    std::vector<std::unique_ptr<TFont>> Fonts;        // by style
    // Filled on demand by FittingFont() and emptied by Prepare(), because its metrics hold for one
    // device and one scale.
    std::map<std::pair<int, int>, std::unique_ptr<TFont>> Shrunk; // (style, size in steps)
    std::unique_ptr<TFont> PageFont;
    std::vector<TPage> Pages;
    QString PageHeaderText;
    // the current page's borders, by colour
    QHash<QRgb, std::vector<QLineF>> Lines;

    TImpl(TdxReport &AReport, const TdxRenderOptions &AOptions) : Report(AReport), Options(AOptions) {}

    // Rows and footer rows are numbered as one sequence: with 10 rows and 2 footer rows, index 10
    // is the first footer row. Pagination can so treat both alike.
    int RowCount() const { return int(Report.Rows.size() + Report.FooterRows.size()); }
    TdxReportRow &RowAt(int AIndex)
    {
        return size_t(AIndex) < Report.Rows.size() ? Report.Rows[size_t(AIndex)]
                                                   : Report.FooterRows[size_t(AIndex) - Report.Rows.size()];
    }

    const TFont &FontOf(int AStyle) const { return *Fonts[size_t(AStyle)]; }

    // The style's font at a smaller size that fits AWidth, or the style's own.
    const TFont &FittingFont(int AStyle, const QString &AText, double AWidth)
    {
        const TFont &base = FontOf(AStyle);
        double advance = base.Metrics.horizontalAdvance(AText);
        if (advance <= AWidth || AWidth <= 0)
            return base;
        // The first guess assumes that width grows in proportion to size: 10 points, a width of 60
        // and an advance of 100 give 6 points, or 48 steps. Real metrics do not scale exactly, so
        // the loop below measures the guess and goes down a step at a time until the text fits.
        const double size = PointSizeOf(base.Font);
        int steps = std::max(1, int(std::floor(size * AWidth / advance / kFontStep)));
        for (;;) {
            // A map does not move its entries when others are added, so a returned font stays
            // valid until Prepare() empties the map.
            auto &slot = Shrunk[{AStyle, steps}];
            if (!slot) {
                QFont f = base.Font;
                f.setPointSizeF(std::max(kMinFontSize, steps * kFontStep));
                slot = std::make_unique<TFont>(f, Device);
            }
            // At the smallest size the font is returned even if the text is still too wide;
            // PaintText() then clips it. Without this way out the loop would not end for such a
            // text.
            if (steps * kFontStep <= kMinFontSize || slot->Metrics.horizontalAdvance(AText) <= AWidth)
                return *slot;
            --steps;
        }
    }

    void Prepare(QPaintDevice *ADevice)
    {
        Device = ADevice;
        // Report units are 96 to the inch, so at 1200 dots per inch one unit is 12.5 device
        // pixels.
        const double unit = ADevice->logicalDpiX() / 96.0;
        BodyWidth = ADevice->width();
        BodyHeight = ADevice->height();
        double shrink = 1;
        // A report 1000 units wide needs 12500 pixels at that resolution; on a body of 10000 the
        // shrink is 0.8 and S becomes 10. A report that already fits is not enlarged.
        if (Options.ShrinkToPageWidth && Report.Width * unit > BodyWidth && Report.Width > 0)
            shrink = BodyWidth / (Report.Width * unit);
        S = unit * shrink;
        // The page font below is taken from the first style, so there has to be one.
        if (Report.Styles.empty())
            Report.AddStyle(TdxReportStyle());
        // Both sets were measured for the previous device and scale and cannot be kept.
        Fonts.clear();
        Shrunk.clear();
        for (const TdxReportStyle &style : Report.Styles) {
            QFont f = style.Font;
            // Only the shrink is applied, not S: a size in points already follows the device's
            // resolution. A size given in pixels becomes points here too.
            f.setPointSizeF(PointSizeOf(style.Font) * shrink);
            // glyphs side by side, as table cells are printed: no kerning, no
            // shaping of scripts that need none
            f.setKerning(false);
            f.setStyleStrategy(QFont::StyleStrategy(f.styleStrategy() | QFont::PreferNoShaping));
            Fonts.push_back(std::make_unique<TFont>(f, ADevice));
        }
        QFont pageFont = Report.Styles.front().Font;
        pageFont.setBold(false);
        pageFont.setItalic(false);
        // The page header and footer keep 8 points however much the report is shrunk, so the page
        // number stays readable.
        pageFont.setPointSizeF(8);
        PageFont = std::make_unique<TFont>(pageFont, ADevice);
        QStringList texts;
        for (const QString &t : Options.PageHeaderTexts)
            if (!t.trimmed().isEmpty())
                texts << OneLine(t);
        PageHeaderText = texts.join(QStringLiteral("   "));
        const double line = PageFont->Metrics.height();
        // The factor 1.6 leaves a gap between the text and the rows. A header without text takes
        // no room, while the footer's room is reserved in any case because PaintPage() prints the
        // page number on each page.
        PageHeaderHeight = PageHeaderText.isEmpty() ? 0 : std::ceil(line * 1.6);
        PageFooterHeight = std::ceil(line * 1.6);
    }

    // Measures the multi-line items of a row at the device's resolution: one
    // that breaks into one row becomes single-line; one that needs more rows
    // makes its line of items (and the row) taller.
    void MeasureRow(TdxReportRow &ARow)
    {
        bool multiline = false;
        for (const TdxReportItem &item : ARow.Items)
            multiline = multiline || item.Multiline;
        if (!multiline)
            return;
        // The distinct top edges, sorted, are the row's lines of items. Items with the same top
        // grow together, and those further down have to move.
        std::vector<int> tops;
        for (const TdxReportItem &item : ARow.Items)
            tops.push_back(item.Bounds.top());
        std::sort(tops.begin(), tops.end());
        tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
        std::vector<int> growth(tops.size(), 0);
        for (TdxReportItem &item : ARow.Items) {
            if (!item.Multiline)
                continue;
            const double width = (item.Bounds.width() - 2 * kPadX) * S;
            // With no text, or no more than a pixel of width, there is nothing to break into
            // lines.
            if (item.Text.isEmpty() || width <= 1) {
                item.Multiline = false;
                item.AdjustFont = true;
                continue;
            }
            const TFont &font = FontOf(item.Style);
            // a row never shows more lines than a page holds: the text is
            // measured only as far as those lines
            const int pageLines = Cx::ShownLineCount(BodyHeight, font.Metrics) + 1;
            // A count of zero or less means that the item sets no limit of its own.
            const int most = item.MaxLineCount > 0 ? std::min<int>(item.MaxLineCount, pageLines) : pageLines;
            const QString text = Cx::ShownLinesText(item.Text, width, most, font.Metrics);
            // The enormous height keeps the rectangle from limiting the result, so only the width
            // decides where lines break.
            const QRectF r = font.Metrics.boundingRect(QRectF(0, 0, width, 1e9),
                                                       int(Qt::TextWordWrap | (item.Align & Qt::AlignHorizontal_Mask)),
                                                       text);
            const double lineSpacing = std::max(1.0, font.Metrics.lineSpacing());
            // The height is turned into a count by rounding: 47 pixels at a spacing of 16 are
            // 2.94, so 3 lines. The spacing is kept at 1 or more, which rules out a division by
            // zero.
            int lines = std::max(1, int(std::lround(r.height() / lineSpacing)));
            // A text with a line break of its own stays multi-line even when it measures as one
            // line, since OneLine() would turn the break into a space.
            if (lines == 1 && !text.contains(u'\n')) {
                item.Multiline = false;
                item.AdjustFont = true;
                continue;
            }
            double needed = r.height();
            if (lines > most) {
                lines = most;
                needed = lines * lineSpacing;
            }
            // Back in report units and rounded up, so the last line is not cut: 470 pixels at 12.5
            // are 37.6, taken as 38, and 40 with the padding.
            const int height = int(std::ceil(needed / S)) + 2 * kPadY;
            const size_t line = size_t(std::lower_bound(tops.begin(), tops.end(), item.Bounds.top()) - tops.begin());
            // The item that needs the most decides for its whole line.
            growth[line] = std::max(growth[line], height - item.Bounds.height());
        }
        if (std::all_of(growth.begin(), growth.end(), [](int g) { return g <= 0; }))
            return;
        // Each line moves down by the growth of the lines above it. With tops 0 and 20 that grow
        // by 12 and 5, the second line starts at 32, and the row becomes 17 taller.
        std::vector<int> offset(tops.size(), 0);
        int total = 0;
        for (size_t i = 0; i < tops.size(); ++i) {
            growth[i] = std::max(0, growth[i]);
            offset[i] = total;
            total += growth[i];
        }
        for (TdxReportItem &item : ARow.Items) {
            // The line is looked up before the item moves, because tops holds the old positions.
            const size_t line = size_t(std::lower_bound(tops.begin(), tops.end(), item.Bounds.top()) - tops.begin());
            item.Bounds.translate(0, offset[line]);
            // The short neighbours grow too, so fills and borders of one line end at the same
            // height.
            item.Bounds.setHeight(item.Bounds.height() + growth[line]);
        }
        ARow.Height += total;
    }

    int Paginate(QPaintDevice *ADevice)
    {
        // Has to come first: measuring needs the fonts, the scale and the body height set here.
        Prepare(ADevice);
        for (TdxReportRow &row : Report.HeaderRows)
            MeasureRow(row);
        for (TdxReportRow &row : Report.Rows)
            MeasureRow(row);
        for (TdxReportRow &row : Report.FooterRows)
            MeasureRow(row);
        // Summed after measuring, since header rows can grow as well. They are repeated on each
        // page, so their height is taken off the room for rows.
        double headers = 0;
        for (const TdxReportRow &row : Report.HeaderRows)
            headers += row.Height * S;
        const double available = BodyHeight - PageHeaderHeight - PageFooterHeight - headers;
        Pages.clear();
        TPage page;
        double y = 0;
        const int count = RowCount();
        for (int i = 0; i < count; ++i) {
            const double h = RowAt(i).Height * S;
            // The second condition keeps a row taller than the page from leaving an empty page
            // before it: as the first row of its page it is placed whatever its height. With room
            // for 1000 and rows of 400, two rows go on a page and the third starts the next.
            if (y + h > available && i > page.First) {
                page.End = i;
                Pages.push_back(page);
                page.First = i;
                y = 0;
            }
            y += h;
        }
        // The last page is added even when there are no rows, so an empty report still gives one
        // page.
        page.End = count;
        Pages.push_back(page);
        return int(Pages.size());
    }

    void AddLine(const TdxReportStyle &AStyle, const QPointF &A, const QPointF &B)
    {
        // Borders are only collected here and drawn by PaintPage() after all its rows; drawn at
        // once, the fill of the next cell would cover half of a shared line.
        Lines[AStyle.LineColor.rgba()].push_back(QLineF(A, B));
    }

    void PaintText(QPainter &P, const TdxReportItem &AItem, const QRectF &AInner)
    {
        const TdxReportStyle &style = Report.Styles[AItem.Style];
        P.setPen(style.TextColor);
        const TFont &base = FontOf(AItem.Style);
        if (AItem.Multiline) {
            P.setFont(base.Font);
            P.drawText(AInner, int(AItem.Align) | Qt::TextWordWrap,
                       Cx::ShownLinesText(AItem.Text, AInner.width(), Cx::ShownLineCount(AInner.height(), base.Metrics),
                                          base.Metrics));
            return;
        }
        // what a line shows of a long text, in the smallest font it may get:
        // it gets that font and shows the same as the whole text would
        const double reach = AItem.AdjustFont ? AInner.width() * PointSizeOf(base.Font) / kMinFontSize : AInner.width();
        // A number goes on whole, because its font and FitNumberText() below have to judge all its
        // digits; only other texts are cut to what the line can show.
        QString text = OneLine(AItem.Number ? AItem.Text : Cx::ShownLineText(AItem.Text, reach, base.Metrics, Qt::Alignment(AItem.Align)));
        const TFont *fitting = AItem.AdjustFont ? &FittingFont(AItem.Style, text, AInner.width()) : &base;
        // a number smaller than half its size would not be read: it is
        // printed whole in a font at least that large, or as the mark
        if (AItem.Number &&
            PointSizeOf(fitting->Font) < PointSizeOf(FontOf(AItem.Style).Font) * kMinNumberScale)
            fitting = &FontOf(AItem.Style);
        // A number of 10 points that would need 4 falls below the limit of 5 and gets its 10
        // points back; one that needs 6 is printed at 6.
        const TFont &font = *fitting;
        if (AItem.Number)
            text = Cx::FitNumberText(text, AInner.width(), font.Metrics);
        // Measured only now, since both the font and the text may have changed above.
        const double advance = font.Metrics.horizontalAdvance(text);
        double x = AInner.left();
        // A text wider than the cell runs over its left edge when right-aligned and over both
        // edges when centred; the clip below cuts it there.
        if (AItem.Align & Qt::AlignRight)
            x = AInner.right() - advance;
        else if (AItem.Align & Qt::AlignHCenter)
            x = AInner.left() + (AInner.width() - advance) / 2;
        // Drawing at a point needs the baseline, not the top of the text. Centred in a height of
        // 100 with an ascent of 40 and a descent of 10, it lies 25 + 40 = 65 below the top.
        const double ascent = font.Metrics.ascent(), descent = font.Metrics.descent();
        double baseline;
        if (AItem.Align & Qt::AlignTop)
            baseline = AInner.top() + ascent;
        else if (AItem.Align & Qt::AlignBottom)
            baseline = AInner.bottom() - descent;
        else
            baseline = AInner.top() + (AInner.height() - ascent - descent) / 2 + ascent;
        P.setFont(font.Font);
        // a text that fits (as a fitted font makes it) needs no clip; one
        // wider than the smallest font can fit stays in its cell too
        if (AItem.AdjustFont && advance <= AInner.width()) {
            P.drawText(QPointF(x, baseline), text);
        } else {
            P.save();
            // The padding is added back, so the text may reach the edges of its cell but not its
            // neighbours. Saving and restoring the painter keeps the clip from the items that
            // follow.
            P.setClipRect(AInner.adjusted(-kPadX * S, -kPadY * S, kPadX * S, kPadY * S));
            P.drawText(QPointF(x, baseline), text);
            P.restore();
        }
    }

    void PaintCheckBox(QPainter &P, const TdxReportItem &AItem, const QRectF &ARect)
    {
        // The box leaves 2 units free on each side and is at most 13 units large: a cell 12 units
        // high gets a box of 8, one 30 units high gets 13. A cell of 4 units or less gets none.
        const double side = std::min({ARect.height() - 4 * S, ARect.width() - 4 * S, 13 * S});
        if (side <= 0)
            return;
        const QRectF box(ARect.center().x() - side / 2, ARect.center().y() - side / 2, side, side);
        P.setBrush(Qt::NoBrush);
        P.setPen(QPen(Qt::black, std::max(1.0, S * 0.6)));
        // The grey of state 2 is filled before the frame is drawn, so it does not cover the
        // frame's inner half.
        if (AItem.CheckState == 2)
            P.fillRect(box, QColor(0xC0, 0xC0, 0xC0));
        P.drawRect(box);
        if (AItem.CheckState == 1) {
            P.setPen(QPen(Qt::black, std::max(1.0, S * 1.5)));
            // The tick's corners are shares of the side, so it keeps its shape at any box size.
            const QPointF a(box.left() + side * 0.2, box.top() + side * 0.5);
            const QPointF b(box.left() + side * 0.42, box.top() + side * 0.75);
            const QPointF c(box.left() + side * 0.8, box.top() + side * 0.25);
            P.drawLine(a, b);
            P.drawLine(b, c);
        }
    }

    double PaintRow(QPainter &P, const TdxReportRow &ARow, double ATop)
    {
        for (const TdxReportItem &item : ARow.Items) {
            const TdxReportStyle &style = Report.Styles[item.Style];
            // Bounds count from the top of the row in report units, so only the vertical position
            // needs the row's place on the page.
            const QRectF r(item.Bounds.left() * S, ATop + item.Bounds.top() * S, item.Bounds.width() * S,
                           item.Bounds.height() * S);
            // The fill comes before the content, which it would otherwise hide. A style without a
            // valid colour lets the page background show through.
            if (style.Color.isValid())
                P.fillRect(r, style.Color);
            if (item.Kind == TdxReportItemKind::CheckBox)
                PaintCheckBox(P, item, r);
            else if (!item.Text.isEmpty())
                PaintText(P, item, r.adjusted(kPadX * S, kPadY * S, -kPadX * S, -kPadY * S));
            if (style.Borders & csLeft)
                AddLine(style, r.topLeft(), r.bottomLeft());
            if (style.Borders & csTop)
                AddLine(style, r.topLeft(), r.topRight());
            if (style.Borders & csRight)
                AddLine(style, r.topRight(), r.bottomRight());
            if (style.Borders & csBottom)
                AddLine(style, r.bottomLeft(), r.bottomRight());
        }
        // The lower edge of this row is the top of the next; PaintPage() hands it on from row to
        // row.
        return ATop + ARow.Height * S;
    }

    void PaintPage(QPainter &P, int APage)
    {
        // Before Paginate() there are no pages, and then any number falls out here without
        // painting.
        if (APage < 0 || size_t(APage) >= Pages.size())
            return;
        if (!Options.Background.isNull()) {
            // One pixel of the picture counts as one report unit, so it shrinks with the report.
            // It is centred and painted first, beneath the rows.
            const QSizeF size(Options.Background.width() * S, Options.Background.height() * S);
            P.drawImage(QRectF(QPointF((BodyWidth - size.width()) / 2, (BodyHeight - size.height()) / 2), size),
                        Options.Background);
        }
        P.setPen(Qt::black);
        if (!PageHeaderText.isEmpty()) {
            const TFont *font = PageFont.get();
            if (font->Metrics.horizontalAdvance(PageHeaderText) > BodyWidth) {
                QFont f = font->Font;
                // The size falls in proportion, with 2 % to spare because metrics do not scale
                // exactly: a header 12000 wide on a body of 10000 goes from 8 points to about 6.5.
                f.setPointSizeF(std::max(kMinFontSize, PointSizeOf(f) * BodyWidth /
                                                           font->Metrics.horizontalAdvance(PageHeaderText) * 0.98));
                P.setFont(f);
            } else {
                P.setFont(font->Font);
            }
            // The baseline uses the ascent of the unshrunk font in both cases, so a shrunk header
            // stays on the same line.
            P.drawText(QPointF(0, font->Metrics.ascent()), PageHeaderText);
        }
        Lines.clear();
        double y = PageHeaderHeight;
        for (const TdxReportRow &row : Report.HeaderRows)
            y = PaintRow(P, row, y);
        const TPage &page = Pages[size_t(APage)];
        for (int i = page.First; i < page.End; ++i)
            y = PaintRow(P, RowAt(i), y);
        // A line is at least one device pixel wide, so it does not vanish at a low resolution or a
        // strong shrink.
        const double width = std::max(1.0, S * 0.6);
        // One pen serves all the lines of a colour, which saves a change of pen for each border.
        for (auto it = Lines.cbegin(); it != Lines.cend(); ++it) {
            P.setPen(QPen(QColor::fromRgba(it.key()), width));
            P.drawLines(it.value().data(), int(it.value().size()));
        }
        Lines.clear();
        const QString footer = QStringLiteral("Strana %1 z %2").arg(APage + 1).arg(Pages.size());
        P.setPen(Qt::black);
        P.setFont(PageFont->Font);
        const double advance = PageFont->Metrics.horizontalAdvance(footer);
        // The counter stands at the bottom of the body, in the strip that Paginate() kept free of
        // rows.
        P.drawText(QPointF((BodyWidth - advance) / 2, BodyHeight - PageFont->Metrics.descent()), footer);
    }
};

TdxReportRenderer::TdxReportRenderer(TdxReport &AReport, const TdxRenderOptions &AOptions)
    : d(std::make_unique<TImpl>(AReport, AOptions))
{
}

TdxReportRenderer::~TdxReportRenderer() = default;

int TdxReportRenderer::Paginate(QPaintDevice *ADevice)
{
    return d->Paginate(ADevice);
}

int TdxReportRenderer::PageCount() const
{
    // Stays 0 until Paginate() has run.
    return int(d->Pages.size());
}

void TdxReportRenderer::PaintPage(QPainter &APainter, int APage)
{
    d->PaintPage(APainter, APage);
}

double TdxReportRenderer::Scale() const
{
    // The value is 1 until Paginate() has computed the scale for a device.
    return d->S;
}

int TdxReportRenderer::Render(QPagedPaintDevice *ADevice)
{
    // The whole report is divided before anything is painted, because the first page already
    // prints the total number of pages.
    const int pages = Paginate(ADevice);
    QPainter painter;
    if (!painter.begin(ADevice))
        throw EdxPrintError(QStringLiteral("Tisk nelze zahájit."));
    for (int p = 0; p < pages; ++p) {
        // Beginning to paint opens the first page, so a new one is asked for only before the
        // second and later ones.
        if (p > 0 && !ADevice->newPage()) {
            painter.end();
            throw EdxPrintError(QStringLiteral("Tisk nelze dokončit."));
        }
        PaintPage(painter, p);
    }
    // Some devices report a failed output only when painting ends, so this result is checked as
    // well.
    if (!painter.end())
        throw EdxPrintError(QStringLiteral("Tisk nelze dokončit."));
    return pages;
}

// ---------------------------------------------------------------------------
// Header and footer functions

void TdxHFFunctionLibrary::Add(const TdxHFFunction &AFunction)
{
    FItems.push_back(AFunction);
}

bool TdxHFFunctionLibrary::Remove(const QString &AName)
{
    // Names are not checked for duplicates when added; of several equal ones the first is removed.
    const int i = IndexOf(AName);
    if (i < 0)
        return false;
    FItems.erase(FItems.begin() + i);
    return true;
}

int TdxHFFunctionLibrary::IndexOf(const QString &AName) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Name == AName)
            return int(i);
    return -1;
}

QStringList TdxHFFunctionLibrary::Texts() const
{
    QStringList texts;
    for (const TdxHFFunction &f : FItems) {
        // An entry without a function is skipped, since calling an empty one would throw. The
        // texts are computed anew at each call and so show the state at the time of printing.
        if (!f.Text)
            continue;
        const QString text = f.Text();
        if (!text.isEmpty())
            texts << text;
    }
    return texts;
}

TdxHFFunctionLibrary &dxHFFunctionLibrary()
{
    // Created at the first call, so other static objects can add functions while the program is
    // still starting.
    static TdxHFFunctionLibrary library;
    return library;
}

// ---------------------------------------------------------------------------
// Report links

TBasedxReportLink::TBasedxReportLink(QObject *AOwner)
    : QObject(AOwner),
      FPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter),
      FReport(std::make_unique<TdxReport>())
{
    // An owner that is a component printer adopts the link at once. The derived part of the link
    // does not exist yet at this point, which is harmless because LinkAdded() only stores the
    // pointer.
    if (auto *printer = qobject_cast<TdxComponentPrinter *>(AOwner)) {
        FComponentPrinter = printer;
        printer->LinkAdded(this);
    }
}

TBasedxReportLink::~TBasedxReportLink()
{
    // The printer's destructor clears this pointer before it deletes a link, so the call happens
    // only while the printer is intact.
    if (FComponentPrinter)
        FComponentPrinter->LinkRemoved(this);
}

void TBasedxReportLink::SetComponent(QObject *AComponent)
{
    FComponent = AComponent;
}

void TBasedxReportLink::SetComponentPrinter(TdxComponentPrinter *APrinter)
{
    if (FComponentPrinter == APrinter)
        return;
    // The old printer has to let go first, or its list and its current link would still point
    // here.
    if (FComponentPrinter)
        FComponentPrinter->LinkRemoved(this);
    FComponentPrinter = APrinter;
    // Ownership follows the printer: with a null printer the link has no parent, and whoever holds
    // it must delete it.
    setParent(APrinter);
    if (APrinter)
        APrinter->LinkAdded(this);
}

void TBasedxReportLink::ConstructReport(TdxReport &AReport)
{
    // Adds nothing, so a link that does not override this prints one page with just the page
    // texts.
    Q_UNUSED(AReport);
}

void TBasedxReportLink::RebuildReport()
{
    FReport->Clear(); // the old report goes before the new one is built
    auto report = std::make_unique<TdxReport>();
    // Built in an object of its own: if this throws, FReport is still the emptied report and not a
    // half-built one or null.
    ConstructReport(*report);
    FReport = std::move(report);
}

TdxRenderOptions TBasedxReportLink::RenderOptions() const
{
    TdxRenderOptions options;
    options.ShrinkToPageWidth = FShrinkToPageWidth;
    options.PageHeaderTexts = dxHFFunctionLibrary().Texts();
    options.Background = FPageBackground;
    return options;
}

QString TBasedxReportLink::ReportTitle() const
{
    // A document "list.v2.txt" gives the title "list.v2", as only the last suffix is dropped.
    // Without a document the component's object name is used.
    if (!FDocumentFileName.isEmpty())
        return QFileInfo(FDocumentFileName).completeBaseName();
    return FComponent ? FComponent->objectName() : QString();
}

QString TBasedxReportLink::ProposedPdfFileName() const
{
    if (FDocumentFileName.isEmpty())
        return QString();
    const QFileInfo document(FDocumentFileName);
    // The PDF is proposed beside the document: "/data/list.v2.txt" gives "/data/list.v2.pdf".
    return document.absoluteDir().filePath(document.completeBaseName() + QStringLiteral(".pdf"));
}

void TBasedxReportLink::PreparePrinter(QPrinter &APrinter) const
{
    // Without full page the device's width and height cover only the area inside the margins,
    // which is what the renderer takes as its body.
    APrinter.setFullPage(false);
    APrinter.setPageLayout(FPageLayout);
    // the PDF's title and the print job's name
    APrinter.setDocName(ReportTitle());
}

void TBasedxReportLink::ProposeOutputFile(QPrinter &APrinter) const
{
    const QString proposed = ProposedPdfFileName();
    if (proposed.isEmpty())
        return;
    // the file Qt's print dialog offers for a print to a file; the printer
    // it selects stays the system's default when there is one
    APrinter.setOutputFileName(proposed);
    // A file name that ends in .pdf switches the printer to PDF output, so the native format has
    // to be set again after the name.
    APrinter.setOutputFormat(QPrinter::NativeFormat);
}

int TBasedxReportLink::RenderTo(QPagedPaintDevice *ADevice)
{
    // The report is built anew for each output, so it shows the component's present data.
    RebuildReport();
    TdxReportRenderer renderer(*FReport, RenderOptions());
    return renderer.Render(ADevice);
}

bool TBasedxReportLink::Print(QWidget *AParent)
{
    QPrinter printer(QPrinter::HighResolution);
    PreparePrinter(printer);
    ProposeOutputFile(printer);
    QPrintDialog dialog(&printer, AParent);
    // On cancel nothing has been built or painted yet; false tells this apart from a finished
    // print.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    RenderTo(&printer);
    return true;
}

void TBasedxReportLink::Preview(QWidget *AParent)
{
    // Built once for the window: the repaints below render this report again without asking the
    // component for its data.
    RebuildReport();
    // Declared before the dialog, so it is destroyed after it.
    QPrinter printer(QPrinter::HighResolution);
    PreparePrinter(printer);
    TdxPrintPreviewDialog dialog(&printer, AParent);
    // Taken once, so the header texts stay the same through all repaints of this preview.
    const TdxRenderOptions options = RenderOptions();
    connect(&dialog, &TdxPrintPreviewDialog::paintRequested, &dialog, [this, &options](QPrinter *APrinter) {
        // The report is looked up through FReport at each repaint, because printing from the
        // preview replaces the object it points to.
        TdxReportRenderer renderer(*FReport, options);
        try {
            renderer.Render(APrinter);
        } catch (const EdxPrintError &) {
            // the preview shows what could be painted
        }
    });
    // printing from the preview is printing: the print dialog, then the
    // report built anew on the printer chosen; the preview stays open
    connect(&dialog, &TdxPrintPreviewDialog::printRequested, &dialog, [this, &dialog] {
        try {
            // No exception may pass through the event loop that delivered the signal, so errors of
            // printing are shown here.
            Print(&dialog);
        } catch (...) {
            ApplicationHandleException();
        }
    });
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.exec();
}

bool TBasedxReportLink::ExportToPDF(QWidget *AParent)
{
    // Goes to the query as the proposal and comes back as the user's choice.
    QString fileName = ProposedPdfFileName();
    const TdxPSPdfFileNameQuery &query = dxPSPdfFileNameQuery();
    if (!query || !query(AParent, fileName) || fileName.isEmpty())
        return false;
    // "list" becomes "list.pdf"; a name that already has a suffix is kept as it is.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".pdf");
    ExportToPDFFile(fileName);
    return true;
}

int TBasedxReportLink::ExportToPDFFile(const QString &AFileName)
{
    // The PDF is written into the temporary file of a replacement of the
    // target, which a target that cannot be replaced (read-only, no regular
    // file, a folder that takes no file) refuses before anything is written.
    std::unique_ptr<TFileReplacement> target;
    try {
        target = std::make_unique<TFileReplacement>(AFileName);
    } catch (const EFileError &e) {
        // The message names the file the user chose, not the temporary one.
        throw EdxPrintError(FileErrorText(AFileName, e.Reason()));
    }
    const QString temporaryName = target->TemporaryPath();

    // Built only once the target has been accepted, so a refused target costs no work.
    RebuildReport();
    int pages = 0;
    {
        // The inner block destroys the printer before the file is checked, so nothing still holds
        // it open.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFileName(temporaryName);
        // Set explicitly, so that the suffix of the temporary name does not decide the format.
        printer.setOutputFormat(QPrinter::PdfFormat);
        PreparePrinter(printer);
        TdxReportRenderer renderer(*FReport, RenderOptions());
        pages = renderer.Render(&printer);
    }
    if (!IsWholePdf(temporaryName))
        throw EdxPrintError(FileErrorText(AFileName, ShortPdfReason(temporaryName, target->Folder())));
    try {
        // Reached only with a whole PDF; an error before this point leaves the function without
        // the replacement being committed.
        target->Commit();
    } catch (const EFileError &e) {
        throw EdxPrintError(FileErrorText(AFileName, e.Reason()));
    }
    return pages;
}

// ---------------------------------------------------------------------------
// The component printer

TdxComponentPrinter::TdxComponentPrinter(QObject *AOwner) : QObject(AOwner) {}

TdxComponentPrinter::~TdxComponentPrinter()
{
    // The links are deleted here and not left to QObject, whose destructor would delete them after
    // the list is gone while they still tried to leave it. The list is emptied first, and each
    // link's pointer cleared, so no link calls back during the loop.
    std::vector<TBasedxReportLink *> links;
    links.swap(FLinks);
    for (TBasedxReportLink *link : links) {
        link->FComponentPrinter = nullptr;
        delete link;
    }
}

void TdxComponentPrinter::LinkAdded(TBasedxReportLink *ALink)
{
    // The check keeps a link from standing in the list twice, which would make the destructor
    // delete it twice.
    if (std::find(FLinks.begin(), FLinks.end(), ALink) == FLinks.end())
        FLinks.push_back(ALink);
}

void TdxComponentPrinter::LinkRemoved(TBasedxReportLink *ALink)
{
    FLinks.erase(std::remove(FLinks.begin(), FLinks.end(), ALink), FLinks.end());
    // Otherwise the printer would keep a pointer to a link that is gone or belongs to another
    // printer.
    if (FCurrentLink == ALink)
        FCurrentLink = nullptr;
}

TBasedxReportLink *TdxComponentPrinter::AddLink(const QMetaObject *ALinkClass)
{
    if (!ALinkClass || !ALinkClass->inherits(&TBasedxReportLink::staticMetaObject))
        throw EdxPrintError(QStringLiteral("Neplatná třída tiskové sestavy."));
    // Works only for a class with an invokable constructor that takes a QObject parent; for others
    // the result is null and the test below throws. The link is created without an owner and gets
    // the printer as its parent once its class is confirmed.
    QObject *object = ALinkClass->newInstance(Q_ARG(QObject *, nullptr));
    auto *link = qobject_cast<TBasedxReportLink *>(object);
    if (!link) {
        delete object;
        throw EdxPrintError(QStringLiteral("Neplatná třída tiskové sestavy."));
    }
    link->SetComponentPrinter(this);
    return link;
}

TBasedxReportLink *TdxComponentPrinter::FindLinkOfClass(const QMetaObject *ALinkClass) const
{
    for (TBasedxReportLink *link : FLinks)
        if (link->metaObject() == ALinkClass)
            return link;
    return nullptr;
}

void TdxComponentPrinter::SetCurrentLink(TBasedxReportLink *ALink)
{
    // A link of another printer is ignored and the current one stays; null clears the choice.
    if (ALink && ALink->ComponentPrinter() != this)
        return;
    FCurrentLink = ALink;
}

TBasedxReportLink *TdxComponentPrinter::CheckedCurrentLink() const
{
    // Print(), Preview() and ExportToPDF() get their link through here, so a missing choice ends
    // in a message and not in a null pointer.
    if (!FCurrentLink)
        throw EdxPrintError(QStringLiteral("Není vybrána tisková sestava."));
    return FCurrentLink;
}

bool TdxComponentPrinter::Print(QWidget *AParent)
{
    return CheckedCurrentLink()->Print(AParent);
}

void TdxComponentPrinter::Preview(QWidget *AParent)
{
    CheckedCurrentLink()->Preview(AParent);
}

bool TdxComponentPrinter::ExportToPDF(QWidget *AParent)
{
    return CheckedCurrentLink()->ExportToPDF(AParent);
}

// ---------------------------------------------------------------------------
// The registry

namespace {

struct TLinkRegistration {
    const QMetaObject *LinkClass;
    const QMetaObject *ComponentClass;
};

std::vector<TLinkRegistration> &LinkRegistry()
{
    // Created on first use, so links can be registered from static initialisers in any order.
    static std::vector<TLinkRegistration> registry;
    return registry;
}

bool SameClass(const QMetaObject *A, const QMetaObject *B)
{
    // Names are compared as well because one class can have more than one meta-object when several
    // libraries contain it. A null matches only another null.
    return A == B || (A && B && qstrcmp(A->className(), B->className()) == 0);
}

} // namespace

void dxPSRegisterReportLink(const QMetaObject *ALinkClass, const QMetaObject *AComponentClass)
{
    if (!ALinkClass || !AComponentClass)
        return;
    auto &registry = LinkRegistry();
    // A component class has at most one link class: registering it again replaces the earlier
    // entry.
    registry.erase(std::remove_if(registry.begin(), registry.end(),
                                  [&](const TLinkRegistration &r) { return SameClass(r.ComponentClass, AComponentClass); }),
                   registry.end());
    registry.push_back({ALinkClass, AComponentClass});
}

void dxPSUnregisterReportLink(const QMetaObject *ALinkClass)
{
    auto &registry = LinkRegistry();
    // One link class may serve several component classes; all its entries go. A null class matches
    // none of them.
    registry.erase(std::remove_if(registry.begin(), registry.end(),
                                  [&](const TLinkRegistration &r) { return SameClass(r.LinkClass, ALinkClass); }),
                   registry.end());
}

const QMetaObject *dxPSFindReportLinkClass(const QObject *AComponent)
{
    if (!AComponent)
        return nullptr;
    const auto &registry = LinkRegistry();
    // The search climbs from the component's own class to its base classes, so the closest
    // registration wins: a derived class without an entry uses that of its parent.
    for (const QMetaObject *mo = AComponent->metaObject(); mo; mo = mo->superClass())
        for (const TLinkRegistration &r : registry)
            if (SameClass(r.ComponentClass, mo))
                return r.LinkClass;
    return nullptr;
}

// ---------------------------------------------------------------------------
// The PDF file name

namespace {

bool DefaultPdfFileNameQuery(QWidget *AParent, QString &AFileName)
{
    QFileDialog dialog(AParent, QString(), AFileName, QStringLiteral("Dokument PDF (*.pdf)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    // The name is overwritten only after acceptance, so a cancelled dialog leaves the caller's
    // proposal unchanged.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    AFileName = dialog.selectedFiles().constFirst();
    return true;
}

TdxPSPdfFileNameQuery &PdfFileNameQuery()
{
    static TdxPSPdfFileNameQuery query = DefaultPdfFileNameQuery;
    return query;
}

} // namespace

void SetdxPSPdfFileNameQuery(const TdxPSPdfFileNameQuery &AQuery)
{
    // An empty query restores the default dialog, so there is one to call in either case.
    PdfFileNameQuery() = AQuery ? AQuery : TdxPSPdfFileNameQuery(DefaultPdfFileNameQuery);
}

const TdxPSPdfFileNameQuery &dxPSPdfFileNameQuery()
{
    // The reference is to the stored query itself, so a later SetdxPSPdfFileNameQuery() changes
    // what a holder of it calls.
    return PdfFileNameQuery();
}
