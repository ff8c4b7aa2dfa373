#pragma once
// Business rules of a table and their registry.
//
// A table whose BusinessRulesID names a registered class creates one rules
// object of that class and owns it. The registry maps rules IDs (letter case
// ignored) to class descriptors; start-up code fills it by explicit calls.

#include "uDAExceptions.h"
#include "uDAMemDataTable.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <memory>
#include <vector>

class TDADataTableRules;

// The platform interface of typed table access: the table it works on.
class IDAStronglyTypedDataTable {
public:
    virtual ~IDAStronglyTypedDataTable() = default;
    virtual TDADataTable *GetDataTable() const = 0;
};

// A rules class: its qualified name and a factory taking the owning table.
struct TDADataTableRulesClassInfo {
    QString ClassName;
    std::unique_ptr<TDADataTableRules> (*Create)(TDADataTable *aDataTable) = nullptr;
    virtual ~TDADataTableRulesClassInfo() = default;
};
using TDADataTableRulesClass = const TDADataTableRulesClassInfo *;

class TDADataTableRules : public IDAStronglyTypedDataTable {
public:
    // EDAException "DataTable cannot be NIL" without a table.
    explicit TDADataTableRules(TDADataTable *aDataTable);
    ~TDADataTableRules() override;
    TDADataTableRules(const TDADataTableRules &) = delete;
    TDADataTableRules &operator=(const TDADataTableRules &) = delete;

    TDADataTable *DataTable() const { return m_dataTable; }
    TDADataTable *GetDataTable() const override { return m_dataTable; }

    // Called by the table after creating the object / before destroying it.
    // Between the two the base keeps the table's detail tables by logical name.
    virtual void Attach(TDADataTable *table);
    virtual void Detach(TDADataTable *table);
    TDADataTable *DetailTable(const QString &logicalName) const;

    // Notifications from the table's data events; they do nothing here.
    virtual void BeforeOpen(TDADataTable *) {}
    virtual void AfterOpen(TDADataTable *) {}
    virtual void BeforeClose(TDADataTable *) {}
    virtual void AfterClose(TDADataTable *) {}
    virtual void BeforeInsert(TDADataTable *) {}
    virtual void AfterInsert(TDADataTable *) {}
    virtual void OnNewRecord(TDADataTable *) {}
    virtual void BeforeEdit(TDADataTable *) {}
    virtual void AfterEdit(TDADataTable *) {}
    virtual void BeforePost(TDADataTable *) {}
    virtual void AfterPost(TDADataTable *) {}
    virtual void BeforeCancel(TDADataTable *) {}
    virtual void AfterCancel(TDADataTable *) {}
    virtual void BeforeDelete(TDADataTable *) {}
    virtual void AfterDelete(TDADataTable *) {}
    virtual void BeforeScroll(TDADataTable *) {}
    virtual void AfterScroll(TDADataTable *) {}

    // Locate on behalf of the table; the base locates on the table.
    virtual bool Locate(const QString &keyFields, const Value &keyValues, TLocateOptions options);

private:
    TDADataTable *m_dataTable;
    QHash<QString, TDADataTable *> m_details; // case-folded logical name
};

// The registry of rules classes.
class TTableRulesRegistry {
public:
    // Adds the pair, or replaces the class of an entry whose ID is equal
    // without regard to letter case (the entry keeps its place).
    void Register(const QString &id, TDADataTableRulesClass cls);
    bool Find(const QString &id, TDADataTableRulesClass &cls) const;
    int Count() const;
    // The entries in first-insertion order.
    std::vector<std::pair<QString, TDADataTableRulesClass>> Entries() const;

private:
    mutable QMutex m_mutex;
    QHash<QString, int> m_index; // case-folded ID -> entry
    std::vector<std::pair<QString, TDADataTableRulesClass>> m_entries;
};

TTableRulesRegistry &TableRulesRegistry();
void RegisterTableRulesClass(const QString &id, TDADataTableRulesClass cls);
bool FindTableRulesClass(const QString &id, TDADataTableRulesClass &cls);

template <typename I>
I *TDADataTable::QueryInterface()
{
    if (I *self = dynamic_cast<I *>(this))
        return self;
    if (TDADataTableRules *rules = BusinessRules())
        return dynamic_cast<I *>(rules);
    return nullptr;
}
