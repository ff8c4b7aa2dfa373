#pragma once
// TdtmBDX, the document data module: one document as a tree of in-memory
// tables, loaded and saved through TBDXStreamer; missing keys and GUIDs
// filled when rows are posted; change tracking and change records; the
// editable flat view over the document's items (asBildora.dmBDXView.cpp)
// with its write-back; and the registry that maps document types to module
// classes. The offer (TdtmBDX_Demand) and the drawdown (TdtmBDX_Pump) derive
// from it.
//
// Tables, data sources and field references are members, published
// (RtlPublishedFields.h) and bound by name. A table or data source reference
// is named after its component and bound when the module is built; a field
// reference is named after the table component, "_" and the field, and bound
// without regard to the field name's letter case whenever BDX_DOCUMENT opens;
// the view references ("qryView_" and the field) are bound whenever the view
// is built.

#include "asBildora.dmBDX.Tables.h"
#include "asBildora.dmBDXClass.h"
#include "jxDAClasses.h"

#include "RtlPublishedFields.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class QBuffer;
class QIODevice;
class TBDXStreamer;

// A dictionary that keeps its keys in insertion order (the view's field
// dictionaries: root fields in item-field order, classification columns in
// BDX_HSCDEF row order, periods in BDX_PERIOD row order). Keys compare
// exactly.
template <class K, class V>
class TBDXOrderedDictionary {
public:
    using TPair = std::pair<K, V>;

    int Count() const { return int(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    // A key already present raises EListError "Duplicates not allowed".
    void Add(const K &AKey, V AValue)
    {
        if (FIndex.contains(AKey))
            throw EListError(QStringLiteral("Duplicates not allowed"));
        FIndex.insert(AKey, int(FItems.size()));
        FItems.emplace_back(AKey, std::move(AValue));
    }
    bool ContainsKey(const K &AKey) const { return FIndex.contains(AKey); }
    // The value, or V() when the key is absent.
    V Find(const K &AKey) const
    {
        const auto it = FIndex.constFind(AKey);
        return it == FIndex.constEnd() ? V() : FItems[size_t(*it)].second;
    }
    bool TryGetValue(const K &AKey, V &AValue) const
    {
        const auto it = FIndex.constFind(AKey);
        if (it == FIndex.constEnd())
            return false;
        AValue = FItems[size_t(*it)].second;
        return true;
    }
    const TPair &Item(int AIndex) const { return FItems.at(size_t(AIndex)); }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    std::vector<TPair> FItems;
    QHash<K, int> FIndex;
};

// The values of one view row while the view is filled, by field: the rows
// go into the view in one batch, without the edit, post and change events a
// row appended one by one would send.
class TBDXViewRow {
public:
    explicit TBDXViewRow(const TDAFieldCollection &AFields) : FFields(&AFields)
    {
        FValues.assign(size_t(AFields.Count()), Value::Null());
    }
    void Clear()
    {
        for (Value &value : FValues)
            value = Value::Null();
    }
    void Set(const TDAField *AField, const Value &AValue) { FValues[Slot(AField)] = AValue; }
    void Set(const TDAField *AField, Value &&AValue) { FValues[Slot(AField)] = std::move(AValue); }
    const Value &Get(const TDAField *AField) const { return FValues[Slot(AField)]; }
    // The value as a number; null reads 0.
    double AsFloat(const TDAField *AField) const
    {
        const Value &value = Get(AField);
        return value.IsNull() ? 0.0 : value.ToDouble();
    }
    // One value per field, in collection order.
    const std::vector<Value> &Values() const { return FValues; }

private:
    // The field's place: its position in the collection the row was made for.
    size_t Slot(const TDAField *AField) const
    {
        Q_ASSERT(AField->Collection() == FFields);
        return size_t(AField->Index());
    }

    const TDAFieldCollection *FFields;
    std::vector<Value> FValues;
};

using TBDXViewFieldDictionary = TBDXOrderedDictionary<QString, TDAField *>;
// The fields of an item the user enters (the item dialog), by the names of
// TdtmBDX::EnteredItemFields; a field left out is not written.
using TBDXItemEntry = QHash<QString, Value>;
using TBDXViewHscDictionary = TBDXOrderedDictionary<int, TDAField *>;

// The field references of the base module, one per document-table field
// (the item's proID has none), and the base view references.
#define BDX_BASE_FIELD_REFERENCES(X)                                                                            \
    X(tblDocument_docID) X(tblDocument_docGUID) X(tblDocument_docVersion) X(tblDocument_docType)                  \
    X(tblDocument_descr) X(tblDocument_comment) X(tblDocument_genID)                                              \
    X(tblChange_docID) X(tblChange_changeDate) X(tblChange_vendor) X(tblChange_appName) X(tblChange_appVersion)   \
    X(tblChange_hostName) X(tblChange_userName) X(tblChange_platform) X(tblChange_descr) X(tblChange_comment)     \
    X(tblChange_genID)                                                                                            \
    X(tblGenerator_docID) X(tblGenerator_name) X(tblGenerator_descr) X(tblGenerator_value)                       \
    X(tblPropDef_docID) X(tblPropDef_prpID) X(tblPropDef_prpGUID) X(tblPropDef_name) X(tblPropDef_descr)          \
    X(tblPropDef_comment) X(tblPropDef_dataType) X(tblPropDef_dataSize)                                          \
    X(tblPropList_prpID) X(tblPropList_value) X(tblPropList_descr)                                               \
    X(tblPropValue_prpID) X(tblPropValue_genID) X(tblPropValue_value)                                            \
    X(tblFirm_docID) X(tblFirm_firID) X(tblFirm_firGUID) X(tblFirm_descr) X(tblFirm_comment)                      \
    X(tblFirm_orgIdentNum) X(tblFirm_vatIdentNum) X(tblFirm_legalForm) X(tblFirm_street) X(tblFirm_city)          \
    X(tblFirm_zipCode) X(tblFirm_regionCode) X(tblFirm_telephone) X(tblFirm_fax) X(tblFirm_eMail) X(tblFirm_www)  \
    X(tblFirm_genID)                                                                                              \
    X(tblPerson_firID) X(tblPerson_psnID) X(tblPerson_psnGUID) X(tblPerson_surname) X(tblPerson_name)             \
    X(tblPerson_title) X(tblPerson_psnFunction) X(tblPerson_telephone) X(tblPerson_mobile) X(tblPerson_eMail)     \
    X(tblPerson_genID)                                                                                            \
    X(tblProject_docID) X(tblProject_proID) X(tblProject_proGUID) X(tblProject_descr) X(tblProject_comment)       \
    X(tblProject_number) X(tblProject_curCode) X(tblProject_vatRate) X(tblProject_region) X(tblProject_address)   \
    X(tblProject_genID)                                                                                           \
    X(tblProFirm_proID) X(tblProFirm_firID) X(tblProFirm_role) X(tblProFirm_comment) X(tblProFirm_genID)          \
    X(tblVersion_proID) X(tblVersion_verID) X(tblVersion_descr) X(tblVersion_comment) X(tblVersion_begDate)       \
    X(tblVersion_endDate) X(tblVersion_genID)                                                                     \
    X(tblItem_verID) X(tblItem_iteID) X(tblItem_expItemGUID) X(tblItem_impItemGuid) X(tblItem_iteGUID)            \
    X(tblItem_iteOrder) X(tblItem_catID) X(tblItem_iteCode) X(tblItem_descr) X(tblItem_fullDescr)                 \
    X(tblItem_comment) X(tblItem_ignored) X(tblItem_iteUnit) X(tblItem_q) X(tblItem_qBill) X(tblItem_vatRate)     \
    X(tblItem_unitPrice) X(tblItem_unitWeight) X(tblItem_unitRubbish) X(tblItem_addID) X(tblItem_addLinkID)       \
    X(tblItem_pumLock) X(tblItem_genID)                                                                           \
    X(tblItemHsc_iteID) X(tblItemHsc_hscID) X(tblItemHsc_hsc)                                                     \
    X(tblAddition_proID) X(tblAddition_verID) X(tblAddition_addID) X(tblAddition_addGUID) X(tblAddition_descr)    \
    X(tblAddition_comment) X(tblAddition_number) X(tblAddition_addType) X(tblAddition_addOrder)                   \
    X(tblAddition_staID) X(tblAddition_creDate) X(tblAddition_endDate) X(tblAddition_genID)                       \
    X(tblHscDef_docID) X(tblHscDef_hscID) X(tblHscDef_hscGUID) X(tblHscDef_descr) X(tblHscDef_hscLevel)           \
    X(tblHscDef_defaultValue) X(tblHscDef_groupLevel)                                                             \
    X(tblHscList_hscID) X(tblHscList_hsc) X(tblHscList_descr)                                                     \
    X(qryView_Price) X(qryView_Weight) X(qryView_Rubbish) X(qryView_q) X(qryView_unitPrice)                       \
    X(qryView_unitWeight) X(qryView_unitRubbish) X(qryView_descr) X(qryView_iteCode) X(qryView_iteUnit)           \
    X(qryView_iteOrder) X(qryView_comment) X(qryView_fullDescr) X(qryView_catID)

#define BDX_DECLARE_FIELD_REFERENCE(name) TDAField *name = nullptr;
#define BDX_PUBLISH_FIELD_REFERENCE(name) RTL_FIELD(name),

// The tables and data sources of the base module, each named after its
// component; bound by name when the module is built.
#define BDX_BASE_TABLE_REFERENCES(X)                                                                            \
    X(tblDocument) X(tblChange) X(tblGenerator) X(tblPropDef) X(tblPropList) X(tblPropValue) X(tblFirm)           \
    X(tblPerson) X(tblProject) X(tblProFirm) X(tblVersion) X(tblItem) X(tblItemHsc) X(tblAddition) X(tblHscDef)   \
    X(tblHscList) X(qryView)
#define BDX_BASE_SOURCE_REFERENCES(X)                                                                           \
    X(dtsDocument) X(dtsPropDef) X(dtsFirm) X(dtsProject) X(dtsVersion) X(dtsItem) X(dtsHscDef) X(dtsView)

#define BDX_DECLARE_TABLE_REFERENCE(name) TJxDAMemDataTable *name = nullptr;
#define BDX_DECLARE_SOURCE_REFERENCE(name) TDADataSource *name = nullptr;

// A value counts as zero when its absolute value is at most this.
constexpr double BDXZeroTolerance = 0.00009;
inline bool BDXIsZero(double AValue)
{
    return AValue <= BDXZeroTolerance && AValue >= -BDXZeroTolerance;
}

// A new GUID text: 38 characters, "{", 32 upper-case hexadecimal digits in
// groups of 8-4-4-4-12 separated by "-", "}".
QString BDXNewGuidText();

// Registers the three document classes under their document types
// ("bd4.base", "bd4.pump", "bd4.demand"). The program, bdktool and the tests
// call it once at start-up; calling it again changes nothing.
void RegisterBDXDocumentClasses();
void UnRegisterBDXDocumentClasses();

class TdtmBDX : public QObject {
    RTL_PUBLISHED(TdtmBDX, QObject,
                  BDX_BASE_TABLE_REFERENCES(BDX_PUBLISH_FIELD_REFERENCE)
                      BDX_BASE_SOURCE_REFERENCES(BDX_PUBLISH_FIELD_REFERENCE)
                          BDX_BASE_FIELD_REFERENCES(BDX_PUBLISH_FIELD_REFERENCE) RTL_FIELD(qryView_iteID))

public:
    explicit TdtmBDX(QObject *AOwner = nullptr);
    ~TdtmBDX() override;

    // --- class-level -----------------------------------------------------------
    static TdtmBDX_Class StaticClass();
    virtual TdtmBDX_Class ClassType() const { return StaticClass(); }
    static int BDX_Version() { return 7; }
    static QString BDX_Type() { return QStringLiteral("bd4.base"); }
    static QString BDX_Vendor() { return QStringLiteral("quorvel.bd4"); }

    // Adds or replaces the registry entry under the class's BDX_Type.
    static void RegisterBDXModuleClass(TdtmBDX_Class AClass);
    static void UnRegisterBDXModuleClass(TdtmBDX_Class AClass);
    // The class registered under the document type (letter case counts), or nullptr.
    static TdtmBDX_Class FindBDXModuleClass(const QString &ADocType);

    // --- tables ------------------------------------------------------------------
    // tblDocument ... tblHscList, the document tables, and qryView, the flat
    // view ("BDX_VIEW"; never stored); dtsDocument ... dtsView, the data
    // sources over some of them.
    BDX_BASE_TABLE_REFERENCES(BDX_DECLARE_TABLE_REFERENCE)
    BDX_BASE_SOURCE_REFERENCES(BDX_DECLARE_SOURCE_REFERENCE)

    BDX_BASE_FIELD_REFERENCES(BDX_DECLARE_FIELD_REFERENCE)
    TDAField *qryView_iteID = nullptr;

    // The table of that component name ("tblItem", exactly), or nullptr.
    TJxDAMemDataTable *TableByName(const QString &AComponentName) const;

    // BDX_DOCUMENT and every table linked below it, in preorder.
    TDADataTableArray GetDocumentTables() const;

    // --- load and save -------------------------------------------------------------
    void LoadFromStream(QIODevice *AStream);
    void LoadFromFile(const QString &AFileName);
    // Writes the document at the stream's position.
    void SaveToStream(QIODevice *AStream);
    // Replaces the file only when the whole document was written; raises on
    // every failure and then leaves the file and the tables as they were.
    void SaveToFile(const QString &AFileName);
    // The save of an edited document: with AWithChanges the view's changes
    // are written back and a change record is appended first; then the file
    // is written as SaveToFile does. When the write fails, the change record
    // of this attempt is removed again and the error passes on (the view's
    // changes written back stay in the document, which stays changed).
    void SaveDocument(const QString &AFileName, bool AWithChanges);
    // The document saved into a new buffer, positioned at 0.
    std::unique_ptr<QBuffer> AsBinaryData();
    // Deletes every BDX_DOCUMENT row and loads the document from the stream.
    void SetAsBinaryData(QIODevice *AStream);

    // A row of a document table was posted or deleted since BDX_DOCUMENT
    // opened or the last load ended. Saving does not clear it.
    bool Modified() const noexcept { return FModified; }
    // A row of a document table was posted or deleted since the last load
    // or the last successful SaveToFile; a failed save leaves it set.
    bool UnsavedChanges() const noexcept { return FUnsavedChanges; }

    // --- document operations ------------------------------------------------------
    // Appends a change record (nothing when BDX_CHANGE is not open).
    void AddChangeInfo(const QString &AVendor, const QString &ADescription, const QString &AComment);
    // Adds a property definition unless one with that GUID exists.
    void DefineCustomProp(const QString &APropGUID, const QString &AName, TDADataType ADataType);
    // Positions BDX_PROFIRM and BDX_FIRM on the firm of the current project
    // with that role (compared without regard to case).
    bool FindFirmByRole(const QString &ARole);
    // The same with the role compared as ACase says (the bidder's own firm is
    // found by its exact role "D").
    bool FindFirmByRole(const QString &ARole, Qt::CaseSensitivity ACase);
    // A firm's name counts only when it is more than blanks.
    static bool IsFirmName(const QString &ADescr);
    // The supplier's own firm (role "D", any case) has a name. Leaves
    // BDX_PROFIRM and BDX_FIRM on that firm.
    bool HasSupplierName();
    // The keys of a new row: each required integer field still null gets the
    // next value of ADocumentTable's column (its greatest + 1), each required
    // GUID text field still null a new GUID; the fields that link the row to
    // its master are the caller's. ARow is ADocumentTable or a cursor over its
    // rows (a clone, whose filter may hide rows: the keys come from the table).
    void FillNewRowKeys(TDADataTable *ARow, TDADataTable *ADocumentTable);

    // --- edits of the view's items ------------------------------------------------
    // "T" in an item's lock field: the item is locked (an offer's price lock,
    // a drawdown item's pumLock).
    static bool IsLockValue(const Value &AValue);
    // Runs AEdit on the view's row of each RecID listed, with the view's
    // current row on it (a RecID no longer in the view is skipped). AEdit
    // puts the row in edit mode and returns true, or returns false to leave
    // the row; an edited row is posted, and a row whose edit fails is
    // cancelled and the error passed on. Gives the number of rows posted.
    int EditViewItems(const std::vector<int> &ARecIds, const std::function<bool()> &AEdit);

    // --- items the user enters (the item dialog) ------------------------------------
    // The fields of an item the user enters, spelled as the item's: iteCode,
    // descr, iteOrder, iteUnit, q, unitPrice, vatRate, unitWeight, unitRubbish,
    // and comment, the user's own comment on the item (in an offer the
    // bidder's comment2; a drawdown has none).
    static const QStringList &EnteredItemFields();
    // The fields an item must have (iteCode, descr, iteUnit) that AEntry
    // leaves empty, in that order.
    static QStringList MissingItemFields(const TBDXItemEntry &AEntry);
    // The entered fields of the view's current item (null where the view has
    // no such field).
    TBDXItemEntry ReadViewItem() const;
    // Writes entered fields into the view and posts the row: a new item
    // (ANewItem: appended, and in an offer one of the bidder's own, with a
    // new impItemGUID) or the current one. Each line "<hscID>=<value>" of
    // AHscValues sets that classification of the item. A failure cancels the
    // row and passes on.
    void WriteViewItem(const TBDXItemEntry &AEntry, bool ANewItem, const QStringList &AHscValues);

    // --- the flat view ---------------------------------------------------------------
    // Builds, fills and marks the view; an open view is rebuilt and its
    // unapplied changes dropped.
    void OpenView();
    void CloseView();
    // Writes the view's logged changes back into the document tables. Only
    // the changes that were written leave the log; when some could not be
    // written they stay, and the error "Některé změny položek (%d) nelze
    // zapsat do dokumentu. Dokument nebyl uložen." is raised.
    void ApplyViewChanges();
    bool LocateViewItem();
    bool LocateDeltaItem(const TDADeltaChange *AChange);

    const TBDXViewFieldDictionary *DesignViewFields() const { return FDesignViewFields.get(); }
    const TBDXViewFieldDictionary *RootViewFields() const { return FRootViewFields.get(); }
    const TBDXViewFieldDictionary *EditableViewFields() const { return FEditableViewFields.get(); }
    const TBDXViewHscDictionary *ViewHSCFields() const { return FViewHSCFields.get(); }
    QString ViewKeyFieldNames() const { return FViewKeyFieldNames; }

    // The tag of the fields declared with the view: they survive every rebuild.
    static constexpr int DesignFieldTag = -333;

protected:
    TdtmBDX(QObject *AOwner, const TBDXModuleTables &ATables);

    // The value of AField in the view's row of that RecID; null when the view
    // is closed or has no such row.
    Value ViewItemValue(int ARecId, TDAField *AField) const;

    // The view field of the user's own comment on an item; none in the base.
    virtual TDAField *UserCommentField() const { return nullptr; }
    // Fills what a new item of the user's own carries into the view's row
    // being appended; nothing in the base.
    virtual void FillNewOwnItem() {}

    // Binds the empty table and data-source references, then the field
    // references and table events as BindDocumentTables; a subclass calls it
    // once it is constructed, so that its own references are bound too.
    void BindModule();
    // Binds the field references and hooks the table events of every
    // document table; runs again on every open of tblDocument.
    void BindDocumentTables();

    // The view steps that the document types override.
    // Fills the view row of the current item. While the view is filled the
    // item is the row the reads of tblItem's fields point at (the cursor
    // stays), and ForEachItemDetailRow walks its detail rows.
    virtual void AddViewRecord(TBDXViewRow &ARow);
    // Calls AProc once for each row of ADetail (a detail of BDX_ITEM) that
    // belongs to the current item, with the reads of ADetail's fields
    // pointing at that row, in the detail's row order.
    void ForEachItemDetailRow(TDADataTable *ADetail, const std::function<void()> &AProc);
    virtual void ApplyRecordChange(TDADeltaChange *AChange);
    virtual void SelectRootFields(std::vector<TDAField *> &AList);
    virtual void PrepareViewStructure();
    virtual void UnPrepareViewStructure();
    virtual QStringList GetEditableViewFields();
    virtual void qryViewCalcFields(TDADataTable *ATable);
    void AddHscViewFields();

    // The next free value of an integer key field over every row of the
    // table: GetMaxFieldValue + 1, or during a load or a write-back a
    // running maximum kept from the rows posted meanwhile.
    qint64 NextFieldValue(TDADataTable *ATable, const QString &AFieldName);
    // Appends a row to the table, lets AFill set its values and posts it; a
    // failure cancels the row and passes the error on.
    static void AppendRow(TDADataTable *ATable, const std::function<void()> &AFill);
    // Deletes the detail rows of the current row of ATable in ADetail.
    static void DeleteDetailRows(TDADataTable *ADetail);
    // Writes the values into the current view row without logging.
    void WriteViewRowSilently(const std::vector<std::pair<TDAField *, Value>> &AValues);

    // Event handlers.
    void tblDocumentAfterOpen(TDADataTable *ATable);
    void TableBeforePost(TDADataTable *ATable);
    void TableAfterPost(TDADataTable *ATable);
    void TableAfterDelete(TDADataTable *ATable);

    bool FOpeningView = false;
    bool FFetchingView = false;

private:
    friend class TBDXStreamer;
    friend struct TdtmBDXClassInfo;

    void BuildTables(const TBDXModuleTables &ATables);
    void BindViewReferences();
    void ClearViewReferences();
    // Between them the rows posted into document tables keep running maxima.
    void BeginKeyCache();
    void EndKeyCache() noexcept;
    // Called by TBDXStreamer around reading the tables.
    void BeginRead();
    void EndRead(bool ASuccess) noexcept;
    void Write(TBDXStreamer &AStreamer);
    void InitDocument(const QString &ADescription, const QString &AComment);

    const TBDXModuleTables *FTables;
    std::vector<TJxDAMemDataTable *> FDocumentTables; // in the file's order
    bool FModified = false;
    bool FUnsavedChanges = false;
    qint64 FStreamSize = 0; // of the document last read or written
    std::unique_ptr<TBDXViewFieldDictionary> FDesignViewFields;
    std::unique_ptr<TBDXViewFieldDictionary> FEditableViewFields;
    std::unique_ptr<TBDXViewFieldDictionary> FRootViewFields;
    std::unique_ptr<TBDXViewHscDictionary> FViewHSCFields;
    QString FViewKeyFieldNames;

    // The link fields of the item's detail tables while the view is filled.
    struct TDetailLink {
        QList<TDAField *> DetailFields;
        std::vector<TDAField *> MasterFields;
    };
    std::map<const TDADataTable *, TDetailLink> FDetailLinks;

    // Running maxima of integer key fields: table -> field name (case-folded) -> maximum.
    int FKeyCacheDepth = 0;
    std::map<const TDADataTable *, QHash<QString, qint64>> FKeyCache;
};
