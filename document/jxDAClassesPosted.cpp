// ProcessPostedProcedure: code that needs the pending rows posted runs while
// the user's edits stay open. The pending rows are posted silently; afterwards
// each table gets back its stored row and its edit or insert with the same
// values, so that Cancel and Post behave as if nothing had happened: Cancel
// gives the row as it was, Post logs one change with the true old values.

#include "jxDAClassesPrivate.h"

#include <algorithm>
#include <exception>

namespace {

struct TPostedRun {
    TDAMemDataTablePostedOptions Options;
    std::vector<TTableStateItem> Items;
};

// Required, writable data fields that are null get a neutral value for the
// post; returns them.
std::vector<TDAField *> GiveNeutralValues(TDADataTable *ATable)
{
    std::vector<TDAField *> fields;
    for (TDAField *field : ATable->Fields()) {
        if (!field->Required() || field->ReadOnly() || !field->IsDataField() || !field->IsNull())
            continue;
        switch (field->DataType()) {
        case datString:
        case datMemo:
        case datWideString:
        case datWideMemo: field->SetValue(QStringLiteral("")); break;
        case datDateTime: field->SetValue(Value::FromDate(0)); break;
        case datFloat: field->SetValue(0.0); break;
        case datInteger:
        case datSmallInt: field->SetValue(0); break;
        case datBoolean: field->SetValue(false); break;
        default: continue;
        }
        fields.push_back(field);
    }
    return fields;
}

void PostPendingEdit(TDADataTable *ATable, TPostedRun &ARun)
{
    if (!ATable->Editing())
        return;
    if (!ARun.Options.testFlag(dtpoDoNotUpdateRecord))
        ATable->UpdateRecord();
    TTableStateItem item;
    item.Table = ATable;
    item.DetectPKDuplicates = ATable->DetectPKDuplicates();
    item.IsInsert = ATable->State() == dsInsert;
    item.RecID = item.IsInsert ? ATable->GetCurrentRecIdValue() : ATable->GetRowRecIDValue();
    item.Record = GetTableRecord(ATable);
    if (!item.IsInsert)
        for (TDAField *field : ATable->Fields())
            if (field->IsDataField())
                item.PriorRecord.push_back(TTableField{field->Name(), field->OldValue()});
    item.LogChanges = ATable->LogChanges();
    item.Lock = LockDataTable(ATable, jxdlCloneFamily);
    item.Modified = ATable->Modified();
    item.BeforePost = ATable->BeforePost().Handler;
    item.AfterPost = ATable->AfterPost().Handler;

    std::vector<TDAField *> neutral;
    try {
        ATable->SetDetectPKDuplicates(false);
        neutral = GiveNeutralValues(ATable);
        ATable->SetLogChanges(false);
        ATable->BeforePost().Handler = TDADataTableNotifyEvent();
        ATable->AfterPost().Handler = TDADataTableNotifyEvent();
        ATable->Post();
    } catch (...) {
        // The row stays in its edit, as the user left it.
        ATable->BeforePost().Handler = item.BeforePost;
        ATable->AfterPost().Handler = item.AfterPost;
        ATable->SetLogChanges(item.LogChanges);
        ATable->SetDetectPKDuplicates(item.DetectPKDuplicates);
        try {
            if (ATable->Editing()) {
                for (TDAField *field : neutral)
                    field->Clear();
                ATable->SetModified(item.Modified);
            }
        } catch (...) {
        }
        throw;
    }
    if (item.IsInsert)
        item.RecID = ATable->GetRowRecIDValue();
    ARun.Items.push_back(std::move(item));
}

// Details go first: posting a master row makes its pending details post
// themselves, with their own logging and handlers.
void PostPending(TDADataTable *ATable, TPostedRun &ARun)
{
    if (ARun.Options.testFlag(dtpoIncludeDetails))
        for (TDADataTable *detail : ATable->GetDetailDataTables())
            PostPending(detail, ARun);
    PostPendingEdit(ATable, ARun);
}

// Writes the record's values into the data fields that still exist and
// differ (blobs always).
void WriteRecord(TDADataTable *ATable, const TTableRecord &ARecord)
{
    for (const TTableField &item : ARecord) {
        TDAField *field = ATable->FindField(item.FieldName);
        if (!field || !field->IsDataField())
            continue;
        if (field->DataType() == datBlob || !DASameValue(field->AsVariant(), item.Value))
            field->SetValue(item.Value);
    }
}

// Puts back the switches of a posted table and releases its lock, whatever
// happened during the restoration.
class TRestoreSwitches {
public:
    explicit TRestoreSwitches(TTableStateItem &AItem) : FItem(AItem) {}
    ~TRestoreSwitches()
    {
        if (TDADataTable *table = FItem.Table.data()) {
            table->SetDetectPKDuplicates(FItem.DetectPKDuplicates);
            table->SetLogChanges(FItem.LogChanges);
            table->BeforePost().Handler = FItem.BeforePost;
            table->AfterPost().Handler = FItem.AfterPost;
        }
        FItem.Lock.reset();
    }
    TRestoreSwitches(const TRestoreSwitches &) = delete;
    TRestoreSwitches &operator=(const TRestoreSwitches &) = delete;

private:
    TTableStateItem &FItem;
};

void RestorePostedTable(TTableStateItem &AItem, TDADataTable *AOrigin, const TPostedProcedure &ADataRestoredProc)
{
    TRestoreSwitches switches(AItem);
    TDADataTable *table = AItem.Table.data();
    if (!table || !table->Active())
        return;
    JxLocateRecID(table, AItem.RecID);
    if (AItem.IsInsert) {
        // The posted row goes (logging is still off) and the insert opens
        // again: Cancel drops it, Post adds it as a new row.
        {
            TDAEventHandlersGuard quiet(*table);
            table->Delete();
        }
        if (table->GetCurrentRecIdValue() == AItem.RecID + 1)
            table->SetCurrentRecIdValue(AItem.RecID);
        table->SetLogChanges(AItem.LogChanges);
        TDAEventHandlersGuard quiet(*table);
        table->Insert();
        WriteRecord(table, AItem.Record);
        table->SetModified(true);
    } else {
        // The stored row gets its values from before the edit back (logging
        // is still off), then the edit resumes over it with the table's own
        // logging: Cancel gives the old row, Post logs the true old values.
        {
            TDAEventHandlersGuard quiet(*table);
            table->Edit();
            try {
                WriteRecord(table, AItem.PriorRecord);
                table->Post();
            } catch (...) {
                // The row keeps the posted values; the edit still resumes.
                table->Cancel();
            }
        }
        table->SetLogChanges(AItem.LogChanges);
        TDAEventHandlersGuard quiet(*table);
        table->Edit();
        WriteRecord(table, AItem.Record);
        table->SetModified(AItem.Modified);
    }
    if (ADataRestoredProc)
        ADataRestoredProc(AOrigin);
}

} // namespace

void ProcessPostedProcedure(TDADataTable *ATable, const TPostedProcedure &AProc, TDAMemDataTablePostedOptions AOptions,
                            const TPostedProcedure &ADataRestoredProc)
{
    const std::vector<TDADataTable *> tables =
        AOptions.testFlag(dtpoIncludeClones) ? JxCloneFamily(ATable) : std::vector<TDADataTable *>{ATable};
    if (std::none_of(tables.begin(), tables.end(), [](TDADataTable *table) { return table->Editing(); })) {
        AProc(ATable);
        return;
    }
    TPostedRun run{AOptions, {}};
    std::exception_ptr error;
    try {
        for (TDADataTable *table : tables)
            PostPending(table, run);
        AProc(ATable);
    } catch (...) {
        error = std::current_exception();
    }
    // Masters come back before their details, for the same reason.
    std::exception_ptr restoreError;
    for (auto item = run.Items.rbegin(); item != run.Items.rend(); ++item) {
        try {
            RestorePostedTable(*item, ATable, ADataRestoredProc);
        } catch (...) {
            if (!restoreError)
                restoreError = std::current_exception();
        }
    }
    if (error)
        std::rethrow_exception(error);
    if (restoreError)
        std::rethrow_exception(restoreError);
}
