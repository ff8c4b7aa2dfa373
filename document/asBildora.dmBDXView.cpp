// The flat view of TdtmBDX: one row per item of the current master row, the
// item's fields, one text column per classification level and the
// calculated fields; the user's edits are logged and written back into the
// document tables by ApplyViewChanges.

#include "asBildora.dmBDX.h"

#include "RtlScope.h"
#include "RtlSysUtils.h"

namespace {

// Sets a flag for the lifetime of the guard.
class TFlagGuard {
public:
    // The flag is held by reference, so it must outlive the guard.
    explicit TFlagGuard(bool &AFlag) : FFlag(AFlag), FOld(AFlag) { FFlag = true; }
    ~TFlagGuard()
    {
        // The earlier value comes back rather than false, so a guard nested in another on the same
        // flag leaves it set until the outer one ends.
        FFlag = FOld;
        ScopeCleanupDone();
    }
    TFlagGuard(const TFlagGuard &) = delete;
    TFlagGuard &operator=(const TFlagGuard &) = delete;

private:
    bool &FFlag;
    bool FOld;
};

bool IsDesignField(const TDAField *AField)
{
    return !AField->TagIsObject() && AField->Tag() == TdtmBDX::DesignFieldTag;
}

// Removes the resolved changes from the log; returns how many stay.
int RemoveResolvedChanges(IDADelta *ADelta)
{
    // Runs backwards because a removal shifts the indexes of the changes after it.
    for (int i = ADelta->Count() - 1; i >= 0; --i) {
        TDADeltaChange *change = ADelta->Changes(i);
        if (change->Status() == csResolved)
            ADelta->RemoveChange(change);
    }
    return ADelta->Count();
}

} // namespace

// Rebuilds the view from scratch: old fields out, new fields in, one row per tblItem record, then
// the read-only flags. Edits still in the view's log are not written here; that takes
// ApplyViewChanges beforehand.
void TdtmBDX::OpenView()
{
    const std::shared_ptr<IjxDataTableLock> lock = LockDataTable(qryView, 0);
    {
        TFlagGuard opening(FOpeningView);
        // Drops the fields of the previous opening, since PrepareViewStructure only adds and would
        // otherwise create them twice.
        CloseView();
        PrepareViewStructure();
        // With logging on, every loaded row would count as an insert, and ApplyViewChanges would
        // write the items into the document again.
        qryView->SetLogChanges(false);
        qryView->Open();
        // Design fields survive CloseView together with the read-only flag set by the last
        // opening, so the flag is cleared on all fields before the final choice below.
        for (TDAField *field : qryView->Fields())
            field->SetReadOnly(false);
        {
            // The items are read in place: no scroll, and no detail table
            // refilters for each item.
            TFlagGuard fetching(FFetchingView);
            // The cached links hold raw field pointers. They are emptied before and after the
            // fill, so none from this run is reused later.
            FDetailLinks.clear();
            TBDXViewRow row(qryView->Fields());
            std::vector<int> dataFields;
            // Calculated fields are left out of the batch; qryViewCalcFields supplies them.
            for (const TDAField *field : qryView->Fields())
                if (field->IsDataField())
                    dataFields.push_back(field->Index());
            const int count = tblItem->RecordCount();
            TDABatch batch(*qryView);
            batch.Reserve(count);
            for (int item = 0; item < count; ++item) {
                const TDARowReadGuard current(*tblItem, item);
                row.Clear();
                AddViewRecord(row);
                batch.AddRow();
                for (int index : dataFields)
                    if (const Value &value = row.Values()[size_t(index)]; !value.IsNull())
                        batch.SetValue(index, value);
            }
            batch.Commit();
            FDetailLinks.clear();
        }
        // Names are matched without regard to case. Fields outside the list become read-only, the
        // classification columns included, unless an override names them.
        const QStringList editable = GetEditableViewFields();
        FEditableViewFields = std::make_unique<TBDXViewFieldDictionary>();
        for (TDAField *field : qryView->Fields()) {
            if (!editable.contains(field->Name(), Qt::CaseInsensitive))
                field->SetReadOnly(true);
            else
                FEditableViewFields->Add(field->Name(), field);
        }
        // From here on user edits enter the delta that ApplyViewChanges reads.
        qryView->SetLogChanges(true);
        qryView->First();
    }
    // The handlers computed nothing while the rows were filled.
    qryView->InvalidateCalcFields();
}

void TdtmBDX::CloseView()
{
    qryView->Close();
    UnPrepareViewStructure();
}

void TdtmBDX::SelectRootFields(std::vector<TDAField *> &AList)
{
    for (TDAField *field : tblItem->Fields())
        AList.push_back(field);
}

// Copies each root item field into qryView and stores the source field as the copy's tag object.
// AddViewRecord reads through that link and the write-back writes through it, so it must stay
// valid while the view is open. Key names are collected on the way, separated by semicolons: keys
// a and b give "a;b".
void TdtmBDX::PrepareViewStructure()
{
    FViewKeyFieldNames.clear();
    std::vector<TDAField *> itemFields;
    SelectRootFields(itemFields);
    FRootViewFields = std::make_unique<TBDXViewFieldDictionary>();
    for (TDAField *itemField : itemFields) {
        TDAField *field = qryView->Fields().Add();
        field->Assign(*itemField);
        // The view checks no required value: a new row holds no keys until
        // the write-back has created its item.
        field->SetRequired(false);
        field->SetTagObject(itemField);
        FRootViewFields->Add(field->Name(), field);
        if (itemField->InPrimaryKey()) {
            if (!FViewKeyFieldNames.isEmpty())
                FViewKeyFieldNames += QLatin1Char(';');
            FViewKeyFieldNames += field->Name();
        }
    }
    // The references are bound last, when the item copies and the classification columns all
    // exist.
    AddHscViewFields();
    BindViewReferences();
}

// Adds one text column per tblHscDef row: hscID 3 becomes field HSC_3 with tag 3, and the
// dictionary finds it by that number. The loop leaves tblHscDef at its end.
void TdtmBDX::AddHscViewFields()
{
    FViewHSCFields = std::make_unique<TBDXViewHscDictionary>();
    tblHscDef->First();
    while (!tblHscDef->Eof()) {
        const int hscID = tblHscDef_hscID->AsInteger();
        TDAField *field = qryView->Fields().Add(QStringLiteral("HSC_%1").arg(hscID), datString, 15);
        field->SetDisplayLabel(tblHscDef_descr->AsString());
        field->SetTag(hscID);
        FViewHSCFields->Add(hscID, field);
        tblHscDef->Next();
    }
}

void TdtmBDX::BindViewReferences()
{
    BindRttiFields(&qryView->Fields(), RtlInstanceOf(this), QStringLiteral("qryView_"));
}

void TdtmBDX::ClearViewReferences()
{
    // The references of the fields about to go; a rebuild binds them anew.
    RtlForEachPublishedField(RtlInstanceOf(this), [&](const TRtlPublishedField &AField, void *AInstance) {
        if (&AField.FieldClass() != &RtlClassOf<TDAField>() || !AField.FieldName().startsWith(QLatin1String("qryView_")))
            return true;
        TDAField *&reference = RtlFieldRef<TDAField>(AField, AInstance);
        // Design fields are not deleted, so references to them stay bound.
        if (reference && !IsDesignField(reference))
            reference = nullptr;
        return true;
    });
}

// The dictionaries and references point at fields deleted at the end, so they go first.
// ClearViewReferences also reads the tag of each referenced field, which needs the field to be
// alive still.
void TdtmBDX::UnPrepareViewStructure()
{
    FViewHSCFields.reset();
    FEditableViewFields.reset();
    FRootViewFields.reset();
    ClearViewReferences();
    for (int i = qryView->FieldCount() - 1; i >= 0; --i)
        if (!IsDesignField(qryView->Field(i)))
            qryView->Fields().Delete(i);
}

QStringList TdtmBDX::GetEditableViewFields()
{
    return {tblItem_q ? tblItem_q->Name() : QStringLiteral("q"),
            tblItem_unitPrice ? tblItem_unitPrice->Name() : QStringLiteral("unitPrice")};
}

// Works on whichever tblItem row is current; OpenView sets it with a read guard for each item.
void TdtmBDX::AddViewRecord(TBDXViewRow &ARow)
{
    for (const auto &[name, field] : *FRootViewFields)
        ARow.Set(field, field->TagAs<TDAField>()->AsVariant());
    ForEachItemDetailRow(tblItemHsc, [&] {
        // A level without a column (no BDX_HSCDEF row) is left out of the
        // view; its rows stay in the document.
        if (TDAField *field = FViewHSCFields->Find(tblItemHsc_hscID->AsInteger()))
            ARow.Set(field, tblItemHsc_hsc->AsVariant());
    });
}

// Finds the detail rows of the current item by key values instead of relying on the detail table's
// own master filter. The link fields are resolved once per detail table and cached; detail and
// master names pair up by position. AProc runs with ADetail reading the found row, and the guard
// ends after each call.
void TdtmBDX::ForEachItemDetailRow(TDADataTable *ADetail, const std::function<void()> &AProc)
{
    auto link = FDetailLinks.find(ADetail);
    if (link == FDetailLinks.end()) {
        TDetailLink fields;
        const QStringList detailNames = ADetail->DetailFields().split(u';', Qt::SkipEmptyParts);
        const QStringList masterNames = ADetail->MasterFields().split(u';', Qt::SkipEmptyParts);
        for (const QString &name : detailNames)
            fields.DetailFields.append(ADetail->FieldByName(name));
        for (const QString &name : masterNames)
            fields.MasterFields.push_back(tblItem->FieldByName(name));
        link = FDetailLinks.emplace(ADetail, std::move(fields)).first;
    }
    std::vector<Value> values;
    values.reserve(link->second.MasterFields.size());
    for (const TDAField *field : link->second.MasterFields)
        values.push_back(field->AsVariant());
    for (int recId : ADetail->FindRecIDs(link->second.DetailFields, values, rsAllRows)) {
        const TDARowReadGuard row = TDARowReadGuard::ByRecID(*ADetail, recId);
        AProc();
    }
}

// A product is set only when both factors have values: q 8 and unitPrice 2.5 give Price 20, while
// a null factor leaves the result unset. Unbound references are skipped as well. During the fill
// nothing is computed, which is why OpenView invalidates the calculated fields afterwards.
void TdtmBDX::qryViewCalcFields(TDADataTable *)
{
    if (FFetchingView)
        return;
    auto product = [](TDAField *A, TDAField *B, TDAField *AResult) {
        if (A && B && AResult && !A->IsNull() && !B->IsNull())
            AResult->SetAsFloat(A->AsFloat() * B->AsFloat());
    };
    product(qryView_q, qryView_unitPrice, qryView_Price);
    product(qryView_q, qryView_unitWeight, qryView_Weight);
    product(qryView_q, qryView_unitRubbish, qryView_Rubbish);
}

// Moves tblItem to the item of the current view row, using the key values the row holds now. False
// means a closed view, no key fields, or no match.
bool TdtmBDX::LocateViewItem()
{
    if (!qryView->Active() || FViewKeyFieldNames.isEmpty())
        return false;
    const QStringList names = FViewKeyFieldNames.split(u';');
    std::vector<Value> values;
    for (const QString &name : names)
        values.push_back(qryView->FieldByName(name)->AsVariant());
    return LocateByFields(tblItem, names, values);
}

// A deleted row can no longer be read from the view, so the key values come from the old values in
// the log.
bool TdtmBDX::LocateDeltaItem(const TDADeltaChange *AChange)
{
    if (!AChange || FViewKeyFieldNames.isEmpty())
        return false;
    const QStringList names = FViewKeyFieldNames.split(u';');
    std::vector<Value> values;
    for (const QString &name : names)
        values.push_back(AChange->OldValueByName(name));
    return LocateByFields(tblItem, names, values);
}

// The base only marks the change as resolved and writes nothing to the tables. An override must
// set csResolved itself, and only once its write has succeeded, because ApplyViewChanges counts
// what is left.
void TdtmBDX::ApplyRecordChange(TDADeltaChange *AChange)
{
    AChange->SetStatus(csResolved);
}

void TdtmBDX::WriteViewRowSilently(const std::vector<std::pair<TDAField *, Value>> &AValues)
{
    // Unlogged, so filling in the keys does not itself become a change to be written back.
    const TDALogChangesGuard noLog(*qryView, false);
    const TDAEditGuard edit(*qryView);
    qryView->Edit();
    for (const auto &[field, value] : AValues)
        field->SetAsVariant(value);
    qryView->Post();
}

// Passes each logged change to ApplyRecordChange with qryView standing on the changed row, then
// drops the resolved ones. Any change left over raises an error, so a normal return means that
// nothing is pending.
void TdtmBDX::ApplyViewChanges()
{
    if (!qryView->Active())
        return;
    IDADelta *delta = qryView->GetDelta();
    if (!delta || delta->Count() == 0)
        return;
    DataTableCheckBrowseMode(qryView);
    const std::shared_ptr<IjxDataTableLock> lock = LockDataTable(qryView, jxdlRestoreRecNo);
    {
        BeginKeyCache();
        const TScopeExit endCache([&] { EndKeyCache(); });
        // what was written leaves the log, also when a change fails
        const TScopeFailure dropWritten([&] { RemoveResolvedChanges(delta); });
        for (int i = delta->Count() - 1; i >= 0; --i) {
            TDADeltaChange *change = delta->Changes(i);
            // Written by an earlier, interrupted run.
            if (change->Status() == csResolved)
                continue;
            // Inserts and updates read their values from the view row, so that row must be
            // current. A deletion has no row to find. A change whose row is missing stays
            // unresolved and is counted below.
            if (change->ChangeType() != ctDelete && !qryView->Locate(QStringLiteral("RecID"), Value(change->RecID())))
                continue;
            ApplyRecordChange(change);
        }
    }
    // With five changes of which two could not be written, three leave the log and the error
    // reports 2; a retry meets only those two.
    if (const int unresolved = RemoveResolvedChanges(delta))
        throw Exception(Format(u"Některé změny položek (%d) nelze zapsat do dokumentu. Dokument nebyl uložen.",
                               unresolved));
}
