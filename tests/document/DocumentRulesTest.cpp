// The document's own rules, without a window: what an offer's demand allows,
// price locks, the price index, drawing the rests and percentages of a
// drawdown, the keys of new rows, and the save transaction.

#include "DocumentTestUtil.h"

#include "RtlExceptions.h"
#include "jxDAClasses.h"
#include "uDAFields.h"

#include <QLocale>
#include <QSaveFile>
#include <QTemporaryDir>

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
    const Value lockedPrice = ViewValue(*module, ids[0], module->qryView_unitPrice);

    EXPECT_FALSE(module->CanEditPrice(ids[0]));
    EXPECT_FALSE(module->CanChangeQuantity(ids[0]));
    EXPECT_TRUE(module->CanEditPrice(ids[1]));
    EXPECT_TRUE(module->CanEditPrice(-1)); // no item: nothing locks it
    EXPECT_TRUE(module->CanEditPrice(999999));

    // a RecID no longer in the view is passed over
    const int changed = module->ApplyPriceIndex({ids[0], ids[1], ids[2], 999999}, 1.5);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(ViewValue(*module, ids[0], module->qryView_unitPrice), lockedPrice);
    EXPECT_DOUBLE_EQ(ViewValue(*module, ids[1], module->qryView_unitPrice).ToDouble(), 0.0);
    EXPECT_DOUBLE_EQ(ViewValue(*module, ids[2], module->qryView_unitPrice).ToDouble(), 150.0);
    EXPECT_EQ(module->qryView->State(), dsBrowse);
}

TEST(DocumentRules, DrawRestAndPercentLeaveLockedItems)
{
    std::unique_ptr<TdtmBDX_Pump> module = Load<TdtmBDX_Pump>(Sample(u"pump"_qs));
    SetEveryRow(module->tblItem, module->tblItem_pumLock,
                [](int ARow) { return ARow == 0 ? Value(QStringLiteral("T")) : Value::Null(); });
    module->OpenView();
    const std::vector<int> ids = ViewRecIds(*module);
    ASSERT_GE(ids.size(), 3u);
    ASSERT_TRUE(module->ViewPeriodFields() && !module->ViewPeriodFields()->IsEmpty());
    const int period = module->ViewPeriodFields()->Item(module->ViewPeriodFields()->Count() - 1).first;
    const TPumpPeriodViewFields *fields = module->ViewPeriodFields()->Find(period);

    EXPECT_FALSE(module->CanDrawItem(ids[0]));
    EXPECT_TRUE(module->CanDrawItem(ids[1]));
    EXPECT_EQ(module->DrawRest(ids, 987654), 0); // a period the view does not have

    std::vector<double> before, rests;
    for (int id : ids) {
        const Value q = ViewValue(*module, id, fields->qryView_pumQ);
        before.push_back(q.IsEmptyOrNull() ? 0.0 : q.ToDouble());
        const Value rest = ViewValue(*module, id, module->qryView_pumRestQ);
        rests.push_back(rest.IsEmptyOrNull() ? 0.0 : rest.ToDouble());
    }
    int expected = 0;
    for (size_t i = 1; i < ids.size(); ++i)
        expected += rests[i] != 0 ? 1 : 0;
    EXPECT_EQ(module->DrawRest(ids, period), expected);
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        const Value q = ViewValue(*module, ids[i], fields->qryView_pumQ);
        const double now = q.IsEmptyOrNull() ? 0.0 : q.ToDouble();
        EXPECT_NEAR(now, i == 0 ? before[i] : before[i] + rests[i], 1e-9);
        if (i > 0) {
            const Value rest = ViewValue(*module, ids[i], module->qryView_pumRestQ);
            EXPECT_NEAR(rest.IsEmptyOrNull() ? 0.0 : rest.ToDouble(), 0.0, 1e-9);
        }
    }
    // nothing left to draw: a second run changes nothing
    EXPECT_EQ(module->DrawRest(ids, period), 0);

    EXPECT_EQ(module->DrawPercent(ids, period, 25), int(ids.size()) - 1);
    EXPECT_DOUBLE_EQ(ViewValue(*module, ids[1], fields->qryView_pumPercent).ToDouble(), 25.0);
    EXPECT_NE(ViewValue(*module, ids[0], fields->qryView_pumPercent), Value(25.0));
}

// What "Dočerpat" and a percentage store is a quantity in its own decimals
// (3): 45.2 - 30 is stored as 15.2, not 15.200000000000003, and an item
// drawn whole has no rest left, not even one below the quantity's decimals.
TEST(DocumentRules, DrawnQuantitiesKeepTheQuantityDecimals)
{
    struct Case {
        const char *name;
        double q;        // the item's quantity
        double drawn;    // drawn before in period 2 (0: none)
        double percent;  // < 0: "Dočerpat" in period 4, else that percentage in period 4
        double stored;   // what period 4 then holds, exactly
        double rest;     // the rest left (0: none, the column empty)
    };
    const Case cases[] = {
        {"rest of 45.2 after 30", 45.2, 30, -1, 15.2, 0},
        {"rest of a quantity with four decimals", 10.0004, 0, -1, 10.0, 0},
        {"10 % of 0.7", 0.7, 0, 10, 0.07, 0.63},
        {"33 % of 8.15, half away from zero", 8.15, 0, 33, 2.69, 5.46},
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
        EXPECT_EQ(changed, 1);
        EXPECT_EQ(Exact(ViewValue(*module, recId, period->qryView_pumQ).ToDouble()), Exact(c.stored));
        const Value rest = ViewValue(*module, recId, module->qryView_pumRestQ);
        if (c.rest == 0)
            EXPECT_TRUE(rest.IsNull()) << Exact(rest.ToDouble());
        else
            EXPECT_EQ(Exact(rest.ToDouble()), Exact(c.rest));
        if (c.percent < 0)
            EXPECT_EQ(module->DrawRest({recId}, 4), 0); // nothing left to draw

        module->ApplyViewChanges();
        ASSERT_TRUE(Find(module->tblItem, "iteID", 2));
        ASSERT_TRUE(module->tblPump->Locate(u"perID"_qs, Value(4)));
        EXPECT_EQ(Exact(module->tblPump_q->AsFloat()), Exact(c.stored));
    }
}

TEST(DocumentRules, NewRowKeysThroughAFilteredClone)
{
    std::unique_ptr<TdtmBDX_Demand> module = Load<TdtmBDX_Demand>(Sample(u"demand"_qs));
    TDADataTable *persons = module->tblPerson;
    const qint64 greatest = GetMaxFieldValue(persons, QStringLiteral("psnID"));
    ASSERT_GT(persons->RecordCount(), 0);

    // a cursor that shows no person at all: the new key still comes from the table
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
    EXPECT_EQ(clone.FieldByName(QStringLiteral("psnID"))->AsLargeInt(), greatest + 1);
    EXPECT_EQ(clone.FieldByName(QStringLiteral("firID"))->AsInteger(), -1); // the caller's
    const QString guid = clone.FieldByName(QStringLiteral("psnGUID"))->AsString();
    EXPECT_FALSE(guid.isEmpty());
    clone.Cancel();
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

    TBDXStreamer::SetCommitHookForTesting([](QSaveFile &) { return false; });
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
        if (module)
            EXPECT_GT(module->tblItem->RecordCount(), 0);
    }
    TBDXProbe probe;
    EXPECT_FALSE(TBDXStreamer::ReadNewDocument(dir.filePath(QStringLiteral("missing.bdk")), probe));
    EXPECT_FALSE(probe.Readable);
    EXPECT_THROW(std::rethrow_exception(probe.Failure), EStreamError); // why: the file is missing
    // a document the registered class refuses: the load error passes on
    EXPECT_THROW(TBDXStreamer::ReadNewDocument(write(u"v8.bdk"_qs, Edge(u"version-8"_qs)), probe), Exception);
    EXPECT_TRUE(probe.Readable);
}
