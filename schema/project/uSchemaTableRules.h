#pragma once
// The shared base of the generated typed table-rules classes of both schema
// modules (asBildora.SchemaClient_Data, asCommon.SchemaClient_Config).
//
// A generated class T<TABLE>DataTableRules implements its interface I<TABLE>
// only by handing field positions to this base: every accessor reaches its
// field as owning table -> fields -> position, on every call. A memo field is
// shown as a string list and a blob field as a stream; both are members shared
// with the callers of their getters, and while the table is editing a caller's
// change of one is written into its field at once. A getter's own refill of
// its member is never written back: the base guards it.

#include "RtlDateTime.h"
#include "RtlStringList.h"
#include "uDAInterfaceQuery.h"
#include "uDAMemDataTable.h"
#include "uDATableRules.h"
#include "uROClasses.h"

#include <QString>
#include <QStringView>
#include <memory>
#include <string_view>
#include <vector>

// An interface GUID as the generated interfaces carry it.
using TGuidLiteral = std::string_view;

// One catalogue row, as the catalogue writes it.
struct TSchemaTableRow {
    const char *Table;
    const char *Letters;       // one of I S D F W M B per field
    const char *Members;       // memo and blob fields as NAME@position joined by ",", or "-"
    const char *RulesID;
    const char *InterfaceGUID;
};

// The class reference of a generated class: its module-qualified name, its
// factory and its catalogue row.
struct TSchemaRulesClass : TDADataTableRulesClassInfo {
    TSchemaRulesClass(const char *qualifiedName, const TSchemaTableRow &row,
                      std::unique_ptr<TDADataTableRules> (*create)(TDADataTable *aDataTable));
    TSchemaTableRow Row;
};

template <class T>
std::unique_ptr<TDADataTableRules> CreateSchemaTableRules(TDADataTable *aDataTable)
{
    return std::unique_ptr<TDADataTableRules>(new T(aDataTable));
}

// The schema class behind a registered class, or nullptr for another class.
const TSchemaRulesClass *SchemaRulesClass(TDADataTableRulesClass cls);

// One entry of a module's registration.
struct TSchemaRulesEntry {
    const char *RulesID;
    const TSchemaRulesClass *Class;
};
void RegisterSchemaRulesClass(const TSchemaRulesEntry &entry);

class TSchemaTableRules : public TDADataTableRules, public IDAInterfaceProvider {
public:
    explicit TSchemaTableRules(TDADataTable *aDataTable);
    // Unbinds the members' change events: a member that a caller still holds
    // no longer reaches this object.
    ~TSchemaTableRules() override;

protected:
    TDAField &fieldAt(int k) const;

    // Out of line, so that each generated accessor compiles to one call.
    qint32 integerAt(int k) const;
    void setIntegerAt(int k, qint32 v);
    QString stringAt(int k) const;
    void setStringAt(int k, const QString &v);
    TDateTime dateTimeAt(int k) const;
    void setDateTimeAt(int k, TDateTime v);
    double floatAt(int k) const;
    void setFloatAt(int k, double v);
    qint16 smallIntAt(int k) const;
    void setSmallIntAt(int k, qint16 v);
    bool isNullAt(int k) const;
    // True makes the field null; false leaves it as it is.
    void setNullAt(int k, bool value);

    // Getters: refill the member from field k and return it.
    std::shared_ptr<IROStrings> memoAt(int k, const std::shared_ptr<IROStrings> &member);
    std::shared_ptr<IROStream> blobAt(int k, const std::shared_ptr<IROStream> &member);
    // Change handlers: while the table is editing, write the member into field k.
    void memoChanged(int k, TStringList *sender);
    void blobChanged(int k, IROStream *sender);

    // A member bound to the handler of the derived object self.
    template <class T>
    std::shared_ptr<IROStrings> newStrings(T *self, void (T::*handler)(TStringList *Sender))
    {
        auto list = std::make_unique<TStringList>();
        list->OnChange = [self, handler](TStringList *sender) { (self->*handler)(sender); };
        auto strings = std::make_shared<TROStrings>(list.get(), true);
        list.release();
        m_lists.push_back(strings);
        return strings;
    }
    template <class T>
    std::shared_ptr<IROStream> newStream(T *self, void (T::*handler)(IROStream *Sender))
    {
        auto stream = std::make_shared<TROStream>();
        stream->OnChange = [self, handler](IROStream *sender) { (self->*handler)(sender); };
        m_streams.push_back(stream);
        return stream;
    }

private:
    // Set while a getter refills its member, so that the handlers let the
    // refill pass.
    class TRefillGuard {
    public:
        explicit TRefillGuard(TSchemaTableRules &owner) : m_owner(owner) { ++m_owner.m_refilling; }
        ~TRefillGuard() { --m_owner.m_refilling; }
        TRefillGuard(const TRefillGuard &) = delete;
        TRefillGuard &operator=(const TRefillGuard &) = delete;

    private:
        TSchemaTableRules &m_owner;
    };

    int m_refilling = 0;
    std::vector<std::shared_ptr<IROStrings>> m_lists;
    std::vector<std::shared_ptr<TROStream>> m_streams;
};

// The base of T<TABLE>DataTableRules: implements the platform's part of
// I<TABLE> and answers requests for I<TABLE> by its GUID. The interface comes
// first, so that its many overriders need no this-adjusting thunks.
template <class Intf>
class TSchemaTableRulesOf : public Intf, public TSchemaTableRules {
public:
    explicit TSchemaTableRulesOf(TDADataTable *aDataTable) : TSchemaTableRules(aDataTable) {}

    TDADataTable *GetDataTable() const override { return DataTable(); }

    IDAStronglyTypedDataTable *GetInterface(QStringView iid) override
    {
        if (iid.compare(QLatin1StringView(Intf::IID.data(), qsizetype(Intf::IID.size())), Qt::CaseInsensitive) == 0)
            return static_cast<Intf *>(this);
        return nullptr;
    }
};
