// The extended in-memory table: primary index, duplicate-key check, link
// cascade, clone settings, kept calculated fields, post errors, data events.

#include "jxDAClassesPrivate.h"

#include "jxUtils.h"

#include "RtlScope.h"
#include "RtlSysUtils.h"
#include "uDATableRules.h"

#include <QCoreApplication>
#include <QThread>

#include <exception>
#include <thread>

namespace {

// Tells whether the automatic index exists already: each place that creates it first looks for a
// definition of this name.
const QString kPrimaryIndexName = QStringLiteral("ixPrim");

// The first call fixes the id for the rest of the run, and the language makes that initialization
// safe across threads. Later calls from other threads get the same id.
std::thread::id FirstLayerThread()
{
    static const std::thread::id id = std::this_thread::get_id();
    return id;
}

// Only these two types count as text here. CloneCursor keeps calculated fields of these types, and
// InternalOpen builds aggregate fields for them.
bool IsTextType(TDADataType AType)
{
    return AType == datString || AType == datWideString;
}

} // namespace

// With an application object its thread decides. Without one, as in a console tool, the thread
// that first asked or created a table counts as the main one.
bool JxDAIsMainThread()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    return std::this_thread::get_id() == FirstLayerThread();
}

// ---------------------------------------------------------------------------
// EDATableException

EDATableException::EDATableException(const QString &AMessage, int AErrorCode, TDADataTable *ADataTable,
                                     TDAField *AField)
    : EDAException(AMessage), FErrorCode(AErrorCode), FDataTable(ADataTable), FField(AField)
{
}

EDATableException EDATableException::CreateFmt(QStringView AMsgFmt, const std::vector<Value> &AArgs, int AErrorCode,
                                               TDADataTable *ADataTable, TDAField *AField)
{
    return EDATableException(FormatV(AMsgFmt, AArgs), AErrorCode, ADataTable, AField);
}

void EDATableException::Assign(const Exception &ASource)
{
    // The message is taken from any exception, the error code only from one of this class. The
    // table and field of this exception stay as they were.
    SetMessage(ASource.Message());
    if (const auto *source = dynamic_cast<const EDATableException *>(&ASource))
        FErrorCode = source->FErrorCode;
}

// ---------------------------------------------------------------------------
// Construction and switches

TJxDAMemDataTable::TJxDAMemDataTable(QObject *AOwner) : TInherited(AOwner)
{
    // Called for its side effect: creating the first table records the thread, before a worker
    // thread could be the first to ask.
    FirstLayerThread();
}

TJxDAMemDataTable::~TJxDAMemDataTable()
{
    FAggFields.reset();
}

// Switching on creates the index at once unless a definition of that name exists. Switching off
// leaves an existing index in place and only stops AfterOpenSetup from adding one.
void TJxDAMemDataTable::SetAutoSetPrimaryIndex(bool AValue)
{
    if (AValue == FAutoSetPrimaryIndex)
        return;
    FAutoSetPrimaryIndex = AValue;
    if (AValue && !IndexDefs().Find(kPrimaryIndexName))
        ::SetPrimaryIndex(this, kPrimaryIndexName);
}

// While SetCloneSource attaches a source, the platform's attempt to set the source's filter is
// dropped here without an error. SetFiltered does the same for the switch.
void TJxDAMemDataTable::SetFilter(const QString &AFilter)
{
    if (FFilterChangeLocked)
        return;
    TInherited::SetFilter(AFilter);
}

void TJxDAMemDataTable::SetFiltered(bool AFiltered)
{
    if (FFilterChangeLocked)
        return;
    TInherited::SetFiltered(AFiltered);
}

// A list makes DataEvent collect events instead of delivering them; nullptr returns to direct
// delivery. Events already collected are not sent from here, so that is up to the caller, who also
// gets the previous list back to restore it after nested use.
TJxDataEventRecordList *TJxDAMemDataTable::SetPostponeDataEventList(TJxDataEventRecordList *AList)
{
    TJxDataEventRecordList *previous = FPostponeDataEventList;
    FPostponeDataEventList = AList;
    return previous;
}

// ---------------------------------------------------------------------------
// Open and close

void TJxDAMemDataTable::InternalOpen()
{
    // The calculated fields kept by CloneCursor are put back before the platform opens the table,
    // because the field list has to be complete by then. A field that is already there is not
    // added twice, and the aggregate list is rebuilt from empty on each such open.
    if (FAggFields && FAggFields->Count() > 0) {
        FAggregateFields.clear();
        for (TDAField *kept : *FAggFields) {
            if (!Fields().FindField(kept->Name()))
                Fields().Add()->Assign(*kept);
            if (kept->Calculated() && IsTextType(kept->DataType()))
                FAggregateFields.push_back(std::make_unique<TJxAggregateField>(kept->Name(), kept->Size()));
        }
    }
    TInherited::InternalOpen();
}

// A clone takes its index definitions from the source, so the automatic primary index is meant for
// tables without one. Creating that index can reorder the rows, hence the step back to the first.
void TJxDAMemDataTable::AfterOpenSetup()
{
    TInherited::AfterOpenSetup();
    // The platform calls this step only when the table was closed before.
    if (TDADataTable *source = CloneSource()) {
        CopyIndexDefs(source);
    } else if (FAutoSetPrimaryIndex && !IndexDefs().Find(kPrimaryIndexName)) {
        ::SetPrimaryIndex(this, kPrimaryIndexName);
        First();
    }
}

void TJxDAMemDataTable::InternalClose()
{
    TInherited::InternalClose();
    // Cleared after the platform has closed the table. FAggFields stays, so the next open can
    // build these again.
    FAggregateFields.clear();
}

// A definition of the same name is overwritten with the source's, and the table's other
// definitions stay. The active order is copied only if the table has none of its own, and an index
// name goes before a list of fields.
void TJxDAMemDataTable::CopyIndexDefs(TDADataTable *ASource)
{
    const TIndexDefs &defs = ASource->IndexDefs();
    for (int i = 0; i < defs.Count(); ++i) {
        const TIndexDef *def = defs.Items(i);
        TIndexDef *own = IndexDefs().Find(def->Name);
        if (!own)
            own = IndexDefs().Add(def->Name, def->Fields, def->Options);
        *own = *def;
    }
    if (IndexName().isEmpty() && IndexFieldNames().isEmpty()) {
        if (!ASource->IndexName().isEmpty())
            SetIndexName(ASource->IndexName());
        else if (!ASource->IndexFieldNames().isEmpty())
            SetIndexFieldNames(ASource->IndexFieldNames());
    }
}

void TJxDAMemDataTable::NotifyFieldListChange()
{
    if (!ControlsDisabled()) {
        TInherited::NotifyFieldListChange();
        return;
    }
    // The controls learn of a new field list even while they are disabled;
    // the disable count stays as it was.
    const int disabled = ControlsDisabledCount();
    SetControlsDisabledCount(0);
    // Puts the count back also when a listener throws; otherwise later EnableControls calls would
    // no longer match their DisableControls.
    const TScopeExit restore([&] { SetControlsDisabledCount(disabled); });
    TInherited::NotifyFieldListChange();
}

// ---------------------------------------------------------------------------
// Clones

void TJxDAMemDataTable::SetCloneSource(TDADataTable *ASource)
{
    // Attaches or detaches a source while keeping the table's own settings. They are saved first,
    // the platform makes the switch, and then they are put back by rules that differ for the two
    // directions.
    if (ASource == CloneSource())
        return;
    // Going from one source to another passes through no source, so the detach branch removes what
    // came from the old one before the new one's settings arrive. The inner call has a null source
    // and does not recurse again.
    if (ASource && CloneSource())
        SetCloneSource(nullptr);
    TDADataTable *const former = CloneSource();

    // The platform replaces these with the source's settings.
    const QString filter = Filter();
    const TDAFilterRecordEvent onFilterRecord = OnFilterRecord();
    const bool filtered = Filtered();
    // A guarded pointer, since the master source might be destroyed during the switch; it then
    // reads as null instead of dangling.
    const QPointer<TDADataSource> masterSource = MasterSource();
    const QString masterFields = MasterFields();
    const QString detailFields = DetailFields();
    TIndexDefs indexDefs;
    indexDefs.Assign(IndexDefs());
    const QString indexName = IndexName();
    const QString indexFieldNames = IndexFieldNames();

    // Brings back saved definitions whose name is found neither in the other table nor here, so a
    // name both tables use is left to the other's version.
    auto readdIndexDefs = [&](const TDADataTable *AOther) {
        for (int i = 0; i < indexDefs.Count(); ++i) {
            const TIndexDef *def = indexDefs.Items(i);
            if (!AOther->IndexDefs().Find(def->Name) && !IndexDefs().Find(def->Name))
                *IndexDefs().Add(def->Name, def->Fields, def->Options) = *def;
        }
    };

    // The first error is held back until the settings have been restored, and is rethrown at the
    // end. A later error from the restoring does not replace it.
    std::exception_ptr error;
    // Locked only for attaching. It must be open again before the restore below, which sets the
    // filter through the same guarded setters.
    FFilterChangeLocked = ASource != nullptr;
    try {
        TInherited::SetCloneSource(ASource);
    } catch (...) {
        error = std::current_exception();
    }
    FFilterChangeLocked = false;

    try {
        if (ASource) {
            SetOnFilterRecord(onFilterRecord);
            SetFilter(filter);
            SetFiltered(filtered);
            // The source's master settings win; the table's own return just where the source has
            // none.
            if (ASource->MasterFields().isEmpty())
                SetMasterFields(masterFields);
            if (ASource->DetailFields().isEmpty())
                SetDetailFields(detailFields);
            if (!ASource->MasterSource())
                SetMasterSource(masterSource.data());
            readdIndexDefs(ASource);
            // The table's own order, if it had one, replaces the order taken from the source.
            if (!indexName.isEmpty())
                SetIndexName(indexName);
            else if (!indexFieldNames.isEmpty())
                SetIndexFieldNames(indexFieldNames);
            SetDetectPKDuplicates(ASource->DetectPKDuplicates());
        } else if (former) {
            // A setting equal to the former source's counts as taken from it and is not set again.
            // One that differs was the clone's own: with filter "A=1" here and an empty one on the
            // source, "A=1" is put back.
            if (onFilterRecord != former->OnFilterRecord())
                SetOnFilterRecord(onFilterRecord);
            if (filter != former->Filter())
                SetFilter(filter);
            if (filtered != former->Filtered())
                SetFiltered(filtered);
            if (masterFields != former->MasterFields())
                SetMasterFields(masterFields);
            if (detailFields != former->DetailFields())
                SetDetailFields(detailFields);
            if (masterSource.data() != former->MasterSource())
                SetMasterSource(masterSource.data());
            if (indexName != former->IndexName())
                SetIndexName(indexName);
            if (indexFieldNames != former->IndexFieldNames() && indexName.isEmpty())
                SetIndexFieldNames(indexFieldNames);
            // The platform keeps the index definitions and order it copied
            // from the source; the table's own come back in their place.
            if (!IndexName().isEmpty() && former->IndexDefs().Find(IndexName()))
                SetIndexName(QString());
            if (!IndexFieldNames().isEmpty() && IndexFieldNames() == former->IndexFieldNames())
                SetIndexFieldNames(QString());
            // Runs downwards because each deletion shifts the definitions behind it. The active
            // order was cleared above, so no index is removed while it is in use.
            for (int i = IndexDefs().Count() - 1; i >= 0; --i)
                if (former->IndexDefs().Find(IndexDefs().Items(i)->Name))
                    IndexDefs().Delete(i);
            readdIndexDefs(former);
        }
    } catch (...) {
        if (!error)
            error = std::current_exception();
    }
    if (error)
        std::rethrow_exception(error);
}

// Cloning again from the same source first saves the calculated text fields that have an OnGetText
// handler and are unknown to the source; InternalOpen adds them back. A different source is
// attached through SetCloneSource instead, and nothing is kept.
void TJxDAMemDataTable::CloneCursor(TDADataTable *ASource)
{
    if (FAggFields)
        FAggFields->Clear();
    if (ASource && ASource == CloneSource()) {
        for (TDAField *field : Fields()) {
            if (ASource->FindField(field->Name()) || !field->Calculated() || !field->OnGetText.Assigned() ||
                !IsTextType(field->DataType()))
                continue;
            if (!FAggFields)
                FAggFields = std::make_unique<TDAFieldCollection>(nullptr);
            FAggFields->Add()->Assign(*field);
        }
    } else if (ASource) {
        SetCloneSource(ASource);
    }
    const bool hasRules = BusinessRules() != nullptr;
    // With business rules, calculation is held off while the platform rebuilds the cursor. The
    // guard allows it again even after an error, and the values are then invalidated so that they
    // are computed afresh.
    if (hasRules)
        FCanCalcFields = false;
    {
        const TScopeExit restore([this] { FCanCalcFields = true; });
        TInherited::CloneCursor(ASource);
    }
    if (hasRules)
        InvalidateCalcFields(); // nothing read meanwhile stays empty
}

// ---------------------------------------------------------------------------
// Posting

void TJxDAMemDataTable::Post()
{
    // The check throws when it finds an empty required field, and that error replaces the
    // platform's. The bare throw is reached when it finds none.
    try {
        TInherited::Post();
    } catch (const EDatabaseError &) {
        // An empty required field explains the failure better than the
        // platform's text; any other failure goes on as it is.
        ::CheckRequiredFields(this, false, true, false, true);
        throw;
    }
}

void TJxDAMemDataTable::DoBeforePost()
{
    // The inherited step runs first, so key changes made there are cascaded too. The cascade must
    // come before the row is stored, while OldValue still gives the former key; a new row has no
    // former key that details could hold.
    TInherited::DoBeforePost();
    if (State() == dsEdit && LogChanges())
        CascadeLinkValues();
}

// Looks for other rows with the same complete key. Finding the row itself is no duplicate: for
// record id 8 the result {8} passes, while {5} or {5, 8} raises the error. A table without stored
// key fields is not checked.
void TJxDAMemDataTable::CheckPrimaryKeyDuplicates()
{
    QList<TDAField *> keyFields;
    std::vector<Value> keyValues;
    for (TDAField *field : Fields())
        if (field->InPrimaryKey() && field->IsDataField()) {
            keyFields.append(field);
            keyValues.push_back(field->AsVariant());
        }
    if (keyFields.isEmpty())
        return;
    // The rows of the store that the source's master range shows, whatever
    // the filter: typed values, looked up through a hash of the key columns.
    TDADataTable *source = CloneSource() ? CloneSource() : this;
    QList<TDAField *> sourceFields;
    for (TDAField *field : keyFields)
        sourceFields.append(source == this ? field : source->FieldByName(field->Name()));
    const QList<int> matches = source->FindRecIDs(sourceFields, keyValues, rsMasterRange);
    if (matches.size() > 1 || (matches.size() == 1 && matches.front() != GetRowRecIDValue()))
        throw EDATableException(QStringLiteral("Pokus o vložení duplicitního záznamu."), jxdaeDuplicateKey, this);
}

// Carries a changed key into the open details. When the master's key goes from 5 to 7, detail rows
// holding 5 get 7; closed and empty details are passed over.
void TJxDAMemDataTable::CascadeLinkValues()
{
    struct TChangedLink {
        TDAField *DetailField;
        Value NewValue;
        Value OldValue;
    };
    for (TDADataTable *detail : GetDetailDataTables()) {
        if (!detail->Active() || detail->IsEmpty())
            continue;
        const QStringList masterNames = JxSplitFieldNames(detail->MasterFields());
        const QStringList detailNames = JxSplitFieldNames(detail->DetailFields());
        std::vector<TChangedLink> changed;
        // Master and detail names are paired by position, and a surplus name on either side is
        // ignored. Pairs whose value did not change are left out, so an edit that leaves the links
        // alone touches no detail row.
        for (qsizetype i = 0; i < masterNames.size() && i < detailNames.size(); ++i) {
            TDAField *masterField = FieldByName(masterNames[i]);
            const Value newValue = masterField->AsVariant();
            const Value oldValue = masterField->OldValue();
            if (!VarEquals(newValue, oldValue))
                changed.push_back({detail->FieldByName(detailNames[i]), newValue, oldValue});
        }
        if (changed.empty())
            continue;
        detail->First();
        while (!detail->Eof()) {
            detail->Edit();
            // A row is changed only if all changed links hold their old values. For a key going
            // from (1, 5) to (2, 7), a row with (1, 6) is cancelled and left as it is.
            bool holdsOld = true;
            for (const TChangedLink &link : changed)
                holdsOld = holdsOld && VarEquals(link.DetailField->AsVariant(), link.OldValue);
            if (holdsOld) {
                for (const TChangedLink &link : changed)
                    link.DetailField->SetValue(link.NewValue);
                // Example for 5 to 7: if the posted row drops out of the range, the cursor stands
                // on the next row, which still holds 5, so the loop handles it without Next. If
                // the posted row stays, it holds 7 and Next is needed to get on.
                detail->Post();
                // A row that left the detail's range is not stepped over.
                if (VarEquals(changed.front().DetailField->AsVariant(), changed.front().NewValue))
                    detail->Next();
            } else {
                detail->Cancel();
                detail->Next();
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Dataset steps

void TJxDAMemDataTable::DoCalcFields()
{
    // Does nothing while CloneCursor holds calculation off or when called outside the main thread.
    if (FCanCalcFields && JxDAIsMainThread())
        TInherited::DoCalcFields();
}

bool TJxDAMemDataTable::CanModify() const
{
    if (!TInherited::CanModify())
        return false;
    // With event handlers disabled the master rule below is skipped, so code can fill a detail
    // before its master has rows. The platform's own refusal still holds.
    if (EventHandlersDisabled())
        return true;
    // The rows of a detail cannot be edited or inserted while its master is
    // open and empty.
    const TDADataSource *master = MasterSource();
    const TDADataTable *masterTable = master ? master->DataTable() : nullptr;
    // No master, or a closed one, does not block changes.
    return !(masterTable && masterTable->Active() && masterTable->IsEmpty());
}

void TJxDAMemDataTable::DataEvent(TDataEvent AEvent, const TDADataEventInfo &AInfo)
{
    if (FPostponeDataEventList) {
        FPostponeDataEventList->push_back(TJxDataEventRecord{AEvent, AInfo});
        return;
    }
    TInherited::DataEvent(AEvent, AInfo);
}

void TJxDAMemDataTable::FocusControl(TDAField *AField)
{
    // Sent through DataEvent, so a focus request is postponed along with the other events when a
    // list is set.
    TDADataEventInfo info;
    info.Field = AField;
    DataEvent(deFocusControl, info);
}

void TJxDAMemDataTable::DoMasterChanged()
{
    // The platform handles the change first; the handler runs after that.
    TInherited::DoMasterChanged();
    if (FOnMasterChangedEvent.Assigned())
        FOnMasterChangedEvent(this);
}

// Tells whether the current row already has the wanted key, so Locate need not search. One field
// takes a single value, several take an array of the same length; any mismatch or unknown name
// gives false.
bool TJxDAMemDataTable::CurrentRowMatches(const QString &AKeyFields, const Value &AKeyValues)
{
    const QStringList names = JxSplitFieldNames(AKeyFields);
    std::vector<Value> values;
    if (AKeyValues.IsArray())
        values = AKeyValues.ArrayItems();
    else
        values.push_back(AKeyValues);
    if (names.isEmpty() || values.size() != size_t(names.size()))
        return false; // the platform's locate tells what is wrong
    for (qsizetype i = 0; i < names.size(); ++i) {
        Value current;
        // A real field called RecID goes before the built-in record id of that name.
        if (TDAField *field = FindField(names[i]))
            current = field->AsVariant();
        else if (names[i].compare(QLatin1String("RecID"), Qt::CaseInsensitive) == 0)
            current = GetRowRecIDValue();
        else
            return false;
        if (!VarEquals(current, values[size_t(i)]))
            return false;
    }
    return true;
}

bool TJxDAMemDataTable::Locate(const QString &AKeyFields, const Value &AKeyValues, TLocateOptions AOptions)
{
    // Business rules get the first say. The flag makes a Locate they call on this table in turn
    // skip this block, which would otherwise recurse without end; it is cleared even if they
    // throw.
    if (!FLocateSenderIsTable) {
        if (TDADataTableRules *rules = BusinessRules()) {
            FLocateSenderIsTable = true;
            const TScopeExit restore([this] { FLocateSenderIsTable = false; });
            return rules->Locate(AKeyFields, AKeyValues, AOptions);
        }
    }
    // The shortcut needs default options, because CurrentRowMatches compares whole values and
    // knows nothing of partial or case-insensitive search. A row being inserted counts even when
    // the table has no records yet.
    if (Active() && (RecordCount() > 0 || State() == dsInsert) && AOptions == TLocateOptions() &&
        CurrentRowMatches(AKeyFields, AKeyValues))
        return true;
    return TInherited::Locate(AKeyFields, AKeyValues, AOptions);
}
