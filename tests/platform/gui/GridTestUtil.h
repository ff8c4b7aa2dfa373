#pragma once
// A small item table and a banded grid view over it, for the grid tests.
//
// Fields: iteOrder, Code, Descr, Q, unitPrice, Price (calculated: Q x
// unitPrice), Weight, QBill, HSC_1, HSC_2. The view "grdView" has one column
// per field ("grdView" + field name) and the mark column "grdViewMark"
// (unbound Boolean, Tag 99), all in one band.

#include "cxGrid.h"
#include "cxGridDataController.h"
#include "cxDataSourceModel.h"
#include "cxGridTableView.h"
#include "uDADataSource.h"
#include "uDAFields.h"
#include "uDAMemDataTable.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

// The tag that makes a view's column named "<view>Mark" its mark column
// (TcxDrawCell::MarkColumnTag, which the grid layer does not know).
constexpr int GridTestMarkColumnTag = 99;

struct TGridRow {
    int Order = 0;
    QString Code;
    QString Descr;
    std::optional<double> Q;
    std::optional<double> UnitPrice;
    std::optional<double> Weight;
    std::optional<QString> Hsc1;
    std::optional<QString> Hsc2;
    QString QBill;
};

class TGridFixture : public QObject {
public:
    struct TField {
        const char *Name;
        TDADataType Type;
        int Size;
        const char *Label;
    };
    static const std::vector<TField> &Fields()
    {
        static const std::vector<TField> fields = {
            {"iteOrder", datInteger, 0, "Pořadí"},  {"Code", datString, 15, "Kód"},
            {"Descr", datString, 100, "Popis"},    {"Q", datFloat, 0, "Výměra"},
            {"unitPrice", datFloat, 0, "J.cena"},  {"Price", datFloat, 0, "Cena"},
            {"Weight", datFloat, 0, "Hmotnost"},   {"QBill", datMemo, 0, "Výkaz"},
            {"HSC_1", datString, 15, "Stavební díl"}, {"HSC_2", datString, 15, "Objekt"},
        };
        return fields;
    }

    std::unique_ptr<TDAMemDataTable> Table;
    TDADataSource *Source = nullptr;
    QObject *Owner = nullptr; // the view's owner ("frmTest")
    TcxGridDBBandedTableView *View = nullptr;
    TcxGrid *Grid = nullptr; // created by ShowGrid

    explicit TGridFixture(const std::vector<TGridRow> &ARows = {})
    {
        Table = std::make_unique<TDAMemDataTable>();
        Table->setObjectName(QStringLiteral("tblItems"));
        for (const TField &f : Fields()) {
            TDAField *field = Table->Fields().Add(QString::fromUtf8(f.Name), f.Type, f.Size);
            field->SetDisplayLabel(QString::fromUtf8(f.Label));
        }
        Table->FieldByName(QStringLiteral("Price"))->SetCalculated(true);
        Table->SetOnCalcFields(TDADataTableNotifyEvent(this, &TGridFixture::Calc));
        Table->Open();
        for (const TGridRow &r : ARows)
            Add(r);
        Table->First();
        Owner = new QObject(this);
        Owner->setObjectName(QStringLiteral("frmTest"));
        Source = new TDADataSource(Owner);
        Source->SetDataSet(Table.get());
        View = CreateView(QStringLiteral("grdView"));
    }

    // A view named AName with the mark column and one column per field
    // (AName + field name), over the fixture's data source.
    TcxGridDBBandedTableView *CreateView(const QString &AName)
    {
        auto *view = new TcxGridDBBandedTableView(Owner);
        view->setObjectName(AName);
        TcxDataControllerUpdateGuard update(view->DataController());
        view->Bands()->Add()->SetCaption(QStringLiteral("Seznam položek"));
        TcxGridColumn *mark = view->CreateColumn();
        mark->setObjectName(AName + QStringLiteral("Mark"));
        mark->SetTag(GridTestMarkColumnTag);
        mark->SetCaption(QStringLiteral("Označ"));
        mark->DataBinding()->SetValueType(QStringLiteral("Boolean"));
        mark->Properties()->SetKind(Cx::ekCheckBox);
        mark->SetWidth(20);
        for (const TField &f : Fields()) {
            TcxGridColumn *c = view->CreateColumn();
            c->setObjectName(AName + QString::fromUtf8(f.Name));
            c->DataBinding()->SetFieldName(QString::fromUtf8(f.Name));
            c->SetCaption(QString::fromUtf8(f.Label));
        }
        view->DataControllerProps()->SetKeyFieldNames(QStringLiteral("recID"));
        view->SetDataSource(Source);
        return view;
    }

    ~TGridFixture() override
    {
        delete Grid;
        delete Owner;
    }

    void Add(const TGridRow &r)
    {
        Table->Append();
        Set(QStringLiteral("iteOrder"), Value(r.Order));
        Set(QStringLiteral("Code"), Value(r.Code));
        Set(QStringLiteral("Descr"), Value(r.Descr));
        Set(QStringLiteral("Q"), r.Q ? Value(*r.Q) : Value::Null());
        Set(QStringLiteral("unitPrice"), r.UnitPrice ? Value(*r.UnitPrice) : Value::Null());
        Set(QStringLiteral("Weight"), r.Weight ? Value(*r.Weight) : Value::Null());
        Set(QStringLiteral("QBill"), r.QBill.isEmpty() ? Value::Null() : Value(r.QBill));
        Set(QStringLiteral("HSC_1"), r.Hsc1 ? Value(*r.Hsc1) : Value::Null());
        Set(QStringLiteral("HSC_2"), r.Hsc2 ? Value(*r.Hsc2) : Value::Null());
        Table->Post();
    }

    void Set(const QString &AField, const Value &AValue) { Table->FieldByName(AField)->SetAsVariant(AValue); }

    TcxGridColumn *Col(const QString &AField) const
    {
        return AField == QLatin1String("Mark") ? View->ColumnByName(QStringLiteral("grdViewMark"))
                                              : View->ColumnByFieldName(AField);
    }
    int Item(const QString &AField) const { return View->IndexOfColumn(Col(AField)); }
    TcxGridDataController *DC() const { return View->DataController(); }

    // The record index of the record whose Code is ACode, -1 when none.
    int RecordOf(const QString &ACode) const
    {
        const int item = Item(QStringLiteral("Code"));
        for (int r = 0; r < DC()->RecordCount(); ++r)
            if (DC()->GetValue(r, item).ToString() == ACode)
                return r;
        return -1;
    }
    // Moves the table to the record and edits one field.
    void EditRecord(const QString &ACode, const QString &AField, const Value &AValue)
    {
        ASSERT_TRUE(Table->Locate(QStringLiteral("Code"), Value(ACode)));
        Table->Edit();
        Set(AField, AValue);
        Table->Post();
    }

    // Shows the view in a grid widget of that size.
    TcxGrid *ShowGrid(int AWidth = 1000, int AHeight = 600)
    {
        if (!Grid) {
            Grid = new TcxGrid;
            Grid->setObjectName(QStringLiteral("cgrView"));
            Grid->resize(AWidth, AHeight);
            Grid->AddLevel()->SetGridView(View);
            Grid->show();
        }
        return Grid;
    }

    void Calc(TDADataTable *ATable)
    {
        TDAField *q = ATable->FieldByName(QStringLiteral("Q"));
        TDAField *up = ATable->FieldByName(QStringLiteral("unitPrice"));
        TDAField *price = ATable->FieldByName(QStringLiteral("Price"));
        if (q->IsNull() || up->IsNull())
            price->Clear();
        else
            price->SetAsFloat(q->AsFloat() * up->AsFloat());
    }
};

// The tree used by the group tests: T holds A {a1, a2, a3} and B {b1}.
inline std::vector<TGridRow> TreeRows()
{
    return {
        {1, QStringLiteral("a1"), QStringLiteral("Výkop"), 2.0, 100.0, 1.5, QStringLiteral("T"), QStringLiteral("A"), {}},
        {2, QStringLiteral("a2"), QStringLiteral("Zásyp"), 3.0, 10.0, 2.0, QStringLiteral("T"), QStringLiteral("A"), {}},
        {3, QStringLiteral("a3"), QStringLiteral("Beton"), 1.0, 50.0, {}, QStringLiteral("T"), QStringLiteral("A"), {}},
        {4, QStringLiteral("b1"), QStringLiteral("Zdivo"), 4.0, 25.0, 1.0, QStringLiteral("T"), QStringLiteral("B"), {}},
    };
}
