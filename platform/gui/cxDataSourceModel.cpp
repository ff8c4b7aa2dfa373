// A table's visible rows as a Qt item model, fed by a data link: cells read
// without moving the cursor, table changes turned into row signals.

#include "cxDataSourceModel.h"

#include "cxCellText.h"
#include "uDAFields.h"

namespace {

// Keeps the RecIDs of the visible rows in FRecIds, and that list is what the model reports as its
// rows. Reload fills it from the table inside a model reset; DataEvent then changes it one row at
// a time between Qt's begin and end calls, and falls back to Reload when an event's row does not
// fit the list. Cell reads go by row position, so FRecIds must stay in step with the table's
// visible order. The lookup from RecID to row is built on first use and dropped whenever the list
// changes.
QVariant ToVariant(const Value &AValue)
{
    switch (AValue.kind()) {
    case Value::Kind::Empty:
    case Value::Kind::Null:
        return QVariant();
    case Value::Kind::Bool:
        return AValue.RawInt() != 0;
    case Value::Kind::Int8:
    case Value::Kind::Int16:
    case Value::Kind::Int32:
    case Value::Kind::Int64:
        return qlonglong(AValue.RawInt());
    case Value::Kind::UInt8:
    case Value::Kind::UInt16:
    case Value::Kind::UInt32:
    case Value::Kind::UInt64:
        return qulonglong(AValue.RawUInt());
    case Value::Kind::String:
        return AValue.RawString();
    case Value::Kind::AnsiString:
    case Value::Kind::Bytes:
        return AValue.RawBytes();
    default:
        break;
    }
    // The remaining kinds are passed as a double where they convert, and as text where the
    // conversion throws.
    try {
        return AValue.ToDouble();
    } catch (...) {
        return AValue.ToString();
    }
}

} // namespace

DataSourceModel::DataSourceModel(QObject *AParent) : QAbstractTableModel(AParent) {}

DataSourceModel::~DataSourceModel()
{
    // Detaches in the body, while the members still exist, so an event sent during the detaching
    // still meets a whole model.
    TDADataLink::SetDataSource(nullptr);
}

void DataSourceModel::SetDataSource(TDADataSource *ASource)
{
    // Setting the same source again leaves the model alone: a reset would cost the views their
    // selection and persistent indexes.
    if (ASource == TDADataLink::DataSource())
        return;
    TDADataLink::SetDataSource(ASource);
    Reload();
}

int DataSourceModel::rowCount(const QModelIndex &AParent) const
{
    // A table has no child rows, so a valid parent gives 0, as Qt expects of a flat model.
    return AParent.isValid() ? 0 : RecordCount();
}

int DataSourceModel::columnCount(const QModelIndex &AParent) const
{
    return AParent.isValid() ? 0 : FieldCount();
}

int DataSourceModel::FieldCount() const
{
    const TDADataTable *t = DataSet();
    return t ? t->FieldCount() : 0;
}

TDAField *DataSourceModel::Field(int AIndex) const
{
    const TDADataTable *t = DataSet();
    return t && AIndex >= 0 && AIndex < t->FieldCount() ? t->Field(AIndex) : nullptr;
}

int DataSourceModel::FieldIndex(const QString &AFieldName) const
{
    const TDADataTable *t = DataSet();
    if (!t || AFieldName.isEmpty())
        return -1;
    const TDAField *f = t->FindField(AFieldName);
    return f ? f->Index() : -1;
}

QVariant DataSourceModel::data(const QModelIndex &AIndex, int ARole) const
{
    // RecID reads FRecIds without a range check, so this test is what protects the RecIDRole
    // branch from a stale index.
    if (!AIndex.isValid() || AIndex.row() >= RecordCount() || AIndex.column() >= FieldCount())
        return QVariant();
    switch (ARole) {
    case Qt::DisplayRole:
        return GetDisplayText(AIndex.row(), AIndex.column());
    case ValueRole:
        return ToVariant(GetValue(AIndex.row(), AIndex.column()));
    case RecIDRole:
        return RecID(AIndex.row());
    case Qt::TextAlignmentRole: {
        const TDAField *f = Field(AIndex.column());
        if (!f)
            return QVariant();
        const Qt::Alignment h = Cx::HorzAlignment(Cx::FieldAlignment(f));
        return QVariant::fromValue(h | Qt::AlignVCenter);
    }
    default:
        return QVariant();
    }
}

QVariant DataSourceModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
    if (ARole != Qt::DisplayRole)
        return QVariant();
    if (AOrientation == Qt::Horizontal) {
        const TDAField *f = Field(ASection);
        return f ? QVariant(f->DisplayName()) : QVariant();
    }
    return ASection + 1;
}

int DataSourceModel::CurrentRow() const
{
    const TDADataTable *t = DataSet();
    // A row being inserted has no place in the list yet, so it gives -1 like an empty or closed
    // table.
    if (!Active() || !t || t->State() == dsInsert || t->IsEmpty())
        return -1;
    // RecNo counts from 1, model rows from 0.
    const int r = t->RecNo() - 1;
    return r >= 0 && r < RecordCount() ? r : -1;
}

bool DataSourceModel::IsEditedRow(int ARow) const
{
    const TDADataTable *t = DataSet();
    // Only dsEdit counts: a new row's buffer belongs to no row of the model.
    return t && t->State() == dsEdit && t->RecNo() - 1 == ARow;
}

Value DataSourceModel::GetValue(int ARow, const TDAField *AField) const
{
    TDADataTable *t = DataSet();
    if (!t || !AField || ARow < 0 || ARow >= RecordCount())
        return Value::Null();
    // The edited row is read without a guard, so the field gives the edit buffer's value; the
    // guard would point it at the row.
    if (IsEditedRow(ARow))
        return AField->AsVariant();
    // The guard must live until the value has been read; it ends with the method, after the return
    // value is made.
    TDARowReadGuard guard(*t, ARow);
    return AField->AsVariant();
}

void DataSourceModel::GetValues(int ARow, const std::vector<int> &AFields, std::vector<Value> &AValues) const
{
    // Sized and filled with Null up front, so a bad row or field index leaves Null in its place
    // and the results keep the order of AFields.
    AValues.assign(AFields.size(), Value::Null());
    TDADataTable *t = DataSet();
    if (!t || ARow < 0 || ARow >= RecordCount())
        return;
    auto read = [&] {
        for (size_t i = 0; i < AFields.size(); ++i)
            if (const TDAField *f = Field(AFields[i]))
                AValues[i] = f->AsVariant();
    };
    if (IsEditedRow(ARow)) {
        read();
        return;
    }
    // One guard serves all the fields, which saves pointing the table at the row again for each
    // value.
    TDARowReadGuard guard(*t, ARow);
    read();
}

Value DataSourceModel::GetValue(int ARow, int AField) const
{
    return GetValue(ARow, Field(AField));
}

QString DataSourceModel::GetDisplayText(int ARow, int AField) const
{
    TDADataTable *t = DataSet();
    const TDAField *f = Field(AField);
    if (!t || !f || ARow < 0 || ARow >= RecordCount())
        return QString();
    if (IsEditedRow(ARow))
        return f->DisplayText();
    TDARowReadGuard guard(*t, ARow);
    return f->DisplayText();
}

int DataSourceModel::RowOfRecID(int ARecId) const
{
    if (!FRowIndexValid)
        RebuildRowIndex();
    // With no rows both containers are empty; the test then takes the first branch, where the size
    // check gives -1.
    if (!FRowOfRecIdDense.empty() || FRowOfRecId.isEmpty())
        return ARecId >= 0 && size_t(ARecId) < FRowOfRecIdDense.size() ? FRowOfRecIdDense[size_t(ARecId)] : -1;
    return FRowOfRecId.value(ARecId, -1);
}

// RecIDs are mostly numbered from 1 on: a table by RecID then, a hash when
// they are few over a wide range. A row inserted or removed builds it again.
void DataSourceModel::RebuildRowIndex() const
{
    FRowOfRecId.clear();
    FRowOfRecIdDense.clear();
    // Starting at 0, lowest turns negative only when some RecID is, and such an id cannot index
    // the table, so the hash is used.
    int lowest = 0, highest = -1;
    for (int id : FRecIds) {
        lowest = std::min(lowest, id);
        highest = std::max(highest, id);
    }
    // With 100 rows the limit is 1424: a highest RecID of 1400 gives a table of 1401 entries, one
    // of 5000 goes to the hash. Without rows, highest is -1, which becomes a huge size_t and also
    // leads to the hash, left empty.
    if (lowest >= 0 && size_t(highest) < 4 * FRecIds.size() + 1024) {
        FRowOfRecIdDense.assign(size_t(highest + 1), -1);
        for (size_t i = 0; i < FRecIds.size(); ++i)
            FRowOfRecIdDense[size_t(FRecIds[i])] = int(i);
    } else {
        FRowOfRecId.reserve(int(FRecIds.size()));
        for (size_t i = 0; i < FRecIds.size(); ++i)
            FRowOfRecId.insert(FRecIds[i], int(i));
    }
    FRowIndexValid = true;
}

void DataSourceModel::Reload()
{
    // The list changes only between the begin and end calls, so views drop their indexes before
    // the rows go. An inactive link leaves the model empty.
    beginResetModel();
    FRecIds.clear();
    FRowIndexValid = false;
    if (Active()) {
        const QList<int> ids = DataSet()->RecIDs(rsVisible);
        FRecIds.assign(ids.begin(), ids.end());
    }
    endResetModel();
}

void DataSourceModel::DataEvent(TDataEvent AEvent, const TDADataEventInfo &AInfo)
{
    switch (AEvent) {
    case deDataSetChange:
        switch (AInfo.Change) {
        case TDADataEventInfo::chInserted: {
            // Row may equal RecordCount here, as a row added at the end does; removals and updates
            // need a row already in the list.
            if (!Active() || AInfo.Row < 0 || AInfo.Row > RecordCount()) {
                Reload();
                return;
            }
            // The table already holds the new row at this position, so its RecID is read from
            // there before the list grows.
            TDARowReadGuard guard(*DataSet(), AInfo.Row);
            const int id = DataSet()->GetRowRecIDValue();
            beginInsertRows(QModelIndex(), AInfo.Row, AInfo.Row);
            FRecIds.insert(FRecIds.begin() + AInfo.Row, id);
            // Invalidated before endInsertRows, because a slot on its signal may call RowOfRecID
            // at once; removals and moves keep the same order.
            FRowIndexValid = false;
            endInsertRows();
            return;
        }
        case TDADataEventInfo::chRemoved:
            if (!Active() || AInfo.Row < 0 || AInfo.Row >= RecordCount()) {
                Reload();
                return;
            }
            beginRemoveRows(QModelIndex(), AInfo.Row, AInfo.Row);
            FRecIds.erase(FRecIds.begin() + AInfo.Row);
            FRowIndexValid = false;
            endRemoveRows();
            return;
        case TDADataEventInfo::chUpdated:
            if (AInfo.Row < 0 || AInfo.Row >= RecordCount()) {
                Reload();
                return;
            }
            emit dataChanged(index(AInfo.Row, 0), index(AInfo.Row, std::max(0, FieldCount() - 1)));
            return;
        case TDADataEventInfo::chMoved: {
            const int from = AInfo.FromRow, to = AInfo.Row;
            if (!Active() || from < 0 || from >= RecordCount() || to < 0 || to >= RecordCount()) {
                Reload();
                return;
            }
            // Qt's destination is the position before the move.
            const int dest = to > from ? to + 1 : to;
            // Moving row 2 to 5 gives dest 6, moving 5 to 2 gives dest 2. Qt refuses a move onto
            // the same place, so that case skips the move signals.
            const bool move = from != to && beginMoveRows(QModelIndex(), from, from, QModelIndex(), dest);
            const int id = FRecIds[size_t(from)];
            // After the erase, inserting at to puts the row at its final position in both
            // directions; with from equal to to the list ends up as it was.
            FRecIds.erase(FRecIds.begin() + from);
            FRecIds.insert(FRecIds.begin() + to, id);
            FRowIndexValid = false;
            if (move)
                endMoveRows();
            // Sent even when the row stayed in place, so views read its values again.
            emit dataChanged(index(to, 0), index(to, std::max(0, FieldCount() - 1)));
            return;
        }
        case TDADataEventInfo::chNone:
        case TDADataEventInfo::chReset:
            Reload();
            return;
        }
        return;
    case deDataSetScroll:
        // CurrentRow turns the cursor into a model row, so listeners get -1 while a new row is
        // being inserted.
        emit CursorMoved(CurrentRow());
        return;
    case deUpdateState:
        emit StateChanged();
        return;
    case deFieldChange:
    case deRecordChange:
        emit EditBufferChanged(AInfo.Field);
        return;
    case deLayoutChange:
        emit FieldLayoutChanged(AInfo.Field);
        return;
    case deFieldListChange:
        // Reloads first, so listeners of FieldsChanged find a model already reset to the new
        // columns.
        Reload();
        emit FieldsChanged();
        return;
    case deUpdateRecord:
        emit UpdateRecordRequested();
        return;
    default:
        return;
    }
}
