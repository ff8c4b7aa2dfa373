#pragma once
// The change log of a table: one change per logged row, each with its RecID,
// kind, status, message and the old and new values of the logged fields. A
// change the table logs for its own row keeps only what differs from the row
// (TDADeltaRow), so that a large edit costs little more than its changes.

#include "uDATypes.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class IDADelta;

// Where the values of a change that a table logged for itself live: the
// logged row. Such a change holds values only for the fields a post changed
// (their old and new values); every other field's old and new value is the
// row's, except an insert's old values, which are Null. Before the table
// writes such a row without logging, or drops it, it pins the values into the
// change, so that the change reads exactly as one holding every value.
class TDADeltaRow {
public:
    // The value of the logged field (log order) of the row in the slot.
    virtual Value LoggedCell(int slot, int index) const = 0;

protected:
    ~TDADeltaRow() = default;
};

class TDADeltaChange {
public:
    TDADeltaChange(IDADelta *delta, int recId, TDAChangeType type, TDAChangeStatus status = csPending,
                   const QString &message = QString());

    IDADelta *Delta() const { return m_delta; }
    int RecID() const { return m_recId; }
    TDAChangeType ChangeType() const { return m_type; }
    void SetChangeType(TDAChangeType t);
    TDAChangeStatus Status() const { return m_status; }
    void SetStatus(TDAChangeStatus s) { m_status = s; }
    QString Message() const { return m_message; }
    void SetMessage(const QString &m) { m_message = m; }
    bool RefreshedByServer() const { return m_refreshed; }
    void SetRefreshedByServer(bool r) { m_refreshed = r; }

    // Two lists, one value per logged field in the log's field order: the old
    // values and the new values. An insert's old values are Null; a delete's
    // new values are those at deletion. A value past a list's end reads Null;
    // setting one grows the list, with Null in between.
    int OldValueCount() const;
    int NewValueCount() const;
    Value OldValue(int index) const;
    Value NewValue(int index) const;
    void SetOldValue(int index, const Value &v);
    void SetNewValue(int index, const Value &v);
    std::vector<Value> OldValues() const;
    std::vector<Value> NewValues() const;
    void SetOldValues(std::vector<Value> values);
    void SetNewValues(std::vector<Value> values);

    Value OldValueByName(const QString &fieldName) const;   // EDAException for an unknown name
    Value NewValueByName(const QString &fieldName) const;
    void SetOldValueByName(const QString &fieldName, const Value &v);
    void SetNewValueByName(const QString &fieldName, const Value &v);
    // Whether old and new value of the logged field differ (same-value rule).
    bool IsFieldChanged(int index) const;
    bool IsFieldChanged(const QString &fieldName) const;

    // --- the table that logs its own rows -------------------------------------
    // Before the row's field changes: the change keeps the field's values as
    // they read now. Nothing for a change that holds all its values.
    void Pin(int index);
    // After a logged post or delete of the row (in the slot of row): every
    // new value is the row's. Returns whether each old value is the same as
    // its new value.
    bool FollowRow(const TDADeltaRow &row, int slot, int loggedCount);
    // Before the row goes without logging: the change takes all its values
    // and lets go of the row.
    void Unbind();

private:
    friend class TDADelta;
    struct TPinned {
        int Index;
        Value Old;
        Value New;
    };
    TDADeltaChange(IDADelta *delta, int recId, TDAChangeType type, const TDADeltaRow *row, int slot, int count);
    const TPinned *FindPinned(int index) const;
    Value RowValue(int index, bool old) const;

    IDADelta *m_delta;
    int m_recId;
    TDAChangeType m_type;
    TDAChangeStatus m_status;
    QString m_message;
    bool m_refreshed = false;
    // A change that holds all its values: the two lists.
    std::vector<Value> m_old;
    std::vector<Value> m_new;
    // A change bound to its row: the row, the count of logged fields and the
    // fields pinned (by index).
    const TDADeltaRow *m_row = nullptr;
    int m_slot = -1;
    int m_count = 0;
    std::vector<TPinned> m_pinned;
};

class IDADelta {
public:
    virtual ~IDADelta() = default;

    virtual QString LogicalName() const = 0;
    virtual void SetLogicalName(const QString &name) = 0;

    // The logged fields (name and data type) and the key fields.
    virtual int LoggedFieldCount() const = 0;
    virtual QString LoggedFieldName(int index) const = 0;
    virtual TDADataType LoggedFieldType(int index) const = 0;
    virtual int IndexOfLoggedField(const QString &name) const = 0; // ignores case; -1 when absent
    virtual QStringList KeyFieldNames() const = 0;
    // Replaces the field lists; only while the log is empty.
    virtual void SetStructure(const QStringList &names, const std::vector<TDADataType> &types,
                              const QStringList &keyFields) = 0;

    virtual int Count() const = 0;
    virtual TDADeltaChange *Changes(int index) const = 0; // EListError out of range
    virtual TDADeltaChange *FindChange(int recId) const = 0;
    virtual int IndexOfChange(const TDADeltaChange *change) const = 0;
    // Adds a change with Null old and new values for every logged field.
    virtual TDADeltaChange *Add(int recId, TDAChangeType type, TDAChangeStatus status = csPending,
                                const QString &message = QString()) = 0;
    virtual void RemoveChange(TDADeltaChange *change) = 0;
    virtual void Clear() = 0;
    // Copies another log: logical name, fields, keys, reduced mark and changes.
    virtual void Assign(const IDADelta &source) = 0;
    virtual bool IsReduced() const = 0;
    virtual void SetReduced(bool reduced) = 0;
};

class TDADelta final : public IDADelta {
public:
    explicit TDADelta(const QString &logicalName = QString());
    ~TDADelta() override;

    QString LogicalName() const override { return m_logicalName; }
    void SetLogicalName(const QString &name) override { m_logicalName = name; }
    int LoggedFieldCount() const override { return int(m_fieldNames.size()); }
    QString LoggedFieldName(int index) const override;
    TDADataType LoggedFieldType(int index) const override;
    int IndexOfLoggedField(const QString &name) const override;
    QStringList KeyFieldNames() const override { return m_keyFields; }
    void SetStructure(const QStringList &names, const std::vector<TDADataType> &types,
                      const QStringList &keyFields) override;

    int Count() const override { return int(m_changes.size()); }
    TDADeltaChange *Changes(int index) const override;
    TDADeltaChange *FindChange(int recId) const override;
    int IndexOfChange(const TDADeltaChange *change) const override;
    TDADeltaChange *Add(int recId, TDAChangeType type, TDAChangeStatus status = csPending,
                        const QString &message = QString()) override;
    void RemoveChange(TDADeltaChange *change) override;
    void Clear() override;
    void Assign(const IDADelta &source) override;
    bool IsReduced() const override { return m_reduced; }
    void SetReduced(bool reduced) override { m_reduced = reduced; }

    // Adds a change of a row of the table that owns the log, bound to the row
    // (see TDADeltaRow), with a value for every logged field.
    TDADeltaChange *AddRowChange(int recId, TDAChangeType type, const TDADeltaRow *row, int slot);

    // Called before a change leaves the log (the owning store frees a
    // deleted row's RecID through it).
    std::function<void(const TDADeltaChange &)> OnRemoving;

private:
    QString m_logicalName;
    QStringList m_fieldNames;
    std::vector<TDADataType> m_fieldTypes;
    QStringList m_keyFields;
    TDADeltaChange *Indexed(int recId) const;
    void IndexChange(int recId, TDADeltaChange *c);
    TDADeltaChange *Keep(std::unique_ptr<TDADeltaChange> change);

    std::vector<std::unique_ptr<TDADeltaChange>> m_changes;
    std::vector<TDADeltaChange *> m_dense; // recId -> first change, for small ids
    QHash<int, TDADeltaChange *> m_byRecId; // the other ids
    bool m_reduced = false;
};

// A standalone, empty log.
std::shared_ptr<IDADelta> NewDelta(const QString &logicalName = QString());
