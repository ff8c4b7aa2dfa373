#pragma once
// DataSourceModel: the rows of a table as a Qt item model, fed by a data link
// on the table's data source. Rows are the table's visible rows in the
// table's own order, columns its fields. Reading a cell points the table's
// field reads at that row (TDARowReadGuard): the cursor never moves and no
// event is sent.
//
// The table's change events become the model's row signals: an insert, a
// removal, an update (dataChanged over the row) and a move; only a reset of
// the table (open, close, a new order, filter or master row, a batch, the
// end of DisableControls) resets the model. The cursor's own events (scroll,
// state, edit buffer, display properties) are passed on as signals of their
// own.

#include "uDADataSource.h"
#include "uDAMemDataTable.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <vector>

class DataSourceModel : public QAbstractTableModel, private TDADataLink {
    Q_OBJECT
public:
    enum Roles { ValueRole = Qt::UserRole + 1, RecIDRole };

    explicit DataSourceModel(QObject *AParent = nullptr);
    ~DataSourceModel() override;

    TDADataSource *DataSource() const { return TDADataLink::DataSource(); }
    void SetDataSource(TDADataSource *ASource);
    // The table behind the data source, or nullptr.
    TDADataTable *DataSet() const { return TDADataLink::DataSet(); }
    // A data source is set, enabled, and its table is open.
    bool Active() const { return TDADataLink::Active(); }

    // QAbstractItemModel: display text (OnGetText first), the value as a
    // QVariant (ValueRole) and the row's RecID (RecIDRole).
    int rowCount(const QModelIndex &AParent = QModelIndex()) const override;
    int columnCount(const QModelIndex &AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex &AIndex, int ARole = Qt::DisplayRole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole = Qt::DisplayRole) const override;

    // Direct access for the grid.
    int RecordCount() const { return int(FRecIds.size()); }
    int FieldCount() const;
    TDAField *Field(int AIndex) const;
    int FieldIndex(const QString &AFieldName) const; // -1 when absent; ignores case
    int RecID(int ARow) const { return FRecIds[size_t(ARow)]; }
    // The row of a RecID, or -1.
    int RowOfRecID(int ARecId) const;
    // The row the table's cursor stands on, or -1 (none, or a new row).
    int CurrentRow() const;
    // The value of a field in a row: the stored value, or, for the row being
    // edited, the edit buffer's.
    Value GetValue(int ARow, int AField) const;
    Value GetValue(int ARow, const TDAField *AField) const;
    // The values of some fields of one row, pointed at once (a field index
    // out of range gives Null): what GetValue gives for each.
    void GetValues(int ARow, const std::vector<int> &AFields, std::vector<Value> &AValues) const;
    // The field's display text of that row (OnGetText, then DisplayFormat).
    QString GetDisplayText(int ARow, int AField) const;

signals:
    // The table's cursor moved to ARow (-1: none).
    void CursorMoved(int ARow);
    // The table's state changed (browse, edit, insert, closed).
    void StateChanged();
    // A value of the edit buffer changed (AField nullptr: several).
    void EditBufferChanged(TDAField *AField);
    // A display property of a field changed (ReadOnly, Visible, labels...).
    void FieldLayoutChanged(TDAField *AField);
    // The fields were redefined.
    void FieldsChanged();
    // The table asks controls to write their pending values.
    void UpdateRecordRequested();

private:
    void DataEvent(TDataEvent AEvent, const TDADataEventInfo &AInfo) override;
    void Reload();
    bool IsEditedRow(int ARow) const;
    void RebuildRowIndex() const;

    std::vector<int> FRecIds;
    mutable std::vector<int> FRowOfRecIdDense; // row by RecID, -1 for none
    mutable QHash<int, int> FRowOfRecId;        // when RecIDs are sparse
    mutable bool FRowIndexValid = false;
};
