// The change log of a table: changes with their old and new values, and the
// compact row change that keeps only what differs from the row.

#include "uDADelta.h"

#include "uDAExceptions.h"

#include <algorithm>

// Builds a change that holds its own values. Both lists start with one Null per logged field, or
// empty when there is no delta.
TDADeltaChange::TDADeltaChange(IDADelta *delta, int recId, TDAChangeType type, TDAChangeStatus status,
                               const QString &message)
    : m_delta(delta), m_recId(recId), m_type(type), m_status(status), m_message(message)
{
    const int n = delta ? delta->LoggedFieldCount() : 0;
    m_old.assign(size_t(n), Value::Null());
    m_new.assign(size_t(n), Value::Null());
}

// Builds a change bound to a row: m_old and m_new stay empty and reads go to the row. The row is
// not owned, so Unbind must run before it goes away or its slot gets other contents.
TDADeltaChange::TDADeltaChange(IDADelta *delta, int recId, TDAChangeType type, const TDADeltaRow *row, int slot,
                               int count)
    : m_delta(delta), m_recId(recId), m_type(type), m_status(csPending), m_row(row), m_slot(slot), m_count(count)
{
}

namespace {

int CheckedFieldIndex(const IDADelta *delta, const QString &name)
{
    // A change without a delta has no field names to search, so every name ends in the exception.
    const int i = delta ? delta->IndexOfLoggedField(name) : -1;
    if (i < 0)
        throw EDAException(QStringLiteral("Field %1 is not logged").arg(name));
    return i;
}

Value At(const std::vector<Value> &values, int index)
{
    return index >= 0 && size_t(index) < values.size() ? values[size_t(index)] : Value::Null();
}

// Writing past the end fills the gap with Null: index 4 in a list of 2 gives 5 entries, with 2 and
// 3 Null. A negative index is ignored.
void Put(std::vector<Value> &values, int index, const Value &v)
{
    if (index < 0)
        return;
    if (values.size() <= size_t(index))
        values.resize(size_t(index) + 1, Value::Null());
    values[size_t(index)] = v;
}

} // namespace

// RowValue decides by m_type whether an old value is Null, so a bound change that turns into or
// out of an insert would suddenly read different old values. Unbind therefore copies the values
// while the former type is still set.
void TDADeltaChange::SetChangeType(TDAChangeType t)
{
    // an insert's old values read Null, other changes' the row's
    if (m_row && (m_type == ctInsert) != (t == ctInsert))
        Unbind();
    m_type = t;
}

// The result points into m_pinned, so it is good only until the next Pin or Unbind.
const TDADeltaChange::TPinned *TDADeltaChange::FindPinned(int index) const
{
    for (const TPinned &p : m_pinned)
        if (p.Index == index)
            return &p;
    return nullptr;
}

Value TDADeltaChange::RowValue(int index, bool old) const
{
    if (index < 0 || index >= m_count || (old && m_type == ctInsert))
        return Value::Null();
    return m_row->LoggedCell(m_slot, index);
}

int TDADeltaChange::OldValueCount() const
{
    return m_row ? m_count : int(m_old.size());
}

int TDADeltaChange::NewValueCount() const
{
    return m_row ? m_count : int(m_new.size());
}

// A pinned value wins over the row, because the row may have been written since the pin.
Value TDADeltaChange::OldValue(int index) const
{
    if (!m_row)
        return At(m_old, index);
    const TPinned *p = FindPinned(index);
    return p ? p->Old : RowValue(index, true);
}

Value TDADeltaChange::NewValue(int index) const
{
    if (!m_row)
        return At(m_new, index);
    const TPinned *p = FindPinned(index);
    return p ? p->New : RowValue(index, false);
}

std::vector<Value> TDADeltaChange::OldValues() const
{
    std::vector<Value> values;
    const int n = OldValueCount();
    values.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        values.push_back(OldValue(i));
    return values;
}

std::vector<Value> TDADeltaChange::NewValues() const
{
    std::vector<Value> values;
    const int n = NewValueCount();
    values.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        values.push_back(NewValue(i));
    return values;
}

void TDADeltaChange::SetOldValue(int index, const Value &v)
{
    // A bound change does not read m_old or m_new, so the values must first move into the lists
    // for the write to be seen. The other setters do the same.
    Unbind();
    Put(m_old, index, v);
}

void TDADeltaChange::SetNewValue(int index, const Value &v)
{
    Unbind();
    Put(m_new, index, v);
}

void TDADeltaChange::SetOldValues(std::vector<Value> values)
{
    Unbind();
    m_old = std::move(values);
}

void TDADeltaChange::SetNewValues(std::vector<Value> values)
{
    Unbind();
    m_new = std::move(values);
}

Value TDADeltaChange::OldValueByName(const QString &fieldName) const
{
    return OldValue(CheckedFieldIndex(m_delta, fieldName));
}

Value TDADeltaChange::NewValueByName(const QString &fieldName) const
{
    return NewValue(CheckedFieldIndex(m_delta, fieldName));
}

void TDADeltaChange::SetOldValueByName(const QString &fieldName, const Value &v)
{
    SetOldValue(CheckedFieldIndex(m_delta, fieldName), v);
}

void TDADeltaChange::SetNewValueByName(const QString &fieldName, const Value &v)
{
    SetNewValue(CheckedFieldIndex(m_delta, fieldName), v);
}

bool TDADeltaChange::IsFieldChanged(int index) const
{
    if (index < 0)
        return false;
    // Without a pin, both reads would return the same cell, so the comparison is skipped. An
    // insert goes on, since its old value is Null while the new one comes from the row.
    if (m_row && !FindPinned(index) && m_type != ctInsert)
        return false; // both values are the row's
    return !DASameValue(OldValue(index), NewValue(index));
}

bool TDADeltaChange::IsFieldChanged(const QString &fieldName) const
{
    return IsFieldChanged(CheckedFieldIndex(m_delta, fieldName));
}

// Must run before the row is written, as it reads the current cell. A second pin of the field is
// ignored, which keeps the first old value: with 10 in the cell, pin, write 12, pin, write 15,
// then FollowRow leaves Old 10 and New 15.
void TDADeltaChange::Pin(int index)
{
    if (!m_row || index < 0 || index >= m_count || FindPinned(index))
        return;
    m_pinned.push_back(TPinned{index, RowValue(index, true), RowValue(index, false)});
}

bool TDADeltaChange::FollowRow(const TDADeltaRow &row, int slot, int loggedCount)
{
    bool same = true;
    if (m_row) {
        // Only pinned fields need refreshing; the others are read from the row on demand. The row
        // and slot given at construction are used here, not the arguments.
        for (TPinned &p : m_pinned) {
            p.New = RowValue(p.Index, false);
            same = same && DASameValue(p.Old, p.New);
        }
        return same;
    }
    // A list of another length counts as a difference. It also guards the loop below: once same is
    // false, the && stops before m_old is indexed, so a shorter m_old is not read past its end.
    same = m_old.size() == size_t(loggedCount);
    m_new.resize(size_t(loggedCount), Value::Null());
    for (int i = 0; i < loggedCount; ++i) {
        m_new[size_t(i)] = row.LoggedCell(slot, i);
        same = same && DASameValue(m_old[size_t(i)], m_new[size_t(i)]);
    }
    return same;
}

void TDADeltaChange::Unbind()
{
    if (!m_row)
        return;
    // Both lists are collected before m_row is cleared, because OldValues and NewValues still need
    // the row and the pins. From then on the same getters read m_old and m_new.
    std::vector<Value> old = OldValues();
    std::vector<Value> now = NewValues();
    m_row = nullptr;
    m_pinned.clear();
    m_old = std::move(old);
    m_new = std::move(now);
}

TDADelta::TDADelta(const QString &logicalName) : m_logicalName(logicalName) {}

TDADelta::~TDADelta() = default;

QString TDADelta::LoggedFieldName(int index) const
{
    if (index < 0 || index >= m_fieldNames.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_fieldNames[index];
}

TDADataType TDADelta::LoggedFieldType(int index) const
{
    if (index < 0 || size_t(index) >= m_fieldTypes.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_fieldTypes[size_t(index)];
}

int TDADelta::IndexOfLoggedField(const QString &name) const
{
    for (int i = 0; i < m_fieldNames.size(); ++i)
        if (m_fieldNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TDADelta::SetStructure(const QStringList &names, const std::vector<TDADataType> &types,
                            const QStringList &keyFields)
{
    // Changes store their values by field index, so a new field order would attach the existing
    // values to the wrong fields.
    if (!m_changes.empty())
        throw EDAException(QStringLiteral("Cannot change the structure of a delta that holds changes"));
    m_fieldNames = names;
    m_fieldTypes = types;
    // Keeps one type per name: 5 names with 3 types get two datUnknown entries, and surplus types
    // are cut off.
    m_fieldTypes.resize(size_t(names.size()), datUnknown);
    m_keyFields = keyFields;
}

TDADeltaChange *TDADelta::Changes(int index) const
{
    if (index < 0 || size_t(index) >= m_changes.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_changes[size_t(index)].get();
}

TDADeltaChange *TDADelta::Indexed(int recId) const
{
    if (recId >= 0 && size_t(recId) < m_dense.size())
        return m_dense[size_t(recId)];
    return m_byRecId.value(recId, nullptr);
}

void TDADelta::IndexChange(int recId, TDADeltaChange *c)
{
    // Small ids go into the vector, negative and far larger ones into the hash, so one huge id
    // does not force a huge vector. With one change and an empty vector the limit is 4096 + 4 + 0
    // = 4100: id 4099 goes to the vector, 4100 to the hash.
    if (recId >= 0 && recId < 4096 + 4 * int(m_changes.size()) + int(m_dense.size())) {
        if (size_t(recId) >= m_dense.size())
            m_dense.resize(std::max(size_t(recId) + 1, m_dense.size() * 3 / 2 + 64), nullptr);
        m_dense[size_t(recId)] = c;
        m_byRecId.remove(recId);
    } else if (c) {
        m_byRecId.insert(recId, c);
    } else {
        m_byRecId.remove(recId);
    }
}

TDADeltaChange *TDADelta::FindChange(int recId) const
{
    return Indexed(recId);
}

// Compares addresses only, so a pointer that is not in the log simply gives -1.
int TDADelta::IndexOfChange(const TDADeltaChange *change) const
{
    for (size_t i = 0; i < m_changes.size(); ++i)
        if (m_changes[i].get() == change)
            return int(i);
    return -1;
}

TDADeltaChange *TDADelta::Keep(std::unique_ptr<TDADeltaChange> change)
{
    TDADeltaChange *raw = change.get();
    m_changes.push_back(std::move(change));
    // An id that is already indexed keeps its earlier change; the later one is reached through
    // Changes.
    if (!Indexed(raw->RecID()))
        IndexChange(raw->RecID(), raw);
    return raw;
}

TDADeltaChange *TDADelta::Add(int recId, TDAChangeType type, TDAChangeStatus status, const QString &message)
{
    return Keep(std::make_unique<TDADeltaChange>(this, recId, type, status, message));
}

TDADeltaChange *TDADelta::AddRowChange(int recId, TDAChangeType type, const TDADeltaRow *row, int slot)
{
    // Uses plain new because the bound constructor is private: this class is a friend,
    // std::make_unique is not.
    return Keep(std::unique_ptr<TDADeltaChange>(new TDADeltaChange(this, recId, type, row, slot, LoggedFieldCount())));
}

void TDADelta::RemoveChange(TDADeltaChange *change)
{
    const int i = IndexOfChange(change);
    if (i < 0)
        return;
    // The callback runs while the change is still in the log. The position i was found before it,
    // so the callback must not add or remove changes.
    if (OnRemoving)
        OnRemoving(*change);
    // Holds the change alive past the erase, as its RecID and address are still needed for the
    // index.
    std::unique_ptr<TDADeltaChange> owned = std::move(m_changes[size_t(i)]);
    m_changes.erase(m_changes.begin() + i);
    const int recId = owned->RecID();
    if (Indexed(recId) == owned.get()) {
        TDADeltaChange *next = nullptr;
        // The next change in log order takes over the id. With A and B both logged for id 7,
        // removing A makes FindChange(7) return B; removing B leaves the index on A.
        for (const auto &c : m_changes)
            if (c->RecID() == recId) {
                next = c.get();
                break;
            }
        IndexChange(recId, next);
    }
}

void TDADelta::Clear()
{
    // All callbacks run before the first change is destroyed, so each sees a complete log.
    if (OnRemoving)
        for (const auto &c : m_changes)
            OnRemoving(*c);
    m_changes.clear();
    m_dense.clear();
    m_byRecId.clear();
}

void TDADelta::Assign(const IDADelta &source)
{
    // Clear would otherwise empty the very log that is to be copied.
    if (&source == this)
        return;
    Clear();
    m_logicalName = source.LogicalName();
    m_fieldNames.clear();
    m_fieldTypes.clear();
    // The fields must be in place before the changes are added, because Add sizes the value lists
    // by LoggedFieldCount.
    for (int i = 0; i < source.LoggedFieldCount(); ++i) {
        m_fieldNames.append(source.LoggedFieldName(i));
        m_fieldTypes.push_back(source.LoggedFieldType(i));
    }
    m_keyFields = source.KeyFieldNames();
    m_reduced = source.IsReduced();
    for (int i = 0; i < source.Count(); ++i) {
        const TDADeltaChange *s = source.Changes(i);
        TDADeltaChange *c = Add(s->RecID(), s->ChangeType(), s->Status(), s->Message());
        c->SetRefreshedByServer(s->RefreshedByServer());
        // The getters read a bound source change through its row, so the copy holds plain values
        // and does not depend on the source's table.
        c->SetOldValues(s->OldValues());
        c->SetNewValues(s->NewValues());
    }
}

std::shared_ptr<IDADelta> NewDelta(const QString &logicalName)
{
    return std::make_shared<TDADelta>(logicalName);
}
