/*
 * Checks the drawdown document through its flat view: a test opens generated bytes, moves to an
 * item by its iteID, types into a period's column and reads back the derived values. Edits first
 * collect in the change log of the view, and ApplyViewChanges carries them into the document
 * tables, which the tests then list as text. Columns are read and typed on the current row, so
 * ViewRow has to come before Column and Type.
 */
#include "DocumentTestUtil.h"

#include "RtlExceptions.h"
#include "jxClassesFieldList.h"

using namespace doctest;

namespace {

std::unique_ptr<TdtmBDX_Pump> OpenPump()
{
    return Open<TdtmBDX_Pump>(Sample(u"pump"_qs));
}

bool ViewRow(TdtmBDX_Pump &AModule, int AIteID)
{
    return Find(AModule.qryView, "iteID", AIteID);
}

TDAField *Column(TdtmBDX_Pump &AModule, const char *ATemplate, int APerID)
{
    // The column name is the template, an underscore and the period's ID: "pumQ" and 4 give
    // "pumQ_4".
    return AModule.qryView->FieldByName(QStringLiteral("%1_%2").arg(QLatin1String(ATemplate)).arg(APerID));
}

// The drawn rows of one item, "perID q" each.
QStringList PumpRows(TdtmBDX_Pump &AModule, int AIteID)
{
    QStringList rows;
    // The comparison is on dump text and by position, so it relies on tblPump starting with the
    // item, the period and the quantity, in that order.
    for (const QStringList &row : AllRows(AModule.tblPump))
        if (row[0] == QString::number(AIteID))
            rows << row[1] + u' ' + row[2];
    return rows;
}

void Type(TdtmBDX_Pump &AModule, TDAField *AField, const Value &AValue)
{
    // Each call is one complete edit, posted before it returns. Two calls in a row are therefore
    // two edits of the same row, and the second starts from what the first left.
    AModule.qryView->Edit();
    AField->SetAsVariant(AValue);
    AModule.qryView->Post();
}

// A class whose own published section is empty.
class TNoViewFields : public TPumpPeriodViewFields {
    RTL_PUBLISHED(TNoViewFields, TPumpPeriodViewFields)
};

TEST(DrawdownDocument, PeriodFieldListOfTheClass)
{
    const TJxClassFieldList fields(TPumpPeriodViewFields::RtlStaticClass(), {&RtlClassOf<TDAField>()},
                                   {u"qryView_*"_qs});
    QStringList names;
    for (int i = 0; i < fields.Count(); ++i)
        names << fields[i].FieldName();
    EXPECT_EQ(names, (QStringList{u"qryView_pumQ"_qs, u"qryView_pumPrice"_qs, u"qryView_pumPercent"_qs,
                                  u"qryView_pumWeight"_qs, u"qryView_pumRubbish"_qs}));
    // An object of the derived class still has the five inherited fields, yet the list is empty:
    // the fields of a base class are not collected.
    const TJxClassFieldList none(TNoViewFields::RtlStaticClass(), {&RtlClassOf<TDAField>()}, {u"qryView_*"_qs});
    EXPECT_EQ(none.Count(), 0);
}

TEST(DrawdownDocument, PeriodColumnsFollowThePeriodRows)
{
    std::unique_ptr<TdtmBDX_Pump> module = OpenPump();
    QList<int> perIDs, orders;
    for (const auto &[perID, period] : *module->ViewPeriodFields()) {
        perIDs << perID;
        orders << period->perOrder;
        EXPECT_EQ(period->perID, perID);
        for (TDAField *field : {period->qryView_pumQ, period->qryView_pumPrice, period->qryView_pumPercent,
                                period->qryView_pumWeight, period->qryView_pumRubbish}) {
            ASSERT_NE(field, nullptr);
            // The tag leads from a column back to the record of its period, so code that is handed
            // just a field can reach the period's other columns.
            EXPECT_EQ(field->TagAs<TPumpPeriodViewFields>(), period);
            EXPECT_TRUE(field->Name().endsWith(QStringLiteral("_%1").arg(perID)));
        }
        EXPECT_EQ(period->qryView_pumQ, Column(*module, "pumQ", perID));
        EXPECT_EQ(period->qryView_pumPercent->DisplayLabel(), u"% čerpání"_qs);
        EXPECT_TRUE(period->qryView_pumPrice->Calculated());
    }
    // The map runs by ascending perID and not by perOrder: period 4 has order 1 but comes second.
    EXPECT_EQ(perIDs, (QList<int>{2, 4, 7}));
    EXPECT_EQ(orders, (QList<int>{3, 1, 2}));
    QStringList editable;
    for (const auto &[name, field] : *module->EditableViewFields())
        editable << name;
    // Both the quantity and the percentage of a period can be typed, as each is derived from the
    // other. The price is calculated and so is not in the list.
    EXPECT_EQ(editable, (QStringList{u"q"_qs, u"unitPrice"_qs, u"pumQ_2"_qs, u"pumPercent_2"_qs, u"pumQ_4"_qs,
                                     u"pumPercent_4"_qs, u"pumQ_7"_qs, u"pumPercent_7"_qs}));
}

TEST(DrawdownDocument, SumsAndRestsRightAfterOpen)
{
    std::unique_ptr<TdtmBDX_Pump> module = OpenPump();
    struct Expect {
        const char *field;
        Value value;
    };
    const Value null = Value::Null();
    struct Case {
        int iteID;
        std::vector<Expect> expected;
    };
    // Item 1 draws 30 + 50 = 80 of 100, which is 80 percent and costs 80 * 2 = 160; the rest is
    // 20, worth 20 * 2 = 40. A period without a drawn quantity shows null and not 0, and so does a
    // rest that is used up.
    const Case cases[] = {
        // q 100, unitPrice 2, drawn 30 and 50.
        {1,
         {{"pumQ_2", 30.0}, {"pumPrice_2", 60.0}, {"pumPercent_2", 30.0}, {"pumQ_4", 50.0}, {"pumPrice_4", 100.0},
          {"pumPercent_4", 50.0}, {"pumQ_7", null}, {"pumPrice_7", null}, {"pumSumQ", 80.0},
          {"pumSumQPercent", 80.0}, {"pumSumPrice", 160.0}, {"pumRestQ", 20.0}, {"pumRestPrice", 40.0}}},
        // Drawn whole: no rest.
        {4, {{"pumSumQ", 320.0}, {"pumSumQPercent", 100.0}, {"pumRestQ", null}, {"pumRestPrice", null}}},
        // q 0, nothing drawn.
        {3,
         {{"pumSumQ", null}, {"pumSumQPercent", null}, {"pumSumPrice", null}, {"pumRestQ", null},
          {"pumRestPrice", null}, {"Price", 0.0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.iteID);
        ASSERT_TRUE(ViewRow(*module, c.iteID));
        for (const Expect &e : c.expected) {
            SCOPED_TRACE(e.field);
            const TDAField *field = F(module->qryView, e.field);
            // Null and 0 are different results here, so whether the field is null is compared
            // before its number.
            ASSERT_EQ(field->IsNull(), e.value.IsNull());
            if (!e.value.IsNull()) {
                EXPECT_NEAR(field->AsFloat(), e.value.ToDouble(), 1e-9);
            }
        }
    }
}

TEST(DrawdownDocument, PercentageBecomesTheDrawnQuantity)
{
    std::unique_ptr<TdtmBDX_Pump> module = OpenPump();
    ASSERT_TRUE(ViewRow(*module, 2)); // q 8, drawn only in period 7
    // 25 percent of 8 is 2. In the other direction, the 4 typed for period 7 is 50 percent of 8,
    // and the sum becomes 2 + 4 = 6.
    Type(*module, Column(*module, "pumPercent", 4), 25.0);
    EXPECT_DOUBLE_EQ(Column(*module, "pumQ", 4)->AsFloat(), 2);
    EXPECT_DOUBLE_EQ(Column(*module, "pumPercent", 4)->AsFloat(), 25);
    Type(*module, Column(*module, "pumQ", 7), 4.0);
    EXPECT_DOUBLE_EQ(Column(*module, "pumPercent", 7)->AsFloat(), 50);
    EXPECT_DOUBLE_EQ(module->qryView_pumSumQ->AsFloat(), 6);

    module->ApplyViewChanges();
    // AllRows lists rows in the order they were added. Period 7 comes first because its existing
    // row was changed in place, while period 4 had no row and got a new one at the end.
    EXPECT_EQ(PumpRows(*module, 2), (QStringList{u"7 4"_qs, u"4 2"_qs}));
    EXPECT_EQ(module->qryView->GetDelta()->Count(), 0);
    // The view is built again from the document tables, so the percentage has to come out the same
    // from what was written: 2 of 8 is 25.
    module->OpenView();
    ASSERT_TRUE(ViewRow(*module, 2));
    EXPECT_DOUBLE_EQ(Column(*module, "pumPercent", 4)->AsFloat(), 25);
}

TEST(DrawdownDocument, ZeroQuantityItemClearsTheOtherColumn)
{
    std::unique_ptr<TdtmBDX_Pump> module = OpenPump();
    ASSERT_TRUE(ViewRow(*module, 3)); // q 0
    // With q 0 no percentage can be worked out. A typed quantity stays and its percentage is null,
    // while a typed percentage leaves both columns null.
    Type(*module, Column(*module, "pumPercent", 2), 40.0);
    Type(*module, Column(*module, "pumQ", 2), 5.0);
    EXPECT_DOUBLE_EQ(Column(*module, "pumQ", 2)->AsFloat(), 5);
    EXPECT_TRUE(Column(*module, "pumPercent", 2)->IsNull());
    Type(*module, Column(*module, "pumPercent", 4), 10.0);
    EXPECT_TRUE(Column(*module, "pumQ", 4)->IsNull());
    EXPECT_TRUE(Column(*module, "pumPercent", 4)->IsNull());
}

TEST(DrawdownDocument, NearlyWholeQuantityLeavesAPriceRest)
{
    std::unique_ptr<TdtmBDX_Pump> module = OpenPump();
    ASSERT_TRUE(ViewRow(*module, 1)); // q 100, unitPrice 2, drawn 30 and 50
    // The sum is 49.99995 + 50 = 99.99995, which leaves 0.00005. That is small enough for the
    // quantity rest to count as none, but the price rest still shows it as 0.00005 * 2 = 0.0001.
    Type(*module, Column(*module, "pumQ", 2), 49.99995);
    EXPECT_TRUE(module->qryView_pumRestQ->IsNull());
    ASSERT_FALSE(module->qryView_pumRestPrice->IsNull());
    EXPECT_NEAR(module->qryView_pumRestPrice->AsFloat(), 0.0001, 1e-9);
}

TEST(DrawdownDocument, ClearedQuantityWritesZero)
{
    std::unique_ptr<TdtmBDX_Pump> module = OpenPump();
    ASSERT_TRUE(ViewRow(*module, 1));
    Type(*module, Column(*module, "pumQ", 2), Value::Null());
    EXPECT_TRUE(Column(*module, "pumPercent", 2)->IsNull() || Column(*module, "pumPercent", 2)->AsFloat() == 0);
    module->ApplyViewChanges();
    // Clearing a quantity keeps the period's row and stores 0 in it instead of deleting it. The
    // row of period 4 must not change.
    EXPECT_EQ(PumpRows(*module, 1), (QStringList{u"2 0"_qs, u"4 50"_qs}));
}

TEST(DrawdownDocument, OddRowsAreSkippedInTheViewAndKept)
{
    const QByteArray orphans = Edge(u"orphans"_qs);
    std::unique_ptr<TdtmBDX_Pump> module = Open<TdtmBDX_Pump>(orphans);
    // Level 99 and period 77 get no column, and opening the view must not fail because of them.
    EXPECT_EQ(module->qryView->FindField(u"HSC_99"_qs), nullptr);
    EXPECT_EQ(module->qryView->FindField(u"pumQ_77"_qs), nullptr);
    ASSERT_TRUE(ViewRow(*module, 1));
    EXPECT_DOUBLE_EQ(Column(*module, "pumQ", 1)->AsFloat(), 4.5);
    EXPECT_DOUBLE_EQ(module->qryView_pumSumQ->AsFloat(), 7.5);
    ASSERT_TRUE(ViewRow(*module, 2));
    EXPECT_TRUE(Column(*module, "pumQ", 1)->IsNull());
    ASSERT_TRUE(ViewRow(*module, 3));
    EXPECT_TRUE(Column(*module, "pumQ", 2)->IsNull());
    EXPECT_TRUE(module->qryView_pumSumQ->IsNull());

    const QByteArray saved = Save(*module);
    // Saving while the view is open must not drop the rows it leaves out, so both datasets are
    // compared with the bytes that were loaded.
    EXPECT_EQ(DumpDataset(saved, u"BDX_PUMP"_qs), DumpDataset(orphans, u"BDX_PUMP"_qs));
    EXPECT_EQ(DumpDataset(saved, u"BDX_ITEMHSC"_qs), DumpDataset(orphans, u"BDX_ITEMHSC"_qs));
}

TEST(DrawdownDocument, NewViewRowIsNeverWrittenAndBlocksTheSave)
{
    std::unique_ptr<TdtmBDX_Pump> module = OpenPump();
    const QList<QStringList> items = AllRows(module->tblItem);
    module->qryView->Append();
    module->qryView_descr->SetAsString(u"Nová položka"_qs);
    module->qryView->Post();
    // Unlike the demand view, this one cannot add items. The 1 in the message is the number of
    // changes that could not be written, and the insert stays in the log afterwards.
    EXPECT_EQ(MessageOf<Exception>([&] { module->ApplyViewChanges(); }),
              u"Některé změny položek (1) nelze zapsat do dokumentu. Dokument nebyl uložen."_qs);
    EXPECT_EQ(AllRows(module->tblItem), items);
    EXPECT_EQ(module->qryView->GetDelta()->Count(), 1);
}

TEST(DrawdownDocument, DeletingAnItemDeletesItsRows)
{
    std::unique_ptr<TdtmBDX_Pump> module = OpenPump();
    ASSERT_TRUE(ViewRow(*module, 1));
    module->qryView->Delete();
    module->ApplyViewChanges();
    // Deleting an item in the view must also remove its rows in tblPump and tblItemHsc. The last
    // check shows that the rows of another item survive.
    EXPECT_FALSE(Find(module->tblItem, "iteID", 1));
    EXPECT_TRUE(PumpRows(*module, 1).isEmpty());
    for (const QStringList &row : AllRows(module->tblItemHsc))
        EXPECT_NE(row[0], u"1"_qs);
    EXPECT_FALSE(PumpRows(*module, 2).isEmpty());
}

} // namespace
