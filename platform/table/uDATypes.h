#pragma once
// Enumerations and value rules of the table platform: data types with their
// stream names, field and parameter enumerations, dataset states, data events,
// option sets, and the conversion of values to a field's data type.

#include "Value.h"

#include <QFlags>
#include <QString>
#include <cstdint>

// The 27 data types; the number is what the table stream stores.
enum TDADataType : uint8_t {
    datUnknown = 0,
    datString = 1,
    datDateTime = 2,
    datFloat = 3,
    datCurrency = 4,
    datAutoInc = 5,
    datInteger = 6,
    datLargeInt = 7,
    datBoolean = 8,
    datMemo = 9,
    datBlob = 10,
    datWideString = 11,
    datWideMemo = 12,
    datLargeAutoInc = 13,
    datByte = 14,
    datShortInt = 15,
    datWord = 16,
    datSmallInt = 17,
    datCardinal = 18,
    datLargeUInt = 19,
    datGuid = 20,
    datXml = 21,
    datDecimal = 22,
    datSingleFloat = 23,
    datFixedChar = 24,
    datFixedWideChar = 25,
    datCursor = 26,
};
constexpr int DADataTypeCount = 27;

enum TDABlobType : uint8_t {
    dabtUnknown,
    dabtBlob,
    dabtMemo,
    dabtOraBlob,
    dabtOraClob,
    dabtGraphic,
    dabtTypedBinary,
    dabtTimestamp,
};
constexpr int DABlobTypeCount = 8;

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
constexpr int AlignmentCount = 3;

enum TDAParamType : uint8_t { daptUnknown, daptInput, daptOutput, daptInputOutput, daptResult };
constexpr int DAParamTypeCount = 5;

// Names as the schema block of the table stream spells them ("datString",
// "dabtMemo", "taRightJustify", "daptInput"). The FromName functions compare
// exactly and return false for an unknown name.
QString DataTypeName(TDADataType t);
bool DataTypeFromName(const QString &name, TDADataType &t);
QString BlobTypeName(TDABlobType t);
bool BlobTypeFromName(const QString &name, TDABlobType &t);
QString AlignmentName(TAlignment a);
bool AlignmentFromName(const QString &name, TAlignment &a);
QString ParamTypeName(TDAParamType t);
bool ParamTypeFromName(const QString &name, TDAParamType &t);

// Type groups.
bool IsStringType(TDADataType t);   // string, wide string, fixed chars, memo, wide memo, XML, GUID
bool IsSizedStringType(TDADataType t); // string, wide string, fixed chars: Size limits the length
bool IsIntegerType(TDADataType t);  // auto-inc, integer, large int, large auto-inc, byte .. large uint
bool IsFloatType(TDADataType t);    // float, single float
bool IsBlobType(TDADataType t);     // blob only
bool IsNumericType(TDADataType t);  // integers, floats, currency and decimal: the values a cell shows as numbers

enum TDAFieldKind : uint8_t { fkData, fkCalculated, fkLookup, fkAggregate };

enum TDataSetState : uint8_t { dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter };

// Events sent to the data links of a table's data sources.
enum TDataEvent : uint8_t {
    deFieldChange,      // Info.Field changed in the edit buffer
    deRecordChange,
    deDataSetChange,    // rows changed; Info.Change tells which
    deDataSetScroll,    // the current row moved from Info.FromRow to Info.Row
    deLayoutChange,     // a display property (ReadOnly, Visible...) of Info.Field changed
    deUpdateRecord,     // controls should write their pending values now
    deUpdateState,      // the dataset state changed
    deCheckBrowseMode,
    dePropertyChange,
    deFieldListChange,
    deFocusControl,     // the control of Info.Field should take the focus
    deParentScroll,
    deDisabledStateChange,
};

// What a data event touched. Row positions are 0-based positions among the
// table's visible rows, so a view can follow a change without a reset.
struct TDADataEventInfo {
    enum TChange : uint8_t {
        chNone,
        chReset,    // anything may have changed: reread every row
        chInserted, // a row appeared at Row
        chRemoved,  // the row at Row went away
        chUpdated,  // the row at Row changed its values
        chMoved,    // the row at FromRow changed and now stands at Row
    };
    TChange Change = chNone;
    int Row = -1;
    int FromRow = -1;
    class TDAField *Field = nullptr;
};

enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TLocateOptions)

enum TFilterOption { foCaseInsensitive = 1, foNoPartialCompare = 2 };
Q_DECLARE_FLAGS(TFilterOptions, TFilterOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFilterOptions)

enum TIndexOption { ixPrimary = 1, ixUnique = 2, ixDescending = 4, ixCaseInsensitive = 8 };
Q_DECLARE_FLAGS(TIndexOptions, TIndexOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TIndexOptions)

enum TDASortDirection : uint8_t { sdAscending, sdDescending };

enum TDAStreamingOption { soDisableEventsWhileStreaming = 1, soDisableFiltering = 2 };
Q_DECLARE_FLAGS(TDAStreamingOptions, TDAStreamingOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDAStreamingOptions)

enum TDAChangeType : uint8_t { ctInsert = 0, ctUpdate = 1, ctDelete = 2 };
enum TDAChangeStatus : uint8_t { csPending = 0, csResolved = 1, csFailed = 2 };

// The value kind a field of the data type holds (String, Bytes, Date, Double,
// Single, Currency, Decimal, Bool, the integer kinds; Empty for datUnknown and
// datCursor, which hold no data).
constexpr Value::Kind ValueKindOfDataType(TDADataType t)
{
    switch (t) {
    case datString:
    case datWideString:
    case datFixedChar:
    case datFixedWideChar:
    case datMemo:
    case datWideMemo:
    case datXml:
    case datGuid: return Value::Kind::String;
    case datBlob: return Value::Kind::Bytes;
    case datDateTime: return Value::Kind::Date;
    case datFloat: return Value::Kind::Double;
    case datSingleFloat: return Value::Kind::Single;
    case datCurrency: return Value::Kind::Currency;
    case datDecimal: return Value::Kind::Decimal;
    case datBoolean: return Value::Kind::Bool;
    case datAutoInc:
    case datInteger: return Value::Kind::Int32;
    case datLargeInt:
    case datLargeAutoInc: return Value::Kind::Int64;
    case datByte: return Value::Kind::UInt8;
    case datShortInt: return Value::Kind::Int8;
    case datWord: return Value::Kind::UInt16;
    case datSmallInt: return Value::Kind::Int16;
    case datCardinal: return Value::Kind::UInt32;
    case datLargeUInt: return Value::Kind::UInt64;
    case datUnknown:
    case datCursor: return Value::Kind::Empty;
    }
    return Value::Kind::Empty;
}

// Converts a value for a field of type t, as an assignment through the field
// does: Null and Empty give Null, texts are read under the Czech settings,
// integers are range-checked. Raises EConvertError when it cannot convert.
Value ConvertToDataType(const Value &v, TDADataType t);

// Converts invariant text (a filter literal, a field's DefaultValue) for a
// field of type t: C-locale numbers, ISO 8601 dates ("2000-01-01",
// "2000-01-01T12:00:00.000"), "True"/"False". Raises EConvertError.
Value ConvertInvariantText(const QString &text, TDADataType t);

// Same-value equality of the table platform: Null = Null, "" differs from
// Null, -0.0 = 0.0, NaN = NaN; otherwise as Value::Equals, with decimals
// compared bit-exact.
bool DASameValue(const Value &a, const Value &b);
