#include "uDADelta.h"

#include "uDAExceptions.h"

#include <algorithm>

TDADeltaChange::TDADeltaChange(TNoValues, IDADelta *delta, int recId, TDAChangeType type)
    : m_delta(delta), m_recId(recId), m_type(type), m_status(csPending)
{
}

TDADeltaChange::TDADeltaChange(IDADelta *delta, int recId, TDAChangeType type, TDAChangeStatus status,
                               const QString &message)
    : m_delta(delta), m_recId(recId), m_type(type), m_status(status), m_message(message)
{
    const int n = delta ? delta->LoggedFieldCount() : 0;
    OldValues.assign(size_t(n), Value::Null());
    NewValues.assign(size_t(n), Value::Null());
}

namespace {

int CheckedFieldIndex(const IDADelta *delta, const QString &name)
{
    const int i = delta ? delta->IndexOfLoggedField(name) : -1;
    if (i < 0)
        throw EDAException(QStringLiteral("Field %1 is not logged").arg(name));
    return i;
}

} // namespace

Value TDADeltaChange::OldValueByName(const QString &fieldName) const
{
    const int i = CheckedFieldIndex(m_delta, fieldName);
    return size_t(i) < OldValues.size() ? OldValues[size_t(i)] : Value::Null();
}

Value TDADeltaChange::NewValueByName(const QString &fieldName) const
{
    const int i = CheckedFieldIndex(m_delta, fieldName);
    return size_t(i) < NewValues.size() ? NewValues[size_t(i)] : Value::Null();
}

void TDADeltaChange::SetOldValueByName(const QString &fieldName, const Value &v)
{
    const size_t i = size_t(CheckedFieldIndex(m_delta, fieldName));
    if (OldValues.size() <= i)
        OldValues.resize(i + 1, Value::Null());
    OldValues[i] = v;
}

void TDADeltaChange::SetNewValueByName(const QString &fieldName, const Value &v)
{
    const size_t i = size_t(CheckedFieldIndex(m_delta, fieldName));
    if (NewValues.size() <= i)
        NewValues.resize(i + 1, Value::Null());
    NewValues[i] = v;
}

bool TDADeltaChange::IsFieldChanged(int index) const
{
    if (index < 0)
        return false;
    const Value o = size_t(index) < OldValues.size() ? OldValues[size_t(index)] : Value::Null();
    const Value n = size_t(index) < NewValues.size() ? NewValues[size_t(index)] : Value::Null();
    return !DASameValue(o, n);
}

bool TDADeltaChange::IsFieldChanged(const QString &fieldName) const
{
    return IsFieldChanged(CheckedFieldIndex(m_delta, fieldName));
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
    if (!m_changes.empty())
        throw EDAException(QStringLiteral("Cannot change the structure of a delta that holds changes"));
    m_fieldNames = names;
    m_fieldTypes = types;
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

int TDADelta::IndexOfChange(const TDADeltaChange *change) const
{
    for (size_t i = 0; i < m_changes.size(); ++i)
        if (m_changes[i].get() == change)
            return int(i);
    return -1;
}

TDADeltaChange *TDADelta::Add(int recId, TDAChangeType type, TDAChangeStatus status, const QString &message)
{
    auto c = std::make_unique<TDADeltaChange>(this, recId, type, status, message);
    TDADeltaChange *raw = c.get();
    m_changes.push_back(std::move(c));
    if (!Indexed(recId))
        IndexChange(recId, raw);
    return raw;
}

TDADeltaChange *TDADelta::AddChange(int recId, TDAChangeType type, std::vector<Value> &&oldValues,
                                    std::vector<Value> &&newValues)
{
    auto c = std::unique_ptr<TDADeltaChange>(new TDADeltaChange(TDADeltaChange::TNoValues(), this, recId, type));
    c->OldValues = std::move(oldValues);
    c->NewValues = std::move(newValues);
    const size_t n = size_t(LoggedFieldCount());
    c->OldValues.resize(n, Value::Null());
    c->NewValues.resize(n, Value::Null());
    TDADeltaChange *raw = c.get();
    m_changes.push_back(std::move(c));
    if (!Indexed(recId))
        IndexChange(recId, raw);
    return raw;
}

void TDADelta::RemoveChange(TDADeltaChange *change)
{
    const int i = IndexOfChange(change);
    if (i < 0)
        return;
    if (OnRemoving)
        OnRemoving(*change);
    std::unique_ptr<TDADeltaChange> owned = std::move(m_changes[size_t(i)]);
    m_changes.erase(m_changes.begin() + i);
    const int recId = owned->RecID();
    if (Indexed(recId) == owned.get()) {
        TDADeltaChange *next = nullptr;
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
    if (OnRemoving)
        for (const auto &c : m_changes)
            OnRemoving(*c);
    m_changes.clear();
    m_dense.clear();
    m_byRecId.clear();
}

void TDADelta::Assign(const IDADelta &source)
{
    if (&source == this)
        return;
    Clear();
    m_logicalName = source.LogicalName();
    m_fieldNames.clear();
    m_fieldTypes.clear();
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
        c->OldValues = s->OldValues;
        c->NewValues = s->NewValues;
    }
}

std::shared_ptr<IDADelta> NewDelta(const QString &logicalName)
{
    return std::make_shared<TDADelta>(logicalName);
}
