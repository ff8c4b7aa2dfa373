#pragma once
// The change log of a table: one change per logged row, each with its RecID,
// kind, status, message and the old and new values of the logged fields.

#include "uDATypes.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class IDADelta;

class TDADeltaChange {
public:
    TDADeltaChange(IDADelta *delta, int recId, TDAChangeType type, TDAChangeStatus status = csPending,
                   const QString &message = QString());

    IDADelta *Delta() const { return m_delta; }
    int RecID() const { return m_recId; }
    TDAChangeType ChangeType() const { return m_type; }
    void SetChangeType(TDAChangeType t) { m_type = t; }
    TDAChangeStatus Status() const { return m_status; }
    void SetStatus(TDAChangeStatus s) { m_status = s; }
    QString Message() const { return m_message; }
    void SetMessage(const QString &m) { m_message = m; }
    bool RefreshedByServer() const { return m_refreshed; }
    void SetRefreshedByServer(bool r) { m_refreshed = r; }

    // One value per logged field, in the log's field order. An insert's old
    // values are Null; a delete's new values are those at deletion.
    std::vector<Value> OldValues;
    std::vector<Value> NewValues;

    Value OldValueByName(const QString &fieldName) const;   // EDAException for an unknown name
    Value NewValueByName(const QString &fieldName) const;
    void SetOldValueByName(const QString &fieldName, const Value &v);
    void SetNewValueByName(const QString &fieldName, const Value &v);
    // Whether old and new value of the logged field differ (same-value rule).
    bool IsFieldChanged(int index) const;
    bool IsFieldChanged(const QString &fieldName) const;

private:
    friend class TDADelta;
    struct TNoValues {};
    TDADeltaChange(TNoValues, IDADelta *delta, int recId, TDAChangeType type); // without values
    IDADelta *m_delta;
    int m_recId;
    TDAChangeType m_type;
    TDAChangeStatus m_status;
    QString m_message;
    bool m_refreshed = false;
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

    // Adds a change that takes the given value arrays.
    TDADeltaChange *AddChange(int recId, TDAChangeType type, std::vector<Value> &&oldValues,
                              std::vector<Value> &&newValues);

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

    std::vector<std::unique_ptr<TDADeltaChange>> m_changes;
    std::vector<TDADeltaChange *> m_dense; // recId -> first change, for small ids
    QHash<int, TDADeltaChange *> m_byRecId; // the other ids
    bool m_reduced = false;
};

// A standalone, empty log.
std::shared_ptr<IDADelta> NewDelta(const QString &logicalName = QString());
