// Business rules of a table: the rules object a table creates from its
// BusinessRulesID, and the registry of rules classes.

#include "uDATableRules.h"

#include <QMutexLocker>

TDADataTableRules::TDADataTableRules(TDADataTable *aDataTable) : m_dataTable(aDataTable)
{
    if (!aDataTable)
        throw EDAException(QStringLiteral("DataTable cannot be NIL"));
}

TDADataTableRules::~TDADataTableRules() = default;

// Starts from an empty map, so attaching again drops the earlier details and a null table leaves
// none. The details are read once here; one linked later is missing until the next Attach.
void TDADataTableRules::Attach(TDADataTable *table)
{
    m_details.clear();
    if (!table)
        return;
    // Names are case-folded, as in DetailTable. When two details share a folded name, insert
    // replaces and the later one wins.
    for (TDADataTable *d : table->GetDetailDataTables())
        m_details.insert(d->LogicalName().toCaseFolded(), d);
}

void TDADataTableRules::Detach(TDADataTable *)
{
    m_details.clear();
}

TDADataTable *TDADataTableRules::DetailTable(const QString &logicalName) const
{
    return m_details.value(logicalName.toCaseFolded(), nullptr);
}

bool TDADataTableRules::Locate(const QString &keyFields, const Value &keyValues, TLocateOptions options)
{
    return m_dataTable->Locate(keyFields, keyValues, options);
}

void TTableRulesRegistry::Register(const QString &id, TDADataTableRulesClass cls)
{
    QMutexLocker lock(&m_mutex);
    const QString key = id.toCaseFolded();
    auto it = m_index.constFind(key);
    // A known ID takes the new spelling and class in place, so the positions held in m_index stay
    // right.
    if (it != m_index.constEnd()) {
        m_entries[size_t(it.value())] = {id, cls};
        return;
    }
    // The position is the size before the append, so the index goes in first.
    m_index.insert(key, int(m_entries.size()));
    m_entries.emplace_back(id, cls);
}

// On a miss cls is set to nullptr, so the caller's old value does not survive.
bool TTableRulesRegistry::Find(const QString &id, TDADataTableRulesClass &cls) const
{
    QMutexLocker lock(&m_mutex);
    auto it = m_index.constFind(id.toCaseFolded());
    if (it == m_index.constEnd()) {
        cls = nullptr;
        return false;
    }
    cls = m_entries[size_t(it.value())].second;
    return true;
}

int TTableRulesRegistry::Count() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_entries.size());
}

std::vector<std::pair<QString, TDADataTableRulesClass>> TTableRulesRegistry::Entries() const
{
    QMutexLocker lock(&m_mutex);
    // Returns a copy made under the lock, so the caller can walk it while others register.
    return m_entries;
}

TTableRulesRegistry &TableRulesRegistry()
{
    static TTableRulesRegistry registry;
    return registry;
}

void RegisterTableRulesClass(const QString &id, TDADataTableRulesClass cls)
{
    TableRulesRegistry().Register(id, cls);
}

bool FindTableRulesClass(const QString &id, TDADataTableRulesClass &cls)
{
    return TableRulesRegistry().Find(id, cls);
}
