// The table routines: field and value access by names, clones filtered by
// values, locating, appending, indexes, the required-value check and the
// binding of published field references.

#include "jxDAClassesPrivate.h"

#include "jxUtilsDialog.h"

#include "RtlDateTime.h"
#include "RtlScope.h"
#include "RtlSysUtils.h"

#include <QLocale>


// ---------------------------------------------------------------------------
// Shared helpers

QStringList JxSplitFieldNames(const QString &AFieldList)
{
    // A trailing ";" yields no empty name because the loop stops once pos reaches the size: "ID;
    // Name;" has size 9, gives "ID" from 0 to 2 and "Name" from 3 to 8, then pos becomes 9 and the
    // loop ends. "A;;B" gives three names, the middle one empty, and an empty list gives none.
    QStringList names;
    qsizetype pos = 0;
    const qsizetype size = AFieldList.size();
    while (pos < size) {
        qsizetype end = AFieldList.indexOf(u';', pos);
        if (end < 0)
            end = size;
        names.append(AFieldList.mid(pos, end - pos).trimmed());
        pos = end + 1;
    }
    return names;
}

void JxLocateRecID(TDADataTable *ATable, int ARecID)
{
    // In insert state the shortcut is not taken even when the RecID matches, so the row is then
    // looked up by Locate.
    if (ATable->State() != dsInsert && ATable->GetRowRecIDValue() == ARecID)
        return;
    if (!ATable->Locate(QStringLiteral("RecID"), ARecID))
        throw EDAException(QStringLiteral("Couldn't find record #%1").arg(ARecID));
}

// Callers run this before they index the values by the position of a name or field, so a mismatch
// ends in this message rather than in a read past the end. The message states the number of values
// first and the number of names second.
void JxCheckValueCount(qsizetype ANameCount, qsizetype AValueCount)
{
    if (ANameCount != AValueCount)
        throw Exception(QStringLiteral("Počet hodnot (%1) neodpovídá počtu polí (%2).").arg(AValueCount).arg(ANameCount));
}

namespace {

// A table of another class is left alone, so a required-value check on it reports the field
// without moving the focus.
void FocusFieldControl(TDAField *AField)
{
    if (auto *table = dynamic_cast<TJxDAMemDataTable *>(AField->DataTable()))
        table->FocusControl(AField);
}

// Quotes inside the text are doubled so that they do not end the literal early: O'Brien becomes
// 'O''Brien'.
QString QuotedFilterText(const QString &AText)
{
    QString quoted = AText;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

// Gives the fewest digits that still read back as the same double, so 0.1 stays "0.1" and no
// precision is lost on the way through the filter text.
QString ShortestFloatText(double AValue)
{
    return QString::number(AValue, 'g', QLocale::FloatingPointShortest);
}

// ISO 8601 with milliseconds, or the exact day count when that text would
// not read back as the same value.
QString InvariantDateTimeText(double AValue)
{
    const TDateTimeParts p = DecodeDateTime(AValue);
    const QString iso = QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03d", p.Year, p.Month, p.Day, p.Hour,
                                          p.Minute, p.Second, p.MSec);
    // The ISO text stops at milliseconds, so it is parsed back and compared with the original. A
    // value with a finer fraction, or one whose text the parser refuses, falls through to the
    // plain number.
    try {
        if (DASameValue(ConvertInvariantText(iso, datDateTime), Value::FromDate(AValue)))
            return iso;
    } catch (const EConvertError &) {
    }
    return ShortestFloatText(AValue);
}

// The filter literal of a value for AField, in the invariant form the filter
// reads: integers bare, everything else quoted.
QString FilterLiteral(const TDAField *AField, const Value &AValue)
{
    // The value takes the field's type before it is written out, so the kind that picks the
    // literal form is normally the field's and not the caller's: the text "5" for an integer field
    // becomes the bare literal 5.
    const Value v = ConvertToDataType(AValue, AField->DataType());
    switch (v.kind()) {
    case Value::Kind::Int8:
    case Value::Kind::Int16:
    case Value::Kind::Int32:
    case Value::Kind::Int64: return QString::number(v.RawInt());
    case Value::Kind::UInt8:
    case Value::Kind::UInt16:
    case Value::Kind::UInt32:
    case Value::Kind::UInt64: return QString::number(v.RawUInt());
    case Value::Kind::Bool: return QuotedFilterText(v.ToBool() ? QStringLiteral("True") : QStringLiteral("False"));
    // The single is widened first and the text describes the widened value: 0.1 held as a single
    // is written as 0.10000000149011612, not as 0.1.
    case Value::Kind::Single: return QuotedFilterText(ShortestFloatText(double(v.RawSingle())));
    case Value::Kind::Double: return QuotedFilterText(ShortestFloatText(v.RawDouble()));
    case Value::Kind::Date: return QuotedFilterText(InvariantDateTimeText(v.RawDouble()));
    // Currency is formatted from its raw integer, without a detour through a double. The explicit
    // "." keeps the text, here and for decimals, independent of the user's regional settings.
    case Value::Kind::Currency: return QuotedFilterText(CurrToStr(v.RawInt(), u'.'));
    case Value::Kind::Decimal: return QuotedFilterText(DecimalToStr(v.RawDecimal(), u'.'));
    case Value::Kind::Bytes:
    case Value::Kind::AnsiString: return QuotedFilterText(QString::fromUtf8(v.RawBytes()));
    default: return QuotedFilterText(VarToStr(v));
    }
}

// Builds one condition per name and joins them with AND: the names ID and Name with the values 5
// and null give "[ID]=5 AND [Name] IS NULL" when ID is an integer field. No names and no values
// give an empty text, which OpenFilteredClone takes as no filter at all.
QString FieldValueFilterText(TDADataTable *ATable, const QStringList &AFieldNames, const std::vector<Value> &AValues)
{
    JxCheckValueCount(AFieldNames.size(), qsizetype(AValues.size()));
    QStringList parts;
    for (qsizetype i = 0; i < AFieldNames.size(); ++i) {
        const TDAField *field = ATable->FieldByName(AFieldNames[i]);
        const Value &value = AValues[size_t(i)];
        const QString name = u'[' + AFieldNames[i] + u']';
        // An empty or null value has no literal to compare with, so it becomes an IS NULL test and
        // never reaches FilterLiteral.
        parts.append(value.IsEmptyOrNull() ? name + QStringLiteral(" IS NULL") : name + u'=' + FilterLiteral(field, value));
    }
    return parts.join(QStringLiteral(" AND "));
}

// Lists the field types whose maximum GetMaxFieldValue can return as a qint64; for other types it
// raises an error before it reads a row.
bool IsMaxValueType(TDADataType AType)
{
    switch (AType) {
    case datInteger:
    case datLargeInt:
    case datSmallInt:
    case datAutoInc:
    case datLargeAutoInc: return true;
    default: return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Browse mode, required fields, records

void DataTableCheckBrowseMode(TDADataTable *ATable)
{
    ATable->CheckBrowseMode();
}

// Returns the first required field without a value, or nullptr when none is found. The table's own
// fields come first, then the details depth-first, with the same flags and ignore list passed
// down.
TDAField *CheckRequiredFields(TDADataTable *ATable, bool ARecurseDetails, bool ARaise, bool AShowMessage, bool AFocus,
                              const std::vector<TDAField *> &AIgnoreFields)
{
    static const QString message =
        QStringLiteral("Vyžadovaná hodnota|Vyplňte prosím hodnotu \"%s\", pole nesmí zůstat prázdné.");
    // Only a row being edited or inserted is checked. The details below are still visited when
    // this table is just browsing, since one of them may be in edit mode by itself.
    if (ATable->Editing()) {
        for (TDAField *field : ATable->Fields()) {
            if (!field->Required() || field->ReadOnly() || !field->IsDataField() ||
                std::find(AIgnoreFields.begin(), AIgnoreFields.end(), field) != AIgnoreFields.end())
                continue;
            // A field that is not null but shows an empty text counts as missing too.
            if (!field->IsNull() && !field->Text().isEmpty())
                continue;
            // The focus moves before the error is raised, because the throw leaves the function.
            // With both ARaise and AShowMessage set, only the exception is used.
            if (AFocus)
                FocusFieldControl(field);
            if (ARaise)
                throw EDATableException::CreateFmt(message, {field->DisplayName()}, jxdaeRequiredValue, ATable, field);
            if (AShowMessage)
                JxShowErrorFmt(message, {field->DisplayName()});
            return field;
        }
    }
    if (ARecurseDetails)
        for (TDADataTable *detail : ATable->GetDetailDataTables())
            if (TDAField *field =
                    CheckRequiredFields(detail, ARecurseDetails, ARaise, AShowMessage, AFocus, AIgnoreFields))
                return field;
    return nullptr;
}

// Each value is stored with its field name, which lets AppendTableRecord write the record into a
// table whose fields stand in another order.
TTableRecord GetTableRecord(TDADataTable *ATable)
{
    TTableRecord record;
    record.reserve(size_t(ATable->FieldCount()));
    for (TDAField *field : ATable->Fields())
        record.push_back(TTableField{field->Name(), field->AsVariant()});
    return record;
}

void EmptyDataTable(TDADataTable *ATable, bool ALock)
{
    std::shared_ptr<IjxDataTableLock> lock;
    if (ALock)
        lock = LockDataTable(ATable, 0);
    // Rows go one by one through Delete, not by a bulk clear. The optional lock is held by the
    // shared pointer until the function ends, also when a deletion throws.
    while (!ATable->IsEmpty()) {
        const bool inserting = ATable->State() == dsInsert;
        const int before = ATable->RecordCount();
        ATable->Delete();
        // A deletion that leaves the count unchanged would make this loop endless, so it raises an
        // error. A pass that began in insert state is exempt, since dropping a row not yet posted
        // need not lower the count.
        if (!inserting && ATable->RecordCount() >= before)
            throw Exception(FormatV(u"Datovou tabulku \"%s\" nelze vyprázdnit: záznam nebyl odstraněn.",
                                    {ATable->objectName()}));
    }
}

void RunWithFieldWritable(TDADataTable *ATable, TDAField *AField, const std::function<void()> &AProc)
{
    // The table must already be in edit or insert mode; otherwise the error comes before the flag
    // is touched.
    if (!ATable->Editing())
        throw EDatabaseError(JxDAMessages::NotEditing());
    auto *control = dynamic_cast<IJxDataEventControl *>(ATable);
    // Switches the flag with the data events it fires collected and dropped.
    auto setReadOnly = [&](bool AReadOnly) {
        if (!control) {
            AField->SetReadOnly(AReadOnly);
            return;
        }
        TJxDataEventRecordList collected;
        TJxDataEventRecordList *previous = control->SetPostponeDataEventList(&collected);
        // Declared after the list it guards, so the previous list is back in place before
        // "collected" is destroyed. Only the events of the flag switch are dropped; those fired by
        // AProc go wherever they went before.
        const TScopeExit restore([&] { control->SetPostponeDataEventList(previous); });
        AField->SetReadOnly(AReadOnly);
    };
    const bool readOnly = AField->ReadOnly();
    setReadOnly(false);
    // The earlier flag comes back also when AProc throws, and a field that was writable before
    // stays writable.
    const TScopeExit restore([&] { setReadOnly(readOnly); });
    AProc();
}

// ---------------------------------------------------------------------------
// Clones

std::shared_ptr<IjxDAMemDataTable> OpenFilteredClone(TDADataTable *ATable, const QString &AFilter)
{
    // The source leaves browse-blocking states first, so the clone is not opened over a row that
    // is still being edited.
    DataTableCheckBrowseMode(ATable);
    std::shared_ptr<IjxDAMemDataTable> reference;
    TDADataTable *clone = nullptr;
    // The clone is of the matching family: a TJxDAMemDataTable source gets a clone of the Jx
    // class, another source the plain one. The raw pointer serves only the set-up below; the
    // returned shared pointer owns the clone, which lives as long as a caller holds it.
    if (dynamic_cast<TJxDAMemDataTable *>(ATable)) {
        auto table = std::make_shared<TInterfacedJxDataTable>();
        clone = table.get();
        reference = std::move(table);
    } else {
        auto table = std::make_shared<TInterfacedDataTable>();
        clone = table.get();
        reference = std::move(table);
    }
    clone->SetLogChanges(ATable->LogChanges());
    clone->CloneCursor(ATable);
    clone->SetOnCalcFields(ATable->OnCalcFields());
    // Without a filter text the clone shows the rows unfiltered. The filter is set on the clone
    // alone, and the source keeps its own.
    if (!AFilter.isEmpty()) {
        clone->SetFilter(AFilter);
        clone->SetFiltered(true);
    }
    clone->First();
    return reference;
}

std::shared_ptr<IjxDAMemDataTable> BuildFieldValueFilter(TDADataTable *ATable, const QStringList &AFieldNames,
                                                         const std::vector<Value> &AValues)
{
    // The text is built from the source's fields before the clone exists, so a wrong number of
    // values raises its error without a clone being opened.
    return OpenFilteredClone(ATable, FieldValueFilterText(ATable, AFieldNames, AValues));
}

std::shared_ptr<IjxDAMemDataTable> OpenKeyValueClone(TDADataTable *ATable, const QStringList &AFieldNames,
                                                     const Value &AKeyValues)
{
    std::vector<Value> values;
    // A plain value counts as a list of one, so several field names with a single plain value end
    // in the count error of JxCheckValueCount.
    if (AKeyValues.IsArray())
        values = AKeyValues.ArrayItems();
    else
        values.push_back(AKeyValues);
    return BuildFieldValueFilter(ATable, AFieldNames, values);
}

// ---------------------------------------------------------------------------
// Fields and values by names

std::vector<TDAField *> GetFieldsByList(TDADataTable *ATable, const QString &AFieldList)
{
    std::vector<TDAField *> fields;
    for (const QString &name : JxSplitFieldNames(AFieldList))
        fields.push_back(ATable->FieldByName(name));
    return fields;
}

std::vector<TDAField *> GetFieldsByNames(TDADataTable *ATable, const QStringList &AFieldNames)
{
    std::vector<TDAField *> fields;
    for (const QString &name : AFieldNames)
        fields.push_back(ATable->FieldByName(name));
    return fields;
}

std::vector<Value> GetFieldValueArray(TDADataTable *ATable, const QStringList &AFieldNames)
{
    std::vector<Value> values;
    // The names are all resolved to fields before the first value is read, and the values keep the
    // order of the names.
    for (TDAField *field : GetFieldsByNames(ATable, AFieldNames))
        values.push_back(field->AsVariant());
    return values;
}

Value GetFieldValues(TDADataTable *ATable, const QString &AFieldList)
{
    const std::vector<TDAField *> fields = GetFieldsByList(ATable, AFieldList);
    // One name gives the bare value, any other number an array with lower bound 0: "ID" gives 5,
    // "ID;Year" gives [5, 2020], an empty list an empty array. LocateByFieldNames and
    // OpenKeyValueClone accept their keys in the same two forms.
    if (fields.size() == 1)
        return fields.front()->AsVariant();
    std::vector<Value> values;
    for (TDAField *field : fields)
        values.push_back(field->AsVariant());
    return Value::FromArray(0, std::move(values));
}

bool LocateByFields(TDADataTable *ATable, const QStringList &AFieldNames, const std::vector<Value> &AValues,
                    TLocateOptions AOptions)
{
    JxCheckValueCount(AFieldNames.size(), qsizetype(AValues.size()));
    // The key goes to Locate as an array even for a single name, unlike in LocateByFieldNames,
    // which passes on the value as it got it.
    return ATable->Locate(AFieldNames.join(u';'), Value::FromArray(0, AValues), AOptions);
}

bool LocateByFieldNames(TDADataTable *ATable, const QStringList &AFieldNames, const Value &AKeyValues,
                        TLocateOptions AOptions)
{
    // A value that is not an array counts as one, so it fits exactly one field name.
    JxCheckValueCount(AFieldNames.size(), AKeyValues.IsArray() ? qsizetype(AKeyValues.ArrayItems().size()) : 1);
    return ATable->Locate(AFieldNames.join(u';'), AKeyValues, AOptions);
}

void SortDataTable(TDADataTable *ATable, const QStringList &AFieldNames, TDASortDirection ADirection)
{
    ATable->Sort(AFieldNames, std::vector<TDASortDirection>(size_t(AFieldNames.size()), ADirection));
}

void AppendRecordValues(TDADataTable *ATable, const std::vector<Value> &AValues)
{
    // Values are matched to fields by position and must cover every field of the table. The check
    // precedes Append, so a mismatch starts no new row.
    JxCheckValueCount(ATable->FieldCount(), qsizetype(AValues.size()));
    ATable->Append();
    for (size_t i = 0; i < AValues.size(); ++i)
        ATable->Field(int(i))->SetValue(AValues[i]);
    ATable->Post();
}

void AppendTableRecord(TDADataTable *ATable, const TTableRecord &ARecord)
{
    // Fields are looked up before Append, so an unknown name raises its error while no new row has
    // been started. Fields the record does not name are not written here.
    std::vector<TDAField *> fields;
    for (const TTableField &item : ARecord)
        fields.push_back(ATable->FieldByName(item.FieldName));
    ATable->Append();
    for (size_t i = 0; i < fields.size(); ++i)
        fields[i]->SetValue(ARecord[i].Value);
    ATable->Post();
}

// ---------------------------------------------------------------------------
// Indexes and order

TIndexDef *GetActiveIndex(const TDADataTable *ATable)
{
    // The result is null both when no index name is set and when no definition bears that name, so
    // callers must test it.
    const QString name = ATable->IndexName();
    return name.isEmpty() ? nullptr : ATable->IndexDefs().Find(name);
}

QString GetRealUsedIndexNames(const TDADataTable *ATable)
{
    // Field names set directly take precedence over a named index; with neither, the result is
    // empty.
    if (!ATable->IndexFieldNames().isEmpty())
        return ATable->IndexFieldNames();
    const TIndexDef *index = GetActiveIndex(ATable);
    return index ? index->Fields : QString();
}

void SetPrimaryIndex(TDADataTable *ATable, const QString &AIndexName)
{
    QStringList keyNames;
    for (const TDAField *field : ATable->Fields())
        if (field->InPrimaryKey() && field->IsDataField())
            keyNames.append(field->Name());
    // A table without key fields keeps whatever index it has. Otherwise the key follows the order
    // of the field collection, for example "ID;Line".
    if (keyNames.isEmpty())
        return;
    const QString fields = keyNames.join(u';');
    // An existing definition of this name is rewritten in place, so repeated calls do not pile up
    // definitions under one name.
    if (TIndexDef *index = ATable->IndexDefs().Find(AIndexName)) {
        index->Fields = fields;
        index->Options = ixPrimary | ixUnique;
    } else {
        ATable->IndexDefs().Add(AIndexName, fields, ixPrimary | ixUnique);
    }
    ATable->SetIndexName(AIndexName);
}

TDAField *AddField(TDADataTable *ATable, const QString &AFieldName, TDADataType ADataType, int ASize)
{
    TDAField *field = ATable->Fields().Add();
    // The field joins the collection before it has a name or type. If one of the setters below
    // throws, this removes it again, so no half-defined field stays in the table.
    const TScopeFailure remove([&] { ATable->Fields().Remove(field); });
    SetDAFieldName(field, AFieldName);
    field->SetDataType(ADataType);
    field->SetSize(ASize);
    return field;
}

void SortByIndex(TDADataTable *ATable, bool AConditional)
{
    // The rows keep their order on every post, so only an unconditional
    // sort (after an index definition was changed in place) has work to do.
    if (!AConditional)
        ATable->ReorderRows();
}

qint64 GetMaxFieldValue(TDADataTable *ATable, const QString &AFieldName)
{
    TDAField *field = ATable->FieldByName(AFieldName);
    if (!IsMaxValueType(field->DataType()))
        throw Exception(FormatV(u"Nepodporovaný datový typ pole (%s) pro zjištění maximální hodnoty.", {field->Name()}));
    // Every row of the table, read in place: no clone, no order, no move.
    qint64 result = 0;
    // Tells "nothing read yet" from a maximum of 0. With -7 and -3 the first value is taken as it
    // is and -3 then replaces it; starting from a plain 0 would wrongly give 0. A table without
    // rows, or with nulls only, returns 0.
    bool any = false;
    for (int recId : ATable->RecIDs(rsAllRows)) {
        // While the guard lives, the field reads from this row, which is why IsNull and AsLargeInt
        // below need no cursor move.
        const TDARowReadGuard row = TDARowReadGuard::ByRecID(*ATable, recId);
        if (field->IsNull())
            continue;
        const qint64 value = field->AsLargeInt();
        if (!any || value > result)
            result = value;
        any = true;
    }
    return result;
}

// ---------------------------------------------------------------------------
// Field names and display properties

QString GetDAFieldName(const TDAField *AField)
{
    return AField->Name();
}

void SetDAFieldName(TDAField *AField, const QString &AName)
{
    // A field always belongs to a collection here, which takes the new name
    // through the setter alone.
    AField->SetName(AName);
}

void AssignFieldDisplayProps(TDAField *ADest, const TDAField *ASource)
{
    for (const TDAFieldProperty &property : FieldProperties())
        if (property.Display)
            property.Copy(*ADest, *ASource);
    // The tag is either an object or a plain value, so it is copied through the setter of the kind
    // the source holds.
    if (ASource->TagIsObject())
        ADest->SetTagObject(ASource->TagObject());
    else
        ADest->SetTag(ASource->Tag());
}

TDADataTable *GetDataSourceTable(const TDADataSource *ADataSource)
{
    return ADataSource ? ADataSource->DataTable() : nullptr;
}

void BindRttiFields(TDAFieldCollection *AFields, const TRtlInstance &AComponent, const QString &APrefix)
{
    // An empty prefix would match every published name, so it binds nothing.
    if (!AFields || !AComponent || APrefix.isEmpty())
        return;
    const TRtlClass &fieldClass = RtlClassOf<TDAField>();
    RtlForEachPublishedField(AComponent, [&](const TRtlPublishedField &APublished, void *AInstance) {
        // Only references declared exactly as TDAField are bound, and one that is already assigned
        // is kept.
        if (&APublished.FieldClass() != &fieldClass || APublished.Assigned(AInstance))
            return true;
        const QString name = APublished.FieldName();
        if (!name.startsWith(APrefix, Qt::CaseSensitive))
            return true;
        // With the prefix "Orders_" the reference "Orders_ID" is bound to the field "ID". When
        // there is no such field, the reference stays unassigned and no error is raised.
        if (TDAField *field = AFields->FindField(name.mid(APrefix.size())))
            RtlFieldRef<TDAField>(APublished, AInstance) = field;
        return true;
    });
}

namespace {

// Binds the reference when it is declared as T *; false when it is not.
template <class T>
bool BindRttiComponent(QObject *AOwner, const TRtlPublishedField &APublished, void *AInstance)
{
    if (&APublished.FieldClass() != &RtlClassOf<T>())
        return false;
    // The object name must equal the name of the reference, and only direct children of the owner
    // are searched, not nested ones. When none is found, the reference stays null.
    if (!APublished.Assigned(AInstance))
        RtlFieldRef<T>(APublished, AInstance) =
            AOwner->findChild<T *>(APublished.FieldName(), Qt::FindDirectChildrenOnly);
    return true;
}

} // namespace

void BindRttiComponents(QObject *AOwner, const TRtlInstance &AComponent)
{
    if (!AOwner || !AComponent)
        return;
    RtlForEachPublishedField(AComponent, [&](const TRtlPublishedField &APublished, void *AInstance) {
        // True means the declared type matched, even if nothing was bound, so the data source
        // attempt runs only for references of another type.
        if (!BindRttiComponent<TJxDAMemDataTable>(AOwner, APublished, AInstance))
            BindRttiComponent<TDADataSource>(AOwner, APublished, AInstance);
        return true;
    });
}
