// The table definitions of the base, offer and drawdown modules as data, and
// the routine that builds a table's fields from them.

#include "asBildora.dmBDX.Tables.h"

#include "uDAFields.h"

namespace {

// Short names for the flag sets used in the rows below. The flags are single bits: ReqKey is 1 + 2
// = 3 and CalcNoLog is 4 + 8 = 12.
constexpr unsigned Req = TBDXFieldDef::Required;
constexpr unsigned ReqKey = TBDXFieldDef::Required | TBDXFieldDef::InPrimaryKey;
constexpr unsigned CalcNoLog = TBDXFieldDef::Calculated | TBDXFieldDef::NoLog;
constexpr TAlignment Right = taRightJustify;

// ---------------------------------------------------------------------------
// Base tables

constexpr TBDXFieldDef DocumentFields[] = {
    {"docID", datAutoInc},
    {"docGUID", datString, 40, Req},
    {"docVersion", datInteger, 0, Req},
    {"docType", datString, 50, Req},
    {"descr", datString, 100},
    {"comment", datMemo},
    {"genID", datInteger},
};

// The rows are positional: name, type, size, flags, label, display format, edit format, alignment.
// A 0 or nullptr in the middle only fills the place so that a later value can be given, as the
// size 0 does here before Req.
constexpr TBDXFieldDef ChangeFields[] = {
    {"docID", datInteger, 0, Req},
    {"changeDate", datDateTime, 0, Req},
    {"vendor", datString, 20, Req},
    {"appName", datString, 300},
    {"appVersion", datString, 20},
    {"hostName", datString, 50},
    {"userName", datString, 50},
    {"platform", datString, 50},
    {"descr", datString, 100},
    {"comment", datMemo},
    {"genID", datInteger},
};

constexpr TBDXFieldDef GeneratorFields[] = {
    {"docID", datInteger, 0, Req},
    {"name", datString, 50, Req},
    {"descr", datString, 100},
    {"value", datInteger},
};

// prpID is an auto-increment here and a plain integer in the two detail tables below, so numbers
// are handed out on the definition side and the details only repeat them. docID works the same way
// between the document table and its details.
constexpr TBDXFieldDef PropDefFields[] = {
    {"docID", datInteger, 0, Req},
    {"prpID", datAutoInc, 0, Req},
    {"prpGUID", datString, 40, Req},
    {"name", datString, 50, Req},
    {"descr", datString, 100},
    {"comment", datMemo},
    {"dataType", datInteger},
    {"dataSize", datInteger},
};

constexpr TBDXFieldDef PropListFields[] = {
    {"prpID", datInteger, 0, Req},
    {"value", datString, 50, Req},
    {"descr", datString, 100},
};

// The row is tied to its definition by prpID, the only declared link. genID is required here,
// though it is optional in the tables that carry it as their last column.
constexpr TBDXFieldDef PropValueFields[] = {
    {"prpID", datInteger, 0, Req},
    {"genID", datInteger, 0, Req},
    {"value", datMemo},
};

// Only columns with a Czech label have a caption of their own; for the others Label() gives a null
// string.
constexpr TBDXFieldDef FirmFields[] = {
    {"docID", datInteger, 0, Req},
    {"firID", datInteger, 0, Req},
    {"firGUID", datString, 40, Req},
    {"descr", datString, 100, 0, u"Název"},
    {"comment", datMemo, 0, 0, u"Komentář"},
    {"orgIdentNum", datString, 15, 0, u"IČO"},
    {"vatIdentNum", datString, 15, 0, u"DIČ"},
    {"legalForm", datString, 100, 0, u"Právní forma"},
    {"street", datString, 50, 0, u"Ulice"},
    {"city", datString, 50, 0, u"Město"},
    {"zipCode", datString, 10, 0, u"PSČ"},
    {"regionCode", datString, 15},
    {"telephone", datString, 30, 0, u"Telefon"},
    {"fax", datString, 30, 0, u"Fax"},
    {"eMail", datString, 100, 0, u"E-mail"},
    {"www", datString, 100, 0, u"WWW"},
    {"genID", datInteger},
};

constexpr TBDXFieldDef PersonFields[] = {
    {"firID", datInteger, 0, Req},
    {"psnID", datInteger, 0, Req},
    {"psnGUID", datString, 40, Req},
    {"surname", datString, 30, 0, u"Příjmení"},
    {"name", datString, 30, 0, u"Jméno"},
    {"title", datString, 30, 0, u"tit."},
    {"psnFunction", datString, 50, 0, u"Pozice"},
    {"telephone", datString, 30, 0, u"Telefon"},
    {"mobile", datString, 30, 0, u"Mobil"},
    {"email", datString, 100, 0, u"E-mail"},
    {"genID", datInteger},
};

constexpr TBDXFieldDef ProjectFields[] = {
    {"docID", datInteger, 0, Req},
    {"proID", datInteger, 0, Req},
    {"proGUID", datString, 40, Req},
    {"descr", datString, 100, 0, u"Popis"},
    {"comment", datMemo, 0, 0, u"Komentář"},
    {"number", datString, 50, 0, u"Evidenční číslo"},
    {"curCode", datString, 10, 0, u"Měnová jednotka"},
    {"vatRate", datFloat, 0, 0, u"Sazba DPH"},
    {"region", datString, 15, 0, u"Region"},
    {"address", datString, 100, 0, u"Adresa realizace"},
    {"genID", datInteger},
};

// Connects a firm to a project in a given role. Only proID is a declared master link, so following
// firID to the firm is left to the code that uses the rows.
constexpr TBDXFieldDef ProFirmFields[] = {
    {"proID", datInteger, 0, Req},
    {"firID", datInteger, 0, Req},
    {"role", datString, 30, Req},
    {"comment", datMemo},
    {"genID", datInteger},
};

constexpr TBDXFieldDef VersionFields[] = {
    {"proID", datInteger, 0, Req},
    {"verID", datInteger, 0, Req},
    {"descr", datString, 100, 0, u"Popis verze"},
    {"comment", datMemo, 0, 0, u"Komentář verze"},
    {"begDate", datDateTime, 0, 0, u"Datum zahájení"},
    {"endDate", datDateTime, 0, 0, u"Datum ukončení"},
    {"genID", datInteger},
};

// The key has three parts, and its first two, proID and verID, are also the link to the version.
// PrimaryKeyFieldNames() returns them in the order of these rows, so moving a key row changes the
// key's order. PumpItemFields repeats these columns and has to be kept in step with them.
constexpr TBDXFieldDef ItemFields[] = {
    {"proID", datInteger, 0, ReqKey},
    {"verID", datInteger, 0, ReqKey},
    {"iteID", datInteger, 0, ReqKey},
    {"expItemGUID", datString, 40},
    {"impItemGuid", datString, 40},
    {"iteGUID", datString, 40, Req},
    {"iteOrder", datInteger},
    {"catID", datInteger, 0, Req},
    {"iteCode", datString, 50},
    {"descr", datString, 1024},
    {"fullDescr", datMemo},
    {"comment", datMemo},
    {"ignored", datString, 1},
    {"iteUnit", datString, 15},
    {"q", datFloat},
    {"qBill", datMemo},
    {"vatRate", datFloat},
    {"unitPrice", datFloat},
    {"unitWeight", datFloat},
    {"unitRubbish", datFloat},
    {"addID", datInteger},
    {"addLinkID", datInteger},
    {"pumLock", datString, 1},
    {"genID", datInteger},
};

// Shared by the three modules. The offer's items have no iteID of their own, so there iteID holds
// the item's dmdItemID, which is why that module links the table through a separate definition.
constexpr TBDXFieldDef ItemHscFields[] = {
    {"iteID", datInteger, 0, Req},
    {"hscID", datInteger, 0, Req},
    {"hsc", datString, 15, Req},
};

// Like the base item, an addition is keyed within its version: proID and verID serve both as link
// and as the front of the key.
constexpr TBDXFieldDef AdditionFields[] = {
    {"proID", datInteger, 0, ReqKey},
    {"verID", datInteger, 0, ReqKey},
    {"addID", datInteger, 0, ReqKey},
    {"addGUID", datString, 40, Req},
    {"descr", datString, 1024},
    {"comment", datMemo},
    {"number", datString, 30, Req},
    {"addType", datString, 15, Req},
    {"addOrder", datInteger},
    {"staID", datInteger, 0, Req},
    {"creDate", datDateTime},
    {"endDate", datDateTime},
    {"genID", datInteger},
};

constexpr TBDXFieldDef HscDefFields[] = {
    {"docID", datInteger, 0, Req},
    {"hscID", datInteger, 0, Req},
    {"hscGUID", datString, 40, Req},
    {"descr", datString, 100},
    {"hscLevel", datInteger},
    {"defaultValue", datString, 15},
    {"groupLevel", datInteger},
};

constexpr TBDXFieldDef HscListFields[] = {
    {"hscID", datInteger, 0, Req},
    {"hsc", datString, 15, Req},
    {"descr", datString, 100},
};

// Calculated columns that are kept out of the change log, since their values follow from other
// data and are no edits of their own.
constexpr TBDXFieldDef BaseViewFields[] = {
    {"Price", datFloat, 0, CalcNoLog},
    {"Weight", datFloat, 0, CalcNoLog},
    {"Rubbish", datFloat, 0, CalcNoLog},
};

// The root of the tree: without a master of its own, it is the table from which the other document
// tables are reached through their Master names. Fields is a span over the array above and copies
// nothing, so the arrays must have static storage.
constexpr TBDXTableDef DocumentTable{"BDX_DOCUMENT", "tblDocument", "dtsDocument", nullptr, nullptr, nullptr,
                                     DocumentFields};
// Among the document tables a data source is named exactly where another table hangs below. This
// one has no details and so gives nullptr; a table that gains a detail table would need a source
// name too.
constexpr TBDXTableDef ChangeTable{"BDX_CHANGE", "tblChange", nullptr, "BDX_DOCUMENT", "docID", "docID", ChangeFields};
constexpr TBDXTableDef GeneratorTable{"BDX_GENERATOR", "tblGenerator", nullptr, "BDX_DOCUMENT", "docID", "docID",
                                      GeneratorFields};
constexpr TBDXTableDef PropDefTable{"BDX_PROPDEF", "tblPropDef", "dtsPropDef", "BDX_DOCUMENT", "docID", "docID",
                                    PropDefFields};
constexpr TBDXTableDef PropListTable{"BDX_PROPLIST", "tblPropList", nullptr, "BDX_PROPDEF", "prpID", "prpID",
                                     PropListFields};
constexpr TBDXTableDef PropValueTable{"BDX_PROPVALUE", "tblPropValue", nullptr, "BDX_PROPDEF", "prpID", "prpID",
                                      PropValueFields};
constexpr TBDXTableDef FirmTable{"BDX_FIRM", "tblFirm", "dtsFirm", "BDX_DOCUMENT", "docID", "docID", FirmFields};
constexpr TBDXTableDef PersonTable{"BDX_PERSON", "tblPerson", nullptr, "BDX_FIRM", "firID", "firID", PersonFields};
constexpr TBDXTableDef ProjectTable{"BDX_PROJECT", "tblProject", "dtsProject", "BDX_DOCUMENT", "docID", "docID",
                                    ProjectFields};
constexpr TBDXTableDef ProFirmTable{"BDX_PROFIRM", "tblProFirm", nullptr, "BDX_PROJECT", "proID", "proID",
                                    ProFirmFields};
constexpr TBDXTableDef VersionTable{"BDX_VERSION", "tblVersion", "dtsVersion", "BDX_PROJECT", "proID", "proID",
                                    VersionFields};
// A link over two columns. The names are matched by position, first with first and second with
// second, so both strings need the same number of names in the same order.
constexpr TBDXTableDef ItemTable{"BDX_ITEM", "tblItem", "dtsItem", "BDX_VERSION", "proID;verID", "proID;verID",
                                 ItemFields};
// The link uses iteID alone, although the item's key also has proID and verID. The rows therefore
// belong to a single item only as long as iteID is not repeated across versions.
constexpr TBDXTableDef ItemHscTable{"BDX_ITEMHSC", "tblItemHsc", nullptr, "BDX_ITEM", "iteID", "iteID",
                                    ItemHscFields};
constexpr TBDXTableDef AdditionTable{"BDX_ADDITION", "tblAddition", nullptr, "BDX_VERSION", "proID;verID",
                                     "proID;verID", AdditionFields};
constexpr TBDXTableDef HscDefTable{"BDX_HSCDEF", "tblHscDef", "dtsHscDef", "BDX_DOCUMENT", "docID", "docID",
                                   HscDefFields};
constexpr TBDXTableDef HscListTable{"BDX_HSCLIST", "tblHscList", nullptr, "BDX_HSCDEF", "hscID", "hscID",
                                    HscListFields};
// The view is no document table: it is absent from the list below, so it is neither read nor
// written as a dataset and FindTable() does not find it.
constexpr TBDXTableDef BaseViewTable{"BDX_VIEW", "qryView", "dtsView", nullptr, nullptr, nullptr, BaseViewFields};

// The order follows the tree: BDX_ITEMHSC comes straight after BDX_ITEM as its detail, and only
// then BDX_ADDITION, which is again a detail of BDX_VERSION. A new table goes after its master and
// after the details of any sibling listed before it.
constexpr const TBDXTableDef *BaseDocumentTables[] = {
    &DocumentTable, &ChangeTable,  &GeneratorTable, &PropDefTable,  &PropListTable, &PropValueTable,
    &FirmTable,     &PersonTable,  &ProjectTable,   &ProFirmTable,  &VersionTable,  &ItemTable,
    &ItemHscTable,  &AdditionTable, &HscDefTable,   &HscListTable,
};

// ---------------------------------------------------------------------------
// Offer tables: the demand under the version, the items under the demand.

constexpr TBDXFieldDef DemandFields[] = {
    {"proID", datInteger, 0, Req},
    {"verID", datInteger, 0, Req},
    {"dmdID", datInteger, 0, Req},
    {"dmdGUID", datString, 40, Req},
    {"dmdGroupGUID", datString, 40},
    {"descr", datString, 100, 0, u"Popis"},
    {"comment", datMemo, 0, 0, u"Komentář"},
    {"comment2", datMemo, 0, 0, u"Komentář uchazeče"},
    {"number", datString, 30, 0, u"Číslo"},
    {"modifyType", datInteger},
    {"dmdSourceType", datInteger},
    {"placing", datMemo, 0, 0, u"Zadání"},
    {"begDate", datDateTime, 0, 0, u"Datum zahájení realizace"},
    {"endDate", datDateTime, 0, 0, u"Datum ukončení realizace"},
    {"closingDate", datDateTime, 0, 0, u"Datum uzávěrky poptávky"},
    {"isPersonalized", datString, 1},
    {"expDmdGUID", datString, 40},
    {"genID", datInteger},
};

// The key is dmdID with dmdItemID, in place of the project, version and item numbers of the base
// items. In the number columns the display format starts with a comma for digit grouping, and the
// edit format leaves it out so that the user edits plain digits.
constexpr TBDXFieldDef DemandItemFields[] = {
    {"dmdID", datInteger, 0, ReqKey},
    {"dmdItemID", datInteger, 0, ReqKey},
    {"expItemGUID", datString, 40, 0, u"Export GUID"},
    {"impItemGuid", datString, 40, 0, u"Import GUID"},
    {"iteOrder", datInteger, 0, 0, u"Pořadí", nullptr, nullptr, Right},
    {"catID", datInteger, 0, Req},
    {"iteCode", datString, 50, 0, u"Kód"},
    {"descr", datString, 1024, 0, u"Popis"},
    {"fullDescr", datMemo, 0, 0, u"Plný popis"},
    {"comment", datMemo, 0, 0, u"Komentář zadavatele"},
    {"comment2", datMemo, 0, 0, u"Komentář uchazeče"},
    {"ignored", datString, 1},
    {"iteUnit", datString, 15, 0, u"MJ"},
    {"q", datFloat, 0, 0, u"Výměra", ",0.000", "0.000", Right},
    {"q2", datFloat},
    {"qBill", datMemo, 0, 0, u"Výkaz výměr"},
    {"vatRate", datFloat, 0, 0, u"Sazba DPH", nullptr, nullptr, Right},
    {"unitPrice", datFloat, 0, 0, u"J.cena", ",0.00", "0.00", Right},
    {"unitWeight", datFloat, 0, 0, u"J.hmotnost", ",0.00000", "0.00000", Right},
    {"unitRubbish", datFloat, 0, 0, u"J.suť", ",0.00000", "0.00000", Right},
    {"addID", datInteger},
    {"addLinkID", datInteger},
    {"pumLock", datString, 1},
    {"priceLock", datString, 1, 0, u"Cena uzamčena"},
    {"genID", datInteger},
};

// qOrig alone lacks the calculated flag and stays in the change log, unlike the three columns
// after it, which are derived.
constexpr TBDXFieldDef DemandViewFields[] = {
    {"qOrig", datFloat, 0, 0, u"Pův. výměra", ",0.000", "0.000", Right},
    {"Price", datFloat, 0, CalcNoLog, u"Cena", ",0.00", "0.00", Right},
    {"Weight", datFloat, 0, CalcNoLog, u"Hmotnost", ",0.000", "0.000", Right},
    {"Rubbish", datFloat, 0, CalcNoLog, u"Suť", ",0.000", "0.000", Right},
};

constexpr TBDXTableDef DemandTable{"BDX_DEMAND", "tblDemand", "dtsDemand", "BDX_VERSION", "proID;verID",
                                   "proID;verID", DemandFields};
// Takes the logical and component names of the base item table but has other columns and another
// master. Which "BDX_ITEM" is meant depends on the module's list, so a definition must be looked
// up through the right TBDXModuleTables.
constexpr TBDXTableDef DemandItemTable{"BDX_ITEM", "tblItem", "dtsItem", "BDX_DEMAND", "dmdID", "dmdID",
                                       DemandItemFields};
// The classification rows follow the item's dmdItemID.
constexpr TBDXTableDef DemandItemHscTable{"BDX_ITEMHSC", "tblItemHsc", nullptr, "BDX_ITEM", "dmdItemID", "iteID",
                                          ItemHscFields};
constexpr TBDXTableDef DemandViewTable{"BDX_VIEW", "qryView", "dtsView", nullptr, nullptr, nullptr, DemandViewFields};

// BDX_DEMAND stands between the version and the items, so the run under BDX_VERSION is demand,
// item, classification, and then BDX_ADDITION, which still hangs on the version itself.
constexpr const TBDXTableDef *DemandDocumentTables[] = {
    &DocumentTable,   &ChangeTable,        &GeneratorTable, &PropDefTable, &PropListTable, &PropValueTable,
    &FirmTable,       &PersonTable,        &ProjectTable,   &ProFirmTable, &VersionTable,  &DemandTable,
    &DemandItemTable, &DemandItemHscTable, &AdditionTable,  &HscDefTable,  &HscListTable,
};

// ---------------------------------------------------------------------------
// Drawdown tables: the periods under the project, the drawn quantities under
// the items.

constexpr TBDXFieldDef PeriodTableFields[] = {
    {"proID", datInteger, 0, Req},
    {"perID", datInteger, 0, Req},
    {"perGUID", datString, 40, Req},
    {"perOrder", datInteger},
    {"begDate", datDateTime},
    {"endDate", datDateTime},
    {"descr", datString, 100},
    {"genID", datInteger},
};

// A row holds the quantity for one item in one period. The item is reached through the declared
// link on iteID, whereas perID has no declared link to the period table.
constexpr TBDXFieldDef PumpFields[] = {
    {"iteID", datInteger, 0, Req},
    {"perID", datInteger, 0, Req},
    {"q", datFloat},
    {"comment", datMemo},
};

// The same columns, types, sizes and flags as ItemFields, in the same order, with labels, formats
// and alignment added. A column changed in one list has to be changed in the other for the two to
// stay alike.
constexpr TBDXFieldDef PumpItemFields[] = {
    {"proID", datInteger, 0, ReqKey},
    {"verID", datInteger, 0, ReqKey},
    {"iteID", datInteger, 0, ReqKey},
    {"expItemGUID", datString, 40, 0, u"Export GUID"},
    {"impItemGuid", datString, 40, 0, u"Import GUID"},
    {"iteGUID", datString, 40, Req},
    {"iteOrder", datInteger, 0, 0, u"Pořadí", nullptr, nullptr, Right},
    {"catID", datInteger, 0, Req},
    {"iteCode", datString, 50, 0, u"Kód"},
    {"descr", datString, 1024, 0, u"Popis"},
    {"fullDescr", datMemo, 0, 0, u"Plný popis"},
    {"comment", datMemo, 0, 0, u"Komentář"},
    {"ignored", datString, 1},
    {"iteUnit", datString, 15, 0, u"MJ"},
    {"q", datFloat, 0, 0, u"Výměra", ",0.000", "0.000", Right},
    {"qBill", datMemo, 0, 0, u"Výkaz výměr"},
    {"vatRate", datFloat, 0, 0, u"Sazba DPH"},
    {"unitPrice", datFloat, 0, 0, u"J.cena", ",0.00", "0.00", Right},
    {"unitWeight", datFloat, 0, 0, u"J.hmotnost", ",0.000", "0.000", Right},
    {"unitRubbish", datFloat, 0, 0, u"J.suť", ",0.000", "0.000", Right},
    {"addID", datInteger},
    {"addLinkID", datInteger},
    {"pumLock", datString, 1},
    {"genID", datInteger},
};

// Labels repeat here: "Cena" stands on three columns and "Množství" on two. Code has to tell the
// columns apart by field name, never by label.
constexpr TBDXFieldDef PumpViewFields[] = {
    {"Price", datFloat, 0, CalcNoLog, u"Cena", ",0.00", "0.00", Right},
    {"Weight", datFloat, 0, CalcNoLog, u"Hmotnost", ",0.000", "0.000", Right},
    {"Rubbish", datFloat, 0, CalcNoLog, u"Suť", ",0.000", "0.000", Right},
    {"pumSumQ", datFloat, 0, CalcNoLog, u"Množství", ",0.000", "0.000", Right},
    {"pumSumQPercent", datFloat, 0, CalcNoLog, u"% čerpání", ",0.0", "0.0", Right},
    {"pumSumPrice", datFloat, 0, CalcNoLog, u"Cena", ",0.00", "0.00", Right},
    {"pumRestQ", datFloat, 0, CalcNoLog, u"Množství", ",0.000", "0.000", Right},
    {"pumRestPrice", datFloat, 0, CalcNoLog, u"Cena", ",0.00", "0.00", Right},
};

// The columns of one period; each view column is a copy named after the
// template field, "_" and the period's perID.
constexpr TBDXFieldDef PeriodTemplateFields[] = {
    {"pumQ", datFloat, 0, 0, u"Množství", ",0.000", "0.000", Right},
    {"pumPrice", datFloat, 0, CalcNoLog, u"Cena", ",0.00", "0.00", Right},
    {"pumPercent", datFloat, 0, 0, u"% čerpání", ",0.0", "0.0", Right},
    {"pumWeight", datFloat, 0, CalcNoLog, u"Hmotnost", ",0.000", "0.000", Right},
    {"pumRubbish", datFloat, 0, CalcNoLog, u"Suť", ",0.000", "0.000", Right},
};

constexpr TBDXTableDef PeriodTable{"BDX_PERIOD", "tblPeriod", nullptr, "BDX_PROJECT", "proID", "proID",
                                   PeriodTableFields};
constexpr TBDXTableDef PumpItemTable{"BDX_ITEM", "tblItem", "dtsItem", "BDX_VERSION", "proID;verID", "proID;verID",
                                     PumpItemFields};
constexpr TBDXTableDef PumpTable{"BDX_PUMP", "tblPump", nullptr, "BDX_ITEM", "iteID", "iteID", PumpFields};
constexpr TBDXTableDef PumpViewTable{"BDX_VIEW", "qryView", "dtsView", nullptr, nullptr, nullptr, PumpViewFields};
// A pattern for columns, not a table with rows: for a period with perID 12 the field pumQ gives
// the view column pumQ_12. pumQ and pumPercent are ordinary fields, while price, weight and
// rubbish are calculated. The empty logical name fits a table that is in no document list.
constexpr TBDXTableDef PeriodTemplateTable{"", "qryPeriodFields", nullptr, nullptr, nullptr, nullptr,
                                           PeriodTemplateFields};

// BDX_PUMP follows BDX_ITEMHSC as the second detail of the item. BDX_PERIOD hangs on the project,
// so it comes only after the whole version branch, which ends with BDX_ADDITION. The base
// ItemHscTable can be reused because these items keep iteID.
constexpr const TBDXTableDef *PumpDocumentTables[] = {
    &DocumentTable, &ChangeTable,  &GeneratorTable, &PropDefTable,  &PropListTable, &PropValueTable,
    &FirmTable,     &PersonTable,  &ProjectTable,   &ProFirmTable,  &VersionTable,  &PumpItemTable,
    &ItemHscTable,  &PumpTable,    &AdditionTable,  &PeriodTable,   &HscDefTable,   &HscListTable,
};

// Turns "proID;verID" into two names and "docID" into one. A null or empty string has to be caught
// first, because split() on an empty string returns a list with one empty name, which would look
// like a link over a nameless column.
QStringList SplitNames(const char *ANames)
{
    if (!ANames || !*ANames)
        return {};
    return QString::fromLatin1(ANames).split(u';');
}

} // namespace

// The only way from outside to the definitions above, which are local to this file. A const object
// is normally local as well; the extern declarations in the header are what make these three
// visible elsewhere.
const TBDXModuleTables BDXBaseTables{BaseDocumentTables, &BaseViewTable, nullptr};
const TBDXModuleTables BDXDemandTables{DemandDocumentTables, &DemandViewTable, nullptr};
const TBDXModuleTables BDXPumpTables{PumpDocumentTables, &PumpViewTable, &PeriodTemplateTable};

// Entry i belongs with entry i of DetailFieldNames(). For the offer's classification rows the pair
// is dmdItemID on the master side and iteID on the detail side. A table without a master gives an
// empty list.
QStringList TBDXTableDef::MasterFieldNames() const
{
    return SplitNames(MasterFields);
}

QStringList TBDXTableDef::DetailFieldNames() const
{
    return SplitNames(DetailFields);
}

// The base items give proID, verID, iteID. A table with no flagged field gives an empty list,
// which here is the case for everything but the item and addition tables, so callers must not
// count on a key.
QStringList TBDXTableDef::PrimaryKeyFieldNames() const
{
    QStringList names;
    for (const TBDXFieldDef &field : Fields)
        if (field.IsInPrimaryKey())
            names << field.FieldName();
    return names;
}

// Goes through the fields in order and returns the first match, so two names in one table must
// differ by more than case. Ignoring case also lets "impItemGUID" find the column spelled
// impItemGuid. The pointer leads into the static array and is not to be deleted.
const TBDXFieldDef *TBDXTableDef::FindField(QStringView AName) const
{
    for (const TBDXFieldDef &field : Fields)
        if (QLatin1String(field.Name).compare(AName, Qt::CaseInsensitive) == 0)
            return &field;
    return nullptr;
}

// Searches this module's document tables only, so "BDX_ITEM" gives a different definition for each
// of the three modules, and "BDX_VIEW" gives nullptr.
const TBDXTableDef *TBDXModuleTables::FindTable(QStringView ALogicalName) const
{
    for (const TBDXTableDef *table : DocumentTables)
        if (QLatin1String(table->LogicalName).compare(ALogicalName, Qt::CaseInsensitive) == 0)
            return table;
    return nullptr;
}

// Works for document tables, views and the period template alike, since it uses nothing of the
// table but its fields. It adds to the collection without clearing it, so a second call for the
// same table would add the fields again.
void BDXDefineFields(TDAFieldCollection &AFields, const TBDXTableDef &ATable)
{
    for (const TBDXFieldDef &def : ATable.Fields) {
        TDAField *field = AFields.Add(def.FieldName(), def.DataType, def.Size);
        // Each property is set even when the row leaves it at its default, so the result does not
        // depend on what Add() preset. For a CalcNoLog column such as Price the calls pass false,
        // false, true and, because NoLog is inverted, false for LogChanges.
        field->SetRequired(def.IsRequired());
        field->SetInPrimaryKey(def.IsInPrimaryKey());
        field->SetCalculated(def.IsCalculated());
        field->SetLogChanges(def.LogChanges());
        // A row without label or formats passes null strings here, as the helpers turn a nullptr
        // into an empty QString.
        field->SetDisplayLabel(def.Label());
        field->SetDisplayFormat(def.DisplayFormatText());
        field->SetEditFormat(def.EditFormatText());
        field->SetAlignment(def.Alignment);
    }
}
