// The shared base of the generated typed table rules: field access by
// position, and the memo and blob members shown as string list and stream.

#include "uSchemaTableRules.h"

// Moves values between a table's fields and typed accessors. Memo and blob data travel both ways:
// memoAt and blobAt copy a field into its shared member, memoChanged and blobChanged copy the
// member back. The two directions share m_refilling, which the getters raise so that the change
// events of their own refill return early. A change made outside editing stays in the member only,
// and the next getter call overwrites it.
TSchemaRulesClass::TSchemaRulesClass(const char *qualifiedName, const TSchemaTableRow &row,
                                     std::unique_ptr<TDADataTableRules> (*create)(TDADataTable *aDataTable))
    : Row(row)
{
    ClassName = QString::fromLatin1(qualifiedName);
    Create = create;
}

const TSchemaRulesClass *SchemaRulesClass(TDADataTableRulesClass cls)
{
    // A null cls gives nullptr too, as dynamic_cast passes a null pointer through.
    return dynamic_cast<const TSchemaRulesClass *>(cls);
}

void RegisterSchemaRulesClass(const TSchemaRulesEntry &entry)
{
    RegisterTableRulesClass(QString::fromLatin1(entry.RulesID), entry.Class);
}

TSchemaTableRules::TSchemaTableRules(TDADataTable *aDataTable) : TDADataTableRules(aDataTable) {}

TSchemaTableRules::~TSchemaTableRules()
{
    // The events hold a raw pointer to the derived object, whose part is already destroyed when
    // this base destructor runs.
    for (const auto &strings : m_lists)
        strings->Strings().OnChange = nullptr;
    for (const auto &stream : m_streams)
        stream->OnChange = nullptr;
}

TDAField &TSchemaTableRules::fieldAt(int k) const
{
    return *DataTable()->Fields().Fields(k);
}

qint32 TSchemaTableRules::integerAt(int k) const
{
    return fieldAt(k).AsInteger();
}

void TSchemaTableRules::setIntegerAt(int k, qint32 v)
{
    fieldAt(k).SetAsInteger(v);
}

QString TSchemaTableRules::stringAt(int k) const
{
    return fieldAt(k).AsString();
}

void TSchemaTableRules::setStringAt(int k, const QString &v)
{
    fieldAt(k).SetAsString(v);
}

TDateTime TSchemaTableRules::dateTimeAt(int k) const
{
    return fieldAt(k).AsDateTime();
}

void TSchemaTableRules::setDateTimeAt(int k, TDateTime v)
{
    fieldAt(k).SetAsDateTime(v);
}

double TSchemaTableRules::floatAt(int k) const
{
    return fieldAt(k).AsFloat();
}

void TSchemaTableRules::setFloatAt(int k, double v)
{
    fieldAt(k).SetAsFloat(v);
}

qint16 TSchemaTableRules::smallIntAt(int k) const
{
    return fieldAt(k).AsSmallInt();
}

void TSchemaTableRules::setSmallIntAt(int k, qint16 v)
{
    fieldAt(k).SetAsSmallInt(v);
}

bool TSchemaTableRules::isNullAt(int k) const
{
    return fieldAt(k).IsNull();
}

void TSchemaTableRules::setNullAt(int k, bool value)
{
    if (value)
        fieldAt(k).SetAsVariant(Value::Null());
}

std::shared_ptr<IROStrings> TSchemaTableRules::memoAt(int k, const std::shared_ptr<IROStrings> &member)
{
    // The text is read before the member is touched, so if the read throws, the list keeps its old
    // content.
    const QString text = fieldAt(k).AsString();
    TRefillGuard refill(*this);
    member->SetText(text);
    return member;
}

std::shared_ptr<IROStream> TSchemaTableRules::blobAt(int k, const std::shared_ptr<IROStream> &member)
{
    TRefillGuard refill(*this);
    // Emptying the stream first keeps a shorter blob from leaving the tail of a longer one behind
    // it.
    member->SetPosition(0);
    member->SetSize(0);
    if (member->InUpdateMode())
        return member;
    fieldAt(k).SaveToStream(member->Storage());
    // Loading through Storage moved the shared position, so it is set back for the caller to read
    // from the first byte.
    member->SetPosition(0);
    return member;
}

void TSchemaTableRules::memoChanged(int k, TStringList *sender)
{
    if (m_refilling || !DataTable()->Editing())
        return;
    fieldAt(k).SetAsVariant(Value(sender->Text()));
}

void TSchemaTableRules::blobChanged(int k, IROStream *sender)
{
    if (m_refilling || !DataTable()->Editing())
        return;
    fieldAt(k).LoadFromStream(sender->Storage());
}
