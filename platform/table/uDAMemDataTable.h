#pragma once
// The in-memory table platform.
//
// TDADataTable is a table and its cursor in one object: fields, typed column
// storage shared with its clones, the current row and its edit buffer,
// indexes and order, filters, master/detail links, the change log, events,
// calculated fields, batch loading and business rules. TDAMemDataTable is the
// concrete table that the program creates.
//
// A table is a QObject: its owner frees it, and its objectName is the name
// used in messages. A table without an owner lives in a std::shared_ptr.
//
// Rows: a table and its clones share one row store. Each cursor (table or
// clone) keeps its own visible rows (master range, filter, order), position,
// state and LogChanges switch. RecNo is 1-based among the visible rows.

#include "RtlMethod.h"
#include "RtlScope.h"
#include "uDADelta.h"
#include "uDAExceptions.h"
#include "uDAFields.h"
#include "uDATypes.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QIODevice;
class TDADataSource;
class TDADataTable;
class TDADataTableRules;
class TDABatch;
struct TDATablePrivate;

using TDADataTableNotifyEvent = TMethod<void(TDADataTable *)>;
using TDAFilterRecordEvent = TMethod<void(TDADataTable *, bool &)>;

// One table event: an assignable handler that runs first, then the handlers
// attached by token, in attach order.
class TDADataTableEvent {
public:
    TDADataTableNotifyEvent Handler;

    int Attach(const TDADataTableNotifyEvent &handler); // returns the token (> 0)
    void Detach(int token);
    bool Assigned() const { return Handler.Assigned() || !m_list.empty(); }
    void Call(TDADataTable *table) const;

private:
    std::vector<std::pair<int, TDADataTableNotifyEvent>> m_list;
    int m_nextToken = 1;
};

// An index definition: a name, ";"-separated fields, options and the lists of
// its case-insensitive and descending fields. With ixCaseInsensitive or
// ixDescending and no list, the option covers every field.
class TIndexDef {
public:
    QString Name;
    QString Fields;
    TIndexOptions Options;
    QString CaseInsFields;
    QString DescFields;
};

class TIndexDefs {
public:
    int Count() const { return int(m_items.size()); }
    TIndexDef *Items(int index) const; // EListError out of range
    TIndexDef *Add(const QString &name, const QString &fields, TIndexOptions options = {});
    TIndexDef *Find(const QString &name) const; // ignores case
    int IndexOf(const QString &name) const;
    void Delete(int index);
    void Clear() { m_items.clear(); }
    void Assign(const TIndexDefs &source);

private:
    std::vector<std::unique_ptr<TIndexDef>> m_items;
};

// Which rows a lookup covers: the visible rows, the master range without the
// filter, or every live row of the store.
enum TDARowScope { rsVisible, rsMasterRange, rsAllRows };

class TDADataTable : public QObject {
    Q_OBJECT
public:
    explicit TDADataTable(QObject *owner = nullptr);
    ~TDADataTable() override;

    QString Name() const { return objectName(); }
    QString LogicalName() const;
    void SetLogicalName(const QString &name);

    // --- fields and parameters (fields change only while closed) ---------
    TDAFieldCollection &Fields();
    const TDAFieldCollection &Fields() const;
    int FieldCount() const;
    TDAField *Field(int index) const; // EListError "List index out of bounds (%d)"
    TDAField *FindField(const QString &name) const;
    TDAField *FieldByName(const QString &name) const; // EDatabaseError "Field '%s' not found"
    TDAParamCollection &Params();

    // --- state and navigation ---------------------------------------------
    bool Active() const;
    void SetActive(bool active);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const;
    bool Editing() const; // edit or insert
    bool Modified() const;
    // Sets the modified flag of a pending edit or insert; no effect in browse.
    void SetModified(bool modified);
    bool IsEmpty() const;
    int RecordCount() const;
    int RecNo() const; // 1-based; -1 while inserting; 0 when empty
    void SetRecNo(int recNo);
    bool Bof() const;
    bool Eof() const;
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);

    // --- editing ------------------------------------------------------------
    void Insert(); // a new row before the current one
    void Append(); // a new row at the end
    void Edit();
    virtual void Post();
    void Cancel();
    void Delete();
    // Posts a pending edit when modified, cancels it otherwise.
    void CheckBrowseMode();
    // Asks the data links to write their pending values.
    void UpdateRecord();
    bool ReadOnly() const;
    void SetReadOnly(bool readOnly);
    bool DetectPKDuplicates() const;
    void SetDetectPKDuplicates(bool detect);

    // --- locate -------------------------------------------------------------
    // keyFields: names separated by ";" ("RecID" in any case is the row's
    // RecID). keyValues: one value, or an array with one value per field.
    // Moves to the first matching visible row.
    virtual bool Locate(const QString &keyFields, const Value &keyValues, TLocateOptions options = {});

    // --- filter -------------------------------------------------------------
    // "name = literal" and "name IS NULL" joined by AND, with parentheses;
    // names bare or [bracketed]; literals '...' or "..." (the quote doubled
    // inside) or invariant numbers. Compiled when set; a bad filter raises
    // and leaves the old one in place.
    QString Filter() const;
    virtual void SetFilter(const QString &filter);
    bool Filtered() const;
    virtual void SetFiltered(bool filtered);
    TFilterOptions FilterOptions() const;
    void SetFilterOptions(TFilterOptions options);
    TDAFilterRecordEvent OnFilterRecord() const;
    void SetOnFilterRecord(const TDAFilterRecordEvent &handler);

    // --- order --------------------------------------------------------------
    TIndexDefs &IndexDefs();
    const TIndexDefs &IndexDefs() const;
    QString IndexName() const;
    void SetIndexName(const QString &name); // EDatabaseError "Index '%s' not found"
    QString IndexFieldNames() const;
    void SetIndexFieldNames(const QString &fieldNames);
    void Sort(const QStringList &fieldNames, const std::vector<TDASortDirection> &directions);
    // Call after changing an index definition in place.
    void ReorderRows();

    // --- master/detail --------------------------------------------------------
    TDADataSource *MasterSource() const;
    void SetMasterSource(TDADataSource *source);
    QString MasterFields() const;
    void SetMasterFields(const QString &fields);
    QString DetailFields() const;
    void SetDetailFields(const QString &fields);
    TDADataTable *MasterTable() const;
    // The tables linked to this one as details, in link order.
    QList<TDADataTable *> GetDetailDataTables() const;

    // --- clones ---------------------------------------------------------------
    TDADataTable *CloneSource() const;
    virtual void SetCloneSource(TDADataTable *source);
    // Shares source's rows and log; copies its fields, filter, filter
    // handler, master link and indexes; opens when the source is open.
    virtual void CloneCursor(TDADataTable *source);
    QList<TDADataTable *> GetClonedTables() const;
    bool UsesClonedCursor() const { return CloneSource() != nullptr; }

    // --- change log -----------------------------------------------------------
    bool LogChanges() const;
    void SetLogChanges(bool log);
    IDADelta *GetDelta() const; // nullptr while closed
    // Undoes a logged change: removes an inserted row, restores an update's
    // old values, revives a deleted row in its place; the change leaves the log.
    void CancelUpdateChange(TDADeltaChange *change);
    // Empties the log and keeps the values.
    void MergeDelta();
    // Counts every post, delete, undo and batch through any cursor of the store.
    quint64 ChangeStamp() const;

    // --- RecIDs -----------------------------------------------------------------
    int GetRowRecIDValue() const;     // the current row's RecID; 0 for a new row
    int GetCurrentRecIdValue() const; // the RecID the next new row takes
    void SetCurrentRecIdValue(int recId);

    // --- controls and handlers --------------------------------------------------
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const;
    void DisableEventHandlers(); // also silences the rules notifications
    void EnableEventHandlers();
    bool EventHandlersDisabled() const;
    void DisableUserEventHandlers();
    void EnableUserEventHandlers();
    bool UserEventHandlersDisabled() const;

    TDADataTableEvent &BeforeOpen();
    TDADataTableEvent &AfterOpen();
    TDADataTableEvent &BeforeClose();
    TDADataTableEvent &AfterClose();
    TDADataTableEvent &BeforeInsert();
    TDADataTableEvent &AfterInsert();
    TDADataTableEvent &BeforeEdit();
    TDADataTableEvent &AfterEdit();
    TDADataTableEvent &BeforePost();
    TDADataTableEvent &AfterPost();
    TDADataTableEvent &BeforeCancel();
    TDADataTableEvent &AfterCancel();
    TDADataTableEvent &BeforeDelete();
    TDADataTableEvent &AfterDelete();
    TDADataTableEvent &BeforeScroll();
    TDADataTableEvent &AfterScroll();
    TDADataTableEvent &OnNewRecord();

    TDADataTableNotifyEvent OnCalcFields() const;
    void SetOnCalcFields(const TDADataTableNotifyEvent &handler);
    // Drops every cached calculated value.
    void InvalidateCalcFields();

    // --- business rules -----------------------------------------------------------
    QString BusinessRulesID() const;
    void SetBusinessRulesID(const QString &id); // EDAException "Invalid BusinessRulesID "%s""
    TDADataTableRules *BusinessRules() const;
    // The table itself when it implements I, else its rules object, else
    // nullptr (defined in uDATableRules.h).
    template <typename I>
    I *QueryInterface();

    // --- streaming support ----------------------------------------------------------
    TDAStreamingOptions StreamingOptions() const;
    void SetStreamingOptions(TDAStreamingOptions options);

    // --- lookups for the layers above -------------------------------------------------
    // RecIDs of the rows in scope whose fields hold the values (same-value
    // equality), in visible order for rsVisible, else in natural order.
    QList<int> FindRecIDs(const QList<TDAField *> &fields, const std::vector<Value> &values,
                          TDARowScope scope = rsVisible) const;
    QList<int> RecIDs(TDARowScope scope = rsVisible) const;
    // Bytes held by the row store (shared with the clones).
    size_t MemoryUsage() const;

protected:
    // Steps that extended tables override; each runs at the point named.
    virtual void InternalOpen();   // Open: builds or joins the row store, order, filter, link
    virtual void AfterOpenSetup(); // Open: after the table became active, before AfterOpen
    virtual void InternalClose();  // Close: drops the cursor (and the store when it owns it)
    // Post, after the update-record event: the duplicate check (with
    // DetectPKDuplicates), the before-post handlers, the rules.
    virtual void DoBeforePost();
    // Raises EDAException "Primary key violation is detected" when another
    // live row holds the current row's primary-key values.
    virtual void CheckPrimaryKeyDuplicates();
    // Insert/Append: default values, then the link values, then OnNewRecord.
    virtual void DoNewRecord();
    // Runs OnCalcFields for the row being calculated.
    virtual void DoCalcFields();
    virtual bool CanModify() const;
    // Every data event goes through here; the base sends it to the data
    // links unless controls are disabled.
    virtual void DataEvent(TDataEvent event, const TDADataEventInfo &info = TDADataEventInfo());
    // The master's current row changed: the base rebuilds the detail rows.
    virtual void DoMasterChanged();
    // Tells the data links that the field list changed.
    virtual void NotifyFieldListChange();

    int ControlsDisabledCount() const;
    void SetControlsDisabledCount(int count);
    void CallEvent(TDADataTableEvent &event)
    {
        if (event.Assigned()) // most events have no handler
            CallAssignedEvent(event);
    }

private:
    void CallAssignedEvent(TDADataTableEvent &event);

    friend class TDAField;
    friend class TDAFieldCollection;
    friend class TDADataSource;
    friend class TDABatch;
    friend class TDARowReadGuard;
    friend struct TDATablePrivate;

    std::unique_ptr<TDATablePrivate> d;
};

// The concrete in-memory table.
class TDAMemDataTable : public TDADataTable {
    Q_OBJECT
public:
    explicit TDAMemDataTable(QObject *owner = nullptr) : TDADataTable(owner) {}
};

// Points field reads of a table at one row, without moving the cursor and
// without any event. The row is a visible position, or a RecID through
// ByRecID. Nested guards restore the previous target.
class TDARowReadGuard {
public:
    TDARowReadGuard(TDADataTable &table, int visibleRow);
    static TDARowReadGuard ByRecID(TDADataTable &table, int recId); // EDAException "Couldn't find record #%s"
    TDARowReadGuard(TDARowReadGuard &&other) noexcept;
    ~TDARowReadGuard();
    TDARowReadGuard(const TDARowReadGuard &) = delete;
    TDARowReadGuard &operator=(const TDARowReadGuard &) = delete;
    TDARowReadGuard &operator=(TDARowReadGuard &&) = delete;

private:
    TDARowReadGuard(TDADataTable &table, int slot, bool bySlot);
    TDADataTable *m_table;
    int m_prevSlot;
    bool m_prevActive;
    bool m_prevEdit;
};

// Loads rows straight into the columns, after the existing rows. Commit gives
// the rows RecIDs, updates the indexes once and sends one dataset change,
// with no handlers and no logging; Abort, or destruction without Commit,
// drops the batch. Fields are addressed by their position in the collection
// and must be data fields; values are kept as given (no Size truncation).
class TDABatch {
public:
    explicit TDABatch(TDADataTable &table); // the table must be open and browsing
    ~TDABatch();
    TDABatch(const TDABatch &) = delete;
    TDABatch &operator=(const TDABatch &) = delete;

    void Reserve(int rows);
    void AddRow(); // a new row, every cell null
    int RowCount() const;
    void SetNull(int field);
    void SetEmpty(int field); // datUnknown and datCursor: a non-null cell without data
    void SetValue(int field, const Value &v); // converted to the field's type
    void SetInt(int field, int64_t v);
    void SetUInt64(int field, uint64_t v);
    void SetDouble(int field, double v); // datFloat, datDateTime (raw day count)
    void SetSingle(int field, float v);
    void SetCurrencyScaled(int field, int64_t v);
    void SetBool(int field, bool v);
    void SetString(int field, QString v);
    void SetBytes(int field, QByteArray v);
    void SetDecimal(int field, const TDecimal16 &v);
    // A whole row: one value per data field, in collection order.
    void AppendRow(const std::vector<Value> &values);

    void Commit();
    void Abort() noexcept;

private:
    class TDAColumn *Column(int field) const;
    int Slot() const { return m_firstSlot + m_rows - 1; }
    void Truncate(int count) noexcept;
    TDADataTable *m_table;
    std::vector<class TDAColumn *> m_columns; // by field position; nullptr for fields without data
    int m_firstSlot;
    int m_rows = 0;
    bool m_open = true;
};

// Scoped counters and switches.
class TDAControlsGuard {
public:
    explicit TDAControlsGuard(TDADataTable &t) : m_t(&t) { t.DisableControls(); }
    ~TDAControlsGuard();
    TDAControlsGuard(const TDAControlsGuard &) = delete;
    TDAControlsGuard &operator=(const TDAControlsGuard &) = delete;

private:
    TDADataTable *m_t;
};

class TDAEventHandlersGuard {
public:
    explicit TDAEventHandlersGuard(TDADataTable &t) : m_t(&t) { t.DisableEventHandlers(); }
    ~TDAEventHandlersGuard() { m_t->EnableEventHandlers(); }
    TDAEventHandlersGuard(const TDAEventHandlersGuard &) = delete;
    TDAEventHandlersGuard &operator=(const TDAEventHandlersGuard &) = delete;

private:
    TDADataTable *m_t;
};

class TDAUserEventHandlersGuard {
public:
    explicit TDAUserEventHandlersGuard(TDADataTable &t) : m_t(&t) { t.DisableUserEventHandlers(); }
    ~TDAUserEventHandlersGuard() { m_t->EnableUserEventHandlers(); }
    TDAUserEventHandlersGuard(const TDAUserEventHandlersGuard &) = delete;
    TDAUserEventHandlersGuard &operator=(const TDAUserEventHandlersGuard &) = delete;

private:
    TDADataTable *m_t;
};

// LogChanges set for a scope and put back when it ends.
class TDALogChangesGuard {
public:
    TDALogChangesGuard(TDADataTable &t, bool log) : m_t(&t), m_saved(t.LogChanges()) { t.SetLogChanges(log); }
    ~TDALogChangesGuard() { m_t->SetLogChanges(m_saved); }
    TDALogChangesGuard(const TDALogChangesGuard &) = delete;
    TDALogChangesGuard &operator=(const TDALogChangesGuard &) = delete;

private:
    TDADataTable *m_t;
    bool m_saved;
};

// An insert or edit made in a scope: when the scope ends by an exception
// while the table is still editing, the edit is cancelled, so that a failed
// step leaves no half-filled row (the error goes on; one of Cancel is
// dropped).
class TDAEditGuard {
public:
    explicit TDAEditGuard(TDADataTable &t) : m_guard(TCancel{&t}) {}
    TDAEditGuard(const TDAEditGuard &) = delete;
    TDAEditGuard &operator=(const TDAEditGuard &) = delete;

private:
    // Cancels the edit of a table that is still editing.
    struct TCancel {
        TDADataTable *Table;
        void operator()() const;
    };
    TScopeFailure<TCancel> m_guard;
};

// While a table is streamed: with soDisableEventsWhileStreaming its event
// handlers are off, with soDisableFiltering its filter is off.
class TDAStreamingGuard {
public:
    explicit TDAStreamingGuard(TDADataTable &t);
    ~TDAStreamingGuard();
    TDAStreamingGuard(const TDAStreamingGuard &) = delete;
    TDAStreamingGuard &operator=(const TDAStreamingGuard &) = delete;

private:
    TDADataTable *m_t;
    bool m_events = false;
    bool m_filter = false;
};
