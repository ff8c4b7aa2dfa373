// The banded view on its site: editing with in-place editors and check
// boxes, the OnEditing veto, options and layout, painting.

#include "GridTestUtil.h"

#include "PaintRecorderTestUtil.h"
#include "RtlFormatFloat.h"
#include "cxCellText.h"
#include "cxGridSite.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

namespace {

struct TViewEvents {
    int EditChanged = 0;
    int EditValueChanged = 0;
    bool AllowEditing = true;
    TcxGridDataController *DC = nullptr;
    void Changed(TcxCustomGridTableView *, TcxGridColumn *) { ++EditChanged; }
    void ValueChanged(TcxCustomGridTableView *, TcxGridColumn *)
    {
        ++EditValueChanged;
        DC->CheckBrowseMode(); // as the frames do: post at once
    }
    void Editing(TcxCustomGridTableView *, TcxGridColumn *, bool &AAllow) { AAllow = AllowEditing; }
};

TcxGridSite *SiteOf(TGridFixture &f)
{
    QWidget *grid = f.ShowGrid();
    grid->activateWindow();
    QApplication::setActiveWindow(grid);
    auto *site = f.View->GridSite();
    site->setFocus();
    QApplication::processEvents();
    return site;
}

// Types text as the user does: each character goes to the focused widget
// (the site, then its editor once it opened).
void Type(TcxGridSite *ASite, const QString &AText)
{
    for (QChar c : AText) {
        QWidget *target = ASite->IsEditorActive() ? ASite->Editor() : static_cast<QWidget *>(ASite);
        QKeyEvent press(QEvent::KeyPress, c.isDigit() ? Qt::Key_0 + c.digitValue() : 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
}

void FocusCell(TGridFixture &f, const QString &ACode, const QString &AField)
{
    f.DC()->SetFocusedRecordIndex(f.RecordOf(ACode));
    f.View->SetFocusedColumn(f.Col(AField));
}

} // namespace

TEST(GridTableView, TypedNumberIsStoredAndEnterMovesOn)
{
    TGridFixture f(TreeRows());
    f.View->OptionsBehavior()->SetGoToNextCellOnEnter(true);
    f.Col(QStringLiteral("Price"))->Options()->SetFocusing(false);
    TViewEvents events;
    events.DC = f.DC();
    f.View->SetOnEditValueChanged(TcxGridItemEvent(&events, &TViewEvents::ValueChanged));
    TcxGridSite *site = SiteOf(f);
    FocusCell(f, QStringLiteral("a2"), QStringLiteral("unitPrice"));
    Type(site, QStringLiteral("12,5"));
    ASSERT_TRUE(site->IsEditorActive());
    QTest::keyClick(site->Editor(), Qt::Key_Return);
    EXPECT_FALSE(site->IsEditorActive());
    EXPECT_EQ(events.EditValueChanged, 1);
    const int a2 = f.RecordOf(QStringLiteral("a2"));
    EXPECT_DOUBLE_EQ(f.DC()->GetValue(a2, f.Item(QStringLiteral("unitPrice"))).ToDouble(), 12.5);
    EXPECT_DOUBLE_EQ(f.DC()->GetValue(a2, f.Item(QStringLiteral("Price"))).ToDouble(), 3 * 12.5);
    EXPECT_FALSE(f.Table->Editing());
    // Price cannot take the focus: the next focusable cell is Weight
    EXPECT_EQ(f.View->FocusedColumn(), f.Col(QStringLiteral("Weight")));
}

// The keys of the grid on a tree of two groups (A: a1 a2 a3, B: b1), one
// after the other: where the focus goes, whether a group opens or closes,
// and which keys the grid leaves to others.
TEST(GridTableView, KeysMoveExpandAndLeaveTheRest)
{
    TGridFixture f(TreeRows());
    f.Col(QStringLiteral("HSC_2"))->SetGroupIndex(0);
    f.DC()->FullExpand();
    TcxGridSite *site = SiteOf(f);
    FocusCell(f, QStringLiteral("a1"), QStringLiteral("Code"));
    ASSERT_EQ(f.DC()->FocusedRowIndex(), 1);
    const struct {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        int Row;       // the focused row after the key
        int RowCount;  // the rows after the key
        bool Accepted; // false: left to others
    } steps[] = {
        {Qt::Key_Down, Qt::NoModifier, 2, 6, true},
        {Qt::Key_End, Qt::ControlModifier, 5, 6, true},
        {Qt::Key_Up, Qt::NoModifier, 4, 6, true},
        {Qt::Key_Minus, Qt::NoModifier, 4, 5, true},  // B closes
        {Qt::Key_Plus, Qt::NoModifier, 4, 6, true},   // and opens
        {Qt::Key_Home, Qt::ControlModifier, 0, 6, true},
        {Qt::Key_Left, Qt::NoModifier, 0, 3, true},   // A closes
        {Qt::Key_Right, Qt::NoModifier, 0, 6, true},  // and opens
        {Qt::Key_Return, Qt::NoModifier, 0, 3, true}, // Enter toggles a group
        {Qt::Key_Enter, Qt::NoModifier, 0, 6, true},
        {Qt::Key_PageDown, Qt::NoModifier, 5, 6, true},
        {Qt::Key_PageUp, Qt::NoModifier, 0, 6, true},
        {Qt::Key_Down, Qt::NoModifier, 1, 6, true},
        {Qt::Key_Insert, Qt::NoModifier, 1, 6, false}, // the record actions own them
        {Qt::Key_Delete, Qt::ControlModifier, 1, 6, false},
        {Qt::Key_F2, Qt::ShiftModifier, 1, 6, false},
        {Qt::Key_Escape, Qt::NoModifier, 1, 6, false}, // nothing being edited
        {Qt::Key_F5, Qt::NoModifier, 1, 6, false},
    };
    int step = 0;
    for (const auto &s : steps) {
        QKeyEvent press(QEvent::KeyPress, s.Key, s.Modifiers);
        QApplication::sendEvent(site, &press);
        EXPECT_EQ(f.DC()->FocusedRowIndex(), s.Row) << "step " << step;
        EXPECT_EQ(f.DC()->RowCount(), s.RowCount) << "step " << step;
        EXPECT_EQ(press.isAccepted(), s.Accepted) << "step " << step;
        ++step;
    }

    // on a data row Left and Right move between focusable columns, Home and
    // End go to the first and the last
    std::vector<TcxGridColumn *> focusable;
    for (TcxGridColumn *c : f.View->VisibleColumns())
        if (f.View->CanFocusColumn(c))
            focusable.push_back(c);
    ASSERT_GE(focusable.size(), 3u);
    auto key = [&](Qt::Key AKey) {
        QKeyEvent press(QEvent::KeyPress, AKey, Qt::NoModifier);
        QApplication::sendEvent(site, &press);
        return f.View->FocusedColumn();
    };
    EXPECT_EQ(key(Qt::Key_Home), focusable.front());
    EXPECT_EQ(key(Qt::Key_Right), focusable[1]);
    EXPECT_EQ(key(Qt::Key_Left), focusable.front());
    EXPECT_EQ(key(Qt::Key_End), focusable.back());
    EXPECT_EQ(f.DC()->FocusedRowIndex(), 1);
    EXPECT_FALSE(site->IsEditorActive());
    // F2 opens the editor of the cell
    f.View->SetFocusedColumn(f.Col(QStringLiteral("Descr")));
    key(Qt::Key_F2);
    EXPECT_TRUE(site->IsEditorActive());
}

TEST(GridTableView, TextThatIsNoNumberIsRefused)
{
    TGridFixture f(TreeRows());
    TcxGridSite *site = SiteOf(f);
    FocusCell(f, QStringLiteral("a1"), QStringLiteral("Q"));
    Type(site, QStringLiteral("dvanáct"));
    ASSERT_TRUE(site->IsEditorActive());
    QTest::keyClick(site->Editor(), Qt::Key_Return);
    // the editor stays with the typed text; the value is unchanged
    EXPECT_TRUE(site->IsEditorActive());
    EXPECT_EQ(qobject_cast<QLineEdit *>(site->Editor())->text(), QStringLiteral("dvanáct"));
    EXPECT_DOUBLE_EQ(f.DC()->GetValue(f.RecordOf(QStringLiteral("a1")), f.Item(QStringLiteral("Q"))).ToDouble(), 2.0);
    QTest::keyClick(site->Editor(), Qt::Key_Escape);
    EXPECT_FALSE(site->IsEditorActive());
}

TEST(GridTableView, EditingVetoOpensNoEditor)
{
    TGridFixture f(TreeRows());
    TViewEvents events;
    events.AllowEditing = false;
    f.View->SetOnEditing(TcxGridEditingEvent(&events, &TViewEvents::Editing));
    TcxGridSite *site = SiteOf(f);
    FocusCell(f, QStringLiteral("a1"), QStringLiteral("unitPrice"));
    Type(site, QStringLiteral("7"));
    EXPECT_FALSE(site->IsEditorActive());
    EXPECT_FALSE(site->ShowEditor());
    // a read-only field and a read-only column neither
    events.AllowEditing = true;
    f.Table->FieldByName(QStringLiteral("Descr"))->SetReadOnly(true);
    f.View->SetFocusedColumn(f.Col(QStringLiteral("Descr")));
    EXPECT_FALSE(site->ShowEditor());
    f.Col(QStringLiteral("Code"))->Options()->SetEditing(false);
    f.View->SetFocusedColumn(f.Col(QStringLiteral("Code")));
    EXPECT_FALSE(site->ShowEditor());
}

TEST(GridTableView, CheckBoxClickTogglesOnceAndPosts)
{
    TGridFixture f(TreeRows());
    TViewEvents events;
    events.DC = f.DC();
    f.View->SetOnEditChanged(TcxGridItemEvent(&events, &TViewEvents::Changed));
    TcxGridSite *site = SiteOf(f);
    const int a3 = f.RecordOf(QStringLiteral("a3"));
    f.DC()->SetFocusedRecordIndex(a3);
    const QRect cell = site->RowBounds(f.DC()->FocusedRowIndex());
    ASSERT_FALSE(cell.isEmpty());
    int x = 0;
    for (const TcxColumnSpan &s : site->ColumnSpans())
        if (s.Column == f.Col(QStringLiteral("Mark")))
            x = (s.Left + s.Right) / 2;
    QTest::mouseClick(site->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, cell.center().y()));
    EXPECT_EQ(events.EditChanged, 1);
    EXPECT_TRUE(f.DC()->GetValue(a3, f.Item(QStringLiteral("Mark"))).ToBool());
    // a bound text check box stores "T"/"F" and posts at once
    TcxGridColumn *lock = f.Col(QStringLiteral("Code"));
    lock->Properties()->SetKind(Cx::ekCheckBox);
    lock->Properties()->SetValueChecked(QStringLiteral("T"));
    lock->Properties()->SetValueUnchecked(QStringLiteral("F"));
    site->ToggleCheckCell(a3, lock);
    EXPECT_FALSE(f.Table->Editing());
    EXPECT_EQ(f.DC()->GetValue(a3, f.Item(QStringLiteral("Code"))).ToString(), QStringLiteral("T"));
    EXPECT_EQ(events.EditChanged, 2);
}

TEST(GridTableView, PreviewRowShowsItsColumnUnderEachRow)
{
    TGridFixture f(TreeRows());
    f.EditRecord(QStringLiteral("a1"), QStringLiteral("QBill"), Value(QStringLiteral("2*1\r\n=2")));
    TcxGridSite *site = SiteOf(f);
    const int row = f.DC()->RowIndexOfRecord(f.RecordOf(QStringLiteral("a1")));
    const int plain = site->RowBounds(row).height();
    f.View->Preview()->SetColumn(f.Col(QStringLiteral("QBill")));
    f.View->Preview()->SetVisible(true);
    const QRect withPreview = site->RowBounds(row);
    EXPECT_GT(withPreview.height(), plain);
    const TcxGridHitTest h = site->HitTest(QPoint(200, withPreview.bottom() - 2));
    EXPECT_EQ(h.Kind, TcxGridHitTest::htPreview);
    EXPECT_EQ(h.RecordIndex, f.RecordOf(QStringLiteral("a1")));
}

TEST(GridTableView, LayoutDefaultsAndBadRestoredValues)
{
    TGridFixture f(TreeRows());
    // a band index out of range is band 0; a width below MinWidth is clamped
    auto *q = qobject_cast<TcxGridBandedColumn *>(f.Col(QStringLiteral("Q")));
    q->Position()->SetBandIndex(7);
    EXPECT_EQ(f.View->ColumnBand(q), f.View->Bands()->Items(0));
    q->SetMinWidth(30);
    q->SetWidth(5);
    EXPECT_EQ(q->Width(), 30);
    // A stored layout is restored through the published properties by their
    // names ("Position.ColIndex", "OptionsView.Header"): written that way
    // they act on the grid as their setters do.
    QObject *options = f.View->property("OptionsView").value<QObject *>();
    ASSERT_EQ(options, f.View->OptionsView());
    EXPECT_EQ(options->property("GridLines").toInt(), int(Cx::glBoth));
    EXPECT_EQ(options->property("FixedBandSeparatorColor").toInt(), clDefault);
    // the columns of a band go by their ColIndex (ties in column order): the
    // two given places come after the others, in their order
    auto *code = qobject_cast<TcxGridBandedColumn *>(f.Col(QStringLiteral("Code")));
    EXPECT_NE(f.View->VisibleColumns().back(), q);
    ASSERT_TRUE(q->property("Position").value<QObject *>()->setProperty("ColIndex", 2));
    ASSERT_TRUE(code->property("Position").value<QObject *>()->setProperty("ColIndex", 1));
    const std::vector<TcxGridColumn *> order = f.View->VisibleColumns();
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[order.size() - 2], code);
    EXPECT_EQ(order.back(), q);
    // the header goes and the footer comes
    f.View->Summary()->FooterSummaryItems()->Add(f.Col(QStringLiteral("Price")), Cx::skSum, QStringLiteral("0.00"),
                                                 Cx::spFooter);
    TcxGridSite *site = SiteOf(f);
    auto painted = [&] {
        QApplication::processEvents();
        QStringList texts;
        for (const TPaintedText &t : RecordPaintedTexts(site))
            texts << t.Text;
        return texts;
    };
    const QString caption = f.Col(QStringLiteral("Descr"))->Caption();
    const QString sum = FormatFloat(QStringLiteral("0.00"), 2.0 * 100.0 + 3.0 * 10.0 + 1.0 * 50.0 + 4.0 * 25.0);
    EXPECT_TRUE(painted().contains(caption));
    EXPECT_FALSE(painted().contains(sum));
    ASSERT_TRUE(options->setProperty("Header", false));
    ASSERT_TRUE(options->setProperty("Footer", true));
    EXPECT_FALSE(painted().contains(caption));
    EXPECT_TRUE(painted().contains(sum)) << painted().join(u'|').toStdString();
}

TEST(GridTableView, GroupRowsGridLinesAndFooterPaint)
{
    TGridFixture f(TreeRows());
    f.View->Summary()->FooterSummaryItems()->Add(f.Col(QStringLiteral("Price")), Cx::skSum, QStringLiteral("0.00"),
                                                 Cx::spFooter);
    f.View->OptionsView()->SetFooter(true);
    f.View->OptionsView()->SetIndicator(true);
    f.Col(QStringLiteral("HSC_2"))->SetGroupIndex(0);
    f.DC()->FullExpand();
    TcxGridSite *site = SiteOf(f);
    QImage image(site->viewport()->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        site->PaintTo(p);
    }
    // something is drawn in the group row, the data rows and the footer
    auto inkIn = [&](const QRect &ARect) {
        int ink = 0;
        for (int y = ARect.top(); y <= ARect.bottom(); ++y)
            for (int x = ARect.left(); x <= ARect.right(); ++x)
                ink += qGray(image.pixel(x, y)) < 128;
        return ink;
    };
    const QRect group = site->RowBounds(0);
    ASSERT_FALSE(group.isEmpty());
    EXPECT_GT(inkIn(group), 20);
    EXPECT_GT(inkIn(site->RowBounds(1)), 20);
    EXPECT_GT(inkIn(QRect(0, site->viewport()->height() - 20, image.width(), 18)), 10);
    // the expand button sits at the group row's data indent
    const TcxGridHitTest h = site->HitTest(QPoint(site->LevelIndent() / 2 + 12, group.center().y()));
    EXPECT_EQ(h.Kind, TcxGridHitTest::htExpandButton);
}

// The overflow mark: the whole text when it fits, "###" when not, fewer '#'
// in a cell narrower than the mark.
TEST(GridTableView, FitNumberText)
{
    const QString number = QStringLiteral("3 691 694 107");
    const QString mark = Cx::NumberOverflowMark();
    EXPECT_EQ(mark, QStringLiteral("###"));
    auto check = [&](const auto &AMetrics, auto AWidthOf) {
        const auto width = AWidthOf(number), markWidth = AWidthOf(mark);
        using TWidth = decltype(width);
        const std::pair<TWidth, QString> cases[] = {
            {width, number},
            {width + 20, number},
            {width - 1, mark},
            {markWidth, mark},
            {AWidthOf(QStringLiteral("#")), QStringLiteral("#")},
            {0, QString()},
        };
        for (const auto &[w, expected] : cases)
            EXPECT_EQ(Cx::FitNumberText(number, w, AMetrics), expected) << w;
    };
    const QFontMetrics fm(QApplication::font());
    check(fm, [&](const QString &AText) { return fm.horizontalAdvance(AText); });
    const QFontMetricsF fmf(QApplication::font());
    check(fmf, [&](const QString &AText) { return fmf.horizontalAdvance(AText); });
}

// Data cells, the grid layer's group sums and the footer of a numeric column
// too narrow for them are painted as the mark; wide enough, whole. A number
// is never painted with digits cut off.
TEST(GridTableView, NumbersTooWideArePaintedAsTheMark)
{
    std::vector<TGridRow> rows = TreeRows();
    rows[0].Q = 1000000.0;
    rows[0].UnitPrice = 3691.694107; // a Price of 3 691 694 107
    rows[1].Q = 512.35;
    rows[1].UnitPrice = 289.90; // 148 530,265
    TGridFixture f(rows);
    const QString format = QStringLiteral("### ### ### ##0.00");
    TcxGridColumn *price = f.Col(QStringLiteral("Price"));
    {
        TcxDataControllerUpdateGuard update(f.DC());
        price->Properties()->SetDisplayFormat(format);
        f.View->Summary()->FooterSummaryItems()->Add(price, Cx::skSum, format, Cx::spFooter);
        f.View->Summary()->DefaultGroupSummaryItems()->Add(price, Cx::skSum, format, Cx::spFooter);
        price->SetFooterAlignmentHorz(Cx::taRightJustify);
        price->SetGroupSummaryAlignment(Cx::taRightJustify);
        f.View->OptionsView()->SetFooter(true);
        f.Col(QStringLiteral("HSC_2"))->SetGroupIndex(0);
        for (const char *hidden : {"QBill", "HSC_1", "Descr", "Code"})
            f.Col(QString::fromLatin1(hidden))->SetVisible(false);
    }
    f.DC()->FullExpand();
    TcxGridSite *site = SiteOf(f);

    // every number the column shows, whole
    QStringList numbers;
    for (int r = 0; r < f.DC()->RecordCount(); ++r)
        numbers << f.View->CellText(r, price);
    for (int g = 0; g < f.DC()->GroupCount(); ++g)
        numbers << f.DC()->GroupSummaryText(g, 0);
    numbers << f.DC()->FooterSummaryText(0);
    const QChar nb(0x00A0); // the settings' thousand separator
    ASSERT_TRUE(numbers.contains(QStringLiteral("3 691 694 107,00").replace(u' ', nb))) << numbers.join(u'|').toStdString();
    ASSERT_TRUE(numbers.contains(QStringLiteral("148 530,27").replace(u' ', nb)));
    auto digitsOf = [](const QString &AText) {
        QString d;
        for (QChar c : AText)
            if (c.isDigit())
                d += c;
        return d;
    };
    // the texts painted under the column
    auto paintedInColumn = [&] {
        QStringList texts;
        int left = 0, right = 0;
        for (const TcxColumnSpan &s : site->ColumnSpans())
            if (s.Column == price)
                left = s.Left, right = s.Right;
        for (const TPaintedText &t : RecordPaintedTexts(site)) {
            const bool number = t.Text.contains(QRegularExpression(QStringLiteral("[0-9#]")));
            if (number && t.Box.right() > left + 1 && t.Box.left() < right - 1) {
                texts << t.Text;
                EXPECT_TRUE(t.Box.left() >= left - 0.5 && t.Box.right() <= right + 0.5)
                    << t.Text.toStdString() << " leaves its cell, cut at its edge";
            }
        }
        return texts;
    };
    for (const int width : {60, 400}) {
        price->SetWidth(width);
        QApplication::processEvents();
        const QStringList painted = paintedInColumn();
        EXPECT_GE(painted.size(), numbers.size() - 1) << width;
        int marks = 0;
        for (const QString &t : painted) {
            if (t == Cx::NumberOverflowMark()) {
                ++marks;
                continue;
            }
            EXPECT_TRUE(numbers.contains(t)) << "cut: " << t.toStdString() << " at width " << width;
            for (const QString &n : numbers)
                if (n != t && digitsOf(n).endsWith(digitsOf(t)) && digitsOf(t).size() < digitsOf(n).size() &&
                    t.size() > 3)
                    ADD_FAILURE() << t.toStdString() << " is " << n.toStdString() << " cut";
        }
        if (width == 60)
            EXPECT_GE(marks, 3) << "the big price, its group sum and the footer";
        else
            EXPECT_EQ(marks, 0);
    }
}

TEST(GridTableView, HyperlinksOpenOnlyWebAddresses)
{
    const struct {
        const char *Text;
        const char *Url; // "" when refused
    } cases[] = {
        {"www.sotex.cz", "http://www.sotex.cz"},
        {"https://example.cz/a?b=1", "https://example.cz/a?b=1"},
        {"HTTP://Example.cz", "http://example.cz"},
        {"example.cz:8080/x", "http://example.cz:8080/x"},
        {"javascript:alert(1)", ""},
        {"file:///etc/passwd", ""},
        {"mailto:a@b.cz", ""},
        {"ftp://example.cz", ""},
        {"", ""},
    };
    static QList<QUrl> opened;
    CxEdit::TOpenUrlProc previous = CxEdit::OpenUrlProc;
    CxEdit::OpenUrlProc = [](const QUrl &AUrl) {
        opened << AUrl;
        return true;
    };
    for (const auto &c : cases) {
        const QUrl url = CxEdit::HyperlinkUrl(QString::fromUtf8(c.Text));
        EXPECT_EQ(url.isValid() ? url.toString() : QString(), QString::fromUtf8(c.Url)) << c.Text;
        opened.clear();
        EXPECT_EQ(CxEdit::OpenHyperlink(QString::fromUtf8(c.Text)), *c.Url != 0) << c.Text;
        EXPECT_EQ(opened.size(), *c.Url ? 1 : 0) << c.Text;
    }
    CxEdit::OpenUrlProc = previous;
}

// A column as wide as HeaderCaptionWidth shows its caption whole: on one
// line in a low header, at its words in a header of two lines (narrower than
// the one line), beside the sort mark.
TEST(GridTableView, HeaderCaptionWidthShowsTheCaptionWhole)
{
    struct TCase {
        const char *Caption;
        int HeaderHeight; // 0: one line
        bool Sorted;
    };
    const TCase cases[] = {
        {"Pořadí", 38, true},
        {"Pořadí", 0, false},
        {"Sazba DPH", 38, false},
        {"Sazba DPH", 0, true},
        {"Komentář uchazeče k položce", 38, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Caption);
        SCOPED_TRACE(c.HeaderHeight);
        TGridFixture f(TreeRows());
        TcxGridSite *site = SiteOf(f);
        TcxGridColumn *column = f.Col(QStringLiteral("Q"));
        const QString caption = QString::fromUtf8(c.Caption);
        column->SetCaption(caption);
        column->SetSortOrder(c.Sorted ? Cx::soAscending : Cx::soNone);
        f.View->OptionsView()->SetHeaderHeight(c.HeaderHeight);
        const int width = site->HeaderCaptionWidth(column);
        // about the caption on one line, or less where it wraps
        const int oneLine = site->fontMetrics().horizontalAdvance(caption) + 8 + (c.Sorted ? 10 : 0);
        if (c.HeaderHeight && caption.contains(u' '))
            EXPECT_LT(width, oneLine - 10);
        else
            EXPECT_LE(std::abs(width - oneLine), 2);
        column->SetWidth(width);
        QApplication::processEvents();

        TcxColumnSpan span{};
        for (const TcxColumnSpan &s : site->ColumnSpans())
            if (s.Column == column)
                span = s;
        ASSERT_EQ(span.Column, column);
        int top = -1, bottom = -1;
        for (int y = 0; y < site->viewport()->height(); ++y) {
            const TcxGridHitTest h = site->HitTest(QPoint((span.Left + span.Right) / 2, y));
            if (h.Kind == TcxGridHitTest::htHeader && h.Column == column) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
        ASSERT_GE(top, 0);
        QStringList words;
        for (const TPaintedText &t : RecordPaintedTexts(site)) {
            if (t.Box.center().y() < top || t.Box.center().y() > bottom || t.Box.left() < span.Left ||
                t.Box.left() >= span.Right)
                continue;
            words << t.Text.trimmed();
            EXPECT_LE(t.Box.right(), span.Right - (c.Sorted ? 12 : 0)) << t.Text.toStdString();
            EXPECT_LE(t.Box.bottom(), bottom + 1) << t.Text.toStdString();
        }
        EXPECT_EQ(words.join(u' '), caption);
    }
}
