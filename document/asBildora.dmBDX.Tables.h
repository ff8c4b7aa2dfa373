#pragma once
// The tables of the document modules, written down once as data: each table's
// logical name (its dataset name in the file), component name, master link,
// and each field's name, type, size, flags and display properties. The
// modules build their tables from these lists, and the document generator
// reads them too.
//
// Field properties not given here keep the in-memory table's defaults.

#include "uDATypes.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>

class TDAFieldCollection;

struct TBDXFieldDef {
    enum TFlag : uint8_t {
        Required = 1,
        InPrimaryKey = 2,
        Calculated = 4,
        NoLog = 8, // LogChanges off
    };

    const char *Name;
    TDADataType DataType;
    int Size = 0;                        // characters of a string field, else 0
    unsigned Flags = 0;
    const char16_t *DisplayLabel = nullptr;
    const char *DisplayFormat = nullptr;
    const char *EditFormat = nullptr;
    TAlignment Alignment = taLeftJustify;

    QString FieldName() const { return QString::fromLatin1(Name); }
    QString Label() const { return DisplayLabel ? QString::fromUtf16(DisplayLabel) : QString(); }
    QString DisplayFormatText() const { return QString::fromLatin1(DisplayFormat); }
    QString EditFormatText() const { return QString::fromLatin1(EditFormat); }
    bool IsRequired() const { return Flags & Required; }
    bool IsInPrimaryKey() const { return Flags & InPrimaryKey; }
    bool IsCalculated() const { return Flags & Calculated; }
    bool LogChanges() const { return !(Flags & NoLog); }
};

struct TBDXTableDef {
    const char *LogicalName;   // "BDX_ITEM"; "" for a table that is never stored
    const char *ComponentName; // "tblItem"
    const char *SourceName;    // "dtsItem": the data source over the table, nullptr when it has none
    const char *Master;        // logical name of the master table; nullptr for a table without one
    const char *MasterFields;  // ";"-separated, pairwise with DetailFields
    const char *DetailFields;
    std::span<const TBDXFieldDef> Fields;

    QString TableName() const { return QString::fromLatin1(LogicalName); }
    QString Component() const { return QString::fromLatin1(ComponentName); }
    QString Source() const { return QString::fromLatin1(SourceName); }
    QString MasterName() const { return QString::fromLatin1(Master); }
    QStringList MasterFieldNames() const;
    QStringList DetailFieldNames() const;
    // The fields flagged as primary key, in field order.
    QStringList PrimaryKeyFieldNames() const;
    // The field of that name, ignoring case, or nullptr.
    const TBDXFieldDef *FindField(QStringView AName) const;
};

// The tables of one document module.
struct TBDXModuleTables {
    // The document tables in the order of the datasets in the file: a
    // preorder walk of the master/detail tree, each table followed by its
    // details (and theirs) in the order listed.
    std::span<const TBDXTableDef *const> DocumentTables;
    // The view (qryView, "BDX_VIEW") with the fields declared with the module.
    const TBDXTableDef *View;
    // The template of one period's view columns (qryPeriodFields); nullptr
    // outside the drawdown.
    const TBDXTableDef *PeriodFields;

    // The document table of that logical name, ignoring case, or nullptr.
    const TBDXTableDef *FindTable(QStringView ALogicalName) const;
};

// "bd4.base", "bd4.demand" (offer) and "bd4.pump" (drawdown).
extern const TBDXModuleTables BDXBaseTables;
extern const TBDXModuleTables BDXDemandTables;
extern const TBDXModuleTables BDXPumpTables;

// Adds the table's fields to the collection, each with its type, size, flags
// and display properties. The document modules and the document generator
// both build their tables through it, so their schemas agree.
void BDXDefineFields(TDAFieldCollection &AFields, const TBDXTableDef &ATable);
