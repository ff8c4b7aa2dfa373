// The grid's report link: the first level's table view as a printed report,
// with its headers, group rows, data rows and footer as the screen shows them.

#include "cxGridReportLink.h"

#include "cxCellText.h"
#include "cxGrid.h"
#include "cxGridSite.h"
#include "cxGridTableView.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHash>
#include <algorithm>
#include <climits>

namespace {

// The "Tisk" look.
const QColor kHeaderColor(0xD9, 0xD9, 0xD9);
const QColor kHeaderLine(0x80, 0x80, 0x80);
const QColor kGridLine(0xA0, 0xA0, 0xA0);

// Both helpers yield a single axis of Qt::Alignment, so callers combine a horizontal and a
// vertical value with | before passing it to Item().
Qt::Alignment Horz(Cx::TAlignment A)
{
    return Cx::HorzAlignment(A);
}

// Anything other than top or bottom falls back to vertical centring.
Qt::Alignment Vert(Cx::TcxAlignmentVert A)
{
    return A == Cx::vaTop ? Qt::AlignTop : (A == Cx::vaBottom ? Qt::AlignBottom : Qt::AlignVCenter);
}

// A cell owns just its right and bottom lines, so neighbouring cells don't draw the line between
// them twice. Settings other than the three listed give 0, no borders at all.
quint8 GridLineSides(Cx::TcxGridLines ALines)
{
    switch (ALines) {
    case Cx::glBoth: return csRight | csBottom;
    case Cx::glHorizontal: return csBottom;
    case Cx::glVertical: return csRight;
    default: return 0;
    }
}

// Builds the report of one view.
class TGridReportBuilder {
public:
    // Keeps the view and the report by reference and does no work yet; both must outlive the
    // Build() call, which fills the report in place.
    TGridReportBuilder(TcxCustomGridTableView *AView, TdxReport &AReport) : V(AView), R(AReport) {}

    void Build()
    {
        R.Data = V;
        // Must run before the other steps: OV is null until then, and the styles, heights, Spans
        // and R.Width they read are set here.
        Prepare();
        BuildHeaders();
        const TcxGridDataController *dc = V->DataController();
        const int rows = dc->RowCount();
        // An upper bound, since a row that is neither a group nor tied to a record (RecordIndex
        // below 0) is skipped in the loop.
        R.Rows.reserve(size_t(rows));
        for (int i = 0; i < rows; ++i) {
            const TcxRowInfo info = dc->GetRowInfo(i);
            if (info.IsGroup)
                AddGroupRow(info);
            else if (info.RecordIndex >= 0)
                AddDataRow(info);
        }
        BuildFooter();
    }

private:
    TcxCustomGridTableView *V;
    TdxReport &R;
    const TcxGridTableOptionsView *OV = nullptr;
    // Horizontal extent of each printed column, left to right, with Right exclusive (the width is
    // Right - Left). Prepare() shifts them so the first column starts at GroupIndent.
    std::vector<TcxColumnSpan> Spans;
    int LevelIndent = 16;
    int GroupIndent = 0;
    int DataHeight = 0, GroupHeight = 0, HeaderHeight = 0, BandHeight = 0, FooterHeight = 0;
    int PreviewLineHeight = 0;
    int HeaderStyle = 0, ContentStyle = 0, GroupStyle = 0, PreviewStyle = 0, FooterStyle = 0, FooterRowStyle = 0;
    QFont ContentFont;
    // Keyed by QFont::key(), so columns whose own styles use the same font share one report style.
    QHash<QString, int> FontStyles; // content styles by font
    // Runs parallel to Spans: entry i is the style for the cells of Spans[i], so the two must be
    // filled together and in the same order.
    std::vector<int> ColumnStyles;  // by span
    bool HeaderMultiline = false;

    // A style that exists but sets no font counts as no style, and the caller's default is used.
    QFont FontOf(TcxGridTableViewStyles::TElement AElement, const QFont &ADefault) const
    {
        const TcxStyle *style = V->Styles()->Effective(AElement);
        return style && style->HasFont() ? style->Font() : ADefault;
    }

    // Registers the combination with the report and returns the number that items later carry in
    // their Style field.
    int Style(const QFont &AFont, const QColor &AColor, const QColor &ALine, quint8 ABorders)
    {
        TdxReportStyle s;
        s.Font = AFont;
        s.Color = AColor;
        s.LineColor = ALine;
        s.Borders = ABorders;
        return R.AddStyle(s);
    }

    // Just the font of a column's own style is taken over; its cells keep the unset colour and the
    // grid lines of the common content style. A column without its own font uses ContentStyle
    // directly.
    int ContentStyleOf(const TcxGridColumn *AColumn)
    {
        const TcxStyle *own = AColumn->Styles()->Content();
        if (!own || !own->HasFont())
            return ContentStyle;
        const QString key = own->Font().key();
        auto it = FontStyles.constFind(key);
        if (it != FontStyles.constEnd())
            return *it;
        const int style = Style(own->Font(), QColor(), kGridLine, GridLineSides(OV->GridLines()));
        FontStyles.insert(key, style);
        return style;
    }

    void Prepare()
    {
        OV = V->OptionsView();
        const TcxGridSite *site = V->GridSite();
        // The base font is taken from the nearest source available: the site on screen, else the
        // grid control, else the application. It decides the fallback fonts and, without a site,
        // the row heights too.
        QFont base = QApplication::font();
        if (site)
            base = site->font();
        else if (const QWidget *grid = V->Control())
            base = grid->font();
        ContentFont = FontOf(TcxGridTableViewStyles::sContent, base);
        const QFont header = FontOf(TcxGridTableViewStyles::sHeader, base);
        QFont group = FontOf(TcxGridTableViewStyles::sGroup, base);
        // Applied after the style lookup, so group rows print bold even when the group style
        // brings its own font.
        group.setBold(true);
        const QFont footer = FontOf(TcxGridTableViewStyles::sFooter, base);
        // Falls back to the content font rather than the base font, so a preview without its own
        // style follows a change of the content style.
        const QFont preview = FontOf(TcxGridTableViewStyles::sPreview, ContentFont);
        const quint8 gridSides = GridLineSides(OV->GridLines());
        ContentStyle = Style(ContentFont, QColor(), kGridLine, gridSides);
        HeaderStyle = Style(header, kHeaderColor, kHeaderLine, csAll);
        // Group and preview rows span the columns, so the vertical line is masked out: glBoth
        // leaves the bottom line, glVertical leaves none.
        GroupStyle = Style(group, QColor(), kGridLine, gridSides & csBottom);
        PreviewStyle = Style(preview, QColor(), kGridLine, gridSides & csBottom);
        FooterStyle = Style(footer, QColor(), kHeaderLine, csAll);
        FooterRowStyle = Style(footer, QColor(), kHeaderLine, csTop);

        const QFontMetrics baseMetrics(base), headerMetrics(header), footerMetrics(footer), previewMetrics(preview);
        LevelIndent = site ? site->LevelIndent() : 16;
        // Room for one indent step per grouping level, left of the first column: two grouping
        // columns at 16 give 32.
        GroupIndent = V->DataController()->GroupingItemCount() * LevelIndent;
        // With a site the row heights are those in use on screen. Without one, a positive option
        // wins, and otherwise the height follows the font: a 15 pixel font gives data rows of 21.
        DataHeight = site ? site->DataRowHeight()
                          : (OV->DataRowHeight() > 0 ? OV->DataRowHeight() : baseMetrics.height() + 6);
        GroupHeight = site ? site->GroupRowHeight()
                           : (OV->GroupRowHeight() > 0 ? OV->GroupRowHeight() : baseMetrics.height() + 8);
        HeaderHeight = OV->HeaderHeight() > 0 ? OV->HeaderHeight() : headerMetrics.height() + 8;
        // Captions wrap only if two text lines fit inside the header less 4 pixels. With a 15
        // pixel font the default height 23 leaves 19, below 30, so one line; a set height of 40
        // leaves 36 and wraps.
        HeaderMultiline = HeaderHeight - 4 >= 2 * headerMetrics.height();
        BandHeight = OV->BandHeaderHeight() > 0 ? OV->BandHeaderHeight()
                                                 : headerMetrics.height() * std::max(1, OV->BandHeaderLineCount()) + 8;
        FooterHeight = footerMetrics.height() + 10;
        PreviewLineHeight = previewMetrics.height() + 4;

        // the screen's column widths, after the indent of the grouping levels
        if (site) {
            Spans = site->ColumnSpans();
            if (!Spans.empty()) {
                // Moves the spans as a block, keeping widths and gaps. With GroupIndent 32 and a
                // first Left of 12, dx is 20 and each edge moves right by 20.
                const int dx = GroupIndent - Spans.front().Left;
                for (TcxColumnSpan &s : Spans) {
                    s.Left += dx;
                    s.Right += dx;
                }
            }
        } else {
            Spans = V->LogicalColumnSpans(GroupIndent);
        }
        // Relies on the last span being the rightmost. With no columns the width is just the
        // indent, possibly 0, which is why later code guards its widths with std::max(1, ...).
        R.Width = Spans.empty() ? GroupIndent : Spans.back().Right;
        for (const TcxColumnSpan &s : Spans)
            ColumnStyles.push_back(ContentStyleOf(s.Column));
    }

    // Bounds are relative to the top left of the item's own row. AdjustFont starts on; callers
    // that make an item multiline turn it off, as the two are used as alternatives.
    static TdxReportItem Item(const QRect &ABounds, const QString &AText, QObject *AData, Qt::Alignment AAlign,
                              int AStyle, TdxReportItemKind AKind)
    {
        TdxReportItem item;
        item.Bounds = ABounds;
        item.Text = AText;
        item.Data = AData;
        item.Align = quint16(AAlign);
        item.Style = quint16(AStyle);
        item.Kind = AKind;
        item.AdjustFont = true;
        return item;
    }

    // Adds up to two rows, bands above column captions. The band row needs a banded view with band
    // headers on; the caption row depends on the Header option alone.
    void BuildHeaders()
    {
        const auto *banded = qobject_cast<const TcxGridBandedTableView *>(V);
        if (banded && OV->BandHeaders()) {
            TdxReportRow row;
            row.Kind = TdxReportRowKind::BandHeader;
            row.Height = BandHeight;
            bool first = true;
            for (int b = 0; b < banded->Bands()->Count(); ++b) {
                TcxGridBand *band = banded->Bands()->Items(b);
                if (!band->Visible())
                    continue;
                // The reversed start values mark a band as having no columns. If no span belongs
                // to it, left stays above right and the band is skipped below.
                int left = INT_MAX, right = INT_MIN;
                for (const TcxColumnSpan &s : Spans)
                    if (banded->ColumnBand(s.Column) == band) {
                        left = std::min(left, s.Left);
                        right = std::max(right, s.Right);
                    }
                if (left > right)
                    continue;
                // The first band actually printed is stretched to the left edge so that it also
                // covers the grouping indent. Bands skipped above don't use up this role.
                if (first)
                    left = 0;
                first = false;
                row.Items.push_back(Item(QRect(left, 0, right - left, BandHeight), band->Caption(), band,
                                         Horz(band->HeaderAlignmentHorz()) | Vert(band->HeaderAlignmentVert()),
                                         HeaderStyle, TdxReportItemKind::BandHeader));
            }
            if (!row.Items.empty())
                R.HeaderRows.push_back(std::move(row));
        }
        if (!OV->Header())
            return;
        TdxReportRow row;
        row.Kind = TdxReportRowKind::Header;
        row.Height = HeaderHeight;
        // A blank header cell fills the strip over the grouping indent. Its Data is null, which
        // sets it apart from the column headers.
        if (GroupIndent > 0)
            row.Items.push_back(Item(QRect(0, 0, GroupIndent, HeaderHeight), QString(), nullptr, Qt::AlignLeft,
                                     HeaderStyle, TdxReportItemKind::Header));
        for (const TcxColumnSpan &s : Spans) {
            TdxReportItem item = Item(QRect(s.Left, 0, s.Right - s.Left, HeaderHeight),
                                      s.Column->Options()->ShowCaption() ? s.Column->Caption() : QString(), s.Column,
                                      Horz(s.Column->HeaderAlignmentHorz()) | Vert(s.Column->HeaderAlignmentVert()),
                                      HeaderStyle, TdxReportItemKind::Header);
            item.Multiline = HeaderMultiline;
            item.AdjustFont = !HeaderMultiline;
            row.Items.push_back(std::move(item));
        }
        R.HeaderRows.push_back(std::move(row));
    }

    static TdxReportRow NewRow(TdxReportRowKind AKind, int AHeight, const TcxRowInfo &AInfo)
    {
        TdxReportRow row;
        row.Kind = AKind;
        row.Height = AHeight;
        row.Level = AInfo.Level;
        row.RecordIndex = AInfo.RecordIndex;
        return row;
    }

    void AddGroupRow(const TcxRowInfo &AInfo)
    {
        TdxReportRow row = NewRow(TdxReportRowKind::Group, GroupHeight, AInfo);
        row.GroupIndex = AInfo.GroupIndex;
        // The caption is indented one step more than its level: at 16 per step, level 1 in a
        // report 100 wide starts at 32 and is 68 wide. The clamp keeps the start inside narrow
        // reports, and a width of 0 gives left 0 and width 1.
        const int left = std::min((AInfo.Level + 1) * LevelIndent, std::max(0, R.Width - 1));
        row.Items.push_back(Item(QRect(left, 0, std::max(1, R.Width - left), GroupHeight),
                                 V->GroupRowCaption(AInfo.GroupIndex), nullptr, Qt::AlignLeft | Qt::AlignVCenter,
                                 GroupStyle, TdxReportItemKind::Caption));
        R.Rows.push_back(std::move(row));
    }

    // Emits one item per span, in span order, and a preview item last if the view shows one. The
    // preview belongs to the same report row and does not get a row of its own.
    void AddDataRow(const TcxRowInfo &AInfo)
    {
        TdxReportRow row = NewRow(TdxReportRowKind::Data, DataHeight, AInfo);
        const bool wrap = OV->CellAutoHeight();
        // A negative setting is treated as 0; the upper clamp below keeps large values from
        // wrapping when narrowed to 16 bits.
        const int maxLines = std::max(0, OV->CellTextMaxLineCount());
        row.Items.reserve(Spans.size() + 1);
        for (size_t i = 0; i < Spans.size(); ++i) {
            const TcxColumnSpan &s = Spans[i];
            const QRect bounds(s.Left, 0, s.Right - s.Left, DataHeight);
            if (s.Column->EditKind() == Cx::ekCheckBox) {
                TdxReportItem item = Item(bounds, QString(), s.Column, Qt::AlignCenter, ColumnStyles[i],
                                          TdxReportItemKind::CheckBox);
                // The item stores just checked or not: state 1 becomes 1, and any other state
                // becomes 0. The cell has no text.
                const int state = s.Column->EffectiveProperties()->CheckState(V->CellValue(AInfo.RecordIndex, s.Column));
                item.CheckState = quint8(state == 1 ? 1 : 0);
                row.Items.push_back(std::move(item));
                continue;
            }
            TdxReportItem item = Item(bounds, V->CellText(AInfo.RecordIndex, s.Column), s.Column,
                                      Horz(s.Column->CellAlignment()) | (wrap ? Qt::AlignTop : Qt::AlignVCenter),
                                      ColumnStyles[i], TdxReportItemKind::Text);
            item.Number = Cx::IsNumericField(s.Column->Field());
            // Numbers stay on one line even when cells wrap, and so keep AdjustFont on. They are
            // still aligned to the top, level with the first line of wrapped neighbours.
            item.Multiline = wrap && !item.Number;
            item.AdjustFont = !item.Multiline;
            item.MaxLineCount = quint16(std::min(maxLines, 0xFFFF));
            row.Items.push_back(std::move(item));
        }
        const TcxGridPreview *preview = V->Preview();
        if (preview->Visible() && preview->Column()) {
            const int left = GroupIndent + preview->LeftIndent();
            const int right = R.Width - preview->RightIndent();
            // Placed directly below the cells, starting at DataHeight, and the row grows to match:
            // a data height of 21 and a preview line of 19 make a row of 40. Indents that leave no
            // room still give a width of 1.
            TdxReportItem item = Item(QRect(left, DataHeight, std::max(1, right - left), PreviewLineHeight),
                                      V->CellText(AInfo.RecordIndex, preview->Column()), preview->Column(),
                                      Qt::AlignLeft | Qt::AlignTop, PreviewStyle, TdxReportItemKind::Preview);
            item.Multiline = true;
            item.AdjustFont = false;
            item.MaxLineCount = quint16(std::clamp(preview->MaxLineCount(), 0, 0xFFFF));
            row.Items.push_back(std::move(item));
            row.Height += PreviewLineHeight;
        }
        R.Rows.push_back(std::move(row));
    }

    void BuildFooter()
    {
        if (!OV->Footer())
            return;
        const TcxGridDataController *dc = V->DataController();
        TdxReportRow row;
        row.Kind = TdxReportRowKind::Footer;
        row.Height = FooterHeight;
        // A full-width empty item comes first and carries the line along the top of the footer;
        // the summary boxes follow it in the list.
        row.Items.push_back(Item(QRect(0, 0, std::max(1, R.Width), FooterHeight), QString(), nullptr, Qt::AlignLeft,
                                 FooterRowStyle, TdxReportItemKind::Text));
        for (const TcxColumnSpan &s : Spans) {
            // A column can have several summaries; they share one box, joined by spaces. A column
            // with none gets no box.
            const std::vector<int> items = V->FooterSummaryIndexesOf(s.Column);
            if (items.empty())
                continue;
            QStringList texts;
            for (int i : items)
                texts << dc->FooterSummaryText(i);
            // Inset by 2 pixels above and below: a footer 25 high holds boxes 21 high.
            TdxReportItem item = Item(QRect(s.Left, 2, s.Right - s.Left, FooterHeight - 4),
                                      texts.join(QLatin1Char(' ')), s.Column,
                                      Horz(s.Column->FooterAlignmentHorz()) | Qt::AlignVCenter, FooterStyle,
                                      TdxReportItemKind::FooterSummary);
            item.Number = true;
            row.Items.push_back(std::move(item));
        }
        R.FooterRows.push_back(std::move(row));
    }
};

} // namespace

TdxGridReportLink::TdxGridReportLink(QObject *AOwner) : TBasedxReportLink(AOwner) {}

// Looks at the first level only. The result is nullptr when the component is not a grid, has no
// levels, or its first view is not a table view, such as a layout view.
TcxCustomGridTableView *TdxGridReportLink::GridView() const
{
    const auto *grid = qobject_cast<const TcxGrid *>(Component());
    if (!grid || grid->LevelCount() == 0)
        return nullptr;
    return qobject_cast<TcxCustomGridTableView *>(grid->Levels(0)->GridView());
}

// Without a table view the report is left exactly as it was passed in.
void TdxGridReportLink::ConstructReport(TdxReport &AReport)
{
    TcxCustomGridTableView *view = GridView();
    if (!view)
        return;
    TGridReportBuilder(view, AReport).Build();
}

// The result points into AReport, so it is valid only while the header rows stay unchanged. It is
// nullptr for a column that has no header item, for instance when headers are off.
const TdxReportItem *TdxGridReportLink::ColumnHeaderItem(const TdxReport &AReport, const TcxGridColumn *AColumn)
{
    // Needed because the blank cell over the grouping indent has null Data and would otherwise
    // match a null column.
    if (!AColumn)
        return nullptr;
    for (const TdxReportRow &row : AReport.HeaderRows) {
        // Band rows come first in the list and hold bands in Data, so they are passed over.
        if (row.Kind != TdxReportRowKind::Header)
            continue;
        for (const TdxReportItem &item : row.Items)
            if (item.Data == AColumn)
                return &item;
    }
    return nullptr;
}

// Searches from the end, so the last caption wins if a row holds several. The pointer allows
// changes in place, but adding items to the row may invalidate it; rows without a caption, such as
// data rows, give nullptr.
TdxReportItem *TdxGridReportLink::CaptionItem(TdxReportRow &ARow)
{
    for (auto it = ARow.Items.rbegin(); it != ARow.Items.rend(); ++it)
        if (it->Kind == TdxReportItemKind::Caption)
            return &*it;
    return nullptr;
}
