#pragma once
// Internal state of TDADataTable (not part of the public API).

#include "uDADataSource.h"
#include "uDAMemDataTable.h"
#include "uDATableRules.h"
#include "uDATableStore.h"

#include "RtlScope.h"

#include <QPointer>
#include <QVarLengthArray>
#include <functional>
#include <optional>

struct TDASortKey {
    int Column;
    bool Desc;
    bool CaseInsensitive;
};

struct TDAFilterTerm {
    TDAField *Field = nullptr;
    bool IsNullTest = false;
    Value Literal; // converted to the field's type
};

struct TDACalcEntry {
    uint32_t Version = 0; // store version + 1; 0 = empty
    uint32_t Epoch = 0;
    std::vector<Value> Values;
};

struct TDATablePrivate {
    explicit TDATablePrivate(TDADataTable *table) : q(table), Fields(table) { Fields.m_private = this; }

    TDADataTable *q;
    TDAFieldCollection Fields;
    TDAParamCollection Params;
    QString LogicalName;

    // store and cursor
    std::shared_ptr<TDARowStore> Store;
    TDataSetState State = dsInactive;
    TDASlotSequence Visible;
    std::vector<int> SpareRows; // room for RebuildVisible
    int CurPos = -1;
    int CurSlot = -1;
    bool BofFlag = true;
    bool EofFlag = true;

    // edit buffer (one entry per store column)
    std::vector<Value> EditBuf;
    std::vector<uint8_t> Assigned;
    std::vector<int> AssignedList; // the columns set in Assigned
    bool ModifiedFlag = false;
    int InsertBefore = -1; // slot the new row goes before; -1 = at the end
    std::vector<Value> EditCalc;
    bool EditCalcValid = false;

    // read target of a TDARowReadGuard
    bool ReadOverride = false;
    int ReadSlot = -1;
    bool ReadEdit = false;

    // calculated fields
    std::vector<TDAField *> CalcFields;
    std::vector<TDACalcEntry> CalcCache; // by slot
    uint32_t Epoch = 1;
    std::vector<Value> *CalcTarget = nullptr;
    TDADataTableNotifyEvent OnCalcFields;

    // order
    TIndexDefs IndexDefs;
    QString IndexName;
    QString IndexFieldNames;
    QStringList SortFields;
    std::vector<TDASortDirection> SortDirs;
    std::vector<TDASortKey> SortKeys;

    // filter
    QString FilterText;
    bool FilteredFlag = false;
    TFilterOptions FilterOpts;
    std::vector<TDAFilterTerm> FilterTerms;
    TDAFilterRecordEvent OnFilterRecord;

    // master/detail
    QPointer<TDADataSource> MasterSource;
    QString MasterFieldsText;
    QString DetailFieldsText;
    QStringList MasterFieldNames; // MasterFieldsText split, while linked
    std::vector<int> DetailColumns;
    std::vector<Value> MasterKey;
    bool MasterKeyValid = false;
    bool HasLink = false;
    std::vector<QPointer<TDADataTable>> Details;
    std::vector<TDADataSource *> DataSources;

    // clones
    QPointer<TDADataTable> CloneSourceTable;
    std::vector<TDADataTable *> Clones;

    // switches
    bool LogChangesFlag = true;
    bool ReadOnlyFlag = false;
    bool DetectPK = false;
    int ControlsDisabled = 0;
    bool PendingChange = false;
    int DisabledStartSlot = -1;
    int EventsDisabled = 0;
    int UserEventsDisabled = 0;
    TDAStreamingOptions StreamingOpts;
    bool InDestructor = false;

    // events
    TDADataTableEvent EvBeforeOpen, EvAfterOpen, EvBeforeClose, EvAfterClose, EvBeforeInsert, EvAfterInsert,
        EvBeforeEdit, EvAfterEdit, EvBeforePost, EvAfterPost, EvBeforeCancel, EvAfterCancel, EvBeforeDelete,
        EvAfterDelete, EvBeforeScroll, EvAfterScroll, EvOnNewRecord;

    // the key field lists Locate parsed last (fields do not change while
    // open), the newest first
    struct TLocateKeys {
        QString Text;
        std::vector<TDAField *> Fields; // nullptr for RecID
        bool RecId = false;
    };
    std::vector<TLocateKeys> LocateKeys;
    const TLocateKeys &ParsedLocateKeys(const QString &keyFields);

    // rules
    QString RulesId;
    std::unique_ptr<TDADataTableRules> Rules;

    // --- helpers (uDAMemDataTableCursor.cpp) ---------------------------------
    void CheckActive() const
    {
        if (State == dsInactive || !Store) [[unlikely]]
            RaiseClosed();
    }
    bool Editing() const { return State == dsEdit || State == dsInsert; } // edit or insert
    [[noreturn]] static void RaiseClosed();
    bool Less(int a, int b) const;
    bool IsMember(int slot);
    bool PassesMaster(int slot) const;
    bool PassesFilter(int slot);
    int FindVisiblePos(int slot) const;
    int InsertPos(int slot) const;
    void RebuildVisible(bool keepPosition);
    void ResolveOrder();
    void ResolveLink();
    void ComputeMasterKey();
    void SetCurrent(int pos);
    void ScrollTo(int pos);
    void NotifyDetails()
    {
        if (!InDestructor && !Details.empty())
            NotifyDetailTables();
    }
    void NotifyDetailTables();
    void ApplyRowChange(int slot, int oldPos, int followSlot, const TDAChangedColumns *changed);
    void SortRows(std::vector<int> &rows) const;
    void Deactivate();
    std::vector<int> CandidateSlots(TDARowScope scope) const;
    void CandidateSlots(TDARowScope scope, std::vector<int> &out) const;

    // store mutations seen by every cursor of the store
    TDACursorPositions CursorPositions(int slot) const;
    // A row that no cursor shows yet.
    TDACursorPositions NoCursorPositions() const;
    void Propagate(int slot, const TDACursorPositions &oldPos, int followSlot,
                   const TDAChangedColumns *changed = nullptr);

    // --- reading and writing cells (uDAMemDataTableEdit.cpp) ----------------
    struct ReadTarget {
        int Slot;
        bool Edit;
    };
    ReadTarget CurrentTarget() const;
    // Points the reads at a stored row (not the edit buffer) for a scope,
    // with the state a filter or a calculation runs in; the previous target
    // and state come back when the scope ends.
    class TReadScope {
    public:
        TReadScope(TDATablePrivate &p, int slot, bool edit, TDataSetState state)
            : m_p(p), m_override(p.ReadOverride), m_edit(p.ReadEdit), m_slot(p.ReadSlot), m_state(p.State),
              m_calcTarget(p.CalcTarget)
        {
            p.ReadOverride = true;
            p.ReadSlot = slot;
            p.ReadEdit = edit;
            p.State = state;
        }
        ~TReadScope()
        {
            m_p.ReadOverride = m_override;
            m_p.ReadSlot = m_slot;
            m_p.ReadEdit = m_edit;
            m_p.State = m_state;
            m_p.CalcTarget = m_calcTarget;
            ScopeCleanupDone();
        }
        TReadScope(const TReadScope &) = delete;
        TReadScope &operator=(const TReadScope &) = delete;

    private:
        TDATablePrivate &m_p;
        bool m_override, m_edit;
        int m_slot;
        TDataSetState m_state;
        std::vector<Value> *m_calcTarget;
    };
    Value ReadCell(const TDAField *field) const;
    // Reads a field of the row in the given slot (not the edit buffer) and
    // puts the previous read target back, also when the read raises.
    Value ReadCellAtSlot(const TDAField *field, int slot);
    Value ReadCalc(const TDAField *field, const ReadTarget &t) const;
    void ComputeCalc(int slot, std::vector<Value> &out, bool edit) const;
    void ComputeEditCalc();
    void WriteCell(TDAField *field, const Value &v);
    // The value converted to the data type, a text cut to the field's size.
    static Value FittedValue(const Value &v, TDADataType type, int size);
    void ResetEditBuffer();
    void StartInsert(bool append);
    void InternalPost();
    void DeleteSlot(int slot, bool log);
    bool SameCell(int slot, int column, const Value &v) const;
    void NotifyRules(void (TDADataTableRules::*method)(TDADataTable *))
    {
        if (Rules && EventsDisabled == 0 && !InDestructor)
            (Rules.get()->*method)(q);
    }
    int LocatePos(const std::vector<TDAField *> &fields, bool recIdField, const Value *values, TLocateOptions options);
    // The steps of LocatePos: the values made comparable once, then the row
    // found by its RecID, through the order, through a hash index or by a scan.
    struct TLocateQuery {
        const std::vector<TDAField *> &Fields; // nullptr stands for RecID
        QVarLengthArray<Value, 8> Values;      // converted to the fields' types, RecID as an int
        bool CaseInsensitive = false;
        bool Partial = false;
        bool AllData = false; // every field a data field, no RecID
        bool Plain() const { return !CaseInsensitive && !Partial; }
    };
    static TLocateQuery MakeLocateQuery(const std::vector<TDAField *> &fields, bool recIdField, const Value *values,
                                        TLocateOptions options);
    bool LocateMatches(const TLocateQuery &query, int slot);
    std::optional<int> LocateByRecId(const TLocateQuery &query);
    std::optional<int> LocateThroughOrder(const TLocateQuery &query);
    int LocateThroughHash(const TLocateQuery &query);
    int LocateByScan(const TLocateQuery &query);
    void ChangeOrder(bool keepPosition);
    void FilterChanged();
    void CloneFrom(TDADataTable *source);
    void SetMasterLink(TDADataSource *ds);
    // A change of the master link (source, master or detail fields): made,
    // resolved again while open (one that does not resolve is undone and
    // raises), and then the detail rows follow the master.
    void ChangeLink(const std::function<void()> &change, const std::function<void()> &undo);

    // --- open (uDAMemDataTable.cpp) -------------------------------------------
    void PrepareCalcFields();
    // The clone source's store, with this cursor's fields mapped onto its columns.
    std::shared_ptr<TDARowStore> JoinStore(TDADataTable &source);
    // A store of its own: a column per data field and the change log.
    std::shared_ptr<TDARowStore> NewStore();
    // The cursor reads the store, with its filter, order and master link.
    void AttachStore(std::shared_ptr<TDARowStore> store);
    void AttachCloneSource(TDADataTable *source);

    // --- filter (uDAMemDataTableFilter.cpp) ----------------------------------
    std::vector<TDAFilterTerm> CompileFilter(const QString &text) const;
    bool TermMatches(const TDAFilterTerm &term, int slot);
};

// Messages.
namespace DAMessages {
inline QString NotEditing() { return QStringLiteral("Dataset not in edit or insert mode"); }
inline QString FieldNotFound(const QString &name) { return QStringLiteral("Field '%1' not found").arg(name); }
inline QString FieldRequired(const QString &name) { return QStringLiteral("Field '%1' must have a value").arg(name); }
inline QString ReadOnlyDataset() { return QStringLiteral("Cannot modify a read-only dataset"); }
inline QString DatasetClosed() { return QStringLiteral("Cannot perform this operation on a closed dataset"); }
inline QString DatasetOpen() { return QStringLiteral("Cannot perform this operation on an open dataset"); }
inline QString DatasetEmpty() { return QStringLiteral("Cannot perform this operation on an empty dataset"); }
inline QString RecordNotFound(int recId) { return QStringLiteral("Couldn't find record #%1").arg(recId); }
inline QString PrimaryKeyViolation() { return QStringLiteral("Primary key violation is detected"); }
inline QString FieldCannotBeModified(const QString &name) { return QStringLiteral("Field '%1' cannot be modified").arg(name); }
inline QString IndexNotFound(const QString &name) { return QStringLiteral("Index '%1' not found").arg(name); }
} // namespace DAMessages
