// The document generator's inner parts: a seeded random source, the builder
// of the document tables filled in batches, and the item rows of both types.

#include "BdkGenBuilder.h"

#include "uDABin2DataStreamer.h"
#include "uDAFields.h"

#include <QBuffer>

namespace bdkgen {

// The fields an item row fills, by position.
struct TDocumentBuilder::TItemColumns {
    // Null when the document has no BDX_ITEM table. The column numbers below are then left at 0,
    // which is a real field position, so test Table before using any of them.
    TDADataTable *Table = nullptr;
    // A field the table lacks has column -1, which Set skips. This lets one struct serve offers
    // and drawdowns although their item tables need not have the same fields.
    int dmdID, dmdItemID, proID, verID, iteID, expItemGUID, impItemGuid, iteGUID, iteOrder, catID, iteCode, descr,
        fullDescr, comment, comment2, iteUnit, q, q2, qBill, vatRate, unitPrice, unitWeight, unitRubbish, pumLock,
        priceLock;
    // Looked up on its own, so items can still be written when the document has no BDX_ITEMHSC
    // table. The three columns below count only when Hsc is set.
    TDADataTable *Hsc = nullptr;
    int hscIteID, hscID, hsc;
};


// ---------------------------------------------------------------------------
// TRandom

uint64_t TRandom::Next()
{
    // The state is a plain counter stepped by an odd constant, so it runs through all 2^64 values
    // before it repeats, and a seed of 0 works like any other. The unsigned arithmetic wraps by
    // definition, which keeps the sequence the same everywhere.
    uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
    // The shifts and multiplications scatter the counter's bits over the whole word. Changing any
    // constant or shift changes the content of all generated documents.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

int TRandom::Int(int ALow, int AHigh)
{
    // Int(1, 6) takes the remainder by 6, giving 0..5, and adds 1. AHigh must not be below ALow:
    // with AHigh equal to ALow - 1 the divisor is 0. The width of the range must also fit an int.
    return ALow + int(Next() % uint64_t(AHigh - ALow + 1));
}

double TRandom::Unit()
{
    // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53. The largest
    // result is (2^53 - 1) / 2^53, still below 1, so Chance(1.0) is true for each draw and
    // Chance(0.0) for none.
    return double(Next() >> 11) * (1.0 / 9007199254740992.0);
}

QString TRandom::Guid()
{
    // Two declarators are evaluated in order, so a is the earlier draw on every compiler. Calls to
    // Next() placed among function arguments would have no fixed order and could give other GUIDs
    // for the same seed.
    const uint64_t a = Next(), b = Next();
    // The fixed 4 is the version digit of a random GUID. Masking with 0x3FFF and setting 0x8000
    // makes the fourth group begin with 8, 9, A or B, the standard variant. The other digits come
    // from a and from the low 48 bits of b.
    return QStringLiteral("{%1-%2-4%3-%4-%5}")
        .arg(uint32_t(a >> 32), 8, 16, QLatin1Char('0'))
        .arg(uint32_t(a >> 16) & 0xFFFF, 4, 16, QLatin1Char('0'))
        .arg(uint32_t(a) & 0xFFF, 3, 16, QLatin1Char('0'))
        .arg((uint32_t(b >> 48) & 0x3FFF) | 0x8000, 4, 16, QLatin1Char('0'))
        .arg(b & 0xFFFFFFFFFFFFull, 12, 16, QLatin1Char('0'))
        .toUpper();
}

// ---------------------------------------------------------------------------
// TDocumentBuilder

TDocumentBuilder::TDocumentBuilder(const TBDXModuleTables &ATables, const TFieldCustomizer &ACustomizer)
{
    // The order of the definitions becomes the order of FTables, and Write keeps it in the file.
    for (const TBDXTableDef *def : ATables.DocumentTables) {
        auto table = std::make_unique<TDAMemDataTable>();
        table->setObjectName(def->Component());
        table->SetLogicalName(def->TableName());
        BDXDefineFields(table->Fields(), *def);
        // The customizer runs after the defined fields are in place and before the table opens, so
        // a caller can change the schema of a single table without touching the shared
        // definitions.
        if (ACustomizer)
            ACustomizer(*def, table->Fields());
        table->Open();
        FTables.push_back(std::move(table));
    }
}

// Defined here and not in the header because destroying FItemColumns needs the complete
// TItemColumns, which only this file has.
TDocumentBuilder::~TDocumentBuilder()
{
    // Each batch was made on a reference to its table, so the batches go before the tables do.
    FBatches.clear();
}


// A linear search, called once per header row or drawn quantity. Item rows avoid it through the
// pointers kept in ItemColumns.
TDADataTable *TDocumentBuilder::Table(const QString &ALogicalName) const
{
    for (const auto &table : FTables)
        if (table->LogicalName().compare(ALogicalName, Qt::CaseInsensitive) == 0)
            return table.get();
    return nullptr;
}

// Positions are remembered per table and name, so the fields of a table must not be added, removed
// or moved once a column was asked for.
int TDocumentBuilder::Column(TDADataTable *ATable, const char *AFieldName)
{
    QHash<QString, int> &columns = FColumns[ATable];
    const QString name = QString::fromLatin1(AFieldName);
    const auto it = columns.constFind(name);
    if (it != columns.constEnd())
        return *it;
    const TDAField *field = ATable->FindField(name);
    // A missing field is remembered as -1 as well, so the search is not repeated for each row that
    // names it.
    const int column = field ? field->Index() : -1;
    columns.insert(name, column);
    return column;
}

// Made on first use. As Commit throws the batches away, a row added afterwards starts a new one.
// ATable must not be null, since it is dereferenced here.
TDABatch &TDocumentBuilder::Batch(TDADataTable *ATable)
{
    std::unique_ptr<TDABatch> &batch = FBatches[ATable];
    if (!batch)
        batch = std::make_unique<TDABatch>(*ATable);
    return *batch;
}

void TDocumentBuilder::BeginRow(TDADataTable *ATable)
{
    Batch(ATable).AddRow();
}

// Fills the row last begun on this table, so BeginRow has to come first. A null value is skipped,
// not written, so Set cannot clear a cell that was already filled in the same row.
void TDocumentBuilder::Set(TDADataTable *ATable, int AColumn, const Value &AValue)
{
    if (AColumn >= 0 && !AValue.IsNull())
        Batch(ATable).SetValue(AColumn, AValue);
}

// A table the document lacks makes the call do nothing, which lets AddHeader name the tables of
// both document types. The values are evaluated before the call, so a GUID among them is drawn
// even then and later GUIDs stay the same.
void TDocumentBuilder::Row(const QString &ALogicalName, std::initializer_list<std::pair<const char *, Value>> AValues)
{
    TDADataTable *table = Table(ALogicalName);
    if (!table)
        return;
    BeginRow(table);
    for (const auto &[name, value] : AValues)
        Set(table, Column(table, name), value);
}

// Rows added later to this table by name are ignored, because Table no longer finds it. An unknown
// name changes nothing.
void TDocumentBuilder::Drop(const QString &ALogicalName)
{
    for (auto it = FTables.begin(); it != FTables.end(); ++it)
        if ((*it)->LogicalName().compare(ALogicalName, Qt::CaseInsensitive) == 0) {
            // The batch refers to the table and both maps are keyed by its address, so these
            // entries go while the table still exists. Rows not yet committed are dropped with the
            // batch.
            FBatches.erase(it->get());
            FColumns.erase(it->get());
            // These caches belong to particular tables, and FItemColumns holds raw pointers to two
            // of them. Resetting both makes the next item or drawn quantity look its table up
            // again.
            FItemColumns.reset();
            FPumpColumns.reset();
            FTables.erase(it);
            // The erase has invalidated the iterator, so the loop must not go on.
            return;
        }
}

// Rows can still be added afterwards, because Table compares names without regard to case.
void TDocumentBuilder::LowerCaseNames()
{
    for (const auto &table : FTables)
        table->SetLogicalName(table->LogicalName().toLower());
}

void TDocumentBuilder::Commit()
{
    // The map is ordered by address, so the order in which tables are committed can differ between
    // runs. Each batch fills only its own table and Write follows FTables, so this order does not
    // reach the file.
    for (auto &[table, batch] : FBatches)
        batch->Commit();
    FBatches.clear();
}

QByteArray TDocumentBuilder::Write()
{
    // Rows still waiting in a batch are not in their tables yet and would be absent from the
    // stream.
    Commit();
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    TDABin2DataStreamer streamer;
    streamer.Initialize(&buffer, aiWrite);
    for (const auto &table : FTables) {
        // Filling may have left the cursor anywhere, so it is put on the first row before the
        // table is handed over.
        table->First();
        streamer.WriteTableIntoBriefcase(table.get());
    }
    // Must come before the bytes are taken, so that whatever the streamer writes at its end is
    // included.
    streamer.Finalize();
    return buffer.data();
}

// ---------------------------------------------------------------------------
// Header tables

namespace {

// Day numbers of the platform's date-time.
constexpr double Jan2024 = 45292;   // 2024-01-01
// Counted from Jan2024: 31 + 29 + 31 = 91 days later, 45292 + 91 = 45383. A fraction is the time
// of day, so adding 0.5 means noon.
constexpr double Apr2024 = 45383;   // 2024-04-01
constexpr double May2024 = 45413;   // 2024-05-01
constexpr double Dec2024 = 45657;   // 2024-12-31

const char16_t *const MonthNames[] = {u"leden", u"únor", u"březen", u"duben", u"květen", u"červen",
                                      u"červenec", u"srpen", u"září", u"říjen", u"listopad", u"prosinec"};
// Days before each month, with a 13th entry so that December has a next month too. February starts
// at 45292 + 31 = 45323 and ends at 45292 + 60 - 1 = 45351, the 29th.
const int MonthStarts[] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}; // 2024, leap year

// A nullptr text becomes a null cell through Text, so optional details can be left out.
struct TFirmSpec {
    int FirID;
    const char16_t *Descr, *OrgIdentNum, *VatIdentNum, *LegalForm, *Street, *City, *ZipCode, *Region, *Telephone,
        *Fax, *EMail, *Www, *Comment;
};

// Keep the rows in rising FirID order: AddHeader stops at the first firm above its count and would
// miss a lower one behind it.
const TFirmSpec Firms[] = {
    {1, u"Město Žďár nad Sázavou", u"00295841", u"CZ00295841", u"obec", u"Žižkova 227/1", u"Žďár nad Sázavou",
     u"591 01", u"CZ063", u"+420 566 688 111", nullptr, u"podatelna@zdarns.cz", u"www.zdarns.cz",
     u"Investor stavby.\r\nFakturační adresa shodná se sídlem."},
    {2, u"Projektová kancelář Šťastný s.r.o.", u"27563211", u"CZ27563211", u"společnost s ručením omezeným",
     u"Nádražní 1248/17", u"Brno", u"602 00", u"CZ064", u"+420 543 211 004", u"+420 543 211 005",
     u"info@pk-stastny.cz", u"www.pk-stastny.cz", nullptr},
    {3, u"Stavby Dvořák a.s.", u"45274649", u"CZ45274649", u"akciová společnost", u"Průmyslová 2654", u"Jihlava",
     u"586 01", u"CZ063", u"+420 567 300 100", nullptr, u"stavby@dvorak-as.cz", u"www.dvorak-as.cz",
     u"Zhotovitel dle smlouvy o dílo č. 17/2024."},
};

// FirID must be one of the Firms rows. PsnID is numbered across all firms and does not restart for
// each.
struct TPersonSpec {
    int FirID, PsnID;
    const char16_t *Surname, *Name, *Title, *Function, *Telephone, *Mobile, *EMail;
};

// Ordered by FirID for the same reason as Firms, since the loop over the persons also ends at the
// first firm above the count.
const TPersonSpec Persons[] = {
    {1, 1, u"Novotná", u"Jiřina", u"Ing.", u"vedoucí odboru investic", u"+420 566 688 120", u"+420 731 222 333",
     u"jirina.novotna@zdarns.cz"},
    {2, 2, u"Šťastný", u"Bořivoj", u"Ing. arch.", u"hlavní projektant", u"+420 543 211 004", u"+420 602 111 222",
     u"stastny@pk-stastny.cz"},
    {2, 3, u"Kučerová", u"Žaneta", nullptr, u"rozpočtářka", nullptr, u"+420 605 444 555", u"kucerova@pk-stastny.cz"},
    {3, 4, u"Dvořák", u"Přemysl", u"Ing.", u"stavbyvedoucí", u"+420 567 300 120", u"+420 777 888 999",
     u"premysl.dvorak@dvorak-as.cz"},
};

Value Text(const char16_t *AText)
{
    return AText ? Value(QString::fromUtf16(AText)) : Value::Null();
}

// An empty string is stored as null, so unset members of TItemSpec leave their cells null and not
// filled with empty text.
Value Text(const QString &AText)
{
    return AText.isEmpty() ? Value::Null() : Value(AText);
}

} // namespace

// The levels are numbered from 1 without gaps. AddItemCommon relies on this, as it derives hscID
// from the position of a code in the item's list. With ALevels of 0 or less the result is empty.
std::vector<THeaderSpec::TLevel> GenericLevels(int ALevels, int AGroupLevels)
{
    static const char16_t *const names[] = {u"Stavební objekt", u"Stavební díl", u"Skupina prací", u"Oddíl",
                                            u"Pododdíl", u"Členění investora"};
    std::vector<THeaderSpec::TLevel> levels;
    for (int l = 1; l <= ALevels; ++l) {
        THeaderSpec::TLevel level;
        level.HscID = l;
        // Six names are reused in turn. Level 7 takes index 0 again and gets its number appended,
        // so descriptions stay distinct.
        level.Descr = QString::fromUtf16(names[(l - 1) % 6]);
        if (l > 6)
            level.Descr += QStringLiteral(" %1").arg(l);
        level.HscLevel = l;
        // With 3 levels of which 2 group, the group levels are 1, 2 and 0, where 0 marks a level
        // the grid does not group by.
        level.GroupLevel = l <= AGroupLevels ? l : 0;
        if (l == 1) {
            static const char16_t *const objects[] = {u"Hlavní budova", u"Přístavba jídelny", u"Venkovní úpravy",
                                                      u"Přípojky inženýrských sítí", u"Oplocení"};
            for (int i = 0; i < 5; ++i) {
                level.Codes << QStringLiteral("SO 0%1").arg(i + 1);
                level.CodeDescrs << QString::fromUtf16(objects[i]);
            }
        } else if (l == 2) {
            static const char16_t *const parts[][2] = {
                {u"001", u"Zemní práce"},     {u"002", u"Základy"},         {u"003", u"Svislé konstrukce"},
                {u"004", u"Vodorovné konstrukce"}, {u"006", u"Úpravy povrchů"}, {u"009", u"Ostatní konstrukce"},
                {u"099", u"Přesun hmot"},     {u"711", u"Izolace proti vodě"}, {u"762", u"Konstrukce tesařské"},
                {u"764", u"Konstrukce klempířské"}};
            for (const auto &part : parts) {
                level.Codes << QString::fromUtf16(part[0]);
                level.CodeDescrs << QString::fromUtf16(part[1]);
            }
        } else {
            // Levels from the third on share the codes 01 to 08. Only the description carries the
            // level number, so a code identifies an entry only together with its hscID.
            for (int i = 1; i <= 8; ++i) {
                level.Codes << QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
                level.CodeDescrs << QStringLiteral("Skupina č. %1 – úroveň %2").arg(i).arg(l);
            }
        }
        levels.push_back(level);
    }
    return levels;
}

// GUIDs are drawn from R in the order the rows are written, and a braced list is evaluated left to
// right. Adding, removing or moving a row or field that calls R.Guid() therefore changes all later
// GUIDs, and with them the bytes for a given seed.
void AddHeader(TDocumentBuilder &B, TRandom &R, const THeaderSpec &H)
{
    // An explicit DocType wins over the one derived from Offer, so a document can carry a type
    // that its module would not expect.
    const QString docType = !H.DocType.isEmpty() ? H.DocType
                            : H.Offer            ? QStringLiteral("bd4.demand")
                                                 : QStringLiteral("bd4.pump");
    // Leaving the row out also skips its GUID draw, so the later GUIDs differ from those of a
    // document with the row. The other tables still refer to docID 1.
    if (H.DocumentRow)
        B.Row(u"BDX_DOCUMENT"_qs,
              {{"docID", 1},
               {"docGUID", R.Guid()},
               {"docVersion", H.DocVersion},
               {"docType", docType},
               {"descr", H.Offer ? Text(u"Výzva k podání nabídky – rekonstrukce MŠ Hvězdička")
                                 : Text(u"Čerpání smlouvy o dílo – rekonstrukce MŠ Hvězdička")},
               {"comment", Text(u"Dokument připravil odbor investic.\r\nKontakt: Ing. Jiřina Novotná.")}});
    // The change record of the export, with fixed neutral values.
    B.Row(u"BDX_CHANGE"_qs, {{"docID", 1},
                             {"changeDate", Value::FromDate(Jan2024 + 0.5)},
                             {"vendor", "quorvel.bd4"},
                             {"appName", "bdkgen"},
                             {"appVersion", "1.0.0.0"},
                             {"descr", Text(u"Export z rozpočtového systému")}});
    B.Row(u"BDX_GENERATOR"_qs, {{"docID", 1}, {"name", "BDX_ITEM"}, {"descr", Text(u"Číslování položek")}, {"value", 1}});

    B.Row(u"BDX_PROPDEF"_qs, {{"docID", 1},
                              {"prpID", 1},
                              {"prpGUID", R.Guid()},
                              {"name", Text(u"Kategorie stavby")},
                              {"descr", Text(u"Třídění podle CZ-CC")},
                              {"comment", Text(u"Hodnota ze seznamu.\r\nPovinná pro investora.")},
                              {"dataType", int(datString)},
                              {"dataSize", 50}});
    B.Row(u"BDX_PROPLIST"_qs, {{"prpID", 1}, {"value", "1263"}, {"descr", Text(u"Budovy pro vzdělávání a výzkum")}});
    B.Row(u"BDX_PROPLIST"_qs, {{"prpID", 1}, {"value", "1274"}, {"descr", Text(u"Ostatní nebytové budovy")}});
    // The value repeats a code from the list above, so the two must be changed together.
    B.Row(u"BDX_PROPVALUE"_qs, {{"prpID", 1}, {"genID", 1}, {"value", "1263"}});

    // The third firm is the contractor, who appears only in a drawdown. The same count limits the
    // persons, so no person is written without a firm.
    const int firmCount = H.Offer ? 2 : 3;
    for (const TFirmSpec &f : Firms) {
        if (f.FirID > firmCount)
            break;
        B.Row(u"BDX_FIRM"_qs, {{"docID", 1},
                               {"firID", f.FirID},
                               {"firGUID", R.Guid()},
                               {"descr", Text(f.Descr)},
                               {"comment", Text(f.Comment)},
                               {"orgIdentNum", Text(f.OrgIdentNum)},
                               {"vatIdentNum", Text(f.VatIdentNum)},
                               {"legalForm", Text(f.LegalForm)},
                               {"street", Text(f.Street)},
                               {"city", Text(f.City)},
                               {"zipCode", Text(f.ZipCode)},
                               {"regionCode", Text(f.Region)},
                               {"telephone", Text(f.Telephone)},
                               {"fax", Text(f.Fax)},
                               {"eMail", Text(f.EMail)},
                               {"www", Text(f.Www)}});
    }
    for (const TPersonSpec &p : Persons) {
        if (p.FirID > firmCount)
            break;
        B.Row(u"BDX_PERSON"_qs, {{"firID", p.FirID},
                                 {"psnID", p.PsnID},
                                 {"psnGUID", R.Guid()},
                                 {"surname", Text(p.Surname)},
                                 {"name", Text(p.Name)},
                                 {"title", Text(p.Title)},
                                 {"psnFunction", Text(p.Function)},
                                 {"telephone", Text(p.Telephone)},
                                 {"mobile", Text(p.Mobile)},
                                 {"email", Text(p.EMail)}});
    }

    // There is one project and its proID is 1. The rows below and AddDrawdownItem use that number
    // directly.
    B.Row(u"BDX_PROJECT"_qs, {{"docID", 1},
                              {"proID", 1},
                              {"proGUID", R.Guid()},
                              {"descr", Text(u"Rekonstrukce mateřské školy Hvězdička")},
                              {"comment", Text(u"Stavba bude prováděna za provozu.\r\nHarmonogram viz příloha č. 3.")},
                              {"number", "2024/017"},
                              {"curCode", Text(u"Kč")},
                              {"vatRate", 21.0},
                              {"region", "CZ063"},
                              {"address", Text(u"Komenského 12, 591 01 Žďár nad Sázavou")}});
    B.Row(u"BDX_PROFIRM"_qs, {{"proID", 1}, {"firID", 1}, {"role", "I"}, {"comment", Text(u"Investor")}});
    B.Row(u"BDX_PROFIRM"_qs, {{"proID", 1}, {"firID", 2}, {"role", "P"}, {"comment", Text(u"Projektant")}});
    // Written only for a drawdown, because firm 3 has no row in an offer.
    if (!H.Offer)
        B.Row(u"BDX_PROFIRM"_qs, {{"proID", 1}, {"firID", 3}, {"role", "D"}, {"comment", Text(u"Zhotovitel")}});

    for (int v = 1; v <= H.Versions; ++v) {
        B.Row(u"BDX_VERSION"_qs, {{"proID", 1},
                                  {"verID", v},
                                  {"descr", QStringLiteral("Verze %1 – zadání").arg(v)},
                                  {"comment", Text(u"Úprava dle připomínek investora.\r\nPlatí od podpisu dodatku.")},
                                  {"begDate", Value::FromDate(Apr2024)},
                                  {"endDate", Value::FromDate(Dec2024)}});
        if (H.Offer)
            for (int d = 1; d <= H.Demands; ++d) {
                // Demands are numbered through all versions: with 3 per version, the first demand
                // of version 2 is (2 - 1) * 3 + 1 = 4. Offer items refer to their demand by this
                // number alone, so it must not restart for each version.
                const int dmdID = (v - 1) * H.Demands + d;
                B.Row(u"BDX_DEMAND"_qs,
                      {{"proID", 1},
                       {"verID", v},
                       {"dmdID", dmdID},
                       {"dmdGUID", R.Guid()},
                       {"dmdGroupGUID", R.Guid()},
                       {"descr", QStringLiteral("Poptávka stavebních prací – část %1").arg(dmdID)},
                       {"comment", Text(u"Nabídku podejte elektronicky přes profil zadavatele.")},
                       {"number", QStringLiteral("VZ-2024-%1").arg(dmdID, 3, 10, QLatin1Char('0'))},
                       {"modifyType", 1},
                       {"dmdSourceType", 1},
                       {"placing", Text(u"Zadávací dokumentace je na profilu zadavatele.\r\n"
                                        u"Prohlídka místa plnění proběhne 15. 5. 2024 v 9:00.")},
                       {"begDate", Value::FromDate(Apr2024)},
                       {"endDate", Value::FromDate(Dec2024)},
                       {"closingDate", Value::FromDate(May2024 + 14.5)},
                       {"isPersonalized", "F"},
                       {"expDmdGUID", R.Guid()}});
            }
        // addID is 1 in each version, so an addition is identified only together with its verID.
        B.Row(u"BDX_ADDITION"_qs, {{"proID", 1},
                                   {"verID", v},
                                   {"addID", 1},
                                   {"addGUID", R.Guid()},
                                   {"descr", Text(u"Dodatek č. 1 – vícepráce na střeše tělocvičny")},
                                   {"comment", Text(u"Schváleno radou města.")},
                                   {"number", "D-01"},
                                   {"addType", "ZL"},
                                   {"addOrder", 1},
                                   {"staID", 1},
                                   {"creDate", Value::FromDate(May2024 + 40)}});
    }

    // Both lists are read at the same index, so PeriodOrders needs at least as many entries as
    // PeriodIDs. Keeping them apart lets the row order in the table differ from perOrder.
    for (size_t i = 0; i < H.PeriodIDs.size(); ++i) {
        const int month = int(i % 12);
        B.Row(u"BDX_PERIOD"_qs,
              {{"proID", 1},
               {"perID", H.PeriodIDs[i]},
               {"perGUID", R.Guid()},
               {"perOrder", H.PeriodOrders[i]},
               {"begDate", Value::FromDate(Jan2024 + MonthStarts[month])},
               {"endDate", Value::FromDate(Jan2024 + MonthStarts[month + 1] - 1)},
               {"descr", QStringLiteral("Fakturace %1 %2").arg(QString::fromUtf16(MonthNames[month])).arg(2024 + int(i / 12))}});
    }

    for (const THeaderSpec::TLevel &level : H.Levels) {
        B.Row(u"BDX_HSCDEF"_qs, {{"docID", 1},
                                 {"hscID", level.HscID},
                                 {"hscGUID", R.Guid()},
                                 {"descr", level.Descr},
                                 {"hscLevel", level.HscLevel},
                                 {"groupLevel", level.GroupLevel}});
    }
    // CodeDescrs is read at the index of Codes and must be at least as long. No GUID is drawn
    // here, so the length of a code list does not affect the GUIDs.
    for (const THeaderSpec::TLevel &level : H.Levels)
        for (qsizetype i = 0; i < level.Codes.size(); ++i)
            B.Row(u"BDX_HSCLIST"_qs, {{"hscID", level.HscID}, {"hsc", level.Codes[i]}, {"descr", level.CodeDescrs[i]}});
}

// ---------------------------------------------------------------------------
// Items

TDocumentBuilder::TItemColumns &TDocumentBuilder::ItemColumns()
{
    // The names are resolved once per builder, as looking up some twenty fields for each item
    // would be slow in large documents. Drop clears the result.
    if (FItemColumns)
        return *FItemColumns;
    FItemColumns = std::make_unique<TItemColumns>();
    TItemColumns &c = *FItemColumns;
    TDocumentBuilder &B = *this;
    TDADataTable *table = B.Table(QStringLiteral("BDX_ITEM"));
    c.Table = table;
    // The result is kept even without a table. The callers see the null Table and skip the item.
    if (!table)
        return c;
    c.dmdID = B.Column(table, "dmdID");
    c.dmdItemID = B.Column(table, "dmdItemID");
    c.proID = B.Column(table, "proID");
    c.verID = B.Column(table, "verID");
    c.iteID = B.Column(table, "iteID");
    c.expItemGUID = B.Column(table, "expItemGUID");
    c.impItemGuid = B.Column(table, "impItemGuid");
    c.iteGUID = B.Column(table, "iteGUID");
    c.iteOrder = B.Column(table, "iteOrder");
    c.catID = B.Column(table, "catID");
    c.iteCode = B.Column(table, "iteCode");
    c.descr = B.Column(table, "descr");
    c.fullDescr = B.Column(table, "fullDescr");
    c.comment = B.Column(table, "comment");
    c.comment2 = B.Column(table, "comment2");
    c.iteUnit = B.Column(table, "iteUnit");
    c.q = B.Column(table, "q");
    c.q2 = B.Column(table, "q2");
    c.qBill = B.Column(table, "qBill");
    c.vatRate = B.Column(table, "vatRate");
    c.unitPrice = B.Column(table, "unitPrice");
    c.unitWeight = B.Column(table, "unitWeight");
    c.unitRubbish = B.Column(table, "unitRubbish");
    c.pumLock = B.Column(table, "pumLock");
    c.priceLock = B.Column(table, "priceLock");
    // Shares the cached lookup with the item table, which is why Drop resets the whole struct
    // whichever table goes.
    c.Hsc = B.Table(QStringLiteral("BDX_ITEMHSC"));
    if (c.Hsc) {
        c.hscIteID = B.Column(c.Hsc, "iteID");
        c.hscID = B.Column(c.Hsc, "hscID");
        c.hsc = B.Column(c.Hsc, "hsc");
    }
    return c;
}

// Continues the item row the caller has begun and fills the fields both types share. The caller
// sets the keys and the fields of its own type before the call.
void TDocumentBuilder::AddItemCommon(const TItemColumns &c, const TItemSpec &I)
{
    TDocumentBuilder &B = *this;
    TDADataTable *t = c.Table;
    B.Set(t, c.expItemGUID, Text(I.ExpItemGUID));
    B.Set(t, c.impItemGuid, Text(I.ImpItemGuid));
    // An Order of 0 means no order and leaves the cell null.
    B.Set(t, c.iteOrder, I.Order ? Value(I.Order) : Value::Null());
    B.Set(t, c.catID, I.CatID);
    B.Set(t, c.iteCode, Text(I.Code));
    B.Set(t, c.descr, Text(I.Descr));
    B.Set(t, c.fullDescr, Text(I.FullDescr));
    B.Set(t, c.comment, Text(I.Comment));
    B.Set(t, c.iteUnit, Text(I.Unit));
    B.Set(t, c.q, I.Q);
    B.Set(t, c.qBill, Text(I.QBill));
    B.Set(t, c.vatRate, 21.0);
    B.Set(t, c.unitPrice, I.UnitPrice);
    B.Set(t, c.unitWeight, I.UnitWeight);
    B.Set(t, c.unitRubbish, I.UnitRubbish);
    B.Set(t, c.pumLock, Text(I.PumLock));
    // The classification rows go into another table's batch, so beginning them does not disturb
    // the item row. Codes "SO 01", "" and "03" give two rows, with hscID 1 and 3.
    if (c.Hsc)
        for (qsizetype l = 0; l < I.Hsc.size(); ++l) {
            if (I.Hsc[l].isEmpty())
                continue;
            B.BeginRow(c.Hsc);
            // The row carries only the item's Id, not its demand or version. Items that share an
            // Id would share their classification, so Ids should be unique in the whole document.
            B.Set(c.Hsc, c.hscIteID, I.Id);
            B.Set(c.Hsc, c.hscID, int(l + 1));
            B.Set(c.Hsc, c.hsc, I.Hsc[l]);
        }
}

// Without an item table nothing is written, the classification rows included. IteGUID is not used
// for an offer.
void TDocumentBuilder::AddOfferItem(int ADmdID, const TItemSpec &I)
{
    TDocumentBuilder &B = *this;
    const TItemColumns &c = ItemColumns();
    if (!c.Table)
        return;
    B.BeginRow(c.Table);
    B.Set(c.Table, c.dmdID, ADmdID);
    B.Set(c.Table, c.dmdItemID, I.Id);
    B.Set(c.Table, c.comment2, Text(I.Comment2));
    B.Set(c.Table, c.q2, I.Q2);
    B.Set(c.Table, c.priceLock, Text(I.PriceLock));
    AddItemCommon(c, I);
}

// Comment2, Q2 and PriceLock of the item are not written for a drawdown. AVerID should be one of
// the versions from AddHeader, as it is not checked here.
void TDocumentBuilder::AddDrawdownItem(int AVerID, const TItemSpec &I)
{
    TDocumentBuilder &B = *this;
    const TItemColumns &c = ItemColumns();
    if (!c.Table)
        return;
    B.BeginRow(c.Table);
    B.Set(c.Table, c.proID, 1);
    B.Set(c.Table, c.verID, AVerID);
    B.Set(c.Table, c.iteID, I.Id);
    B.Set(c.Table, c.iteGUID, Text(I.IteGUID));
    AddItemCommon(c, I);
}

// Adds a row for each call without looking for an earlier one of the same item and period, so the
// caller decides whether a pair may repeat. The IDs are not checked against items or periods
// either.
void TDocumentBuilder::AddDrawn(int AIteID, int APerID, const Value &AQ, const QString &AComment)
{
    TDADataTable *table = Table(QStringLiteral("BDX_PUMP"));
    if (!table)
        return;
    // The columns are resolved on the first drawn quantity and kept, in the order the Set calls
    // below index them. Drop clears them.
    if (!FPumpColumns)
        FPumpColumns = std::make_unique<std::array<int, 4>>(std::array<int, 4>{
            Column(table, "iteID"), Column(table, "perID"), Column(table, "q"), Column(table, "comment")});
    const std::array<int, 4> &c = *FPumpColumns;
    BeginRow(table);
    Set(table, c[0], AIteID);
    Set(table, c[1], APerID);
    // A null AQ leaves the cell null, but the row with its item and period is still there.
    Set(table, c[2], AQ);
    Set(table, c[3], Text(AComment));
}

} // namespace bdkgen
