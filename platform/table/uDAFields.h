#pragma once
// Fields and parameters of the in-memory tables.
//
// A field carries the 34 properties that the table stream stores, its kind
// (data, calculated, lookup, aggregate), its position and a tag. Its value is
// the value of the table's current row (or of the row a TDARowReadGuard points
// at), read and written through the typed accessors.

#include "RtlMethod.h"
#include "RtlPublishedFields.h"
#include "uDATypes.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QIODevice;
class TDADataTable;
class TDAField;
class TDAFieldCollection;
struct TDATablePrivate;

// OnChange: after a value was assigned in the edit buffer.
using TDAFieldChangeEvent = TMethod<void(TDAField *)>;
// OnGetText: Text and DisplayText ask it first; displayText tells which.
using TDAFieldGetTextEvent = TMethod<void(TDAField *, QString &, bool)>;

class TDAField {
public:
    explicit TDAField(TDAFieldCollection *collection);
    ~TDAField();
    TDAField(const TDAField &) = delete;
    TDAField &operator=(const TDAField &) = delete;

    TDAFieldCollection *Collection() const { return m_collection; }
    TDADataTable *DataTable() const;
    int Index() const; // position in the collection

    // Copies the definition, the properties and the handlers, not the tag.
    void Assign(const TDAField &source);

    // --- the stored properties -------------------------------------------
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment v);
    TDABlobType BlobType() const { return m_blobType; }
    void SetBlobType(TDABlobType v) { m_blobType = v; }
    QString BusinessClassID() const { return m_businessClassID; }
    void SetBusinessClassID(const QString &v) { m_businessClassID = v; }
    bool Calculated() const { return m_calculated; }
    void SetCalculated(bool v);
    QStringList CustomAttributes() const { return m_customAttributes; }
    void SetCustomAttributes(const QStringList &v) { m_customAttributes = v; }
    TDADataType DataType() const { return m_dataType; }
    void SetDataType(TDADataType v);
    int DecimalPrecision() const { return m_decimalPrecision; }
    void SetDecimalPrecision(int v) { m_decimalPrecision = v; }
    int DecimalScale() const { return m_decimalScale; }
    void SetDecimalScale(int v) { m_decimalScale = v; }
    const QString &DefaultValue() const { return m_defaultValue; } // invariant text
    void SetDefaultValue(const QString &v) { m_defaultValue = v; }
    QString Description() const { return m_description; }
    void SetDescription(const QString &v) { m_description = v; }
    QString DictionaryEntry() const { return m_dictionaryEntry; }
    void SetDictionaryEntry(const QString &v) { m_dictionaryEntry = v; }
    QString DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const QString &v);
    QString DisplayLabel() const { return m_displayLabel; }
    void SetDisplayLabel(const QString &v);
    int DisplayWidth() const { return m_displayWidth; }
    void SetDisplayWidth(int v);
    QString EditFormat() const { return m_editFormat; }
    void SetEditFormat(const QString &v) { m_editFormat = v; }
    QString EditMask() const { return m_editMask; }
    void SetEditMask(const QString &v) { m_editMask = v; }
    QString Expression() const { return m_expression; }
    void SetExpression(const QString &v) { m_expression = v; }
    QString GeneratorName() const { return m_generatorName; }
    void SetGeneratorName(const QString &v) { m_generatorName = v; }
    bool InPrimaryKey() const { return m_inPrimaryKey; }
    void SetInPrimaryKey(bool v) { m_inPrimaryKey = v; }
    QString KeyFields() const { return m_keyFields; }
    void SetKeyFields(const QString &v) { m_keyFields = v; }
    bool LogChanges() const { return m_logChanges; }
    void SetLogChanges(bool v);
    bool Lookup() const { return m_lookup; }
    void SetLookup(bool v);
    bool LookupCache() const { return m_lookupCache; }
    void SetLookupCache(bool v) { m_lookupCache = v; }
    QString LookupKeyFields() const { return m_lookupKeyFields; }
    void SetLookupKeyFields(const QString &v) { m_lookupKeyFields = v; }
    QString LookupResultField() const { return m_lookupResultField; }
    void SetLookupResultField(const QString &v) { m_lookupResultField = v; }
    QString LookupSource() const { return m_lookupSource; }
    void SetLookupSource(const QString &v) { m_lookupSource = v; }
    QString Name() const { return m_name; }
    void SetName(const QString &v); // EDatabaseError for a name the collection already has
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool v);       // sends one layout change when it changes
    QString RegExpression() const { return m_regExpression; }
    void SetRegExpression(const QString &v) { m_regExpression = v; }
    bool Required() const { return m_required; }
    void SetRequired(bool v) { m_required = v; }
    bool ServerAutoRefresh() const { return m_serverAutoRefresh; }
    void SetServerAutoRefresh(bool v) { m_serverAutoRefresh = v; }
    bool ServerCalculated() const { return m_serverCalculated; }
    void SetServerCalculated(bool v) { m_serverCalculated = v; }
    int Size() const { return m_size; }
    void SetSize(int v);
    bool Visible() const { return m_visible; }
    void SetVisible(bool v);

    // --- kind, name, tag ---------------------------------------------------
    // Calculated and Lookup decide the kind, except for an aggregate field.
    TDAFieldKind FieldKind() const
    {
        return m_aggregate ? fkAggregate : m_lookup ? fkLookup : m_calculated ? fkCalculated : fkData;
    }
    void SetAggregate(bool aggregate);
    bool IsDataField() const { return FieldKind() == fkData; }
    QString DisplayName() const { return m_displayLabel.isEmpty() ? m_name : m_displayLabel; }

    qintptr Tag() const { return m_tag; }
    void SetTag(qintptr v) { m_tag = v; m_tagIsObject = false; }
    void *TagObject() const { return m_tagIsObject ? reinterpret_cast<void *>(m_tag) : nullptr; }
    void SetTagObject(void *p) { m_tag = reinterpret_cast<qintptr>(p); m_tagIsObject = true; }
    template <typename T>
    T *TagAs() const { return static_cast<T *>(TagObject()); }
    bool TagIsObject() const { return m_tagIsObject; }

    // --- handlers ----------------------------------------------------------
    TDAFieldChangeEvent OnChange;
    TDAFieldGetTextEvent OnGetText;

    // --- values ------------------------------------------------------------
    bool IsNull() const;
    Value AsVariant() const;
    void SetAsVariant(const Value &v);
    Value GetValue() const { return AsVariant(); }
    void SetValue(const Value &v) { SetAsVariant(v); }
    void Clear() { SetAsVariant(Value::Null()); }
    // The stored value of the row before the pending edit; Null for a new row.
    Value OldValue() const;

    // Typed accesses; reading a null value gives 0, False or "". Conversion
    // failures raise EConvertError.
    int32_t AsInteger() const;
    void SetAsInteger(int32_t v);
    int64_t AsLargeInt() const;
    void SetAsLargeInt(int64_t v);
    int16_t AsSmallInt() const;
    void SetAsSmallInt(int16_t v);
    double AsFloat() const;
    void SetAsFloat(double v);
    double AsCurrency() const;
    void SetAsCurrency(double v);
    int64_t AsCurrencyScaled() const; // the amount times 10 000
    void SetAsCurrencyScaled(int64_t v);
    double AsDateTime() const;
    void SetAsDateTime(double v);
    bool AsBoolean() const;
    void SetAsBoolean(bool v);
    QString AsString() const;
    void SetAsString(const QString &v);
    QByteArray AsBytes() const;
    void SetAsBytes(const QByteArray &v);

    // Edit text (EditFormat) and display text (DisplayFormat), both under the
    // Czech settings; OnGetText wins. Setting Text parses Czech text.
    QString Text() const;
    void SetText(const QString &v);
    QString DisplayText() const;

    // Blob fields: writes the bytes at the device's position / replaces the
    // value by the device's whole content from byte 0, leaving the position at
    // its end. Other fields do nothing.
    void SaveToStream(QIODevice &device) const;
    void LoadFromStream(QIODevice &device);

private:
    friend class TDAFieldCollection;
    friend class TDADataTable;
    friend class TDABatch;
    friend struct TDATablePrivate;
    static TDATablePrivate *TableOf(const TDAField *f); // inline, below
    [[noreturn]] static void RaiseNoDataset(const TDAField *f);
    void CheckDefinitionChange() const;
    void LayoutChanged();
    QString FormatText(bool display) const;

    TDAFieldCollection *m_collection;
    // what reading, writing and posting a cell look at, side by side
    int m_column = -1;    // store column of a data field while the table is open
    int m_calcIndex = -1; // slot among the calculated fields while open
    TDADataType m_dataType = datUnknown;
    int m_size = 0;
    bool m_calculated = false;
    bool m_lookup = false;
    bool m_aggregate = false; // run-time
    bool m_required = false;
    QString m_defaultValue;
    // stored properties
    TAlignment m_alignment = taLeftJustify;
    TDABlobType m_blobType = dabtUnknown;
    QString m_businessClassID;
    QStringList m_customAttributes;
    int m_decimalPrecision = 0;
    int m_decimalScale = 0;
    QString m_description;
    QString m_dictionaryEntry;
    QString m_displayFormat;
    QString m_displayLabel;
    int m_displayWidth = 0;
    QString m_editFormat;
    QString m_editMask;
    QString m_expression;
    QString m_generatorName;
    bool m_inPrimaryKey = false;
    QString m_keyFields;
    bool m_logChanges = true;
    bool m_lookupCache = false;
    QString m_lookupKeyFields;
    QString m_lookupResultField;
    QString m_lookupSource;
    QString m_name;
    bool m_readOnly = false;
    QString m_regExpression;
    bool m_serverAutoRefresh = false;
    bool m_serverCalculated = false;
    bool m_visible = true;
    // run-time
    qintptr m_tag = 0;
    bool m_tagIsObject = false;
    int m_index = -1;     // position in the collection (kept by the collection)
};

class TDAFieldCollection {
public:
    explicit TDAFieldCollection(TDADataTable *table = nullptr);
    ~TDAFieldCollection();
    TDAFieldCollection(const TDAFieldCollection &) = delete;
    TDAFieldCollection &operator=(const TDAFieldCollection &) = delete;

    TDADataTable *DataTable() const { return m_table; }
    int Count() const { return int(m_fields.size()); }
    // EListError "List index out of bounds (%d)" outside 0..Count-1.
    TDAField *Fields(int index) const;
    TDAField *operator[](int index) const { return Fields(index); }

    // Adding, deleting and redefining fields needs a closed table.
    TDAField *Add();
    TDAField *Add(const QString &name, TDADataType type, int size = 0);
    TDAField *Insert(int index);
    void Delete(int index);
    void Remove(TDAField *field);
    void Clear();
    void Move(int from, int to);
    // Replaces every field by copies of the source's fields.
    void Assign(const TDAFieldCollection &source);

    int IndexOf(const TDAField *field) const;
    // Names compare without regard to letter case.
    TDAField *FindField(const QString &name) const;
    TDAField *FieldByName(const QString &name) const; // EDatabaseError "Field '%s' not found"

    auto begin() const { return m_pointers.begin(); }
    auto end() const { return m_pointers.end(); }

private:
    friend class TDAField;
    friend struct TDATablePrivate;
    void CheckChange() const;
    // The name index follows each change while it is built: a field's name
    // enters it / leaves it (the field's name and position as they are then).
    void NameAdded(TDAField *field) const;
    void NameRemoved(TDAField *field) const;
    void DropNameIndex() const;
    // Positions (and the list of pointers) from the field at index on.
    void Renumber(int index);

    struct TNameEntry {
        TDAField *First; // the first field of the name, which lookups find
        int Count;       // fields of the name
    };

    TDADataTable *m_table;
    TDATablePrivate *m_private = nullptr; // of m_table, set by the table
    std::vector<std::unique_ptr<TDAField>> m_fields;
    std::vector<TDAField *> m_pointers;
    mutable QHash<QString, TNameEntry> m_byName;      // case-folded name
    mutable QHash<QString, TDAField *> m_byExactName; // a name as the field found by it spells it
    mutable bool m_byNameValid = false;
};

inline TDATablePrivate *TDAField::TableOf(const TDAField *f)
{
    TDATablePrivate *p = f->m_collection ? f->m_collection->m_private : nullptr;
    if (!p) [[unlikely]]
        RaiseNoDataset(f);
    return p;
}

// One stored property of a field, as the table stream names it: its value as
// text (written to and read from the schema block), the text a new field
// holds (a listing leaves such values out; nullptr for the properties a
// listing never shows as name=value), whether the value is free text (a
// listing quotes it) as opposed to a name, Boolean or number, whether it goes
// with the display properties (AssignFieldDisplayProps), and its copy from
// another field through the setter.
struct TDAFieldProperty {
    const char *Name;
    const char *DefaultText;
    bool FreeText;
    bool Display;
    QString (*Get)(const TDAField &field);
    // Raises for text that is no value of the property: EConvertError for
    // Booleans and numbers, EDAException "Requested value '%s' of "%s" type
    // is invalid." for names.
    void (*Set)(TDAField &field, const QString &text);
    void (*Copy)(TDAField &field, const TDAField &source);
};
// The 34 properties, in stored order.
const std::vector<TDAFieldProperty> &FieldProperties();
// The property of that exact name, or nullptr.
const TDAFieldProperty *FindFieldProperty(const QString &name);

class TDAParam;
// One stored property of a parameter. "Value" has no text form (Get and Set
// are nullptr): the stream stores it by the parameter's type.
struct TDAParamProperty {
    const char *Name;
    QString (*Get)(const TDAParam &param);
    void (*Set)(TDAParam &param, const QString &text); // raises as TDAFieldProperty::Set
};
// The 11 properties, in stored order.
const std::vector<TDAParamProperty> &ParamProperties();
// The property of that exact name, or nullptr.
const TDAParamProperty *FindParamProperty(const QString &name);

// A parameter: 11 stored properties and a value.
class TDAParam {
public:
    TDAParam() = default;
    void Assign(const TDAParam &source);

    QString Name() const { return m_name; }
    void SetName(const QString &v) { m_name = v; }
    TDADataType DataType() const { return m_dataType; }
    void SetDataType(TDADataType v) { m_dataType = v; }
    int Size() const { return m_size; }
    void SetSize(int v) { m_size = v; }
    TDABlobType BlobType() const { return m_blobType; }
    void SetBlobType(TDABlobType v) { m_blobType = v; }
    int DecimalPrecision() const { return m_decimalPrecision; }
    void SetDecimalPrecision(int v) { m_decimalPrecision = v; }
    int DecimalScale() const { return m_decimalScale; }
    void SetDecimalScale(int v) { m_decimalScale = v; }
    QString Description() const { return m_description; }
    void SetDescription(const QString &v) { m_description = v; }
    QString GeneratorName() const { return m_generatorName; }
    void SetGeneratorName(const QString &v) { m_generatorName = v; }
    TDAParamType ParamType() const { return m_paramType; }
    void SetParamType(TDAParamType v) { m_paramType = v; }
    Value GetValue() const { return m_value; }
    void SetValue(const Value &v) { m_value = v; }
    QString AsString() const; // the value as text; "" for Null

private:
    QString m_name;
    TDADataType m_dataType = datUnknown;
    int m_size = 0;
    TDABlobType m_blobType = dabtUnknown;
    int m_decimalPrecision = 0;
    int m_decimalScale = 0;
    QString m_description;
    QString m_generatorName;
    TDAParamType m_paramType = daptUnknown;
    Value m_value = Value::Null();
};

class TDAParamCollection {
public:
    int Count() const { return int(m_params.size()); }
    TDAParam *Params(int index) const; // EListError out of range
    TDAParam *Add();
    void Delete(int index);
    void Clear() { m_params.clear(); }
    void Assign(const TDAParamCollection &source);
    TDAParam *FindParam(const QString &name) const;   // ignores case
    TDAParam *ParamByName(const QString &name) const; // EDAException "Parameter %s not found"

private:
    std::vector<std::unique_ptr<TDAParam>> m_params;
};

// The class of published field references (data modules bind them by name).
RTL_DECLARE_CLASS(TDAField, void)
