/*
 * Edits a sample demand document through its view query and checks what arrives in the item table
 * and in the classification rows. A test positions the view on an item, edits and posts the row,
 * and then calls ApplyViewChanges, which carries the posted changes into tblItem and tblItemHsc.
 * The name q means two things here: in the view it is the proposed quantity, while in tblItem it
 * is the original one and q2 holds the proposal. Tests that save and reopen replace the module, so
 * later steps see just what the saved bytes kept.
 */
#include "DocumentTestUtil.h"

#include <QRegularExpression>

using namespace doctest;

namespace {

std::unique_ptr<TdtmBDX_Demand> OpenOffer()
{
    return Open<TdtmBDX_Demand>(Sample(u"demand"_qs));
}

bool ViewRow(TdtmBDX_Demand &AModule, int ADmdItemID)
{
    return Find(AModule.qryView, "dmdItemID", ADmdItemID);
}

bool Item(TdtmBDX_Demand &AModule, int ADmdItemID)
{
    return Find(AModule.tblItem, "dmdItemID", ADmdItemID);
}

// The classification rows of one item, "hscID hsc" each.
QStringList HscRows(TdtmBDX_Demand &AModule, int AItemID)
{
    // AllRows gives values as text with strings in quotes, so the item id is compared as text and
    // a row comes out as 3 "SO 01", quotes included.
    QStringList rows;
    for (const QStringList &row : AllRows(AModule.tblItemHsc))
        if (row[0] == QString::number(AItemID))
            rows << row[1] + u' ' + row[2];
    return rows;
}

// Applies the view edits before saving, so that the tables hold them when the document is written.
// The caller's module is destroyed and replaced by one opened from the saved bytes, so field
// pointers taken from it earlier are no longer valid.
QByteArray SaveAndReopen(std::unique_ptr<TdtmBDX_Demand> &AModule)
{
    AModule->ApplyViewChanges();
    AModule->AddChangeInfo(QString(), QString(), QString());
    const QByteArray saved = Save(*AModule);
    AModule = Open<TdtmBDX_Demand>(saved);
    return saved;
}

TEST(OfferDocument, ViewShowsTheProposedQuantity)
{
    struct Case {
        int id;
        Value q;
        double qOrig;
    };
    const Case cases[] = {
        {107, 12.0, 10}, // q 10, q2 12
        {108, 10.0, 10}, // q2 10.00005 is no change
        {109, 10.0, 10}, // no q2
        {110, Value::Null(), 0}, // neither
    };
    std::unique_ptr<TdtmBDX_Demand> module = OpenOffer();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(ViewRow(*module, c.id));
        EXPECT_EQ(module->qryView_q->IsNull(), c.q.IsNull());
        if (!c.q.IsNull()) {
            EXPECT_DOUBLE_EQ(module->qryView_q->AsFloat(), c.q.ToDouble());
        }
        EXPECT_DOUBLE_EQ(module->qryView_qOrig->AsFloat(), c.qOrig);
        // Item 110 has no quantity at all, yet its qOrig has to be a real 0; the comparison of
        // floats alone would not rule out null.
        EXPECT_FALSE(module->qryView_qOrig->IsNull());
    }
}

TEST(OfferDocument, EditedQuantityBecomesTheProposal)
{
    std::unique_ptr<TdtmBDX_Demand> module = OpenOffer();
    ASSERT_TRUE(ViewRow(*module, 109));
    module->qryView->Edit();
    module->qryView_q->SetAsFloat(11);
    module->qryView->Post();
    ASSERT_TRUE(ViewRow(*module, 108));
    module->qryView->Edit();
    // A cleared quantity is a proposal too. It has to be stored as q2 = 0, because a null q2 means
    // no proposal and the view would fall back to the original 10, as it does for item 109.
    module->qryView_q->Clear();
    module->qryView->Post();
    module->ApplyViewChanges();

    ASSERT_TRUE(Item(*module, 109));
    EXPECT_DOUBLE_EQ(module->tblItem_q->AsFloat(), 10);
    EXPECT_DOUBLE_EQ(module->tblItem_q2->AsFloat(), 11);
    ASSERT_TRUE(Item(*module, 108));
    EXPECT_FALSE(module->tblItem_q2->IsNull());
    EXPECT_DOUBLE_EQ(module->tblItem_q2->AsFloat(), 0);

    module->OpenView();
    ASSERT_TRUE(ViewRow(*module, 109));
    EXPECT_DOUBLE_EQ(module->qryView_q->AsFloat(), 11);
    EXPECT_DOUBLE_EQ(module->qryView_qOrig->AsFloat(), 10);
}

TEST(OfferDocument, EditedFieldsWriteTheSameItemField)
{
    struct Case {
        const char *field;
        Value value;
    };
    const Case cases[] = {
        {"unitPrice", 77.5},
        {"comment2", u"Cena platí do konce roku."},
        {"iteOrder", 42},
        {"priceLock", u"T"},
    };
    std::unique_ptr<TdtmBDX_Demand> module = OpenOffer();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        ASSERT_TRUE(ViewRow(*module, 112));
        module->qryView->Edit();
        F(module->qryView, c.field)->SetAsVariant(c.value);
        module->qryView->Post();
        module->ApplyViewChanges();
        ASSERT_TRUE(Item(*module, 112));
        EXPECT_EQ(F(module->tblItem, c.field)->AsVariant(), c.value);
        // None of these edits touches the quantity. If applying them wrote the shown q back as
        // well, q2 would no longer be null and the item would carry a proposal nobody made.
        EXPECT_TRUE(module->tblItem_q2->IsNull());
    }
}

TEST(OfferDocument, NewViewRowBecomesAnItem)
{
    std::unique_ptr<TdtmBDX_Demand> module = OpenOffer();
    module->qryView->Append();
    module->qryView_descr->SetAsString(u"Nová položka"_qs);
    module->qryView_q->SetAsFloat(5);
    F(module->qryView, "HSC_3")->SetAsString(u"SO 01"_qs);
    module->qryView->Post();
    // The new row has no item id yet, so its RecID is the handle for finding it again after the
    // changes are applied.
    const int recId = module->qryView->GetRowRecIDValue();
    module->ApplyViewChanges();

    ASSERT_TRUE(Item(*module, 121));
    EXPECT_EQ(module->tblItem_dmdID->AsInteger(), 1);
    EXPECT_EQ(module->tblItem_catID->AsInteger(), -1);
    EXPECT_EQ(module->tblItem_descr->AsString(), u"Nová položka"_qs);
    EXPECT_DOUBLE_EQ(module->tblItem_q->AsFloat(), 5);
    // A new item has no original to differ from, so its quantity goes into q and q2 stays null,
    // unlike an edit of an existing item.
    EXPECT_TRUE(module->tblItem_q2->IsNull());
    EXPECT_TRUE(module->tblItem_expItemGUID->IsNull());
    const QString guid = module->tblItem_impItemGuid->AsString();
    EXPECT_TRUE(QRegularExpression(u"^\\{[0-9A-F-]{36}\\}$"_qs).match(guid).hasMatch()) << guid.toStdString();
    EXPECT_EQ(HscRows(*module, 121), QStringList{u"3 \"SO 01\""_qs});

    // The view row knows its item now, with nothing logged for that.
    ASSERT_TRUE(module->qryView->Locate(u"RecID"_qs, recId));
    EXPECT_EQ(module->qryView_dmdID->AsInteger(), 1);
    EXPECT_EQ(module->qryView_dmdItemID->AsInteger(), 121);
    EXPECT_EQ(module->qryView_impItemGUID->AsString(), guid);
    EXPECT_EQ(module->qryView->GetDelta()->Count(), 0);
}

TEST(OfferDocument, InsertEditDeleteAcrossSaves)
{
    std::unique_ptr<TdtmBDX_Demand> module = OpenOffer();
    module->qryView->Append();
    module->qryView_descr->SetAsString(u"Vlastní položka – oplocení"_qs);
    module->qryView_q->SetAsFloat(40);
    F(module->qryView, "HSC_3")->SetAsString(u"SO 02"_qs);
    F(module->qryView, "HSC_1")->SetAsString(u"009"_qs);
    module->qryView->Post();
    SaveAndReopen(module);

    ASSERT_TRUE(ViewRow(*module, 121));
    module->qryView->Edit();
    module->qryView_unitPrice->SetAsFloat(650);
    module->qryView->Post();
    SaveAndReopen(module);
    ASSERT_TRUE(Item(*module, 121));
    EXPECT_DOUBLE_EQ(module->tblItem_unitPrice->AsFloat(), 650);
    // The HSC columns were filled in the order 3, 1, but the rows are expected in the order 1, 3.
    EXPECT_EQ(HscRows(*module, 121), (QStringList{u"1 \"009\""_qs, u"3 \"SO 02\""_qs}));

    ASSERT_TRUE(ViewRow(*module, 121));
    module->qryView->Delete();
    SaveAndReopen(module);
    EXPECT_FALSE(Item(*module, 121));
    EXPECT_TRUE(HscRows(*module, 121).isEmpty());

    module->qryView->Append();
    module->qryView_descr->SetAsString(u"Jiná položka"_qs);
    F(module->qryView, "HSC_2")->SetAsString(u"02"_qs);
    module->qryView->Post();
    SaveAndReopen(module);
    // Id 121 is free after the delete and is given out again. Had the delete left classification
    // rows behind, the new item would inherit "009" and "SO 02" next to its own "02".
    ASSERT_TRUE(Item(*module, 121));
    EXPECT_EQ(module->tblItem_descr->AsString(), u"Jiná položka"_qs);
    EXPECT_EQ(HscRows(*module, 121), QStringList{u"2 \"02\""_qs});
}

TEST(OfferDocument, DeletingAnItemDeletesItsClassificationRows)
{
    std::unique_ptr<TdtmBDX_Demand> module = OpenOffer();
    // Without this check the test for no rows after the delete would also pass for an item that
    // never had any.
    ASSERT_FALSE(HscRows(*module, 107).isEmpty());
    const QStringList other = HscRows(*module, 108);
    ASSERT_TRUE(ViewRow(*module, 107));
    module->qryView->Delete();
    module->ApplyViewChanges();
    EXPECT_FALSE(Item(*module, 107));
    EXPECT_TRUE(HscRows(*module, 107).isEmpty());
    EXPECT_EQ(HscRows(*module, 108), other);
}

} // namespace
