// The option actions: one table row per option says where the switch applies
// and how it reads and writes its option.

#include "jxCxOptionActions.h"

#include "cxGridLayoutView.h"
#include "cxGridTableView.h"

namespace {

using TTableView = TcxGridDBBandedTableView;
using TLayoutView = TcxGridDBLayoutView;

// One option. On each kind of view: whether the switch applies there
// (nullptr: never), and how the option is read and written (nullptr: the
// switch applies but the view has no such option; it stays unchecked and
// writes nothing).
struct TOptionRow {
    const char16_t *Caption;
    const char16_t *Hint; // nullptr: the caption
    const char16_t *Category; // nullptr: the category the styles module gives
    bool (*OnTable)(const TTableView *);
    bool (*ReadTable)(const TTableView *);
    void (*WriteTable)(TTableView *, bool);
    bool (*OnLayout)(const TLayoutView *);
    bool (*ReadLayout)(const TLayoutView *);
    void (*WriteLayout)(TLayoutView *, bool);
};

template <class TView>
bool Always(const TView *)
{
    return true;
}

// The indicator switch would fight the quick customization button drawn in
// the indicator's header cell.
bool WithoutQuickCustomization(const TTableView *AView)
{
    const TcxGridTableOptionsCustomize *c = AView->OptionsCustomize();
    return !c->ColumnsQuickCustomization() && !c->BandsQuickCustomization();
}

#define CX_VIEW_OPTION(NAME)                                                                                       \
    &Always<TTableView>, [](const TTableView *V) { return V->OptionsView()->NAME(); },                              \
        [](TTableView *V, bool A) { V->OptionsView()->Set##NAME(A); }
#define CX_CUSTOMIZE_OPTION(NAME)                                                                                  \
    &Always<TTableView>, [](const TTableView *V) { return V->OptionsCustomize()->NAME(); },                         \
        [](TTableView *V, bool A) { V->OptionsCustomize()->Set##NAME(A); }
#define CX_VISIBLE_PART(PART)                                                                                      \
    &Always<TTableView>, [](const TTableView *V) { return V->PART()->Visible(); },                                  \
        [](TTableView *V, bool A) { V->PART()->SetVisible(A); }
#define CX_NOT_ON_TABLE nullptr, nullptr, nullptr
#define CX_NOT_ON_LAYOUT nullptr, nullptr, nullptr

const TOptionRow OptionRows[cxOptionCount] = {
    // TjxCxOption::Indicator
    {u"Indikátor řádků", nullptr, nullptr, &WithoutQuickCustomization,
     [](const TTableView *V) { return V->OptionsView()->Indicator(); },
     [](TTableView *V, bool A) { V->OptionsView()->SetIndicator(A); }, CX_NOT_ON_LAYOUT},
    // TjxCxOption::Footer
    {u"Sumační řádek", nullptr, nullptr, CX_VIEW_OPTION(Footer), CX_NOT_ON_LAYOUT},
    // TjxCxOption::Header
    {u"Záhlaví", nullptr, nullptr, CX_VIEW_OPTION(Header), CX_NOT_ON_LAYOUT},
    // TjxCxOption::CellAutoHeight: enabled on a layout view, which has no such option
    {u"Automatická výška řádků", u"Automaticky nastavená výška řádků podle obsahu", nullptr,
     CX_VIEW_OPTION(CellAutoHeight), &Always<TLayoutView>, nullptr, nullptr},
    // TjxCxOption::ColumnAutoWidth
    {u"Automatická šířka sloupců", nullptr, nullptr, CX_VIEW_OPTION(ColumnAutoWidth), CX_NOT_ON_LAYOUT},
    // TjxCxOption::GroupByBox
    {u"Panel pro seskupování", nullptr, nullptr, CX_VIEW_OPTION(GroupByBox), CX_NOT_ON_LAYOUT},
    // TjxCxOption::BandHeaders
    {u"Skupiny", nullptr, nullptr, CX_VIEW_OPTION(BandHeaders), CX_NOT_ON_LAYOUT},
    // TjxCxOption::GridLines: checked means lines both ways, unchecked none
    {u"Mřížka", nullptr, nullptr, &Always<TTableView>,
     [](const TTableView *V) { return V->OptionsView()->GridLines() == Cx::glBoth; },
     [](TTableView *V, bool A) { V->OptionsView()->SetGridLines(A ? Cx::glBoth : Cx::glNone); }, CX_NOT_ON_LAYOUT},
    // TjxCxOption::Preview
    {u"Náhled", nullptr, nullptr, CX_VISIBLE_PART(Preview), CX_NOT_ON_LAYOUT},
    // TjxCxOption::FindPanel
    {u"Vyhledávací panel", nullptr, u"CxActions", CX_VISIBLE_PART(FindPanel), CX_NOT_ON_LAYOUT},
    // TjxCxOption::ColumnFiltering: the layout view filters by its items
    {u"Filtrace sloupců", nullptr, nullptr, CX_CUSTOMIZE_OPTION(ColumnFiltering), &Always<TLayoutView>,
     [](const TLayoutView *V) { return V->OptionsCustomize()->ItemFiltering(); },
     [](TLayoutView *V, bool A) { V->OptionsCustomize()->SetItemFiltering(A); }},
    // TjxCxOption::ColumnHidingOnGrouping
    {u"Skrýt sloupec přetažením", nullptr, nullptr, CX_CUSTOMIZE_OPTION(ColumnHidingOnGrouping), CX_NOT_ON_LAYOUT},
    // TjxCxOption::FilterRow
    {u"Filtrační řádek", nullptr, nullptr, CX_VISIBLE_PART(FilterRow), CX_NOT_ON_LAYOUT},
    // TjxCxOption::RecordCaption
    {u"Záhlaví", nullptr, nullptr, CX_NOT_ON_TABLE, &Always<TLayoutView>,
     [](const TLayoutView *V) { return V->OptionsView()->RecordCaptionVisible(); },
     [](TLayoutView *V, bool A) { V->OptionsView()->SetRecordCaptionVisible(A); }},
};

#undef CX_VIEW_OPTION
#undef CX_CUSTOMIZE_OPTION
#undef CX_VISIBLE_PART
#undef CX_NOT_ON_TABLE
#undef CX_NOT_ON_LAYOUT

const TOptionRow &Row(TjxCxOption AOption)
{
    return OptionRows[int(AOption)];
}

} // namespace

TjxCxOptionsAction::TjxCxOptionsAction(QObject *AOwner, TjxCxOption AOption)
    : TjxCustomCxAction(AOwner), FOption(AOption)
{
    setCheckable(true);
    InitializeCaption();
    if (const char16_t *hint = Row(FOption).Hint)
        setToolTip(QString::fromUtf16(hint));
    if (const char16_t *category = Row(FOption).Category)
        SetCategory(QString::fromUtf16(category));
}

QString TjxCxOptionsAction::GetDefaultCaption() const
{
    return QString::fromUtf16(Row(FOption).Caption);
}

bool TjxCxOptionsAction::SupportsTarget(const TjxCxTarget &ATarget)
{
    const TOptionRow &row = Row(FOption);
    if (const TTableView *view = ATarget.BandedView())
        return row.OnTable && row.OnTable(view);
    if (const TLayoutView *view = ATarget.LayoutView())
        return row.OnLayout && row.OnLayout(view);
    return false;
}

bool TjxCxOptionsAction::ReadOption(TjxCxOption AOption, const TjxCxTarget &ATarget, bool &AValue)
{
    const TOptionRow &row = Row(AOption);
    if (const TTableView *view = ATarget.BandedView(); view && row.ReadTable) {
        AValue = row.ReadTable(view);
        return true;
    }
    if (const TLayoutView *view = ATarget.LayoutView(); view && row.ReadLayout) {
        AValue = row.ReadLayout(view);
        return true;
    }
    return false;
}

void TjxCxOptionsAction::WriteOption(TjxCxOption AOption, const TjxCxTarget &ATarget, bool AValue)
{
    const TOptionRow &row = Row(AOption);
    if (TTableView *view = ATarget.BandedView(); view && row.WriteTable)
        row.WriteTable(view, AValue);
    else if (TLayoutView *view = ATarget.LayoutView(); view && row.WriteLayout)
        row.WriteLayout(view, AValue);
}

void TjxCxOptionsAction::UpdateTarget(QObject *ATarget)
{
    const bool enabled = HandlesTarget(ATarget);
    setEnabled(enabled);
    bool checked = false;
    if (enabled && !ReadOption(FOption, GetTarget(), checked))
        checked = false;
    setChecked(enabled && checked);
}

void TjxCxOptionsAction::ExecuteOnTarget(const TjxCxTarget &ATarget)
{
    // a triggered checkable action has already toggled its state
    WriteOption(FOption, ATarget, isChecked());
}
