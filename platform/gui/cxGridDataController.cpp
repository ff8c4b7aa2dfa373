// The data controller of a grid table view: records, order, groups, filters,
// summaries, focus, selection and editing, without any widget.

#include "cxGridDataController.h"

#include "RtlFormatFloat.h"
#include "cxDataSourceModel.h"
#include "uDAFields.h"
#include "uDAMemDataTable.h"

#include <QCollatorSortKey>
#include <QLocale>
#include <algorithm>
#include <utility>
#include <bit>
#include <climits>
#include <cmath>
#include <numeric>

namespace {

// The code of the new record's row in FRows. There a code of 0 or more is a position in FOrder and
// -1 - g stands for group g, so group 0 is -1 and group 3 is -4. INT_MIN would take a group index
// of INT_MAX, which is never reached.
constexpr int kNewRecordRow = INT_MIN;

// Tells the values that compare by number from those that compare by display text. A null is not
// ordered by this test, so callers look at null first.
bool IsValueOrdered(const Value &AValue)
{
    return AValue.IsNumeric() || AValue.kind() == Value::Kind::Date || AValue.kind() == Value::Kind::Bool ||
           AValue.kind() == Value::Kind::Decimal;
}

// The same question asked of a field's type, so a bound item's way of ordering is known without
// reading a value and stays the same when its values change.
bool IsValueOrderedType(TDADataType AType)
{
    // the numbers, and the dates and flags that order as numbers do
    return IsNumericType(AType) || AType == datDateTime || AType == datBoolean;
}

// An order-preserving key of a double.
uint64_t OrderKey(double ADouble)
{
    if (ADouble == 0)
        ADouble = 0; // -0.0 sorts with 0.0
    // Makes unsigned comparison agree with the order of the doubles. A negative has all bits
    // inverted, so a larger magnitude gives a smaller key; the others get the top bit set and land
    // above all negatives. -2.0 gives 0x3FFFFFFFFFFFFFFF, -1.0 gives 0x400FFFFFFFFFFFFF and 1.0
    // gives 0xBFF0000000000000.
    const uint64_t bits = std::bit_cast<uint64_t>(ADouble);
    return (bits & 0x8000000000000000ull) ? ~bits : (bits | 0x8000000000000000ull);
}

double NumberOf(const Value &AValue, bool &AOk)
{
    // AOk tells a real 0 from a value that has no number: in the second case the result is 0 too,
    // but AOk is false. Callers must look at it before they use the result.
    AOk = true;
    switch (AValue.kind()) {
    case Value::Kind::Bool:
        return AValue.RawInt() ? 1 : 0;
    case Value::Kind::Date:
    case Value::Kind::Double:
        return AValue.RawDouble();
    case Value::Kind::Single:
        return double(AValue.RawSingle());
    default:
        break;
    }
    if (AValue.IsNumeric()) {
        // A conversion that throws is treated like a value without a number, so one odd value
        // cannot stop a sort or a summary.
        try {
            return AValue.ToDouble();
        } catch (...) {
        }
    }
    AOk = false;
    return 0;
}

// The rank of each text in Czech order (ties of the collation by code
// points); many texts are ranked through sort keys.
std::vector<uint64_t> RankTexts(const std::vector<QString> &ATexts)
{
    // Indexes are sorted rather than the texts, because the result has to be given back in the
    // order of ATexts.
    std::vector<int> byText(ATexts.size());
    std::iota(byText.begin(), byText.end(), 0);
    const QCollator &collator = TcxGridDataController::Collator();
    // A sort key is made once for each text and then compared cheaply, while a direct comparison
    // works through both texts each time. For short lists the making of the keys is not worth it.
    if (ATexts.size() > 512) {
        std::vector<QCollatorSortKey> sortKeys;
        sortKeys.reserve(ATexts.size());
        for (const QString &t : ATexts)
            sortKeys.push_back(collator.sortKey(t));
        std::sort(byText.begin(), byText.end(), [&](int a, int b) {
            const int c = sortKeys[size_t(a)].compare(sortKeys[size_t(b)]);
            return c != 0 ? c < 0 : ATexts[size_t(a)] < ATexts[size_t(b)];
        });
    } else {
        std::sort(byText.begin(), byText.end(), [&](int a, int b) {
            const int c = collator.compare(ATexts[size_t(a)], ATexts[size_t(b)]);
            return c != 0 ? c < 0 : ATexts[size_t(a)] < ATexts[size_t(b)];
        });
    }
    std::vector<uint64_t> rank(ATexts.size());
    // Turns the sorted list of indexes round. For the texts c, a, b the sorted indexes are 1, 2,
    // 0, so the ranks come out as 2, 0, 1.
    for (size_t i = 0; i < byText.size(); ++i)
        rank[size_t(byText[i])] = i;
    return rank;
}

} // namespace

// One key of the display order: per record a key and a null flag.
struct TcxGridDataController::TOrderKey {
    // Indexed by record index, not by position. An entry says nothing where Nulls has 1 for the
    // same record, so the flag has to be tested first.
    std::vector<uint64_t> Keys;
    std::vector<uint8_t> Nulls;
    // The keys are always ascending; the comparison in Sort turns them round. BuildGroupTree needs
    // only equality and ignores this.
    bool Descending = false;
};

// ---------------------------------------------------------------------------
// Summary cache

struct TcxGridDataController::TSummaryCache {
    // the items whose values are cached, and per item per record the value
    std::vector<int> Items;
    // The outer index is the slot in Items, the inner one the record index. Records hidden by a
    // filter have entries too, so each insert or removal in the model has to shift these vectors
    // or mark the whole cache dirty.
    std::vector<std::vector<double>> Values;
    // State 2 counts as a value in a count but adds nothing to a sum.
    std::vector<std::vector<uint8_t>> States; // 0 null, 1 number, 2 another non-null value
    // Filled group by group on demand. While GroupDirty holds 1 for a group, its entry may be
    // empty or out of date and must not be read.
    std::vector<std::vector<Value>> GroupValues; // [group][group summary item]
    std::vector<uint8_t> GroupDirty;
    std::vector<Value> Footer;
    bool FooterDirty = true;

    // The slot of an item in Values and States, or -1 when the item is not cached. The list holds
    // few items, so a plain search does.
    int SlotOf(int AItem) const
    {
        for (size_t i = 0; i < Items.size(); ++i)
            if (Items[i] == AItem)
                return int(i);
        return -1;
    }
};

// A summary over the records AForEach visits (it calls its argument with
// each record index): the count of non-null values, or the sum of the
// numbers (null without any).
template <class TForEach>
static Value SummaryOf(const TcxSummarySpec &ASpec, int ASlot, const std::vector<std::vector<double>> &AValues,
                       const std::vector<std::vector<uint8_t>> &AStates, const TForEach &AForEach)
{
    // An item without a slot has no values to visit, so the result is settled here: 0 for a count,
    // null for a sum.
    if (ASlot < 0)
        return ASpec.Kind == TcxSummaryKindValue::Count ? Value(0) : Value::Null();
    const std::vector<double> &values = AValues[size_t(ASlot)];
    const std::vector<uint8_t> &states = AStates[size_t(ASlot)];
    if (ASpec.Kind == TcxSummaryKindValue::Count) {
        int count = 0;
        // Counts states 1 and 2 alike: the states 1, 0, 2 give a count of 2.
        AForEach([&](size_t r) { count += states[r] != 0; });
        return Value(count);
    }
    double sum = 0;
    // Keeps a sum over no numbers apart from a sum that comes to 0: the first is null.
    // FormatSummaryValue later shows both as 0.
    bool any = false;
    AForEach([&](size_t r) {
        if (states[r] == 1) {
            sum += values[r];
            any = true;
        }
    });
    return any ? Value(sum) : Value::Null();
}

// A group's summary: its records in the display order.
static Value SummaryOver(const TcxSummarySpec &ASpec, int ASlot, const std::vector<int> &AOrder, int ABegin, int AEnd,
                         const std::vector<std::vector<double>> &AValues,
                         const std::vector<std::vector<uint8_t>> &AStates)
{
    // AEnd is exclusive, so a group with Begin 3 and End 5 visits the positions 3 and 4.
    return SummaryOf(ASpec, ASlot, AValues, AStates, [&](const auto &AVisit) {
        for (int p = ABegin; p < AEnd; ++p)
            AVisit(size_t(AOrder[size_t(p)]));
    });
}

// The footer adds up the records that pass the filters in the table's order
// (a straight pass over the cached values): the same sum whatever the
// display order, and cheap to take again after a record came or went.
static Value FooterSummaryOver(const TcxSummarySpec &ASpec, int ASlot, const std::vector<int> &APosOfRecord,
                               const std::vector<std::vector<double>> &AValues,
                               const std::vector<std::vector<uint8_t>> &AStates)
{
    // The shorter of the two vectors bounds the pass, so neither is read past its end. Without a
    // slot there is no state vector to measure, and SummaryOf returns before it visits anything.
    const size_t n = ASlot < 0 ? 0 : std::min(APosOfRecord.size(), AStates[size_t(ASlot)].size());
    return SummaryOf(ASpec, ASlot, AValues, AStates, [&](const auto &AVisit) {
        for (size_t r = 0; r < n; ++r)
            if (APosOfRecord[r] >= 0)
                AVisit(r);
    });
}

// ---------------------------------------------------------------------------

TcxGridDataController::TcxGridDataController(QObject *AParent)
    : QObject(AParent), FModel(std::make_unique<DataSourceModel>()), FSummary(std::make_unique<TSummaryCache>())
{
    // The model is the one source of changes. A single inserted or removed row may be taken in
    // place, changed data is checked record by record, and resets, moved rows and changed fields
    // lead to a full rebuild. Cursor and state signals steer the focus and the new record's row.
    connect(FModel.get(), &QAbstractItemModel::modelReset, this, &TcxGridDataController::ModelReset);
    connect(FModel.get(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int AFirst, int ALast) { ModelRowsInserted(AFirst, ALast); });
    connect(FModel.get(), &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int AFirst, int ALast) { ModelRowsRemoved(AFirst, ALast); });
    connect(FModel.get(), &QAbstractItemModel::rowsMoved, this, &TcxGridDataController::ModelRowsChanged);
    connect(FModel.get(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &a, const QModelIndex &b) { ModelDataChanged(a.row(), b.row()); });
    connect(FModel.get(), &DataSourceModel::CursorMoved, this, &TcxGridDataController::ModelCursorMoved);
    connect(FModel.get(), &DataSourceModel::StateChanged, this, &TcxGridDataController::ModelStateChanged);
    connect(FModel.get(), &DataSourceModel::EditBufferChanged, this, [this] { emit EditStateChanged(); });
    connect(FModel.get(), &DataSourceModel::FieldsChanged, this, &TcxGridDataController::StructureChanged);
}

TcxGridDataController::~TcxGridDataController()
{
    // The model is destroyed with the members, after this body. Cut off here, it cannot call back
    // into a controller whose other members are already going.
    FModel->disconnect(this);
}

const QCollator &TcxGridDataController::Collator()
{
    // Built at the first use and shared by all controllers, so that sorting, comparing single
    // records and listing values use the same rules. Numeric mode is off: the text 10 comes before
    // 9.
    static const QCollator collator = [] {
        QCollator c{QLocale(QLocale::Czech, QLocale::CzechRepublic)};
        c.setCaseSensitivity(Qt::CaseSensitive);
        c.setNumericMode(false);
        return c;
    }();
    return collator;
}

// --- binding ---------------------------------------------------------------

TDADataSource *TcxGridDataController::DataSource() const
{
    return FModel->DataSource();
}

void TcxGridDataController::SetDataSource(TDADataSource *ASource)
{
    // Setting the same source again must not throw away the unbound values, the selection and the
    // focus.
    if (ASource == FModel->DataSource())
        return;
    // These are kept by the record ids of the old source, which may mean other records in the new
    // one. They go before the model is switched, because the switch already rebuilds the layout.
    FUnbound.clear();
    FSelectedRecIds.clear();
    FFocusedRecordId = 0;
    FModel->SetDataSource(ASource); // resets: ModelReset rebuilds
}

TDADataTable *TcxGridDataController::DataSet() const
{
    return FModel->DataSet();
}

bool TcxGridDataController::Active() const
{
    return FModel->Active();
}

// --- records ---------------------------------------------------------------

int TcxGridDataController::RecordCount() const
{
    return FModel->RecordCount();
}

int TcxGridDataController::GetRecordId(int ARecordIndex) const
{
    // Out of range gives -1, so callers can pass an index that is no longer valid.
    return ARecordIndex >= 0 && ARecordIndex < RecordCount() ? FModel->RecID(ARecordIndex) : -1;
}

int TcxGridDataController::FindRecordIndexByRecId(int ARecId) const
{
    return FModel->RowOfRecID(ARecId);
}

int TcxGridDataController::ItemFieldIndex(int AItem) const
{
    if (!FItems || AItem < 0)
        return -1;
    // The fields of all items are looked up by name once, at the first question, and kept until
    // StructureChanged drops them. This method runs for each value read, so a search by name each
    // time would be felt.
    if (!FItemFieldsValid) {
        const int n = FItems->DataItemCount();
        FItemFields.assign(size_t(n), -1);
        for (int i = 0; i < n; ++i)
            FItemFields[size_t(i)] = FModel->FieldIndex(FItems->DataItemFieldName(i));
        FItemFieldsValid = true;
    }
    return size_t(AItem) < FItemFields.size() ? FItemFields[size_t(AItem)] : -1;
}

// Tells whether a new value in an item can move, hide or regroup its record or change a summary.
// SetValue asks it for unbound items, to choose between the full check and a mere notice that the
// record changed.
bool TcxGridDataController::ItemShapesLayout(int AItem) const
{
    if (std::find(FGroupItems.begin(), FGroupItems.end(), AItem) != FGroupItems.end())
        return true;
    if (FItems) {
        std::vector<std::pair<int, TcxSortDirection>> sorting;
        FItems->GetSorting(sorting);
        for (const auto &s : sorting)
            if (s.first == AItem)
                return true;
        QObject *item = FItems->DataItemObject(AItem);
        // The find text looks through the visible items together, so while one is set any item is
        // taken to matter.
        if (FItemFilters.contains(item) || FRowFilters.contains(item) || !FFindText.isEmpty())
            return true;
    }
    // The footer and the group summaries both depend on their items' values.
    for (const auto *specs : {&FFooterSpecs, &FGroupSpecs})
        for (const TcxSummarySpec &s : *specs)
            if (s.Item == AItem)
                return true;
    return false;
}

TDAField *TcxGridDataController::ItemField(int AItem) const
{
    return FModel->Field(ItemFieldIndex(AItem));
}

QHash<int, Value> &TcxGridDataController::UnboundStore(int AItem)
{
    // Creates the store at the first use. The key is the item's object and not its index, so the
    // values stay with their column when columns are moved.
    return FUnbound[FItems->DataItemObject(AItem)];
}

Value TcxGridDataController::GetValue(int ARecordIndex, int AItem) const
{
    if (!FItems || AItem < 0 || AItem >= FItems->DataItemCount())
        return Value::Null();
    const int field = ItemFieldIndex(AItem);
    // The record being inserted has no row in the model yet, so its values are read from the
    // fields of the table, and only while the table really inserts.
    if (ARecordIndex == NewRecordIndex) {
        TDAField *f = IsInserting() ? FModel->Field(field) : nullptr;
        return f ? f->AsVariant() : Value::Null();
    }
    if (ARecordIndex < 0 || ARecordIndex >= RecordCount())
        return Value::Null();
    if (field >= 0)
        return FModel->GetValue(ARecordIndex, field);
    // Looked up without creating a store, since reading must not change anything. The values are
    // held by record id, so they stay with their record when indexes shift.
    const auto store = FUnbound.constFind(FItems->DataItemObject(AItem));
    if (store == FUnbound.constEnd())
        return Value::Null();
    return store->value(FModel->RecID(ARecordIndex), Value::Null());
}

QString TcxGridDataController::GetDisplayText(int ARecordIndex, int AItem) const
{
    if (!FItems)
        return QString();
    // Filters, text sorting and group captions all go through this text, so they work with what
    // the user sees and not with the raw value.
    return FItems->DataItemDisplayText(AItem, GetValue(ARecordIndex, AItem));
}

void TcxGridDataController::SetValue(int ARecordIndex, int AItem, const Value &AValue)
{
    if (!FItems || AItem < 0 || AItem >= FItems->DataItemCount())
        return;
    const int field = ItemFieldIndex(AItem);
    // An unbound value is not part of the table: it is stored here at once, without edit mode and
    // without a post.
    if (field < 0) {
        if (ARecordIndex < 0 || ARecordIndex >= RecordCount())
            return;
        const int id = FModel->RecID(ARecordIndex);
        QHash<int, Value> &store = UnboundStore(AItem);
        // Null is stored as no entry, which GetValue reads back as null.
        if (AValue.IsEmptyOrNull())
            store.remove(id);
        else
            store.insert(id, AValue);
        // The value may decide the record's place, so it takes the same path as a change in the
        // model; otherwise one signal is enough, and none is sent inside an update bracket.
        if (ItemShapesLayout(AItem))
            ModelDataChanged(ARecordIndex, ARecordIndex);
        else if (FLockCount == 0)
            emit RecordChanged(ARecordIndex);
        return;
    }
    TDADataTable *t = DataSet();
    if (!t || !t->Active())
        return;
    // A record already being edited is written to without moving. For another one the pending edit
    // is ended first and then the table is moved to it. A negative index skips all this and writes
    // to the table's current record, as the new record needs.
    if (ARecordIndex >= 0 && !(IsEditing() && FModel->CurrentRow() == ARecordIndex)) {
        if (IsEditing())
            t->CheckBrowseMode();
        MoveTableToRecord(ARecordIndex);
    }
    if (!IsEditing())
        t->Edit();
    // Goes into the record being edited only; nothing is posted here, so Post or Cancel decides
    // about it later.
    FModel->Field(field)->SetAsVariant(AValue);
}

// --- update bracket ----------------------------------------------------------

void TcxGridDataController::BeginUpdate()
{
    // Brackets may nest: after two calls here, only the second EndUpdate brings the count from 1
    // to 0 and does the work put off.
    ++FLockCount;
}

void TcxGridDataController::EndUpdate()
{
    // A surplus call is ignored; a negative count would make the next BeginUpdate lock nothing.
    if (FLockCount <= 0)
        return;
    if (--FLockCount > 0)
        return;
    EndUpdateNow();
}

void TcxGridDataController::EndUpdateNow()
{
    // A rebuild takes in the cursor move as well and sends the summary signal itself, so nothing
    // is left to do after it.
    if (FStructureDirty) {
        Rebuild();
        return;
    }
    // Cleared before the focus is moved, so that the request is spent once.
    if (FCursorDirty) {
        FCursorDirty = false;
        SyncFocusToTable();
    }
    emit SummariesChanged();
}

void TcxGridDataController::StructureChanged()
{
    // Marked before the lock is looked at, so a change inside a bracket is not lost. However many
    // come, EndUpdate does one rebuild for all.
    FStructureDirty = true;
    FItemFieldsValid = false;
    if (FLockCount == 0)
        Rebuild();
}

void TcxGridDataController::SummaryChanged()
{
    // Only marks the cache; the values are computed when one is next asked for.
    FSummariesDirty = true;
    if (FLockCount == 0)
        emit SummariesChanged();
}

void TcxGridDataController::ModelReset()
{
    StructureChanged();
}

void TcxGridDataController::ModelRowsChanged()
{
    StructureChanged();
}

void TcxGridDataController::ModelDataChanged(int AFirst, int ALast)
{
    // With a rebuild due, the positions and cached values no longer match the model, so no single
    // record may be checked against them.
    if (FStructureDirty) {
        if (FLockCount == 0)
            Rebuild();
        return;
    }
    // Clipped to the records there are, since the range comes from outside.
    for (int r = std::max(0, AFirst); r <= ALast && r < RecordCount(); ++r) {
        // One record that has to move is enough for a rebuild, which then takes in the rest of the
        // range too.
        if (!RecordKeepsPlace(r)) {
            StructureChanged();
            return;
        }
        // The place is kept but the sums may differ, so the record's cached values are read again
        // before anybody hears of the change.
        InvalidateRecordSummaries(r);
        if (FLockCount == 0)
            emit RecordChanged(r);
    }
    if (FLockCount == 0)
        emit SummariesChanged();
}

// A record whose values changed keeps its place when it still passes the
// filters as before, stays in its groups and keeps its order among its neighbours.
bool TcxGridDataController::RecordKeepsPlace(int ARecordIndex) const
{
    // The last layout did not know this record, so there is no place to compare with.
    if (size_t(ARecordIndex) >= FPosOfRecord.size())
        return false;
    const int pos = FPosOfRecord[size_t(ARecordIndex)];
    // A position of 0 or more means the record passed the filters last time. If the answer is
    // different now, it has to appear or disappear.
    if ((pos >= 0) != PassesFilter(ARecordIndex))
        return false;
    if (pos < 0)
        return true;
    // groups: the record's value at each level equals its group's value
    if (!FGroupItems.empty()) {
        // Climbs from the leaf group to the top: the level counts down while g goes to the parent,
        // so each item is compared with the group of its own level.
        int g = FLeafGroupOfPos[size_t(pos)];
        for (int level = int(FGroupItems.size()) - 1; level >= 0 && g >= 0; --level) {
            const TcxDataGroupInfo &info = FGroups[size_t(g)];
            const int item = FGroupItems[size_t(level)];
            const Value v = GetValue(ARecordIndex, item);
            // Numbers, dates and flags are compared by value, other values by display text.
            const bool ordered = IsValueOrdered(v) || IsValueOrdered(info.GroupValue);
            if (ordered) {
                // A null never equals a group with a value, not even one with 0, though both would
                // read as the number 0 further down.
                if (v.IsNull() != info.GroupValue.IsNull())
                    return false;
                bool ok1 = false, ok2 = false;
                if (!v.IsNull() && NumberOf(v, ok1) != NumberOf(info.GroupValue, ok2))
                    return false;
            } else if (v.IsNull() != info.GroupValue.IsNull() ||
                       (!v.IsNull() && GetDisplayText(ARecordIndex, item) != info.DisplayText)) {
                return false;
            }
            g = info.Parent;
        }
    }
    // order among the neighbours in the same leaf group
    const int begin = FGroupItems.empty() ? 0 : FGroups[size_t(FLeafGroupOfPos[size_t(pos)])].Begin;
    // Only neighbours in the same leaf group are compared; beyond its edges the grouped items
    // decide, and these were checked above.
    const int end = FGroupItems.empty() ? int(FOrder.size()) : FGroups[size_t(FLeafGroupOfPos[size_t(pos)])].End;
    // With 10, 20, 30 shown in ascending order, changing the 20 to 25 passes both tests, while 35
    // fails against the 30 after it. Looking at two neighbours is enough because the others still
    // stand in order.
    if (pos > begin && CompareRecordsForOrder(FOrder[size_t(pos - 1)], ARecordIndex) > 0)
        return false;
    if (pos + 1 < end && CompareRecordsForOrder(ARecordIndex, FOrder[size_t(pos + 1)]) > 0)
        return false;
    return true;
}

// Compares two records by one item as Sort orders them ascending: nulls
// first, numbers, dates and Booleans by value, texts by Czech collation
// (ties by code points).
int TcxGridDataController::CompareItemValues(int A, int B, int AItem) const
{
    const Value va = GetValue(A, AItem), vb = GetValue(B, AItem);
    const TDAField *field = ItemField(AItem);
    // A bound item follows its field's type. An unbound one has no type, so here the two values at
    // hand decide.
    const bool byValue = field ? IsValueOrderedType(field->DataType())
                               : (va.IsNull() || IsValueOrdered(va)) && (vb.IsNull() || IsValueOrdered(vb));
    if (byValue) {
        bool oka = false, okb = false;
        const double da = va.IsNull() ? 0 : NumberOf(va, oka), db = vb.IsNull() ? 0 : NumberOf(vb, okb);
        // A value that gives no number is placed with the nulls, as FillValueKeys does it.
        const bool na = va.IsNull() || !oka, nb = vb.IsNull() || !okb;
        if (na || nb)
            return na == nb ? 0 : (na ? -1 : 1);
        // The same keys as in Sort, so both agree on every pair. They also give NaN a fixed place,
        // which comparing the doubles directly would not.
        const uint64_t ka = OrderKey(da), kb = OrderKey(db);
        return ka < kb ? -1 : (ka > kb ? 1 : 0);
    }
    if (va.IsNull() || vb.IsNull())
        return va.IsNull() == vb.IsNull() ? 0 : (va.IsNull() ? -1 : 1);
    const QString ta = FItems->DataItemDisplayText(AItem, va), tb = FItems->DataItemDisplayText(AItem, vb);
    // Equal texts need no collation, and in a grouped column they are the usual case.
    if (ta == tb)
        return 0;
    const int c = Collator().compare(ta, tb);
    if (c != 0)
        return c < 0 ? -1 : 1;
    return ta < tb ? -1 : 1;
}

// Compares two records as the display order has them (ties by record index).
int TcxGridDataController::CompareRecordsForOrder(int A, int B) const
{
    // Has to give the same order as the comparison in Sort: InsertRecordInPlace searches by it in
    // the order that Sort built, and a difference would put records in the wrong place.
    TOrderItems items;
    GetOrderItems(items);
    for (const auto &[item, dir] : items) {
        int c = CompareItemValues(A, B, item);
        // Turns the nulls round as well, so they come last in a descending item. The tie by record
        // index below is not turned.
        if (dir == TcxSortDirection::Descending)
            c = -c;
        if (c != 0)
            return c;
    }
    return A < B ? -1 : (A > B ? 1 : 0);
}

// --- building --------------------------------------------------------------

bool TcxGridDataController::PassesFilter(int ARecordIndex) const
{
    if (!FItems)
        return true;
    // One visible item that contains the text, in upper or lower case, lets the record through.
    if (!FFindText.isEmpty()) {
        bool found = false;
        for (int i = 0; i < FItems->DataItemCount() && !found; ++i)
            found = FItems->DataItemVisible(i) &&
                    GetDisplayText(ARecordIndex, i).contains(FFindText, Qt::CaseInsensitive);
        if (!found)
            return false;
    }
    // Leaves before any object or text is fetched; this runs once for each record.
    if (FItemFilters.isEmpty() && FRowFilters.isEmpty())
        return true;
    for (int i = 0; i < FItems->DataItemCount(); ++i) {
        QObject *item = FItems->DataItemObject(i);
        const auto values = FItemFilters.constFind(item);
        const auto text = FRowFilters.constFind(item);
        if (values == FItemFilters.constEnd() && text == FRowFilters.constEnd())
            continue;
        const QString display = GetDisplayText(ARecordIndex, i);
        // The chosen values are compared as whole display texts, while the filter row below
        // accepts any part of the text without regard to case. A record has to satisfy the filters
        // of all items.
        if (values != FItemFilters.constEnd() && !values->contains(display))
            return false;
        if (text != FRowFilters.constEnd() && !display.contains(*text, Qt::CaseInsensitive))
            return false;
    }
    return true;
}

void TcxGridDataController::ComputeFilter(std::vector<int> &APassing)
{
    const int n = RecordCount();
    APassing.clear();
    APassing.reserve(size_t(n));
    // Asked once before the loop, so an unfiltered table reads no values at all.
    const bool filtered = IsFiltered();
    for (int r = 0; r < n; ++r)
        if (!filtered || PassesFilter(r))
            APassing.push_back(r);
}

// The items of the display order: the grouped items in their groups'
// direction, then the sorted items that are not grouped.
void TcxGridDataController::GetOrderItems(TOrderItems &AItems) const
{
    // The grouped items have to come first and in the order of their levels, since BuildGroupTree
    // takes key number l as the key of level l.
    AItems.clear();
    if (!FItems)
        return;
    for (int item : FGroupItems)
        AItems.emplace_back(item, FItems->DataItemGroupDirection(item));
    TOrderItems sorting;
    FItems->GetSorting(sorting);
    // A sorted item that is also grouped is left out: its group direction already decides, and the
    // records of one group are equal in it.
    for (const auto &s : sorting)
        if (std::find(FGroupItems.begin(), FGroupItems.end(), s.first) == FGroupItems.end())
            AItems.push_back(s);
}

// A bound item of a number, date or Boolean type orders by value; an
// unbound one when all its values are numbers.
bool TcxGridDataController::ItemOrdersByValue(int AItem, const std::vector<int> &ARecords) const
{
    // With a field the type settles it without reading a record.
    if (const TDAField *field = ItemField(AItem))
        return IsValueOrderedType(field->DataType());
    // One text among the values makes the whole item sort as text, since numbers and texts have no
    // common key. Nulls do not count, so an item with nothing but nulls orders by value.
    for (int r : ARecords) {
        const Value v = GetValue(r, AItem);
        if (!v.IsNull() && !IsValueOrdered(v))
            return false;
    }
    return true;
}

void TcxGridDataController::FillValueKeys(TOrderKey &AKey, int AItem, const std::vector<int> &ARecords) const
{
    for (int r : ARecords) {
        const Value v = GetValue(r, AItem);
        bool ok = false;
        const double d = v.IsNull() ? 0 : NumberOf(v, ok);
        // What has no number is marked as null, so it is placed with the nulls and not among the
        // zeros.
        if (v.IsNull() || !ok)
            AKey.Nulls[size_t(r)] = 1;
        else
            AKey.Keys[size_t(r)] = OrderKey(d);
    }
}

// Texts: the key is the rank of the display text among the distinct texts.
void TcxGridDataController::FillTextKeys(TOrderKey &AKey, int AItem, const std::vector<int> &ARecords) const
{
    // Each distinct text is ranked once, however many records show it. The texts b, a, b are
    // collected as b, a with the ranks 1, 0, and the three records get the keys 1, 0, 1.
    QHash<QString, int> distinct;
    std::vector<QString> texts;
    // -1 stays for the records not in ARecords and for nulls; neither gets a key.
    std::vector<int> textOf(AKey.Keys.size(), -1);
    for (int r : ARecords) {
        const Value v = GetValue(r, AItem);
        if (v.IsNull()) {
            AKey.Nulls[size_t(r)] = 1;
            continue;
        }
        const QString text = FItems->DataItemDisplayText(AItem, v);
        auto it = distinct.constFind(text);
        if (it == distinct.constEnd()) {
            it = distinct.insert(text, int(texts.size()));
            texts.push_back(text);
        }
        // Remembers which text the record has, because the ranks are known only after all texts
        // are collected.
        textOf[size_t(r)] = *it;
    }
    const std::vector<uint64_t> rank = RankTexts(texts);
    for (int r : ARecords)
        if (textOf[size_t(r)] >= 0)
            AKey.Keys[size_t(r)] = rank[size_t(textOf[size_t(r)])];
}

void TcxGridDataController::Sort(std::vector<int> &ARecords)
{
    TOrderItems items;
    GetOrderItems(items);
    // Without items the records stay as ComputeFilter left them, in the table's order. There is no
    // group either, so no tree has to be built.
    if (items.empty())
        return;
    // All records and not only the passing ones, because the keys are found by record index.
    const size_t n = size_t(RecordCount());
    std::vector<TOrderKey> keys(items.size());
    // Keys are made before sorting: each value is then read and converted once, not once for each
    // comparison.
    for (size_t k = 0; k < items.size(); ++k) {
        TOrderKey &key = keys[k];
        key.Keys.assign(n, 0);
        key.Nulls.assign(n, 0);
        key.Descending = items[k].second == TcxSortDirection::Descending;
        if (ItemOrdersByValue(items[k].first, ARecords))
            FillValueKeys(key, items[k].first, ARecords);
        else
            FillTextKeys(key, items[k].first, ARecords);
    }
    std::sort(ARecords.begin(), ARecords.end(), [&](int a, int b) {
        for (const TOrderKey &key : keys) {
            const bool na = key.Nulls[size_t(a)], nb = key.Nulls[size_t(b)];
            // One null and one value: the null goes first ascending and last descending.
            if (na != nb)
                return key.Descending ? nb : na;
            // Two nulls are equal in this item, so the next one decides.
            if (na)
                continue;
            const uint64_t ka = key.Keys[size_t(a)], kb = key.Keys[size_t(b)];
            if (ka != kb)
                return key.Descending ? ka > kb : ka < kb;
        }
        // Makes the order complete, so the result does not depend on how std::sort treats equal
        // elements, and a repeated sort leaves rows where they were.
        return a < b;
    });
    // the grouped items' keys lead: group boundaries are where they change
    BuildGroupTree(ARecords, keys);
}

// The group tree over the sorted records: a group of each level begins
// where a key of its level or above differs from the previous record's.
void TcxGridDataController::BuildGroupTree(const std::vector<int> &ARecords, const std::vector<TOrderKey> &AKeys)
{
    FGroups.clear();
    FTopGroups.clear();
    FLeafGroupOfPos.clear();
    const size_t levels = FGroupItems.size();
    if (levels == 0)
        return;
    // Two nulls belong together, and a null never joins a group with a value. The key is compared
    // only when neither is null.
    const auto sameKey = [&](size_t ALevel, int A, int B) {
        const TOrderKey &key = AKeys[ALevel];
        return key.Nulls[size_t(A)] == key.Nulls[size_t(B)] &&
               (key.Nulls[size_t(A)] || key.Keys[size_t(A)] == key.Keys[size_t(B)]);
    };
    // The index of the group now open at each level, -1 before the first record.
    std::vector<int> open(levels, -1);
    FLeafGroupOfPos.assign(ARecords.size(), -1);
    for (size_t p = 0; p < ARecords.size(); ++p) {
        size_t changed = 0; // first level whose key differs from the previous record
        // Counts the levels that agree with the record before. With two levels and the records
        // (A,x), (A,y), (B,y), the first opens A and x, the second only a new y, and the third
        // opens B and a y of its own, although y has not changed.
        if (p > 0)
            while (changed < levels && sameKey(changed, ARecords[p], ARecords[p - 1]))
                ++changed;
        for (size_t l = changed; l < levels; ++l) {
            // The group open so far ends before this position, as End is exclusive.
            if (open[l] >= 0)
                FGroups[size_t(open[l])].End = int(p);
            TcxDataGroupInfo g;
            g.Level = int(l);
            g.Parent = l == 0 ? -1 : open[l - 1];
            g.Begin = g.End = int(p);
            const int index = int(FGroups.size());
            // A parent is added before its children and its whole subtree before the next sibling.
            // The rest of the class relies on this order to find subtrees by their levels alone.
            FGroups.push_back(std::move(g));
            if (l == 0) {
                FTopGroups.push_back(index);
            } else {
                // Taken only after the push, which may move the vector and would leave an earlier
                // reference pointing at freed memory.
                TcxDataGroupInfo &parent = FGroups[size_t(open[l - 1])];
                if (parent.FirstChild < 0)
                    parent.FirstChild = index;
                ++parent.ChildGroupCount;
            }
            open[l] = index;
        }
        FLeafGroupOfPos[p] = open[levels - 1];
    }
    // The groups still open at the end have no later record to close them.
    for (size_t l = 0; l < levels; ++l)
        if (open[l] >= 0)
            FGroups[size_t(open[l])].End = int(ARecords.size());
}

// A group's value, display text and key, from its first record.
void TcxGridDataController::FillGroupValue(int AGroupIndex)
{
    // Also called again when a group's first record has changed. Begin must already be right, and
    // so must the parent's hash.
    TcxDataGroupInfo &g = FGroups[size_t(AGroupIndex)];
    const int item = FGroupItems[size_t(g.Level)];
    const int record = FOrder[size_t(g.Begin)];
    g.GroupValue = GetValue(record, item);
    g.DisplayText = GetDisplayText(record, item);
    // Takes in the parent's hash, so the same text under two parents gives two keys. Expansion,
    // focus and selection are kept by this key, because group indexes change with each layout.
    g.KeyHash = qHashMulti(0, g.Parent < 0 ? quint64(0) : FGroups[size_t(g.Parent)].KeyHash, g.Level, g.DisplayText);
}

QString TcxGridDataController::GroupKeyText(int AGroupIndex) const
{
    std::vector<int> chain;
    for (int g = AGroupIndex; g >= 0; g = FGroups[size_t(g)].Parent)
        chain.push_back(g);
    // The same path in readable form, outermost first: a group x within A gives 0:A@1:x.
    QString key;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const TcxDataGroupInfo &g = FGroups[size_t(*it)];
        if (!key.isEmpty())
            key += u'@';
        key += QString::number(g.Level) + u':' + g.DisplayText;
    }
    return key;
}

void TcxGridDataController::SetFocusedGroup(int AGroupIndex)
{
    // A negative index means that no group has the focus. The key is remembered instead of the
    // index, so the group can be found again after a rebuild.
    FFocusedGroupKey = AGroupIndex >= 0 ? FGroups[size_t(AGroupIndex)].KeyHash : 0;
    FFocusedGroupLevel = AGroupIndex >= 0 ? FGroups[size_t(AGroupIndex)].Level : -1;
}

bool TcxGridDataController::IsFocusedGroup(int AGroupIndex) const
{
    const TcxDataGroupInfo &group = FGroups[size_t(AGroupIndex)];
    // Level -1 says that no group has the focus; without this test a leftover key of 0 could
    // match.
    return FFocusedGroupLevel >= 0 && group.Level == FFocusedGroupLevel && group.KeyHash == FFocusedGroupKey;
}

void TcxGridDataController::BuildGroups()
{
    // Sort built the tree; fill the values, texts and keys (a parent comes
    // before its children).
    for (size_t gi = 0; gi < FGroups.size(); ++gi) {
        FillGroupValue(int(gi));
        // A key not met among the expanded ones gives a closed group, so groups seen for the first
        // time start closed.
        FGroups[gi].Expanded = FExpandedKeys.contains(FGroups[gi].KeyHash);
    }
}

void TcxGridDataController::Rebuild()
{
    FStructureDirty = false;
    // the table's cursor moved since the last layout (a new record posted,
    // a record located): the focus follows the table, not the row kept
    const bool tableMoved = std::exchange(FCursorDirty, false);
    // Read before anything is cleared: the focused record is worked out from the rows, order and
    // groups about to go.
    const int prevRow = FFocusedRow;
    const int prevRecord = FocusedRecordIndex();
    // keep what identifies the expansion
    for (size_t g = 0; g < FGroups.size(); ++g)
        KeepExpansion(int(g));

    // The objects are compared at the end, not the indexes, so moving a column does not pass for a
    // change of grouping.
    std::vector<QObject *> prevGroupObjects = FGroupItemObjects;
    FGroupItems.clear();
    FGroupItemObjects.clear();
    FGroups.clear();
    FTopGroups.clear();
    FLeafGroupOfPos.clear();
    if (FItems)
        FItems->GetGrouping(FGroupItems);
    for (int item : FGroupItems)
        FGroupItemObjects.push_back(FItems->DataItemObject(item));
    if (FItems && Active()) {
        // The order of these three matters: the filter gives the records, Sort arranges them and
        // finds the group boundaries, and BuildGroups reads each group's value through its first
        // record in the finished order.
        ComputeFilter(FOrder);
        Sort(FOrder);
        BuildGroups();
    } else {
        FOrder.clear();
    }
    // The order turned round: for three records shown as 2, 0 it holds 1, -1, 0. A -1 marks a
    // record that a filter hides.
    FPosOfRecord.assign(size_t(RecordCount()), -1);
    for (size_t p = 0; p < FOrder.size(); ++p)
        FPosOfRecord[size_t(FOrder[p])] = int(p);
    FSummariesDirty = true;
    RebuildRows();
    FinishLayoutChange(prevRow, prevRecord, tableMoved, prevGroupObjects != FGroupItemObjects);
}

void TcxGridDataController::KeepExpansion(int AGroupIndex)
{
    const TcxDataGroupInfo &group = FGroups[size_t(AGroupIndex)];
    // A closed group's key is taken out as well; otherwise a group opened once would open again at
    // each rebuild.
    if (group.Expanded)
        FExpandedKeys.insert(group.KeyHash);
    else
        FExpandedKeys.remove(group.KeyHash);
}

// The order, groups and rows are new: the focus goes to a group row by its
// key, else the new record's row, the table's current record, the record
// kept or the row kept; then the change is told.
void TcxGridDataController::FinishLayoutChange(int APrevRow, int APrevRecord, bool ATableMoved, bool AGroupingChanged)
{
    // The old focus is saved here, because it is overwritten below and then compared to see
    // whether the focus moved.
    const int prevRecordId = FFocusedRecordId;
    const quint64 prevGroupKey = FFocusedGroupKey;
    const int prevGroupLevel = FFocusedGroupLevel;
    int row = -1;
    // Kept only while the table has not moved by itself; after a move its record has the better
    // claim. The group may be hidden in a closed parent, and then the search goes on below.
    if (FFocusedGroupLevel >= 0 && !ATableMoved) {
        for (size_t g = 0; g < FGroups.size() && row < 0; ++g)
            if (IsFocusedGroup(int(g)))
                row = RowIndexOfGroup(int(g));
    }
    if (row < 0 && FInsertRowShown) {
        for (size_t i = 0; i < FRows.size(); ++i)
            if (FRows[i] == kNewRecordRow)
                row = int(i);
    }
    if (row < 0) {
        int record = FModel->CurrentRow();
        // The table has no current record, so the one last focused is looked for by its id, as its
        // index may have changed.
        if (record < 0 && FFocusedRecordId > 0)
            record = FModel->RowOfRecID(FFocusedRecordId);
        if (record >= 0 && RecordPassesFilter(record)) {
            // Opens the groups around the record without telling of single rows, since
            // LayoutRebuilt below announces them all anew.
            MakeRecordVisibleNoSignal(record);
            row = RowIndexOfRecord(record);
        }
    }
    // The focus stays at the same height: row 9 of a list now five rows long becomes row 4.
    if (row < 0 && !FRows.empty() && APrevRow >= 0)
        row = std::min(APrevRow, int(FRows.size()) - 1);
    if (row < 0 && !FRows.empty())
        row = 0;
    FFocusedRow = row;
    const TcxRowInfo info = GetRowInfo(row);
    SetFocusedGroup(info.IsGroup ? info.GroupIndex : -1);
    // 0 stands for no focused record, as on a group row and on the new record's row.
    FFocusedRecordId = !info.IsGroup && info.RecordIndex >= 0 ? GetRecordId(info.RecordIndex) : 0;
    // a record inserted, deleted or moved took the focus elsewhere: the
    // selection goes with it
    const bool focusMoved = FFocusedRecordId != prevRecordId || FFocusedGroupLevel != prevGroupLevel ||
                            FFocusedGroupKey != prevGroupKey;
    // Compared by id and key rather than by row: a focus that merely slid to another row index
    // leaves a multiple selection as it is.
    if (focusMoved)
        SelectFocusedRow();

    // Sent before the focus signals, so that the row numbers in those belong to rows the listeners
    // already know.
    emit LayoutRebuilt();
    if (AGroupingChanged && FOnGroupingChanged.Assigned())
        FOnGroupingChanged(this);
    if (APrevRow != FFocusedRow)
        emit FocusedRowChanged(APrevRow, FFocusedRow);
    if (APrevRecord != FocusedRecordIndex())
        emit FocusedRecordChanged(APrevRecord, FocusedRecordIndex());
    emit SummariesChanged();
}

// --- a record inserted or removed, in place ----------------------------------------

// One record inserted or removed changes the layout in place when the layout
// is up to date over the other records and every item of the order is bound
// (an unbound item's order depends on all its values).
bool TcxGridDataController::CanChangeInPlace(int AOtherRecords) const
{
    // The old layout must cover exactly the other records. A lock or a pending rebuild means that
    // earlier changes are not in it yet, and then one more cannot be added.
    if (FLockCount > 0 || FStructureDirty || !FItems || !Active() || FPosOfRecord.size() != size_t(AOtherRecords))
        return false;
    // A cache in use must have the old length too, since the step inserts into or erases from it
    // by record index. The first slot speaks for all.
    if (!FSummariesDirty && !FSummary->Items.empty() && FSummary->Values[0].size() != size_t(AOtherRecords))
        return false;
    TOrderItems items;
    GetOrderItems(items);
    for (const auto &item : items)
        if (!ItemField(item.first))
            return false;
    return true;
}

void TcxGridDataController::ModelRowsInserted(int AFirst, int ALast)
{
    // The model already holds the new row, so one less is the count the layout should still have.
    ChangeOneRecord(AFirst, ALast, RecordCount() - 1, &TcxGridDataController::InsertRecordInPlace);
}

void TcxGridDataController::ModelRowsRemoved(int AFirst, int ALast)
{
    // Here the row is already gone, so the layout should still have one more.
    ChangeOneRecord(AFirst, ALast, RecordCount() + 1, &TcxGridDataController::RemoveRecordInPlace);
}

void TcxGridDataController::ChangeOneRecord(int AFirst, int ALast, int ACountBefore,
                                            void (TcxGridDataController::*AInPlace)(int))
{
    // Several rows at once go through a full rebuild, as does a layout that is not up to date.
    if (AFirst != ALast || !CanChangeInPlace(ACountBefore)) {
        StructureChanged();
        return;
    }
    // Taken only after the test above, because the rebuild there needs the flag itself.
    const bool tableMoved = std::exchange(FCursorDirty, false);
    // Read while the rows are still those from before the change.
    const int prevRow = FFocusedRow;
    const int prevRecord = FocusedRecordIndex();
    (this->*AInPlace)(AFirst);
    RebuildRows();
    FinishLayoutChange(prevRow, prevRecord, tableMoved, false);
}

// The record at ARecord is new in the model: the records after it move one
// index on; when it passes the filters it takes its place in the order and
// in its groups (new groups for keys not met yet).
void TcxGridDataController::InsertRecordInPlace(int ARecord)
{
    // Has to come first, because the search below reads values by the new indexes. A record
    // inserted at 1 turns the order 2, 0, 1 into 3, 0, 2.
    for (int &r : FOrder)
        if (r >= ARecord)
            ++r;
    // Starts as hidden, which is also right if the filters keep it out.
    FPosOfRecord.insert(FPosOfRecord.begin() + ARecord, -1);
    if (!FSummariesDirty) {
        TSummaryCache &c = *FSummary;
        // The cache covers hidden records too, so it grows before the filter is asked.
        for (size_t s = 0; s < c.Items.size(); ++s) {
            c.Values[s].insert(c.Values[s].begin() + ARecord, 0);
            c.States[s].insert(c.States[s].begin() + ARecord, 0);
        }
        ReadSummaryValues(ARecord);
    }
    if (IsFiltered() && !PassesFilter(ARecord))
        return;
    // A binary search, possible because the order is sorted by the same comparison. The record
    // index breaks ties, so no two records are equal and there is one right place.
    const auto at = std::lower_bound(FOrder.begin(), FOrder.end(), ARecord,
                                     [this](int a, int b) { return CompareRecordsForOrder(a, b) < 0; });
    const int pos = int(at - FOrder.begin());
    FOrder.insert(at, ARecord);
    // The new record's own entry is still -1 here and is not shifted; it is set just after.
    for (int &p : FPosOfRecord)
        if (p >= pos)
            ++p;
    FPosOfRecord[size_t(ARecord)] = pos;
    if (!FGroupItems.empty())
        InsertIntoGroups(ARecord, pos);
    FSummary->FooterDirty = true;
}

// The number of grouped items, from the outermost, in which two records agree.
int TcxGridDataController::SharedGroupLevels(int A, int B) const
{
    // Stops at the first level that differs, since agreeing further down means nothing under
    // another parent.
    int level = 0;
    while (level < int(FGroupItems.size()) && CompareItemValues(A, B, FGroupItems[size_t(level)]) == 0)
        ++level;
    return level;
}

// The record, now at APos of the order, joins the groups of the neighbour it
// shares the most levels with; the levels below get new groups.
void TcxGridDataController::InsertIntoGroups(int ARecord, int APos)
{
    const int levels = int(FGroupItems.size());
    // FOrder already has the new record, while FLeafGroupOfPos does not. The right neighbour is
    // therefore at APos + 1 in the first but at APos in the second.
    const int last = int(FOrder.size()) - 1;
    // the neighbours' leaf groups, by their positions before the insert
    const int leftLeaf = APos > 0 ? FLeafGroupOfPos[size_t(APos - 1)] : -1;
    // -1 stands for no neighbour on that side, as at the start or the end of the order.
    const int rightLeaf = APos < last ? FLeafGroupOfPos[size_t(APos)] : -1;
    const int sharedLeft = leftLeaf >= 0 ? SharedGroupLevels(ARecord, FOrder[size_t(APos - 1)]) : 0;
    const int sharedRight = rightLeaf >= 0 ? SharedGroupLevels(ARecord, FOrder[size_t(APos + 1)]) : 0;
    const int shared = std::max(sharedLeft, sharedRight);
    // Climbs from a leaf to its ancestor at the given level.
    const auto atLevel = [this](int AGroup, int ALevel) {
        while (AGroup >= 0 && FGroups[size_t(AGroup)].Level > ALevel)
            AGroup = FGroups[size_t(AGroup)].Parent;
        return AGroup;
    };
    // the deepest existing group of the record, and its ancestors
    const int deepest = shared == 0 ? -1 : atLevel(sharedLeft >= sharedRight ? leftLeaf : rightLeaf, shared - 1);
    std::vector<int> chain;
    for (int g = deepest; g >= 0; g = FGroups[size_t(g)].Parent)
        chain.push_back(g);
    // The record's own groups grow by one at the end, even when it becomes their first record.
    // Other groups from its position on move along whole, and those before it stay.
    for (size_t g = 0; g < FGroups.size(); ++g) {
        TcxDataGroupInfo &info = FGroups[g];
        if (std::find(chain.begin(), chain.end(), int(g)) != chain.end()) {
            ++info.End;
        } else if (info.Begin >= APos) {
            ++info.Begin;
            ++info.End;
        }
    }
    int leaf = deepest;
    if (shared < levels) {
        // a new group goes before the right neighbour's group when that shares
        // its parent, else after the parent's last child
        int index = int(FGroups.size());
        // With as much shared on the right, the new group belongs directly before the neighbour's
        // group of that level. This also covers a new top group that is not the last one.
        if (rightLeaf >= 0 && sharedRight == shared) {
            index = atLevel(rightLeaf, shared);
        } else if (deepest >= 0) {
            // Steps over everything deeper than the parent and so comes to the end of its subtree.
            index = deepest + 1;
            while (size_t(index) < FGroups.size() && FGroups[size_t(index)].Level > FGroups[size_t(deepest)].Level)
                ++index;
        }
        leaf = InsertGroups(index, shared, deepest, APos);
    }
    // Done after InsertGroups, which renumbers the entries there are; the leaf it returned is
    // already a new number.
    FLeafGroupOfPos.insert(FLeafGroupOfPos.begin() + APos, leaf);
    // a group whose first record is the new one takes its value from it
    for (int g = leaf; g >= 0; g = FGroups[size_t(g)].Parent) {
        if (FGroups[size_t(g)].Begin == APos)
            FillGroupValue(g);
        // InsertGroups has already made room in the cache, so the index fits.
        if (!FSummariesDirty)
            FSummary->GroupDirty[size_t(g)] = 1;
    }
}

// Inserts the groups of levels AFirstLevel and below for the one record at
// APos at AIndex of the groups (AParent, -1 at the top); returns the leaf.
int TcxGridDataController::InsertGroups(int AIndex, int AFirstLevel, int AParent, int APos)
{
    // One group for each level from AFirstLevel down: with three levels and a first level of 1,
    // two groups.
    const int count = int(FGroupItems.size()) - AFirstLevel;
    // References at or after the place move on by the number of new groups; -1 for none stays as
    // it is. AParent lies before the place and needs no change.
    const auto renumber = [&](int &AGroup) {
        if (AGroup >= AIndex)
            AGroup += count;
    };
    for (TcxDataGroupInfo &g : FGroups) {
        renumber(g.Parent);
        renumber(g.FirstChild);
    }
    std::for_each(FTopGroups.begin(), FTopGroups.end(), renumber);
    std::for_each(FLeafGroupOfPos.begin(), FLeafGroupOfPos.end(), renumber);
    // A chain in which each group is the only child of the one before, and all hold just the new
    // record. Only the last has no child group.
    std::vector<TcxDataGroupInfo> added(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        TcxDataGroupInfo &g = added[size_t(i)];
        g.Level = AFirstLevel + i;
        g.Parent = i == 0 ? AParent : AIndex + i - 1;
        g.FirstChild = i + 1 < count ? AIndex + i + 1 : -1;
        g.ChildGroupCount = i + 1 < count ? 1 : 0;
        g.Begin = APos;
        g.End = APos + 1;
    }
    FGroups.insert(FGroups.begin() + AIndex, added.begin(), added.end());
    // Only now can the values be filled in, as that reads the group list itself; going from the
    // top down, each finds its parent's hash ready.
    for (int i = 0; i < count; ++i) {
        FillGroupValue(AIndex + i);
        FGroups[size_t(AIndex + i)].Expanded = FExpandedKeys.contains(FGroups[size_t(AIndex + i)].KeyHash);
    }
    if (AParent >= 0) {
        TcxDataGroupInfo &parent = FGroups[size_t(AParent)];
        ++parent.ChildGroupCount;
        // If the new group stands before the old first child, that one was just renumbered to a
        // higher index, and the smaller number is right.
        parent.FirstChild = std::min(parent.FirstChild, AIndex);
    } else {
        // The top groups are kept in ascending order, because the rows are built from them in
        // turn.
        FTopGroups.insert(std::lower_bound(FTopGroups.begin(), FTopGroups.end(), AIndex), AIndex);
    }
    if (!FSummariesDirty) {
        TSummaryCache &c = *FSummary;
        // Parallel to the groups, so it must grow at the same place. The new entries start dirty
        // and are computed when asked for.
        c.GroupValues.insert(c.GroupValues.begin() + AIndex, size_t(count), {});
        c.GroupDirty.insert(c.GroupDirty.begin() + AIndex, size_t(count), 1);
    }
    return AIndex + count - 1;
}

// The record at ARecord left the model: the records after it move one index
// back; when it was shown it leaves the order and its groups, and the groups
// it alone held go.
void TcxGridDataController::RemoveRecordInPlace(int ARecord)
{
    // Read before the entry is erased; it tells whether the record was shown and where.
    const int pos = FPosOfRecord[size_t(ARecord)];
    FPosOfRecord.erase(FPosOfRecord.begin() + ARecord);
    if (!FSummariesDirty) {
        TSummaryCache &c = *FSummary;
        // Done for hidden records as well, since the cache holds those too.
        for (size_t s = 0; s < c.Items.size(); ++s) {
            c.Values[s].erase(c.Values[s].begin() + ARecord);
            c.States[s].erase(c.States[s].begin() + ARecord);
        }
    }
    // Two shifts are needed: positions after the record's place move back by one, and record
    // indexes above it do so below. Removing record 1 from the order 2, 0, 1 leaves 2, 0 and then
    // 1, 0.
    if (pos >= 0) {
        FOrder.erase(FOrder.begin() + pos);
        for (int &p : FPosOfRecord)
            if (p > pos)
                --p;
    }
    for (int &r : FOrder)
        if (r > ARecord)
            --r;
    if (pos < 0)
        return;
    // Uses the position from before the removal, as FLeafGroupOfPos still has the entry.
    if (!FGroupItems.empty())
        RemoveFromGroups(pos);
    FSummary->FooterDirty = true;
}

void TcxGridDataController::RemoveFromGroups(int APos)
{
    const int leaf = FLeafGroupOfPos[size_t(APos)];
    FLeafGroupOfPos.erase(FLeafGroupOfPos.begin() + APos);
    // The groups the record belonged to, from the leaf to the top; only these lose a record.
    std::vector<int> chain;
    for (int g = leaf; g >= 0; g = FGroups[size_t(g)].Parent)
        chain.push_back(g);
    int emptied = -1; // the outermost group left without records
    for (size_t g = 0; g < FGroups.size(); ++g) {
        TcxDataGroupInfo &info = FGroups[g];
        if (std::find(chain.begin(), chain.end(), int(g)) != chain.end()) {
            // The loop goes upward through the indexes, so the first group found empty is the
            // outermost one.
            if (--info.End == info.Begin && emptied < 0)
                emptied = int(g); // a parent comes before its children
        } else if (info.Begin > APos) {
            // A group outside the chain cannot begin at APos itself, so a plain greater-than finds
            // all those behind it.
            --info.Begin;
            --info.End;
        }
    }
    // The group from which the summaries have to be renewed: the leaf, or the parent of what was
    // removed. That parent lies before the removed groups, so its index still holds.
    int survivor = leaf;
    if (emptied >= 0) {
        survivor = FGroups[size_t(emptied)].Parent;
        RemoveGroups(emptied);
    }
    for (int g = survivor; g >= 0; g = FGroups[size_t(g)].Parent) {
        // The first record may have been the one removed, so value and text are taken from the
        // record now in its place.
        if (FGroups[size_t(g)].Begin == APos)
            FillGroupValue(g);
        if (!FSummariesDirty)
            FSummary->GroupDirty[size_t(g)] = 1;
    }
}

// Removes an empty group and the empty groups under it (they follow it).
void TcxGridDataController::RemoveGroups(int AIndex)
{
    // An emptied group held one record and so has exactly one group at each level below: emptied
    // at level 1 of 3, two go.
    const int count = int(FGroupItems.size()) - FGroups[size_t(AIndex)].Level;
    const int parent = FGroups[size_t(AIndex)].Parent;
    // Remembers whether they were open, so that a group that comes back with the same key looks as
    // it did.
    for (int i = AIndex; i < AIndex + count; ++i)
        KeepExpansion(i);
    FGroups.erase(FGroups.begin() + AIndex, FGroups.begin() + AIndex + count);
    if (parent >= 0)
        --FGroups[size_t(parent)].ChildGroupCount;
    else
        FTopGroups.erase(std::find(FTopGroups.begin(), FTopGroups.end(), AIndex));
    // a parent's first child at AIndex is now its next child, at the same index
    const auto renumber = [&](int &AGroup) {
        // Only references behind the removed stretch move back.
        if (AGroup >= AIndex + count)
            AGroup -= count;
    };
    for (TcxDataGroupInfo &g : FGroups) {
        renumber(g.Parent);
        renumber(g.FirstChild);
    }
    std::for_each(FTopGroups.begin(), FTopGroups.end(), renumber);
    std::for_each(FLeafGroupOfPos.begin(), FLeafGroupOfPos.end(), renumber);
    if (!FSummariesDirty) {
        TSummaryCache &c = *FSummary;
        c.GroupValues.erase(c.GroupValues.begin() + AIndex, c.GroupValues.begin() + AIndex + count);
        c.GroupDirty.erase(c.GroupDirty.begin() + AIndex, c.GroupDirty.begin() + AIndex + count);
    }
}

void TcxGridDataController::RebuildRows()
{
    FRows.clear();
    // FRowOfPos and FRowOfGroup describe the old rows; they are made again when first needed.
    FRowIndexValid = false;
    if (FGroupItems.empty() || FGroups.empty()) {
        // Without groups the row number and the position in the order are the same.
        FRows.resize(FOrder.size());
        std::iota(FRows.begin(), FRows.end(), 0);
    } else {
        FRows.reserve(FOrder.size() + FGroups.size());
        // iterative walk over the group tree
        std::vector<std::pair<int, int>> stack; // group, next child
        for (int top : FTopGroups) {
            stack.emplace_back(top, -1);
            while (!stack.empty()) {
                auto &[g, next] = stack.back();
                const TcxDataGroupInfo &info = FGroups[size_t(g)];
                if (next < 0) {
                    FRows.push_back(-1 - g);
                    next = 0;
                    // A closed group has its own row and nothing more. With group 0 open over the
                    // positions 0 and 1 and group 1 closed, the rows are -1, 0, 1, -2.
                    if (!info.Expanded) {
                        stack.pop_back();
                        continue;
                    }
                    // No child groups means a group of the innermost level, so its records follow
                    // directly.
                    if (info.FirstChild < 0) {
                        for (int p = info.Begin; p < info.End; ++p)
                            FRows.push_back(p);
                        stack.pop_back();
                        continue;
                    }
                }
                if (next >= info.ChildGroupCount) {
                    stack.pop_back();
                    continue;
                }
                const int child = ChildGroupIndex(g, next);
                // Counted up before the push below, which may move the stack and so end the life
                // of the references g and next.
                ++next;
                stack.emplace_back(child, -1);
            }
        }
    }
    if (FInsertRowShown) {
        // the new record stands after the focused data row, or at the end
        size_t at = FRows.size();
        if (FFocusedRecordId > 0) {
            const int record = FModel->RowOfRecID(FFocusedRecordId);
            // The focused record may be gone, hidden by a filter or inside a closed group; it then
            // has no row, and the new one goes to the end.
            const int pos = record >= 0 && size_t(record) < FPosOfRecord.size() ? FPosOfRecord[size_t(record)] : -1;
            for (size_t i = 0; i < FRows.size() && pos >= 0; ++i)
                if (FRows[i] == pos) {
                    at = i;
                    break;
                }
        }
        FRows.insert(FRows.begin() + long(at), kNewRecordRow);
    }
}

// --- order and groups ----------------------------------------------------------

int TcxGridDataController::FilteredRecordCount() const
{
    return int(FOrder.size());
}

int TcxGridDataController::FilteredRecordIndex(int APosition) const
{
    // From a position to a record index; -1 outside the order.
    return APosition >= 0 && size_t(APosition) < FOrder.size() ? FOrder[size_t(APosition)] : -1;
}

int TcxGridDataController::FilteredIndexByRecordIndex(int ARecordIndex) const
{
    // The way back, from a record index to its position; -1 for a hidden record as well as for an
    // index out of range.
    return ARecordIndex >= 0 && size_t(ARecordIndex) < FPosOfRecord.size() ? FPosOfRecord[size_t(ARecordIndex)]
                                                                             : -1;
}

int TcxGridDataController::ChildCount(int AGroupIndex) const
{
    const TcxDataGroupInfo &g = Group(AGroupIndex);
    // The children are groups or, at the innermost level, records; the answer counts whichever the
    // group has.
    return g.FirstChild >= 0 ? g.ChildGroupCount : g.End - g.Begin;
}

int TcxGridDataController::ChildGroupIndex(int AGroupIndex, int AChild) const
{
    const TcxDataGroupInfo &g = Group(AGroupIndex);
    if (g.FirstChild < 0 || AChild < 0 || AChild >= g.ChildGroupCount)
        return -1;
    // children of one parent are consecutive among the groups of their level:
    // walk from the first child over the sibling subtrees
    int index = g.FirstChild;
    // Each step passes over a sibling with all that is under it. For the levels 0, 1, 2, 1 and a
    // first child at 1, child 1 is found at index 3. The cost grows with AChild.
    for (int i = 0; i < AChild; ++i) {
        const int level = FGroups[size_t(index)].Level;
        ++index;
        while (size_t(index) < FGroups.size() && FGroups[size_t(index)].Level > level)
            ++index;
    }
    return index;
}

int TcxGridDataController::ChildRecordIndex(int AGroupIndex, int AChild) const
{
    const TcxDataGroupInfo &g = Group(AGroupIndex);
    // Only a group without child groups has records as its children; others give -1 and are asked
    // through ChildGroupIndex.
    if (g.FirstChild >= 0 || AChild < 0 || AChild >= g.End - g.Begin)
        return -1;
    return FOrder[size_t(g.Begin + AChild)];
}

int TcxGridDataController::GroupOfRecord(int ARecordIndex) const
{
    const int pos = FilteredIndexByRecordIndex(ARecordIndex);
    return pos >= 0 && size_t(pos) < FLeafGroupOfPos.size() ? FLeafGroupOfPos[size_t(pos)] : -1;
}

int TcxGridDataController::GroupOfRecordAtLevel(int ARecordIndex, int ALevel) const
{
    // Starts at the innermost group and climbs; a hidden record or a level deeper than the
    // grouping gives -1.
    int g = GroupOfRecord(ARecordIndex);
    while (g >= 0 && FGroups[size_t(g)].Level > ALevel)
        g = FGroups[size_t(g)].Parent;
    return g >= 0 && FGroups[size_t(g)].Level == ALevel ? g : -1;
}

// --- expansion -------------------------------------------------------------------

void TcxGridDataController::ApplyRowsChange(const std::vector<int> &AOld)
{
    // one group changed: the rows differ in one stretch
    size_t head = 0;
    // Finds the stretch that differs by leaving out what both lists share at the start and at the
    // end. Opening the first of two groups turns -1, -2 into -1, 0, 1, -2: the shared start is one
    // row, none are removed and two are inserted at 1.
    while (head < AOld.size() && head < FRows.size() && AOld[head] == FRows[head])
        ++head;
    size_t tailOld = AOld.size(), tailNew = FRows.size();
    // Stops at head, so a code is not counted both at the start and at the end.
    while (tailOld > head && tailNew > head && AOld[tailOld - 1] == FRows[tailNew - 1]) {
        --tailOld;
        --tailNew;
    }
    const int removed = int(tailOld - head), inserted = int(tailNew - head);
    const int prevFocus = FFocusedRow;
    // Rows before the stretch keep their number. In the example above a focus on the second group
    // goes from row 1 to row 3.
    if (FFocusedRow >= int(head)) {
        if (FFocusedRow < int(tailOld)) {
            // the focused row went away: focus the row that opened or closed
            FFocusedRow = std::max(0, int(head) - 1);
        } else {
            FFocusedRow += inserted - removed;
        }
    }
    // Removed rows are told before inserted ones, both at the same first row, so a listener can
    // follow the two in turn.
    if (removed > 0)
        emit RowsRemoved(int(head), removed);
    if (inserted > 0)
        emit RowsInserted(int(head), inserted);
    if (prevFocus != FFocusedRow) {
        // The row focused now may be a group where a record was before, or the other way round, so
        // the remembered key is renewed.
        const TcxRowInfo info = GetRowInfo(FFocusedRow);
        SetFocusedGroup(info.IsGroup ? info.GroupIndex : -1);
        emit FocusedRowChanged(prevFocus, FFocusedRow);
    }
}

void TcxGridDataController::ChangeExpanding(int AGroupIndex, bool AExpanded, bool ARecursive)
{
    if (AGroupIndex < 0 || size_t(AGroupIndex) >= FGroups.size())
        return;
    // A copy of the rows before the change, for ApplyRowsChange to compare with.
    const std::vector<int> old = FRows;
    FGroups[size_t(AGroupIndex)].Expanded = AExpanded;
    if (ARecursive) {
        const int level = FGroups[size_t(AGroupIndex)].Level;
        // The groups below follow directly and have a higher level; the first one that does not is
        // outside.
        for (size_t g = size_t(AGroupIndex) + 1; g < FGroups.size() && FGroups[g].Level > level; ++g)
            FGroups[g].Expanded = AExpanded;
    }
    RebuildRows();
    ApplyRowsChange(old);
}

void TcxGridDataController::FullExpand()
{
    // Each level is less than INT_MAX, so all groups open; with 0 below none is.
    ExpandToLevel(INT_MAX);
}

void TcxGridDataController::FullCollapse()
{
    ExpandToLevel(0);
}

void TcxGridDataController::ExpandToLevel(int ALevel)
{
    const std::vector<int> old = FRows;
    for (TcxDataGroupInfo &g : FGroups)
        g.Expanded = g.Level < ALevel;
    RebuildRows();
    // No signals when every row stayed where it was.
    if (old.size() == FRows.size() && old == FRows)
        return;
    // many groups changed: tell it as one replacement of all rows
    const int prevFocus = FFocusedRow;
    if (!old.empty())
        emit RowsRemoved(0, int(old.size()));
    if (!FRows.empty())
        emit RowsInserted(0, int(FRows.size()));
    // keep the focus on its record when it is still shown, else on its group row
    int row = -1;
    if (FFocusedRecordId > 0) {
        // The index is found again through the id; the row is -1 when the record now lies in a
        // closed group.
        const int record = FModel->RowOfRecID(FFocusedRecordId);
        row = record >= 0 ? RowIndexOfRecord(record) : -1;
        if (row < 0 && record >= 0) {
            // Goes outward from the innermost group. Groups inside a closed one have no row, so
            // the first hit is the closed group that hides the record.
            for (int g = GroupOfRecord(record); g >= 0 && row < 0; g = FGroups[size_t(g)].Parent)
                row = RowIndexOfGroup(g);
        }
    } else if (FFocusedGroupLevel >= 0) {
        for (size_t g = 0; g < FGroups.size() && row < 0; ++g)
            if (IsFocusedGroup(int(g))) {
                // The focused group may itself be hidden now, and then its nearest shown ancestor
                // takes the focus.
                for (int h = int(g); h >= 0 && row < 0; h = FGroups[size_t(h)].Parent)
                    row = RowIndexOfGroup(h);
            }
    }
    if (row < 0 && !FRows.empty())
        row = 0;
    FFocusedRow = row;
    const TcxRowInfo info = GetRowInfo(row);
    if (info.IsGroup) {
        SetFocusedGroup(info.GroupIndex);
        // A focus that moved from a record to its group gives the record up.
        FFocusedRecordId = 0;
    }
    if (prevFocus != FFocusedRow)
        emit FocusedRowChanged(prevFocus, FFocusedRow);
}

void TcxGridDataController::MakeRecordVisible(int ARecordIndex)
{
    const std::vector<int> old = FRows;
    // Nothing had to be opened, so the rows are the same and there is nothing to tell.
    if (!MakeRecordVisibleNoSignal(ARecordIndex))
        return;
    ApplyRowsChange(old);
}

bool TcxGridDataController::MakeRecordVisibleNoSignal(int ARecordIndex)
{
    bool changed = false;
    // All groups around the record have to be open, since one closed group hides everything in it.
    // A record kept out by a filter has no group and changes nothing.
    for (int g = GroupOfRecord(ARecordIndex); g >= 0; g = FGroups[size_t(g)].Parent) {
        if (!FGroups[size_t(g)].Expanded) {
            FGroups[size_t(g)].Expanded = true;
            changed = true;
        }
    }
    if (changed)
        RebuildRows();
    // Tells the caller whether the rows were built anew; sending the signals is left to it.
    return changed;
}

// --- rows ------------------------------------------------------------------------------

int TcxGridDataController::RowCount() const
{
    return int(FRows.size());
}

TcxRowInfo TcxGridDataController::GetRowInfo(int ARowIndex) const
{
    TcxRowInfo info;
    // An invalid row gives the default info instead of failing, which callers use for a focus of
    // -1.
    if (ARowIndex < 0 || size_t(ARowIndex) >= FRows.size())
        return info;
    const int code = FRows[size_t(ARowIndex)];
    if (code == kNewRecordRow) {
        info.IsNewRecord = true;
        info.RecordIndex = NewRecordIndex;
        // Data rows and the new record's row stand one level below the innermost group, which is
        // the number of grouped items.
        info.Level = int(FGroupItems.size());
        return info;
    }
    if (code < 0) {
        // Undoes the coding used in RebuildRows: -4 is group 3.
        const int g = -1 - code;
        info.IsGroup = true;
        info.GroupIndex = g;
        info.Level = FGroups[size_t(g)].Level;
        // A group row carries its first record, so RecordIndex alone does not tell a record's row
        // from a group's; IsGroup has to be tested.
        info.RecordIndex = FOrder[size_t(FGroups[size_t(g)].Begin)];
        return info;
    }
    info.RecordIndex = FOrder[size_t(code)];
    info.Level = int(FGroupItems.size());
    return info;
}

void TcxGridDataController::EnsureRowIndex() const
{
    if (FRowIndexValid)
        return;
    // -1 stays for records and groups without a row, those inside closed groups. One pass over the
    // rows replaces a search at each question until the rows are next rebuilt.
    FRowOfPos.assign(FOrder.size(), -1);
    FRowOfGroup.assign(FGroups.size(), -1);
    for (size_t i = 0; i < FRows.size(); ++i) {
        const int code = FRows[i];
        if (code == kNewRecordRow)
            continue;
        if (code >= 0)
            FRowOfPos[size_t(code)] = int(i);
        else
            FRowOfGroup[size_t(-1 - code)] = int(i);
    }
    FRowIndexValid = true;
}

int TcxGridDataController::RowIndexOfRecord(int ARecordIndex) const
{
    const int pos = FilteredIndexByRecordIndex(ARecordIndex);
    // Hidden by a filter, while a -1 from the table below means hidden in a closed group.
    if (pos < 0)
        return -1;
    EnsureRowIndex();
    return FRowOfPos[size_t(pos)];
}

int TcxGridDataController::RowIndexOfGroup(int AGroupIndex) const
{
    if (AGroupIndex < 0 || size_t(AGroupIndex) >= FGroups.size())
        return -1;
    EnsureRowIndex();
    return FRowOfGroup[size_t(AGroupIndex)];
}

// --- filters ----------------------------------------------------------------------------

void TcxGridDataController::SetFindText(const QString &AText)
{
    if (AText == FFindText)
        return;
    FFindText = AText;
    StructureChanged();
}

void TcxGridDataController::SetItemFilterValues(QObject *AItem, const QStringList &ADisplayTexts)
{
    // An empty list takes the filter away rather than hiding every record, and if there was none,
    // no rebuild is needed.
    if (ADisplayTexts.isEmpty()) {
        if (FItemFilters.remove(AItem) == 0)
            return;
    } else {
        FItemFilters.insert(AItem, ADisplayTexts);
    }
    StructureChanged();
}

void TcxGridDataController::SetItemFilterRowText(QObject *AItem, const QString &AText)
{
    // An empty text removes the item's filter in the same way.
    if (AText.isEmpty()) {
        if (FRowFilters.remove(AItem) == 0)
            return;
    } else {
        FRowFilters.insert(AItem, AText);
    }
    StructureChanged();
}

void TcxGridDataController::ClearFilters()
{
    // Nothing to clear, so the cost of a rebuild is saved.
    if (!IsFiltered())
        return;
    FFindText.clear();
    FItemFilters.clear();
    FRowFilters.clear();
    StructureChanged();
}

bool TcxGridDataController::IsFiltered() const
{
    return !FFindText.isEmpty() || !FItemFilters.isEmpty() || !FRowFilters.isEmpty();
}

QStringList TcxGridDataController::ItemDisplayValues(int AItem) const
{
    QSet<QString> seen;
    QStringList result;
    // Goes over all records, also those a filter hides, so a value filtered out can still be
    // chosen again.
    for (int r = 0; r < RecordCount(); ++r) {
        const QString t = GetDisplayText(r, AItem);
        if (!seen.contains(t)) {
            seen.insert(t);
            result.push_back(t);
        }
    }
    std::sort(result.begin(), result.end(),
              [](const QString &a, const QString &b) { return Collator().compare(a, b) < 0; });
    return result;
}

// --- summaries ---------------------------------------------------------------------------

void TcxGridDataController::SetFooterSummaries(const std::vector<TcxSummarySpec> &ASpecs)
{
    // Any cached sums belong to the old list; the values are read again when a summary is next
    // asked for.
    FFooterSpecs = ASpecs;
    SummaryChanged();
}

void TcxGridDataController::SetGroupSummaries(const std::vector<TcxSummarySpec> &ASpecs)
{
    FGroupSpecs = ASpecs;
    SummaryChanged();
}

void TcxGridDataController::ReadSummaryValues(int ARecordIndex) const
{
    // Refreshes one record in all cached items. The vectors must already have an entry for it, so
    // InsertRecordInPlace makes room first.
    TSummaryCache &c = *FSummary;
    for (size_t s = 0; s < c.Items.size(); ++s) {
        const Value v = GetValue(ARecordIndex, c.Items[s]);
        bool ok = false;
        const double d = v.IsNull() ? 0 : NumberOf(v, ok);
        c.Values[s][size_t(ARecordIndex)] = d;
        c.States[s][size_t(ARecordIndex)] = v.IsEmptyOrNull() ? 0 : (ok ? 1 : 2);
    }
}

void TcxGridDataController::EnsureSummaries() const
{
    TSummaryCache &c = *FSummary;
    if (FSummariesDirty) {
        FSummariesDirty = false;
        c.Items.clear();
        // An item used by both the footer and the groups, or by several summaries, gets a single
        // slot. Items below 0 get none, and SummaryOf deals with those.
        for (const auto *specs : {&FFooterSpecs, &FGroupSpecs})
            for (const TcxSummarySpec &s : *specs)
                if (s.Item >= 0 && c.SlotOf(s.Item) < 0)
                    c.Items.push_back(s.Item);
        // measured items whose column went (or moved) are forgotten
        const int itemCount = FItems ? FItems->DataItemCount() : 0;
        // Index and object both have to match: after columns have moved, an index can belong to
        // another item.
        std::erase_if(FMeasuredItems, [&](const auto &AItem) {
            return AItem.first >= itemCount || !AItem.second || FItems->DataItemObject(AItem.first) != AItem.second;
        });
        for (const auto &[item, object] : FMeasuredItems)
            if (c.SlotOf(item) < 0)
                c.Items.push_back(item);
        c.Values.clear();
        c.States.clear();
        ReadCachedItems(0);
        // Group sums are only marked here; each is computed when it is asked for, so closed or
        // unseen groups cost nothing.
        c.GroupValues.assign(FGroups.size(), {});
        c.GroupDirty.assign(FGroups.size(), 1);
        c.FooterDirty = true;
    }
    // Has a flag of its own, so one changed record renews the footer without reading all values
    // again.
    if (c.FooterDirty) {
        c.Footer.clear();
        for (const TcxSummarySpec &s : FFooterSpecs)
            c.Footer.push_back(FooterSummaryOver(s, c.SlotOf(s.Item), FPosOfRecord, c.Values, c.States));
        c.FooterDirty = false;
    }
}

void TcxGridDataController::ReadCachedItems(size_t AFirstSlot) const
{
    // record by record, the bound items' values pointed at once (a record's
    // calculated values are computed once for all of them): each value of
    // each item read once
    TSummaryCache &c = *FSummary;
    const size_t n = size_t(RecordCount());
    c.Values.resize(c.Items.size());
    c.States.resize(c.Items.size());
    std::vector<size_t> boundSlots, unboundSlots;
    std::vector<int> fields;
    // The slots before AFirstSlot keep what they have, so measuring one more column does not read
    // the others again.
    for (size_t s = AFirstSlot; s < c.Items.size(); ++s) {
        c.Values[s].assign(n, 0);
        c.States[s].assign(n, 0);
        const int field = ItemFieldIndex(c.Items[s]);
        // boundSlots and fields grow together, so the same index in both speaks of the same item;
        // the loop over the records depends on that.
        if (field >= 0) {
            boundSlots.push_back(s);
            fields.push_back(field);
        } else {
            unboundSlots.push_back(s);
        }
    }
    // Gives the same number and state as ReadSummaryValues, so a value read in bulk and one
    // refreshed alone cannot differ.
    auto keep = [&](size_t ASlot, size_t ARecord, const Value &AValue) {
        bool ok = false;
        c.Values[ASlot][ARecord] = AValue.IsNull() ? 0 : NumberOf(AValue, ok);
        c.States[ASlot][ARecord] = AValue.IsEmptyOrNull() ? 0 : (ok ? 1 : 2);
    };
    std::vector<Value> values;
    for (size_t r = 0; r < n; ++r) {
        if (!fields.empty()) {
            // Fetches all bound values of one record in one call, in the order of fields.
            FModel->GetValues(int(r), fields, values);
            for (size_t i = 0; i < boundSlots.size(); ++i)
                keep(boundSlots[i], r, values[i]);
        }
        for (size_t s : unboundSlots)
            keep(s, r, GetValue(int(r), c.Items[s]));
    }
}

std::vector<TcxNumberRange> TcxGridDataController::ItemNumberRanges(const std::vector<int> &AItems) const
{
    TSummaryCache &c = *FSummary;
    // Slots from here on are those added below and still without values.
    const size_t firstNew = c.Items.size();
    for (int item : AItems) {
        if (!FItems || item < 0 || item >= FItems->DataItemCount())
            continue;
        QObject *object = FItems->DataItemObject(item);
        // Remembered beyond this call, so that the item is cached again after the summaries were
        // dropped and repeated measuring stays cheap.
        if (std::none_of(FMeasuredItems.begin(), FMeasuredItems.end(),
                         [&](const auto &AMeasured) { return AMeasured.first == item && AMeasured.second == object; }))
            FMeasuredItems.emplace_back(item, object);
        // A valid cache is just extended; a dirty one picks the item up from FMeasuredItems when
        // EnsureSummaries fills it.
        if (!FSummariesDirty && c.SlotOf(item) < 0)
            c.Items.push_back(item);
    }
    if (!FSummariesDirty && c.Items.size() > firstNew)
        ReadCachedItems(firstNew);
    EnsureSummaries();
    // One range for each entry of AItems, in the same order; an item without a slot keeps an empty
    // range.
    std::vector<TcxNumberRange> ranges(AItems.size());
    for (size_t i = 0; i < AItems.size(); ++i) {
        const int slot = c.SlotOf(AItems[i]);
        if (slot < 0)
            continue;
        const std::vector<double> &values = c.Values[size_t(slot)];
        const std::vector<uint8_t> &states = c.States[size_t(slot)];
        TcxNumberRange &range = ranges[i];
        // Texts and nulls are left out, and so are infinity and NaN, which would spoil the limits.
        for (size_t r = 0; r < values.size(); ++r)
            if (states[r] == 1 && std::isfinite(values[r]))
                range.Add(values[r]);
    }
    return ranges;
}

TcxNumberRange TcxGridDataController::GroupSummaryRange(int AIndex) const
{
    TcxNumberRange range;
    if (AIndex < 0 || size_t(AIndex) >= FGroupSpecs.size())
        return range;
    for (int g = 0; g < GroupCount(); ++g) {
        // Goes through the cache, so each group's sums are computed here if they were not yet.
        const Value v = GroupSummaryValue(g, AIndex);
        bool ok = false;
        const double d = v.IsEmptyOrNull() ? 0 : NumberOf(v, ok);
        if ((ok || v.IsEmptyOrNull()) && std::isfinite(d))
            range.Add(d); // a group without numbers shows its sum as 0
    }
    return range;
}

void TcxGridDataController::ComputeGroupSummaries(int AGroup) const
{
    TSummaryCache &c = *FSummary;
    const TcxDataGroupInfo &g = FGroups[size_t(AGroup)];
    std::vector<Value> &values = c.GroupValues[size_t(AGroup)];
    // Emptied first, because a dirty entry still holds the old results and the new ones are
    // appended.
    values.clear();
    for (const TcxSummarySpec &s : FGroupSpecs)
        values.push_back(SummaryOver(s, c.SlotOf(s.Item), FOrder, g.Begin, g.End, c.Values, c.States));
    c.GroupDirty[size_t(AGroup)] = 0;
}

void TcxGridDataController::InvalidateRecordSummaries(int ARecordIndex)
{
    // The whole cache is to be read again anyway, and its vectors may not even fit the present
    // records.
    if (FSummariesDirty)
        return;
    TSummaryCache &c = *FSummary;
    ReadSummaryValues(ARecordIndex);
    c.FooterDirty = true;
    // All groups from the innermost to the top contain the record. A hidden record has none, and
    // only the footer is taken again.
    for (int g = GroupOfRecord(ARecordIndex); g >= 0; g = FGroups[size_t(g)].Parent)
        c.GroupDirty[size_t(g)] = 1;
}

Value TcxGridDataController::FooterSummaryValue(int AIndex) const
{
    EnsureSummaries();
    return AIndex >= 0 && size_t(AIndex) < FSummary->Footer.size() ? FSummary->Footer[size_t(AIndex)] : Value::Null();
}

Value TcxGridDataController::GroupSummaryValue(int AGroupIndex, int AIndex) const
{
    if (AGroupIndex < 0 || size_t(AGroupIndex) >= FGroups.size() || AIndex < 0 || size_t(AIndex) >= FGroupSpecs.size())
        return Value::Null();
    EnsureSummaries();
    // Must follow EnsureSummaries, which may just have made this flag vector anew.
    if (FSummary->GroupDirty[size_t(AGroupIndex)])
        ComputeGroupSummaries(AGroupIndex);
    return FSummary->GroupValues[size_t(AGroupIndex)][size_t(AIndex)];
}

QString TcxGridDataController::FormatSummaryValue(const Value &AValue, const QString &AFormat)
{
    // ok starts true, so a null is shown as 0 in the given format; only a value that is no number
    // gives an empty text.
    bool ok = true;
    const double d = AValue.IsEmptyOrNull() ? 0 : NumberOf(AValue, ok);
    if (!ok)
        return QString();
    if (AFormat.isEmpty())
        return std::isfinite(d) ? Value(d).ToString() : QString();
    return FormatFloat(AFormat, d);
}

QString TcxGridDataController::FooterSummaryText(int AIndex) const
{
    if (AIndex < 0 || size_t(AIndex) >= FFooterSpecs.size())
        return QString();
    return FormatSummaryValue(FooterSummaryValue(AIndex), FFooterSpecs[size_t(AIndex)].Format);
}

QString TcxGridDataController::GroupSummaryText(int AGroupIndex, int AIndex) const
{
    if (AIndex < 0 || size_t(AIndex) >= FGroupSpecs.size())
        return QString();
    return FormatSummaryValue(GroupSummaryValue(AGroupIndex, AIndex), FGroupSpecs[size_t(AIndex)].Format);
}

// --- focus ---------------------------------------------------------------------------------

int TcxGridDataController::FocusedRowIndex() const
{
    // A focus beyond the present rows is reported as none, so callers need no test of their own.
    return FFocusedRow >= 0 && size_t(FFocusedRow) < FRows.size() ? FFocusedRow : -1;
}

int TcxGridDataController::FocusedRecordIndex() const
{
    const TcxRowInfo info = GetRowInfo(FocusedRowIndex());
    // A group row gives -1 although its info carries a record. On the new record's row the result
    // is NewRecordIndex, so callers that need a stored record test for 0 or more.
    return info.IsGroup ? -1 : info.RecordIndex;
}

void TcxGridDataController::MoveTableToRecord(int ARecordIndex)
{
    TDADataTable *t = DataSet();
    if (!t || !t->Active() || ARecordIndex < 0 || ARecordIndex >= RecordCount())
        return;
    // The table counts records from 1, so index 4 is RecNo 5. Already there and not editing, there
    // is nothing to move.
    if (t->RecNo() == ARecordIndex + 1 && !t->Editing())
        return;
    // While this is set, ModelCursorMoved ignores the move as our own; otherwise the table would
    // set the focus in the middle of a focus change.
    FMovingTable = true;
    try {
        t->SetRecNo(ARecordIndex + 1);
    } catch (...) {
        // Moving may throw. Left set, the flag would make the grid deaf to all later cursor moves.
        FMovingTable = false;
        throw;
    }
    FMovingTable = false;
}

void TcxGridDataController::SetFocusedRowIndex(int ARowIndex)
{
    // -1 is allowed and takes the focus away from every row.
    if (ARowIndex < -1 || ARowIndex >= RowCount())
        return;
    if (ARowIndex == FocusedRowIndex())
        return;
    const TcxRowInfo info = GetRowInfo(ARowIndex);
    // leaving the record being edited posts it; a failed post keeps the focus
    if (IsEditing() && !(info.IsNewRecord && IsInserting())) {
        // Choosing the row of the record already being edited must not post it, so the record is
        // compared and not the row.
        const int current = IsInserting() ? NewRecordIndex : FModel->CurrentRow();
        if (info.IsGroup || info.RecordIndex != current)
            DataSet()->CheckBrowseMode();
    }
    // Read after the post, which can rebuild the rows and move the focus.
    const int prevRow = FFocusedRow;
    const int prevRecord = FocusedRecordIndex();
    const TcxRowInfo now = GetRowInfo(ARowIndex); // rows may have changed by the post
    FFocusedRow = ARowIndex;
    SetFocusedGroup(now.IsGroup ? now.GroupIndex : -1);
    FFocusedRecordId = !now.IsGroup && now.RecordIndex >= 0 ? GetRecordId(now.RecordIndex) : 0;
    // The table is moved before the signals go out, so listeners find it on the newly focused
    // record. A group row leaves it where it is.
    if (!now.IsGroup && now.RecordIndex >= 0)
        MoveTableToRecord(now.RecordIndex);
    emit FocusedRowChanged(prevRow, FFocusedRow);
    if (prevRecord != FocusedRecordIndex())
        emit FocusedRecordChanged(prevRecord, FocusedRecordIndex());
}

void TcxGridDataController::SetFocusedRecordIndex(int ARecordIndex)
{
    // A record hidden by a filter has no row and cannot be focused, so the focus stays.
    if (ARecordIndex < 0 || ARecordIndex >= RecordCount() || !RecordPassesFilter(ARecordIndex))
        return;
    // The groups around the record are opened first; inside a closed one its row index would be
    // -1.
    MakeRecordVisible(ARecordIndex);
    SetFocusedRowIndex(RowIndexOfRecord(ARecordIndex));
}

void TcxGridDataController::ModelCursorMoved(int)
{
    if (FMovingTable)
        return;
    if (FLockCount > 0 || FStructureDirty) {
        // the rebuild to come follows the table's record
        FCursorDirty = true;
        return;
    }
    SyncFocusToTable();
}

// The focus follows the record the table's cursor stands on.
void TcxGridDataController::SyncFocusToTable()
{
    const int ARow = FModel->CurrentRow();
    // Nothing to follow without a current record, when the focus is there already, or when a
    // filter hides the record.
    if (ARow < 0 || ARow == FocusedRecordIndex() || !RecordPassesFilter(ARow))
        return;
    const int prevRow = FFocusedRow;
    const int prevRecord = FocusedRecordIndex();
    // May shift the focused row and tell of new rows, which is why the old row and record were
    // saved before it.
    MakeRecordVisible(ARow);
    FFocusedRow = RowIndexOfRecord(ARow);
    SetFocusedGroup(-1);
    // The table already stands on this record, so it is not moved here as it is in
    // SetFocusedRowIndex.
    FFocusedRecordId = GetRecordId(ARow);
    SelectFocusedRow();
    emit FocusedRowChanged(prevRow, FFocusedRow);
    emit FocusedRecordChanged(prevRecord, ARow);
}

void TcxGridDataController::SelectFocusedRow()
{
    const TcxRowInfo info = GetRowInfo(FocusedRowIndex());
    // The selection wanted is built first and compared as a whole, so no signal is sent when the
    // row is already the only one selected. The new record has no id yet and leaves both sets
    // empty.
    QSet<int> ids;
    QSet<quint64> keys;
    if (FocusedRowIndex() >= 0 && !info.IsNewRecord) {
        if (info.IsGroup)
            keys.insert(FGroups[size_t(info.GroupIndex)].KeyHash);
        else if (info.RecordIndex >= 0)
            ids.insert(GetRecordId(info.RecordIndex));
    }
    if (ids == FSelectedRecIds && keys == FSelectedGroupKeys)
        return;
    FSelectedRecIds = std::move(ids);
    FSelectedGroupKeys = std::move(keys);
    emit SelectionChanged();
}

// --- selection ---------------------------------------------------------------------------

bool TcxGridDataController::IsRowSelected(int ARowIndex) const
{
    const TcxRowInfo info = GetRowInfo(ARowIndex);
    // Records are selected by id and groups by key, so the answer stays right when rows move. The
    // new record is never selected.
    if (ARowIndex < 0 || ARowIndex >= RowCount() || info.IsNewRecord)
        return false;
    if (info.IsGroup)
        return FSelectedGroupKeys.contains(FGroups[size_t(info.GroupIndex)].KeyHash);
    return FSelectedRecIds.contains(GetRecordId(info.RecordIndex));
}

void TcxGridDataController::ChangeRowSelection(int ARowIndex, bool ASelected)
{
    const TcxRowInfo info = GetRowInfo(ARowIndex);
    if (ARowIndex < 0 || ARowIndex >= RowCount() || info.IsNewRecord)
        return;
    // With single selection a newly selected row replaces the old one; taking a selection away
    // needs no clearing.
    if (ASelected && !FMultiSelect) {
        FSelectedRecIds.clear();
        FSelectedGroupKeys.clear();
    }
    if (info.IsGroup) {
        const quint64 key = FGroups[size_t(info.GroupIndex)].KeyHash;
        if (ASelected)
            FSelectedGroupKeys.insert(key);
        else
            FSelectedGroupKeys.remove(key);
    } else {
        const int id = GetRecordId(info.RecordIndex);
        if (ASelected)
            FSelectedRecIds.insert(id);
        else
            FSelectedRecIds.remove(id);
    }
    emit SelectionChanged();
}

void TcxGridDataController::SelectAll()
{
    if (!FMultiSelect)
        return;
    // Walks over the shown rows only. A closed group is selected by its key, and
    // SelectedRecordIndexes later turns that into its records.
    for (int r = 0; r < RowCount(); ++r) {
        const TcxRowInfo info = GetRowInfo(r);
        if (info.IsNewRecord)
            continue;
        if (info.IsGroup)
            FSelectedGroupKeys.insert(FGroups[size_t(info.GroupIndex)].KeyHash);
        else
            FSelectedRecIds.insert(GetRecordId(info.RecordIndex));
    }
    emit SelectionChanged();
}

void TcxGridDataController::ClearSelection()
{
    // Nothing selected, so no signal.
    if (FSelectedRecIds.isEmpty() && FSelectedGroupKeys.isEmpty())
        return;
    FSelectedRecIds.clear();
    FSelectedGroupKeys.clear();
    emit SelectionChanged();
}

std::vector<int> TcxGridDataController::SelectedRows() const
{
    std::vector<int> rows;
    if (FSelectedRecIds.isEmpty() && FSelectedGroupKeys.isEmpty())
        return rows;
    // Found by testing each shown row, so the result is in display order and leaves out selected
    // records that have no row at present.
    for (int r = 0; r < RowCount(); ++r)
        if (IsRowSelected(r))
            rows.push_back(r);
    return rows;
}

int TcxGridDataController::SelectedRowCount() const
{
    return int(SelectedRows().size());
}

std::vector<int> TcxGridDataController::SelectedRecordIndexes() const
{
    std::vector<int> records;
    // A record can be met twice, through its group and through its own row. With a group of the
    // records 4 and 7 selected and the row of 7 as well, the result is 4, 7.
    QSet<int> seen;
    for (int row : SelectedRows()) {
        const TcxRowInfo info = GetRowInfo(row);
        if (info.IsGroup) {
            const TcxDataGroupInfo &g = FGroups[size_t(info.GroupIndex)];
            for (int p = g.Begin; p < g.End; ++p) {
                const int r = FOrder[size_t(p)];
                if (!seen.contains(r)) {
                    seen.insert(r);
                    records.push_back(r);
                }
            }
        } else if (!seen.contains(info.RecordIndex)) {
            seen.insert(info.RecordIndex);
            records.push_back(info.RecordIndex);
        }
    }
    return records;
}

// --- editing ----------------------------------------------------------------------------

bool TcxGridDataController::IsEditing() const
{
    const TDADataTable *t = DataSet();
    // Also true during an insert whenever the table counts that as editing; without a table or
    // with a closed one it is false.
    return t && t->Active() && t->Editing();
}

bool TcxGridDataController::IsInserting() const
{
    const TDADataTable *t = DataSet();
    return t && t->Active() && t->State() == dsInsert;
}

void TcxGridDataController::ModelStateChanged()
{
    const bool inserting = IsInserting();
    // The row of the new record appears and goes with the table's insert state; other changes of
    // state leave the rows alone.
    if (inserting != FInsertRowShown) {
        const std::vector<int> old = FRows;
        // Set before the rebuild, which adds or leaves out the new row by this flag.
        FInsertRowShown = inserting;
        RebuildRows();
        if (inserting) {
            for (size_t i = 0; i < FRows.size(); ++i)
                if (FRows[i] == kNewRecordRow) {
                    // Saved first, because ApplyRowsChange may already shift the focus when it
                    // tells of the new row.
                    const int prev = FFocusedRow;
                    ApplyRowsChange(old);
                    FFocusedRow = int(i);
                    SetFocusedGroup(-1);
                    SelectFocusedRow(); // the new row alone is current
                    emit FocusedRowChanged(prev, FFocusedRow);
                    break;
                }
        } else {
            // the new record posted (or cancelled): the focus that stood on
            // its row goes to the table's record, the one just posted
            const bool onNewRow = FFocusedRow >= 0 && size_t(FFocusedRow) < old.size() &&
                                  old[size_t(FFocusedRow)] == kNewRecordRow;
            ApplyRowsChange(old);
            if (onNewRow)
                SyncFocusToTable();
        }
    }
    emit EditStateChanged();
}

void TcxGridDataController::Edit()
{
    TDADataTable *t = DataSet();
    if (!t || !t->Active() || IsEditing())
        return;
    // A group row or no focus at all gives -1, and there is nothing to edit.
    const int record = FocusedRecordIndex();
    if (record < 0)
        return;
    // The table may stand elsewhere, for instance while a group row has the focus, and Edit works
    // on its current record.
    MoveTableToRecord(record);
    t->Edit();
}

void TcxGridDataController::Post()
{
    if (IsEditing())
        DataSet()->Post();
}

void TcxGridDataController::Cancel()
{
    if (IsEditing())
        DataSet()->Cancel();
}

void TcxGridDataController::CheckBrowseMode()
{
    if (IsEditing())
        DataSet()->CheckBrowseMode();
}

void TcxGridDataController::Insert()
{
    TDADataTable *t = DataSet();
    if (!t || !t->Active())
        return;
    // A record still being edited is dealt with first, so the new one does not start on top of it.
    CheckBrowseMode();
    // Read after that, since posting may have moved the focus. The table goes to the focused
    // record, so it inserts from there.
    const int record = FocusedRecordIndex();
    if (record >= 0)
        MoveTableToRecord(record);
    t->Insert();
}

void TcxGridDataController::Append()
{
    TDADataTable *t = DataSet();
    if (!t || !t->Active())
        return;
    CheckBrowseMode();
    t->Append();
}

void TcxGridDataController::DeleteFocused()
{
    TDADataTable *t = DataSet();
    if (!t || !t->Active())
        return;
    // The new record is not stored yet, so it is given up by a cancel and not deleted.
    if (IsInserting()) {
        t->Cancel();
        return;
    }
    const int record = FocusedRecordIndex();
    if (record < 0)
        return;
    CheckBrowseMode();
    // The table deletes its current record, so it first has to stand on the focused one.
    MoveTableToRecord(record);
    t->Delete();
}

void TcxGridDataController::DeleteRecords(const std::vector<int> &ARecordIndexes)
{
    TDADataTable *t = DataSet();
    if (!t || !t->Active())
        return;
    // Ids are collected because each deletion shifts the indexes behind it: once record 2 is gone,
    // the former 5 is 4. Indexes out of range are passed over.
    std::vector<int> ids;
    for (int r : ARecordIndexes)
        if (r >= 0 && r < RecordCount())
            ids.push_back(GetRecordId(r));
    if (ids.empty())
        return;
    // Holds the layout still until the end, so the deletions lead to one rebuild instead of one
    // each.
    TcxDataControllerUpdateGuard update(this);
    CheckBrowseMode();
    // many deletions are told to the grid as one reset
    const bool quiet = ids.size() > 64;
    if (quiet)
        t->DisableControls();
    try {
        // Each record is looked up anew by its id; one that is no longer there is skipped.
        for (int id : ids)
            if (t->Locate(QStringLiteral("RecID"), Value(id)))
                t->Delete();
    } catch (...) {
        // Has to be undone on this way out too, or the table would stay cut off from its controls;
        // the error then goes on to the caller.
        if (quiet)
            t->EnableControls();
        throw;
    }
    if (quiet)
        t->EnableControls();
}
