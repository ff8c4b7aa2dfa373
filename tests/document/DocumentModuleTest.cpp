/*
 * Exercises the document modules TdtmBDX, TdtmBDX_Demand and TdtmBDX_Pump on live data: table
 * order and field binding, creating and changing a document, loading and saving, the change marks
 * and the class registry. Most tests load sample bytes into a module, act on its tables through
 * the published field references, then save and compare the result with the original bytes or
 * rows. Tables are linked master to detail, so the current row of a master decides which detail
 * rows a test sees. The class registry and the streamer's commit hook outlive a single test, so
 * the tests that alter them put them back.
 */
#include "DocumentTestUtil.h"

#include "OsSystem.h"
#include "RtlFileReplacement.h"
#include "RtlDateTime.h"

#include <QRegularExpression>
#include <QTemporaryDir>

using namespace doctest;

namespace {

// Upper-case hexadecimal digits inside braces, anchored at both ends, so a GUID in lower case or
// without braces does not match.
const QRegularExpression GuidPattern(
    u"^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"_qs);

// Drops the four characters of the BDX_ prefix, so that BDX_FIRM reads as FIRM, and keeps the
// order of the array.
QStringList LogicalNames(const TDADataTableArray &ATables)
{
    QStringList names;
    for (const TDADataTable *table : ATables)
        names << table->LogicalName().mid(4);
    return names;
}

TEST(DocumentModule, DocumentTablesInPreorder)
{
    const QStringList common = {u"DOCUMENT"_qs, u"CHANGE"_qs,    u"GENERATOR"_qs, u"PROPDEF"_qs,
                                u"PROPLIST"_qs, u"PROPVALUE"_qs, u"FIRM"_qs,      u"PERSON"_qs,
                                u"PROJECT"_qs,  u"PROFIRM"_qs,   u"VERSION"_qs};
    TdtmBDX base;
    TdtmBDX_Demand demand;
    TdtmBDX_Pump pump;
    const QStringList baseTables =
        common + QStringList{u"ITEM"_qs, u"ITEMHSC"_qs, u"ADDITION"_qs, u"HSCDEF"_qs, u"HSCLIST"_qs};
    EXPECT_EQ(LogicalNames(base.GetDocumentTables()), baseTables);
    const QStringList demandTables = common + QStringList{u"DEMAND"_qs,   u"ITEM"_qs,   u"ITEMHSC"_qs,
                                                          u"ADDITION"_qs, u"HSCDEF"_qs, u"HSCLIST"_qs};
    EXPECT_EQ(LogicalNames(demand.GetDocumentTables()), demandTables);
    const QStringList pumpTables = common + QStringList{u"ITEM"_qs,   u"ITEMHSC"_qs, u"PUMP"_qs,   u"ADDITION"_qs,
                                                        u"PERIOD"_qs, u"HSCDEF"_qs,  u"HSCLIST"_qs};
    EXPECT_EQ(LogicalNames(pump.GetDocumentTables()), pumpTables);

    // A table of someone else linked below a document table is no part of it.
    TDAMemDataTable foreign;
    // It even carries the logical name of a real document table, so neither the name nor the link
    // to dtsDocument may be enough to get it listed. Being declared after demand, it is destroyed
    // first, while its master source still exists.
    foreign.SetLogicalName(u"BDX_FIRM"_qs);
    foreign.Fields().Add(u"docID"_qs, datInteger);
    foreign.SetMasterSource(demand.dtsDocument);
    foreign.SetMasterFields(u"docID"_qs);
    foreign.SetDetailFields(u"docID"_qs);
    EXPECT_EQ(LogicalNames(demand.GetDocumentTables()), demandTables);
}

// Every field of every document table has its published reference, bound to
// it; a reference whose field the table lacks stays empty.
TEST(DocumentModule, FieldReferencesAreBoundByName)
{
    TdtmBDX base;
    TdtmBDX_Demand demand;
    TdtmBDX_Pump pump;
    // The element type is spelled out because the three pointers have different types and a plain
    // braced list could not deduce one.
    for (TdtmBDX *module : std::initializer_list<TdtmBDX *>{&base, &demand, &pump}) {
        SCOPED_TRACE(module->ClassType()->ClassName().toStdString());
        // The keys are case-folded on both sides, so a reference and a field whose names differ
        // only in case still meet.
        QHash<QString, TDAField *> references; // case-folded name
        RtlForEachPublishedField(RtlInstanceOf(module), [&](const TRtlPublishedField &AField, void *AInstance) {
            if (&AField.FieldClass() == &RtlClassOf<TDAField>())
                references.insert(AField.FieldName().toCaseFolded(), RtlFieldRef<TDAField>(AField, AInstance));
            return true;
        });
        QSet<QString> used;
        for (TDADataTable *table : module->GetDocumentTables())
            for (TDAField *field : table->Fields()) {
                // The name is built from the component and the field: docID of tblDocument is
                // looked up as tbldocument_docid.
                const QString name = (table->objectName() + u'_' + field->Name()).toCaseFolded();
                used.insert(name);
                // The exception to the rule: where the item table has a proID, no reference may be
                // published for it.
                if (table->objectName() == u"tblItem"_qs && field->Name() == u"proID"_qs) {
                    EXPECT_FALSE(references.contains(name));
                    continue;
                }
                ASSERT_TRUE(references.contains(name)) << name.toStdString();
                EXPECT_EQ(references.value(name), field) << name.toStdString();
            }
        // The other direction: a reference is set exactly when a table of this module has the
        // field. The qryview_ references are left out because the view is not among the document
        // tables and its fields never enter used.
        for (auto it = references.cbegin(); it != references.cend(); ++it)
            if (!it.key().startsWith(u"qryview_"_qs)) {
                EXPECT_EQ(it.value() != nullptr, used.contains(it.key())) << it.key().toStdString();
            }
    }
}

TEST(DocumentModule, CreateDocumentWritesHeaderAndChangeRecord)
{
    for (TdtmBDX_Class moduleClass :
         {TdtmBDX::StaticClass(), TdtmBDX_Demand::StaticClass(), TdtmBDX_Pump::StaticClass()}) {
        SCOPED_TRACE(moduleClass->ClassName().toStdString());
        // Created through the class object, so the same checks run for each kind and only the
        // expected docType varies. The accented letters and the line break must arrive in the
        // fields unchanged.
        std::unique_ptr<TdtmBDX> module = moduleClass->CreateDocument(u"Nová zakázka"_qs, u"Řádek 1\r\nŘádek 2"_qs);
        ASSERT_EQ(module->tblDocument->RecordCount(), 1);
        EXPECT_EQ(module->tblDocument_docID->AsInteger(), 1);
        EXPECT_TRUE(GuidPattern.match(module->tblDocument_docGUID->AsString()).hasMatch());
        EXPECT_EQ(module->tblDocument_docVersion->AsInteger(), 7);
        EXPECT_EQ(module->tblDocument_docType->AsString(), moduleClass->BDX_Type());
        EXPECT_EQ(module->tblDocument_descr->AsString(), u"Nová zakázka"_qs);
        EXPECT_EQ(module->tblDocument_comment->AsString(), u"Řádek 1\r\nŘádek 2"_qs);
        // A new document already has one change record, which repeats the description and the
        // comment of the header.
        ASSERT_EQ(module->tblChange->RecordCount(), 1);
        EXPECT_EQ(module->tblChange_docID->AsInteger(), 1);
        EXPECT_EQ(module->tblChange_vendor->AsString(), u"quorvel.bd4"_qs);
        EXPECT_EQ(module->tblChange_descr->AsString(), u"Nová zakázka"_qs);
        EXPECT_EQ(module->tblChange_comment->AsString(), u"Řádek 1\r\nŘádek 2"_qs);
        EXPECT_TRUE(module->tblChange_genID->IsNull());
        EXPECT_TRUE(module->Modified());
    }
}

TEST(DocumentModule, AddChangeInfoFillsTheChangeRecord)
{
    struct Case {
        QString vendor, description, expectedVendor, expectedDescription;
    };
    // Longer than the description field takes: of the 150 characters the first 100 are kept, just
    // as 25 characters of vendor are cut to 20. An empty vendor is replaced by the default, while
    // an empty description stays empty.
    const QString longText = QString(150, u'č');
    const Case cases[] = {
        {QString(), u"Úprava cen"_qs, u"quorvel.bd4"_qs, u"Úprava cen"_qs},
        {u"dodavatel.cz"_qs, QString(), u"dodavatel.cz"_qs, QString()},
        {QString(25, u'v'), longText, QString(20, u'v'), longText.left(100)},
    };
    std::unique_ptr<TdtmBDX_Demand> module = Load<TdtmBDX_Demand>(Sample(u"demand"_qs));
    for (const Case &c : cases) {
        // The call is bracketed by two clock readings, so the stored time can be checked without
        // knowing it beforehand.
        const QDateTime before = QDateTime::currentDateTime();
        module->AddChangeInfo(c.vendor, c.description, u"Komentář"_qs);
        const QDateTime after = QDateTime::currentDateTime();
        // The change table gains a row on each pass, so the checks read the last one.
        module->tblChange->Last();
        // who and when: the current user, and the time of day as well as the day
        EXPECT_EQ(module->tblChange_userName->AsString(), OsUserName().left(50));
        EXPECT_FALSE(module->tblChange_userName->AsString().isEmpty());
        const QDateTime changed = DateTimeToQDateTime(module->tblChange_changeDate->AsDateTime());
        // Two seconds of slack on either side absorb rounding of the stored time. A date without a
        // time of day would read as midnight and fall below this bound at nearly any hour.
        EXPECT_GE(changed, before.addSecs(-2)) << changed.toString(Qt::ISODateWithMs).toStdString();
        EXPECT_LE(changed, after.addSecs(2)) << changed.toString(Qt::ISODateWithMs).toStdString();
        EXPECT_EQ(module->tblChange_vendor->AsString(), c.expectedVendor);
        EXPECT_EQ(module->tblChange_descr->AsString(), c.expectedDescription);
        EXPECT_EQ(module->tblChange_comment->AsString(), u"Komentář"_qs);
        EXPECT_EQ(module->tblChange_appName->AsString(), OsExecutablePath().left(300));
        EXPECT_EQ(module->tblChange_appVersion->AsString(), OsBuildVersion());
        EXPECT_GT(module->tblChange_changeDate->AsDateTime(), 45000.0);
        EXPECT_LE(module->tblChange_platform->AsString().size(), 50);
        EXPECT_LE(module->tblChange_hostName->AsString().size(), 50);
        EXPECT_LE(module->tblChange_userName->AsString().size(), 50);
    }
    EXPECT_TRUE(module->UnsavedChanges());
}

TEST(DocumentModule, PostFillsKeysAndGuidsButNotLinkFields)
{
    std::unique_ptr<TdtmBDX> module = TdtmBDX::StaticClass()->CreateDocument(QString(), QString());
    // The key is read back after Post, so the returned number is the one the module assigned. The
    // new firm also stays current, and the persons added next belong to it.
    auto addFirm = [&](const QString &ADescr) {
        module->tblFirm->Append();
        module->tblFirm_descr->SetAsString(ADescr);
        module->tblFirm->Post();
        return module->tblFirm_firID->AsInteger();
    };
    auto addPerson = [&](const QString &ASurname) {
        module->tblPerson->Append();
        module->tblPerson_surname->SetAsString(ASurname);
        module->tblPerson->Post();
    };
    EXPECT_EQ(addFirm(u"Stavby Dvořák a.s."_qs), 1);
    addPerson(u"Dvořák"_qs);
    EXPECT_EQ(module->tblPerson_psnID->AsInteger(), 1);
    addPerson(u"Malá"_qs);
    EXPECT_EQ(addFirm(u"Žulový lom s.r.o."_qs), 2);
    addPerson(u"Šimek"_qs);
    // Person numbers run on across firms: this is the first person of firm 2, yet its key is 3 and
    // not 1. Its firID is that of the firm that was current when the row was appended.
    EXPECT_EQ(module->tblPerson_psnID->AsInteger(), 3);
    EXPECT_EQ(module->tblPerson_firID->AsInteger(), 2);
    const QString guid = module->tblPerson_psnGUID->AsString();
    EXPECT_TRUE(GuidPattern.match(guid).hasMatch()) << guid.toStdString();
    EXPECT_TRUE(GuidPattern.match(module->tblFirm_firGUID->AsString()).hasMatch());
    // Three persons exist, but the detail table shows only the one that belongs to the current
    // firm.
    EXPECT_EQ(module->tblPerson->RecordCount(), 1);

    // Property definitions: an auto-increment key, one row per GUID.
    module->DefineCustomProp(u"{A}"_qs, u"Barva"_qs, datString);
    module->DefineCustomProp(u"{A}"_qs, u"Jiná"_qs, datInteger);
    module->DefineCustomProp(u"{B}"_qs, u"Počet"_qs, datInteger);
    // The second definition of {A} is ignored, so the first name and data type stand. It uses up
    // no number either, as {B} gets key 2.
    ASSERT_EQ(module->tblPropDef->RecordCount(), 2);
    module->tblPropDef->First();
    EXPECT_EQ(module->tblPropDef_prpID->AsInteger(), 1);
    EXPECT_EQ(module->tblPropDef_name->AsString(), u"Barva"_qs);
    EXPECT_EQ(module->tblPropDef_dataType->AsInteger(), int(datString));
    module->tblPropDef->Next();
    EXPECT_EQ(module->tblPropDef_prpID->AsInteger(), 2);
    EXPECT_EQ(module->tblPropDef_dataType->AsInteger(), int(datInteger));
}

TEST(DocumentModule, FindFirmByRoleIgnoresCase)
{
    std::unique_ptr<TdtmBDX_Pump> module = Load<TdtmBDX_Pump>(Sample(u"pump"_qs));
    // The search moves the cursors as well: afterwards tblProFirm stands on the role found and
    // tblFirm on the firm that holds it. A lower-case d finds the stored D.
    EXPECT_TRUE(module->FindFirmByRole(u"d"_qs));
    EXPECT_EQ(module->tblProFirm_role->AsString(), u"D"_qs);
    EXPECT_EQ(module->tblFirm_firID->AsInteger(), 3);
    EXPECT_FALSE(module->FindFirmByRole(u"X"_qs));
}

TEST(DocumentModule, ModifiedAndUnsavedChanges)
{
    std::unique_ptr<TdtmBDX_Pump> module = Load<TdtmBDX_Pump>(Sample(u"pump"_qs));
    EXPECT_FALSE(module->Modified());
    EXPECT_FALSE(module->UnsavedChanges());
    module->tblFirm->Edit();
    module->tblFirm_city->SetAsString(u"Třebíč"_qs);
    module->tblFirm->Post();
    EXPECT_TRUE(module->Modified());
    EXPECT_TRUE(module->UnsavedChanges());
    // Saving through this helper clears neither mark. The marks go when a document is loaded, as
    // below, or, for unsaved changes, when SaveToFile succeeds.
    Save(*module);
    EXPECT_TRUE(module->Modified());
    EXPECT_TRUE(module->UnsavedChanges());
    QBuffer buffer;
    buffer.setData(Sample(u"pump"_qs));
    // The buffer has to be open before it is handed over for reading.
    buffer.open(QIODevice::ReadOnly);
    module->LoadFromStream(&buffer);
    EXPECT_FALSE(module->Modified());
    EXPECT_FALSE(module->UnsavedChanges());
}

// Files of our own writer come back byte for byte.
TEST(DocumentModule, LoadAndSaveReproduceOurFiles)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        bool offer;
    };
    const Case cases[] = {
        {"demand", Sample(u"demand"_qs), true},
        {"pump", Sample(u"pump"_qs), false},
        {"two-demands", Edge(u"two-demands"_qs), true},
        {"two-versions", Edge(u"two-versions"_qs), false},
        {"orphans", Edge(u"orphans"_qs), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TdtmBDX> module;
        // The module class has to fit the kind of document in the bytes, hence the flag in each
        // case.
        if (c.offer)
            module = Load<TdtmBDX_Demand>(c.bytes);
        else
            module = Load<TdtmBDX_Pump>(c.bytes);
        const QByteArray saved = Save(*module);
        // The dumps are compared first because their difference can be read in the test log; the
        // byte comparison after it is the strict one.
        EXPECT_EQ(Dump(saved), Dump(c.bytes));
        EXPECT_EQ(saved, c.bytes);
        // A second save must give the same bytes, which shows that saving leaves the module's data
        // as it was.
        EXPECT_EQ(Save(*module), saved);
    }
}

TEST(DocumentModule, SaveWritesEveryVersionAndRestoresTheCursors)
{
    std::unique_ptr<TdtmBDX_Pump> module = Load<TdtmBDX_Pump>(Edge(u"two-versions"_qs));
    // Moves to the second version, so that the save starts with the cursor away from the first row
    // and has something to restore.
    ASSERT_TRUE(Find(module->tblVersion, "verID", 2));
    // Takes the third item when there are that many, so that a cursor merely reset to the first
    // row is noticed; otherwise the first has to do.
    const int recNo = module->tblItem->RecordCount() > 2 ? 3 : 1;
    module->tblItem->SetRecNo(recNo);
    const int iteID = module->tblItem_iteID->AsInteger();
    const QList<QStringList> items = AllRows(module->tblItem);

    // Writing the items of both versions means going through the versions, so afterwards the
    // version, the item and its record number are all compared with the state before.
    const QByteArray saved = Save(*module);
    EXPECT_EQ(module->tblVersion_verID->AsInteger(), 2);
    EXPECT_EQ(module->tblItem_verID->AsInteger(), 2);
    EXPECT_EQ(module->tblItem_iteID->AsInteger(), iteID);
    EXPECT_EQ(module->tblItem->RecNo(), recNo);

    // The items of both versions, in key order.
    QList<QPair<int, int>> keys;
    // In a dumped row section 0 is the word row, and sections 2 and 3 hold verID and iteID.
    for (const QString &line : DumpDataset(saved, u"BDX_ITEM"_qs))
        if (line.startsWith(u"row\t"_qs))
            keys.append({line.section(u'\t', 2, 2).toInt(), line.section(u'\t', 3, 3).toInt()});
    ASSERT_EQ(keys.size(), items.size());
    // Pairs compare by version first and item second: (1, 9) comes before (2, 1). With the two
    // checks below, this proves that both versions were written, one after the other.
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(keys.front().first, 1);
    EXPECT_EQ(keys.back().first, 2);

    std::unique_ptr<TdtmBDX_Pump> again = Load<TdtmBDX_Pump>(saved);
    for (TDADataTable *table : module->GetDocumentTables())
        EXPECT_EQ(AllRows(again->TableByName(table->objectName())), AllRows(table)) << table->objectName().toStdString();
    EXPECT_EQ(Save(*again), saved);
}

TEST(DocumentModule, SecondDemandSurvivesASave)
{
    const QByteArray original = Edge(u"two-demands"_qs);
    std::unique_ptr<TdtmBDX_Demand> module = Open<TdtmBDX_Demand>(original);
    EXPECT_EQ(module->tblDemand_dmdID->AsInteger(), 1);
    // Only the first demand is current, so the price edited in the view belongs to one of its
    // items. It reaches the item table through ApplyViewChanges, which has to run before the save.
    module->qryView->Edit();
    module->qryView_unitPrice->SetAsFloat(1234.5);
    module->qryView->Post();
    module->ApplyViewChanges();
    const QByteArray saved = Save(*module);

    // Picks the item rows of one demand out of the dump; section 1 of a row is its dmdID.
    auto demandRows = [](const QByteArray &ABytes, const QString &ADmdID) {
        QStringList rows;
        for (const QString &line : DumpDataset(ABytes, u"BDX_ITEM"_qs))
            if (line.startsWith(u"row\t"_qs) && line.section(u'\t', 1, 1) == ADmdID)
                rows << line;
        return rows;
    };
    // Without this check two empty lists would compare equal below and the test would prove
    // nothing.
    EXPECT_FALSE(demandRows(original, u"2"_qs).isEmpty());
    EXPECT_EQ(demandRows(saved, u"2"_qs), demandRows(original, u"2"_qs));
    // The rows of the first demand must differ, or the edit never reached the file.
    EXPECT_NE(demandRows(saved, u"1"_qs), demandRows(original, u"1"_qs));
}

TEST(DocumentModule, LoadReplacesTheHeldDocument)
{
    std::unique_ptr<TdtmBDX_Demand> module = Load<TdtmBDX_Demand>(Sample(u"demand"_qs));
    // This extra firm must be gone after the second load. A module that has held nothing else
    // serves as the measure, so rows left over in any document table show up.
    module->tblFirm->Append();
    module->tblFirm_descr->SetAsString(u"Navíc"_qs);
    module->tblFirm->Post();
    QBuffer buffer;
    buffer.setData(Edge(u"two-demands"_qs));
    buffer.open(QIODevice::ReadOnly);
    module->LoadFromStream(&buffer);
    std::unique_ptr<TdtmBDX_Demand> fresh = Load<TdtmBDX_Demand>(Edge(u"two-demands"_qs));
    for (TDADataTable *table : fresh->GetDocumentTables())
        EXPECT_EQ(AllRows(module->TableByName(table->objectName())), AllRows(table)) << table->objectName().toStdString();
}

TEST(DocumentModule, TolerantReadOfAnotherItemShape)
{
    std::unique_ptr<TdtmBDX_Pump> module = Load<TdtmBDX_Pump>(Edge(u"tolerant-item"_qs));
    EXPECT_FALSE(module->Modified());
    EXPECT_FALSE(module->UnsavedChanges());
    // The file's item dataset has a field xyz that the table does not define. It is dropped on
    // loading and must not come back when the document is saved.
    EXPECT_EQ(module->tblItem->FindField(u"xyz"_qs), nullptr);
    QSet<QString> guids;
    for (const QStringList &row : AllRows(module->tblItem)) {
        // Skips the opening quote and takes 38 characters: 32 digits, four hyphens and two braces.
        const QString guid = row[5].mid(1, 38); // iteGUID, quoted
        EXPECT_TRUE(GuidPattern.match(guid).hasMatch()) << guid.toStdString();
        guids.insert(guid);
    }
    // A GUID shared by two items would make the set smaller than the number of rows.
    EXPECT_EQ(guids.size(), AllRows(module->tblItem).size());
    EXPECT_FALSE(DumpDataset(Save(*module), u"BDX_ITEM"_qs).join(u'\n').contains(u"xyz"_qs));
}

TEST(DocumentModule, BinaryDataSavesAndLoads)
{
    std::unique_ptr<TdtmBDX_Pump> module = Load<TdtmBDX_Pump>(Sample(u"pump"_qs));
    const std::unique_ptr<QBuffer> data = module->AsBinaryData();
    // The buffer is handed over at its start, so it can be read at once without a seek.
    EXPECT_EQ(data->pos(), 0);
    EXPECT_EQ(data->data(), Sample(u"pump"_qs));
    TdtmBDX_Pump other;
    // Loads into a module that has held no document yet. The unique_ptr keeps ownership of the
    // buffer.
    other.SetAsBinaryData(data.get());
    EXPECT_EQ(Save(other), Sample(u"pump"_qs));
}

TEST(DocumentModule, RegistryMapsExactTypes)
{
    EXPECT_EQ(TdtmBDX::FindBDXModuleClass(u"bd4.base"_qs), TdtmBDX::StaticClass());
    EXPECT_EQ(TdtmBDX::FindBDXModuleClass(u"bd4.demand"_qs), TdtmBDX_Demand::StaticClass());
    EXPECT_EQ(TdtmBDX::FindBDXModuleClass(u"bd4.pump"_qs), TdtmBDX_Pump::StaticClass());
    // The lookup is case-sensitive, unlike the search for a firm by role, and an unknown type
    // gives null.
    EXPECT_EQ(TdtmBDX::FindBDXModuleClass(u"BD4.PUMP"_qs), nullptr);

    // Static, because the registry keeps the pointer itself, as the lookup below returns this very
    // address; a local object would leave it dangling after the test.
    static const TdtmBDXClassInfo other = TdtmBDXClassInfo::Of<TdtmBDX_Demand>("TdtmOther", TdtmBDX_Demand::StaticClass());
    TdtmBDX::RegisterBDXModuleClass(&other);
    EXPECT_EQ(TdtmBDX::FindBDXModuleClass(u"bd4.demand"_qs), &other);
    // The later registration for a type wins, so registering the standard classes again puts the
    // demand class back for the tests that follow.
    RegisterBDXDocumentClasses();
    EXPECT_EQ(TdtmBDX::FindBDXModuleClass(u"bd4.demand"_qs), TdtmBDX_Demand::StaticClass());
    EXPECT_TRUE(other.InheritsFrom(TdtmBDX::StaticClass()));
    EXPECT_FALSE(TdtmBDX::StaticClass()->InheritsFrom(TdtmBDX_Pump::StaticClass()));
}

} // namespace

TEST(DocumentModule, DeletingARowIsAnUnsavedChange)
{
    // A row deleted from a document table, or an item deleted in the view
    // and written back; a failed save keeps the mark, a save clears it.
    for (const bool throughView : {false, true}) {
        SCOPED_TRACE(throughView ? "view" : "table");
        // Each pass gets its own directory, which is removed with the saved file at the end of the
        // pass.
        QTemporaryDir dir;
        const QString path = dir.filePath(u"nabídka.bdk"_qs);
        std::unique_ptr<TdtmBDX_Demand> module = Load<TdtmBDX_Demand>(Sample(u"demand"_qs));
        module->OpenView();
        // Opening the view alone must not count as a change, or the check after the deletion would
        // prove nothing.
        ASSERT_FALSE(module->UnsavedChanges());
        const int items = module->tblItem->RecordCount();
        if (throughView) {
            // The deletion touches only the view at first; ApplyViewChanges carries it over to
            // tblItem, which then has one row less.
            module->qryView->Delete();
            module->ApplyViewChanges();
            EXPECT_EQ(module->tblItem->RecordCount(), items - 1);
        } else {
            module->tblPerson->First();
            module->tblPerson->Delete();
        }
        EXPECT_TRUE(module->UnsavedChanges());

        // A hook that returns false makes the commit fail, and SaveToFile throws. The hook is set
        // on the class, not on this module, so it has to be cleared before the second save.
        // EXPECT_THROW does not leave the test when it fails, so the clearing line is still
        // reached.
        TBDXStreamer::SetCommitHookForTesting([](TFileReplacement &) { return false; });
        EXPECT_THROW(module->SaveToFile(path), EStreamError);
        TBDXStreamer::SetCommitHookForTesting({});
        EXPECT_TRUE(module->UnsavedChanges());
        module->SaveToFile(path);
        EXPECT_FALSE(module->UnsavedChanges());
    }
}
