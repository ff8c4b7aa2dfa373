#pragma once
// The inner parts of the document generator: a seeded random source, the
// builder that holds one table per document table and fills them in
// batches, and the item rows of both document types.

#include "asBildora.dmBDX.Tables.h"

#include "Value.h"
#include "uDAMemDataTable.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace bdkgen {

// splitmix64: the same numbers on every platform.
class TRandom {
public:
    explicit TRandom(uint64_t ASeed) : FState(ASeed) {}
    uint64_t Next();
    // lo..hi, both included.
    int Int(int ALow, int AHigh);
    // [0, 1)
    double Unit();
    bool Chance(double AProbability) { return Unit() < AProbability; }
    // "{XXXXXXXX-XXXX-4XXX-XXXX-XXXXXXXXXXXX}"
    QString Guid();

private:
    uint64_t FState;
};

// One item, for either document type.
struct TItemSpec {
    int Id = 0;         // dmdItemID (offer) or iteID (drawdown)
    int Order = 0;
    int CatID = 1;
    QString Code;
    QString Descr;
    QString FullDescr;
    QString Comment;
    QString Comment2;   // offer: the bidder's comment
    QString Unit;
    Value Q = Value::Null();
    Value Q2 = Value::Null(); // offer: the proposed quantity
    Value UnitPrice = Value::Null();
    Value UnitWeight = Value::Null();
    Value UnitRubbish = Value::Null();
    QString QBill;
    QString PriceLock;  // offer
    QString PumLock;
    QString ExpItemGUID;
    QString ImpItemGuid;
    QString IteGUID;    // drawdown
    QStringList Hsc;    // one code per classification level (hscID 1, 2, ...), "" for none
};

// The tables of one document, plain and without index (rows stay in the
// order added), each filled through one batch.
class TDocumentBuilder {
public:
    using TFieldCustomizer = std::function<void(const TBDXTableDef &ADef, TDAFieldCollection &AFields)>;

    explicit TDocumentBuilder(const TBDXModuleTables &ATables, const TFieldCustomizer &ACustomizer = {});
    ~TDocumentBuilder();
    TDocumentBuilder(const TDocumentBuilder &) = delete;
    TDocumentBuilder &operator=(const TDocumentBuilder &) = delete;

    // The table of that logical name (ignoring case), or nullptr.
    TDADataTable *Table(const QString &ALogicalName) const;
    // The field's position, or -1 when the table has no such field.
    int Column(TDADataTable *ATable, const char *AFieldName);

    // A new row; the values go into the fields of those names, and a name
    // the table lacks is skipped. Null values leave the cell null.
    void Row(const QString &ALogicalName, std::initializer_list<std::pair<const char *, Value>> AValues);
    // A new row filled by the caller through Set.
    void BeginRow(TDADataTable *ATable);
    void Set(TDADataTable *ATable, int AColumn, const Value &AValue);

    // Commits the rows added so far; the tables can then be edited as usual.
    void Commit();
    // Leaves the table out of the file.
    void Drop(const QString &ALogicalName);
    // Every table's dataset name in lower case.
    void LowerCaseNames();

    // Commits the rows and writes the document tables as a table stream.
    QByteArray Write();

    // An offer item under demand ADmdID, a drawdown item under version
    // AVerID, each with its classification rows; a drawn quantity.
    void AddOfferItem(int ADmdID, const TItemSpec &AItem);
    void AddDrawdownItem(int AVerID, const TItemSpec &AItem);
    void AddDrawn(int AIteID, int APerID, const Value &AQ, const QString &AComment = QString());

private:
    struct TItemColumns;
    TDABatch &Batch(TDADataTable *ATable);
    TItemColumns &ItemColumns();
    void AddItemCommon(const TItemColumns &AColumns, const TItemSpec &AItem);

    std::unique_ptr<TItemColumns> FItemColumns;
    std::unique_ptr<std::array<int, 4>> FPumpColumns;

    std::vector<std::unique_ptr<TDADataTable>> FTables; // in the file's order
    std::map<TDADataTable *, std::unique_ptr<TDABatch>> FBatches;
    std::map<TDADataTable *, QHash<QString, int>> FColumns;
};

// The header tables: document, change record, generator, properties, firms
// and persons, project, project firms, versions, demands (offer), periods
// (drawdown), additions and the classification levels with their lists.
struct THeaderSpec {
    bool Offer = true;
    QString DocType;           // empty: the module type
    int DocVersion = 7;
    bool DocumentRow = true;
    int Versions = 1;
    int Demands = 1;           // per version
    std::vector<int> PeriodIDs; // drawdown: perID of each BDX_PERIOD row, in row order
    std::vector<int> PeriodOrders; // and its perOrder
    // Classification levels: hscID, description, hscLevel, groupLevel.
    struct TLevel {
        int HscID;
        QString Descr;
        int HscLevel;
        int GroupLevel;
        QStringList Codes;      // the code list
        QStringList CodeDescrs;
    };
    std::vector<TLevel> Levels;
};

void AddHeader(TDocumentBuilder &ABuilder, TRandom &ARandom, const THeaderSpec &AHeader);

// The generic classification levels of a generated document.
std::vector<THeaderSpec::TLevel> GenericLevels(int ALevels, int AGroupLevels = 2);

} // namespace bdkgen
