// The widget of a table view: layout, painting, hit tests, mouse and keyboard
// of the find panel, headers, filter row, rows and footer, and in-place editing.

#include "cxGridSite.h"

#include "cxCellText.h"

#include "RtlApplication.h"
#include "RtlFormatSettings.h"
#include "cxDataSourceModel.h"
#include "uDAFields.h"
#include "uDAMemDataTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QHash>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextCursor>
#include <QRegularExpression>
#include <QToolTip>
#include <QWidgetAction>
#include <algorithm>
#include <cmath>

namespace {

Qt::Alignment VertAlign(Cx::TcxAlignmentVert A)
{
    switch (A) {
    case Cx::vaTop: return Qt::AlignTop;
    case Cx::vaBottom: return Qt::AlignBottom;
    default: return Qt::AlignVCenter;
    }
}

// One line: line breaks and tabs become spaces.
QString OneLine(QString AText)
{
    // Each character is replaced in place, so the text keeps its length; a CR LF pair, for
    // instance, becomes two spaces.
    for (QChar &c : AText)
        if (c == u'\r' || c == u'\n' || c == u'\t')
            c = u' ';
    return AText;
}

// A menu of switches that stays open while the user ticks them (a click, or
// Space or Enter on an item), until he clicks elsewhere or presses Esc.
class TCheckListMenu : public QMenu {
public:
    using QMenu::QMenu;

protected:
    // A toggled item is not passed on to QMenu, whose own handling would trigger the action a
    // second time and close the menu. Releases that Toggle declines keep the normal behaviour,
    // closing included.
    void mouseReleaseEvent(QMouseEvent *AEvent) override
    {
        if (Toggle(actionAt(AEvent->position().toPoint())))
            return;
        QMenu::mouseReleaseEvent(AEvent);
    }
    void keyPressEvent(QKeyEvent *AEvent) override
    {
        // The item is the highlighted one, activeAction(), since a key carries no position. Space
        // and both Enter keys fall through to QMenu when the highlighted item is not a plain
        // switch.
        const int key = AEvent->key();
        if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && Toggle(activeAction()))
            return;
        QMenu::keyPressEvent(AEvent);
    }

private:
    // Returns true when the item was triggered here. A missing item, a disabled one, one without a
    // check mark and one that opens a submenu are left to QMenu. trigger() flips the check mark
    // and runs the connected handlers at once, while the menu is still open.
    static bool Toggle(QAction *AAction)
    {
        if (!AAction || !AAction->isEnabled() || !AAction->isCheckable() || AAction->menu())
            return false;
        AAction->trigger();
        return true;
    }
};

// A cell's text as its hint shows it: the lines and the width of the screen
// the hint comes up on.
QString HintText(const QString &AText, const QPoint &AGlobalPos)
{
    // screenAt() gives null for a point that lies on no screen, so the primary screen stands in
    // for it, and a fixed 1024 x 768 area if there is none at all.
    const QScreen *screen = QGuiApplication::screenAt(AGlobalPos);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QFontMetrics fm(QToolTip::font());
    // The hint keeps 20 pixels clear of the screen's width. The lower bounds, 100 pixels and one
    // line, keep the sizes usable on a very small screen area.
    return Cx::ShownBlockText(AText, std::max(100, area.width() - 20), std::max(1, Cx::ShownLineCount(area.height(), fm)),
                              fm);
}

// A value as a menu shows it: one line, ending with an ellipsis where it
// would pass half the screen.
QString MenuLine(const QMenu &AMenu, const QString &AValue)
{
    const QScreen *screen = AMenu.screen();
    // Half the available width, at least 100 pixels: a screen 1920 wide gives 960, and the
    // fallback of 1024 gives 512.
    const int width = std::max(100, (screen ? screen->availableGeometry().width() : 1024) / 2);
    const QFontMetrics fm = AMenu.fontMetrics();
    // Line breaks are turned into spaces before the text is elided, because the elision measures a
    // single line.
    return fm.elidedText(OneLine(Cx::ShownLineText(AValue, width, fm)), Qt::ElideRight, width);
}

} // namespace

// Returns the text the user sees for an internal key. The table is built at the first call, and an
// unknown key gives an empty string, not an error. The "%1" of InvalidNumber is filled in by the
// caller, as CommitEditor does.
QString TcxGridSite::Text(const char *AKey)
{
    static const QHash<QString, QString> texts = {
        {QStringLiteral("Find"), QStringLiteral("Hledat...")},
        {QStringLiteral("All"), QStringLiteral("(Vše)")},
        {QStringLiteral("GroupByBox"), QStringLiteral("Přetáhněte sem záhlaví sloupce pro seskupení podle tohoto sloupce")},
        {QStringLiteral("Columns"), QStringLiteral("Sloupce")},
        {QStringLiteral("Bands"), QStringLiteral("Skupiny")},
        {QStringLiteral("InvalidNumber"), QStringLiteral("Neplatná číselná hodnota: \"%1\"")},
        {QStringLiteral("Blanks"), QStringLiteral("(Prázdné)")},
    };
    return texts.value(QString::fromLatin1(AKey));
}

// Ties the site to its view and turns the data controller's signals into the least work each one
// needs: a changed number of rows lays everything out again, a changed record or edit state
// measures the shown rows again, and changed summaries or selection just repaint. The connections
// have the site as their context, so they end with it.
TcxGridSite::TcxGridSite(TcxCustomGridTableView *AView, QWidget *AParent)
    : QAbstractScrollArea(AParent), FView(AView)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Moves are needed with no button pressed as well: mouseMoveEvent sets the resize cursor, and
    // PaintHeaders shows the filter button under the mouse.
    viewport()->setMouseTracking(true);
    // Paint fills the whole viewport itself, so a fill by Qt beforehand would be wasted.
    viewport()->setAutoFillBackground(false);
    setFrameShape(QFrame::StyledPanel);
    // The vertical scroll bar counts rows, not pixels, so one step is one row.
    verticalScrollBar()->setSingleStep(1);
    FView->SetGridSite(this);
    connect(FView, &TcxCustomGridTableView::LayoutChanged, this, &TcxGridSite::ViewLayoutChanged);
    TcxGridDataController *dc = FView->DataController();
    connect(dc, &TcxGridDataController::LayoutRebuilt, this, &TcxGridSite::DataLayoutRebuilt);
    connect(dc, &TcxGridDataController::RowsInserted, this, [this] { ViewLayoutChanged(); });
    connect(dc, &TcxGridDataController::RowsRemoved, this, [this] { ViewLayoutChanged(); });
    // A new value can change a row's height when cells wrap or a preview is shown, so the cached
    // geometry is dropped along with the repaint.
    connect(dc, &TcxGridDataController::RecordChanged, this, [this] {
        FRowsValid = false;
        viewport()->update();
    });
    connect(dc, &TcxGridDataController::SummariesChanged, this, [this] { viewport()->update(); });
    connect(dc, &TcxGridDataController::SelectionChanged, this, [this] { viewport()->update(); });
    connect(dc, &TcxGridDataController::EditStateChanged, this, [this] {
        FRowsValid = false;
        viewport()->update();
    });
    // The open editor belongs to a cell of the row being left, so it is closed without storing its
    // text. FocusCell stores the text before it moves the focus, so this covers moves that come
    // from elsewhere. During a commit the editor is left alone, because storing a value can itself
    // move the focus.
    connect(dc, &TcxGridDataController::FocusedRowChanged, this, [this](int, int ARow) {
        if (FEditor && !FCommitting)
            HideEditor(false);
        MakeRowVisible(ARow);
        viewport()->update();
    });
    // The timer is restarted at each change of the find text, so the search runs once, 250 ms
    // after the last change, and not for every letter.
    FFindTimer.setSingleShot(true);
    FFindTimer.setInterval(250);
    connect(&FFindTimer, &QTimer::timeout, this, [this] {
        // An exception must not pass through Qt's event loop, so a slot that can raise hands it to
        // the application's handler.
        try {
            FView->DataController()->SetFindText(FFindEdit ? FFindEdit->text() : QString());
        } catch (...) {
            ApplicationHandleException();
        }
    });
    // After 1.5 seconds without typing the collected text is dropped, and the next letter starts a
    // new incremental search.
    FIncSearchTimer.setSingleShot(true);
    FIncSearchTimer.setInterval(1500);
    connect(&FIncSearchTimer, &QTimer::timeout, this, [this] { FIncSearchText.clear(); });
    UpdateLayout();
}

// The view is released only if it still points to this site; another site may have been registered
// since, and that link must stay.
TcxGridSite::~TcxGridSite()
{
    if (FView && FView->GridSite() == this)
        FView->SetGridSite(nullptr);
}

// --- layout -------------------------------------------------------------------

int TcxGridSite::DataRowHeight() const
{
    // A height of zero or less means it follows the font: a font 15 pixels high gives rows of 21.
    // MeasureRow uses the result as the minimum of a data row, and the filter row takes it as its
    // height.
    const int h = FView->OptionsView()->DataRowHeight();
    return h > 0 ? h : fontMetrics().height() + 6;
}

int TcxGridSite::GroupRowHeight() const
{
    // The same rule as for data rows, with two more pixels: a font 15 pixels high gives 23. Group
    // rows have this one height and do not grow with their text.
    const int h = FView->OptionsView()->GroupRowHeight();
    return h > 0 ? h : fontMetrics().height() + 8;
}

void TcxGridSite::ViewLayoutChanged()
{
    UpdateLayout();
    viewport()->update();
}

// After a rebuild a row index may stand for another record, so an open editor is discarded unless
// its own commit caused the rebuild. The new layout has to exist before the focused row is
// scrolled into view, because the scrolling measures rows with it.
void TcxGridSite::DataLayoutRebuilt()
{
    if (FEditor && !FCommitting)
        HideEditor(false);
    UpdateLayout();
    MakeRowVisible(FView->DataController()->FocusedRowIndex());
    viewport()->update();
}

// Builds the geometry in a local TLayout and then replaces FLayout in one step. The order matters:
// the bands are measured from the laid-out columns, and the stacking looks at the bands.
// PlaceFindEdit and UpdateScrollBars read FLayout, so they come after the move.
void TcxGridSite::UpdateLayout()
{
    const TcxGridTableOptionsView *ov = FView->OptionsView();
    const TcxGridTableOptionsCustomize *oc = FView->OptionsCustomize();
    TLayout L;
    L.Width = viewport()->width();
    const bool quick = oc->ColumnsQuickCustomization() || oc->BandsQuickCustomization();
    // The quick customization button sits in the header cell of the indicator, so the indicator is
    // laid out for it even when the view has it switched off, and is then at least 16 pixels wide.
    // With IndicatorWidth 12 the result is 16 with the button and 12 without it.
    L.IndicatorWidth = (ov->Indicator() || quick) ? std::max(ov->IndicatorWidth(), quick ? 16 : 8) : 0;
    L.GroupIndent = FView->DataController()->GroupingItemCount() * FLevelIndent;
    LayOutColumns(L);
    LayOutBands(L);
    StackAreas(L);
    FLayout = std::move(L);
    FRowsValid = false;
    PlaceFindEdit();
    UpdateScrollBars();
}

// The visible columns side by side after the indicator and the group indent,
// at their widths, scaled to the width with ColumnAutoWidth.
void TcxGridSite::LayOutColumns(TLayout &L) const
{
    const std::vector<TcxGridColumn *> visible = FView->VisibleColumns();
    std::vector<int> widths;
    int total = 0;
    for (const TcxGridColumn *c : visible) {
        widths.push_back(c->Width());
        total += c->Width();
    }
    const int available = L.Width - L.IndicatorWidth - L.GroupIndent;
    // Widths of 100, 200 and 100 in a space of 600 become 150, 300 and 150. The last column takes
    // what is left, so rounding down leaves no gap at the right edge. MinWidth wins over the fit,
    // so the columns together can still be wider than the view and scroll.
    if (FView->OptionsView()->ColumnAutoWidth() && total > 0 && available > 0) {
        int used = 0;
        for (size_t i = 0; i < widths.size(); ++i) {
            widths[i] = i + 1 == widths.size() ? std::max(visible[i]->MinWidth(), available - used)
                                               : std::max(visible[i]->MinWidth(), int(double(widths[i]) * available / total));
            used += widths[i];
        }
    }
    // The positions are those of the unscrolled content. Painting and hit tests subtract ScrollX()
    // themselves, so a horizontal scroll needs no new layout.
    int x = L.IndicatorWidth + L.GroupIndent;
    for (size_t i = 0; i < visible.size(); ++i) {
        L.Columns.push_back({visible[i], x, x + widths[i]});
        x += widths[i];
    }
    // The right end of the last column, indicator and indent included; UpdateScrollBars takes the
    // horizontal range from it.
    L.ContentWidth = x;
}

// Each visible band of a banded view spans its laid-out columns; a band
// without visible columns is left out.
void TcxGridSite::LayOutBands(TLayout &L) const
{
    const auto *banded = qobject_cast<const TcxGridBandedTableView *>(FView);
    if (!banded)
        return;
    // each band's extent in one pass over the columns
    const TcxGridBands *bands = banded->Bands();
    // The starting extent is inverted, left at INT_MAX and right at INT_MIN, so a band that no
    // column touches still has left > right and is recognised below. Columns at 20 to 120 and 120
    // to 200 in one band give it 20 to 200.
    std::vector<std::pair<int, int>> extent(size_t(bands->Count()), {INT_MAX, INT_MIN});
    for (const TcxColumnSpan &s : L.Columns)
        if (const int band = banded->ColumnBandIndex(s.Column); band >= 0) {
            auto &[left, right] = extent[size_t(band)];
            left = std::min(left, s.Left);
            right = std::max(right, s.Right);
        }
    for (int b = 0; b < bands->Count(); ++b) {
        TcxGridBand *band = bands->Items(b);
        const auto [left, right] = extent[size_t(b)];
        if (band->Visible() && left <= right)
            L.Bands.push_back({band, left, right});
    }
}

// The areas from the top: find panel, group-by box, band headers, column
// headers, filter row, then the rows down to the footer.
void TcxGridSite::StackAreas(TLayout &L) const
{
    // Areas that are switched off add nothing to y, and the painters and HitTest use a height of
    // zero to tell that an area is absent. A change of the order here moves the painted areas and
    // the hit areas together.
    const TcxGridTableOptionsView *ov = FView->OptionsView();
    const QFontMetrics fm = fontMetrics();
    const bool banded = qobject_cast<const TcxGridBandedTableView *>(FView) != nullptr;
    int y = 0;
    if (FView->FindPanel()->Visible()) {
        L.FindPanelTop = y;
        L.FindPanelHeight = fm.height() + 14;
        y += L.FindPanelHeight;
    }
    if (ov->GroupByBox()) {
        L.GroupByTop = y;
        L.GroupByHeight = fm.height() + 18;
        // The boxes start 8 pixels from the left with 6 pixels between them. Captions 50 and 40
        // pixels wide give boxes of 70 at x = 8 and of 60 at x = 84. They are not scrolled with
        // the columns.
        int gx = 8;
        for (TcxGridColumn *c : FView->GroupedColumns()) {
            const int w = fm.horizontalAdvance(c->Caption()) + 20;
            L.GroupByItems.push_back({c, QRect(gx, y + 5, w, fm.height() + 8)});
            gx += w + 6;
        }
        y += L.GroupByHeight;
    }
    if (banded && ov->BandHeaders() && !L.Bands.empty()) {
        L.BandTop = y;
        // A height set in the options wins; otherwise it follows the line count, of which at least
        // one is assumed. Two lines of a font 15 pixels high give 38.
        L.BandHeight = ov->BandHeaderHeight() > 0 ? ov->BandHeaderHeight()
                                                  : fm.height() * std::max(1, ov->BandHeaderLineCount()) + 8;
        y += L.BandHeight;
    }
    if (ov->Header()) {
        L.HeaderTop = y;
        L.HeaderHeight = ov->HeaderHeight() > 0 ? ov->HeaderHeight() : fm.height() + 8;
        y += L.HeaderHeight;
    }
    if (FView->FilterRow()->Visible()) {
        L.FilterRowTop = y;
        L.FilterRowHeight = DataRowHeight();
        y += L.FilterRowHeight;
    }
    L.RowsTop = y;
    L.FooterHeight = ov->Footer() ? fm.height() + 10 : 0;
    // In a very low viewport the rows' area shrinks to nothing but never turns negative: with
    // RowsTop at 60, a viewport of 70 and a footer of 25, the bottom would be 45 and is raised to
    // 60. The footer then starts there and is cut off by the viewport.
    L.RowsBottom = std::max(L.RowsTop, viewport()->height() - L.FooterHeight);
    L.FooterTop = L.RowsBottom;
}

// The find panel's edit, made on first use, shown in the panel or hidden.
void TcxGridSite::PlaceFindEdit()
{
    // The edit is hidden, not deleted, so its text is still there when the panel is shown again.
    if (!FView->FindPanel()->Visible()) {
        if (FFindEdit)
            FFindEdit->hide();
        return;
    }
    if (!FFindEdit) {
        FFindEdit = new QLineEdit(viewport());
        FFindEdit->setObjectName(QStringLiteral("FindPanelEdit"));
        FFindEdit->setPlaceholderText(Text("Find"));
        FFindEdit->setClearButtonEnabled(true);
        // textChanged also fires for the clear button, so emptying the edit takes the same delayed
        // way to SetFindText as typing.
        connect(FFindEdit, &QLineEdit::textChanged, this, [this] { FFindTimer.start(); });
    }
    // A third of the view's width, kept between 120 and 320 pixels: a view of 600 gives 200, one
    // of 1200 gives 320.
    FFindEdit->setGeometry(6, FLayout.FindPanelTop + 4, std::min(320, std::max(120, FLayout.Width / 3)),
                           FLayout.FindPanelHeight - 8);
    FFindEdit->show();
}

// Sets the vertical range in rows and the horizontal one in pixels. Rows can differ in height, so
// the greatest top row is found by measuring back from the end. The code relies on FLayout being
// current, and it can lower FTopRow.
void TcxGridSite::UpdateScrollBars()
{
    const TcxGridDataController *dc = FView->DataController();
    const int rows = dc->RowCount();
    // the last page: rows from the end that fit
    const int area = FLayout.RowsBottom - FLayout.RowsTop;
    int h = 0, lastTop = rows;
    // The last row is counted even when it alone is taller than the area, so there is still a row
    // to show at the greatest scroll position. With an area of 100 and ten rows of 30, rows 9, 8
    // and 7 fit and row 6 does not: the range is 0 to 7 and the page is 3.
    while (lastTop > 0) {
        int preview = 0;
        const int rh = MeasureRow(lastTop - 1, preview);
        if (h + rh > area && lastTop < rows)
            break;
        h += rh;
        --lastTop;
    }
    QScrollBar *vs = verticalScrollBar();
    // While the range and value are set, the bar must not report back, or scrollContentsBy would
    // run in the middle of the update.
    const QSignalBlocker block(vs);
    vs->setRange(0, std::max(0, lastTop));
    vs->setPageStep(std::max(1, rows - lastTop));
    // The top row can lie past the new end once rows are removed or groups collapsed. It is pulled
    // back before it is written to the bar, so the two agree.
    if (FTopRow > vs->maximum())
        FTopRow = vs->maximum();
    vs->setValue(FTopRow);
    QScrollBar *hs = horizontalScrollBar();
    const QSignalBlocker blockH(hs);
    // The range is the part of the content that does not fit: 900 pixels of columns in a view of
    // 600 give 0 to 300.
    hs->setRange(0, std::max(0, FLayout.ContentWidth - FLayout.Width));
    hs->setPageStep(std::max(1, FLayout.Width));
    hs->setSingleStep(20);
    const Cx::TcxScrollStyle ss = FView->OptionsView()->ScrollBars();
    setVerticalScrollBarPolicy(ss == Cx::ssVertical || ss == Cx::ssBoth ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(ss == Cx::ssHorizontal || ss == Cx::ssBoth ? Qt::ScrollBarAsNeeded
                                                                            : Qt::ScrollBarAlwaysOff);
}

int TcxGridSite::ScrollX() const
{
    return horizontalScrollBar()->value();
}

// The spans as they lie in the viewport now. They are shifted in a copy, because FLayout must keep
// the unscrolled positions.
std::vector<TcxColumnSpan> TcxGridSite::ScrolledSpans() const
{
    std::vector<TcxColumnSpan> spans = FLayout.Columns;
    const int dx = ScrollX();
    for (TcxColumnSpan &s : spans) {
        s.Left -= dx;
        s.Right -= dx;
    }
    return spans;
}

std::vector<TcxColumnSpan> TcxGridSite::ColumnSpans() const
{
    return ScrolledSpans();
}

// Null for a column that is not laid out, such as a hidden one. The pointer leads into
// FLayout.Columns, so it must not be kept across UpdateLayout.
const TcxColumnSpan *TcxGridSite::SpanOf(const TcxGridColumn *AColumn) const
{
    for (const TcxColumnSpan &s : FLayout.Columns)
        if (s.Column == AColumn)
            return &s;
    return nullptr;
}

// The empty string stands for no preview as well as for an empty one. MeasureRow therefore looks
// at the preview's settings itself and still reserves a line for an empty text.
QString TcxGridSite::PreviewText(int ARecordIndex) const
{
    const TcxGridPreview *p = FView->Preview();
    if (!p->Visible() || !p->Column() || ARecordIndex < 0)
        return QString();
    return FView->CellText(ARecordIndex, p->Column());
}

// Gives the full height of a row and, in APreviewHeight, the part of it that the preview takes at
// the bottom. It reads column widths and the rows' area from FLayout, so it is valid only after
// the layout is in place. The paddings used here have to match those of PaintDataRow, or the text
// would wrap differently when painted.
int TcxGridSite::MeasureRow(int ARow, int &APreviewHeight) const
{
    APreviewHeight = 0;
    const TcxRowInfo info = FView->DataController()->GetRowInfo(ARow);
    if (info.IsGroup)
        return GroupRowHeight();
    int h = DataRowHeight();
    const QFontMetrics fm = fontMetrics();
    const TcxGridTableOptionsView *ov = FView->OptionsView();
    // a row shows no more lines than the rows' area holds: a text is
    // measured only as far as those lines
    const int areaLines = std::max(1, Cx::ShownLineCount(FLayout.RowsBottom - FLayout.RowsTop, fm));
    auto shownLines = [&](const QString &AText, int AWidth, int AMaxLines) {
        // One line more than the area holds is enough to know that the row overflows, so a long
        // text is not measured to its end. With room for 20 lines the limit is 21, or 3 if the
        // view allows three lines.
        const int most = AMaxLines > 0 ? std::min(AMaxLines, areaLines + 1) : areaLines + 1;
        const QString text = Cx::ShownLinesText(AText, AWidth, most, fm);
        // The rectangle is practically unlimited in height, so the width alone decides where the
        // text wraps.
        const QRect r = fm.boundingRect(QRect(0, 0, AWidth, 1 << 30), Qt::TextWordWrap, text);
        // The division rounds up: a text 31 pixels high in a font of 15 counts as 3 lines, so a
        // partly used line gets its full height.
        return std::clamp((r.height() + fm.height() - 1) / fm.height(), 1, most);
    };
    if (ov->CellAutoHeight() && info.RecordIndex >= 0) {
        const int maxLines = ov->CellTextMaxLineCount();
        for (const TcxColumnSpan &s : FLayout.Columns) {
            // A check box has a fixed size, so its column has no say in the height.
            if (IsCheckColumn(s.Column))
                continue;
            const QString text = FView->CellText(info.RecordIndex, s.Column);
            if (text.isEmpty())
                continue;
            // The 6 pixels are the margins of 3 at each side that PaintDataRow leaves. The tallest
            // cell sets the height of the row.
            const int lines = shownLines(text, std::max(1, s.Right - s.Left - 6), maxLines);
            h = std::max(h, lines * fm.height() + 6);
        }
    }
    const TcxGridPreview *p = FView->Preview();
    if (p->Visible() && p->Column() && info.RecordIndex >= 0) {
        const QString text = PreviewText(info.RecordIndex);
        // The preview runs across all the columns, less its own indents, and begins after the
        // indicator and the grouping indent, just as PaintDataRow places it.
        const int width = std::max(1, FLayout.ContentWidth - FLayout.IndicatorWidth - FLayout.GroupIndent -
                                          p->LeftIndent() - p->RightIndent());
        // An empty preview still takes one line, so that rows with and without preview text look
        // alike. With a font 15 pixels high that is 19 pixels, 2 of them above the text and 2
        // below.
        const int lines = text.isEmpty() ? 1 : shownLines(text, width, p->MaxLineCount());
        APreviewHeight = lines * fm.height() + 4;
        h += APreviewHeight;
    }
    return h;
}

// Fills the cache of the rows on screen from FTopRow down, so the cost depends on the view's
// height and not on the number of rows. Whoever changes the top row, the layout or the content of
// cells must clear FRowsValid, or painting and hit tests go on using old positions. The last row
// in the cache may reach below RowsBottom.
void TcxGridSite::ComputeRows() const
{
    if (FRowsValid)
        return;
    FRows.clear();
    const int count = FView->DataController()->RowCount();
    int y = FLayout.RowsTop;
    for (int r = std::max(0, FTopRow); r < count && y < FLayout.RowsBottom; ++r) {
        TRowGeometry g;
        g.Row = r;
        g.Top = y;
        g.Height = MeasureRow(r, g.PreviewHeight);
        FRows.push_back(g);
        y += g.Height;
    }
    FRowsValid = true;
}

// Counts a last row that is cut off at the bottom too. MoveByRowKey allows for that when it works
// out the page.
int TcxGridSite::VisibleRowCount() const
{
    ComputeRows();
    return int(FRows.size());
}

int TcxGridSite::TopRowIndex() const
{
    return FTopRow;
}

// Brings the row to the top, as far as the scroll range allows. The range must be current, which
// is why MakeRowVisible updates it first. An open editor is moved or closed here, so a failed
// commit can raise from a mere scroll.
void TcxGridSite::SetTopRowIndex(int ARow)
{
    ARow = std::clamp(ARow, 0, std::max(0, verticalScrollBar()->maximum()));
    if (ARow == FTopRow)
        return;
    FTopRow = ARow;
    FRowsValid = false;
    // Without the block the bar would call back through scrollContentsBy for a change that is
    // already being handled.
    const QSignalBlocker block(verticalScrollBar());
    verticalScrollBar()->setValue(FTopRow);
    if (FEditor) {
        // The geometry was invalidated above, so this is the cell's new place. If the cell has
        // left the view, the typed text is stored and the editor closed; otherwise the editor
        // moves along with the cell.
        const QRect r = CellRect(FView->DataController()->FocusedRowIndex(), FEditorColumn);
        if (r.isEmpty())
            HideEditor(true);
        else
            FEditor->setGeometry(r);
    }
    viewport()->update();
}

// Scrolls as little as needed: up so that the row becomes the first one, down so that it becomes
// the last one. A row already shown in full leaves the view as it is. A negative index, meaning no
// row, does nothing.
void TcxGridSite::MakeRowVisible(int ARow)
{
    if (ARow < 0)
        return;
    // The range may be out of date after rows were added, and SetTopRowIndex would then clamp the
    // target too early.
    UpdateScrollBars();
    if (ARow < FTopRow) {
        SetTopRowIndex(ARow);
        return;
    }
    ComputeRows();
    if (!FRows.empty()) {
        const TRowGeometry &last = FRows.back();
        // Rows before the last cached one are complete; the last one counts only if its lower edge
        // is inside the rows' area.
        const bool fullyShown = ARow < last.Row || (ARow == last.Row && last.Top + last.Height <= FLayout.RowsBottom);
        if (fullyShown)
            return;
    }
    // scroll so that ARow is the last row shown
    const int area = FLayout.RowsBottom - FLayout.RowsTop;
    // Heights are added upwards from the row until the next one would not fit. With an area of
    // 100, rows of 30 and ARow 12, rows 12, 11 and 10 take 90 and row 9 does not fit, so 10
    // becomes the top. A row taller than the area is put at the top itself.
    int top = ARow, h = 0;
    while (top >= 0) {
        int preview = 0;
        const int rh = MeasureRow(top, preview);
        if (h + rh > area && top < ARow)
            break;
        h += rh;
        --top;
    }
    SetTopRowIndex(top + 1);
}

// An empty rectangle says that the row is not on screen; CellRect and ShowEditor build on that.
// The height includes the preview.
QRect TcxGridSite::RowBounds(int ARowIndex) const
{
    ComputeRows();
    for (const TRowGeometry &g : FRows)
        if (g.Row == ARowIndex)
            return QRect(0, g.Top, FLayout.Width, g.Height);
    return QRect();
}

// The cell in viewport coordinates, scrolled and without the preview strip. It is empty when the
// row is off screen or the column is not laid out; a cell that is merely scrolled sideways out of
// view still has its rectangle.
QRect TcxGridSite::CellRect(int ARow, const TcxGridColumn *AColumn) const
{
    const QRect row = RowBounds(ARow);
    const TcxColumnSpan *s = SpanOf(AColumn);
    if (row.isEmpty() || !s)
        return QRect();
    ComputeRows();
    int previewHeight = 0;
    for (const TRowGeometry &g : FRows)
        if (g.Row == ARow)
            previewHeight = g.PreviewHeight;
    return QRect(s->Left - ScrollX(), row.top(), s->Right - s->Left, row.height() - previewHeight);
}

// --- hit test -----------------------------------------------------------------------

TcxGridHitTest TcxGridSite::HitTest(const QPoint &APos) const
{
    // Tests the areas one after another, each by its vertical extent, and ends at the first that
    // matches, even if no column or band lies under the point. Callers therefore must check Column
    // and Band next to Kind. A point on the find panel keeps the Kind a fresh result has.
    TcxGridHitTest h;
    h.Pos = APos;
    h.LevelIndent = FLevelIndent;
    const int x = APos.x(), y = APos.y();
    const int dx = ScrollX();
    // the indicator stays in place while the columns scroll under it: what
    // lies beneath it is hidden and never hit
    auto columnAt = [&](int AX) -> TcxGridColumn * {
        // Each column includes its left edge and not its right one, so with columns at 20 to 120
        // and 120 to 200 the point 120 belongs to the second alone.
        if (AX < FLayout.IndicatorWidth)
            return nullptr;
        for (const TcxColumnSpan &s : FLayout.Columns)
            if (AX >= s.Left - dx && AX < s.Right - dx)
                return s.Column;
        return nullptr;
    };
    if (FLayout.GroupByHeight && y >= FLayout.GroupByTop && y < FLayout.GroupByTop + FLayout.GroupByHeight) {
        h.Kind = TcxGridHitTest::htGroupByBox;
        for (const auto &[column, rect] : FLayout.GroupByItems)
            if (rect.contains(APos))
                h.Column = column;
        return h;
    }
    if (FLayout.BandHeight && y >= FLayout.BandTop && y < FLayout.BandTop + FLayout.BandHeight) {
        h.Kind = TcxGridHitTest::htBandHeader;
        for (const TBandSpan &b : FLayout.Bands)
            if (x >= FLayout.IndicatorWidth && x >= b.Left - dx && x < b.Right - dx)
                h.Band = b.Band;
        return h;
    }
    if (FLayout.HeaderHeight && y >= FLayout.HeaderTop && y < FLayout.HeaderTop + FLayout.HeaderHeight) {
        h.Kind = TcxGridHitTest::htHeader;
        h.Column = columnAt(x);
        return h;
    }
    if (FLayout.FilterRowHeight && y >= FLayout.FilterRowTop && y < FLayout.FilterRowTop + FLayout.FilterRowHeight) {
        h.Kind = TcxGridHitTest::htFilterRow;
        h.Column = columnAt(x);
        return h;
    }
    if (FLayout.FooterHeight && y >= FLayout.FooterTop && y < FLayout.FooterTop + FLayout.FooterHeight) {
        h.Kind = TcxGridHitTest::htFooter;
        h.Column = columnAt(x);
        return h;
    }
    if (y < FLayout.RowsTop || y >= FLayout.RowsBottom)
        return h;
    ComputeRows();
    for (const TRowGeometry &g : FRows) {
        if (y < g.Top || y >= g.Top + g.Height)
            continue;
        const TcxRowInfo info = FView->DataController()->GetRowInfo(g.Row);
        h.RowIndex = g.Row;
        h.RecordIndex = info.RecordIndex;
        // This is tested before the kinds of row, because the indicator covers whatever has
        // scrolled beneath it.
        if (x < FLayout.IndicatorWidth) {
            h.Kind = TcxGridHitTest::htRowIndicator;
            return h;
        }
        if (info.IsGroup) {
            h.GroupIndex = info.GroupIndex;
            // The expand button takes the width of one level at the group's own indent. With an
            // indicator of 16, a level indent of 16 and level 1, it covers 32 to 47; the remainder
            // of the row counts as the group row.
            h.DataIndent = FLayout.IndicatorWidth + info.Level * FLevelIndent - dx;
            h.Kind = x >= h.DataIndent && x < h.DataIndent + FLevelIndent ? TcxGridHitTest::htExpandButton
                                                                          : TcxGridHitTest::htGroupRow;
            return h;
        }
        // The preview is the lowest part of the row: a row at 100 that is 40 high with a preview
        // of 19 has it from 121 on.
        if (y >= g.Top + g.Height - g.PreviewHeight) {
            h.Kind = TcxGridHitTest::htPreview;
            return h;
        }
        // Over the grouping indent, or to the right of the last column, this is still a data cell,
        // with no column. Such a click focuses the row and keeps the focused column.
        h.Kind = TcxGridHitTest::htDataCell;
        h.Column = columnAt(x);
        return h;
    }
    return h;
}

// --- painting -------------------------------------------------------------------------

QColor TcxGridSite::GridLineColor() const
{
    const QColor c = ColorToQColor(FView->OptionsView()->GridLineColor());
    // An option that gives no valid colour falls back to a light shade from the palette, so the
    // lines follow the system's theme.
    return c.isValid() ? c : palette().color(QPalette::Mid).lighter(125);
}

// The style's colour wins when it is set and can be converted; otherwise the default is used. An
// unusable colour in a style therefore never leaves the area unpainted.
void TcxGridSite::FillStyle(QPainter &P, const QRect &R, TcxStyle *AStyle, const QColor &ADefault)
{
    QColor c = ADefault;
    if (AStyle && AStyle->HasColor()) {
        const QColor s = ColorToQColor(AStyle->Color());
        if (s.isValid())
            c = s;
    }
    P.fillRect(R, c);
}

static QColor TextColorOf(TcxStyle *AStyle, const QColor &ADefault)
{
    if (AStyle && AStyle->HasTextColor()) {
        const QColor c = ColorToQColor(AStyle->TextColor());
        if (c.isValid())
            return c;
    }
    return ADefault;
}

// Looks for the style from the most specific source to the most general one: the column's event
// handler, the column's content style, the odd or even row style, then the view's content style.
// The result can be null, and callers have to check it.
TcxStyle *TcxGridSite::CellStyle(int ARecordIndex, TcxGridColumn *AColumn, int ARow) const
{
    TcxStyle *style = nullptr;
    const TcxGridGetCellStyleEvent handler = AColumn->Styles()->OnGetContentStyle();
    if (handler.Assigned()) {
        // A failing handler must not stop the painting, so its exception is swallowed and the
        // search goes on as if it had given no style.
        try {
            handler(FView, ARecordIndex, AColumn, style);
        } catch (...) {
            style = nullptr;
        }
    }
    if (!style)
        style = AColumn->Styles()->Content();
    const TcxGridTableViewStyles *styles = FView->Styles();
    // The parity is that of the row on screen, with group rows counted, and not that of the
    // record: row 0 is even and row 1 is odd. The stripes so stay regular after sorting.
    if (!style)
        style = styles->Effective(ARow % 2 ? TcxGridTableViewStyles::sContentOdd : TcxGridTableViewStyles::sContentEven);
    if (!style)
        style = styles->Effective(TcxGridTableViewStyles::sContent);
    return style;
}

void TcxGridSite::paintEvent(QPaintEvent *AEvent)
{
    QPainter P(viewport());
    Paint(P, AEvent->rect());
}

void TcxGridSite::PaintTo(QPainter &APainter)
{
    Paint(APainter, viewport()->rect());
}

// Draws the whole viewport whatever part was asked for. The background goes first, since nothing
// else covers the space right of the columns or below the last row. The fixed areas are painted
// after the rows. paintEvent and PaintTo share this, so a picture taken of the grid matches the
// screen.
void TcxGridSite::Paint(QPainter &P, const QRect &AClip)
{
    Q_UNUSED(AClip);
    P.setFont(font());
    const QColor background = palette().color(QPalette::Base);
    FillStyle(P, viewport()->rect(), FView->Styles()->Effective(TcxGridTableViewStyles::sBackground), background);
    PaintRows(P);
    PaintFindPanel(P);
    PaintGroupByBox(P);
    PaintBandHeaders(P);
    PaintHeaders(P);
    PaintFilterRow(P);
    PaintFooter(P);
}

void TcxGridSite::PaintFindPanel(QPainter &P)
{
    if (!FLayout.FindPanelHeight)
        return;
    // This is only the panel's ground and its lower line; the edit on it is a child widget and
    // paints itself.
    const QRect r(0, FLayout.FindPanelTop, FLayout.Width, FLayout.FindPanelHeight);
    P.fillRect(r, palette().color(QPalette::Window));
    P.setPen(GridLineColor());
    P.drawLine(r.bottomLeft(), r.bottomRight());
}

void TcxGridSite::PaintGroupByBox(QPainter &P)
{
    if (!FLayout.GroupByHeight)
        return;
    const QRect r(0, FLayout.GroupByTop, FLayout.Width, FLayout.GroupByHeight);
    FillStyle(P, r, FView->Styles()->Effective(TcxGridTableViewStyles::sGroupByBox),
              palette().color(QPalette::Window).darker(108));
    // With no grouped column the box shows how to use it, shortened to the width of the view.
    if (FLayout.GroupByItems.empty()) {
        P.setPen(palette().color(QPalette::PlaceholderText));
        P.drawText(r.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(Text("GroupByBox"), Qt::ElideRight, r.width() - 16));
        return;
    }
    TcxStyle *header = FView->Styles()->Effective(TcxGridTableViewStyles::sHeader);
    for (size_t i = 0; i < FLayout.GroupByItems.size(); ++i) {
        const auto &[column, rect] = FLayout.GroupByItems[i];
        PaintHeaderCell(P, rect, column->Caption(), Qt::AlignCenter, header, column->SortOrder());
        // A short line fills the gap of 6 pixels between two boxes, to show the order of the
        // levels. The last box has none after it.
        if (i + 1 < FLayout.GroupByItems.size()) {
            P.setPen(palette().color(QPalette::Dark));
            P.drawLine(rect.right() + 1, rect.center().y(), rect.right() + 6, rect.center().y());
        }
    }
}

// The one painter for headers, bands, group boxes and indicator cells. HeaderCaptionWidth counts
// with the same margins and mark sizes, so a change here must be made there too, or captions will
// no longer fit the widths it gives.
void TcxGridSite::PaintHeaderCell(QPainter &P, const QRect &R, const QString &AText, Qt::Alignment AAlign,
                                  TcxStyle *AStyle, Cx::TcxDataSortOrder ASort, bool AFiltered, bool AFilterButton)
{
    FillStyle(P, R, AStyle, palette().color(QPalette::Button));
    P.setPen(palette().color(QPalette::Mid));
    P.drawRect(R.adjusted(0, 0, -1, -1));
    QRect text = R.adjusted(4, 2, -4, -2);
    // The caption gives up 10 pixels for the sort mark and 10 more when the filter button is
    // shown. In a cell 100 wide the text has 92, 82 when sorted, and 72 with the filter button.
    if (ASort != Cx::soNone || AFilterButton)
        text.setRight(text.right() - 10);
    if (AFilterButton)
        text.setRight(text.right() - 10);
    const QFont saved = P.font();
    if (AStyle && AStyle->HasFont())
        P.setFont(AStyle->Font());
    P.setPen(TextColorOf(AStyle, palette().color(QPalette::ButtonText)));
    const QFontMetrics fm = P.fontMetrics();
    // The caption wraps only if two lines fit between the margins; otherwise it is made one line
    // and elided. The metrics are taken after the style's font is set, so they are those of the
    // font used for drawing.
    if (text.height() >= 2 * fm.height()) {
        P.drawText(text, int(AAlign) | Qt::TextWordWrap, AText);
    } else {
        P.drawText(text, int(AAlign), fm.elidedText(OneLine(AText), Qt::ElideRight, std::max(0, text.width())));
    }
    P.setFont(saved);
    if (ASort != Cx::soNone) {
        // The sort mark moves 12 pixels to the left when the filter button takes the right end.
        const int cx = R.right() - (AFilterButton ? 20 : 8), cy = R.center().y();
        QPolygon tri;
        if (ASort == Cx::soAscending)
            tri << QPoint(cx - 4, cy + 2) << QPoint(cx + 4, cy + 2) << QPoint(cx, cy - 3);
        else
            tri << QPoint(cx - 4, cy - 2) << QPoint(cx + 4, cy - 2) << QPoint(cx, cy + 3);
        P.setBrush(palette().color(QPalette::ButtonText));
        P.setPen(Qt::NoPen);
        P.drawPolygon(tri);
        // The painter is shared, and a brush left set would fill the frame of the next cell.
        P.setBrush(Qt::NoBrush);
    }
    if (AFilterButton) {
        const QRect b = FilterButtonRect(R);
        P.setPen(Qt::NoPen);
        // The highlight colour tells a column with an active filter from one whose button is shown
        // just because the mouse is over it.
        P.setBrush(AFiltered ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid));
        QPolygon tri;
        tri << QPoint(b.left() + 2, b.center().y() - 2) << QPoint(b.right() - 2, b.center().y() - 2)
            << QPoint(b.center().x(), b.center().y() + 3);
        P.drawPolygon(tri);
        P.setBrush(Qt::NoBrush);
    }
}

// The narrowest width at which PaintHeaderCell shows the whole caption, or 0 when no caption is
// shown. If the header is tall enough to wrap, this can be much less than the width of the caption
// on one line.
int TcxGridSite::HeaderCaptionWidth(TcxGridColumn *AColumn) const
{
    const TcxGridTableOptionsView *ov = FView->OptionsView();
    const QString caption = AColumn->Caption();
    if (!ov->Header() || !AColumn->Options()->ShowCaption() || caption.isEmpty())
        return 0;
    TcxStyle *style = AColumn->Styles()->Header() ? AColumn->Styles()->Header()
                                                   : FView->Styles()->Effective(TcxGridTableViewStyles::sHeader);
    const QFontMetricsF fm(style && style->HasFont() ? style->Font() : font());
    // PaintHeaderCell: 4 pixels at each side, 2 above and below, 10 for the
    // sort mark, 10 more for the filter button
    int room = 8;
    // Only an active filter reserves room for the button. The button that appears under the mouse
    // is temporary and does not widen the column.
    const bool filtered = FView->OptionsCustomize()->ColumnFiltering() && AColumn->Options()->Filtering() &&
                          !FView->DataController()->ItemFilterValues(AColumn).isEmpty();
    // A grouped column shows no sort mark in its header, so it needs no room for one. A sorted and
    // filtered column comes to 8 + 10 + 10 = 28 pixels.
    if ((AColumn->GroupIndex() < 0 && AColumn->SortOrder() != Cx::soNone) || filtered)
        room += 10;
    if (filtered)
        room += 10;
    const int height = (ov->HeaderHeight() > 0 ? ov->HeaderHeight() : fontMetrics().height() + 8) - 4;
    auto advance = [&fm](const QString &AText) { return int(std::ceil(fm.horizontalAdvance(AText))); };
    const int oneLine = advance(OneLine(caption));
    // Below two lines of height PaintHeaderCell uses a single line, so the full caption has to
    // fit.
    if (height < 2 * fm.height())
        return oneLine + room;
    // wrapped at its words: the narrowest width at which every word fits and
    // the lines fit the height
    int low = 0;
    // The longest word is the lower bound, because wrapping at words cannot make the text narrower
    // than that.
    for (const QString &word : caption.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        low = std::max(low, advance(word));
    int high = std::max(low, oneLine);
    auto fits = [&](int AWidth) {
        const QRectF r = fm.boundingRect(QRectF(0, 0, AWidth, 1 << 20), int(Qt::AlignLeft | Qt::TextWordWrap), caption);
        return r.width() <= AWidth && r.height() <= height;
    };
    // If the caption does not fit even at the upper bound, no narrower width can help, and the
    // search is skipped.
    if (!fits(high))
        return high + room;
    // A binary search for the smallest width that fits. With words of 40 and 60, a line of 104 and
    // height for two lines, it runs from 60 to 104 over 82, 71, 65, 62 and 61 down to 60. It
    // relies on a wider cell never needing more lines.
    while (low < high) {
        const int mid = (low + high) / 2;
        if (fits(mid))
            high = mid;
        else
            low = mid + 1;
    }
    return high + room;
}

// Painting and mousePressEvent both take the button's place from here, so the click area and the
// picture agree.
QRect TcxGridSite::FilterButtonRect(const QRect &AHeader) const
{
    return QRect(AHeader.right() - 13, AHeader.center().y() - 6, 12, 12);
}

// An empty rectangle means there is no button: the header is off, there is no indicator, or
// neither kind of quick customization is allowed. The size is the corner cell where the indicator
// and the header meet.
QRect TcxGridSite::QuickCustomizationButton() const
{
    if (!FLayout.IndicatorWidth || !FLayout.HeaderHeight)
        return QRect();
    const TcxGridTableOptionsCustomize *oc = FView->OptionsCustomize();
    if (!oc->ColumnsQuickCustomization() && !oc->BandsQuickCustomization())
        return QRect();
    return QRect(0, FLayout.HeaderTop, FLayout.IndicatorWidth, FLayout.HeaderHeight);
}

void TcxGridSite::PaintBandHeaders(QPainter &P)
{
    if (!FLayout.BandHeight)
        return;
    const int dx = ScrollX();
    const QRect area(0, FLayout.BandTop, FLayout.Width, FLayout.BandHeight);
    P.fillRect(area, palette().color(QPalette::Window));
    P.save();
    // The clip keeps bands that are scrolled to the left from being drawn over the indicator's
    // corner.
    P.setClipRect(QRect(FLayout.IndicatorWidth, FLayout.BandTop, FLayout.Width, FLayout.BandHeight));
    for (const TBandSpan &b : FLayout.Bands) {
        TcxStyle *style = b.Band->Styles()->Header();
        if (!style)
            style = FView->Styles()->Effective(TcxGridTableViewStyles::sBandHeader);
        // The band that starts right after the grouping indent is drawn over the indent as well,
        // so no hole is left. With an indicator of 16 and an indent of 20, a band laid out from 36
        // is painted from 16.
        const int left = b.Left == FLayout.IndicatorWidth + FLayout.GroupIndent ? FLayout.IndicatorWidth : b.Left;
        PaintHeaderCell(P, QRect(left - dx, FLayout.BandTop, b.Right - left, FLayout.BandHeight), b.Band->Caption(),
                        Cx::HorzAlignment(b.Band->HeaderAlignmentHorz()) | VertAlign(b.Band->HeaderAlignmentVert()), style);
    }
    P.restore();
}

void TcxGridSite::PaintHeaders(QPainter &P)
{
    if (!FLayout.HeaderHeight)
        return;
    const int dx = ScrollX();
    const QRect area(0, FLayout.HeaderTop, FLayout.Width, FLayout.HeaderHeight);
    TcxStyle *viewHeader = FView->Styles()->Effective(TcxGridTableViewStyles::sHeader);
    FillStyle(P, area, viewHeader, palette().color(QPalette::Button));
    const bool filtering = FView->OptionsCustomize()->ColumnFiltering();
    P.save();
    P.setClipRect(QRect(FLayout.IndicatorWidth, FLayout.HeaderTop, FLayout.Width, FLayout.HeaderHeight));
    // The grouping indent has no column, so an empty header cell covers it and scrolls with the
    // columns.
    if (FLayout.GroupIndent > 0)
        PaintHeaderCell(P, QRect(FLayout.IndicatorWidth - dx, FLayout.HeaderTop, FLayout.GroupIndent, FLayout.HeaderHeight),
                        QString(), Qt::AlignLeft, viewHeader);
    // The position is read afresh at each paint; mouseMoveEvent repaints the header strip so that
    // the filter button follows the mouse.
    const QPoint mouse = viewport()->mapFromGlobal(QCursor::pos());
    for (const TcxColumnSpan &s : FLayout.Columns) {
        const QRect r(s.Left - dx, FLayout.HeaderTop, s.Right - s.Left, FLayout.HeaderHeight);
        if (r.right() < 0 || r.left() > FLayout.Width)
            continue;
        TcxStyle *style = s.Column->Styles()->Header() ? s.Column->Styles()->Header() : viewHeader;
        const bool filtered = !FView->DataController()->ItemFilterValues(s.Column).isEmpty();
        const bool button = filtering && s.Column->Options()->Filtering() && (filtered || r.contains(mouse));
        // A grouped column that is still shown gets no sort mark here, since its box in the
        // group-by area carries it.
        PaintHeaderCell(P, r, s.Column->Options()->ShowCaption() ? s.Column->Caption() : QString(),
                        Cx::HorzAlignment(s.Column->HeaderAlignmentHorz()) | VertAlign(s.Column->HeaderAlignmentVert()), style,
                        s.Column->GroupIndex() >= 0 ? Cx::soNone : s.Column->SortOrder(), filtered, button);
    }
    P.restore();
    // The corner lies outside the clip used for the columns, so it is drawn after the clip is
    // taken back.
    if (FLayout.IndicatorWidth) {
        const QRect r(0, FLayout.HeaderTop, FLayout.IndicatorWidth, FLayout.HeaderHeight);
        PaintHeaderCell(P, r, QString(), Qt::AlignCenter, FView->Styles()->Effective(TcxGridTableViewStyles::sIndicator));
        if (!QuickCustomizationButton().isEmpty()) {
            P.setPen(palette().color(QPalette::ButtonText));
            const QPoint c = r.center();
            for (int i = -1; i <= 1; ++i)
                P.drawLine(c.x() - 3, c.y() + i * 3, c.x() + 3, c.y() + i * 3);
        }
    }
}

void TcxGridSite::PaintFilterRow(QPainter &P)
{
    if (!FLayout.FilterRowHeight)
        return;
    const int dx = ScrollX();
    const QRect area(0, FLayout.FilterRowTop, FLayout.Width, FLayout.FilterRowHeight);
    P.fillRect(area, palette().color(QPalette::AlternateBase));
    P.save();
    P.setClipRect(QRect(FLayout.IndicatorWidth, FLayout.FilterRowTop, FLayout.Width, FLayout.FilterRowHeight));
    // The filter texts are drawn as plain text. EditFilterRowCell puts a real edit over a cell
    // while the user types in it.
    P.setPen(palette().color(QPalette::Text));
    for (const TcxColumnSpan &s : FLayout.Columns) {
        const QRect r(s.Left - dx, FLayout.FilterRowTop, s.Right - s.Left, FLayout.FilterRowHeight);
        P.drawText(r.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   FView->DataController()->ItemFilterRowText(s.Column));
        PaintGridLines(P, r, true);
    }
    P.restore();
    if (FLayout.IndicatorWidth)
        PaintHeaderCell(P, QRect(0, FLayout.FilterRowTop, FLayout.IndicatorWidth, FLayout.FilterRowHeight), QString(),
                        Qt::AlignCenter, FView->Styles()->Effective(TcxGridTableViewStyles::sIndicator));
}

// Draws just the lower and right edges of a cell, so neighbours share one line and it is not
// doubled. Group rows and previews ask for no vertical line, because they run across the columns.
void TcxGridSite::PaintGridLines(QPainter &P, const QRect &R, bool AVertical)
{
    const Cx::TcxGridLines lines = FView->OptionsView()->GridLines();
    P.setPen(GridLineColor());
    if (lines == Cx::glBoth || lines == Cx::glHorizontal)
        P.drawLine(R.left(), R.bottom(), R.right(), R.bottom());
    if (AVertical && (lines == Cx::glBoth || lines == Cx::glVertical))
        P.drawLine(R.right(), R.top(), R.right(), R.bottom());
}

void TcxGridSite::PaintCheckBox(QPainter &P, const QRect &R, int AState, bool AEnabled)
{
    QStyleOptionButton opt;
    opt.rect = R;
    opt.state = QStyle::State_None;
    if (AEnabled)
        opt.state |= QStyle::State_Enabled;
    // 1 is ticked, 0 is empty, and other numbers give the undetermined look of the style.
    opt.state |= AState == 1 ? QStyle::State_On : (AState == 0 ? QStyle::State_Off : QStyle::State_NoChange);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &P, this);
}

void TcxGridSite::PaintExpandButton(QPainter &P, const QRect &R, bool AExpanded)
{
    // The box is at most 11 pixels and shrinks with a small cell, so it stays inside it.
    const int size = std::min({R.width(), R.height(), 11});
    const QRect box(R.center().x() - size / 2, R.center().y() - size / 2, size, size);
    P.setPen(palette().color(QPalette::Dark));
    P.setBrush(palette().color(QPalette::Base));
    P.drawRect(box);
    P.setBrush(Qt::NoBrush);
    P.setPen(palette().color(QPalette::Text));
    const QPoint c = box.center();
    P.drawLine(c.x() - 2, c.y(), c.x() + 2, c.y());
    // The horizontal stroke alone is a minus; the vertical one makes it a plus for a collapsed
    // group.
    if (!AExpanded)
        P.drawLine(c.x(), c.y() - 2, c.x(), c.y() + 2);
}

// The focused row alone gets a mark: a star for a new record, a bar while editing, otherwise an
// arrow.
void TcxGridSite::PaintIndicatorCell(QPainter &P, const QRect &R, int ARow)
{
    PaintHeaderCell(P, R, QString(), Qt::AlignCenter, FView->Styles()->Effective(TcxGridTableViewStyles::sIndicator));
    const TcxGridDataController *dc = FView->DataController();
    if (ARow != dc->FocusedRowIndex())
        return;
    P.setPen(Qt::NoPen);
    P.setBrush(palette().color(QPalette::ButtonText));
    const QPoint c = R.center();
    // The new record is tested before the edit state, so the star wins when both hold.
    if (dc->IsInserting() && dc->GetRowInfo(ARow).IsNewRecord) {
        P.setPen(palette().color(QPalette::ButtonText));
        P.drawText(R, Qt::AlignCenter, QStringLiteral("*"));
    } else if (dc->IsEditing()) {
        P.setPen(palette().color(QPalette::ButtonText));
        P.drawLine(c.x(), c.y() - 4, c.x(), c.y() + 4);
    } else {
        QPolygon tri;
        tri << QPoint(c.x() - 2, c.y() - 4) << QPoint(c.x() + 3, c.y()) << QPoint(c.x() - 2, c.y() + 4);
        P.drawPolygon(tri);
    }
    P.setBrush(Qt::NoBrush);
}

void TcxGridSite::PaintRows(QPainter &P)
{
    ComputeRows();
    P.save();
    // The last row may be taller than the space left and would otherwise run into the footer.
    P.setClipRect(QRect(0, FLayout.RowsTop, FLayout.Width, FLayout.RowsBottom - FLayout.RowsTop));
    const TcxGridDataController *dc = FView->DataController();
    for (const TRowGeometry &g : FRows) {
        const TcxRowInfo info = dc->GetRowInfo(g.Row);
        if (info.IsGroup)
            PaintGroupRow(P, g, info);
        else
            PaintDataRow(P, g, info);
        // The indicator is drawn after its row, so it covers cells that are scrolled beneath it.
        if (FLayout.IndicatorWidth)
            PaintIndicatorCell(P, QRect(0, g.Top, FLayout.IndicatorWidth, g.Height), g.Row);
    }
    P.restore();
}

bool TcxGridSite::IsCheckColumn(const TcxGridColumn *AColumn) const
{
    return AColumn && AColumn->EditKind() == Cx::ekCheckBox;
}

// Paints the cells from left to right, each with its ground, content, focus frame and lines, then
// the preview under them. The site has one font of its own, and a style's font holds for its cell
// alone.
void TcxGridSite::PaintDataRow(QPainter &P, const TRowGeometry &AGeom, const TcxRowInfo &AInfo)
{
    const TcxGridDataController *dc = FView->DataController();
    const int dx = ScrollX();
    const bool focusedRow = AGeom.Row == dc->FocusedRowIndex();
    // Without multiple selection the focused row is shown as the selected one, whatever the
    // controller says.
    const bool selected = dc->IsRowSelected(AGeom.Row) || (focusedRow && !dc->MultiSelect());
    // The in-place editor is a child widget that takes the focus; counting it keeps the row in its
    // active colours during editing.
    const bool active = hasFocus() || (FEditor && FEditor->hasFocus());
    const QRect rowRect(0, AGeom.Top, FLayout.Width, AGeom.Height);
    // the indent of the grouping levels
    if (FLayout.GroupIndent > 0) {
        FillStyle(P, QRect(FLayout.IndicatorWidth - dx, AGeom.Top, FLayout.GroupIndent, AGeom.Height),
                  FView->Styles()->Effective(TcxGridTableViewStyles::sGroup), palette().color(QPalette::Window));
    }
    const int cellHeight = AGeom.Height - AGeom.PreviewHeight;
    TcxStyle *selection = FView->Styles()->Effective(active ? TcxGridTableViewStyles::sSelection
                                                            : TcxGridTableViewStyles::sInactive);
    const QColor highlight = active ? palette().color(QPalette::Highlight)
                                    : palette().color(QPalette::Highlight).lighter(160);
    const QColor highlightText = active ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::Text);
    const bool ellipsis = FView->OptionsView()->CellEndEllipsis();
    const bool wrap = FView->OptionsView()->CellAutoHeight();
    const QFont baseFont = P.font();
    for (const TcxColumnSpan &s : FLayout.Columns) {
        const QRect r(s.Left - dx, AGeom.Top, s.Right - s.Left, cellHeight);
        // Columns fully under the indicator or past the right edge are skipped, which also saves
        // their text and style lookups.
        if (r.right() < FLayout.IndicatorWidth || r.left() > FLayout.Width)
            continue;
        TcxStyle *style = CellStyle(AInfo.RecordIndex, s.Column, AGeom.Row);
        const bool focusedCell = focusedRow && s.Column == FView->FocusedColumn();
        QColor back = palette().color(QPalette::Base), fore = palette().color(QPalette::Text);
        if (style && style->HasColor() && ColorToQColor(style->Color()).isValid())
            back = ColorToQColor(style->Color());
        fore = TextColorOf(style, fore);
        // When single cells can be selected, the focused cell keeps its normal colours, so it
        // stands out from its highlighted row.
        if (selected && !(focusedCell && FView->OptionsSelection()->CellSelect() && focusedRow)) {
            back = selection && selection->HasColor() ? ColorToQColor(selection->Color()) : highlight;
            fore = TextColorOf(selection, highlightText);
        }
        P.fillRect(r, back);
        if (style && style->HasFont())
            P.setFont(style->Font());
        if (IsCheckColumn(s.Column)) {
            // The box is at most 16 pixels and leaves one pixel of the row free above and below: a
            // row of 21 gives 16, a row of 14 gives 12.
            const int side = std::min(r.height() - 2, 16);
            const QRect box(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
            const TcxEditProperties *props = s.Column->EffectiveProperties();
            const int state = props->CheckState(dc->GetValue(AInfo.RecordIndex, FView->IndexOfColumn(s.Column)));
            // A negative state is drawn as an empty box, not as the undetermined one.
            PaintCheckBox(P, box, state < 0 ? 0 : state);
        } else if (!(FEditor && focusedCell)) {
            // The focused cell gets no text while an editor is open, because the editor lies over
            // it.
            const QString text = FView->CellText(AInfo.RecordIndex, s.Column);
            const Qt::Alignment align = Cx::HorzAlignment(s.Column->CellAlignment());
            P.setPen(fore);
            const QRect tr = r.adjusted(3, 1, -3, -1);
            const QFontMetrics fm = P.fontMetrics();
            // Numbers are handled before the wrap setting is looked at, so they stay on one line
            // even in rows that grow with their text.
            if (Cx::IsNumericField(s.Column->Field())) {
                P.drawText(tr, int(align | Qt::AlignVCenter), Cx::FitNumberText(text, tr.width(), fm));
            } else if (wrap) {
                P.drawText(tr, int(align | Qt::AlignTop | Qt::TextWordWrap),
                           Cx::ShownLinesText(text, tr.width(), Cx::ShownLineCount(tr.height(), fm), fm));
            } else {
                const QString line = OneLine(Cx::ShownLineText(text, tr.width(), fm, ellipsis ? Qt::AlignLeft : align));
                P.drawText(tr, int(align | Qt::AlignVCenter),
                           ellipsis ? fm.elidedText(line, Qt::ElideRight, tr.width()) : line);
            }
        }
        // The style's font is taken back, or the next cells without a font of their own would be
        // drawn in it.
        if (style && style->HasFont())
            P.setFont(baseFont);
        // The focus is shown by a dotted frame inside the cell, or, when that is switched off, by
        // a solid frame in the highlight colour. Neither is drawn while the grid is inactive.
        if (focusedCell && active && !FView->OptionsSelection()->HideFocusRect()) {
            P.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
            P.drawRect(r.adjusted(1, 1, -2, -2));
        } else if (focusedCell && active) {
            P.setPen(highlight);
            P.drawRect(r.adjusted(0, 0, -1, -1));
        }
        PaintGridLines(P, r, true);
    }
    if (AGeom.PreviewHeight > 0) {
        const TcxGridPreview *p = FView->Preview();
        // The strip begins after the indicator and the grouping indent and ends with the last
        // column, the same extent MeasureRow wrapped the text for.
        const QRect pr(FLayout.IndicatorWidth + FLayout.GroupIndent - dx, AGeom.Top + cellHeight,
                       FLayout.ContentWidth - FLayout.IndicatorWidth - FLayout.GroupIndent, AGeom.PreviewHeight);
        TcxStyle *style = FView->Styles()->Effective(TcxGridTableViewStyles::sPreview);
        FillStyle(P, pr, style, selected ? highlight : palette().color(QPalette::Base));
        P.setPen(selected ? highlightText : TextColorOf(style, palette().color(QPalette::Mid).darker(150)));
        const QRect tr = pr.adjusted(p->LeftIndent(), 2, -p->RightIndent(), -2);
        const QFontMetrics fm = P.fontMetrics();
        P.drawText(tr, int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap),
                   Cx::ShownLinesText(PreviewText(AInfo.RecordIndex), tr.width(), Cx::ShownLineCount(tr.height(), fm),
                                      fm));
        PaintGridLines(P, pr, false);
    }
    Q_UNUSED(rowRect);
}

// Gathers everything about the row in a view info, offers it to the view's custom draw handler,
// and draws the row itself when the handler does not report it as done. The expand button and the
// grid line are drawn in both cases.
void TcxGridSite::PaintGroupRow(QPainter &P, const TRowGeometry &AGeom, const TcxRowInfo &AInfo)
{
    const TcxGridDataController *dc = FView->DataController();
    const int dx = ScrollX();
    const TcxDataGroupInfo &group = dc->Group(AInfo.GroupIndex);
    const bool focused = AGeom.Row == dc->FocusedRowIndex();
    const bool selected = dc->IsRowSelected(AGeom.Row) || focused;
    const bool active = hasFocus();
    TcxStyle *groupStyle = FView->Styles()->Effective(TcxGridTableViewStyles::sGroup);
    const QColor groupBack = palette().color(QPalette::Window);
    // The row reaches at least to the view's right edge, even where the columns end earlier:
    // columns of 500 in a view of 800 give 800, columns of 1200 scrolled by 300 give 900.
    const int right = std::max(FLayout.ContentWidth - dx, FLayout.Width);
    const QRect rowRect(FLayout.IndicatorWidth - dx, AGeom.Top, right - FLayout.IndicatorWidth + dx, AGeom.Height);
    // the indent of the outer levels
    FillStyle(P, rowRect, groupStyle, groupBack);

    TcxGridGroupCellViewInfo vi;
    vi.RowBounds = rowRect;
    vi.DataIndent = FLayout.IndicatorWidth + AInfo.Level * FLevelIndent - dx;
    vi.LevelIndent = FLevelIndent;
    // The group's own colour starts at its level; the part to the left, the indent of the outer
    // levels, keeps the ground painted above.
    vi.Bounds = QRect(vi.DataIndent, AGeom.Top, right - vi.DataIndent, AGeom.Height);
    vi.RowIndex = AGeom.Row;
    vi.Level = AInfo.Level;
    vi.GroupIndex = AInfo.GroupIndex;
    vi.RecordIndex = AInfo.RecordIndex;
    vi.GroupValue = group.GroupValue;
    vi.GroupedColumn = FView->GroupedColumnOfLevel(AInfo.Level);
    // no more of the group's value than the row can show
    vi.Text = FView->GroupRowCaption(AInfo.GroupIndex, Cx::LineCharacterBound(rowRect.width()));
    // The highlight needs the focus as well, so a selected group row in an inactive grid looks
    // like the others.
    vi.Selected = selected && active;
    vi.Focused = focused;
    vi.Color = vi.Selected ? palette().color(QPalette::Highlight)
                           : (groupStyle && groupStyle->HasColor() ? ColorToQColor(groupStyle->Color()) : groupBack);
    vi.TextColor = vi.Selected ? palette().color(QPalette::HighlightedText)
                               : TextColorOf(groupStyle, palette().color(QPalette::WindowText));
    vi.Font = groupStyle && groupStyle->HasFont() ? groupStyle->Font() : P.font();
    vi.Expandable = true;
    vi.Headers = ScrolledSpans();

    // The handler sees false unless it takes over. If it raises, done is reset and the row is
    // drawn the normal way, over whatever the handler had drawn.
    bool done = false;
    const TcxGridCustomDrawGroupCellEvent handler = FView->OnCustomDrawGroupCell();
    if (handler.Assigned()) {
        // The painter's state is saved around the handler, so fonts, pens or clips it leaves
        // behind cannot affect the rows that follow.
        P.save();
        try {
            handler(FView, &P, vi, done);
        } catch (...) {
            done = false;
        }
        P.restore();
    }
    if (!done) {
        P.fillRect(vi.Bounds, vi.Color);
        P.setPen(vi.TextColor);
        const QFont saved = P.font();
        QFont bold = vi.Font;
        bold.setBold(true);
        P.setFont(bold);
        // The caption begins after the expand button, which takes one level indent.
        const QRect text(vi.DataIndent + FLevelIndent + 2, AGeom.Top, vi.Bounds.right() - vi.DataIndent - FLevelIndent,
                         AGeom.Height);
        const QFontMetrics boldMetrics(bold);
        const QString caption = OneLine(Cx::ShownLineText(vi.Text, text.width(), boldMetrics));
        P.drawText(text, int(Qt::AlignLeft | Qt::AlignVCenter), caption);
        // A summary whose column starts before this point is left out, so it cannot overlap the
        // caption. With the text at 34 and a caption 100 wide the limit is 140: a column at 120
        // shows no summary, one at 200 does.
        const int captionEnd = text.left() + boldMetrics.horizontalAdvance(caption) + 6;
        P.setFont(saved);
        // the layer's own group summaries, under their columns right of the caption
        const TcxGridTableSummaryItems *items = FView->Summary()->DefaultGroupSummaryItems();
        // The index i serves twice: it selects the summary item here and names its result in
        // GroupSummaryText, so the two lists must stay in the same order.
        for (int i = 0; i < items->Count(); ++i) {
            const TcxGridColumn *column = items->Items(i)->Column();
            for (const TcxColumnSpan &s : vi.Headers) {
                if (s.Column != column || s.Left < captionEnd)
                    continue;
                const QRect r(s.Left + 3, AGeom.Top, s.Right - s.Left - 6, AGeom.Height);
                P.drawText(r, int(Cx::HorzAlignment(column->GroupSummaryAlignment()) | Qt::AlignVCenter),
                           Cx::FitNumberText(dc->GroupSummaryText(AInfo.GroupIndex, i), r.width(), P.fontMetrics()));
            }
        }
    }
    PaintExpandButton(P, QRect(vi.DataIndent, AGeom.Top, FLevelIndent, AGeom.Height), group.Expanded);
    PaintGridLines(P, rowRect, false);
}

void TcxGridSite::PaintFooter(QPainter &P)
{
    if (!FLayout.FooterHeight)
        return;
    const int dx = ScrollX();
    const QRect area(0, FLayout.FooterTop, FLayout.Width, FLayout.FooterHeight);
    TcxStyle *style = FView->Styles()->Effective(TcxGridTableViewStyles::sFooter);
    FillStyle(P, area, style, palette().color(QPalette::Window));
    P.setPen(palette().color(QPalette::Mid));
    P.drawLine(area.topLeft(), area.topRight());
    const TcxGridDataController *dc = FView->DataController();
    P.save();
    P.setClipRect(QRect(FLayout.IndicatorWidth, FLayout.FooterTop, FLayout.Width, FLayout.FooterHeight));
    for (const TcxColumnSpan &s : FLayout.Columns) {
        // A column can have several footer summaries; their texts share one box, separated by
        // spaces. Columns without one get no box.
        const std::vector<int> items = FView->FooterSummaryIndexesOf(s.Column);
        if (items.empty())
            continue;
        QStringList texts;
        for (int i : items)
            texts << dc->FooterSummaryText(i);
        const QRect r(s.Left - dx, FLayout.FooterTop + 2, s.Right - s.Left, FLayout.FooterHeight - 4);
        // The column's own footer style gives the text colour only; the ground of the footer is
        // the view's.
        TcxStyle *cs = s.Column->Styles()->Footer() ? s.Column->Styles()->Footer() : style;
        P.setPen(palette().color(QPalette::Mid));
        P.drawRect(r.adjusted(1, 0, -2, -1));
        P.setPen(TextColorOf(cs, palette().color(QPalette::WindowText)));
        const QRect tr = r.adjusted(4, 0, -4, 0);
        P.drawText(tr, int(Cx::HorzAlignment(s.Column->FooterAlignmentHorz()) | Qt::AlignVCenter),
                   Cx::FitNumberText(texts.join(QLatin1Char(' ')), tr.width(), P.fontMetrics()));
    }
    P.restore();
}

// --- events -----------------------------------------------------------------------------

void TcxGridSite::resizeEvent(QResizeEvent *AEvent)
{
    QAbstractScrollArea::resizeEvent(AEvent);
    UpdateLayout();
}

// The base class is not called, because the contents are repainted instead of being moved. The
// bar's value is compared with FTopRow, so nothing happens for a position that SetTopRowIndex has
// already taken over.
void TcxGridSite::scrollContentsBy(int ADx, int ADy)
{
    Q_UNUSED(ADy);
    if (verticalScrollBar()->value() != FTopRow)
        SetTopRowIndex(verticalScrollBar()->value());
    if (ADx != 0) {
        // A sideways scroll does not pass through SetTopRowIndex, so the editor has to be moved
        // along here.
        if (FEditor) {
            const QRect r = CellRect(FView->DataController()->FocusedRowIndex(), FEditorColumn);
            FEditor->setGeometry(r);
        }
        viewport()->update();
    }
}

bool TcxGridSite::viewportEvent(QEvent *AEvent)
{
    if (AEvent->type() == QEvent::Resize) {
        // Qt handles the resize first; the layout then reads the viewport's new size.
        const bool result = QAbstractScrollArea::viewportEvent(AEvent);
        UpdateLayout();
        return result;
    }
    if (AEvent->type() == QEvent::ToolTip && FView->OptionsBehavior()->CellHints()) {
        auto *help = static_cast<QHelpEvent *>(AEvent);
        const TcxGridHitTest h = HitTest(help->pos());
        if (h.Kind == TcxGridHitTest::htDataCell && h.Column && h.RecordIndex >= 0 && !IsCheckColumn(h.Column)) {
            const QString text = FView->CellText(h.RecordIndex, h.Column);
            const QRect r = CellRect(h.RowIndex, h.Column);
            const QFontMetrics fm = fontMetrics();
            // A hint appears only when the text on one line is wider than the cell less its
            // margins of 3 pixels at each side. A text that is fully visible needs none.
            if (fm.horizontalAdvance(OneLine(Cx::ShownLineText(text, r.width() - 6, fm))) > r.width() - 6) {
                QToolTip::showText(help->globalPos(), HintText(text, help->globalPos()), viewport(), r);
                return true;
            }
        }
        QToolTip::hideText();
        // The event counts as handled even without a hint, so Qt does not look for another
        // tooltip.
        return true;
    }
    return QAbstractScrollArea::viewportEvent(AEvent);
}

void TcxGridSite::HandleException()
{
    ApplicationHandleException();
}

void TcxGridSite::FocusRow(int ARow, Qt::KeyboardModifiers AModifiers)
{
    FocusCell(ARow, FView->FocusedColumn(), AModifiers);
}

// Moves the focus to a cell and adjusts the selection to the modifier keys. Storing the editor's
// text comes first: if it fails, the exception leaves the method before the focus has moved. An
// index outside the rows is ignored, and a null or unfocusable column keeps the focused one.
void TcxGridSite::FocusCell(int ARow, TcxGridColumn *AColumn, Qt::KeyboardModifiers AModifiers)
{
    TcxGridDataController *dc = FView->DataController();
    if (ARow < 0 || ARow >= dc->RowCount())
        return;
    if (FEditor)
        HideEditor(true);
    const int prev = dc->FocusedRowIndex();
    dc->SetFocusedRowIndex(ARow); // posts a pending edit of another record; may raise
    // The controller may end up on another row than the one asked for; the selection and the
    // column then stay as they are.
    if (dc->FocusedRowIndex() != ARow)
        return;
    if (AColumn && FView->CanFocusColumn(AColumn))
        FView->SetFocusedColumn(AColumn);
    // selection
    if (dc->MultiSelect() && (AModifiers & Qt::ShiftModifier)) {
        // Shift selects from the anchor, which stays put, so repeated Shift clicks extend from the
        // same row: with the anchor at 3, Shift on 7 selects 3 to 7 and Shift on 1 then selects 1
        // to 3.
        const int anchor = FAnchorRow >= 0 ? FAnchorRow : (prev >= 0 ? prev : ARow);
        dc->ClearSelection();
        for (int r = std::min(anchor, ARow); r <= std::max(anchor, ARow); ++r)
            dc->ChangeRowSelection(r, true);
    } else if (dc->MultiSelect() && (AModifiers & Qt::ControlModifier)) {
        // Ctrl flips this row alone, keeps the others, and makes it the anchor of the next Shift
        // selection.
        dc->ChangeRowSelection(ARow, !dc->IsRowSelected(ARow));
        FAnchorRow = ARow;
    } else {
        // A plain move leaves exactly this row selected and sets the anchor on it.
        dc->ClearSelection();
        dc->ChangeRowSelection(ARow, true);
        FAnchorRow = ARow;
    }
    MakeRowVisible(ARow);
    // show the focused column
    if (const TcxColumnSpan *s = SpanOf(FView->FocusedColumn())) {
        // Scrolls sideways just enough to show the column. With an indicator of 16, a column at
        // 216 scrolled to 250 is brought back by setting 200; a column ending at 800 in a view of
        // 600 also needs 200. The left edge is tested first, so a column wider than the view tends
        // to show its beginning.
        QScrollBar *hs = horizontalScrollBar();
        const int left = s->Left - FLayout.IndicatorWidth - FLayout.GroupIndent;
        if (s->Left - hs->value() < FLayout.IndicatorWidth + FLayout.GroupIndent)
            hs->setValue(std::max(0, left));
        else if (s->Right - hs->value() > FLayout.Width)
            hs->setValue(std::min(hs->maximum(), s->Right - FLayout.Width));
    }
    viewport()->update();
}

// The search starts beside AFrom in steps of 1 or -1 and skips columns that cannot have the focus.
// A null or hidden AFrom counts as position -1, so a step of 1 then finds the first focusable
// column, which Home and focusInEvent use.
TcxGridColumn *TcxGridSite::NextFocusableColumn(TcxGridColumn *AFrom, int AStep) const
{
    const std::vector<TcxGridColumn *> columns = FView->VisibleColumns();
    int i = -1;
    for (size_t k = 0; k < columns.size(); ++k)
        if (columns[k] == AFrom)
            i = int(k);
    for (int k = i + AStep; k >= 0 && k < int(columns.size()); k += AStep)
        if (FView->CanFocusColumn(columns[size_t(k)]))
            return columns[size_t(k)];
    return nullptr;
}

// Enter or Tab: the next focusable cell to the right, else the first of the next row.
bool TcxGridSite::GoToNextCell(bool AForward)
{
    // Goes on to the neighbouring row when the current one has no further cell: forward to its
    // first focusable column, backward to its last. At either end of the grid it returns false and
    // moves nothing, which lets Tab leave the grid.
    TcxGridDataController *dc = FView->DataController();
    TcxGridColumn *next = NextFocusableColumn(FView->FocusedColumn(), AForward ? 1 : -1);
    if (next) {
        FocusCell(dc->FocusedRowIndex(), next);
        return true;
    }
    const int row = dc->FocusedRowIndex() + (AForward ? 1 : -1);
    if (row < 0 || row >= dc->RowCount())
        return false;
    const std::vector<TcxGridColumn *> columns = FView->VisibleColumns();
    TcxGridColumn *first = nullptr;
    if (AForward) {
        for (TcxGridColumn *c : columns)
            if (FView->CanFocusColumn(c)) {
                first = c;
                break;
            }
    } else {
        for (auto it = columns.rbegin(); it != columns.rend(); ++it)
            if (FView->CanFocusColumn(*it)) {
                first = *it;
                break;
            }
    }
    FocusCell(row, first);
    return true;
}

void TcxGridSite::mousePressEvent(QMouseEvent *AEvent)
{
    try {
        setFocus(Qt::MouseFocusReason);
        const QPoint pos = AEvent->position().toPoint();
        const TcxGridHitTest h = HitTest(pos);
        FView->DoMouseDown(AEvent->button(), AEvent->modifiers(), pos.x(), pos.y());
        TcxGridDataController *dc = FView->DataController();
        if (AEvent->button() != Qt::LeftButton) {
            // A right click on a row outside the selection focuses it. On a selected row it
            // changes nothing, so the popup menu can act on the whole selection.
            if (AEvent->button() == Qt::RightButton && h.RowIndex >= 0 && !dc->IsRowSelected(h.RowIndex))
                FocusCell(h.RowIndex, h.Column);
            return;
        }
        switch (h.Kind) {
        case TcxGridHitTest::htExpandButton:
            dc->ChangeExpanding(h.GroupIndex, !dc->GetExpanded(h.GroupIndex), false);
            // The row index is looked up after the group has been opened or closed, since that can
            // shift the rows.
            FocusRow(dc->RowIndexOfGroup(h.GroupIndex));
            break;
        case TcxGridHitTest::htGroupRow:
        case TcxGridHitTest::htRowIndicator:
        case TcxGridHitTest::htPreview:
            FocusRow(h.RowIndex, AEvent->modifiers());
            break;
        case TcxGridHitTest::htDataCell: {
            // Remembered before FocusCell moves the focus: the first click on a cell focuses it
            // and a second one opens the editor, unless the view asks for the editor at once.
            const bool wasFocused = h.RowIndex == dc->FocusedRowIndex() && h.Column == FView->FocusedColumn();
            FocusCell(h.RowIndex, h.Column, AEvent->modifiers());
            // If the focus did not get there, the cell must not be edited or toggled.
            if (dc->FocusedRowIndex() != h.RowIndex || !h.Column)
                break;
            if (IsCheckColumn(h.Column)) {
                // With Shift or Ctrl the click is about selecting rows, so the value stays as it
                // is.
                if (!(AEvent->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)))
                    ToggleCheckCell(h.RecordIndex, h.Column);
            } else if (FView->FocusedColumn() == h.Column &&
                       (wasFocused || FView->OptionsBehavior()->ImmediateEditor()) &&
                       !(AEvent->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
                if (h.Column->EditKind() == Cx::ekHyperLink && (AEvent->modifiers() & Qt::ControlModifier)) {
                    CxEdit::OpenHyperlink(FView->CellText(h.RecordIndex, h.Column),
                                          h.Column->EffectiveProperties()->Prefix());
                    break;
                }
                ShowEditor();
            }
            break;
        }
        case TcxGridHitTest::htHeader: {
            if (h.Column) {
                const TcxColumnSpan *s = SpanOf(h.Column);
                const int right = s->Right - ScrollX();
                const QRect header(s->Left - ScrollX(), FLayout.HeaderTop, s->Right - s->Left, FLayout.HeaderHeight);
                // The last 4 pixels of a header are the handle for its width. They are tested
                // before the filter button, which reaches into them.
                if (pos.x() >= right - 4 && FView->OptionsCustomize()->ColumnHorzSizing() &&
                    h.Column->Options()->HorzSizing()) {
                    FSizingColumn = h.Column;
                    FSizingStartX = pos.x();
                    FSizingStartWidth = h.Column->Width();
                } else if (FView->OptionsCustomize()->ColumnFiltering() && h.Column->Options()->Filtering() &&
                           FilterButtonRect(header).contains(pos)) {
                    ShowColumnFilter(h.Column, viewport()->mapToGlobal(header.bottomLeft()));
                } else {
                    // The press just remembers the column and the place. Whether it becomes a
                    // click or a drag is decided by the later moves and by mouseReleaseEvent.
                    FDragColumn = h.Column;
                    FDragStart = pos;
                    FDragging = false;
                }
            } else if (QuickCustomizationButton().contains(pos)) {
                ShowQuickCustomization(viewport()->mapToGlobal(QuickCustomizationButton().bottomLeft()));
            }
            break;
        }
        case TcxGridHitTest::htGroupByBox:
            if (h.Column) {
                FDragColumn = h.Column;
                FDragStart = pos;
                FDragging = false;
            }
            break;
        case TcxGridHitTest::htFilterRow:
            if (h.Column)
                EditFilterRowCell(h.Column);
            break;
        default:
            break;
        }
    } catch (...) {
        // Event handlers are called by Qt, and an exception must not pass through it, so errors
        // such as a refused edit are reported here.
        HandleException();
    }
}

void TcxGridSite::mouseMoveEvent(QMouseEvent *AEvent)
{
    const QPoint pos = AEvent->position().toPoint();
    if (FSizingColumn) {
        // The width comes from the values saved at the press, not from the last move, so it cannot
        // drift: a column of 100 grabbed at x = 300 is 140 wide with the mouse at 340.
        FSizingColumn->SetWidth(std::max(FSizingColumn->MinWidth(), FSizingStartWidth + pos.x() - FSizingStartX));
        FSizingColumn->SetUserWidth(true);
        return;
    }
    if (FDragColumn && (AEvent->buttons() & Qt::LeftButton)) {
        // Small movements of the hand still count as a click. Once the limit is passed it remains
        // a drag, even if the mouse returns to its start.
        if ((pos - FDragStart).manhattanLength() > QApplication::startDragDistance())
            FDragging = true;
        if (FDragging)
            viewport()->setCursor(Qt::DragMoveCursor);
        return;
    }
    const TcxGridHitTest h = HitTest(pos);
    if (h.Kind == TcxGridHitTest::htHeader && h.Column) {
        const TcxColumnSpan *s = SpanOf(h.Column);
        const bool edge = pos.x() >= s->Right - ScrollX() - 4 && FView->OptionsCustomize()->ColumnHorzSizing();
        viewport()->setCursor(edge ? Qt::SplitHCursor : Qt::ArrowCursor);
    } else {
        viewport()->unsetCursor();
    }
    // The filter button is shown under the mouse, so the header strip has to be repainted as the
    // mouse moves.
    if (FLayout.HeaderHeight)
        viewport()->update(QRect(0, FLayout.HeaderTop, FLayout.Width, FLayout.HeaderHeight));
}

// Ends whatever the press began: a change of width, a click on a header, or a drag that groups,
// ungroups or moves a column, depending on where it started and where it ended.
void TcxGridSite::mouseReleaseEvent(QMouseEvent *AEvent)
{
    try {
        const QPoint pos = AEvent->position().toPoint();
        if (FSizingColumn) {
            FSizingColumn = nullptr;
            return;
        }
        if (!FDragColumn)
            return;
        TcxGridColumn *column = FDragColumn;
        // The drag state is cleared before anything is changed, so an exception below cannot leave
        // a column attached to the mouse.
        FDragColumn = nullptr;
        viewport()->unsetCursor();
        const TcxGridHitTest h = HitTest(pos);
        // A grouped column may also have a header of its own, so its group index alone does not
        // tell where the drag began; the press must lie in the group-by box as well.
        const bool fromGroupBox = column->GroupIndex() >= 0 &&
                                  FDragStart.y() < FLayout.GroupByTop + FLayout.GroupByHeight &&
                                  FLayout.GroupByHeight > 0 && FDragStart.y() >= FLayout.GroupByTop;
        const TcxGridTableOptionsCustomize *oc = FView->OptionsCustomize();
        if (!FDragging) {
            HeaderClicked(column, AEvent->modifiers());
            return;
        }
        FDragging = false;
        if (h.Kind == TcxGridHitTest::htGroupByBox && !fromGroupBox) {
            if (oc->ColumnGrouping() && column->Options()->Grouping()) {
                // The new level is the number of boxes whose middle lies left of the drop: with
                // middles at 43 and 114, a drop at 80 gives 1, between the two.
                int index = 0;
                for (const auto &[c, rect] : FLayout.GroupByItems)
                    if (pos.x() > rect.center().x())
                        ++index;
                column->SetGroupIndex(index);
                if (oc->ColumnHidingOnGrouping())
                    column->SetVisible(false);
            }
        } else if (fromGroupBox && h.Kind != TcxGridHitTest::htGroupByBox) {
            // Dragging a box out ends the grouping, and the column is shown again because grouping
            // may have hidden it.
            column->SetGroupIndex(-1);
            column->SetVisible(true);
        } else if (fromGroupBox) {
            // The dragged box itself is not counted, because it leaves its place. With A, B and C
            // centred at 43, 114 and 190, A dropped at 150 passes only B and gets index 1.
            int index = 0;
            for (const auto &[c, rect] : FLayout.GroupByItems)
                if (c != column && pos.x() > rect.center().x())
                    ++index;
            column->SetGroupIndex(index);
        } else if (h.Kind == TcxGridHitTest::htHeader && h.Column && h.Column != column && oc->ColumnMoving() &&
                   column->Options()->Moving()) {
            // moving a column before another one
            auto *banded = qobject_cast<TcxGridBandedColumn *>(column);
            auto *target = qobject_cast<TcxGridBandedColumn *>(h.Column);
            // In a banded view the column first joins the band of its target, so that it can stand
            // beside it.
            if (banded && target)
                banded->Position()->SetBandIndex(target->Position()->BandIndex());
            FView->MoveColumn(column, FView->IndexOfColumn(h.Column));
        }
    } catch (...) {
        HandleException();
    }
}

void TcxGridSite::HeaderClicked(TcxGridColumn *AColumn, Qt::KeyboardModifiers AModifiers)
{
    if (!FView->OptionsCustomize()->ColumnSorting() || !AColumn->Options()->Sorting())
        return;
    // Several columns may change their order below; the guard holds the changes together as one
    // update of the data controller.
    TcxDataControllerUpdateGuard update(FView->DataController());
    const Cx::TcxDataSortOrder next =
        AColumn->SortOrder() == Cx::soAscending ? Cx::soDescending : Cx::soAscending;
    // Ctrl takes this column out of the sorting and leaves the others as they are.
    if (AModifiers & Qt::ControlModifier) {
        AColumn->SetSortOrder(Cx::soNone);
        return;
    }
    // A plain click makes the column the only sorted one, Shift adds it to the others. Grouped
    // columns keep their order, since the groups depend on it, and a click on a grouped column
    // does not disturb the rest.
    if (!(AModifiers & Qt::ShiftModifier) && AColumn->GroupIndex() < 0) {
        for (int i = 0; i < FView->ColumnCount(); ++i)
            if (FView->Columns(i) != AColumn && FView->Columns(i)->GroupIndex() < 0)
                FView->Columns(i)->SetSortOrder(Cx::soNone);
    }
    // An unsorted or descending column becomes ascending, and an ascending one descending.
    AColumn->SetSortOrder(next);
}

void TcxGridSite::mouseDoubleClickEvent(QMouseEvent *AEvent)
{
    try {
        const TcxGridHitTest h = HitTest(AEvent->position().toPoint());
        TcxGridDataController *dc = FView->DataController();
        if (h.Kind == TcxGridHitTest::htGroupRow) {
            dc->ChangeExpanding(h.GroupIndex, !dc->GetExpanded(h.GroupIndex), false);
            return;
        }
        if (h.Kind == TcxGridHitTest::htDataCell || h.Kind == TcxGridHitTest::htPreview ||
            h.Kind == TcxGridHitTest::htRowIndicator) {
            // Qt reports the second press of a double click here and not in mousePressEvent, so
            // the toggle is repeated to give one change per click. Over the preview and the
            // indicator there is no column, and the test is false.
            if (IsCheckColumn(h.Column))
                ToggleCheckCell(h.RecordIndex, h.Column);
            FView->DoDblClick();
        }
    } catch (...) {
        HandleException();
    }
}

void TcxGridSite::ShowQuickCustomization(const QPoint &AGlobalPos)
{
    // the chooser stays open while bands and columns are ticked
    TCheckListMenu menu(this);
    const TcxGridTableOptionsCustomize *oc = FView->OptionsCustomize();
    auto *banded = qobject_cast<TcxGridBandedTableView *>(FView);
    if (oc->BandsQuickCustomization() && banded) {
        menu.addSection(Text("Bands"));
        for (int b = 0; b < banded->Bands()->Count(); ++b) {
            TcxGridBand *band = banded->Bands()->Items(b);
            QAction *a = menu.addAction(band->Caption());
            // The initial check mark is set before the signal is connected, so building the menu
            // does not change the view.
            a->setCheckable(true);
            a->setChecked(band->Visible());
            // The change is applied as soon as the item is ticked, with the menu still open. The
            // band is the context object, so the connection ends if the band is deleted.
            connect(a, &QAction::toggled, band, [band](bool on) { band->SetVisible(on); });
        }
    }
    if (oc->ColumnsQuickCustomization()) {
        if (oc->BandsQuickCustomization())
            menu.addSection(Text("Columns"));
        for (int i = 0; i < FView->ColumnCount(); ++i) {
            TcxGridColumn *c = FView->Columns(i);
            // Columns that the program keeps out of customization are not offered.
            if (!c->VisibleForCustomization())
                continue;
            // A column without a caption is listed by its object name, so that it can still be
            // told apart.
            QAction *a = menu.addAction(c->Caption().isEmpty() ? c->objectName() : c->Caption());
            a->setCheckable(true);
            a->setChecked(c->Visible());
            connect(a, &QAction::toggled, c, [c](bool on) { c->SetVisible(on); });
        }
    }
    menu.exec(AGlobalPos);
}

// Offers the column's values as a menu with check marks. Choosing an item closes the menu, so each
// opening changes one value, and the marks already set are kept.
void TcxGridSite::ShowColumnFilter(TcxGridColumn *AColumn, const QPoint &AGlobalPos)
{
    TcxGridDataController *dc = FView->DataController();
    const int item = FView->IndexOfColumn(AColumn);
    const QStringList values = dc->ItemDisplayValues(item);
    const QStringList current = dc->ItemFilterValues(AColumn);
    QMenu menu(this);
    QAction *all = menu.addAction(Text("All"));
    all->setCheckable(true);
    // An empty list of filter values means no filter, which is what the first item stands for.
    all->setChecked(current.isEmpty());
    menu.addSeparator();
    std::vector<QAction *> actions;
    int shown = 0;
    // The menu is limited to twenty times the drop-down count, itself taken as at least 15: that
    // is 300 items at the least, and 400 for a count of 20.
    const int max = std::max(15, FView->Filtering()->MaxDropDownCount());
    for (const QString &v : values) {
        if (++shown > max * 20)
            break;
        QAction *a = menu.addAction(v.isEmpty() ? Text("Blanks") : MenuLine(menu, v));
        a->setCheckable(true);
        a->setChecked(current.contains(v));
        // The label may be shortened or replaced by the text for blanks, so the full value is kept
        // in the item's data and the filter is built from that.
        a->setData(v);
        actions.push_back(a);
    }
    QAction *chosen = menu.exec(AGlobalPos);
    if (!chosen)
        return;
    if (chosen == all) {
        dc->SetItemFilterValues(AColumn, {});
        return;
    }
    // The menu has already flipped the chosen item. With A and B ticked, choosing C gives A, B, C,
    // and choosing A gives B. Unticking the last one leaves an empty list, which shows everything
    // again.
    QStringList selected;
    for (QAction *a : actions)
        if (a->isChecked())
            selected << a->data().toString();
    dc->SetItemFilterValues(AColumn, selected);
}

// Lays a temporary edit over the column's cell in the filter row. It applies its text when editing
// ends and then deletes itself.
void TcxGridSite::EditFilterRowCell(TcxGridColumn *AColumn)
{
    const TcxColumnSpan *s = SpanOf(AColumn);
    if (!s)
        return;
    auto *edit = new QLineEdit(viewport());
    edit->setObjectName(QStringLiteral("FilterRowEdit"));
    edit->setGeometry(s->Left - ScrollX(), FLayout.FilterRowTop, s->Right - s->Left, FLayout.FilterRowHeight);
    edit->setText(FView->DataController()->ItemFilterRowText(AColumn));
    edit->show();
    edit->setFocus();
    // The column may be deleted while the edit is open; the guarded pointer then turns null and
    // the text is dropped.
    QPointer<TcxGridColumn> column = AColumn;
    auto apply = [this, edit, column] {
        // editingFinished can arrive twice, from Enter and again when the focus leaves, while
        // deleteLater has not yet removed the edit. The property lets the first one through alone.
        if (!edit->property("done").toBool()) {
            edit->setProperty("done", true);
            try {
                if (column)
                    FView->DataController()->SetItemFilterRowText(column, edit->text());
            } catch (...) {
                ApplicationHandleException();
            }
            edit->deleteLater();
        }
    };
    connect(edit, &QLineEdit::editingFinished, this, apply);
}

void TcxGridSite::IncrementalSearch(const QString &AText)
{
    TcxGridColumn *column = FView->FocusedColumn();
    if (!column || !column->Options()->IncSearch())
        return;
    // The letters add up until the timer clears them: "n" and then "o" within 1.5 seconds looks
    // for "no".
    FIncSearchText += AText;
    FIncSearchTimer.start();
    TcxGridDataController *dc = FView->DataController();
    const int count = dc->RowCount();
    // The search includes the focused row, so a longer text can stay on the row already found, and
    // it wraps round: of 10 rows, starting at 8, it goes 8, 9, 0 and on to 7. If nothing matches,
    // the focus stays where it is.
    const int start = std::max(0, dc->FocusedRowIndex());
    for (int k = 0; k < count; ++k) {
        const int row = (start + k) % count;
        const TcxRowInfo info = dc->GetRowInfo(row);
        if (info.IsGroup || info.RecordIndex < 0)
            continue;
        if (FView->CellText(info.RecordIndex, column).startsWith(FIncSearchText, Qt::CaseInsensitive)) {
            FocusRow(row);
            return;
        }
    }
}

void TcxGridSite::keyPressEvent(QKeyEvent *AEvent)
{
    try {
        const TcxGridDataController *dc = FView->DataController();
        const int row = dc->FocusedRowIndex();
        const TcxRowInfo info = dc->GetRowInfo(row);
        // The handlers are asked in turn, and the first that returns true ends the chain. Typed
        // text comes last, so keys with a meaning for the grid are not taken as input. A key
        // nobody takes is ignored, which lets Qt pass it to the parent.
        if (MoveByRowKey(AEvent, row) || MoveAcrossKey(AEvent, row, info) || CommandKey(AEvent, info) ||
            TypedKey(AEvent, info))
            return;
        AEvent->ignore();
    } catch (...) {
        HandleException();
    }
}

// Up, Down, PageUp, PageDown, Home and End: to another row, or with Home and
// End (without Ctrl) to the first or last focusable column of the row.
bool TcxGridSite::MoveByRowKey(const QKeyEvent *AEvent, int ARow)
{
    const TcxGridDataController *dc = FView->DataController();
    const Qt::KeyboardModifiers mods = AEvent->modifiers();
    // A page is one row less than is shown, so one row stays in sight for orientation; at least
    // one row is moved. Ten rows on screen give a step of nine.
    const int page = std::max(1, VisibleRowCount() - 1);
    switch (AEvent->key()) {
    case Qt::Key_Up:
        FocusRow(std::max(0, ARow - 1), mods);
        return true;
    case Qt::Key_Down:
        // In an empty grid the target is -1, which FocusCell ignores; the key still counts as
        // handled.
        FocusRow(std::min(dc->RowCount() - 1, ARow + 1), mods);
        return true;
    case Qt::Key_PageUp:
        FocusRow(std::max(0, ARow - page), mods);
        return true;
    case Qt::Key_PageDown:
        FocusRow(std::min(dc->RowCount() - 1, ARow + page), mods);
        return true;
    case Qt::Key_Home:
        // Ctrl is removed before the call, because FocusCell would take it as a wish to toggle the
        // row. Shift is passed on and extends the selection.
        if (mods & Qt::ControlModifier)
            FocusRow(0, mods & ~Qt::ControlModifier);
        else
            FocusCell(ARow, NextFocusableColumn(nullptr, 1));
        return true;
    case Qt::Key_End:
        if (mods & Qt::ControlModifier) {
            FocusRow(dc->RowCount() - 1, mods & ~Qt::ControlModifier);
        } else {
            const auto columns = FView->VisibleColumns();
            for (auto it = columns.rbegin(); it != columns.rend(); ++it)
                if (FView->CanFocusColumn(*it)) {
                    FocusCell(ARow, *it);
                    break;
                }
        }
        return true;
    default:
        return false;
    }
}

// Left, Right, Plus and Minus: on a group row they collapse and expand it
// (Left on a collapsed group goes to its parent); on a data row Left and
// Right move to the next focusable column.
bool TcxGridSite::MoveAcrossKey(const QKeyEvent *AEvent, int ARow, const TcxRowInfo &AInfo)
{
    TcxGridDataController *dc = FView->DataController();
    switch (AEvent->key()) {
    case Qt::Key_Left:
        if (AInfo.IsGroup) {
            // An open group is closed first; only on a closed one does Left go up to the parent. A
            // group at the top level has no parent, and nothing happens.
            if (dc->GetExpanded(AInfo.GroupIndex))
                dc->ChangeExpanding(AInfo.GroupIndex, false, false);
            else if (dc->Group(AInfo.GroupIndex).Parent >= 0)
                FocusRow(dc->RowIndexOfGroup(dc->Group(AInfo.GroupIndex).Parent));
        } else if (TcxGridColumn *c = NextFocusableColumn(FView->FocusedColumn(), -1)) {
            FocusCell(ARow, c);
        }
        // The key is handled even at the first column, so it does not wander to the parent widget.
        return true;
    case Qt::Key_Right:
        if (AInfo.IsGroup)
            dc->ChangeExpanding(AInfo.GroupIndex, true, false);
        else if (TcxGridColumn *c = NextFocusableColumn(FView->FocusedColumn(), 1))
            FocusCell(ARow, c);
        return true;
    case Qt::Key_Plus:
    case Qt::Key_Minus:
        // On a data row plus and minus are left for TypedKey, since they may begin a number.
        if (!AInfo.IsGroup)
            return false;
        dc->ChangeExpanding(AInfo.GroupIndex, AEvent->key() == Qt::Key_Plus, false);
        return true;
    default:
        return false;
    }
}

// Enter on a group row toggles it; on a cell it opens the editor, or moves
// to the next cell when the view asks for that.
bool TcxGridSite::EnterKey(QKeyEvent *AEvent, const TcxRowInfo &AInfo)
{
    TcxGridDataController *dc = FView->DataController();
    if (AInfo.IsGroup) {
        // The opposite of the group's current state, like a double click on the row.
        dc->ChangeExpanding(AInfo.GroupIndex, !dc->GetExpanded(AInfo.GroupIndex), false);
        return true;
    }
    const bool goToNextCell = FView->OptionsBehavior()->GoToNextCellOnEnter();
    if (FView->CanEditCell(FView->FocusedColumn(), false) && !IsCheckColumn(FView->FocusedColumn()) &&
        !goToNextCell) {
        ShowEditor();
        return true;
    }
    if (goToNextCell) {
        dc->CheckBrowseMode();
        GoToNextCell(!(AEvent->modifiers() & Qt::ShiftModifier));
        return true;
    }
    // Ignored, yet reported as handled: the other key handlers are skipped, and Qt passes the key
    // to the parent, such as a dialog with a default button.
    AEvent->ignore();
    return true;
}

// Enter, F2, Escape, Space, Tab, Ctrl+A, Insert and Delete. A key the grid
// leaves to others is ignored here; false for the keys this does not know
// and for Space and Ctrl+A where they do nothing, so that they can be typed.
bool TcxGridSite::CommandKey(QKeyEvent *AEvent, const TcxRowInfo &AInfo)
{
    TcxGridDataController *dc = FView->DataController();
    const Qt::KeyboardModifiers mods = AEvent->modifiers();
    switch (AEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return EnterKey(AEvent, AInfo);
    case Qt::Key_F2:
        if (mods == Qt::NoModifier)
            ShowEditor();
        else
            AEvent->ignore();
        return true;
    case Qt::Key_Escape:
        // Esc is used up only if there is an edit to cancel; otherwise the parent gets it and a
        // dialog can close.
        if (dc->IsEditing())
            dc->Cancel();
        else
            AEvent->ignore();
        return true;
    case Qt::Key_Space:
        if (AInfo.IsGroup || !IsCheckColumn(FView->FocusedColumn()) || mods != Qt::NoModifier)
            return false;
        ToggleCheckCell(AInfo.RecordIndex, FView->FocusedColumn());
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // GoToNextCell returns false behind the last cell and before the first. The key is then
        // ignored, and event() lets Qt move the focus out of the grid.
        if (!FView->OptionsBehavior()->FocusCellOnTab() || (mods & Qt::ControlModifier) ||
            !GoToNextCell(AEvent->key() == Qt::Key_Tab))
            AEvent->ignore();
        return true;
    case Qt::Key_A:
        if (mods != Qt::ControlModifier || !dc->MultiSelect())
            return false;
        dc->SelectAll();
        return true;
    case Qt::Key_Insert:
    case Qt::Key_Delete:
        AEvent->ignore(); // the record actions own them
        return true;
    default:
        return false;
    }
}

// A printable character without Ctrl or Alt opens the immediate editor with
// it, or goes to the incremental search.
bool TcxGridSite::TypedKey(QKeyEvent *AEvent, const TcxRowInfo &AInfo)
{
    const QString text = AEvent->text();
    // Ctrl and Alt combinations belong to shortcuts, and keys such as the arrows have no printable
    // text.
    if (text.isEmpty() || !text.at(0).isPrint() || (AEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    if (!AInfo.IsGroup && FView->OptionsBehavior()->ImmediateEditor() &&
        FView->CanEditCell(FView->FocusedColumn(), false) && !IsCheckColumn(FView->FocusedColumn())) {
        // The typed character becomes the start of the new text and replaces the old content of
        // the cell.
        ShowEditor(text);
        return true;
    }
    if (FView->OptionsBehavior()->IncSearch()) {
        IncrementalSearch(text);
        return true;
    }
    return false;
}

void TcxGridSite::contextMenuEvent(QContextMenuEvent *AEvent)
{
    QMenu *menu = FView->PopupMenu();
    if (!menu) {
        // Without a menu of the view the event is ignored, so the parent can show one of its own.
        AEvent->ignore();
        return;
    }
    // the actions of the menu act on this grid: it keeps the focus
    setFocus(Qt::PopupFocusReason);
    menu->exec(AEvent->globalPos());
}

bool TcxGridSite::event(QEvent *AEvent)
{
    // Tab moves between cells when the view asks for it
    if (AEvent->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(AEvent);
        // QWidget takes Tab for moving the focus before keyPressEvent would see it, so it has to
        // be caught here. If the grid does not accept it, the base class below does the usual move
        // to the next widget.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && FView->OptionsBehavior()->FocusCellOnTab()) {
            keyPressEvent(key);
            if (key->isAccepted())
                return true;
        }
    }
    return QAbstractScrollArea::event(AEvent);
}

void TcxGridSite::focusInEvent(QFocusEvent *AEvent)
{
    QAbstractScrollArea::focusInEvent(AEvent);
    TcxGridDataController *dc = FView->DataController();
    // The keyboard needs a row to start from, so a grid that gets the focus without one takes the
    // first row.
    if (dc->FocusedRowIndex() < 0 && dc->RowCount() > 0) {
        try {
            FocusRow(0);
        } catch (...) {
            HandleException();
        }
    }
    // The same goes for the column: the first one that can have the focus.
    if (!FView->FocusedColumn())
        FView->SetFocusedColumn(NextFocusableColumn(nullptr, 1));
    // The colours of the selection and the focus frame depend on the focus, so gaining it needs a
    // repaint.
    viewport()->update();
}

void TcxGridSite::focusOutEvent(QFocusEvent *AEvent)
{
    QAbstractScrollArea::focusOutEvent(AEvent);
    viewport()->update();
}

// --- editing ----------------------------------------------------------------------------

Value TcxGridSite::EditorValue() const
{
    // The value as typed so far, without storing anything. Without an editor it is an unset value,
    // for an emptied text it is Null.
    if (!FEditor || !FEditorColumn)
        return Value();
    QString text;
    if (auto *line = qobject_cast<QLineEdit *>(FEditor.data()))
        text = line->text();
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(FEditor.data()))
        text = CxEdit::MemoText(memo);
    if (FEditorColumn->EditKind() == Cx::ekCalc) {
        Value v;
        // A number still being typed may not parse; the raw text is returned then, whereas
        // CommitEditor raises for it.
        return CxEdit::ParseNumber(text, v) ? v : Value(text);
    }
    return text.isEmpty() ? Value::Null() : Value(text);
}

// Opens an editor over the focused cell and fills it with the stored value, or with AInitialText
// when the user started by typing. Returns false if one is already open, if the cell may not be
// edited, or if it has no place on screen.
bool TcxGridSite::ShowEditor(const QString &AInitialText)
{
    TcxGridDataController *dc = FView->DataController();
    TcxGridColumn *column = FView->FocusedColumn();
    if (FEditor || !column || IsCheckColumn(column) || !FView->CanEditCell(column))
        return false;
    const int row = dc->FocusedRowIndex();
    const TcxRowInfo info = dc->GetRowInfo(row);
    // The row must be on screen before its rectangle is asked for, because CellRect is empty for
    // rows outside the view.
    MakeRowVisible(row);
    const QRect r = CellRect(row, column);
    if (r.isEmpty())
        return false;
    const Value value = dc->GetValue(info.RecordIndex, FView->IndexOfColumn(column));
    QString text;
    // A number is offered with up to 15 significant digits and the user's decimal separator, not
    // in its display format, so rounding for display does not change the value: 1234.5 appears as
    // 1234,5 where the separator is a comma. An infinite or undefined number starts as an empty
    // text.
    if (column->EditKind() == Cx::ekCalc && !value.IsEmptyOrNull() && value.IsNumeric()) {
        double d = value.ToDouble();
        text = std::isfinite(d) ? QLocale::c().toString(d, 'g', 15).replace(u'.', FormatSettings().DecimalSeparator)
                                : QString();
    } else if (!value.IsEmptyOrNull()) {
        // Texts are edited as stored; values of other kinds use the column's display text.
        text = value.IsText() ? value.ToString() : column->DisplayTextOf(value);
    }
    QWidget *editor = nullptr;
    if (column->EditKind() == Cx::ekMemo) {
        auto *memo = new QPlainTextEdit(viewport());
        memo->setPlainText(AInitialText.isEmpty() ? text : AInitialText);
        memo->setFrameShape(QFrame::NoFrame);
        memo->setReadOnly(false);
        editor = memo;
        // A memo needs room to write, so it is at least 200 pixels wide and four lines high and
        // may cover neighbouring cells.
        memo->setGeometry(r.x(), r.y(), std::max(r.width(), 200), std::max(r.height(), 4 * fontMetrics().height()));
    } else {
        auto *line = new QLineEdit(viewport());
        line->setFrame(false);
        line->setText(AInitialText.isEmpty() ? text : AInitialText);
        line->setAlignment(Cx::HorzAlignment(column->CellAlignment()) | Qt::AlignVCenter);
        // With the whole text selected, typing replaces it. After a typed first character the
        // cursor goes behind it, so the next one does not overwrite it.
        if (AInitialText.isEmpty())
            line->selectAll();
        else
            line->setCursorPosition(line->text().size());
        // The length is limited to the size of the database field, so the user cannot type more
        // than it holds.
        if (const TDAField *f = column->Field(); f && IsSizedStringType(f->DataType()) && f->Size() > 0)
            line->setMaxLength(f->Size());
        editor = line;
        line->setGeometry(r);
    }
    editor->setObjectName(QStringLiteral("InplaceEditor"));
    // The grid sees the editor's keys and its loss of focus through eventFilter, which compares
    // the object with FEditor.
    editor->installEventFilter(this);
    FEditor = editor;
    FEditorColumn = column;
    FEditorIsNew = info.IsNewRecord;
    // The record is remembered by its id and not by its index, because sorting or filtering can
    // move it while the editor is open. CommitEditor looks the index up again.
    FEditorRecordId = info.RecordIndex >= 0 ? dc->GetRecordId(info.RecordIndex) : 0;
    editor->show();
    editor->setFocus();
    // Text set by the program does not raise textEdited, so the character that opened the editor
    // is reported by hand.
    if (!AInitialText.isEmpty())
        FView->DoEditChanged(column);
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        connect(line, &QLineEdit::textEdited, this, [this] {
            if (FEditorColumn)
                FView->DoEditChanged(FEditorColumn);
        });
    viewport()->update();
    return true;
}

// Writes the editor's text to the record it was opened for. It raises on an invalid number, which
// HideEditor uses to keep the editor open, and writes nothing when the value is the same, so that
// merely visiting a cell does not change the record.
void TcxGridSite::CommitEditor()
{
    TcxGridDataController *dc = FView->DataController();
    TcxGridColumn *column = FEditorColumn;
    QString text;
    if (auto *line = qobject_cast<QLineEdit *>(FEditor.data()))
        text = line->text();
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(FEditor.data()))
        text = CxEdit::MemoText(memo);
    const int record = FEditorIsNew ? TcxGridDataController::NewRecordIndex
                                    : dc->FindRecordIndexByRecId(FEditorRecordId);
    // The record has disappeared in the meantime, so there is nowhere to write to, and the text is
    // dropped.
    if (!FEditorIsNew && record < 0)
        return;
    const int item = FView->IndexOfColumn(column);
    const Value old = dc->GetValue(record, item);
    Value value;
    if (column->EditKind() == Cx::ekCalc || Cx::IsNumericField(column->Field())) {
        // The message shows the user the text exactly as it was typed.
        if (!CxEdit::ParseNumber(text, value))
            throw EConvertError(Text("InvalidNumber").arg(text));
    } else {
        value = text.isEmpty() ? Value::Null() : Value(text);
    }
    // an unchanged text writes nothing
    const QString oldText = old.IsEmptyOrNull() ? QString() : (old.IsText() ? old.ToString() : QString());
    // An empty cell left empty is no change, whether the old value was Null or not set.
    if (value.IsNull() && old.IsEmptyOrNull())
        return;
    // A memo is also compared by SameMemoText, so a difference that it disregards does not count
    // as a change.
    if (value.IsText() && old.IsText() &&
        (oldText == value.ToString() ||
         (column->EditKind() == Cx::ekMemo && CxEdit::SameMemoText(oldText, value.ToString()))))
        return;
    // Numbers are compared by value and not by their writing, so 1,50 typed over a stored 1.5
    // writes nothing.
    if (!value.IsText() && !value.IsNull() && !old.IsEmptyOrNull() && old.IsNumeric()) {
        if (old.ToDouble() == value.ToDouble())
            return;
    }
    dc->SetValue(record, item, value);
    // Reported after the value is stored, so handlers that read the record see the new one, and
    // not at all when nothing changed.
    FView->DoEditValueChanged(column);
}

// Closes the editor, storing its text first when AAccept is true. If storing fails, the exception
// goes on to the caller, which thereby also stops what it was about to do, such as moving to
// another row.
void TcxGridSite::HideEditor(bool AAccept)
{
    // Storing can move the focus or rebuild the rows, and the handlers of both may ask to close
    // the editor. The flag stops such a second call while the first is at work.
    if (!FEditor || FCommitting)
        return;
    if (AAccept) {
        FCommitting = true;
        try {
            CommitEditor();
        } catch (...) {
            // the editor stays open with the typed text
            FCommitting = false;
            // The focus goes back to the editor so that the user can correct the text.
            if (FEditor)
                FEditor->setFocus();
            throw;
        }
        FCommitting = false;
    }
    QWidget *editor = FEditor;
    // The fields are cleared before the widget is hidden, because hiding moves the focus, and the
    // code that runs then must find no open editor.
    FEditor = nullptr;
    FEditorColumn = nullptr;
    // Asked before hiding, which takes the focus away. The grid takes it over only if the editor
    // had it, so a click into another control keeps its effect.
    const bool hadFocus = editor->hasFocus();
    editor->removeEventFilter(this);
    editor->hide();
    // The call may come from an event of the editor itself, so the widget must outlive it and is
    // deleted later.
    editor->deleteLater();
    if (hadFocus)
        setFocus();
    FRowsValid = false;
    viewport()->update();
}

// Returning true here keeps a key from the editor, false lets the editor have it. Keys that leave
// the cell store the text first; if that raises, the catch below reports it and the move is not
// made.
bool TcxGridSite::eventFilter(QObject *AObject, QEvent *AEvent)
{
    if (AObject != FEditor)
        return QAbstractScrollArea::eventFilter(AObject, AEvent);
    if (AEvent->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(AEvent);
        const bool memo = qobject_cast<QPlainTextEdit *>(FEditor.data()) != nullptr;
        try {
            switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (memo && (key->modifiers() & Qt::ControlModifier)) {
                    // a line break in the memo (the editor itself knows only Enter and Shift+Enter)
                    static_cast<QPlainTextEdit *>(FEditor.data())->textCursor().insertBlock();
                    return true;
                }
                if (memo && (key->modifiers() & Qt::ShiftModifier))
                    return false; // a line break in the memo
                HideEditor(true);
                if (FView->OptionsBehavior()->GoToNextCellOnEnter())
                    GoToNextCell(true);
                return true;
            case Qt::Key_Escape:
                HideEditor(false);
                return true;
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
                HideEditor(true);
                GoToNextCell(key->key() == Qt::Key_Tab);
                return true;
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
                // In a memo these keys move the cursor between lines. In a one-line editor they
                // store the text and then move the grid's focus, through the same keyPressEvent as
                // without an editor.
                if (memo)
                    return false;
                HideEditor(true);
                keyPressEvent(key);
                return true;
            default:
                return false;
            }
        } catch (...) {
            HandleException();
            // The key is used up after an error, so the editor does not act on it as well.
            return true;
        }
    }
    if (AEvent->type() == QEvent::FocusOut) {
        auto *focus = static_cast<QFocusEvent *>(AEvent);
        // a popup or a message box of our own keeps the editor
        if (focus->reason() != Qt::PopupFocusReason && focus->reason() != Qt::ActiveWindowFocusReason &&
            !FCommitting) {
            // The check waits until the event loop runs again, when the new focus is settled. If
            // the editor has been closed or has got the focus back by then, nothing is stored.
            QTimer::singleShot(0, this, [this] {
                if (FEditor && !FEditor->hasFocus() && !FCommitting) {
                    try {
                        HideEditor(true);
                    } catch (...) {
                        HandleException();
                    }
                }
            });
        }
    }
    return false;
}

// Flips a check box and stores it at once, without opening an editor. Calls for other columns, for
// rows without a record and for cells that may not be edited do nothing.
void TcxGridSite::ToggleCheckCell(int ARecordIndex, TcxGridColumn *AColumn)
{
    if (!AColumn || !IsCheckColumn(AColumn) || ARecordIndex < 0)
        return;
    TcxGridDataController *dc = FView->DataController();
    if (!FView->CanEditCell(AColumn))
        return;
    const int item = FView->IndexOfColumn(AColumn);
    const TcxEditProperties *props = AColumn->EffectiveProperties();
    // Only a ticked box becomes unticked; an empty one and an undetermined one both become ticked.
    const bool checked = props->CheckState(dc->GetValue(ARecordIndex, item)) == 1;
    const TDAField *field = AColumn->Field();
    // A text field stores its ticked and unticked states as text, so CheckValue must know which
    // kind of value to give.
    const bool textField = field && IsStringType(field->DataType());
    dc->SetValue(ARecordIndex, item, props->CheckValue(!checked, textField));
    FView->DoEditChanged(AColumn);
    // A column bound to a field is posted right away, so a tick does not leave the record in edit.
    // If posting raises, the change is not reported as finished below.
    if (AColumn->IsBound())
        dc->Post();
    FView->DoEditValueChanged(AColumn);
    viewport()->update();
}
