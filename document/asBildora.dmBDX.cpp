// TdtmBDX: the module class references and their registry, building the
// tables, keys and GUIDs filled on post, loading, saving and change records.

#include "asBildora.dmBDX.h"

#include "BDXGuidSource.h"
#include "BDXStreamer.h"
#include "jxClassesThreads.h"
#include "jxUtils.h"

#include "OsSystem.h"
#include "RtlDateTime.h"
#include "RtlSysUtils.h"

#include <QBuffer>
#include <QFile>
#include <QSet>
#include <QSysInfo>
#include <QUuid>

namespace {

// The document-class registry: document type (exact) -> module class.
using TBDXClassRegistry = TjxThreadObjectDictionary<QString, TdtmBDX_Class>;

TBDXClassRegistry &ClassRegistry()
{
    // Built at the first call, so a class can be registered during the initialisation of other
    // static objects, whatever order they run in.
    static TBDXClassRegistry registry;
    return registry;
}

// The operating system's name: PRETTY_NAME of os-release, then the kernel
// release; "" for what cannot be found.
QString PlatformText()
{
    QString name;
    // The first file that opens decides: the second path is tried only when the first cannot be
    // opened, not when it lacks a PRETTY_NAME line.
    for (const char *path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &rawLine : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(rawLine).trimmed();
            if (!line.startsWith(QLatin1String("PRETTY_NAME=")))
                continue;
            // 12 is the length of "PRETTY_NAME=". A value such as "Some Linux 1" in matching
            // single or double quotes loses both of them; the length test keeps a lone quote
            // character from counting as a pair.
            name = line.mid(12).trimmed();
            if (name.size() >= 2 && (name.front() == u'"' || name.front() == u'\'') && name.back() == name.front())
                name = name.mid(1, name.size() - 2);
            break;
        }
        break;
    }
    // Trimming the joined text removes the leading blank that an empty name would leave before the
    // kernel release.
    return (name + QLatin1Char(' ') + QSysInfo::kernelVersion()).trimmed();
}

QString HostNameText()
{
    // A host name that cannot be read becomes an empty text, so that the change record is still
    // written.
    try {
        return GetComputerNameStr();
    } catch (const std::exception &) {
        return QString();
    }
}

// The text cut to the field's declared size.
void SetCutText(TDAField *AField, const QString &AText)
{
    if (!AField)
        return;
    // A size of 0 or less means no limit. With size 50, a text of 60 characters keeps its first 50
    // and one of 40 goes in unchanged.
    const int size = AField->Size();
    AField->SetAsString(size > 0 && AText.size() > size ? AText.left(size) : AText);
}

} // namespace

namespace {
std::function<QString()> &GuidSource()
{
    static std::function<QString()> source;
    return source;
}
} // namespace

QString BDXNewGuidText()
{
    // The replaceable source is asked at each call; while it is empty, a random GUID is made and
    // put into upper case.
    if (const std::function<QString()> &source = GuidSource())
        return source();
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

void SetBDXGuidSourceForTesting(std::function<QString()> ASource)
{
    // Passing an empty function brings the random GUIDs back.
    GuidSource() = std::move(ASource);
}

// ---------------------------------------------------------------------------
// The class reference

bool TdtmBDXClassInfo::InheritsFrom(const TdtmBDXClassInfo *AClass) const
{
    // The walk starts at the class itself, so a class inherits from itself. A null AClass gives
    // false, because the loop ends before a null pointer is compared.
    for (const TdtmBDXClassInfo *c = this; c; c = c->Parent)
        if (c == AClass)
            return true;
    return false;
}

std::unique_ptr<TdtmBDX> TdtmBDXClassInfo::Create() const
{
    return NewFn();
}

std::unique_ptr<TdtmBDX> TdtmBDXClassInfo::CreateDocument(const QString &ADescription, const QString &AComment) const
{
    // The caller gets a module that already holds its document row and, when BDX_CHANGE is open, a
    // first change record.
    std::unique_ptr<TdtmBDX> module = Create();
    module->InitDocument(ADescription, AComment);
    return module;
}

bool TdtmBDXClassInfo::CanLoadDocument(QIODevice *AStream, bool AShowError) const
{
    return TBDXStreamer(AStream, false, false).CanLoadDocument(this, AShowError);
}

bool TdtmBDXClassInfo::CanLoadDocument(QIODevice *AStream, QString &AError) const
{
    return TBDXStreamer(AStream, false, false).CanLoadDocument(this, AError);
}

// ---------------------------------------------------------------------------
// Class level and registry

TdtmBDX_Class TdtmBDX::StaticClass()
{
    // The base has no parent, which ends the walk in InheritsFrom. There is one static object, so
    // class references can be compared by address.
    static const TdtmBDXClassInfo info = TdtmBDXClassInfo::Of<TdtmBDX>("TdtmBDX", nullptr);
    return &info;
}

void TdtmBDX::RegisterBDXModuleClass(TdtmBDX_Class AClass)
{
    const QString type = AClass->BDX_Type();
    // Assignment through the dictionary replaces an earlier class of the same type instead of
    // failing on the duplicate.
    ClassRegistry().SafeAccess([&](TBDXClassRegistry::TDictionary &ADict, void *) { ADict[type] = AClass; });
}

void TdtmBDX::UnRegisterBDXModuleClass(TdtmBDX_Class AClass)
{
    // The entry is found by document type alone, so it goes even when a different class has been
    // registered under that type since.
    ClassRegistry().Remove(AClass->BDX_Type());
}

TdtmBDX_Class TdtmBDX::FindBDXModuleClass(const QString &ADocType)
{
    TdtmBDX_Class result = nullptr;
    ClassRegistry().TryGetValue(ADocType, result);
    return result;
}

// ---------------------------------------------------------------------------
// Construction

TdtmBDX::TdtmBDX(QObject *AOwner) : TdtmBDX(AOwner, BDXBaseTables) {}

// ATables is kept by pointer and must outlive the module. The steps depend on their order:
// BuildTables binds qryView and tblDocument, which the lines after it use at once.
TdtmBDX::TdtmBDX(QObject *AOwner, const TBDXModuleTables &ATables) : QObject(AOwner), FTables(&ATables)
{
    setObjectName(QStringLiteral("dtmBDX"));
    BuildTables(ATables);

    // Records the view's declared fields before any rebuild adds others; the tag tells the two
    // kinds apart later.
    FDesignViewFields = std::make_unique<TBDXViewFieldDictionary>();
    for (TDAField *field : qryView->Fields()) {
        field->SetTag(DesignFieldTag);
        FDesignViewFields->Add(field->Name(), field);
    }
    qryView->SetOnCalcFields(TDADataTableNotifyEvent(this, &TdtmBDX::qryViewCalcFields));

    // The handler has to be in place before the loop opens the tables, because opening tblDocument
    // is what binds the field references and hooks the post and delete events.
    tblDocument->AfterOpen().Handler = TDADataTableNotifyEvent(this, &TdtmBDX::tblDocumentAfterOpen);
    for (TJxDAMemDataTable *table : FDocumentTables)
        table->Open();
}

TdtmBDX::~TdtmBDX()
{
    // The tables go with the module; nothing of the view may call back.
    if (qryView)
        qryView->SetOnCalcFields({});
    // The dictionary holds plain pointers to view fields. It is dropped while the tables, children
    // that the QObject destructor deletes later, still exist.
    FDesignViewFields.reset();
}

void TdtmBDX::BuildTables(const TBDXModuleTables &ATables)
{
    // Both maps serve only the linking of details to masters. Names are case-folded, so a
    // definition may spell its master's name in another letter case.
    QHash<QString, TJxDAMemDataTable *> byLogicalName;
    QHash<const TJxDAMemDataTable *, TDADataSource *> sources;
    auto create = [&](const TBDXTableDef &ADef, bool ADocumentTable) {
        // The module is the QObject parent: it deletes the table, and TableByName finds it among
        // the direct children.
        auto *table = new TJxDAMemDataTable(this);
        table->setObjectName(ADef.Component());
        table->SetLogicalName(ADef.TableName());
        BDXDefineFields(table->Fields(), ADef);
        if (ADocumentTable) {
            // Document tables keep no change log; edits are logged in the view and written back
            // from there.
            table->SetLogChanges(false);
            table->SetStreamingOptions(TDAStreamingOptions(soDisableEventsWhileStreaming) | soDisableFiltering);
        }
        if (ADef.SourceName) {
            auto *source = new TDADataSource(this);
            source->setObjectName(ADef.Source());
            source->SetDataSet(table);
            sources.insert(table, source);
        }
        return table;
    };

    for (const TBDXTableDef *def : ATables.DocumentTables) {
        TJxDAMemDataTable *table = create(*def, true);
        if (def->Master) {
            // A master must come earlier in DocumentTables than its details and must name a data
            // source. Otherwise the lookup gives nullptr, which the assertion catches in debug
            // builds only.
            TJxDAMemDataTable *master = byLogicalName.value(def->MasterName().toCaseFolded());
            TDADataSource *source = sources.value(master);
            Q_ASSERT(source);
            table->SetMasterSource(source);
            table->SetMasterFields(QString::fromLatin1(def->MasterFields));
            table->SetDetailFields(QString::fromLatin1(def->DetailFields));
        }
        byLogicalName.insert(def->TableName().toCaseFolded(), table);
        FDocumentTables.push_back(table);
    }
    // The view and the period fields are not added to FDocumentTables, so the constructor does not
    // open them and GetDocumentTables leaves them out.
    create(*ATables.View, false);
    if (ATables.PeriodFields)
        create(*ATables.PeriodFields, false);
    // Runs last, when every component has its object name, since the references are matched by
    // that name.
    BindRttiComponents(this, RtlInstanceOf(this));
}

TJxDAMemDataTable *TdtmBDX::TableByName(const QString &AComponentName) const
{
    return findChild<TJxDAMemDataTable *>(AComponentName, Qt::FindDirectChildrenOnly);
}

TDADataTableArray TdtmBDX::GetDocumentTables() const
{
    // Only the module's own document tables: a clone or a table of a frame
    // linked to one of them is no part of the document.
    QSet<const TDADataTable *> own(FDocumentTables.begin(), FDocumentTables.end());
    TDADataTableArray result;
    // Each table is listed before its details: A with details B and C, where B has detail D, gives
    // A, B, D, C. It is a std::function because the lambda calls itself.
    std::function<void(TDADataTable *)> walk = [&](TDADataTable *ATable) {
        result.push_back(ATable);
        for (TDADataTable *detail : ATable->GetDetailDataTables())
            if (own.contains(detail))
                walk(detail);
    };
    walk(tblDocument);
    return result;
}

void TdtmBDX::tblDocumentAfterOpen(TDADataTable *)
{
    BindDocumentTables();
    // FUnsavedChanges is left alone here: reopening the table does not put earlier edits into a
    // file.
    FModified = false;
}

void TdtmBDX::BindModule()
{
    BindRttiComponents(this, RtlInstanceOf(this));
    BindDocumentTables();
}

void TdtmBDX::BindDocumentTables()
{
    const TRtlInstance self = RtlInstanceOf(this);
    for (TDADataTable *table : GetDocumentTables()) {
        // The prefix forms the member name: field descr of tblItem binds to tblItem_descr.
        BindRttiFields(&table->Fields(), self, table->objectName() + QLatin1Char('_'));
        // The handlers are assigned, not added, so binding again at the next open does not make
        // them run twice.
        table->BeforePost().Handler = TDADataTableNotifyEvent(this, &TdtmBDX::TableBeforePost);
        table->AfterPost().Handler = TDADataTableNotifyEvent(this, &TdtmBDX::TableAfterPost);
        table->AfterDelete().Handler = TDADataTableNotifyEvent(this, &TdtmBDX::TableAfterDelete);
    }
}

void TdtmBDX::InitDocument(const QString &ADescription, const QString &AComment)
{
    // ClassType is virtual, so the version, type and vendor are those of the derived module. The
    // values set here are not null at the post, so TableBeforePost leaves them as they are.
    AppendRow(tblDocument, [&] {
        tblDocument_docID->SetAsInteger(1);
        tblDocument_docGUID->SetAsString(BDXNewGuidText());
        tblDocument_docVersion->SetAsInteger(ClassType()->BDX_Version());
        tblDocument_docType->SetAsString(ClassType()->BDX_Type());
        SetCutText(tblDocument_descr, ADescription);
        tblDocument_comment->SetAsString(AComment);
    });
    AddChangeInfo(ClassType()->BDX_Vendor(), ADescription, AComment);
}

// ---------------------------------------------------------------------------
// Fill rules and change tracking

qint64 TdtmBDX::NextFieldValue(TDADataTable *ATable, const QString &AFieldName)
{
    // Without a key cache the column is searched anew at every call, so a row deleted or changed
    // in between is taken into account.
    if (FKeyCacheDepth == 0)
        return GetMaxFieldValue(ATable, AFieldName) + 1;
    QHash<QString, qint64> &fields = FKeyCache[ATable];
    const QString key = AFieldName.toCaseFolded();
    auto it = fields.find(key);
    // The cache holds the greatest value used, not the next one. With 7 in the table, the first
    // call searches, stores 7 and returns 8; the second returns 9 without a search. A number
    // handed out is not given back if its row is never posted.
    if (it == fields.end())
        it = fields.insert(key, GetMaxFieldValue(ATable, AFieldName));
    return ++*it;
}

void TdtmBDX::BeginKeyCache()
{
    // Calls may nest: only the outermost one starts with an empty cache, and inner ones go on with
    // the running maxima.
    if (FKeyCacheDepth++ == 0)
        FKeyCache.clear();
}

void TdtmBDX::EndKeyCache() noexcept
{
    // The test for a positive depth makes an unmatched call harmless to the counter. The cache is
    // emptied when the outermost pair closes, because later edits would not be followed.
    if (FKeyCacheDepth > 0 && --FKeyCacheDepth == 0)
        FKeyCache.clear();
}

void TdtmBDX::FillNewRowKeys(TDADataTable *ARow, TDADataTable *ADocumentTable)
{
    const QStringList detailFields = ARow->DetailFields().split(u';', Qt::SkipEmptyParts);
    for (TDAField *field : ARow->Fields()) {
        // Only required data fields that are still null are filled, so keys read from a file or
        // set by the caller are kept.
        if (field->FieldKind() != fkData || !field->Required() || !field->IsNull())
            continue;
        // A fresh number in a link field would tie the row to another master or to none.
        if (detailFields.contains(field->Name(), Qt::CaseInsensitive))
            continue;
        // The maximum comes from ADocumentTable even when ARow is a filtered clone, so a key used
        // by a hidden row is not given again. Required fields of other types stay null.
        if (IsIntegerType(field->DataType()))
            field->SetAsLargeInt(NextFieldValue(ADocumentTable, field->Name()));
        else if (field->DataType() == datString && field->Name().toUpper().contains(QLatin1String("GUID")))
            field->SetAsString(BDXNewGuidText());
    }
}

void TdtmBDX::TableBeforePost(TDADataTable *ATable)
{
    // Keys are filled first so that the update of the maxima below sees them too.
    FillNewRowKeys(ATable, ATable);
    // The running maxima follow every row posted while they are kept.
    if (FKeyCacheDepth > 0) {
        const auto table = FKeyCache.find(ATable);
        if (table != FKeyCache.end())
            for (auto it = table->second.begin(); it != table->second.end(); ++it) {
                // Only fields that NextFieldValue has been asked for are in the cache. With a
                // maximum of 7, a posted row with key 40 raises it to 40 and the next key is 41; a
                // row with key 3 leaves it at 7.
                const TDAField *field = ATable->FindField(it.key());
                if (field && !field->IsNull())
                    *it = std::max<qint64>(*it, field->AsLargeInt());
            }
    }
}

void TdtmBDX::TableAfterPost(TDADataTable *)
{
    // The flags are set together but cleared apart: a successful SaveToFile clears only
    // FUnsavedChanges.
    FModified = true;
    FUnsavedChanges = true;
}

void TdtmBDX::TableAfterDelete(TDADataTable *)
{
    FModified = true;
    FUnsavedChanges = true;
}

void TdtmBDX::AppendRow(TDADataTable *ATable, const std::function<void()> &AFill)
{
    // The guard is created before the append, so that an exception from AFill or Post cancels the
    // unfinished row on the way out.
    const TDAEditGuard edit(*ATable);
    ATable->Append();
    AFill();
    ATable->Post();
}

void TdtmBDX::DeleteDetailRows(TDADataTable *ADetail)
{
    if (ADetail && ADetail->Active())
        EmptyDataTable(ADetail, true);
}

// ---------------------------------------------------------------------------
// Load and save

void TdtmBDX::BeginRead()
{
    // Rows read without a key are numbered from running maxima, which spares a search of the whole
    // table for each of them.
    BeginKeyCache();
}

void TdtmBDX::EndRead(bool ASuccess) noexcept
{
    EndKeyCache();
    // Posting the loaded rows has set both flags. They are cleared only after a complete load; a
    // failed one leaves them as the posts set them.
    if (ASuccess) {
        FModified = false;
        FUnsavedChanges = false;
    }
}

void TdtmBDX::LoadFromStream(QIODevice *AStream)
{
    TBDXStreamer streamer(AStream, false, false);
    streamer.ReadDocument(this);
}

void TdtmBDX::LoadFromFile(const QString &AFileName)
{
    TBDXStreamer streamer(AFileName, false);
    streamer.ReadDocument(this);
}

void TdtmBDX::Write(TBDXStreamer &AStreamer)
{
    // The size of the last write plus an eighth is reserved: 800000 bytes last time reserve
    // 900000. Before the first write the figure may be 0.
    AStreamer.ReserveOutput(FStreamSize + FStreamSize / 8);
    // The stream need not start at 0, so the size is measured from here.
    const qint64 start = AStreamer.Data()->pos();
    AStreamer.WriteDocument(this);
    // Reached only when the whole document was written; an exception before it leaves the output
    // uncommitted.
    AStreamer.Commit();
    // A negative end means that no size is known, and the earlier estimate is kept.
    if (AStreamer.StreamEnd() >= 0)
        FStreamSize = AStreamer.StreamEnd() - start;
}

void TdtmBDX::SaveToStream(QIODevice *AStream)
{
    TBDXStreamer streamer(AStream, true, false);
    Write(streamer);
}

void TdtmBDX::SaveToFile(const QString &AFileName)
{
    TBDXStreamer streamer(AFileName, true);
    Write(streamer);
    // Not reached when Write throws. SaveToStream has no such line, so a copy made in memory does
    // not count as saved.
    FUnsavedChanges = false;
}

void TdtmBDX::SaveDocument(const QString &AFileName, bool AWithChanges)
{
    // 0 stands for "no change record to take back".
    int changeRecId = 0;
    if (AWithChanges) {
        // The write-back comes first: if it raises, no change record is appended and the file is
        // not touched.
        ApplyViewChanges();
        const bool logged = tblChange && tblChange->Active();
        // AddChangeInfo does not return its row, so the new one is found by comparison: RecIDs 1,
        // 2 before and 1, 2, 3 after give 3.
        const QList<int> before = logged ? tblChange->RecIDs(rsAllRows) : QList<int>();
        AddChangeInfo(QString(), QString(), QString());
        if (logged)
            for (int id : tblChange->RecIDs(rsAllRows))
                if (!before.contains(id))
                    changeRecId = id;
    }
    try {
        SaveToFile(AFileName);
    } catch (...) {
        // the change record of a write that did not happen goes again
        if (changeRecId != 0) {
            // An error while removing the record is swallowed, so that the caller gets the error
            // of the write and not this one.
            try {
                if (tblChange->Locate(QStringLiteral("RecID"), Value(changeRecId)))
                    tblChange->Delete();
            } catch (...) {
            }
        }
        throw;
    }
}

std::unique_ptr<QBuffer> TdtmBDX::AsBinaryData()
{
    // The caller owns the buffer. It is opened for reading as well, and moved back to 0 so that it
    // can be read at once.
    auto buffer = std::make_unique<QBuffer>();
    buffer->open(QIODevice::ReadWrite);
    SaveToStream(buffer.get());
    buffer->seek(0);
    return buffer;
}

void TdtmBDX::SetAsBinaryData(QIODevice *AStream)
{
    // The old rows are gone before the new ones are read, so a failed load does not bring the
    // previous document back.
    EmptyDataTable(tblDocument, true);
    LoadFromStream(AStream);
}

// ---------------------------------------------------------------------------
// Document operations

void TdtmBDX::AddChangeInfo(const QString &AVendor, const QString &ADescription, const QString &AComment)
{
    if (!tblChange->Active())
        return;
    // Every value is taken before the row is appended: a name that cannot
    // be found stays empty and fails nothing.
    const QString exeName = OsExecutablePath();
    QString version;
    // A program file without readable version data leaves the version empty.
    try {
        version = exeName.isEmpty() ? QString() : GetFileVersionStr(exeName);
    } catch (const std::exception &) {
    }
    const QString userName = GetUserNameStr();
    const QString hostName = HostNameText();
    const QString platform = PlatformText();

    AppendRow(tblChange, [&] {
        tblChange_changeDate->SetAsDateTime(Now());
        // SaveDocument passes an empty vendor and so gets the one of the module's class. Unlike
        // the other texts, the comment below is stored without being cut.
        SetCutText(tblChange_vendor, AVendor.isEmpty() ? ClassType()->BDX_Vendor() : AVendor);
        SetCutText(tblChange_appName, exeName);
        SetCutText(tblChange_appVersion, version);
        SetCutText(tblChange_userName, userName);
        SetCutText(tblChange_hostName, hostName);
        SetCutText(tblChange_platform, platform);
        SetCutText(tblChange_descr, ADescription);
        tblChange_comment->SetAsString(AComment);
    });
}

void TdtmBDX::DefineCustomProp(const QString &APropGUID, const QString &AName, TDADataType ADataType)
{
    // An existing definition stays unchanged, even if its name or data type differs from the
    // arguments.
    if (LocateByFields(tblPropDef, {QStringLiteral("prpGUID")}, {Value(APropGUID)}))
        return;
    AppendRow(tblPropDef, [&] {
        SetCutText(tblPropDef_prpGUID, APropGUID);
        SetCutText(tblPropDef_name, AName);
        // The enum's number is what gets stored, so renumbering TDADataType would change the
        // meaning of saved documents.
        tblPropDef_dataType->SetAsInteger(int(ADataType));
    });
}

bool TdtmBDX::FindFirmByRole(const QString &ARole)
{
    return FindFirmByRole(ARole, Qt::CaseInsensitive);
}

bool TdtmBDX::FindFirmByRole(const QString &ARole, Qt::CaseSensitivity ACase)
{
    if (!tblProFirm->Active())
        return false;
    // Only the first firm with the role is considered. If its firID is then not found in tblFirm,
    // the result is false although tblProFirm already stands on that row.
    if (!LocateByFields(tblProFirm, {QStringLiteral("role")}, {Value(ARole)},
                        ACase == Qt::CaseInsensitive ? TLocateOptions(loCaseInsensitive) : TLocateOptions()))
        return false;
    return LocateByFields(tblFirm, {QStringLiteral("firID")}, {tblProFirm_firID->AsVariant()});
}

bool TdtmBDX::IsFirmName(const QString &ADescr)
{
    return !ADescr.trimmed().isEmpty();
}

bool TdtmBDX::HasSupplierName()
{
    // The order of the conditions matters: the name is read only after the search has put tblFirm
    // on the firm.
    return FindFirmByRole(QStringLiteral("D")) && tblFirm_descr && IsFirmName(tblFirm_descr->AsString());
}

// ---------------------------------------------------------------------------
// Edits of the view's items

bool TdtmBDX::IsLockValue(const Value &AValue)
{
    // The comparison is exact: "t" or "T " does not lock an item.
    return !AValue.IsEmptyOrNull() && AValue.ToString() == QLatin1String("T");
}

Value TdtmBDX::ViewItemValue(int ARecId, TDAField *AField) const
{
    if (!AField || !qryView || !qryView->Active() || ARecId < 0)
        return Value::Null();
    try {
        // The guard must live until the value has been read, because it is what makes AField read
        // the row of ARecId.
        const TDARowReadGuard row = TDARowReadGuard::ByRecID(*qryView, ARecId);
        return AField->AsVariant();
    } catch (const EDAException &) {
        return Value::Null(); // no such row (any more)
    }
}

int TdtmBDX::EditViewItems(const std::vector<int> &ARecIds, const std::function<bool()> &AEdit)
{
    TDADataTable *view = qryView;
    int posted = 0;
    for (int id : ARecIds) {
        if (!view->Locate(QStringLiteral("RecID"), Value(id)))
            continue;
        try {
            // The state is tested as well, so an AEdit that returns true without starting an edit
            // neither posts nor counts. Of three RecIDs, one gone from the view and one refused by
            // AEdit, the result is 1.
            if (AEdit() && view->State() != dsBrowse) {
                view->Post();
                ++posted;
            }
        } catch (...) {
            // Only the failing row is cancelled; rows posted earlier in the loop stay posted. The
            // state test covers an error raised when no edit is open.
            if (view->State() != dsBrowse)
                view->Cancel();
            throw;
        }
    }
    return posted;
}

const QStringList &TdtmBDX::EnteredItemFields()
{
    // ReadViewItem and WriteViewItem both go through this list, so a field added here is read and
    // written by both.
    static const QStringList names = {
        QStringLiteral("iteCode"),   QStringLiteral("descr"),      QStringLiteral("iteOrder"),
        QStringLiteral("iteUnit"),   QStringLiteral("q"),          QStringLiteral("unitPrice"),
        QStringLiteral("vatRate"),   QStringLiteral("unitWeight"), QStringLiteral("unitRubbish"),
        QStringLiteral("comment")};
    return names;
}

QStringList TdtmBDX::MissingItemFields(const TBDXItemEntry &AEntry)
{
    QStringList missing;
    for (const QString &name : {QStringLiteral("iteCode"), QStringLiteral("descr"), QStringLiteral("iteUnit")}) {
        // A name absent from the entry reads as null and counts as missing, as does an empty text.
        // A text of blanks counts as filled.
        const Value value = AEntry.value(name, Value::Null());
        if (value.IsEmptyOrNull() || value.ToString().isEmpty())
            missing << name;
    }
    return missing;
}

TBDXItemEntry TdtmBDX::ReadViewItem() const
{
    TBDXItemEntry entry;
    for (const QString &name : EnteredItemFields()) {
        // "comment" is redirected to the field the module type chooses; where UserCommentField
        // gives none, the entry holds null.
        const TDAField *field = name == QLatin1String("comment") ? UserCommentField() : qryView->FindField(name);
        entry.insert(name, field ? field->AsVariant() : Value::Null());
    }
    return entry;
}

void TdtmBDX::WriteViewItem(const TBDXItemEntry &AEntry, bool ANewItem, const QStringList &AHscValues)
{
    TDADataTable *view = qryView;
    if (ANewItem)
        view->Append();
    else
        view->Edit();
    try {
        for (const QString &name : EnteredItemFields()) {
            const auto value = AEntry.constFind(name);
            // A field left out of the entry keeps its present value, whereas one present with a
            // null value is set to null.
            if (value == AEntry.constEnd())
                continue;
            if (TDAField *field = name == QLatin1String("comment") ? UserCommentField() : view->FindField(name))
                field->SetAsVariant(*value);
        }
        // Runs after the entered values, so an override finds them in the row and has the last
        // word on the fields it sets.
        if (ANewItem)
            FillNewOwnItem();
        for (const QString &line : AHscValues) {
            // The line "3=45.1" sets HSC_3 to "45.1". Only the first "=" separates, so "3=a=b"
            // gives "a=b", and "3=" sets an empty text. Lines without "=" or with nothing before
            // it are skipped, as are ids that have no view column.
            const int eq = line.indexOf(u'=');
            if (eq <= 0)
                continue;
            if (TDAField *field = view->FindField(QStringLiteral("HSC_") + line.left(eq).trimmed()))
                field->SetAsString(line.mid(eq + 1));
        }
        view->Post();
    } catch (...) {
        // Cancelling drops a new row altogether and returns an edited one to its former values,
        // before the error passes on.
        if (view->State() != dsBrowse)
            view->Cancel();
        throw;
    }
}
