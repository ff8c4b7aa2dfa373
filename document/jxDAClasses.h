#pragma once
// In-house extensions of the in-memory tables.
//
// TJxDAMemDataTable is the table class of every table of the program: the
// platform's in-memory table with an automatic primary index ("ixPrim"), a
// typed duplicate-key check, the cascade of changed link values into detail
// tables, clones that keep their own filter, link and indexes, calculated text
// fields that survive a re-clone, and a post failure that names the empty
// required field.
//
// Around it: locks (controls disabled, record positions restored), save points
// of the change log with roll-back, a component that deletes a row when its
// edit is cancelled, and the table routines. Every routine takes any platform
// table first; IjxDAMemDataTable offers the same operations to the holders of
// reference-counted table clones (std::shared_ptr, no QObject owner).

#include "jxClassesThreads.h"
#include "jxDbUtils.h"

#include "RtlPublishedFields.h"
#include "Value.h"
#include "uDADataSource.h"
#include "uDAExceptions.h"
#include "uDAFields.h"
#include "uDAMemDataTable.h"

#include <QFlags>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class IDADataTableSavePoint;
class IjxDAMemDataTable;
class IjxDataTableLock;

// ---------------------------------------------------------------------------
// Errors

// Error codes of EDATableException.
enum : int {
    jxdaeDuplicateKey = 2,  // "Pokus o vložení duplicitního záznamu."
    jxdaeRequiredValue = 3, // a required field has no value
    jxdaeSavePoint = 4,     // save point creation and roll-back
};

class EDATableException : public EDAException {
public:
    EDATableException(const QString &AMessage, int AErrorCode, TDADataTable *ADataTable = nullptr,
                      TDAField *AField = nullptr);
    // The message is AMsgFmt formatted with AArgs (%s, %d ...).
    static EDATableException CreateFmt(QStringView AMsgFmt, const std::vector<Value> &AArgs, int AErrorCode,
                                       TDADataTable *ADataTable = nullptr, TDAField *AField = nullptr);

    int ErrorCode() const noexcept { return FErrorCode; }
    TDADataTable *DataTable() const { return FDataTable.data(); }
    TDAField *Field() const noexcept { return FField; }

    // Takes over the message of ASource and, from another EDATableException,
    // its error code (not its table or field).
    void Assign(const Exception &ASource);

private:
    int FErrorCode;
    QPointer<TDADataTable> FDataTable;
    TDAField *FField;
};

// ---------------------------------------------------------------------------
// Shared types

// One field of a row by name, and a whole row.
struct TTableField {
    QString FieldName;
    ::Value Value;
};
using TTableRecord = std::vector<TTableField>;

using TPostedProcedure = std::function<void(TDADataTable *)>;

enum TDAMemDataTablePostedOption {
    dtpoIncludeDetails = 1,    // also post the pending rows of the detail tables, recursively
    dtpoIncludeClones = 2,     // also post the pending rows of the clone family
    dtpoDoNotUpdateRecord = 4, // do not ask the controls for their pending values first
};
Q_DECLARE_FLAGS(TDAMemDataTablePostedOptions, TDAMemDataTablePostedOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDAMemDataTablePostedOptions)

enum TDADataTableSavePointOption {
    dtsoDetails = 1, // one save point per detail table as well
};
Q_DECLARE_FLAGS(TDADataTableSavePointOptions, TDADataTableSavePointOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDADataTableSavePointOptions)

// Options of LockDataTable.
enum : int {
    jxdlCloneFamily = 1,  // also lock the table's clone source and clones, transitively
    jxdlRestoreRecNo = 2, // put the record numbers back on release
};

// Sets of tables for the table-set stream operations.
using TDADataSetArray = std::vector<std::shared_ptr<IjxDAMemDataTable>>;
using TDADataTableArray = std::vector<TDADataTable *>;

// ---------------------------------------------------------------------------
// Locks and save points

// While the last reference lives, the locked tables have their controls
// disabled; releasing it enables them again (and restores record numbers).
class IjxDataTableLock {
public:
    virtual ~IjxDataTableLock() = default;
};

class TJxDataTableLock final : public IjxDataTableLock {
public:
    explicit TJxDataTableLock(int AOptions);
    ~TJxDataTableLock() override; // never throws; skips destroyed tables
    TJxDataTableLock(const TJxDataTableLock &) = delete;
    TJxDataTableLock &operator=(const TJxDataTableLock &) = delete;

    // Adds ATable (once) and, recursively, its detail tables.
    void Lock(TDADataTable *ATable);

private:
    struct TEntry {
        QPointer<TDADataTable> Table;
        int RecNo; // -1: nothing to restore
    };
    int FOptions;
    std::vector<TEntry> FEntries;
};

// A copy of a table's change log (and of its detail tables' logs) that the
// table can later be rolled back to.
class IDADataTableSavePoint {
public:
    virtual ~IDADataTableSavePoint() = default;
    virtual QString GetLogicalName() const = 0;
    virtual bool IsEqual(const std::shared_ptr<IDADataTableSavePoint> &AOther) const = 0;
};

class TJxDADataTableSavePoint final : public IDADataTableSavePoint {
public:
    // EDATableException code 4 when the table (or a detail, with dtsoDetails)
    // is not active or does not log changes.
    TJxDADataTableSavePoint(TDADataTable *ADataTable, TDADataTableSavePointOptions AOptions);

    QString GetLogicalName() const override { return FLogicalName; }
    bool IsEqual(const std::shared_ptr<IDADataTableSavePoint> &AOther) const override;

    // The copied log; nullptr when the log was empty.
    const IDADelta *Delta() const { return FDelta.get(); }
    const std::vector<std::shared_ptr<IDADataTableSavePoint>> &Details() const { return FDetails; }

private:
    QString FLogicalName;
    std::shared_ptr<IDADelta> FDelta;
    std::vector<std::shared_ptr<IDADataTableSavePoint>> FDetails;
};

// ---------------------------------------------------------------------------
// Shared table events and delete-after-cancel

// The multicast list for the tables' notify events: lets several handlers
// share the assignable handler slot of a table event.
class TJxDataTableEventList : public TJxEventList<TDADataTableNotifyEvent, TJxDataTableEventList> {
public:
    explicit TJxDataTableEventList(const void *AOwner);
    TDADataTableNotifyEvent GetDispatchEvent() override;
    // Calls every attached handler with ATable.
    void Execute(TDADataTable *ATable);
};

// Deletes the row ARecID when its edit is cancelled, unless the change log
// holds a change for it; used for a row that was posted behind the user's
// back and put into edit again. Owned by the table; frees itself after the
// first cancel or close of the table. Handlers assigned to the table's events
// before keep running.
class TJxDeleteRecordAfterCancel : public QObject {
    Q_OBJECT
public:
    TJxDeleteRecordAfterCancel(TDADataTable *ADataTable, int ARecID);
    ~TJxDeleteRecordAfterCancel() override;

    TDADataTable *DataTable() const { return FDataTable.data(); }
    int RecID() const noexcept { return FRecID; }

private:
    void DataTableAfterCancel(TDADataTable *ADataTable);
    void DataTableAfterClose(TDADataTable *ADataTable);

    QPointer<TDADataTable> FDataTable;
    const void *FEventOwner; // the table, as the owner of the event lists
    int FRecID;
};

// ---------------------------------------------------------------------------
// Routines (any platform table first)

// Options: jxdlCloneFamily, jxdlRestoreRecNo.
std::shared_ptr<IjxDataTableLock> LockDataTable(TDADataTable *ATable, int AOptions);
// A pending edit takes over the controls' values and is posted when
// modified, cancelled otherwise. Platform error when the table is closed.
void DataTableCheckBrowseMode(TDADataTable *ATable);
// The first required data field of the row in edit or insert that is null or
// shows an empty text (read-only fields and those in AIgnoreFields skipped);
// with ARecurseDetails the detail tables are searched when none is found.
// AFocus sends the field's control the focus, ARaise raises code 3,
// AShowMessage shows the message instead.
TDAField *CheckRequiredFields(TDADataTable *ATable, bool ARecurseDetails, bool ARaise, bool AShowMessage,
                              bool AFocus, const std::vector<TDAField *> &AIgnoreFields = {});
TTableRecord GetTableRecord(TDADataTable *ATable);
// Deletes the rows the table shows (its master range through its filter).
void EmptyDataTable(TDADataTable *ATable, bool ALock);
// Runs AProc with AField writable. The read-only flag is put back afterwards,
// also when AProc fails; the data links see nothing of the two switches.
void RunWithFieldWritable(TDADataTable *ATable, TDAField *AField, const std::function<void()> &AProc);
// A reference-counted clone of the table on its first row, filtered by
// AFilter when it is not empty.
std::shared_ptr<IjxDAMemDataTable> OpenFilteredClone(TDADataTable *ATable, const QString &AFilter);
// A clone showing the rows whose fields hold the values (null: IS NULL).
std::shared_ptr<IjxDAMemDataTable> BuildFieldValueFilter(TDADataTable *ATable, const QStringList &AFieldNames,
                                                         const std::vector<Value> &AValues);
// The same with the key values as one value or an array.
std::shared_ptr<IjxDAMemDataTable> OpenKeyValueClone(TDADataTable *ATable, const QStringList &AFieldNames,
                                                     const Value &AKeyValues);
std::vector<TDAField *> GetFieldsByList(TDADataTable *ATable, const QString &AFieldList);
std::vector<TDAField *> GetFieldsByNames(TDADataTable *ATable, const QStringList &AFieldNames);
std::vector<Value> GetFieldValueArray(TDADataTable *ATable, const QStringList &AFieldNames);
// The value of the only field of the list, or an array of the values.
Value GetFieldValues(TDADataTable *ATable, const QString &AFieldList);
bool LocateByFields(TDADataTable *ATable, const QStringList &AFieldNames, const std::vector<Value> &AValues,
                    TLocateOptions AOptions = {});
bool LocateByFieldNames(TDADataTable *ATable, const QStringList &AFieldNames, const Value &AKeyValues,
                        TLocateOptions AOptions = {});
void SortDataTable(TDADataTable *ATable, const QStringList &AFieldNames, TDASortDirection ADirection);
// Appends a row with value i in the field at position i and posts it.
void AppendRecordValues(TDADataTable *ATable, const std::vector<Value> &AValues);
void AppendTableRecord(TDADataTable *ATable, const TTableRecord &ARecord);
std::shared_ptr<IDADataTableSavePoint> CreateSavePoint(TDADataTable *ATable,
                                                       TDADataTableSavePointOptions AOptions = {});
void RollbackToSavePoint(TDADataTable *ATable, const std::shared_ptr<IDADataTableSavePoint> &ASavePoint);
TIndexDef *GetActiveIndex(const TDADataTable *ATable);
QString GetRealUsedIndexNames(const TDADataTable *ATable);
// A primary, unique index AIndexName over the primary-key fields, made the
// current index; nothing without key fields.
void SetPrimaryIndex(TDADataTable *ATable, const QString &AIndexName);
TDAField *AddField(TDADataTable *ATable, const QString &AFieldName, TDADataType ADataType, int ASize);
void SortByIndex(TDADataTable *ATable, bool AConditional);
// The largest value of an integer field over all rows of the table (0 for
// none), whatever the table's order, filter, master row or position.
qint64 GetMaxFieldValue(TDADataTable *ATable, const QString &AFieldName);
// Runs AProc with the pending rows posted, then puts the tables back into
// the edit or insert they were in, with the same values and no trace in the
// change log. ADataRestoredProc runs once per restored table.
void ProcessPostedProcedure(TDADataTable *ATable, const TPostedProcedure &AProc,
                            TDAMemDataTablePostedOptions AOptions, const TPostedProcedure &ADataRestoredProc = {});
QString GetDAFieldName(const TDAField *AField);
void SetDAFieldName(TDAField *AField, const QString &AName);
// Alignment, display label, width, format, edit mask, edit format, visible,
// read-only, required, in-primary-key, tag and the custom attributes.
void AssignFieldDisplayProps(TDAField *ADest, const TDAField *ASource);
TDADataTable *GetDataSourceTable(const TDADataSource *ADataSource);
// Fills the empty published TDAField references of AComponent whose names
// begin with APrefix (letter case counts) with the field of the collection
// named by the rest of the name. An empty prefix binds nothing.
void BindRttiFields(TDAFieldCollection *AFields, const TRtlInstance &AComponent, const QString &APrefix);
template <class T>
void BindRttiFields(TDAFieldCollection *AFields, T *AComponent, const QString &APrefix)
{
    BindRttiFields(AFields, RtlInstanceOf(AComponent), APrefix);
}
// Fills the empty published TJxDAMemDataTable and TDADataSource references
// of AComponent with the direct child of AOwner of that class whose object
// name is the reference's name (letter case counts); a reference without
// such a child stays empty.
void BindRttiComponents(QObject *AOwner, const TRtlInstance &AComponent);

// The per-table record of a posted procedure.
struct TTableStateItem {
    QPointer<TDADataTable> Table;
    bool DetectPKDuplicates = false;
    int RecID = 0;
    TTableRecord Record;      // the pending row
    TTableRecord PriorRecord; // the stored row before the pending edit (edit only)
    bool LogChanges = true;
    std::shared_ptr<IjxDataTableLock> Lock;
    TDADataTableNotifyEvent BeforePost;
    TDADataTableNotifyEvent AfterPost;
    bool Modified = false;
    bool IsInsert = false;
};

// ---------------------------------------------------------------------------
// The table interface of reference-counted clones

class IjxDAMemDataTable {
public:
    virtual ~IjxDAMemDataTable() = default;

    virtual TDADataTable *GetDataTable() = 0;
    virtual QString GetFilter() const = 0;
    virtual bool GetFiltered() const = 0;
    virtual void SetFilter(const QString &AFilter) = 0;
    virtual void SetFiltered(bool AFiltered) = 0;
    virtual bool GetLogChanges() const = 0;
    virtual void SetLogChanges(bool ALogChanges) = 0;
    virtual QString GetIndexFieldNames() const = 0;
    virtual void SetIndexFieldNames(const QString &AFieldNames) = 0;
    virtual TDADataSource *GetMasterSource() const = 0;
    virtual void SetMasterSource(TDADataSource *ASource) = 0;
    virtual QString GetMasterFields() const = 0;
    virtual void SetMasterFields(const QString &AFields) = 0;
    virtual QString GetDetailFields() const = 0;
    virtual void SetDetailFields(const QString &AFields) = 0;

    virtual void SortByIndex(bool AConditional) = 0;
    virtual bool LocateByFields(const QStringList &AFieldNames, const std::vector<Value> &AValues,
                                TLocateOptions AOptions = {}) = 0;
    virtual bool LocateByFieldNames(const QStringList &AFieldNames, const Value &AKeyValues,
                                    TLocateOptions AOptions = {}) = 0;
    virtual std::shared_ptr<IjxDataTableLock> LockDataTable(int AOptions) = 0;
    virtual std::shared_ptr<IjxDAMemDataTable> OpenFilteredClone(const QString &AFilter) = 0;
    virtual std::shared_ptr<IjxDAMemDataTable> BuildFieldValueFilter(const QStringList &AFieldNames,
                                                                     const std::vector<Value> &AValues) = 0;
    virtual std::shared_ptr<IjxDAMemDataTable> OpenKeyValueClone(const QStringList &AFieldNames,
                                                                 const Value &AKeyValues) = 0;
    virtual std::vector<TDAField *> GetFieldsByList(const QString &AFieldList) = 0;
    virtual std::vector<TDAField *> GetFieldsByNames(const QStringList &AFieldNames) = 0;
    virtual TTableRecord GetTableRecord() = 0;
    virtual std::vector<Value> GetFieldValueArray(const QStringList &AFieldNames) = 0;
    virtual Value GetFieldValues(const QString &AFieldList) = 0;
    virtual void RunWithFieldWritable(TDAField *AField, const std::function<void()> &AProc) = 0;
    virtual void AppendRecordValues(const std::vector<Value> &AValues) = 0;
    virtual void AppendTableRecord(const TTableRecord &ARecord) = 0;
    virtual std::shared_ptr<IDADataTableSavePoint> CreateSavePoint(TDADataTableSavePointOptions AOptions) = 0;
    virtual void RollbackToSavePoint(const std::shared_ptr<IDADataTableSavePoint> &ASavePoint) = 0;
};

// The interface over a platform table class, forwarding to the table and the
// routines; also the table methods of the same names as the routines.
template <class TBase>
class TJxDAMemDataTableImpl : public TBase, public IjxDAMemDataTable {
public:
    using TBase::TBase;

    TDADataTable *GetDataTable() override { return this; }
    QString GetFilter() const override { return TBase::Filter(); }
    bool GetFiltered() const override { return TBase::Filtered(); }
    void SetFilter(const QString &AFilter) override { TBase::SetFilter(AFilter); }
    void SetFiltered(bool AFiltered) override { TBase::SetFiltered(AFiltered); }
    bool GetLogChanges() const override { return TBase::LogChanges(); }
    void SetLogChanges(bool ALogChanges) override { TBase::SetLogChanges(ALogChanges); }
    QString GetIndexFieldNames() const override { return TBase::IndexFieldNames(); }
    void SetIndexFieldNames(const QString &AFieldNames) override { TBase::SetIndexFieldNames(AFieldNames); }
    TDADataSource *GetMasterSource() const override { return TBase::MasterSource(); }
    void SetMasterSource(TDADataSource *ASource) override { TBase::SetMasterSource(ASource); }
    QString GetMasterFields() const override { return TBase::MasterFields(); }
    void SetMasterFields(const QString &AFields) override { TBase::SetMasterFields(AFields); }
    QString GetDetailFields() const override { return TBase::DetailFields(); }
    void SetDetailFields(const QString &AFields) override { TBase::SetDetailFields(AFields); }

    void SortByIndex(bool AConditional) override { ::SortByIndex(this, AConditional); }
    bool LocateByFields(const QStringList &AFieldNames, const std::vector<Value> &AValues,
                        TLocateOptions AOptions = {}) override
    {
        return ::LocateByFields(this, AFieldNames, AValues, AOptions);
    }
    bool LocateByFieldNames(const QStringList &AFieldNames, const Value &AKeyValues,
                            TLocateOptions AOptions = {}) override
    {
        return ::LocateByFieldNames(this, AFieldNames, AKeyValues, AOptions);
    }
    std::shared_ptr<IjxDataTableLock> LockDataTable(int AOptions) override { return ::LockDataTable(this, AOptions); }
    std::shared_ptr<IjxDAMemDataTable> OpenFilteredClone(const QString &AFilter) override
    {
        return ::OpenFilteredClone(this, AFilter);
    }
    std::shared_ptr<IjxDAMemDataTable> BuildFieldValueFilter(const QStringList &AFieldNames,
                                                             const std::vector<Value> &AValues) override
    {
        return ::BuildFieldValueFilter(this, AFieldNames, AValues);
    }
    std::shared_ptr<IjxDAMemDataTable> OpenKeyValueClone(const QStringList &AFieldNames, const Value &AKeyValues) override
    {
        return ::OpenKeyValueClone(this, AFieldNames, AKeyValues);
    }
    std::vector<TDAField *> GetFieldsByList(const QString &AFieldList) override
    {
        return ::GetFieldsByList(this, AFieldList);
    }
    std::vector<TDAField *> GetFieldsByNames(const QStringList &AFieldNames) override
    {
        return ::GetFieldsByNames(this, AFieldNames);
    }
    TTableRecord GetTableRecord() override { return ::GetTableRecord(this); }
    std::vector<Value> GetFieldValueArray(const QStringList &AFieldNames) override
    {
        return ::GetFieldValueArray(this, AFieldNames);
    }
    Value GetFieldValues(const QString &AFieldList) override { return ::GetFieldValues(this, AFieldList); }
    void RunWithFieldWritable(TDAField *AField, const std::function<void()> &AProc) override
    {
        ::RunWithFieldWritable(this, AField, AProc);
    }
    void AppendRecordValues(const std::vector<Value> &AValues) override { ::AppendRecordValues(this, AValues); }
    void AppendTableRecord(const TTableRecord &ARecord) override { ::AppendTableRecord(this, ARecord); }
    std::shared_ptr<IDADataTableSavePoint> CreateSavePoint(TDADataTableSavePointOptions AOptions) override
    {
        return ::CreateSavePoint(this, AOptions);
    }
    void RollbackToSavePoint(const std::shared_ptr<IDADataTableSavePoint> &ASavePoint) override
    {
        ::RollbackToSavePoint(this, ASavePoint);
    }

    TIndexDef *GetActiveIndex() const { return ::GetActiveIndex(this); }
    QString GetRealUsedIndexNames() const { return ::GetRealUsedIndexNames(this); }
    void SetPrimaryIndex(const QString &AIndexName) { ::SetPrimaryIndex(this, AIndexName); }
    TDAField *AddField(const QString &AFieldName, TDADataType ADataType, int ASize)
    {
        return ::AddField(this, AFieldName, ADataType, ASize);
    }
    void ProcessPostedProcedure(const TPostedProcedure &AProc, TDAMemDataTablePostedOptions AOptions,
                                const TPostedProcedure &ADataRestoredProc = {})
    {
        ::ProcessPostedProcedure(this, AProc, AOptions, ADataRestoredProc);
    }
    qint64 GetMaxFieldValue(const QString &AFieldName) { return ::GetMaxFieldValue(this, AFieldName); }
};

// ---------------------------------------------------------------------------
// The extended table

class TJxDAMemDataTable : public TJxDAMemDataTableImpl<TDAMemDataTable>, public IJxDataEventControl {
    Q_OBJECT
public:
    // The placeholder the dataset keeps for a calculated text field taken over
    // across a re-clone: its text is "-", its value unassigned, never null;
    // assigning text to it does nothing. The field's real text comes from its
    // get-text handler.
    class TJxAggregateField {
    public:
        TJxAggregateField(const QString &AFieldName, int ASize) : FFieldName(AFieldName), FSize(ASize) {}
        QString FieldName() const { return FFieldName; }
        int Size() const noexcept { return FSize; }
        TDAFieldKind FieldKind() const noexcept { return fkAggregate; }
        QString Text() const { return QStringLiteral("-"); }
        void SetText(const QString &) {}
        ::Value GetValue() const { return ::Value(); }
        bool IsNull() const noexcept { return false; }

    private:
        QString FFieldName;
        int FSize;
    };

    explicit TJxDAMemDataTable(QObject *AOwner = nullptr);
    ~TJxDAMemDataTable() override;

    // Create the "ixPrim" index when the table opens (default True).
    bool AutoSetPrimaryIndex() const noexcept { return FAutoSetPrimaryIndex; }
    void SetAutoSetPrimaryIndex(bool AValue);

    TDADataTableNotifyEvent OnMasterChanged() const { return FOnMasterChangedEvent; }
    void SetOnMasterChanged(const TDADataTableNotifyEvent &AHandler) { FOnMasterChangedEvent = AHandler; }

    // The index definition of the current index name; nullptr without one.
    TIndexDef *ActiveIndex() const { return GetActiveIndex(); }

    // Attaching to a source or detaching keeps the table's own filter, link
    // and indexes.
    void SetCloneSource(TDADataTable *ASource) override;
    // A re-clone from the same source keeps the table's own calculated text
    // fields that have a get-text handler.
    void CloneCursor(TDADataTable *ASource) override;
    // A post that fails for an empty required field raises code 3 naming it.
    void Post() override;
    // With no options, a current row that already matches is kept as it is.
    bool Locate(const QString &AKeyFields, const ::Value &AKeyValues, TLocateOptions AOptions = {}) override;
    void SetFilter(const QString &AFilter) override;
    void SetFiltered(bool AFiltered) override;

    TJxDataEventRecordList *SetPostponeDataEventList(TJxDataEventRecordList *AList) override;

    // Sends the data links a focus-control event for AField.
    void FocusControl(TDAField *AField);

    // The placeholders of the kept calculated text fields while the table is open.
    const std::vector<std::unique_ptr<TJxAggregateField>> &AggregateFields() const { return FAggregateFields; }

protected:
    void InternalOpen() override;
    void AfterOpenSetup() override;
    void InternalClose() override;
    void DoBeforePost() override;
    void CheckPrimaryKeyDuplicates() override;
    void DoCalcFields() override;
    bool CanModify() const override;
    void DataEvent(TDataEvent AEvent, const TDADataEventInfo &AInfo = TDADataEventInfo()) override;
    void DoMasterChanged() override;
    void NotifyFieldListChange() override;

private:
    using TInherited = TJxDAMemDataTableImpl<TDAMemDataTable>;

    void CopyIndexDefs(TDADataTable *ASource);
    void CascadeLinkValues();
    bool CurrentRowMatches(const QString &AKeyFields, const ::Value &AKeyValues);

    std::unique_ptr<TDAFieldCollection> FAggFields;
    bool FAutoSetPrimaryIndex = true;
    bool FCanCalcFields = true;
    TDADataTableNotifyEvent FOnMasterChangedEvent;

    bool FLocateSenderIsTable = false;
    TJxDataEventRecordList *FPostponeDataEventList = nullptr;
    bool FFilterChangeLocked = false;
    std::vector<std::unique_ptr<TJxAggregateField>> FAggregateFields;
};

// The classes of published table and data-source references (data modules
// bind them by name, BindRttiComponents).
RTL_DECLARE_CLASS(TJxDAMemDataTable, QObject)
RTL_DECLARE_CLASS(TDADataSource, QObject)

// Tables whose lifetime is governed by their std::shared_ptr references; they
// have no owner.
class TInterfacedDataTable : public TJxDAMemDataTableImpl<TDAMemDataTable> {
    Q_OBJECT
public:
    TInterfacedDataTable() : TJxDAMemDataTableImpl<TDAMemDataTable>(nullptr) {}
};

class TInterfacedJxDataTable : public TJxDAMemDataTable {
    Q_OBJECT
public:
    TInterfacedJxDataTable() : TJxDAMemDataTable(nullptr) {}
};
