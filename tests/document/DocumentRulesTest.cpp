// The document's own rules, without a window: what an offer's demand allows,
// price locks, the price index, the bidder's own items, changed quantities
// and their reset, the supplier's name, items the user enters, drawing the
// rests and percentages of a drawdown and the order of its periods, the keys
// of new rows, the save transaction and the open road. The expected values
// are those of the generated samples (tools/bdkgen: the offer's items 107 to
// 120, the drawdown's items 1 to 12 and its periods 2, 4 and 7).

#include "DocumentTestUtil.h"

#include "BDXGuidSource.h"

#include "RtlExceptions.h"
#include "RtlFileReplacement.h"
#include "jxDAClasses.h"
#include "uDAFields.h"

#include <QLocale>
#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <optional>

using namespace doctest;

namespace {

// Sets AField on every row of ATable from AValueOf(row number).
void SetEveryRow(TDADataTable *ATable, TDAField *AField, const std::function<Value(int)> &AValueOf)
{
    int n = 0;
    for (ATable->First(); !ATable->Eof(); ATable->Next()) {
        ATable->Edit();
        AField->SetAsVariant(AValueOf(n++));
        ATable->Post();
    }
}

// The RecIDs of the view's rows, in view order.
std::vector<int> ViewRecIds(TdtmBDX &AModule)
{
    std::vector<int> ids;
    for (int id : AModule.qryView->RecIDs(rsAllRows))
        ids.push_back(id);
    return ids;
}

// A number in its shortest exact form ("15.200000000000003").
std::string Exact(double AValue)
{
    return QString::number(AValue, 'g', QLocale::FloatingPointShortest).toStdString();
}

Value ViewValue(TdtmBDX &AModule, int ARecId, TDAField *AField)
{
    const TDARowReadGuard row = TDARowReadGuard::ByRecID(*AModule.qryView, ARecId);
    return AField->AsVariant();
}

// The RecID of the view's item of that code, -1 when none.
int RecIdOfCode(TdtmBDX &AModule, const QString &ACode)
{
    for (int id : ViewRecIds(AModule))
        if (ViewValue(AModule, id, AModule.qryView_iteCode).ToString() == ACode)
            return id;
    return -1;
}

// The samples' item codes: the offer's item n (107 to 120) and the drawdown's (1 to 12).
int OfferItem(TdtmBDX &AModule, int AId)
{
    return RecIdOfCode(AModule, QString::number(110001 + AId * 37));
}
int DrawdownItem(TdtmBDX &AModule, int AId)
{
    return RecIdOfCode(AModule, QString::number(210001 + AId * 53));
}

// Hands out the GUIDs {00000000-0000-0000-0000-00000000000N}, N = 1, 2, ...,
// as the document's new GUIDs while it lives, so that a test can say which
// one a new row gets.
struct TKnownGuids {
    int Handed = 0;
    TKnownGuids()
    {
        SetBDXGuidSourceForTesting([this] { return Guid(++Handed); });
    }
    ~TKnownGuids() { SetBDXGuidSourceForTesting({}); }
    static QString Guid(int AN)
    {
        return QStringLiteral("{00000000-0000-0000-0000-%1}").arg(AN, 12, 10, QLatin1Char('0'));
    }
};

} // namespace

TEST(DocumentRules, ModifyTypeOfTheDemand)
{
    struct Case {
        Value type;
        bool append, changeQ;
    };
    const Case cases[] = {
        {Value::Null(), true, true}, {Value(1), true, true}, {Value(2), false, true},
        {Value(3), true, false},     {Value(4), false, false}, {Value(5), true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type.IsNull() ? QStringLiteral("null").toStdString() : c.type.ToString().toStdString());
        std::unique_ptr<TdtmBDX_Demand> module = Load<TdtmBDX_Demand>(Sample(u"demand"_qs));
        SetEveryRow(module->tblDemand, module->tblDemand_modifyType, [&](int) { return c.type; });
        module->OpenView();
        EXPECT_EQ(module->CanAppendItems(), c.append);
        EXPECT_EQ(module->CanChangeQuantities(), c.changeQ);
        const int recId = ViewRecIds(*module).front();
        EXPECT_TRUE(module->CanEditPrice(recId));
        EXPECT_EQ(module->CanChangeQuantity(recId), c.changeQ);
    }
}

TEST(DocumentRules, PriceIndexLeavesLockedItems)
{
    std::unique_ptr<TdtmBDX_Demand> module = Load<TdtmBDX_Demand>(Sample(u"demand"_qs));
    // the first item locked, the second without a price, the rest priced
    SetEveryRow(module->tblItem, module->tblItem_priceLock,
                [](int ARow) { return Value(ARow == 0 ? QStringLiteral("T") : QStringLiteral("F")); });
    module->OpenView();
    const std::vector<int> ids = ViewRecIds(*module);
    ASSERT_GE(ids.size(), 3u);
    module->qryView->Locate(QStringLiteral("RecID"), Value(ids[1]));
    module->qryView->Edit();
    module->qryView_unitPrice->Clear();
    module->qryView->Post();
    module->qryView->Locate(QStringLiteral("RecID"), Value(ids[2]));
    module->qryView->Edit();
    module->qryView_unitPrice->SetAsFloat(100);
    module->qryView->Post();

    EXPECT_FALSE(module->CanEditPrice(ids[0]));
    EXPECT_FALSE(module->CanChangeQuantity(ids[0]));
    EXPECT_TRUE(module->CanEditPrice(ids[1]));
    EXPECT_TRUE(module->CanEditPrice(-1)); // no item: nothing locks it
    EXPECT_TRUE(module->CanEditPrice(999999));

    // a RecID no longer in the view is passed over
    const int changed = module->ApplyPriceIndex({ids[0], ids[1], ids[2], 999999}, 1.5);
    EXPECT_EQ(changed, 2);
    EXPECT_DOUBLE_EQ(ViewValue(*module, ids[0], module->qryView_unitPrice).ToDouble(), 185.5); // item 107's price
    EXPECT_DOUBLE_EQ(ViewValue(*module, ids[1], module->qryView_unitPrice).ToDouble(), 0.0);
    EXPECT_DOUBLE_EQ(ViewValue(*module, ids[2], module->qryView_unitPrice).ToDouble(), 150.0);
    EXPECT_EQ(module->qryView->State(), dsBrowse);
}

TEST(DocumentRules, OwnItemsAndChangedQuantities)
{
    std::unique_ptr<TdtmBDX_Demand> module = Open<TdtmBDX_Demand>(Sample(u"demand"_qs));
    // 107: 10 demanded, 12 proposed; 108: 10, and 10.00005 counts as 10;
    // 109: 10 as demanded; 120: the bidder's own item
    const int proposed = OfferItem(*module, 107), same = OfferItem(*module, 108), plain = OfferItem(*module, 109),
              own = OfferItem(*module, 120);
    ASSERT_TRUE(proposed >= 0 && same >= 0 && plain >= 0 && own >= 0);

    EXPECT_TRUE(module->IsOwnItem(own));
    EXPECT_FALSE(module->IsOwnItem(proposed));
    EXPECT_FALSE(module->IsOwnItem(999999));
    EXPECT_FALSE(module->IsOwnItem(-1));

    EXPECT_TRUE(module->QuantityChanged(proposed));
    EXPECT_FALSE(module->QuantityChanged(same));
    EXPECT_FALSE(module->QuantityChanged(plain));
    EXPECT_FALSE(module->QuantityChanged(own));
    EXPECT_FALSE(module->QuantityChanged(999999));

    // a quantity cleared differs from the demanded one
    ASSERT_TRUE(module->qryView->Locate(QStringLiteral("RecID"), Value(plain)));
    module->qryView->Edit();
    module->qryView_q->Clear();
    module->qryView->Post();
    EXPECT_TRUE(module->QuantityChanged(plain));

    // the reset puts the demanded quantity back, and only where it changed
    EXPECT_TRUE(module->ResetQuantity(proposed));
    EXPECT_DOUBLE_EQ(ViewValue(*module, proposed, module->qryView_q).ToDouble(), 10.0);
    EXPECT_FALSE(module->QuantityChanged(proposed));
    EXPECT_TRUE(module->ResetQuantity(plain));
    EXPECT_DOUBLE_EQ(ViewValue(*module, plain, module->qryView_q).ToDouble(), 10.0);
    const int logged = module->qryView->GetDelta()->Count();
    EXPECT_FALSE(module->ResetQuantity(same));
    EXPECT_FALSE(module->ResetQuantity(999999));
    EXPECT_EQ(module->qryView->GetDelta()->Count(), logged);
    EXPECT_EQ(module->qryView->State(), dsBrowse);
}

TEST(DocumentRules, SupplierNameIsRequired)
{
    EXPECT_TRUE(TdtmBDX::IsFirmName(QStringLiteral("Stavby Novák s.r.o.")));
    EXPECT_FALSE(TdtmBDX::IsFirmName(QString()));
    EXPECT_FALSE(TdtmBDX::IsFirmName(QStringLiteral("  \t ")));

    std::unique_ptr<TdtmBDX_Demand> module = Load<TdtmBDX_Demand>(Sample(u"demand"_qs));
    // the sample names the investor (I) and the designer (P), no bidder
    EXPECT_FALSE(module->HasSupplierName());
    EXPECT_TRUE(module->SupplierNameMissing());
    module->tblFirm->Append();
    module->tblFirm_descr->SetAsString(QString());
    module->tblFirm->Post();
    const int firID = module->tblFirm_firID->AsInteger();
    EXPECT_EQ(firID, 3);
    module->tblProFirm->Append();
    module->tblProFirm_firID->SetAsInteger(firID);
    module->tblProFirm_role->SetAsString(QStringLiteral("d"));
    module->tblProFirm->Post();
    const std::pair<QString, bool> names[] = {
        {QString(), false}, {QStringLiteral("   "), false}, {QStringLiteral("Stavby Novák s.r.o."), true}};
    for (const auto &[name, named] : names) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(Find(module->tblFirm, "firID", Value(firID)));
        module->tblFirm->Edit();
        module->tblFirm_descr->SetAsString(name);
        module->tblFirm->Post();
        module->tblFirm->First(); // the rule finds the firm itself
        EXPECT_EQ(module->HasSupplierName(), named);
        EXPECT_EQ(module->SupplierNameMissing(), !named);
    }
}

TEST(DocumentRules, ItemsTheUserEnters)
{
    EXPECT_EQ(TdtmBDX::EnteredItemFields(),
              (QStringList{QStringLiteral("iteCode"), QStringLiteral("descr"), QStringLiteral("iteOrder"),
                           QStringLiteral("iteUnit"), QStringLiteral("q"), QStringLiteral("unitPrice"),
                           QStringLiteral("vatRate"), QStringLiteral("unitWeight"), QStringLiteral("unitRubbish"),
                           QStringLiteral("comment")}));
    const TBDXItemEntry full{{QStringLiteral("iteCode"), Value(QStringLiteral("N-1"))},
                             {QStringLiteral("descr"), Value(QStringLiteral("Nová položka"))},
                             {QStringLiteral("iteUnit"), Value(QStringLiteral("m"))}};
    EXPECT_EQ(TdtmBDX::MissingItemFields(full), QStringList());
    EXPECT_EQ(TdtmBDX::MissingItemFields({}),
              (QStringList{QStringLiteral("iteCode"), QStringLiteral("descr"), QStringLiteral("iteUnit")}));
    TBDXItemEntry noDescr = full;
    noDescr[QStringLiteral("descr")] = Value(QString());
    noDescr[QStringLiteral("iteUnit")] = Value::Null();
    EXPECT_EQ(TdtmBDX::MissingItemFields(noDescr), (QStringList{QStringLiteral("descr"), QStringLiteral("iteUnit")}));

    // an offer: the user's comment is the bidder's (comment2)
    std::unique_ptr<TdtmBDX_Demand> offer = Open<TdtmBDX_Demand>(Sample(u"demand"_qs));
    const int plaster = OfferItem(*offer, 113);
    ASSERT_TRUE(offer->qryView->Locate(QStringLiteral("RecID"), Value(plaster)));
    const TBDXItemEntry read = offer->ReadViewItem();
    EXPECT_EQ(read.value(QStringLiteral("descr")).ToString(), QStringLiteral("Omítka vápenocementová štuková vnitřních stěn"));
    EXPECT_EQ(read.value(QStringLiteral("iteUnit")).ToString(), QStringLiteral("m2"));
    EXPECT_DOUBLE_EQ(read.value(QStringLiteral("q")).ToDouble(), 512.35);
    EXPECT_DOUBLE_EQ(read.value(QStringLiteral("unitPrice")).ToDouble(), 289.9);
    EXPECT_DOUBLE_EQ(read.value(QStringLiteral("unitWeight")).ToDouble(), 0.03);
    EXPECT_EQ(read.value(QStringLiteral("iteOrder")).ToInt64(), 7);
    EXPECT_EQ(read.value(QStringLiteral("comment")).ToString(), QStringLiteral("Cena včetně penetrace podkladu."));

    // a new item is the bidder's own, in the groups given, with a new GUID
    TKnownGuids guids;
    TBDXItemEntry entry = full;
    entry[QStringLiteral("q")] = Value(5.0);
    entry[QStringLiteral("comment")] = Value(QStringLiteral("Vlastní poznámka"));
    offer->WriteViewItem(entry, true, {QStringLiteral("3=SO 02"), QStringLiteral("1=099"), QStringLiteral("bad")});
    const int added = offer->qryView->GetRowRecIDValue();
    EXPECT_EQ(offer->qryView->RecordCount(), 15);
    EXPECT_EQ(ViewValue(*offer, added, offer->qryView_iteCode).ToString(), QStringLiteral("N-1"));
    EXPECT_DOUBLE_EQ(ViewValue(*offer, added, offer->qryView_q).ToDouble(), 5.0);
    EXPECT_EQ(ViewValue(*offer, added, offer->qryView_comment2).ToString(), QStringLiteral("Vlastní poznámka"));
    EXPECT_TRUE(ViewValue(*offer, added, offer->qryView_comment).IsNull()); // the client's stays empty
    EXPECT_EQ(guids.Handed, 1);
    EXPECT_EQ(ViewValue(*offer, added, offer->qryView_impItemGUID).ToString(), TKnownGuids::Guid(1));
    EXPECT_TRUE(offer->IsOwnItem(added));
    EXPECT_EQ(ViewValue(*offer, added, offer->ViewHSCFields()->Find(3)).ToString(), QStringLiteral("SO 02"));
    EXPECT_EQ(ViewValue(*offer, added, offer->ViewHSCFields()->Find(1)).ToString(), QStringLiteral("099"));
    EXPECT_TRUE(ViewValue(*offer, added, offer->ViewHSCFields()->Find(2)).IsNull());

    // an item's properties written back: its own GUID stays
    offer->WriteViewItem({{QStringLiteral("descr"), Value(QStringLiteral("Opravený popis"))}}, false, {});
    EXPECT_EQ(offer->qryView->RecordCount(), 15);
    EXPECT_EQ(ViewValue(*offer, added, offer->qryView_descr).ToString(), QStringLiteral("Opravený popis"));
    EXPECT_EQ(ViewValue(*offer, added, offer->qryView_iteCode).ToString(), QStringLiteral("N-1"));
    EXPECT_EQ(ViewValue(*offer, added, offer->qryView_impItemGUID).ToString(), TKnownGuids::Guid(1));
    EXPECT_EQ(guids.Handed, 1);
    EXPECT_EQ(offer->qryView->State(), dsBrowse);

    // a drawdown: no comment of the user's, and a new item is no one's own
    std::unique_ptr<TdtmBDX_Pump> contract = Open<TdtmBDX_Pump>(Sample(u"pump"_qs));
    ASSERT_TRUE(contract->qryView->Locate(QStringLiteral("RecID"), Value(DrawdownItem(*contract, 5))));
    EXPECT_EQ(contract->qryView_comment->AsString(), QStringLiteral("Výkop ručně u stávajících sítí."));
    EXPECT_TRUE(contract->ReadViewItem().value(QStringLiteral("comment")).IsNull());
    contract->WriteViewItem(entry, true, {});
    const int drawn = contract->qryView->GetRowRecIDValue();
    EXPECT_TRUE(ViewValue(*contract, drawn, contract->qryView_comment).IsNull());
    EXPECT_EQ(ViewValue(*contract, drawn, contract->qryView_iteCode).ToString(), QStringLiteral("N-1"));
}

TEST(DocumentRules, DrawRestAndPercentLeaveLockedItems)
{
    std::unique_ptr<TdtmBDX_Pump> module = Load<TdtmBDX_Pump>(Sample(u"pump"_qs));
    // item 1 (100 m2, 30 and 50 drawn: a rest of 20) locked, the others open
    // (item 4's lock of the sample lifted)
    SetEveryRow(module->tblItem, module->tblItem_pumLock,
                [](int ARow) { return ARow == 0 ? Value(QStringLiteral("T")) : Value::Null(); });
    module->OpenView();
    const std::vector<int> ids = ViewRecIds(*module);
    ASSERT_EQ(ids.size(), 12u);
    std::vector<int> item(13, -1); // item n's RecID
    for (int n = 1; n <= 12; ++n)
        item[size_t(n)] = DrawdownItem(*module, n);
    ASSERT_EQ(item[1], ids[0]);
    const TPumpPeriodViewFields *period = module->ViewPeriodFields()->Find(7);
    ASSERT_TRUE(period);
    auto drawn = [&](int AItem) -> std::optional<double> {
        const Value q = ViewValue(*module, item[size_t(AItem)], period->qryView_pumQ);
        return q.IsNull() ? std::nullopt : std::optional<double>(q.ToDouble());
    };

    EXPECT_FALSE(module->CanDrawItem(item[1]));
    EXPECT_TRUE(module->CanDrawItem(item[4]));
    EXPECT_EQ(module->DrawRest(ids, 987654), 0); // a period the view does not have

    // the rest of each open item with one goes into period 7: items 2, 6, 7,
    // 8, 9, 11 and 12; item 1 is locked, items 3 (no quantity), 4, 5 and 10
    // (drawn whole) have none
    EXPECT_EQ(module->DrawRest(ids, 7), 7);
    const std::optional<double> none;
    const std::pair<int, std::optional<double>> afterRest[] = {
        {1, none},   {2, 8.0},      {3, none},   {4, none},  {5, none},     {6, 15.2},
        {7, 512.35}, {8, 830.0},    {9, 310.2},  {10, 36.5}, {11, 72.34},   {12, 48.2},
    };
    for (const auto &[n, expected] : afterRest) {
        SCOPED_TRACE(n);
        ASSERT_EQ(drawn(n).has_value(), expected.has_value());
        if (expected) {
            EXPECT_NEAR(*drawn(n), *expected, 1e-9);
        }
    }
    EXPECT_FALSE(ViewValue(*module, item[1], module->qryView_pumRestQ).IsNull()); // item 1 keeps its rest
    EXPECT_NEAR(ViewValue(*module, item[1], module->qryView_pumRestQ).ToDouble(), 20.0, 1e-9);
    // nothing left to draw: a second run changes nothing
    EXPECT_EQ(module->DrawRest(ids, 7), 0);

    // 25 % of each open item's quantity; item 3 has none, so both its
    // columns are cleared; locked item 1 keeps its empty period
    EXPECT_EQ(module->DrawPercent(ids, 7, 25), 11);
    const std::pair<int, std::optional<double>> afterPercent[] = {
        {1, none},      {2, 2.0},     {3, none},    {4, 80.0},   {5, 30.125},   {6, 8.8},
        {7, 128.0875},  {8, 207.5},   {9, 102.55},  {10, 9.125}, {11, 38.085},  {12, 12.05},
    };
    for (const auto &[n, expected] : afterPercent) {
        SCOPED_TRACE(n);
        const Value percent = ViewValue(*module, item[size_t(n)], period->qryView_pumPercent);
        ASSERT_EQ(drawn(n).has_value(), expected.has_value());
        if (expected) {
            EXPECT_NEAR(*drawn(n), *expected, 1e-9);
            EXPECT_DOUBLE_EQ(percent.ToDouble(), 25.0);
        } else {
            EXPECT_TRUE(percent.IsNull());
        }
    }
}

// The rules of drawn quantities: each result the exact decimal of what was
// typed or stored, without the noise of binary arithmetic, no digit of the
// quantity lost, "Dočerpat" never drawing more than the rest, and a rest that
// is zero or the noise of the doubles counting as none.
TEST(DocumentRules, DrawnQuantitiesAsTheirDecimals)
{
    enum TRule { Rest, WithRest, Percent };
    struct Case {
        const char *name;
        TRule rule;
        double a, b;     // Rest: quantity, drawn sum; WithRest: period quantity, rest; Percent: quantity, percent
        double expected; // exactly
    };
    const double noisySum = 1000000000000.1 + 234567890123.3; // 1234567890123.4 give or take the noise
    const Case cases[] = {
        {"rest of 45.2 after 30", Rest, 45.2, 30, 15.2},
        {"rest of 10.0004 after 10", Rest, 10.0004, 10, 0.0004},
        {"rest of 10.00009 after 10: the zero of the drawdown", Rest, 10.00009, 10, 0},
        {"rest of 10 after 10.00009: the zero of the drawdown", Rest, 10, 10.00009, 0},
        {"rest of 0.3 after 0.1 + 0.2", Rest, 0.3, 0.1 + 0.2, 0},
        {"rest of a large quantity drawn whole, the sum with noise", Rest, 1234567890123.4, noisySum, 0},
        {"rest of a large quantity after a part", Rest, 1234567890123.4, 1000000000000.1, 234567890123.3},
        {"rest of an overdrawn item", Rest, 8, 10.5, -2.5},
        {"nothing drawn: the rest is the quantity", Rest, 1.23456, 0, 1.23456},

        {"the whole of 1.23456", WithRest, 0, 1.23456, 1.23456},
        {"the whole of 10.0004", WithRest, 0, 10.0004, 10.0004},
        {"a rest of 4 to a quantity of 1", WithRest, 1, 4, 5},
        {"0.2 to 0.1", WithRest, 0.1, 0.2, 0.3},
        {"a negative rest takes back what is overdrawn", WithRest, 10, -2.5, 7.5},
        {"beyond 15 digits: down toward the quantity, never above the rest", WithRest, 0.6, 123456789012345,
         123456789012345},
        {"beyond 15 digits, a negative rest: up toward the quantity", WithRest, 0.6, -123456789012345,
         -123456789012344},

        {"33 % of 0.008", Percent, 0.008, 33, 0.00264},
        {"33 % of 8.15", Percent, 8.15, 33, 2.6895},
        {"10 % of 0.7", Percent, 0.7, 10, 0.07},
        {"25 % of 8", Percent, 8, 25, 2},
        {"100 % of 1.23456", Percent, 1.23456, 100, 1.23456},
        {"12.5 % of 10.0004", Percent, 10.0004, 12.5, 1.25005},
        {"a percentage of noise is taken to its 15 digits", Percent, 10, 100.0 / 3, 3.33333333333333},
        {"half away from zero at the 15th digit", Percent, 1.00000000000001, 50, 0.500000000000005},
        {"0 % of 8", Percent, 8, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const double got = c.rule == Rest       ? BDXQuantityRest(c.a, c.b)
                           : c.rule == WithRest ? BDXQuantityWithRest(c.a, c.b)
                                                : BDXQuantityPercent(c.a, c.b);
        EXPECT_EQ(Exact(got), Exact(c.expected));
        EXPECT_FALSE(std::signbit(got) && got == 0) << "a negative zero";
    }

    // the decimal of a double: its 15 significant digits
    EXPECT_EQ(TBDXQuantity::Of(45.2 - 30), TBDXQuantity::Of(15.2));
    EXPECT_EQ(TBDXQuantity::Of(15.2).Mantissa(), 152000000000000);
    EXPECT_EQ(TBDXQuantity::Of(15.2).Exponent(), -13);
    EXPECT_EQ(TBDXQuantity::Of(-0.0), TBDXQuantity());
    for (double v : {15.2, 1.23456, 0.00264, 2.6895, -7.5, 1e-300, 1.5e300, 123456789012345.0})
        EXPECT_EQ(Exact(TBDXQuantity::Of(v).ToDouble()), Exact(v)) << Exact(v);
}

// What "Dočerpat" and a percentage store in the view and the document is
// that exact decimal: 45.2 - 30 is stored as 15.2, not 15.200000000000003;
// 1.23456 as 1.23456 (not 1.235, more than the item holds); an item drawn
// whole has no rest left, and a rest of 0.0004 is drawn.
TEST(DocumentRules, DrawnQuantitiesAreStoredExactly)
{
    struct Case {
        const char *name;
        double q;        // the item's quantity
        double drawn;    // drawn before in period 2 (0: none)
        double percent;  // < 0: "Dočerpat" in period 4, else that percentage in period 4
        double stored;   // what period 4 then holds, exactly (0: nothing, the column empty)
        double rest;     // the rest left (0: none, the column empty)
    };
    const Case cases[] = {
        {"rest of 45.2 after 30", 45.2, 30, -1, 15.2, 0},
        {"rest of a quantity with five decimals", 1.23456, 0, -1, 1.23456, 0},
        {"rest of a quantity with four decimals", 10.0004, 0, -1, 10.0004, 0},
        {"a rest of 0.0004", 10.0004, 10, -1, 0.0004, 0},
        {"a rest of 0.00009 is none", 10.00009, 10, -1, 0, 0},
        {"rest of a large quantity", 1234567890123.4, 1000000000000.1, -1, 234567890123.3, 0},
        {"10 % of 0.7", 0.7, 0, 10, 0.07, 0.63},
        {"33 % of 8.15", 8.15, 0, 33, 2.6895, 5.4605},
        {"33 % of 0.008", 0.008, 0, 33, 0.00264, 0.00536},
        {"the rest after a percentage", 0.7, 0.07, -1, 0.63, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TdtmBDX_Pump> module = Load<TdtmBDX_Pump>(Sample(u"pump"_qs));
        ASSERT_TRUE(Find(module->tblItem, "iteID", 2));
        module->tblItem->Edit();
        module->tblItem_q->SetAsFloat(c.q);
        module->tblItem->Post();
        while (!module->tblPump->IsEmpty())
            module->tblPump->Delete();
        if (c.drawn != 0) {
            module->tblPump->Append();
            module->tblPump_perID->SetAsInteger(2);
            module->tblPump_q->SetAsFloat(c.drawn);
            module->tblPump->Post();
        }
        module->OpenView();
        ASSERT_TRUE(Find(module->qryView, "iteID", 2));
        const int recId = module->qryView->GetRowRecIDValue();
        const TPumpPeriodViewFields *period = module->ViewPeriodFields()->Find(4);
        ASSERT_NE(period, nullptr);

        const int changed = c.percent < 0 ? module->DrawRest({recId}, 4) : module->DrawPercent({recId}, 4, c.percent);
        EXPECT_EQ(changed, c.stored != 0 ? 1 : 0);
        const Value stored = ViewValue(*module, recId, period->qryView_pumQ);
        if (c.stored == 0)
            EXPECT_TRUE(stored.IsNull()) << Exact(stored.ToDouble());
        else
            EXPECT_EQ(Exact(stored.ToDouble()), Exact(c.stored));
        const Value rest = ViewValue(*module, recId, module->qryView_pumRestQ);
        if (c.rest == 0)
            EXPECT_TRUE(rest.IsNull()) << Exact(rest.ToDouble());
        else
            EXPECT_EQ(Exact(rest.ToDouble()), Exact(c.rest));
        if (c.percent < 0) {
            EXPECT_EQ(module->DrawRest({recId}, 4), 0); // nothing left to draw
        }

        module->ApplyViewChanges();
        ASSERT_TRUE(Find(module->tblItem, "iteID", 2));
        if (c.stored == 0) {
            EXPECT_FALSE(module->tblPump->Locate(u"perID"_qs, Value(4)));
            continue;
        }
        ASSERT_TRUE(module->tblPump->Locate(u"perID"_qs, Value(4)));
        EXPECT_EQ(Exact(module->tblPump_q->AsFloat()), Exact(c.stored));
    }
}

// Weight and rubbish each come from their own unit: an item whose unit weight
// (2.5) and unit rubbish (0.75) differ shows, in the offer and the drawdown,
// "Hmotnost" = quantity x 2.5 and "Suť" = quantity x 0.75, and each period of
// the drawdown the same of its drawn quantity.
TEST(DocumentRules, WeightAndRubbishEachFromItsOwnUnit)
{
    auto setUnits = [](TdtmBDX &AModule, const char *AKey, int AId, double AQ) {
        ASSERT_TRUE(Find(AModule.tblItem, AKey, AId));
        AModule.tblItem->Edit();
        AModule.tblItem_q->SetAsFloat(AQ);
        if (TDAField *proposal = AModule.tblItem->FindField(u"q2"_qs))
            proposal->Clear(); // the offer shows the quantity demanded
        AModule.tblItem->FieldByName(u"unitWeight"_qs)->SetAsFloat(2.5);
        AModule.tblItem->FieldByName(u"unitRubbish"_qs)->SetAsFloat(0.75);
        AModule.tblItem->Post();
    };
    auto viewNumber = [](TdtmBDX &AModule, const QString &AField) {
        return AModule.qryView->FieldByName(AField)->AsFloat();
    };

    // the offer's item 107, its quantity 40
    std::unique_ptr<TdtmBDX_Demand> offer = Load<TdtmBDX_Demand>(Sample(u"demand"_qs));
    setUnits(*offer, "dmdItemID", 107, 40);
    offer->OpenView();
    ASSERT_TRUE(Find(offer->qryView, "dmdItemID", 107));
    EXPECT_EQ(viewNumber(*offer, u"Weight"_qs), 100.0);
    EXPECT_EQ(viewNumber(*offer, u"Rubbish"_qs), 30.0);

    // the drawdown's item 2: quantity 8, 6 drawn in period 4 and 2 in period 7
    std::unique_ptr<TdtmBDX_Pump> pump = Load<TdtmBDX_Pump>(Sample(u"pump"_qs));
    setUnits(*pump, "iteID", 2, 8);
    while (!pump->tblPump->IsEmpty())
        pump->tblPump->Delete();
    for (const auto &[perID, q] : {std::pair(4, 6.0), std::pair(7, 2.0)}) {
        pump->tblPump->Append();
        pump->tblPump_perID->SetAsInteger(perID);
        pump->tblPump_q->SetAsFloat(q);
        pump->tblPump->Post();
    }
    pump->OpenView();
    ASSERT_TRUE(Find(pump->qryView, "iteID", 2));
    struct Case {
        const char *field;
        double expected;
    };
    const Case cases[] = {
        {"Weight", 20},   {"Rubbish", 6},     {"pumWeight_4", 15}, {"pumRubbish_4", 4.5},
        {"pumWeight_7", 5}, {"pumRubbish_7", 1.5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(viewNumber(*pump, QString::fromLatin1(c.field)), c.expected) << c.field;
    EXPECT_TRUE(pump->qryView->FieldByName(u"pumWeight_2"_qs)->IsNull());
    EXPECT_TRUE(pump->qryView->FieldByName(u"pumRubbish_2"_qs)->IsNull());
}

TEST(DocumentRules, PeriodsInTheContractsOrder)
{
    std::unique_ptr<TdtmBDX_Pump> module = Open<TdtmBDX_Pump>(Sample(u"pump"_qs));
    auto order = [&] {
        QList<int> ids;
        QStringList descrs;
        for (const TPumpPeriodViewFields *period : module->PeriodsInOrder()) {
            ids << period->perID;
            descrs << period->descr;
        }
        return std::make_pair(ids, descrs);
    };
    // the rows 2, 4, 7 carry the orders 3, 1, 2
    EXPECT_EQ(order().first, (QList<int>{4, 7, 2}));
    EXPECT_EQ(order().second, (QStringList{QStringLiteral("Fakturace únor 2024"), QStringLiteral("Fakturace březen 2024"),
                                           QStringLiteral("Fakturace leden 2024")}));
    // a period without an order comes first
    ASSERT_TRUE(Find(module->tblPeriod, "perID", Value(2)));
    module->tblPeriod->Edit();
    module->tblPeriod_perOrder->Clear();
    module->tblPeriod->Post();
    EXPECT_EQ(order().first, (QList<int>{2, 4, 7}));
    // periods of one order keep their rows' order
    SetEveryRow(module->tblPeriod, module->tblPeriod_perOrder, [](int) { return Value(5); });
    EXPECT_EQ(order().first, (QList<int>{2, 4, 7}));
    SetEveryRow(module->tblPeriod, module->tblPeriod_perOrder, [](int ARow) { return Value(ARow == 2 ? 1 : 5); });
    EXPECT_EQ(order().first, (QList<int>{7, 2, 4}));

    module->CloseView();
    EXPECT_TRUE(module->PeriodsInOrder().empty());
}

TEST(DocumentRules, NewRowKeysComeFromTheDocumentTable)
{
    std::unique_ptr<TdtmBDX_Demand> module = Load<TdtmBDX_Demand>(Sample(u"demand"_qs));
    // the sample's persons 1 (firm 1), 2 and 3 (firm 2); the table shows the
    // persons of its master's current firm
    TDADataTable *persons = module->tblPerson;
    TKnownGuids guids;

    // a cursor over the persons that shows none of them
    TJxDAMemDataTable clone;
    clone.CloneCursor(persons);
    clone.SetMasterSource(nullptr);
    clone.SetFilter(QStringLiteral("firID=-1"));
    clone.SetFiltered(true);
    if (!clone.Active())
        clone.Open();
    clone.Append();
    clone.FieldByName(QStringLiteral("firID"))->SetAsInteger(-1);
    module->FillNewRowKeys(&clone, persons);
    EXPECT_EQ(clone.FieldByName(QStringLiteral("psnID"))->AsLargeInt(), 4);
    EXPECT_EQ(clone.FieldByName(QStringLiteral("firID"))->AsInteger(), -1); // the caller's
    EXPECT_EQ(clone.FieldByName(QStringLiteral("psnGUID"))->AsString(), TKnownGuids::Guid(1));
    clone.Cancel();

    // a row of a table of its own, whose greatest psnID is 50: the key is
    // still the document's next one
    TJxDAMemDataTable own;
    for (const TDAField *field : persons->Fields()) {
        TDAField *copy = own.Fields().Add(field->Name(), field->DataType(), field->Size());
        copy->SetRequired(field->Required());
    }
    own.Open();
    own.Append();
    own.FieldByName(QStringLiteral("firID"))->SetAsInteger(2);
    own.FieldByName(QStringLiteral("psnID"))->SetAsInteger(50);
    own.FieldByName(QStringLiteral("psnGUID"))->SetAsString(QStringLiteral("{6A1B2C3D-0000-4000-8000-000000000050}"));
    own.Post();
    own.Append();
    own.FieldByName(QStringLiteral("firID"))->SetAsInteger(2);
    module->FillNewRowKeys(&own, persons);
    EXPECT_EQ(own.FieldByName(QStringLiteral("psnID"))->AsLargeInt(), 4);
    EXPECT_EQ(own.FieldByName(QStringLiteral("psnGUID"))->AsString(), TKnownGuids::Guid(2)); // a new one each time
    own.Cancel();
}

TEST(DocumentRules, SaveDocumentTakesBackTheChangeRecordOfAFailedWrite)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("offer.bdk"));
    std::unique_ptr<TdtmBDX_Demand> module = Open<TdtmBDX_Demand>(Sample(u"demand"_qs));
    const int changes = module->tblChange->RecordCount();
    module->qryView->First();
    module->qryView->Edit();
    module->qryView_unitPrice->SetAsFloat(123.5);
    module->qryView->Post();

    TBDXStreamer::SetCommitHookForTesting([](TFileReplacement &) { return false; });
    EXPECT_THROW(module->SaveDocument(file, true), Exception);
    TBDXStreamer::SetCommitHookForTesting({});
    EXPECT_EQ(module->tblChange->RecordCount(), changes);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(module->UnsavedChanges());

    module->SaveDocument(file, true);
    EXPECT_EQ(module->tblChange->RecordCount(), changes + 1);
    EXPECT_FALSE(module->UnsavedChanges());
    std::unique_ptr<TdtmBDX> saved = TBDXStreamer::ReadNewDocument(file);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->tblChange->RecordCount(), changes + 1);

    // without changes: the file is written as it is, no change record
    module->SaveDocument(file, false);
    EXPECT_EQ(module->tblChange->RecordCount(), changes + 1);
}

TEST(DocumentRules, OpenRoadReadsProbesAndLoads)
{
    QTemporaryDir dir;
    auto write = [&](const QString &AName, const QByteArray &ABytes) {
        QFile f(dir.filePath(AName));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ABytes);
        return f.fileName();
    };
    RegisterBDXDocumentClasses();
    struct Case {
        const char *name;
        QByteArray bytes;
        bool readable, document;
        TdtmBDX_Class loaded;
    };
    const Case cases[] = {
        {"demand", Sample(u"demand"_qs), true, true, TdtmBDX_Demand::StaticClass()},
        {"pump", Sample(u"pump"_qs), true, true, TdtmBDX_Pump::StaticClass()},
        {"no-document", Edge(u"no-document"_qs), true, false, nullptr},
        {"type-caps", Edge(u"type-caps"_qs), true, true, nullptr}, // no class registered for the type
        {"garbage", QByteArray("not a table stream at all"), false, false, nullptr},
        {"empty", QByteArray(), false, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TBDXProbe probe;
        std::unique_ptr<TdtmBDX> module =
            TBDXStreamer::ReadNewDocument(write(QString::fromLatin1(c.name) + QStringLiteral(".bdk"), c.bytes), probe);
        EXPECT_EQ(probe.Readable, c.readable);
        EXPECT_EQ(probe.Document, c.document);
        EXPECT_EQ(bool(probe.Failure), !c.readable);
        EXPECT_EQ(module ? module->ClassType() : nullptr, c.loaded);
        if (module) {
            EXPECT_GT(module->tblItem->RecordCount(), 0);
        }
    }
    TBDXProbe probe;
    EXPECT_FALSE(TBDXStreamer::ReadNewDocument(dir.filePath(QStringLiteral("missing.bdk")), probe));
    EXPECT_FALSE(probe.Readable);
    EXPECT_THROW(std::rethrow_exception(probe.Failure), EStreamError); // why: the file is missing
    // a folder is not read
    const QString folder = dir.filePath(QStringLiteral("folder.bdk"));
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_FALSE(TBDXStreamer::ReadNewDocument(folder, probe));
    EXPECT_FALSE(probe.Readable);
    // a document the registered class refuses: the load error passes on
    EXPECT_THROW(TBDXStreamer::ReadNewDocument(write(u"v8.bdk"_qs, Edge(u"version-8"_qs)), probe), Exception);
    EXPECT_TRUE(probe.Readable);
}

// The checks every opener makes: nothing to open is EBDXNoDocument, saying why;
// a document its class refuses is a load error of another kind.
TEST(DocumentRules, ReadDocumentFileSaysWhyNothingOpens)
{
    QTemporaryDir dir;
    RegisterBDXDocumentClasses();
    auto write = [&](const QString &AName, const QByteArray &ABytes) {
        const QString file = dir.filePath(AName);
        WriteFile(file, ABytes);
        return file;
    };
    EXPECT_EQ(TBDXStreamer::ReadDocumentFile(write(u"demand.bdk"_qs, Sample(u"demand"_qs)))->ClassType(),
              TdtmBDX_Demand::StaticClass());
    const QString folder = dir.filePath(QStringLiteral("folder.bdk"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString noDocument = write(u"no-document.bdk"_qs, Edge(u"no-document"_qs));
    const QString missing = dir.filePath(QStringLiteral("missing.bdk"));
    const std::pair<QString, QString> cases[] = {
        {noDocument, noDocument + QStringLiteral(": \rChyba při načítání BDK dokumentu.\r"
                                                 "vstupní data neodpovídají struktuře dokumentu BDK")},
        {write(u"type-caps.bdk"_qs, Edge(u"type-caps"_qs)), QStringLiteral("\"BD4.DEMAND\"")},
        {write(u"garbage.bdk"_qs, QByteArray("not a table stream at all")), QString()},
        {write(u"empty.bdk"_qs, QByteArray()), QStringLiteral("Stream may not me empty for Read mode.")},
        {folder, QStringLiteral("nelze otevřít: není to soubor.")},
        {missing, QStringLiteral("Soubor \"%1\" nelze otevřít").arg(missing)},
    };
    for (const auto &[file, why] : cases) {
        SCOPED_TRACE(file.toStdString());
        const QString &path = file;
        const QString message = MessageOf<EBDXNoDocument>([&] { TBDXStreamer::ReadDocumentFile(path); });
        EXPECT_FALSE(message.isEmpty());
        EXPECT_TRUE(message.contains(why)) << message.toStdString();
    }
    const QString tooNew = write(u"v8.bdk"_qs, Edge(u"version-8"_qs));
    try {
        TBDXStreamer::ReadDocumentFile(tooNew);
        ADD_FAILURE() << "a version-8 document was read";
    } catch (const EBDXNoDocument &e) {
        ADD_FAILURE() << "a document its class refuses counts as none: " << e.Message().toStdString();
    } catch (const EDAException &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("verze vstupních dat (8) je vyšší, než nejvyšší podporovaná (7)")))
            << e.Message().toStdString();
    }
}
