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

constexpr int kNewRecordRow = INT_MIN;

bool IsValueOrdered(const Value &AValue)
{
    return AValue.IsNumeric() || AValue.kind() == Value::Kind::Date || AValue.kind() == Value::Kind::Bool ||
           AValue.kind() == Value::Kind::Decimal;
}

bool IsValueOrderedType(TDADataType AType)
{
    return IsIntegerType(AType) || IsFloatType(AType) || AType == datDateTime || AType == datCurrency ||
           AType == datBoolean || AType == datDecimal;
}

// An order-preserving key of a double.
uint64_t OrderKey(double ADouble)
{
    if (ADouble == 0)
        ADouble = 0; // -0.0 sorts with 0.0
    const uint64_t bits = std::bit_cast<uint64_t>(ADouble);
    return (bits & 0x8000000000000000ull) ? ~bits : (bits | 0x8000000000000000ull);
}

double NumberOf(const Value &AValue, bool &AOk)
{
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
        try {
            return AValue.ToDouble();
        } catch (...) {
        }
    }
    AOk = false;
    return 0;
}

// One key of the display order: per record a key and a null flag.
struct TOrderKey {
    std::vector<uint64_t> Keys;
    std::vector<uint8_t> Nulls;
    bool Descending = false;
};

} // namespace

// ---------------------------------------------------------------------------
// Summary cache

struct TcxGridDataController::TSummaryCache {
    // the items whose values are cached, and per item per record the value
    std::vector<int> Items;
    std::vector<std::vector<double>> Values;
    std::vector<std::vector<uint8_t>> States; // 0 null, 1 number, 2 another non-null value
    std::vector<std::vector<Value>> GroupValues; // [group][group summary item]
    std::vector<uint8_t> GroupDirty;
    std::vector<Value> Footer;
    bool FooterDirty = true;

    int SlotOf(int AItem) const
    {
        for (size_t i = 0; i < Items.size(); ++i)
            if (Items[i] == AItem)
                return int(i);
        return -1;
    }
};

static Value SummaryOver(const TcxSummarySpec &ASpec, int ASlot, const std::vector<int> &AOrder, int ABegin, int AEnd,
                         const std::vector<std::vector<double>> &AValues,
                         const std::vector<std::vector<uint8_t>> &AStates)
{
    if (ASlot < 0)
        return ASpec.Kind == TcxSummaryKindValue::Count ? Value(0) : Value::Null();
    const std::vector<double> &values = AValues[size_t(ASlot)];
    const std::vector<uint8_t> &states = AStates[size_t(ASlot)];
    if (ASpec.Kind == TcxSummaryKindValue::Count) {
        int count = 0;
        for (int p = ABegin; p < AEnd; ++p)
            count += states[size_t(AOrder[size_t(p)])] != 0;
        return Value(count);
    }
    double sum = 0;
    bool any = false;
    for (int p = ABegin; p < AEnd; ++p) {
        const int r = AOrder[size_t(p)];
        if (states[size_t(r)] == 1) {
            sum += values[size_t(r)];
            any = true;
        }
    }
    return any ? Value(sum) : Value::Null();
}

// ---------------------------------------------------------------------------

TcxGridDataController::TcxGridDataController(QObject *AParent)
    : QObject(AParent), FModel(std::make_unique<DataSourceModel>()), FSummary(std::make_unique<TSummaryCache>())
{
    connect(FModel.get(), &QAbstractItemModel::modelReset, this, &TcxGridDataController::ModelReset);
    connect(FModel.get(), &QAbstractItemModel::rowsInserted, this, &TcxGridDataController::ModelRowsChanged);
    connect(FModel.get(), &QAbstractItemModel::rowsRemoved, this, &TcxGridDataController::ModelRowsChanged);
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
    FModel->disconnect(this);
}

const QCollator &TcxGridDataController::Collator()
{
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
    if (ASource == FModel->DataSource())
        return;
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
    if (!FItemFieldsValid) {
        const int n = FItems->DataItemCount();
        FItemFields.assign(size_t(n), -1);
        for (int i = 0; i < n; ++i)
            FItemFields[size_t(i)] = FModel->FieldIndex(FItems->DataItemFieldName(i));
        FItemFieldsValid = true;
    }
    return size_t(AItem) < FItemFields.size() ? FItemFields[size_t(AItem)] : -1;
}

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
        if (FItemFilters.contains(item) || FRowFilters.contains(item) || !FFindText.isEmpty())
            return true;
    }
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
    return FUnbound[FItems->DataItemObject(AItem)];
}

Value TcxGridDataController::GetValue(int ARecordIndex, int AItem) const
{
    if (!FItems || AItem < 0 || AItem >= FItems->DataItemCount())
        return Value::Null();
    const int field = ItemFieldIndex(AItem);
    if (ARecordIndex == NewRecordIndex) {
        TDAField *f = IsInserting() ? FModel->Field(field) : nullptr;
        return f ? f->AsVariant() : Value::Null();
    }
    if (ARecordIndex < 0 || ARecordIndex >= RecordCount())
        return Value::Null();
    if (field >= 0)
        return FModel->GetValue(ARecordIndex, field);
    const auto store = FUnbound.constFind(FItems->DataItemObject(AItem));
    if (store == FUnbound.constEnd())
        return Value::Null();
    return store->value(FModel->RecID(ARecordIndex), Value::Null());
}

QString TcxGridDataController::GetDisplayText(int ARecordIndex, int AItem) const
{
    if (!FItems)
        return QString();
    return FItems->DataItemDisplayText(AItem, GetValue(ARecordIndex, AItem));
}

void TcxGridDataController::SetValue(int ARecordIndex, int AItem, const Value &AValue)
{
    if (!FItems || AItem < 0 || AItem >= FItems->DataItemCount())
        return;
    const int field = ItemFieldIndex(AItem);
    if (field < 0) {
        if (ARecordIndex < 0 || ARecordIndex >= RecordCount())
            return;
        const int id = FModel->RecID(ARecordIndex);
        QHash<int, Value> &store = UnboundStore(AItem);
        if (AValue.IsEmptyOrNull())
            store.remove(id);
        else
            store.insert(id, AValue);
        if (ItemShapesLayout(AItem))
            ModelDataChanged(ARecordIndex, ARecordIndex);
        else if (FLockCount == 0)
            emit RecordChanged(ARecordIndex);
        return;
    }
    TDADataTable *t = DataSet();
    if (!t || !t->Active())
        return;
    if (ARecordIndex >= 0 && !(IsEditing() && FModel->CurrentRow() == ARecordIndex)) {
        if (IsEditing())
            t->CheckBrowseMode();
        MoveTableToRecord(ARecordIndex);
    }
    if (!IsEditing())
        t->Edit();
    FModel->Field(field)->SetAsVariant(AValue);
}

// --- update bracket ----------------------------------------------------------

void TcxGridDataController::BeginUpdate()
{
    ++FLockCount;
}

void TcxGridDataController::EndUpdate()
{
    if (FLockCount <= 0)
        return;
    if (--FLockCount > 0)
        return;
    EndUpdateNow();
}

void TcxGridDataController::EndUpdateNow()
{
    if (FStructureDirty) {
        Rebuild();
        return;
    }
    if (FCursorDirty) {
        FCursorDirty = false;
        SyncFocusToTable();
    }
    emit SummariesChanged();
}

void TcxGridDataController::StructureChanged()
{
    FStructureDirty = true;
    FItemFieldsValid = false;
    if (FLockCount == 0)
        Rebuild();
}

void TcxGridDataController::SummaryChanged()
{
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
    if (FStructureDirty) {
        if (FLockCount == 0)
            Rebuild();
        return;
    }
    for (int r = std::max(0, AFirst); r <= ALast && r < RecordCount(); ++r) {
        if (!RecordKeepsPlace(r)) {
            StructureChanged();
            return;
        }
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
    if (size_t(ARecordIndex) >= FPosOfRecord.size())
        return false;
    const int pos = FPosOfRecord[size_t(ARecordIndex)];
    if ((pos >= 0) != PassesFilter(ARecordIndex))
        return false;
    if (pos < 0)
        return true;
    // groups: the record's value at each level equals its group's value
    if (!FGroupItems.empty()) {
        int g = FLeafGroupOfPos[size_t(pos)];
        for (int level = int(FGroupItems.size()) - 1; level >= 0 && g >= 0; --level) {
            const TcxDataGroupInfo &info = FGroups[size_t(g)];
            const int item = FGroupItems[size_t(level)];
            const Value v = GetValue(ARecordIndex, item);
            const bool ordered = IsValueOrdered(v) || IsValueOrdered(info.GroupValue);
            if (ordered) {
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
    const int end = FGroupItems.empty() ? int(FOrder.size()) : FGroups[size_t(FLeafGroupOfPos[size_t(pos)])].End;
    if (pos > begin && CompareRecordsForOrder(FOrder[size_t(pos - 1)], ARecordIndex) > 0)
        return false;
    if (pos + 1 < end && CompareRecordsForOrder(ARecordIndex, FOrder[size_t(pos + 1)]) > 0)
        return false;
    return true;
}

// Compares two records by the sorted items (ties by record index), as Sort orders them.
int TcxGridDataController::CompareRecordsForOrder(int A, int B) const
{
    if (FItems) {
        std::vector<std::pair<int, TcxSortDirection>> sorting;
        FItems->GetSorting(sorting);
        for (const auto &[item, dir] : sorting) {
            const Value va = GetValue(A, item), vb = GetValue(B, item);
            int c = 0;
            if (va.IsNull() || vb.IsNull()) {
                c = va.IsNull() == vb.IsNull() ? 0 : (va.IsNull() ? -1 : 1);
            } else if (IsValueOrdered(va) && IsValueOrdered(vb)) {
                bool ok = false;
                const double da = NumberOf(va, ok), db = NumberOf(vb, ok);
                c = da < db ? -1 : (da > db ? 1 : 0);
            } else {
                c = Collator().compare(GetDisplayText(A, item), GetDisplayText(B, item));
                c = c < 0 ? -1 : (c > 0 ? 1 : 0);
            }
            if (dir == TcxSortDirection::Descending)
                c = -c;
            if (c != 0)
                return c;
        }
    }
    return A < B ? -1 : (A > B ? 1 : 0);
}

// --- building --------------------------------------------------------------

bool TcxGridDataController::PassesFilter(int ARecordIndex) const
{
    if (!FItems)
        return true;
    if (!FFindText.isEmpty()) {
        bool found = false;
        for (int i = 0; i < FItems->DataItemCount() && !found; ++i)
            found = FItems->DataItemVisible(i) &&
                    GetDisplayText(ARecordIndex, i).contains(FFindText, Qt::CaseInsensitive);
        if (!found)
            return false;
    }
    if (FItemFilters.isEmpty() && FRowFilters.isEmpty())
        return true;
    for (int i = 0; i < FItems->DataItemCount(); ++i) {
        QObject *item = FItems->DataItemObject(i);
        const auto values = FItemFilters.constFind(item);
        const auto text = FRowFilters.constFind(item);
        if (values == FItemFilters.constEnd() && text == FRowFilters.constEnd())
            continue;
        const QString display = GetDisplayText(ARecordIndex, i);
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
    const bool filtered = IsFiltered();
    for (int r = 0; r < n; ++r)
        if (!filtered || PassesFilter(r))
            APassing.push_back(r);
}

void TcxGridDataController::Sort(std::vector<int> &ARecords)
{
    std::vector<std::pair<int, TcxSortDirection>> keys;
    for (int item : FGroupItems)
        keys.emplace_back(item, FItems->DataItemGroupDirection(item));
    std::vector<std::pair<int, TcxSortDirection>> sorting;
    FItems->GetSorting(sorting);
    for (const auto &s : sorting)
        if (std::find(FGroupItems.begin(), FGroupItems.end(), s.first) == FGroupItems.end())
            keys.push_back(s);
    if (keys.empty())
        return;

    const int n = RecordCount();
    std::vector<TOrderKey> orderKeys(keys.size());
    for (size_t k = 0; k < keys.size(); ++k) {
        TOrderKey &key = orderKeys[k];
        key.Keys.assign(size_t(n), 0);
        key.Nulls.assign(size_t(n), 0);
        key.Descending = keys[k].second == TcxSortDirection::Descending;
        const int item = keys[k].first;
        const TDAField *field = ItemField(item);
        bool byValue = field && IsValueOrderedType(field->DataType());
        if (!field) {
            // an unbound item orders by value when its values are numbers
            byValue = true;
            for (int r : ARecords) {
                const Value v = GetValue(r, item);
                if (!v.IsNull() && !IsValueOrdered(v)) {
                    byValue = false;
                    break;
                }
            }
        }
        if (byValue) {
            for (int r : ARecords) {
                const Value v = GetValue(r, item);
                bool ok = false;
                const double d = v.IsNull() ? 0 : NumberOf(v, ok);
                if (v.IsNull() || !ok)
                    key.Nulls[size_t(r)] = 1;
                else
                    key.Keys[size_t(r)] = OrderKey(d);
            }
            continue;
        }
        // texts: rank of the display text among the distinct texts
        QHash<QString, int> distinct;
        std::vector<QString> texts;
        std::vector<int> textOf(size_t(n), -1);
        for (int r : ARecords) {
            const Value v = GetValue(r, item);
            if (v.IsNull()) {
                key.Nulls[size_t(r)] = 1;
                continue;
            }
            const QString text = FItems->DataItemDisplayText(item, v);
            auto it = distinct.constFind(text);
            if (it == distinct.constEnd()) {
                it = distinct.insert(text, int(texts.size()));
                texts.push_back(text);
            }
            textOf[size_t(r)] = *it;
        }
        std::vector<int> byText(texts.size());
        std::iota(byText.begin(), byText.end(), 0);
        const QCollator &collator = Collator();
        if (texts.size() > 512) {
            std::vector<QCollatorSortKey> sortKeys;
            sortKeys.reserve(texts.size());
            for (const QString &t : texts)
                sortKeys.push_back(collator.sortKey(t));
            std::sort(byText.begin(), byText.end(), [&](int a, int b) {
                const int c = sortKeys[size_t(a)].compare(sortKeys[size_t(b)]);
                return c != 0 ? c < 0 : texts[size_t(a)] < texts[size_t(b)];
            });
        } else {
            std::sort(byText.begin(), byText.end(), [&](int a, int b) {
                const int c = collator.compare(texts[size_t(a)], texts[size_t(b)]);
                return c != 0 ? c < 0 : texts[size_t(a)] < texts[size_t(b)];
            });
        }
        std::vector<uint64_t> rank(texts.size());
        for (size_t i = 0; i < byText.size(); ++i)
            rank[size_t(byText[i])] = i;
        for (int r : ARecords)
            if (textOf[size_t(r)] >= 0)
                key.Keys[size_t(r)] = rank[size_t(textOf[size_t(r)])];
    }
    std::sort(ARecords.begin(), ARecords.end(), [&](int a, int b) {
        for (const TOrderKey &key : orderKeys) {
            const bool na = key.Nulls[size_t(a)], nb = key.Nulls[size_t(b)];
            if (na != nb)
                return key.Descending ? nb : na;
            if (na)
                continue;
            const uint64_t ka = key.Keys[size_t(a)], kb = key.Keys[size_t(b)];
            if (ka != kb)
                return key.Descending ? ka > kb : ka < kb;
        }
        return a < b;
    });
    // group boundaries need equality of the group keys; keep them for BuildGroups
    FLeafGroupOfPos.clear();
    if (!FGroupItems.empty()) {
        // positions where a level changes: computed here while the keys exist
        const size_t levels = FGroupItems.size();
        FGroups.clear();
        FTopGroups.clear();
        std::vector<int> open(levels, -1);
        FLeafGroupOfPos.assign(ARecords.size(), -1);
        for (size_t p = 0; p < ARecords.size(); ++p) {
            const int r = ARecords[p];
            size_t changed = levels; // first level whose key differs from the previous record
            if (p == 0) {
                changed = 0;
            } else {
                const int prev = ARecords[p - 1];
                for (size_t l = 0; l < levels; ++l) {
                    const TOrderKey &key = orderKeys[l];
                    if (key.Nulls[size_t(r)] != key.Nulls[size_t(prev)] ||
                        (!key.Nulls[size_t(r)] && key.Keys[size_t(r)] != key.Keys[size_t(prev)])) {
                        changed = l;
                        break;
                    }
                }
            }
            for (size_t l = changed; l < levels; ++l) {
                if (open[l] >= 0)
                    FGroups[size_t(open[l])].End = int(p);
                TcxDataGroupInfo g;
                g.Level = int(l);
                g.Parent = l == 0 ? -1 : open[l - 1];
                g.Begin = int(p);
                g.End = int(p);
                const int index = int(FGroups.size());
                FGroups.push_back(std::move(g));
                if (l == 0) {
                    FTopGroups.push_back(index);
                } else {
                    TcxDataGroupInfo &parent = FGroups[size_t(open[l - 1])];
                    if (parent.FirstChild < 0)
                        parent.FirstChild = index;
                    ++parent.ChildGroupCount;
                }
                open[l] = index;
            }
            FLeafGroupOfPos[p] = open[levels - 1];
        }
        for (size_t l = 0; l < levels; ++l)
            if (open[l] >= 0)
                FGroups[size_t(open[l])].End = int(ARecords.size());
    }
}

void TcxGridDataController::BuildGroups()
{
    // Sort built the tree; fill the values, texts and keys. A group's
    // children of the next level follow each other in FGroups only within
    // their parent's range, so child groups are found by walking siblings.
    for (size_t gi = 0; gi < FGroups.size(); ++gi) {
        TcxDataGroupInfo &g = FGroups[gi];
        const int item = FGroupItems[size_t(g.Level)];
        const int record = FOrder[size_t(g.Begin)];
        g.GroupValue = GetValue(record, item);
        g.DisplayText = GetDisplayText(record, item);
        const QString part = QString::number(g.Level) + u':' + g.DisplayText;
        g.KeyText = g.Parent < 0 ? part : FGroups[size_t(g.Parent)].KeyText + u'@' + part;
        g.Expanded = FExpandedKeys.contains(g.KeyText);
    }
}

void TcxGridDataController::Rebuild()
{
    FStructureDirty = false;
    // the table's cursor moved since the last layout (a new record posted,
    // a record located): the focus follows the table, not the row kept
    const bool tableMoved = std::exchange(FCursorDirty, false);
    const int prevRow = FFocusedRow;
    const int prevRecord = FocusedRecordIndex();
    // keep what identifies the focus and the expansion
    for (const TcxDataGroupInfo &g : FGroups) {
        if (g.Expanded)
            FExpandedKeys.insert(g.KeyText);
        else
            FExpandedKeys.remove(g.KeyText);
    }

    std::vector<QObject *> prevGroupObjects = FGroupItemObjects;
    FGroupItems.clear();
    FGroupItemObjects.clear();
    FGroups.clear();
    FTopGroups.clear();
    FLeafGroupOfPos.clear();
    if (FItems && Active()) {
        FItems->GetGrouping(FGroupItems);
        for (int item : FGroupItems)
            FGroupItemObjects.push_back(FItems->DataItemObject(item));
        ComputeFilter(FOrder);
        Sort(FOrder);
        BuildGroups();
    } else {
        FOrder.clear();
        if (FItems)
            FItems->GetGrouping(FGroupItems);
        for (int item : FGroupItems)
            FGroupItemObjects.push_back(FItems->DataItemObject(item));
    }
    FPosOfRecord.assign(size_t(RecordCount()), -1);
    for (size_t p = 0; p < FOrder.size(); ++p)
        FPosOfRecord[size_t(FOrder[p])] = int(p);
    FSummariesDirty = true;
    RebuildRows();

    // focus: a group row by its key, else the table's current record, else the record kept
    int row = -1;
    if (!FFocusedGroupKey.isEmpty() && !tableMoved) {
        for (size_t g = 0; g < FGroups.size() && row < 0; ++g)
            if (FGroups[g].KeyText == FFocusedGroupKey)
                row = RowIndexOfGroup(int(g));
    }
    if (row < 0 && FInsertRowShown) {
        for (size_t i = 0; i < FRows.size(); ++i)
            if (FRows[i] == kNewRecordRow)
                row = int(i);
    }
    if (row < 0) {
        int record = FModel->CurrentRow();
        if (record < 0 && FFocusedRecordId > 0)
            record = FModel->RowOfRecID(FFocusedRecordId);
        if (record >= 0 && RecordPassesFilter(record)) {
            MakeRecordVisibleNoSignal(record);
            row = RowIndexOfRecord(record);
        }
    }
    if (row < 0 && !FRows.empty() && prevRow >= 0)
        row = std::min(prevRow, int(FRows.size()) - 1);
    if (row < 0 && !FRows.empty())
        row = 0;
    FFocusedRow = row;
    const TcxRowInfo info = GetRowInfo(row);
    FFocusedGroupKey = info.IsGroup ? FGroups[size_t(info.GroupIndex)].KeyText : QString();
    FFocusedRecordId = !info.IsGroup && info.RecordIndex >= 0 ? GetRecordId(info.RecordIndex) : 0;

    emit LayoutRebuilt();
    if (prevGroupObjects != FGroupItemObjects && FOnGroupingChanged.Assigned())
        FOnGroupingChanged(this);
    if (prevRow != FFocusedRow)
        emit FocusedRowChanged(prevRow, FFocusedRow);
    if (prevRecord != FocusedRecordIndex())
        emit FocusedRecordChanged(prevRecord, FocusedRecordIndex());
    emit SummariesChanged();
}

void TcxGridDataController::RebuildRows()
{
    FRows.clear();
    FRowIndexValid = false;
    if (FGroupItems.empty() || FGroups.empty()) {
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
                    if (!info.Expanded) {
                        stack.pop_back();
                        continue;
                    }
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
    return APosition >= 0 && size_t(APosition) < FOrder.size() ? FOrder[size_t(APosition)] : -1;
}

int TcxGridDataController::FilteredIndexByRecordIndex(int ARecordIndex) const
{
    return ARecordIndex >= 0 && size_t(ARecordIndex) < FPosOfRecord.size() ? FPosOfRecord[size_t(ARecordIndex)]
                                                                             : -1;
}

int TcxGridDataController::ChildCount(int AGroupIndex) const
{
    const TcxDataGroupInfo &g = Group(AGroupIndex);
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
    while (head < AOld.size() && head < FRows.size() && AOld[head] == FRows[head])
        ++head;
    size_t tailOld = AOld.size(), tailNew = FRows.size();
    while (tailOld > head && tailNew > head && AOld[tailOld - 1] == FRows[tailNew - 1]) {
        --tailOld;
        --tailNew;
    }
    const int removed = int(tailOld - head), inserted = int(tailNew - head);
    const int prevFocus = FFocusedRow;
    if (FFocusedRow >= int(head)) {
        if (FFocusedRow < int(tailOld)) {
            // the focused row went away: focus the row that opened or closed
            FFocusedRow = std::max(0, int(head) - 1);
        } else {
            FFocusedRow += inserted - removed;
        }
    }
    if (removed > 0)
        emit RowsRemoved(int(head), removed);
    if (inserted > 0)
        emit RowsInserted(int(head), inserted);
    if (prevFocus != FFocusedRow) {
        const TcxRowInfo info = GetRowInfo(FFocusedRow);
        FFocusedGroupKey = info.IsGroup ? FGroups[size_t(info.GroupIndex)].KeyText : QString();
        emit FocusedRowChanged(prevFocus, FFocusedRow);
    }
}

void TcxGridDataController::ChangeExpanding(int AGroupIndex, bool AExpanded, bool ARecursive)
{
    if (AGroupIndex < 0 || size_t(AGroupIndex) >= FGroups.size())
        return;
    const std::vector<int> old = FRows;
    FGroups[size_t(AGroupIndex)].Expanded = AExpanded;
    if (ARecursive) {
        const int level = FGroups[size_t(AGroupIndex)].Level;
        for (size_t g = size_t(AGroupIndex) + 1; g < FGroups.size() && FGroups[g].Level > level; ++g)
            FGroups[g].Expanded = AExpanded;
    }
    RebuildRows();
    ApplyRowsChange(old);
}

void TcxGridDataController::FullExpand()
{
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
        const int record = FModel->RowOfRecID(FFocusedRecordId);
        row = record >= 0 ? RowIndexOfRecord(record) : -1;
        if (row < 0 && record >= 0) {
            for (int g = GroupOfRecord(record); g >= 0 && row < 0; g = FGroups[size_t(g)].Parent)
                row = RowIndexOfGroup(g);
        }
    } else if (!FFocusedGroupKey.isEmpty()) {
        for (size_t g = 0; g < FGroups.size() && row < 0; ++g)
            if (FGroups[g].KeyText == FFocusedGroupKey) {
                for (int h = int(g); h >= 0 && row < 0; h = FGroups[size_t(h)].Parent)
                    row = RowIndexOfGroup(h);
            }
    }
    if (row < 0 && !FRows.empty())
        row = 0;
    FFocusedRow = row;
    const TcxRowInfo info = GetRowInfo(row);
    if (info.IsGroup) {
        FFocusedGroupKey = FGroups[size_t(info.GroupIndex)].KeyText;
        FFocusedRecordId = 0;
    }
    if (prevFocus != FFocusedRow)
        emit FocusedRowChanged(prevFocus, FFocusedRow);
}

void TcxGridDataController::MakeRecordVisible(int ARecordIndex)
{
    const std::vector<int> old = FRows;
    if (!MakeRecordVisibleNoSignal(ARecordIndex))
        return;
    ApplyRowsChange(old);
}

bool TcxGridDataController::MakeRecordVisibleNoSignal(int ARecordIndex)
{
    bool changed = false;
    for (int g = GroupOfRecord(ARecordIndex); g >= 0; g = FGroups[size_t(g)].Parent) {
        if (!FGroups[size_t(g)].Expanded) {
            FGroups[size_t(g)].Expanded = true;
            changed = true;
        }
    }
    if (changed)
        RebuildRows();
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
    if (ARowIndex < 0 || size_t(ARowIndex) >= FRows.size())
        return info;
    const int code = FRows[size_t(ARowIndex)];
    if (code == kNewRecordRow) {
        info.IsNewRecord = true;
        info.RecordIndex = NewRecordIndex;
        info.Level = int(FGroupItems.size());
        return info;
    }
    if (code < 0) {
        const int g = -1 - code;
        info.IsGroup = true;
        info.GroupIndex = g;
        info.Level = FGroups[size_t(g)].Level;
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
        for (const auto *specs : {&FFooterSpecs, &FGroupSpecs})
            for (const TcxSummarySpec &s : *specs)
                if (s.Item >= 0 && c.SlotOf(s.Item) < 0)
                    c.Items.push_back(s.Item);
        const int n = RecordCount();
        c.Values.assign(c.Items.size(), std::vector<double>(size_t(n), 0));
        c.States.assign(c.Items.size(), std::vector<uint8_t>(size_t(n), 0));
        for (int r = 0; r < n; ++r)
            ReadSummaryValues(r);
        c.GroupValues.assign(FGroups.size(), {});
        c.GroupDirty.assign(FGroups.size(), 1);
        c.FooterDirty = true;
    }
    if (c.FooterDirty) {
        c.Footer.clear();
        for (const TcxSummarySpec &s : FFooterSpecs)
            c.Footer.push_back(SummaryOver(s, c.SlotOf(s.Item), FOrder, 0, int(FOrder.size()), c.Values, c.States));
        c.FooterDirty = false;
    }
}

void TcxGridDataController::ComputeGroupSummaries(int AGroup) const
{
    TSummaryCache &c = *FSummary;
    const TcxDataGroupInfo &g = FGroups[size_t(AGroup)];
    std::vector<Value> &values = c.GroupValues[size_t(AGroup)];
    values.clear();
    for (const TcxSummarySpec &s : FGroupSpecs)
        values.push_back(SummaryOver(s, c.SlotOf(s.Item), FOrder, g.Begin, g.End, c.Values, c.States));
    c.GroupDirty[size_t(AGroup)] = 0;
}

void TcxGridDataController::InvalidateRecordSummaries(int ARecordIndex)
{
    if (FSummariesDirty)
        return;
    TSummaryCache &c = *FSummary;
    ReadSummaryValues(ARecordIndex);
    c.FooterDirty = true;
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
    if (FSummary->GroupDirty[size_t(AGroupIndex)])
        ComputeGroupSummaries(AGroupIndex);
    return FSummary->GroupValues[size_t(AGroupIndex)][size_t(AIndex)];
}

QString TcxGridDataController::FormatSummaryValue(const Value &AValue, const QString &AFormat)
{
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
    return FFocusedRow >= 0 && size_t(FFocusedRow) < FRows.size() ? FFocusedRow : -1;
}

int TcxGridDataController::FocusedRecordIndex() const
{
    const TcxRowInfo info = GetRowInfo(FocusedRowIndex());
    return info.IsGroup ? -1 : info.RecordIndex;
}

void TcxGridDataController::MoveTableToRecord(int ARecordIndex)
{
    TDADataTable *t = DataSet();
    if (!t || !t->Active() || ARecordIndex < 0 || ARecordIndex >= RecordCount())
        return;
    if (t->RecNo() == ARecordIndex + 1 && !t->Editing())
        return;
    FMovingTable = true;
    try {
        t->SetRecNo(ARecordIndex + 1);
    } catch (...) {
        FMovingTable = false;
        throw;
    }
    FMovingTable = false;
}

void TcxGridDataController::SetFocusedRowIndex(int ARowIndex)
{
    if (ARowIndex < -1 || ARowIndex >= RowCount())
        return;
    if (ARowIndex == FocusedRowIndex())
        return;
    const TcxRowInfo info = GetRowInfo(ARowIndex);
    // leaving the record being edited posts it; a failed post keeps the focus
    if (IsEditing() && !(info.IsNewRecord && IsInserting())) {
        const int current = IsInserting() ? NewRecordIndex : FModel->CurrentRow();
        if (info.IsGroup || info.RecordIndex != current)
            DataSet()->CheckBrowseMode();
    }
    const int prevRow = FFocusedRow;
    const int prevRecord = FocusedRecordIndex();
    const TcxRowInfo now = GetRowInfo(ARowIndex); // rows may have changed by the post
    FFocusedRow = ARowIndex;
    FFocusedGroupKey = now.IsGroup ? FGroups[size_t(now.GroupIndex)].KeyText : QString();
    FFocusedRecordId = !now.IsGroup && now.RecordIndex >= 0 ? GetRecordId(now.RecordIndex) : 0;
    if (!now.IsGroup && now.RecordIndex >= 0)
        MoveTableToRecord(now.RecordIndex);
    emit FocusedRowChanged(prevRow, FFocusedRow);
    if (prevRecord != FocusedRecordIndex())
        emit FocusedRecordChanged(prevRecord, FocusedRecordIndex());
}

void TcxGridDataController::SetFocusedRecordIndex(int ARecordIndex)
{
    if (ARecordIndex < 0 || ARecordIndex >= RecordCount() || !RecordPassesFilter(ARecordIndex))
        return;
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
    if (ARow < 0 || ARow == FocusedRecordIndex() || !RecordPassesFilter(ARow))
        return;
    const int prevRow = FFocusedRow;
    const int prevRecord = FocusedRecordIndex();
    MakeRecordVisible(ARow);
    FFocusedRow = RowIndexOfRecord(ARow);
    FFocusedGroupKey.clear();
    FFocusedRecordId = GetRecordId(ARow);
    emit FocusedRowChanged(prevRow, FFocusedRow);
    emit FocusedRecordChanged(prevRecord, ARow);
}

// --- selection ---------------------------------------------------------------------------

bool TcxGridDataController::IsRowSelected(int ARowIndex) const
{
    const TcxRowInfo info = GetRowInfo(ARowIndex);
    if (ARowIndex < 0 || ARowIndex >= RowCount() || info.IsNewRecord)
        return false;
    if (info.IsGroup)
        return FSelectedGroupKeys.contains(FGroups[size_t(info.GroupIndex)].KeyText);
    return FSelectedRecIds.contains(GetRecordId(info.RecordIndex));
}

void TcxGridDataController::ChangeRowSelection(int ARowIndex, bool ASelected)
{
    const TcxRowInfo info = GetRowInfo(ARowIndex);
    if (ARowIndex < 0 || ARowIndex >= RowCount() || info.IsNewRecord)
        return;
    if (ASelected && !FMultiSelect) {
        FSelectedRecIds.clear();
        FSelectedGroupKeys.clear();
    }
    if (info.IsGroup) {
        const QString &key = FGroups[size_t(info.GroupIndex)].KeyText;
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
    for (int r = 0; r < RowCount(); ++r) {
        const TcxRowInfo info = GetRowInfo(r);
        if (info.IsNewRecord)
            continue;
        if (info.IsGroup)
            FSelectedGroupKeys.insert(FGroups[size_t(info.GroupIndex)].KeyText);
        else
            FSelectedRecIds.insert(GetRecordId(info.RecordIndex));
    }
    emit SelectionChanged();
}

void TcxGridDataController::ClearSelection()
{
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
    if (inserting != FInsertRowShown) {
        const std::vector<int> old = FRows;
        FInsertRowShown = inserting;
        RebuildRows();
        if (inserting) {
            for (size_t i = 0; i < FRows.size(); ++i)
                if (FRows[i] == kNewRecordRow) {
                    const int prev = FFocusedRow;
                    ApplyRowsChange(old);
                    FFocusedRow = int(i);
                    FFocusedGroupKey.clear();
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
    const int record = FocusedRecordIndex();
    if (record < 0)
        return;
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
    CheckBrowseMode();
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
    if (IsInserting()) {
        t->Cancel();
        return;
    }
    const int record = FocusedRecordIndex();
    if (record < 0)
        return;
    CheckBrowseMode();
    MoveTableToRecord(record);
    t->Delete();
}

void TcxGridDataController::DeleteRecords(const std::vector<int> &ARecordIndexes)
{
    TDADataTable *t = DataSet();
    if (!t || !t->Active())
        return;
    std::vector<int> ids;
    for (int r : ARecordIndexes)
        if (r >= 0 && r < RecordCount())
            ids.push_back(GetRecordId(r));
    if (ids.empty())
        return;
    TcxDataControllerUpdateGuard update(this);
    CheckBrowseMode();
    // many deletions are told to the grid as one reset
    const bool quiet = ids.size() > 64;
    if (quiet)
        t->DisableControls();
    try {
        for (int id : ids)
            if (t->Locate(QStringLiteral("RecID"), Value(id)))
                t->Delete();
    } catch (...) {
        if (quiet)
            t->EnableControls();
        throw;
    }
    if (quiet)
        t->EnableControls();
}
