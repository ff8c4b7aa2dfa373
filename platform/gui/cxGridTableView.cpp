// The banded grid table view over a data source: columns, bands, options,
// summaries and events, with every stored setting a layout-path property.

#include "cxGridTableView.h"

#include "cxCellText.h"

#include "RtlDateTime.h"
#include "RtlFormatFloat.h"
#include "cxDataSourceModel.h"
#include "cxGridSite.h"
#include "uDAFields.h"
#include "uDAMemDataTable.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <climits>
#include <cmath>

// ---------------------------------------------------------------------------
// Options with references

TcxGridColumn *TcxGridPreview::Column() const
{
    // The cast gives null both when no column was set and when the stored object is not a
    // TcxGridColumn, so callers must be ready for null.
    return qobject_cast<TcxGridColumn *>(FColumn.data());
}

// Setting the same column again emits nothing, so a repeated assignment costs no new layout. The
// preview only refers to the column; it does not take ownership of it.
void TcxGridPreview::SetColumn(TcxGridColumn *AColumn)
{
    if (FColumn == AColumn)
        return;
    FColumn = AColumn;
    emit Changed();
}

TcxGridDataControllerProps::TcxGridDataControllerProps(TcxGridDataController *AController, QObject *AOwner)
    : TPersistent(AOwner), FController(AController), FFilter(new TcxDataFilterCriteria(this))
{
    // The criteria object is a child of this one, so the name makes it addressable as the Filter
    // step of a layout path.
    FFilter->setObjectName(QStringLiteral("Filter"));
}

TcxGridColumn *TcxGridTableSummaryItem::Column() const
{
    return qobject_cast<TcxGridColumn *>(FColumn.data());
}

void TcxGridTableSummaryItem::SetColumn(TcxGridColumn *AColumn)
{
    if (FColumn == AColumn)
        return;
    FColumn = AColumn;
    emit Changed();
}

// The item is filled before its Changed signal is connected, so the four setters raise no
// notification of their own. Listeners hear of the addition once, after the item is in the list
// and complete.
TcxGridTableSummaryItem *TcxGridTableSummaryItems::Add(TcxGridColumn *AColumn, Cx::TcxSummaryKind AKind,
                                                       const QString &AFormat, Cx::TcxSummaryPosition APosition)
{
    auto *item = new TcxGridTableSummaryItem(this);
    item->SetColumn(AColumn);
    item->SetKind(AKind);
    item->SetFormat(AFormat);
    item->SetPosition(APosition);
    connect(item, &TcxGridTableSummaryItem::Changed, this, &TcxGridTableSummaryItems::Changed);
    FItems.push_back(item);
    emit Changed();
    return item;
}

// An index out of range is ignored without a notification. Changed comes after the erase, because
// UpdateSummarySpecs walks the list in answer to it and must not meet the deleted item.
void TcxGridTableSummaryItems::Delete(int AIndex)
{
    if (AIndex < 0 || AIndex >= Count())
        return;
    delete FItems[size_t(AIndex)];
    FItems.erase(FItems.begin() + AIndex);
    emit Changed();
}

void TcxGridTableSummaryItems::Clear()
{
    if (FItems.empty())
        return;
    qDeleteAll(FItems);
    FItems.clear();
    emit Changed();
}

// Gives the first item of the column. A column may have several items, which
// FooterSummaryIndexesOf and GroupSummaryIndexesOf collect in full.
int TcxGridTableSummaryItems::IndexOfColumn(const TcxGridColumn *AColumn) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->Column() == AColumn)
            return int(i);
    return -1;
}

TcxGridTableSummary::TcxGridTableSummary(QObject *AOwner)
    : QObject(AOwner), FFooter(new TcxGridTableSummaryItems(this)), FGroup(new TcxGridTableSummaryItems(this))
{
}

// ---------------------------------------------------------------------------
// Columns

TcxGridColumn::TcxGridColumn(TcxCustomGridTableView *AView)
    : QObject(AView), FView(AView), FDataBinding(new TcxGridItemDataBinding(this)),
      FOptions(new TcxGridColumnOptions(this)), FProperties(new TcxEditProperties(this)),
      FStyles(new TcxGridColumnStyles(this))
{
    FDataBinding->setObjectName(QStringLiteral("DataBinding"));
    FOptions->setObjectName(QStringLiteral("Options"));
    FProperties->setObjectName(QStringLiteral("Properties"));
    FStyles->setObjectName(QStringLiteral("Styles"));
    // Only the data binding counts as a structure change, because it alters which values the
    // controller reads. Options, properties and styles alter just the way the column is shown, so
    // they ask for a layout and spare the data a rebuild.
    connect(FDataBinding, &TcxGridItemDataBinding::Changed, this, [this] { NotifyChanged(true); });
    connect(FOptions, &TcxGridColumnOptions::Changed, this, [this] { NotifyChanged(false); });
    connect(FProperties, &TcxEditProperties::Changed, this, [this] { NotifyChanged(false); });
    connect(FStyles, &TcxGridColumnStyles::Changed, this, [this] { NotifyChanged(false); });
    // This runs before the constructor body of a derived class, so during ColumnCreated the object
    // is still a plain TcxGridColumn. A cast to TcxGridBandedColumn fails at this point, and
    // ColumnBandIndex then counts the column to band 0 when there are bands.
    if (FView)
        FView->ColumnCreated(this);
}

TcxGridColumn::~TcxGridColumn()
{
    // The view's destructor clears FView before it deletes its columns, so this call happens only
    // when a column is deleted while its view lives on.
    if (FView)
        FView->ColumnDestroyed(this);
}

int TcxGridColumn::Index() const
{
    return FView ? FView->IndexOfColumn(this) : -1;
}

// MoveColumn clamps the index to the existing positions, so a number too large moves the column to
// the end.
void TcxGridColumn::SetIndex(int AIndex)
{
    if (FView)
        FView->MoveColumn(this, AIndex);
}

int TcxGridColumn::VisibleIndex() const
{
    // The list of visible columns is built anew on each call, so a loop over many columns should
    // fetch the list once instead of asking each column. A hidden column gives -1.
    if (!FView)
        return -1;
    const auto visible = FView->VisibleColumns();
    const auto it = std::find(visible.begin(), visible.end(), this);
    return it == visible.end() ? -1 : int(it - visible.begin());
}

void TcxGridColumn::NotifyChanged(bool AStructure)
{
    // The column's own listeners are told first, then the view, which passes the change on to the
    // controller when AStructure is set and always asks for a layout.
    emit Changed();
    if (FView)
        FView->ColumnChanged(this, AStructure);
}

QString TcxGridColumn::Caption() const
{
    // A caption of its own wins; without one the field's display name is used, so setting an empty
    // caption brings the field's name back. An unbound column without a caption gives an empty
    // text.
    if (!FCaption.isEmpty())
        return FCaption;
    const TDAField *field = IsBound() ? Field() : nullptr;
    return field ? field->DisplayName() : QString();
}

void TcxGridColumn::SetCaption(const QString &ACaption)
{
    if (FCaption == ACaption)
        return;
    FCaption = ACaption;
    NotifyChanged(false);
}

// Values below -1 become -1, which means not grouped. There is no upper limit and a number may be
// taken already: GetGrouping settles the order and NormalizeIndexes later closes the gaps.
void TcxGridColumn::SetGroupIndex(int AIndex)
{
    if (AIndex < -1)
        AIndex = -1;
    if (FGroupIndex == AIndex)
        return;
    FGroupIndex = AIndex;
    if (FView)
        FView->ColumnGroupIndexChanged(this);
}

void TcxGridColumn::SetSortIndex(int AIndex)
{
    if (AIndex < -1)
        AIndex = -1;
    // The second test lets the call go on when index and order disagree, so that the lines below
    // can bring them back in step: a negative index goes with soNone, any other index with a
    // direction.
    if (FSortIndex == AIndex && (AIndex < 0) == (FSortOrder == Cx::soNone))
        return;
    FSortIndex = AIndex;
    // Removing the index ends the sorting, and giving an index to an unsorted column starts it
    // ascending. A column that is sorted already keeps its direction.
    if (AIndex < 0)
        FSortOrder = Cx::soNone;
    else if (FSortOrder == Cx::soNone)
        FSortOrder = Cx::soAscending;
    if (FView)
        FView->ColumnSortIndexChanged(this);
}

void TcxGridColumn::SetSortOrder(Cx::TcxDataSortOrder AOrder)
{
    if (FSortOrder == AOrder)
        return;
    FSortOrder = AOrder;
    // Turning from ascending to descending keeps the index, so the column holds its place among
    // the sorted ones. A newly sorted column gets INT_MAX for the time being, and NormalizeIndexes
    // replaces it with the real position once the controller has rebuilt.
    if (AOrder == Cx::soNone)
        FSortIndex = -1;
    else if (FSortIndex < 0)
        FSortIndex = INT_MAX; // after the sorted columns
    if (FView)
        FView->ColumnSortIndexChanged(this);
}

void TcxGridColumn::SetRepositoryItem(TcxEditRepositoryItem *AItem)
{
    if (FRepositoryItem == AItem)
        return;
    // The old item's properties are disconnected before the new ones are connected. Otherwise
    // edits to an item no longer used would go on asking for layouts of this column.
    if (FRepositoryItem)
        disconnect(FRepositoryItem->Properties(), nullptr, this, nullptr);
    FRepositoryItem = AItem;
    if (AItem)
        connect(AItem->Properties(), &TcxEditProperties::Changed, this, [this] { NotifyChanged(false); });
    NotifyChanged(false);
}

void TcxGridColumn::SetVisible(bool AVisible)
{
    if (FVisible == AVisible)
        return;
    FVisible = AVisible;
    NotifyChanged(false);
}

// Sets both the width kept for the layout and the width shown. With a minimum of 20, SetWidth(10)
// gives 20 for both. When only the kept width differs, it is stored without a notification,
// because nothing on screen changes.
void TcxGridColumn::SetWidth(int AWidth)
{
    AWidth = std::max(AWidth, FMinWidth);
    FLayoutWidth = AWidth;
    SetFittedWidth(AWidth);
}

// Changes the width shown and leaves FLayoutWidth alone, so fitting columns to the space at hand
// does not overwrite the width that was asked for.
void TcxGridColumn::SetFittedWidth(int AWidth)
{
    AWidth = std::max(AWidth, FMinWidth);
    if (FWidth == AWidth)
        return;
    FWidth = AWidth;
    NotifyChanged(false);
}

// The two widths are raised separately, since SetWidth would overwrite the kept width with the
// shown one. With 100 kept and 60 shown, a minimum of 70 leaves 100 kept and shows 70. Lowering
// the minimum changes neither width and notifies nobody.
void TcxGridColumn::SetMinWidth(int AWidth)
{
    FMinWidth = std::max(0, AWidth);
    if (FLayoutWidth < FMinWidth)
        FLayoutWidth = FMinWidth;
    if (FWidth < FMinWidth)
        SetFittedWidth(FMinWidth);
}

TDAField *TcxGridColumn::Field() const
{
    // The field is looked up by the column's position, so the controller must hear of each
    // insertion, removal and move. That is why these paths in the view call StructureChanged.
    if (!FView || !IsBound())
        return nullptr;
    // the controller keeps each item's field
    return FView->DataController()->ItemField(FView->IndexOfColumn(this));
}

TcxEditProperties *TcxGridColumn::EffectiveProperties() const
{
    // A repository item replaces the column's own properties as a whole. DisplayFormat and
    // CellAlignment are the places that still look at the column's own ones beside it.
    return FRepositoryItem ? FRepositoryItem->Properties() : FProperties;
}

Cx::TcxEditKind TcxGridColumn::EditKind() const
{
    // The value type of the data binding is passed only for an unbound column; for a bound one the
    // field tells the type.
    return Cx::EditKindOf(EffectiveProperties()->Kind(), FRepositoryItem != nullptr, Field(),
                          IsBound() ? QString() : FDataBinding->ValueType());
}

QString TcxGridColumn::DisplayFormat() const
{
    // The order is the reverse of EffectiveProperties: a format set on the column itself wins over
    // the one of the repository item. An empty result lets DisplayTextOf turn to the field's
    // format and CellText to the field's display text.
    if (!FProperties->DisplayFormat().isEmpty())
        return FProperties->DisplayFormat();
    if (FRepositoryItem)
        return FRepositoryItem->Properties()->DisplayFormat();
    return QString();
}

// Turns a value into text without knowing its row, so it serves group values and unbound cells
// too. Null gives an empty text, strings pass unchanged without a format, and the remaining kinds
// use the column's format or else the field's.
QString TcxGridColumn::DisplayTextOf(const Value &AValue) const
{
    if (AValue.IsEmptyOrNull())
        return QString();
    if (AValue.kind() == Value::Kind::String)
        return AValue.RawString();
    QString format = DisplayFormat();
    const TDAField *f = Field();
    if (format.isEmpty() && f)
        format = f->DisplayFormat();
    switch (AValue.kind()) {
    case Value::Kind::Double:
    case Value::Kind::Single:
    case Value::Kind::Currency:
    case Value::Kind::Decimal: {
        double d = 0;
        // A value that cannot be converted leaves the cell empty instead of raising out of the
        // code that shows it.
        try {
            d = AValue.ToDouble();
        } catch (...) {
            return QString();
        }
        // NaN and infinity are shown as an empty cell, as CellText does for values it takes from
        // the model.
        if (!std::isfinite(d))
            return QString();
        // With a format the text is made from the double, so a Decimal with more digits than a
        // double can hold is shown rounded. Without one the value's own conversion is used and no
        // digits are lost here.
        return format.isEmpty() ? AValue.ToString() : FormatFloat(format, d);
    }
    // Dates go through DateTimeToStr whatever format is set; the format found above applies to
    // numbers only.
    case Value::Kind::Date:
        return DateTimeToStr(AValue.RawDouble());
    default:
        if (AValue.IsInteger() && !format.isEmpty())
            return FormatFloat(format, AValue.ToDouble());
        return AValue.ToString();
    }
}

Cx::TAlignment TcxGridColumn::CellAlignment() const
{
    const TcxEditProperties *p = EffectiveProperties();
    // The first source that sets an alignment wins: the repository item, then the column itself,
    // then the field's type. The second test matters only when a repository item is in use, since
    // otherwise both name the same object.
    if (p->HasAlignment())
        return p->AlignmentHorz();
    if (FProperties->HasAlignment())
        return FProperties->AlignmentHorz();
    return Cx::FieldAlignment(Field());
}

TcxGridBandedColumn::TcxGridBandedColumn(TcxCustomGridTableView *AView)
    : TcxGridColumn(AView), FPosition(new TcxGridBandedColumnPosition(this))
{
    FPosition->setObjectName(QStringLiteral("Position"));
    connect(FPosition, &TcxGridBandedColumnPosition::Changed, this, [this] { NotifyChanged(false); });
}

// ---------------------------------------------------------------------------
// Bands

TcxGridBand::TcxGridBand(QObject *AOwner)
    : QObject(AOwner), FOptions(new TcxGridBandOptions(this)), FStyles(new TcxGridBandStyles(this))
{
    FOptions->setObjectName(QStringLiteral("Options"));
    FStyles->setObjectName(QStringLiteral("Styles"));
    connect(FOptions, &TcxGridBandOptions::Changed, this, &TcxGridBand::Changed);
    connect(FStyles, &TcxGridBandStyles::Changed, this, &TcxGridBand::Changed);
}

int TcxGridBand::Index() const
{
    // The number is derived from the owning collection and not stored, so it needs no upkeep when
    // bands move. A band whose parent is not a TcxGridBands gives -1.
    const auto *bands = qobject_cast<const TcxGridBands *>(parent());
    return bands ? bands->IndexOf(this) : -1;
}

TcxGridBand *TcxGridBands::Add()
{
    auto *band = new TcxGridBand(this);
    connect(band, &TcxGridBand::Changed, this, &TcxGridBands::Changed);
    FItems.push_back(band);
    emit Changed();
    return band;
}

// The band leaves the list before it is deleted, so a lookup during its destruction cannot find
// it. Columns whose BandIndex now points past the end are counted to band 0 by ColumnBandIndex.
void TcxGridBands::Delete(int AIndex)
{
    if (AIndex < 0 || AIndex >= Count())
        return;
    TcxGridBand *band = FItems[size_t(AIndex)];
    FItems.erase(FItems.begin() + AIndex);
    delete band;
    emit Changed();
}

void TcxGridBands::Clear()
{
    if (FItems.empty())
        return;
    // The list is emptied by the swap before the first band is deleted, so code that runs during
    // the deletions sees no bands instead of dangling pointers.
    std::vector<TcxGridBand *> items;
    items.swap(FItems);
    qDeleteAll(items);
    emit Changed();
}

int TcxGridBands::IndexOf(const TcxGridBand *ABand) const
{
    const auto it = std::find(FItems.begin(), FItems.end(), ABand);
    return it == FItems.end() ? -1 : int(it - FItems.begin());
}

// ATo is the position after the band has been taken out: with bands A, B, C, Move(0, 2) gives B,
// C, A. Positions out of range are ignored here, whereas MoveColumn clamps them.
void TcxGridBands::Move(int AFrom, int ATo)
{
    if (AFrom < 0 || AFrom >= Count() || ATo < 0 || ATo >= Count() || AFrom == ATo)
        return;
    TcxGridBand *band = FItems[size_t(AFrom)];
    FItems.erase(FItems.begin() + AFrom);
    FItems.insert(FItems.begin() + ATo, band);
    emit Changed();
}

int TcxGridBands::VisibleCount() const
{
    return int(std::count_if(FItems.begin(), FItems.end(), [](const TcxGridBand *b) { return b->Visible(); }));
}

// ---------------------------------------------------------------------------
// Table view

TcxCustomGridTableView::TcxCustomGridTableView(QObject *AOwner)
    : TcxCustomGridView(AOwner), FDataController(new TcxGridDataController(this)),
      FDataControllerProps(new TcxGridDataControllerProps(FDataController, this)),
      FSummary(new TcxGridTableSummary(this)), FFiltering(new TcxGridTableFiltering(this)),
      FFilterRow(new TcxGridFilterRow(this)), FFindPanel(new TcxGridFindPanel(this)),
      FOptionsBehavior(new TcxGridTableOptionsBehavior(this)),
      FOptionsCustomize(new TcxGridTableOptionsCustomize(this)), FOptionsData(new TcxGridTableOptionsData(this)),
      FOptionsSelection(new TcxGridTableOptionsSelection(this)), FOptionsView(new TcxGridTableOptionsView(this)),
      FPreview(new TcxGridPreview(this)), FStyles(new TcxGridTableViewStyles(this))
{
    FDataController->setObjectName(QStringLiteral("DataControllerObject"));
    // The stored settings carry the name DataController, which is the one a layout path uses, so
    // the controller itself has to go under another name.
    FDataControllerProps->setObjectName(QStringLiteral("DataController"));
    FFiltering->setObjectName(QStringLiteral("Filtering"));
    FFilterRow->setObjectName(QStringLiteral("FilterRow"));
    FFindPanel->setObjectName(QStringLiteral("FindPanel"));
    FOptionsBehavior->setObjectName(QStringLiteral("OptionsBehavior"));
    FOptionsCustomize->setObjectName(QStringLiteral("OptionsCustomize"));
    FOptionsData->setObjectName(QStringLiteral("OptionsData"));
    FOptionsSelection->setObjectName(QStringLiteral("OptionsSelection"));
    FOptionsView->setObjectName(QStringLiteral("OptionsView"));
    FPreview->setObjectName(QStringLiteral("Preview"));
    FStyles->setObjectName(QStringLiteral("Styles"));
    FDataController->SetItems(this);
    // The option's starting value is handed over directly, because the connection below passes on
    // later changes only.
    FDataController->SetMultiSelect(FOptionsSelection->MultiSelect());

    // The option classes share no base that declares Changed, so the loop connects by name. Such
    // names are checked at run time only: if Changed or the NotifyLayoutChanged slot is renamed,
    // the build still passes and the connection fails with a warning.
    for (QObject *o : std::initializer_list<QObject *>{FOptionsView, FOptionsBehavior, FOptionsCustomize, FOptionsData,
                                                       FPreview, FStyles, FFilterRow, FFiltering})
        connect(o, SIGNAL(Changed()), this, SLOT(NotifyLayoutChanged()));
    connect(FOptionsSelection, &TcxGridTableOptionsSelection::Changed, this,
            [this] { FDataController->SetMultiSelect(FOptionsSelection->MultiSelect()); });
    // Hiding the find panel also clears the search text. Otherwise rows would stay searched by a
    // text the user can no longer see or change.
    connect(FFindPanel, &TcxGridFindPanel::Changed, this, [this] {
        if (!FFindPanel->Visible())
            FDataController->SetFindText(QString());
        NotifyLayoutChanged();
    });
    connect(FSummary->FooterSummaryItems(), &TcxGridTableSummaryItems::Changed, this,
            &TcxCustomGridTableView::UpdateSummarySpecs);
    connect(FSummary->DefaultGroupSummaryItems(), &TcxGridTableSummaryItems::Changed, this,
            &TcxCustomGridTableView::UpdateSummarySpecs);
    // The controller reports each rebuild, and the columns' indexes are then renumbered to match
    // the order it used.
    connect(FDataController, &TcxGridDataController::LayoutRebuilt, this, &TcxCustomGridTableView::NormalizeIndexes);
    connect(FDataController, &TcxGridDataController::FocusedRecordChanged, this, [this](int APrev, int ANow) {
        if (FOnFocusedRecordChanged.Assigned())
            FOnFocusedRecordChanged(this, APrev, ANow, false);
    });
}

TcxCustomGridTableView::~TcxCustomGridTableView()
{
    // The controller loses its item source first, so nothing it does from here on asks about
    // columns being deleted. FDestroying makes ColumnDestroyed return at once should it still be
    // reached.
    FDestroying = true;
    FDataController->SetItems(nullptr);
    std::vector<TcxGridColumn *> columns;
    columns.swap(FColumns);
    for (TcxGridColumn *c : columns) {
        // The columns are deleted here and not left to QObject, which deletes children after this
        // class's part of the view is gone. Clearing FView keeps the column's destructor from
        // calling back into a view that is half destroyed.
        c->FView = nullptr;
        delete c;
    }
    FDataController->SetDataSource(nullptr);
}

void TcxCustomGridTableView::SetDataSource(TDADataSource *ASource)
{
    FDataController->SetDataSource(ASource);
}

TcxGridColumn *TcxCustomGridTableView::CreateColumn()
{
    // The constructor makes the column a child of the view and registers it through ColumnCreated,
    // so the caller has nothing to add.
    return new TcxGridColumn(this);
}

// The column enters the list and gets its number first, because the summary specs and the
// controller's rebuild both find columns by position.
void TcxCustomGridTableView::ColumnCreated(TcxGridColumn *AColumn)
{
    FColumns.push_back(AColumn);
    AColumn->FIndexHint = int(FColumns.size()) - 1;
    ColumnIndexChanged();
    connect(AColumn, &QObject::objectNameChanged, this, &TcxCustomGridTableView::NotifyLayoutChanged);
    UpdateSummarySpecs();
    FDataController->StructureChanged();
    NotifyLayoutChanged();
}

void TcxCustomGridTableView::ColumnDestroyed(TcxGridColumn *AColumn)
{
    if (FDestroying)
        return;
    const int index = IndexOfColumn(AColumn);
    if (index < 0)
        return;
    const bool grouped = AColumn->GroupIndex() >= 0;
    FColumns.erase(FColumns.begin() + index);
    AColumn->FIndexHint = -1;
    // Columns before the removed one keep their numbers, so only those from its old place onwards
    // are numbered again.
    NumberColumns(size_t(index));
    ColumnIndexChanged();
    if (FFocusedColumn == AColumn)
        FFocusedColumn = nullptr;
    if (FJustSetGroup == AColumn)
        FJustSetGroup = nullptr;
    if (FJustSetSort == AColumn)
        FJustSetSort = nullptr;
    if (FPreview->Column() == AColumn)
        FPreview->SetColumn(nullptr);
    // The column has left FColumns by now and has no position any more, so its filters are dropped
    // by pointer.
    FDataController->SetItemFilterValues(AColumn, {});
    FDataController->SetItemFilterRowText(AColumn, QString());
    // summaries of the column go with it
    for (TcxGridTableSummaryItems *items : {FSummary->FooterSummaryItems(), FSummary->DefaultGroupSummaryItems()})
        for (int i = items->Count() - 1; i >= 0; --i)
            if (!items->Items(i)->Column())
                items->Delete(i);
    Q_UNUSED(grouped);
    UpdateSummarySpecs();
    FDataController->StructureChanged();
    NotifyLayoutChanged();
}

// Usually takes constant time: the column remembers its position, and that number is trusted only
// if the list really holds the column there. A column of another view, or one already removed,
// gives -1.
int TcxCustomGridTableView::IndexOfColumn(const TcxGridColumn *AColumn) const
{
    if (!AColumn || AColumn->FView != this)
        return -1;
    auto hinted = [this, AColumn] {
        const int hint = AColumn->FIndexHint;
        return hint >= 0 && size_t(hint) < FColumns.size() && FColumns[size_t(hint)] == AColumn;
    };
    if (hinted())
        return AColumn->FIndexHint;
    // a hint gone stale: the columns are numbered again, once for all
    NumberColumns(0);
    return hinted() ? AColumn->FIndexHint : -1;
}

// The hints are a cache, which is why a const method may rewrite them. AFrom must be no greater
// than the first position that changed.
void TcxCustomGridTableView::NumberColumns(size_t AFrom) const
{
    for (size_t i = AFrom; i < FColumns.size(); ++i)
        FColumns[i]->FIndexHint = int(i);
}

void TcxCustomGridTableView::MoveColumn(TcxGridColumn *AColumn, int AIndex)
{
    const int from = IndexOfColumn(AColumn);
    if (from < 0)
        return;
    // The index found above proves that there is at least one column, so the upper bound of the
    // clamp cannot fall below zero.
    AIndex = std::clamp(AIndex, 0, ColumnCount() - 1);
    if (from == AIndex)
        return;
    FColumns.erase(FColumns.begin() + from);
    FColumns.insert(FColumns.begin() + AIndex, AColumn);
    // Only the columns between the old and the new place shift. Moving B from 1 to 3 in A, B, C,
    // D, E gives A, C, D, B, E, and just positions 1 to 3 are numbered again.
    for (int i = std::min(from, AIndex); i <= std::max(from, AIndex); ++i)
        FColumns[size_t(i)]->FIndexHint = i;
    ColumnIndexChanged();
    // The summary specs hold column positions, not pointers, so they must be made again after a
    // move or they would total the wrong columns.
    UpdateSummarySpecs();
    FDataController->StructureChanged();
    NotifyLayoutChanged();
}

std::vector<TcxGridColumn *> TcxCustomGridTableView::VisibleColumns() const
{
    std::vector<TcxGridColumn *> result;
    for (TcxGridColumn *c : FColumns)
        if (c->Visible())
            result.push_back(c);
    return result;
}

TcxGridColumn *TcxCustomGridTableView::VisibleColumn(int AIndex) const
{
    const auto visible = VisibleColumns();
    return AIndex >= 0 && size_t(AIndex) < visible.size() ? visible[size_t(AIndex)] : nullptr;
}

TcxGridColumn *TcxCustomGridTableView::ColumnByName(const QString &AName) const
{
    // Names are compared without regard to case, and the first match in column order wins.
    for (TcxGridColumn *c : FColumns)
        if (c->objectName().compare(AName, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

TcxGridColumn *TcxCustomGridTableView::ColumnByFieldName(const QString &AFieldName) const
{
    // The index is built on the first lookup after it was marked invalid, so a series of lookups
    // costs one pass over the columns. Keys are case-folded, as is the name asked for.
    if (!FFieldIndexValid) {
        FFieldIndex.clear();
        FFieldIndex.reserve(qsizetype(FColumns.size()));
        for (TcxGridColumn *c : FColumns)
            if (c->IsBound()) {
                const QString key = c->DataBinding()->FieldName().toCaseFolded();
                // When several columns show the same field, the first in column order is kept, as
                // a plain search from the front would find it.
                if (!FFieldIndex.contains(key))
                    FFieldIndex.insert(key, c);
            }
        FFieldIndexValid = true;
    }
    return FFieldIndex.value(AFieldName.toCaseFolded(), nullptr);
}

// Reads the columns' own group indexes, which during an update can be ahead of the controller.
// GroupedColumnOfLevel gives the grouping the rows on hand were built with.
std::vector<TcxGridColumn *> TcxCustomGridTableView::GroupedColumns() const
{
    std::vector<int> items;
    GetGrouping(items);
    std::vector<TcxGridColumn *> result;
    for (int i : items)
        result.push_back(FColumns[size_t(i)]);
    return result;
}

void TcxCustomGridTableView::ClearGrouping()
{
    // Inside the update the columns only record their change, so the controller can rebuild once
    // at the end instead of once for each grouped column.
    BeginUpdate();
    for (TcxGridColumn *c : FColumns)
        c->SetGroupIndex(-1);
    EndUpdate();
}

// A grouped column loses its direction too, because DataItemGroupDirection reads the sort order;
// its groups then run ascending.
void TcxCustomGridTableView::ClearSorting()
{
    BeginUpdate();
    for (TcxGridColumn *c : FColumns)
        c->SetSortOrder(Cx::soNone);
    EndUpdate();
}

// Calls nest, and each must be matched by an EndUpdate. The controller keeps a count of its own,
// so both are raised and lowered together.
void TcxCustomGridTableView::BeginUpdate()
{
    ++FUpdateCount;
    FDataController->BeginUpdate();
}

void TcxCustomGridTableView::EndUpdate()
{
    // A call without a matching BeginUpdate is ignored before it reaches the controller, so the
    // two counts stay in step.
    if (FUpdateCount <= 0)
        return;
    --FUpdateCount;
    // the data first: its rebuild gives the grouping the layout needs
    FDataController->EndUpdate();
    // The signal is sent only by the outermost call, and only if a layout was asked for meanwhile.
    // The flag is cleared before the signal goes out, so an update begun and ended by a listener
    // does not send it a second time without cause.
    if (FUpdateCount == 0 && std::exchange(FLayoutPending, false))
        emit LayoutChanged();
}

TcxGridViewUpdateGuard::TcxGridViewUpdateGuard(TcxCustomGridTableView *AView) : FView(AView)
{
    if (FView)
        FView->BeginUpdate();
}

TcxGridViewUpdateGuard::~TcxGridViewUpdateGuard()
{
    // Because the release sits in a destructor, the update also ends when an exception leaves the
    // guarded block. A null view is accepted and makes the guard do nothing.
    if (FView)
        FView->EndUpdate();
}

void TcxCustomGridTableView::NotifyLayoutChanged()
{
    // Any number of requests during an update collapse into one flag, which EndUpdate turns into a
    // single signal.
    if (FUpdateCount > 0) {
        FLayoutPending = true;
        return;
    }
    emit LayoutChanged();
}

void TcxCustomGridTableView::ColumnChanged(TcxGridColumn *AColumn, bool AStructure)
{
    Q_UNUSED(AColumn);
    if (AStructure) {
        ColumnIndexChanged();
        FDataController->StructureChanged();
    }
    NotifyLayoutChanged();
}

void TcxCustomGridTableView::ColumnGroupIndexChanged(TcxGridColumn *AColumn)
{
    // The column set last wins a tie for its index, so setting one column to 0 puts it before the
    // column already there. Under a lock many columns may be set in turn; none is favoured then,
    // and equal numbers fall back to column order.
    FJustSetGroup = FDataController->IsUpdateLocked() ? nullptr : AColumn;
    FDataController->StructureChanged();
    NotifyLayoutChanged();
}

void TcxCustomGridTableView::ColumnSortIndexChanged(TcxGridColumn *AColumn)
{
    // Works as for grouping: outside a lock the column just set goes before others with the same
    // sort index.
    FJustSetSort = FDataController->IsUpdateLocked() ? nullptr : AColumn;
    FDataController->StructureChanged();
    NotifyLayoutChanged();
}

// Renumbers GroupIndex and SortIndex 0, 1, ... in the order the controller used.
void TcxCustomGridTableView::NormalizeIndexes()
{
    // The fields are written directly, since the setters would report a change and start another
    // rebuild from within this one. Group indexes 2, 5 and 5 become 0, 1 and 2, with the order of
    // the equal pair decided by GetGrouping.
    std::vector<int> grouping;
    GetGrouping(grouping);
    for (size_t i = 0; i < grouping.size(); ++i)
        FColumns[size_t(grouping[i])]->FGroupIndex = int(i);
    std::vector<std::pair<int, TcxSortDirection>> sorting;
    GetSorting(sorting);
    for (size_t i = 0; i < sorting.size(); ++i)
        FColumns[size_t(sorting[i].first)]->FSortIndex = int(i);
    // The renumbering has written the outcome of any tie into the indexes, so the favoured columns
    // are no longer needed. Kept longer, they could decide a later tie they have no part in.
    FJustSetGroup = nullptr;
    FJustSetSort = nullptr;
}

void TcxCustomGridTableView::GetGrouping(std::vector<int> &AItems) const
{
    AItems.clear();
    for (size_t i = 0; i < FColumns.size(); ++i)
        if (FColumns[i]->GroupIndex() >= 0)
            AItems.push_back(int(i));
    // With A at 0 and B at 1, setting C to 0 outside a lock gives C, A, B: C ties with A and wins
    // as the column just set. The sort is stable, so remaining ties keep column order.
    std::stable_sort(AItems.begin(), AItems.end(), [this](int a, int b) {
        const TcxGridColumn *ca = FColumns[size_t(a)], *cb = FColumns[size_t(b)];
        if (ca->GroupIndex() != cb->GroupIndex())
            return ca->GroupIndex() < cb->GroupIndex();
        return ca == FJustSetGroup && cb != FJustSetGroup;
    });
}

void TcxCustomGridTableView::GetSorting(std::vector<std::pair<int, TcxSortDirection>> &AItems) const
{
    std::vector<int> items;
    for (size_t i = 0; i < FColumns.size(); ++i)
        if (FColumns[i]->SortOrder() != Cx::soNone)
            items.push_back(int(i));
    // Same rule as in GetGrouping. A column sorted through SetSortOrder carries INT_MAX until it
    // is renumbered and so comes after those that already have a position.
    std::stable_sort(items.begin(), items.end(), [this](int a, int b) {
        const TcxGridColumn *ca = FColumns[size_t(a)], *cb = FColumns[size_t(b)];
        if (ca->SortIndex() != cb->SortIndex())
            return ca->SortIndex() < cb->SortIndex();
        return ca == FJustSetSort && cb != FJustSetSort;
    });
    AItems.clear();
    for (int i : items)
        AItems.emplace_back(i, FColumns[size_t(i)]->SortOrder() == Cx::soDescending ? TcxSortDirection::Descending
                                                                                   : TcxSortDirection::Ascending);
}

TcxSortDirection TcxCustomGridTableView::DataItemGroupDirection(int AItem) const
{
    // Groups have no direction of their own; they follow the column's sort order and run ascending
    // when it has none. AItem is used unchecked here and in the methods below, so it must be a
    // valid column position.
    return FColumns[size_t(AItem)]->SortOrder() == Cx::soDescending ? TcxSortDirection::Descending
                                                                   : TcxSortDirection::Ascending;
}

QString TcxCustomGridTableView::DataItemFieldName(int AItem) const
{
    return FColumns[size_t(AItem)]->DataBinding()->FieldName();
}

QString TcxCustomGridTableView::DataItemDisplayText(int AItem, const Value &AValue) const
{
    return FColumns[size_t(AItem)]->DisplayTextOf(AValue);
}

QString TcxCustomGridTableView::DataItemCaption(int AItem) const
{
    return FColumns[size_t(AItem)]->Caption();
}

bool TcxCustomGridTableView::DataItemVisible(int AItem) const
{
    const TcxGridColumn *c = FColumns[size_t(AItem)];
    if (!c->Visible())
        return false;
    // A visible column still counts as hidden while its band is hidden. The cast is needed because
    // bands exist only in the banded view, and a column without a band depends on its own flag
    // alone.
    if (const auto *banded = qobject_cast<const TcxGridBandedTableView *>(this)) {
        const TcxGridBand *band = banded->ColumnBand(c);
        return !band || band->Visible();
    }
    return true;
}

void TcxCustomGridTableView::UpdateSummarySpecs()
{
    auto specs = [this](const TcxGridTableSummaryItems *AItems) {
        std::vector<TcxSummarySpec> result;
        for (int i = 0; i < AItems->Count(); ++i) {
            const TcxGridTableSummaryItem *item = AItems->Items(i);
            TcxSummarySpec s;
            // An item without a column gets position -1. It is still passed on, so positions in
            // the controller's list match those in the item list, which FooterSummaryIndexesOf and
            // GroupSummaryIndexesOf rely on.
            s.Item = IndexOfColumn(item->Column());
            // The controller is given two kinds only: skCount becomes a count and any other kind a
            // sum.
            s.Kind = item->Kind() == Cx::skCount ? TcxSummaryKindValue::Count : TcxSummaryKindValue::Sum;
            s.Format = item->Format();
            result.push_back(s);
        }
        return result;
    };
    FDataController->SetFooterSummaries(specs(FSummary->FooterSummaryItems()));
    FDataController->SetGroupSummaries(specs(FSummary->DefaultGroupSummaryItems()));
}

void TcxCustomGridTableView::OptionsChanged()
{
    NotifyLayoutChanged();
}

// --- shown data -----------------------------------------------------------------

QString TcxCustomGridTableView::CellText(int ARecordIndex, TcxGridColumn *AColumn) const
{
    const int item = IndexOfColumn(AColumn);
    if (item < 0)
        return QString();
    // a bound column without a format of its own shows the field's display
    // text of that row (its OnGetText included)
    if (AColumn->IsBound() && AColumn->DisplayFormat().isEmpty() && AColumn->EditKind() != Cx::ekCheckBox &&
        ARecordIndex >= 0) {
        const DataSourceModel *model = FDataController->Model();
        const int field = model->FieldIndex(AColumn->DataBinding()->FieldName());
        // A field name unknown to the model falls through to the controller's value at the end, as
        // do check box columns, unbound columns, columns with a format of their own and negative
        // record indexes.
        if (field >= 0) {
            const Value v = model->GetValue(ARecordIndex, field);
            if (v.IsFloat()) {
                // A Single is stored apart from the other floats and has to be read with its own
                // accessor before it is widened. The check comes before the display text is
                // fetched, so NaN and infinity show as an empty cell.
                const double d = v.kind() == Value::Kind::Single ? double(v.RawSingle()) : v.RawDouble();
                if (!std::isfinite(d))
                    return QString();
            }
            return model->GetDisplayText(ARecordIndex, field);
        }
    }
    return AColumn->DisplayTextOf(FDataController->GetValue(ARecordIndex, item));
}

Value TcxCustomGridTableView::CellValue(int ARecordIndex, TcxGridColumn *AColumn) const
{
    return FDataController->GetValue(ARecordIndex, IndexOfColumn(AColumn));
}

TcxGridColumn *TcxCustomGridTableView::GroupedColumnOfLevel(int ALevel) const
{
    const std::vector<int> &items = FDataController->GroupingItems();
    // The controller's list may be older than the columns, for instance between a removal and the
    // next rebuild, so the position is checked against the current count. A negative position
    // turns into a huge number in the cast and is refused by the same test.
    return ALevel >= 0 && size_t(ALevel) < items.size() && size_t(items[size_t(ALevel)]) < FColumns.size()
               ? FColumns[size_t(items[size_t(ALevel)])]
               : nullptr;
}

QString TcxCustomGridTableView::GroupRowCaption(int AGroupIndex) const
{
    // A negative length asks for the whole value.
    return GroupRowCaption(AGroupIndex, -1);
}

QString TcxCustomGridTableView::GroupRowCaption(int AGroupIndex, qsizetype AValueLength) const
{
    if (AGroupIndex < 0 || AGroupIndex >= FDataController->GroupCount())
        return QString();
    const TcxDataGroupInfo &g = FDataController->Group(AGroupIndex);
    const TcxGridColumn *column = GroupedColumnOfLevel(g.Level);
    const QString caption = (column ? column->Caption() : QString()) + QStringLiteral(": ");
    // Only the value is cut, not the column caption, and no dots are added. With caption City and
    // value Amsterdam, a length of 4 gives City: Amst, while 9 or more gives the full text.
    if (AValueLength < 0 || g.DisplayText.size() <= AValueLength)
        return caption + g.DisplayText;
    return caption + g.DisplayText.left(AValueLength);
}

std::vector<TcxColumnSpan> TcxCustomGridTableView::LogicalColumnSpans(int AOrigin) const
{
    std::vector<TcxColumnSpan> spans;
    int x = AOrigin;
    for (TcxGridColumn *c : VisibleColumns()) {
        // Each span starts where the one before ends. With an origin of 10 and widths of 50 and
        // 80, the spans are 10 to 60 and 60 to 140.
        spans.push_back({c, x, x + c->Width()});
        x += c->Width();
    }
    return spans;
}

// The numbers are positions in the item list, which is also the order of the specs given to the
// controller, so they can be used to pick the computed totals. A column may have several or none.
std::vector<int> TcxCustomGridTableView::FooterSummaryIndexesOf(const TcxGridColumn *AColumn) const
{
    std::vector<int> result;
    const TcxGridTableSummaryItems *items = FSummary->FooterSummaryItems();
    for (int i = 0; i < items->Count(); ++i)
        if (items->Items(i)->Column() == AColumn)
            result.push_back(i);
    return result;
}

std::vector<int> TcxCustomGridTableView::GroupSummaryIndexesOf(const TcxGridColumn *AColumn) const
{
    std::vector<int> result;
    const TcxGridTableSummaryItems *items = FSummary->DefaultGroupSummaryItems();
    for (int i = 0; i < items->Count(); ++i)
        if (items->Items(i)->Column() == AColumn)
            result.push_back(i);
    return result;
}

// --- focus and editing -----------------------------------------------------------

void TcxCustomGridTableView::SetFocusedColumn(TcxGridColumn *AColumn)
{
    if (FFocusedColumn == AColumn)
        return;
    // The editor is closed before the focus moves, so its value goes to the column it was opened
    // for. If the write fails and raises, the lines below are not reached and the old column keeps
    // the focus.
    if (FSite)
        FSite->HideEditor(true);
    FFocusedColumn = AColumn;
    emit FocusedColumnChanged();
    Invalidate();
}

bool TcxCustomGridTableView::CanFocusColumn(const TcxGridColumn *AColumn) const
{
    return AColumn && AColumn->Visible() && AColumn->Options()->Focusing();
}

// Decides for the focused row, whichever column is asked about. The view's and the column's
// options come first, then the data set, the field and the row, and the event handler last, so it
// is asked only about cells that could be edited otherwise.
bool TcxCustomGridTableView::CanEditCell(TcxGridColumn *AColumn, bool AAskHandler)
{
    if (!AColumn || !FOptionsData->Editing() || !AColumn->Options()->Editing() || !CanFocusColumn(AColumn))
        return false;
    if (AColumn->EffectiveProperties()->ReadOnly())
        return false;
    const TDADataTable *table = FDataController->DataSet();
    if (!table || !table->Active() || table->ReadOnly())
        return false;
    // An unbound column has no field to test and passes this step. A bound one needs a writable
    // field of kind fkData; other kinds, such as calculated fields, have no stored value to write.
    if (AColumn->IsBound()) {
        const TDAField *f = AColumn->Field();
        if (!f || f->ReadOnly() || f->FieldKind() != fkData)
            return false;
    }
    const TcxRowInfo row = FDataController->GetRowInfo(FDataController->FocusedRowIndex());
    // A new record has no record index yet, so a negative index alone must not refuse it. Group
    // rows and an absent row are refused.
    if (row.IsGroup || (row.RecordIndex < 0 && !row.IsNewRecord))
        return false;
    // With AAskHandler false the event is not raised, so a caller can test a cell without side
    // effects in a handler. The handler starts from true and has to refuse explicitly.
    if (AAskHandler && FOnEditing.Assigned()) {
        bool allow = true;
        FOnEditing(this, AColumn, allow);
        return allow;
    }
    return true;
}

Value TcxCustomGridTableView::EditorValue() const
{
    // Without a site, or before one is set, the editing calls do nothing and the value is empty,
    // so the view can be used with no widget at all.
    return FSite ? FSite->EditorValue() : Value();
}

bool TcxCustomGridTableView::IsEditorActive() const
{
    return FSite && FSite->IsEditorActive();
}

void TcxCustomGridTableView::ShowEditor()
{
    if (FSite)
        FSite->ShowEditor();
}

void TcxCustomGridTableView::HideEditor(bool AAccept)
{
    if (FSite)
        FSite->HideEditor(AAccept);
}

void TcxCustomGridTableView::MakeFocusedRowVisible()
{
    // The row index is read only after MakeRecordVisible has returned, so any change that call
    // makes to the rows is counted when the site scrolls.
    const int record = FDataController->FocusedRecordIndex();
    if (record >= 0)
        FDataController->MakeRecordVisible(record);
    if (FSite)
        FSite->MakeRowVisible(FDataController->FocusedRowIndex());
}

IcxGridViewInfo *TcxCustomGridTableView::ViewInfo() const
{
    // The site inherits a widget class and IcxGridViewInfo, so this implicit conversion may shift
    // the pointer. It needs the full class definition and must not be replaced by a reinterpreting
    // cast.
    return FSite.data();
}

TcxGridSite *TcxCustomGridTableView::GridSite() const
{
    return FSite.data();
}

QWidget *TcxCustomGridTableView::Site() const
{
    return FSite.data();
}

void TcxCustomGridTableView::SetGridSite(TcxGridSite *ASite)
{
    // The view only refers to the site and does not delete it in its destructor.
    FSite = ASite;
}

void TcxCustomGridTableView::Invalidate()
{
    // The cells are drawn on the viewport of the scroll area, so the viewport is updated and not
    // the site itself. This only schedules a repaint; a change that moves or resizes parts has to
    // go through NotifyLayoutChanged.
    if (FSite)
        FSite->viewport()->update();
}

void TcxCustomGridTableView::DoMouseDown(Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, int AX, int AY)
{
    // Each of these methods is the single place its event is raised from in the view, and each
    // does nothing when no handler is assigned.
    if (FOnMouseDown.Assigned())
        FOnMouseDown(this, AButton, AShift, AX, AY);
}

void TcxCustomGridTableView::DoEditChanged(TcxGridColumn *AColumn)
{
    if (FOnEditChanged.Assigned())
        FOnEditChanged(this, AColumn);
}

void TcxCustomGridTableView::DoEditValueChanged(TcxGridColumn *AColumn)
{
    if (FOnEditValueChanged.Assigned())
        FOnEditValueChanged(this, AColumn);
}

void TcxCustomGridTableView::DoDblClick()
{
    if (FOnDblClick.Assigned())
        FOnDblClick(this);
}

// ---------------------------------------------------------------------------
// Banded view

TcxGridBandedTableView::TcxGridBandedTableView(QObject *AOwner)
    : TcxGridTableView(AOwner), FBands(new TcxGridBands(this))
{
    FBands->setObjectName(QStringLiteral("Bands"));
    // A band change is treated as a change of structure as well as of layout, because
    // DataItemVisible depends on the band's visibility and so the set of shown items may differ.
    connect(FBands, &TcxGridBands::Changed, this, [this] {
        DataController()->StructureChanged();
        NotifyLayoutChanged();
    });
}

std::vector<QObject *> TcxGridBandedTableView::GetChildren(QObject *ARoot) const
{
    Q_UNUSED(ARoot);
    std::vector<QObject *> children;
    for (int i = 0; i < ColumnCount(); ++i)
        if (qobject_cast<TcxGridBandedColumn *>(Columns(i)))
            children.push_back(Columns(i));
    return children;
}

void TcxGridBandedTableView::SetChildOrder(QObject *AChild, int AOrder)
{
    // Objects that are not columns, and columns of another view, are ignored. MoveColumn clamps
    // the order to the existing positions.
    if (auto *column = qobject_cast<TcxGridColumn *>(AChild); column && column->GridView() == this)
        MoveColumn(column, AOrder);
}

QObject *TcxGridBandedTableView::GetChildParent(const QObject *AChild) const
{
    const auto *column = qobject_cast<const TcxGridColumn *>(AChild);
    return column && column->GridView() == this ? const_cast<TcxGridBandedTableView *>(this) : nullptr;
}

void TcxGridBandedTableView::SetChildParent(QObject *AChild)
{
    // A column belongs to the view it was made for; there is nothing to move.
    Q_UNUSED(AChild);
}

TcxGridColumn *TcxGridBandedTableView::CreateColumn()
{
    // Columns made through the view get a class with a band position, which the band methods below
    // read; a plain column would always count to band 0.
    return new TcxGridDBBandedColumn(this);
}

TcxGridBand *TcxGridBandedTableView::ColumnBand(const TcxGridColumn *AColumn) const
{
    // Null means that the view has no bands at all, since ColumnBandIndex falls back to band 0 in
    // the other cases.
    const int index = ColumnBandIndex(AColumn);
    return index < 0 ? nullptr : FBands->Items(index);
}

int TcxGridBandedTableView::ColumnBandIndex(const TcxGridColumn *AColumn) const
{
    if (FBands->Count() == 0)
        return -1;
    const auto *banded = qobject_cast<const TcxGridBandedColumn *>(AColumn);
    const int index = banded ? banded->Position()->BandIndex() : 0;
    // A number that fits no band falls back to 0, so a column does not vanish when its band is
    // deleted: with three bands, a BandIndex of 5 or -1 gives 0. The column follows the number,
    // not a particular band object.
    return index >= 0 && index < FBands->Count() ? index : 0;
}

// Orders the columns by band, then by ColIndex within the band. With B at band 0, ColIndex 1, C at
// band 0, ColIndex 0, and A at band 1, the result is C, B, A, whatever their order in the view.
// Without bands the plain column order is used.
std::vector<TcxGridColumn *> TcxGridBandedTableView::VisibleColumns() const
{
    std::vector<TcxGridColumn *> result;
    if (FBands->Count() == 0)
        return TcxGridTableView::VisibleColumns();
    // the visible columns of each band in one pass, so many bands cost no more than a few
    std::vector<std::vector<TcxGridColumn *>> byBand(size_t(FBands->Count()));
    for (int i = 0; i < ColumnCount(); ++i) {
        TcxGridColumn *c = Columns(i);
        if (!c->Visible())
            continue;
        // There is at least one band here, so ColumnBandIndex cannot give -1 and the result is a
        // valid place in byBand.
        byBand[size_t(ColumnBandIndex(c))].push_back(c);
    }
    for (int b = 0; b < FBands->Count(); ++b) {
        const TcxGridBand *band = FBands->Items(b);
        // A hidden band takes its columns with it even when they are visible themselves, including
        // those that only fell back to band 0.
        if (!band->Visible())
            continue;
        std::vector<TcxGridColumn *> &own = byBand[size_t(b)];
        if (own.empty())
            continue;
        // by ColIndex, ties in column order
        std::stable_sort(own.begin(), own.end(), [](const TcxGridColumn *a, const TcxGridColumn *b) {
            const auto *ba = qobject_cast<const TcxGridBandedColumn *>(a);
            const auto *bb = qobject_cast<const TcxGridBandedColumn *>(b);
            // A column without a band position sorts as if its ColIndex were 0.
            const int ia = ba ? ba->Position()->ColIndex() : 0, ib = bb ? bb->Position()->ColIndex() : 0;
            return ia < ib;
        });
        result.insert(result.end(), own.begin(), own.end());
    }
    return result;
}
