// Fields, field collections and parameters of the in-memory tables, and the
// table of the 34 stored field properties and the parameter properties.

#include "uDAFields.h"

#include "RtlDateTime.h"
#include "RtlFormatFloat.h"
#include "RtlStringList.h"
#include "RtlSysUtils.h"
#include "uDAExceptions.h"
#include "uDATablePrivate.h"

#include <QIODevice>
#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------
// TDAField

TDAField::TDAField(TDAFieldCollection *collection) : m_collection(collection) {}

TDAField::~TDAField() = default;

// Gives null both for a field outside any collection and for one whose collection has no table, so
// callers must test the result as LayoutChanged does.
TDADataTable *TDAField::DataTable() const
{
    return m_collection ? m_collection->DataTable() : nullptr;
}

// The stored index is kept current by Renumber; a field without a collection reports -1 whatever
// m_index holds.
int TDAField::Index() const
{
    return m_collection ? m_index : -1;
}

// Copies by running the Copy function of each entry in FieldProperties, then adds the aggregate
// flag and the handlers, which have no entry there. A new member of the field that gets neither an
// entry nor a line here is not copied. The tag is left alone.
void TDAField::Assign(const TDAField &s)
{
    if (&s == this)
        return;
    CheckDefinitionChange();
    // The name is checked before anything is copied, so a clash throws with this field still
    // unchanged. A source name that differs only in case, such as "ID" for "Id", needs no lookup
    // here.
    if (m_collection && !s.m_name.isEmpty() && m_name.compare(s.m_name, Qt::CaseInsensitive) != 0) {
        TDAField *other = m_collection->FindField(s.m_name);
        if (other && other != this)
            throw EDatabaseError(QStringLiteral("Duplicate field name '%1'").arg(s.m_name));
    }
    // Copy goes through the setters. An attached field gets this far only while its table is
    // closed, so the LayoutChanged calls in the display setters raise no event.
    for (const TDAFieldProperty &p : FieldProperties())
        p.Copy(*this, s);
    m_aggregate = s.m_aggregate;
    OnChange = s.OnChange;
    OnGetText = s.OnGetText;
}

// A field without a collection can be redefined at any time; an attached one only while the table
// is closed, since CheckChange throws otherwise.
void TDAField::CheckDefinitionChange() const
{
    if (m_collection)
        m_collection->CheckChange();
}

// Used by the setters that are allowed on an open table. With no table or a closed one there is
// nobody to tell, and the call does nothing.
void TDAField::LayoutChanged()
{
    TDADataTable *t = DataTable();
    if (t && t->Active()) {
        TDADataEventInfo info;
        info.Field = this;
        t->DataEvent(deLayoutChange, info);
    }
}

// This is the pattern of the display setters: no check for an open table, only a layout event
// after the new value is stored. The early return keeps an unchanged value from raising an event.
void TDAField::SetAlignment(TAlignment v)
{
    if (v == m_alignment)
        return;
    m_alignment = v;
    LayoutChanged();
}

// This is the pattern of the definition setters: the new value is refused while the table is open.
// The comparison comes first, so setting the value the field already has is accepted even then.
void TDAField::SetCalculated(bool v)
{
    if (v == m_calculated)
        return;
    CheckDefinitionChange();
    m_calculated = v;
}

void TDAField::SetDataType(TDADataType v)
{
    if (v == m_dataType)
        return;
    CheckDefinitionChange();
    m_dataType = v;
}

void TDAField::SetDisplayFormat(const QString &v)
{
    if (v == m_displayFormat)
        return;
    m_displayFormat = v;
    LayoutChanged();
}

void TDAField::SetDisplayLabel(const QString &v)
{
    if (v == m_displayLabel)
        return;
    m_displayLabel = v;
    LayoutChanged();
}

void TDAField::SetDisplayWidth(int v)
{
    if (v == m_displayWidth)
        return;
    m_displayWidth = v;
    LayoutChanged();
}

void TDAField::SetLogChanges(bool v)
{
    if (v == m_logChanges)
        return;
    CheckDefinitionChange();
    m_logChanges = v;
}

void TDAField::SetLookup(bool v)
{
    if (v == m_lookup)
        return;
    CheckDefinitionChange();
    m_lookup = v;
}

// The first comparison is case-sensitive, so a change from "id" to "ID" is carried out. FindField
// then returns this very field, which is why the duplicate test also compares pointers. Empty
// names are not checked and may repeat.
void TDAField::SetName(const QString &v)
{
    if (v == m_name)
        return;
    CheckDefinitionChange();
    if (m_collection && !v.isEmpty()) {
        TDAField *other = m_collection->FindField(v);
        if (other && other != this)
            throw EDatabaseError(QStringLiteral("Duplicate field name '%1'").arg(v));
    }
    // The old name must leave the index before m_name changes, because NameRemoved looks the entry
    // up by the field's current name.
    if (m_collection && m_collection->m_byNameValid && !m_name.isEmpty())
        m_collection->NameRemoved(this);
    m_name = v;
    // The flag is tested again because NameRemoved may just have dropped the whole index; adding
    // to a dropped index would be pointless, as the next build starts from empty.
    if (m_collection && m_collection->m_byNameValid && !m_name.isEmpty())
        m_collection->NameAdded(this);
}

// Unlike LogChanges or Size, this can be switched while the table is open and counts as a change
// of layout.
void TDAField::SetReadOnly(bool v)
{
    if (v == m_readOnly)
        return;
    m_readOnly = v;
    LayoutChanged();
}

void TDAField::SetSize(int v)
{
    if (v == m_size)
        return;
    CheckDefinitionChange();
    m_size = v;
}

void TDAField::SetVisible(bool v)
{
    if (v == m_visible)
        return;
    m_visible = v;
    LayoutChanged();
}

// Treated as part of the definition, so it is refused on an open table. It has no entry in
// FieldProperties, and Assign copies it separately.
void TDAField::SetAggregate(bool aggregate)
{
    if (aggregate == m_aggregate)
        return;
    CheckDefinitionChange();
    m_aggregate = aggregate;
}

// --- values ----------------------------------------------------------------

void TDAField::RaiseNoDataset(const TDAField *f)
{
    throw EDatabaseError(QStringLiteral("Field '%1' has no dataset").arg(f->Name()));
}

bool TDAField::IsNull() const
{
    return AsVariant().IsNull();
}

// The typed getters and FormatText all read through here, and the typed setters write through
// SetAsVariant, so a cell access rule belongs in ReadCell or WriteCell rather than in each
// accessor.
Value TDAField::AsVariant() const
{
    return TableOf(this)->ReadCell(this);
}

void TDAField::SetAsVariant(const Value &v)
{
    TableOf(this)->WriteCell(this, v);
}

// Reads the column store directly instead of calling ReadCell. A field that is not of kind fkData,
// an inactive table and a table without a store all give null instead of an error.
Value TDAField::OldValue() const
{
    TDATablePrivate *p = TableOf(this);
    if (FieldKind() != fkData || p->State == dsInactive || !p->Store)
        return Value::Null();
    const TDATablePrivate::ReadTarget t = p->CurrentTarget();
    // Both numbers use a negative value for "none". They must be tested before the cast to size_t,
    // which would turn -1 into a huge index.
    if (t.Slot < 0 || m_column < 0)
        return Value::Null();
    return p->Store->Columns[size_t(m_column)]->Get(t.Slot);
}

// Null reads as 0, so a caller that must tell null from a stored zero has to ask IsNull. The other
// numeric, date and Boolean getters follow the same rule with their own zero value.
int32_t TDAField::AsInteger() const
{
    const Value v = AsVariant();
    return v.IsNull() ? 0 : v.ToInt32();
}

void TDAField::SetAsInteger(int32_t v)
{
    SetAsVariant(Value(int(v)));
}

int64_t TDAField::AsLargeInt() const
{
    const Value v = AsVariant();
    return v.IsNull() ? 0 : v.ToInt64();
}

void TDAField::SetAsLargeInt(int64_t v)
{
    SetAsVariant(Value::Int(Value::Kind::Int64, v));
}

// Converts through 64 bits and checks the range before narrowing: a cell holding 40000 throws
// EConvertError instead of wrapping round to -25536.
int16_t TDAField::AsSmallInt() const
{
    const Value v = AsVariant();
    if (v.IsNull())
        return 0;
    const int64_t i = v.ToInt64();
    if (i < INT16_MIN || i > INT16_MAX)
        throw EConvertError(QStringLiteral("Could not convert variant of type (%1) into type (SmallInt)")
                                .arg(QLatin1String(Value::KindName(v.kind()))));
    return int16_t(i);
}

void TDAField::SetAsSmallInt(int16_t v)
{
    SetAsVariant(Value::Int(Value::Kind::Int16, v));
}

// A cell that already holds a double is returned straight away, without the null test and the
// general conversion.
double TDAField::AsFloat() const
{
    const Value v = AsVariant();
    if (v.kind() == Value::Kind::Double)
        return v.RawDouble();
    return v.IsNull() ? 0.0 : v.ToDouble();
}

void TDAField::SetAsFloat(double v)
{
    SetAsVariant(Value(v));
}

// The value passes through the scaled integer, which counts ten-thousandths: 123456 becomes
// 12.3456. Digits beyond the fourth decimal therefore do not survive, even when the cell holds a
// double.
double TDAField::AsCurrency() const
{
    const Value v = AsVariant();
    if (v.IsNull())
        return 0.0;
    return double(v.ToCurrencyScaled()) / 10000.0;
}

void TDAField::SetAsCurrency(double v)
{
    SetAsVariant(Value::FromCurrency(v));
}

// Returns the count of ten-thousandths itself, so 12.3456 comes back as 123456 and the caller can
// calculate in whole numbers without passing through a double.
int64_t TDAField::AsCurrencyScaled() const
{
    const Value v = AsVariant();
    return v.IsNull() ? 0 : v.ToCurrencyScaled();
}

void TDAField::SetAsCurrencyScaled(int64_t v)
{
    SetAsVariant(Value::FromCurrencyScaled(v));
}

double TDAField::AsDateTime() const
{
    const Value v = AsVariant();
    return v.IsNull() ? 0.0 : v.ToDate();
}

void TDAField::SetAsDateTime(double v)
{
    SetAsVariant(Value::FromDate(v));
}

bool TDAField::AsBoolean() const
{
    const Value v = AsVariant();
    return v.IsNull() ? false : v.ToBool();
}

void TDAField::SetAsBoolean(bool v)
{
    SetAsVariant(Value(v));
}

// Null and empty values both give an empty text, so the text alone cannot show whether the cell
// was null.
QString TDAField::AsString() const
{
    const Value v = AsVariant();
    if (v.IsEmptyOrNull())
        return QString();
    return v.ToString();
}

// Text and blob fields keep an empty text as a value of its own. For other types it becomes null,
// which matches AsString: reading a null integer gives "", and writing that back leaves null.
// Other text is handed to WriteCell as a string value without being parsed here.
void TDAField::SetAsString(const QString &v)
{
    if (v.isEmpty() && !IsStringType(m_dataType) && m_dataType != datBlob) {
        SetAsVariant(Value::Null()); // an empty text clears a non-text field
        return;
    }
    SetAsVariant(Value(v));
}

QByteArray TDAField::AsBytes() const
{
    const Value v = AsVariant();
    if (v.IsEmptyOrNull())
        return QByteArray();
    return v.ToBytes();
}

void TDAField::SetAsBytes(const QByteArray &v)
{
    SetAsVariant(Value::FromBytes(v));
}

// The kind of the value read, not the declared type of the field, picks the branch. Masks apply to
// numbers only; dates go through DateTimeToStr and ignore the mask. Without a mask a number falls
// back to its plain text.
QString TDAField::FormatText(bool display) const
{
    const Value v = AsVariant();
    if (v.IsEmptyOrNull())
        return QString();
    const QString mask = display ? m_displayFormat : (m_editFormat.isEmpty() ? QString() : m_editFormat);
    switch (v.kind()) {
    case Value::Kind::Double:
    case Value::Kind::Single:
    case Value::Kind::Currency:
    case Value::Kind::Decimal:
        if (!mask.isEmpty())
            return FormatFloat(mask, v.ToDouble());
        return v.ToString();
    case Value::Kind::Date:
        return DateTimeToStr(v.RawDouble());
    default:
        // Integer kinds are not listed as cases above, so they arrive here with strings and the
        // rest; this test gives them the same mask handling as the fractional kinds.
        if (v.IsInteger() && !mask.isEmpty())
            return FormatFloat(mask, v.ToDouble());
        return v.ToString();
    }
}

// An assigned OnGetText replaces FormatText completely, masks and null handling included. The text
// starts empty, so a handler that leaves it alone produces an empty text. The last argument is
// false here and true in DisplayText, which lets one handler serve both.
QString TDAField::Text() const
{
    QString text;
    if (OnGetText.Assigned()) {
        OnGetText(const_cast<TDAField *>(this), text, false);
        return text;
    }
    return FormatText(false);
}

QString TDAField::DisplayText() const
{
    QString text;
    if (OnGetText.Assigned()) {
        OnGetText(const_cast<TDAField *>(this), text, true);
        return text;
    }
    return FormatText(true);
}

// No mask is undone: the text is stored as SetAsString takes it, so an empty text clears a field
// that is neither text nor blob.
void TDAField::SetText(const QString &v)
{
    SetAsString(v);
}

// Does nothing for fields of other types. A null or empty blob writes no bytes, and a write that
// takes only part of the data counts as an error.
void TDAField::SaveToStream(QIODevice &device) const
{
    if (m_dataType != datBlob)
        return;
    const QByteArray bytes = AsBytes();
    if (!bytes.isEmpty() && device.write(bytes) != bytes.size())
        throw EDatabaseError(QStringLiteral("Stream write error"));
}

void TDAField::LoadFromStream(QIODevice &device)
{
    if (m_dataType != datBlob)
        return;
    // A seekable device is read from its start wherever it was positioned; a sequential one cannot
    // go back and is read from where it stands.
    if (!device.isSequential())
        device.seek(0);
    const QByteArray bytes = device.readAll();
    SetAsVariant(Value::FromBytes(bytes));
}

// ---------------------------------------------------------------------------
// TDAFieldCollection

TDAFieldCollection::TDAFieldCollection(TDADataTable *table) : m_table(table) {}

TDAFieldCollection::~TDAFieldCollection() = default;

// The gate for each change of structure: adding, deleting, clearing, moving and assigning all pass
// it before they touch m_fields. A collection without a table is never locked.
void TDAFieldCollection::CheckChange() const
{
    if (m_table && m_table->Active())
        throw EDatabaseError(DAMessages::DatasetOpen());
}

// The negative test has to come before the cast to size_t. Delete and Move rely on the throw here
// as their bounds check.
TDAField *TDAFieldCollection::Fields(int index) const
{
    if (index < 0 || size_t(index) >= m_fields.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_fields[size_t(index)].get();
}

TDAField *TDAFieldCollection::Add()
{
    return Insert(Count());
}

// Insert creates the field unnamed, so the members are filled in directly and the name is indexed
// last. NameAdded reads m_name and m_index, and both are final by then.
TDAField *TDAFieldCollection::Add(const QString &name, TDADataType type, int size)
{
    CheckChange();
    if (!name.isEmpty() && FindField(name))
        throw EDatabaseError(QStringLiteral("Duplicate field name '%1'").arg(name));
    TDAField *f = Add();
    f->m_name = name;
    f->m_dataType = type;
    f->m_size = size;
    if (m_byNameValid && !name.isEmpty())
        NameAdded(f);
    return f;
}

// An index out of range is clamped rather than refused: with three fields, -5 inserts at 0 and 99
// appends at 3. Fields are held by pointer, so those handed out earlier stay valid when the vector
// grows or shifts.
TDAField *TDAFieldCollection::Insert(int index)
{
    CheckChange();
    index = std::clamp(index, 0, Count());
    // A new field has no name yet: the name index stays as it is.
    m_fields.insert(m_fields.begin() + index, std::make_unique<TDAField>(this));
    Renumber(index);
    return m_fields[size_t(index)].get();
}

void TDAFieldCollection::Delete(int index)
{
    CheckChange();
    TDAField *f = Fields(index);
    // This must happen before the erase, which destroys the field: the index holds raw pointers
    // and would otherwise keep one to a deleted object.
    if (m_byNameValid && !f->m_name.isEmpty())
        NameRemoved(f);
    m_fields.erase(m_fields.begin() + index);
    Renumber(index);
}

// A null field or one of another collection has index -1 and is ignored without an error.
void TDAFieldCollection::Remove(TDAField *field)
{
    const int i = IndexOf(field);
    if (i >= 0)
        Delete(i);
}

void TDAFieldCollection::Clear()
{
    CheckChange();
    m_fields.clear();
    // With no fields left, Renumber only shrinks m_pointers to nothing, so it keeps no pointer to
    // a destroyed field.
    Renumber(0);
    DropNameIndex();
}

// The target is the position the field has after the move: with A B C D, moving 0 to 2 gives B C A
// D. The target is clamped, while a bad source index throws in Fields; that throw also ensures at
// least one field, so the clamp range is valid.
void TDAFieldCollection::Move(int from, int to)
{
    CheckChange();
    TDAField *moved = Fields(from);
    to = std::clamp(to, 0, Count() - 1);
    // Only the moved field changes places with the others: only the first
    // field of its own name can change.
    if (m_byNameValid && !moved->m_name.isEmpty()) {
        const auto it = m_byName.constFind(moved->m_name.toCaseFolded());
        // With a count of 1 the entry points at the moved field itself, which stays true at any
        // position, so the index can be kept.
        if (it == m_byName.constEnd() || it->Count > 1)
            DropNameIndex();
    }
    auto f = std::move(m_fields[size_t(from)]);
    m_fields.erase(m_fields.begin() + from);
    m_fields.insert(m_fields.begin() + to, std::move(f));
    // Positions below the lower of the two ends have not changed, so numbering restarts there.
    Renumber(std::min(from, to));
}

// Replaces the fields with new objects, so pointers to the old ones become invalid. Names are
// compared case-folded, so "Id" and "ID" in one source clash, while unnamed fields may repeat.
void TDAFieldCollection::Assign(const TDAFieldCollection &source)
{
    if (&source == this)
        return;
    CheckChange();
    // check the source's names first, so that a bad source changes nothing
    QHash<QString, int> seen;
    for (const auto &f : source.m_fields) {
        if (f->Name().isEmpty())
            continue;
        const QString key = f->Name().toCaseFolded();
        if (seen.contains(key))
            throw EDatabaseError(QStringLiteral("Duplicate field name '%1'").arg(f->Name()));
        seen.insert(key, 1);
    }
    m_fields.clear();
    m_pointers.clear();
    DropNameIndex();
    m_fields.reserve(source.m_fields.size());
    m_pointers.reserve(source.m_fields.size());
    for (const auto &f : source.m_fields) {
        m_fields.push_back(std::make_unique<TDAField>(this));
        TDAField *n = m_fields.back().get();
        // Index and pointer list are filled in step with m_fields, which makes a Renumber pass
        // unnecessary.
        n->m_index = int(m_pointers.size());
        m_pointers.push_back(n);
        n->m_name = f->m_name; // Assign checks names against the collection; set it first
        if (m_byNameValid && !n->m_name.isEmpty())
            NameAdded(n);
        n->Assign(*f);
        // The copies start without a tag; the source's tag is not carried over.
        n->m_tag = 0;
        n->m_tagIsObject = false;
    }
}

// Takes the stored index instead of searching, so it is only as right as the last Renumber. A
// field of another collection gives -1.
int TDAFieldCollection::IndexOf(const TDAField *field) const
{
    return field && field->m_collection == this ? field->m_index : -1;
}

// Up to 8 fields are scanned in order; above that a hash index is used. The method is const but
// may fill that index, so it writes to the collection's members and simultaneous calls need
// outside locking.
TDAField *TDAFieldCollection::FindField(const QString &name) const
{
    if (m_fields.size() <= 8) {
        for (const auto &f : m_fields)
            if (f->m_name.compare(name, Qt::CaseInsensitive) == 0)
                return f.get();
        return nullptr;
    }
    if (!m_byNameValid) {
        // built once, then kept up to date by each change
        m_byName.clear();
        m_byExactName.clear();
        m_byName.reserve(qsizetype(m_fields.size()));
        m_byNameValid = true;
        for (const auto &f : m_fields)
            if (!f->m_name.isEmpty())
                NameAdded(f.get());
    }
    // The exact map holds just the spelling of each first field, so a hit here is the same field
    // the folded lookup would give. Any other spelling, such as "customerid" for "CustomerID",
    // misses and takes the folded path.
    if (TDAField *f = m_byExactName.value(name, nullptr))
        return f; // spelled as the field is: no folding
    const auto it = m_byName.constFind(name.toCaseFolded());
    return it == m_byName.constEnd() ? nullptr : it->First;
}

// For callers that need the field to exist: it throws where FindField returns null.
TDAField *TDAFieldCollection::FieldByName(const QString &name) const
{
    TDAField *f = FindField(name);
    if (!f)
        throw EDatabaseError(DAMessages::FieldNotFound(name));
    return f;
}

// The first field of a name wins; the exact-name shortcut holds the spelling
// of each first field.
void TDAFieldCollection::NameAdded(TDAField *field) const
{
    // An entry keeps the field with the lowest index and the number of fields that share the
    // folded name.
    const auto it = m_byName.find(field->m_name.toCaseFolded());
    if (it == m_byName.end()) {
        m_byName.insert(field->m_name.toCaseFolded(), {field, 1});
        m_byExactName.insert(field->m_name, field);
        return;
    }
    ++it->Count;
    // Relies on m_index being current. If "id" at 3 is known and "ID" at 1 is added, the count
    // becomes 2, "ID" becomes the first and its spelling replaces "id" in the exact map.
    if (field->m_index < it->First->m_index) {
        m_byExactName.remove(it->First->m_name);
        it->First = field;
        m_byExactName.insert(field->m_name, field);
    }
}

// Call this while the field still exists and still has the name it was indexed under.
void TDAFieldCollection::NameRemoved(TDAField *field) const
{
    const auto it = m_byName.find(field->m_name.toCaseFolded());
    if (it == m_byName.end()) {
        DropNameIndex(); // cannot happen; start afresh rather than guess
        return;
    }
    // A later field of the name was never in the exact map, so lowering the count is enough.
    if (it->First != field) {
        --it->Count;
        return;
    }
    if (it->Count > 1) {
        // the next field of the name takes over: found by the next full build
        DropNameIndex();
        return;
    }
    m_byExactName.remove(field->m_name);
    m_byName.erase(it);
}

// Clearing the flag makes the next FindField on more than 8 fields rebuild both maps; until then
// the other methods skip their index upkeep.
void TDAFieldCollection::DropNameIndex() const
{
    m_byName.clear();
    m_byExactName.clear();
    m_byNameValid = false;
}

// Brings m_index and m_pointers back in line with m_fields from the given position on. Entries
// below it are trusted as they are, so callers pass the lowest position that changed. The resize
// comes first to cover both growth and shrinkage.
void TDAFieldCollection::Renumber(int index)
{
    m_pointers.resize(m_fields.size());
    for (size_t i = size_t(index); i < m_fields.size(); ++i) {
        m_fields[i]->m_index = int(i);
        m_pointers[i] = m_fields[i].get();
    }
}

// ---------------------------------------------------------------------------
// Parameters

void TDAParam::Assign(const TDAParam &s)
{
    *this = s;
}

QString TDAParam::AsString() const
{
    return VarToStr(m_value);
}

TDAParam *TDAParamCollection::Params(int index) const
{
    if (index < 0 || size_t(index) >= m_params.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_params[size_t(index)].get();
}

// The new parameter has no name yet, and names are not checked for duplicates. It is held by
// pointer, so the result stays valid as more are added.
TDAParam *TDAParamCollection::Add()
{
    m_params.push_back(std::make_unique<TDAParam>());
    return m_params.back().get();
}

void TDAParamCollection::Delete(int index)
{
    // Called for its bounds check alone: it throws before erase could be given a bad position.
    Params(index);
    m_params.erase(m_params.begin() + index);
}

// Copies each parameter into a new object, so pointers to the former ones become invalid.
void TDAParamCollection::Assign(const TDAParamCollection &source)
{
    if (&source == this)
        return;
    m_params.clear();
    for (const auto &p : source.m_params)
        m_params.push_back(std::make_unique<TDAParam>(*p));
}

// Ignores case and returns the first match, so a later parameter of the same name cannot be
// reached by name.
TDAParam *TDAParamCollection::FindParam(const QString &name) const
{
    for (const auto &p : m_params)
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

// Throws EDAException, whereas FieldByName throws EDatabaseError; a handler for one does not catch
// the other.
TDAParam *TDAParamCollection::ParamByName(const QString &name) const
{
    TDAParam *p = FindParam(name);
    if (!p)
        throw EDAException(QStringLiteral("Parameter %1 not found").arg(name));
    return p;
}

// ---------------------------------------------------------------------------
// The stored properties

namespace {

QString BoolText(bool v)
{
    return v ? QStringLiteral("True") : QStringLiteral("False");
}

// Reads back what BoolText writes, in any case of letters. Other forms such as "1" or an empty
// text throw.
bool TextToBool(const QString &text)
{
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(text));
}

// A name of one of the enumerations the schema stores by name.
template <typename T>
T EnumFromText(const QString &text, bool (*fromName)(const QString &, T &), const char *typeName)
{
    // Has no value until fromName succeeds, and is returned only in that case.
    T value;
    if (!fromName(text, value))
        throw EDAException(QStringLiteral("Requested value '%1' of \"%2\" type is invalid.")
                               .arg(text, QLatin1String(typeName)));
    return value;
}

// Each line gets an ending, the last one too: "a" and "b" give "a\r\nb\r\n". An empty list gives
// an empty text.
QString JoinLines(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return text;
}

// The property kinds of fields: free text, Boolean, integer.
template <auto Get, auto Set>
TDAFieldProperty TextProperty(const char *name, bool display = false)
{
    // The accessors are template arguments, so the lambdas capture nothing. The copy function
    // passes the value straight from getter to setter.
    return {name, "", true, display, [](const TDAField &f) { return (f.*Get)(); },
            [](TDAField &f, const QString &v) { (f.*Set)(v); },
            [](TDAField &f, const TDAField &s) { (f.*Set)((s.*Get)()); }};
}
// Text is converted before the setter runs, so a bad text throws and leaves the field as it was.
// Copying passes the bool itself and skips the text.
template <auto Get, auto Set>
TDAFieldProperty BoolProperty(const char *name, const char *defaultText, bool display = false)
{
    return {name, defaultText, false, display, [](const TDAField &f) { return BoolText((f.*Get)()); },
            [](TDAField &f, const QString &v) { (f.*Set)(TextToBool(v)); },
            [](TDAField &f, const TDAField &s) { (f.*Set)((s.*Get)()); }};
}
template <auto Get, auto Set>
TDAFieldProperty IntProperty(const char *name, const char *defaultText, bool display = false)
{
    return {name, defaultText, false, display, [](const TDAField &f) { return QString::number((f.*Get)()); },
            [](TDAField &f, const QString &v) { (f.*Set)(StrToInt(v)); },
            [](TDAField &f, const TDAField &s) { (f.*Set)((s.*Get)()); }};
}

// The same for parameters.
template <auto Get, auto Set>
TDAParamProperty ParamText(const char *name)
{
    // Parameter entries have no copy function, because TDAParam::Assign copies the whole object.
    return {name, [](const TDAParam &p) { return (p.*Get)(); }, [](TDAParam &p, const QString &v) { (p.*Set)(v); }};
}
template <auto Get, auto Set>
TDAParamProperty ParamInt(const char *name)
{
    return {name, [](const TDAParam &p) { return QString::number((p.*Get)()); },
            [](TDAParam &p, const QString &v) { (p.*Set)(StrToInt(v)); }};
}

template <typename T>
const T *FindProperty(const std::vector<T> &properties, const QString &name)
{
    // The map is built once per property type, from the list of the first call; later calls ignore
    // their argument. It points into that list, so the list must neither change nor go away, which
    // the static const lists below satisfy. Names match in exact case, and an unknown one gives
    // null.
    static const QHash<QString, const T *> byName = [&] {
        QHash<QString, const T *> h;
        for (const T &p : properties)
            h.insert(QLatin1String(p.Name), &p);
        return h;
    }();
    return byName.value(name, nullptr);
}

} // namespace

const std::vector<TDAFieldProperty> &FieldProperties()
{
    using F = TDAField;
    // Assign copies in this order. LookupSource has inert text functions but a working copy
    // function, so Assign carries it over although text never does. DataType, LookupSource, Name
    // and Size have a null default text, which differs from the empty text of the text properties.
    static const std::vector<TDAFieldProperty> properties = {
        {"Alignment", "taLeftJustify", false, true, [](const F &f) { return AlignmentName(f.Alignment()); },
         [](F &f, const QString &v) { f.SetAlignment(EnumFromText(v, &AlignmentFromName, "TAlignment")); },
         [](F &f, const F &s) { f.SetAlignment(s.Alignment()); }},
        {"BlobType", "dabtUnknown", false, false, [](const F &f) { return BlobTypeName(f.BlobType()); },
         [](F &f, const QString &v) { f.SetBlobType(EnumFromText(v, &BlobTypeFromName, "TDABlobType")); },
         [](F &f, const F &s) { f.SetBlobType(s.BlobType()); }},
        TextProperty<&F::BusinessClassID, &F::SetBusinessClassID>("BusinessClassID"),
        BoolProperty<&F::Calculated, &F::SetCalculated>("Calculated", "False"),
        {"CustomAttributes", "", true, true, [](const F &f) { return JoinLines(f.CustomAttributes()); },
         [](F &f, const QString &v) { f.SetCustomAttributes(SplitLines(v)); },
         [](F &f, const F &s) { f.SetCustomAttributes(s.CustomAttributes()); }},
        {"DataType", nullptr, false, false, [](const F &f) { return DataTypeName(f.DataType()); },
         [](F &f, const QString &v) { f.SetDataType(EnumFromText(v, &DataTypeFromName, "TDADataType")); },
         [](F &f, const F &s) { f.SetDataType(s.DataType()); }},
        IntProperty<&F::DecimalPrecision, &F::SetDecimalPrecision>("DecimalPrecision", "0"),
        IntProperty<&F::DecimalScale, &F::SetDecimalScale>("DecimalScale", "0"),
        TextProperty<&F::DefaultValue, &F::SetDefaultValue>("DefaultValue"),
        TextProperty<&F::Description, &F::SetDescription>("Description"),
        TextProperty<&F::DictionaryEntry, &F::SetDictionaryEntry>("DictionaryEntry"),
        TextProperty<&F::DisplayFormat, &F::SetDisplayFormat>("DisplayFormat", true),
        TextProperty<&F::DisplayLabel, &F::SetDisplayLabel>("DisplayLabel", true),
        IntProperty<&F::DisplayWidth, &F::SetDisplayWidth>("DisplayWidth", "0", true),
        TextProperty<&F::EditFormat, &F::SetEditFormat>("EditFormat", true),
        TextProperty<&F::EditMask, &F::SetEditMask>("EditMask", true),
        TextProperty<&F::Expression, &F::SetExpression>("Expression"),
        TextProperty<&F::GeneratorName, &F::SetGeneratorName>("GeneratorName"),
        BoolProperty<&F::InPrimaryKey, &F::SetInPrimaryKey>("InPrimaryKey", "False", true),
        TextProperty<&F::KeyFields, &F::SetKeyFields>("KeyFields"),
        BoolProperty<&F::LogChanges, &F::SetLogChanges>("LogChanges", "True"),
        BoolProperty<&F::Lookup, &F::SetLookup>("Lookup", "False"),
        BoolProperty<&F::LookupCache, &F::SetLookupCache>("LookupCache", "False"),
        TextProperty<&F::LookupKeyFields, &F::SetLookupKeyFields>("LookupKeyFields"),
        TextProperty<&F::LookupResultField, &F::SetLookupResultField>("LookupResultField"),
        // stored empty and never read back
        {"LookupSource", nullptr, true, false, [](const F &) { return QString(); }, [](F &, const QString &) {},
         [](F &f, const F &s) { f.SetLookupSource(s.LookupSource()); }},
        {"Name", nullptr, true, false, [](const F &f) { return f.Name(); },
         [](F &f, const QString &v) { f.SetName(v); }, [](F &f, const F &s) { f.SetName(s.Name()); }},
        BoolProperty<&F::ReadOnly, &F::SetReadOnly>("ReadOnly", "False", true),
        TextProperty<&F::RegExpression, &F::SetRegExpression>("RegExpression"),
        BoolProperty<&F::Required, &F::SetRequired>("Required", "False", true),
        BoolProperty<&F::ServerAutoRefresh, &F::SetServerAutoRefresh>("ServerAutoRefresh", "False"),
        BoolProperty<&F::ServerCalculated, &F::SetServerCalculated>("ServerCalculated", "False"),
        {"Size", nullptr, false, false, [](const F &f) { return QString::number(f.Size()); },
         [](F &f, const QString &v) { f.SetSize(StrToInt(v)); }, [](F &f, const F &s) { f.SetSize(s.Size()); }},
        BoolProperty<&F::Visible, &F::SetVisible>("Visible", "True", true),
    };
    return properties;
}

const TDAFieldProperty *FindFieldProperty(const QString &name)
{
    return FindProperty(FieldProperties(), name);
}

const std::vector<TDAParamProperty> &ParamProperties()
{
    using P = TDAParam;
    // Value has null in place of both functions, so code that walks this list must test for null
    // and handle the value itself.
    static const std::vector<TDAParamProperty> properties = {
        // the value's text, for a reader that does not know the types; ignored when reading
        {"AsString", [](const P &p) { return p.AsString(); }, [](P &, const QString &) {}},
        {"BlobType", [](const P &p) { return BlobTypeName(p.BlobType()); },
         [](P &p, const QString &v) { p.SetBlobType(EnumFromText(v, &BlobTypeFromName, "TDABlobType")); }},
        {"DataType", [](const P &p) { return DataTypeName(p.DataType()); },
         [](P &p, const QString &v) { p.SetDataType(EnumFromText(v, &DataTypeFromName, "TDADataType")); }},
        ParamInt<&P::DecimalPrecision, &P::SetDecimalPrecision>("DecimalPrecision"),
        ParamInt<&P::DecimalScale, &P::SetDecimalScale>("DecimalScale"),
        ParamText<&P::Description, &P::SetDescription>("Description"),
        ParamText<&P::GeneratorName, &P::SetGeneratorName>("GeneratorName"),
        ParamText<&P::Name, &P::SetName>("Name"),
        {"ParamType", [](const P &p) { return ParamTypeName(p.ParamType()); },
         [](P &p, const QString &v) { p.SetParamType(EnumFromText(v, &ParamTypeFromName, "TDAParamType")); }},
        ParamInt<&P::Size, &P::SetSize>("Size"),
        {"Value", nullptr, nullptr},
    };
    return properties;
}

const TDAParamProperty *FindParamProperty(const QString &name)
{
    return FindProperty(ParamProperties(), name);
}
