/*
 * Checks what the flat views of the demand and drawdown documents share: how columns are built and
 * rebuilt, which can be edited, and how edits return to the document. Posted edits are merged in
 * the view's change log, and ApplyViewChanges writes them to tblItem and tblItemHsc. What was
 * written leaves the log; what was not stays there for another run, and the call raises an
 * exception. The tests therefore look at the log and the tables after each run.
 */
#include "DocumentTestUtil.h"

#include "RtlExceptions.h"

using namespace doctest;

namespace {

QStringList FieldNames(TDADataTable *ATable)
{
    QStringList names;
    for (const TDAField *field : ATable->Fields())
        names << field->Name();
    return names;
}

bool HasItem(TdtmBDX &AModule, int ADmdItemID)
{
    // A successful search also makes the item the current row of tblItem. The tests rely on this
    // when they read tblItem_unitPrice or delete a row right after the call.
    return Find(AModule.tblItem, "dmdItemID", ADmdItemID);
}

// Raises from a table event while armed.
struct TFailingHandler {
    // Clearing the flag lets the retry pass while the handler is still attached.
    bool Armed = true;
    void Run(TDADataTable *)
    {
        if (Armed)
            throw Exception(u"Zápis selhal."_qs);
    }
};

TEST(FlatView, StructureAndEditableFields)
{
    std::unique_ptr<TdtmBDX_Demand> module = Open<TdtmBDX_Demand>(Sample(u"demand"_qs));
    TDADataTable *view = module->qryView;
    // The view's own fields come first, then the fields of tblItem in table order, then one column
    // per level. The item field q2 gets no column.
    QStringList expected = {u"qOrig"_qs, u"Price"_qs, u"Weight"_qs, u"Rubbish"_qs};
    for (const TDAField *field : module->tblItem->Fields())
        if (field->Name() != u"q2"_qs)
            expected << field->Name();
    expected << u"HSC_1"_qs << u"HSC_2"_qs << u"HSC_3"_qs; // in BDX_HSCDEF row order
    EXPECT_EQ(FieldNames(view), expected);
    EXPECT_EQ(module->ViewKeyFieldNames(), u"dmdID;dmdItemID"_qs);

    for (const TDAField *field : view->Fields()) {
        SCOPED_TRACE(field->Name().toStdString());
        const bool editable = QStringList{u"q"_qs, u"unitPrice"_qs, u"comment2"_qs, u"iteOrder"_qs, u"priceLock"_qs}
                                  .contains(field->Name());
        EXPECT_EQ(field->ReadOnly(), !editable);
        EXPECT_EQ(module->EditableViewFields()->ContainsKey(field->Name()), editable);
        // What a tag holds depends on the kind of column: a fixed mark for a design field, the
        // level number for a level column (HSC_3 holds 3), and for the others a pointer to the
        // tblItem field. The kind has to be known before the tag is read as a pointer.
        if (module->DesignViewFields()->ContainsKey(field->Name())) {
            EXPECT_EQ(field->Tag(), TdtmBDX::DesignFieldTag);
        } else if (field->Name().startsWith(u"HSC_"_qs)) {
            EXPECT_EQ(field->Tag(), field->Name().mid(4).toInt());
            EXPECT_EQ(module->ViewHSCFields()->Find(int(field->Tag())), field);
        } else {
            EXPECT_EQ(field->TagAs<TDAField>(), module->tblItem->FindField(field->Name()));
            EXPECT_EQ(module->RootViewFields()->Find(field->Name()), field);
        }
    }
    EXPECT_EQ(F(view, "HSC_3")->DisplayLabel(), u"Stavební objekt"_qs);
    EXPECT_EQ(F(view, "q")->DisplayLabel(), u"Výměra"_qs);

    std::unique_ptr<TdtmBDX_Pump> pump = Open<TdtmBDX_Pump>(Sample(u"pump"_qs));
    // The key depends on the kind of document: three fields here, two in the demand document.
    EXPECT_EQ(pump->ViewKeyFieldNames(), u"proID;verID;iteID"_qs);
}

TEST(FlatView, RebuildKeepsColumnsAndRebindsReferences)
{
    std::unique_ptr<TdtmBDX_Pump> module = Open<TdtmBDX_Pump>(Sample(u"pump"_qs));
    const QStringList names = FieldNames(module->qryView);
    TDAField *price = module->qryView_Price;
    // Closing removes the generated columns and keeps the design ones. References to generated
    // columns become null, so a pointer to one must not be kept across a close.
    module->CloseView();
    EXPECT_EQ(FieldNames(module->qryView),
              (QStringList{u"Price"_qs, u"Weight"_qs, u"Rubbish"_qs, u"pumSumQ"_qs, u"pumSumQPercent"_qs,
                           u"pumSumPrice"_qs, u"pumRestQ"_qs, u"pumRestPrice"_qs}));
    EXPECT_EQ(module->qryView_q, nullptr);
    EXPECT_EQ(module->ViewPeriodFields(), nullptr);
    module->OpenView();
    // Opening a view that is already open must not add its columns a second time.
    module->OpenView();
    EXPECT_EQ(FieldNames(module->qryView), names);
    // A design field stays the same object through the rebuild, whereas q and unitPrice have to be
    // bound to the new columns.
    EXPECT_EQ(module->qryView_Price, price);
    EXPECT_EQ(module->qryView_q, module->qryView->FieldByName(u"q"_qs));
    EXPECT_EQ(module->qryView_unitPrice, module->qryView->FieldByName(u"unitPrice"_qs));
    ASSERT_TRUE(Find(module->qryView, "iteID", 1));
    EXPECT_DOUBLE_EQ(module->qryView_Price->AsFloat(), 200);
}

TEST(FlatView, CalculatedValuesRightAfterOpen)
{
    std::unique_ptr<TdtmBDX_Demand> module = Open<TdtmBDX_Demand>(Sample(u"demand"_qs));
    TDADataTable *view = module->qryView;
    int priced = 0;
    for (view->First(); !view->Eof(); view->Next()) {
        SCOPED_TRACE(module->qryView_dmdItemID->AsInteger());
        const TDAField *q = module->qryView_q, *unitPrice = module->qryView_unitPrice;
        // A missing factor makes the product null and not 0, so an item without a price can be
        // told from one that costs nothing.
        if (q->IsNull() || unitPrice->IsNull()) {
            EXPECT_TRUE(module->qryView_Price->IsNull());
        } else {
            EXPECT_DOUBLE_EQ(module->qryView_Price->AsFloat(), q->AsFloat() * unitPrice->AsFloat());
            ++priced;
        }
        if (module->qryView_unitWeight->IsNull() || q->IsNull()) {
            EXPECT_TRUE(module->qryView_Weight->IsNull());
        } else {
            EXPECT_DOUBLE_EQ(module->qryView_Weight->AsFloat(), q->AsFloat() * module->qryView_unitWeight->AsFloat());
        }
    }
    // Without this check the test would also pass on a sample in which no row has both a quantity
    // and a unit price.
    EXPECT_GT(priced, 0);
}

TEST(FlatView, DocumentWithoutLevelsHasNoClassificationColumns)
{
    TBdkGenOptions options;
    options.Levels = 0;
    std::unique_ptr<TdtmBDX_Demand> module = Open<TdtmBDX_Demand>(BdkGenerate(options));
    EXPECT_TRUE(module->ViewHSCFields()->IsEmpty());
    for (const QString &name : FieldNames(module->qryView))
        EXPECT_FALSE(name.startsWith(u"HSC_"_qs)) << name.toStdString();
    // The items themselves must still be listed when there are no levels.
    EXPECT_FALSE(module->qryView->IsEmpty());
}

TEST(FlatView, LogCoalescingSeenThroughTheWriteBack)
{
    const QByteArray sample = Sample(u"demand"_qs);

    // Two edits: one update with the last value.
    {
        std::unique_ptr<TdtmBDX_Demand> module = Open<TdtmBDX_Demand>(sample);
        ASSERT_TRUE(Find(module->qryView, "dmdItemID", 112));
        for (double price : {1.0, 2.0}) {
            module->qryView->Edit();
            module->qryView_unitPrice->SetAsFloat(price);
            module->qryView->Post();
        }
        // The log holds one change for the row, not one for each Post.
        EXPECT_EQ(module->qryView->GetDelta()->Count(), 1);
        module->ApplyViewChanges();
        ASSERT_TRUE(HasItem(*module, 112));
        EXPECT_DOUBLE_EQ(module->tblItem_unitPrice->AsFloat(), 2.0);
        EXPECT_EQ(module->qryView->GetDelta()->Count(), 0);
    }
    // Insert and edit: one insert with the edited values.
    {
        std::unique_ptr<TdtmBDX_Demand> module = Open<TdtmBDX_Demand>(sample);
        module->qryView->Append();
        module->qryView_descr->SetAsString(u"Nová položka"_qs);
        module->qryView_q->SetAsFloat(1);
        module->qryView->Post();
        module->qryView->Edit();
        module->qryView_q->SetAsFloat(3);
        module->qryView->Post();
        EXPECT_EQ(module->qryView->GetDelta()->Count(), 1);
        module->ApplyViewChanges();
        // No dmdItemID is typed: the new item gets 121. Had the insert and the edit been written
        // as two inserts, there would also be an item 122.
        ASSERT_TRUE(HasItem(*module, 121));
        EXPECT_DOUBLE_EQ(module->tblItem_q->AsFloat(), 3.0);
        EXPECT_FALSE(HasItem(*module, 122));
    }
    // Insert and delete: nothing.
    {
        std::unique_ptr<TdtmBDX_Demand> module = Open<TdtmBDX_Demand>(sample);
        module->qryView->Append();
        module->qryView_descr->SetAsString(u"Pokus"_qs);
        module->qryView->Post();
        // The row just posted is still the current one, so this deletes the new row and the log
        // ends up empty.
        module->qryView->Delete();
        EXPECT_EQ(module->qryView->GetDelta()->Count(), 0);
        module->ApplyViewChanges();
        EXPECT_FALSE(HasItem(*module, 121));
        EXPECT_FALSE(module->UnsavedChanges());
    }
    // Update and delete: the delete finds the item by its original keys.
    {
        std::unique_ptr<TdtmBDX_Demand> module = Open<TdtmBDX_Demand>(sample);
        ASSERT_TRUE(Find(module->qryView, "dmdItemID", 115));
        module->qryView->Edit();
        // The view now shows 999, but the document still knows the item as 115. Looking it up by
        // the current key would miss it and leave it in the document.
        module->qryView_dmdItemID->SetAsInteger(999);
        module->qryView_unitPrice->SetAsFloat(5);
        module->qryView->Post();
        module->qryView->Delete();
        ASSERT_EQ(module->qryView->GetDelta()->Count(), 1);
        EXPECT_EQ(module->qryView->GetDelta()->Changes(0)->ChangeType(), ctDelete);
        module->ApplyViewChanges();
        EXPECT_FALSE(HasItem(*module, 115));
        EXPECT_FALSE(HasItem(*module, 999));
        // A neighbouring item shows that just the intended one was deleted.
        EXPECT_TRUE(HasItem(*module, 114));
    }
}

TEST(FlatView, EmptyLogChangesNothing)
{
    std::unique_ptr<TdtmBDX_Pump> module = Open<TdtmBDX_Pump>(Sample(u"pump"_qs));
    module->ApplyViewChanges();
    EXPECT_FALSE(module->UnsavedChanges());
    EXPECT_FALSE(module->Modified());
    // Applying an empty log must leave the document so untouched that saving it gives back the
    // loaded bytes exactly.
    EXPECT_EQ(Save(*module), Sample(u"pump"_qs));
}

TEST(FlatView, UnwritableChangesStayInTheLog)
{
    std::unique_ptr<TdtmBDX_Demand> module = Open<TdtmBDX_Demand>(Sample(u"demand"_qs));
    for (int id : {110, 111}) {
        ASSERT_TRUE(Find(module->qryView, "dmdItemID", id));
        module->qryView->Edit();
        // The item's own number serves as its price, so a value found later tells which change it
        // came from.
        module->qryView_unitPrice->SetAsFloat(id);
        module->qryView->Post();
    }
    // The item of one change goes away behind the view.
    ASSERT_TRUE(HasItem(*module, 111));
    // HasItem has just made 111 the current row of tblItem, so this removes that item while its
    // change is still in the view's log.
    module->tblItem->Delete();

    const QString expected = u"Některé změny položek (1) nelze zapsat do dokumentu. Dokument nebyl uložen."_qs;
    EXPECT_EQ(MessageOf<Exception>([&] { module->ApplyViewChanges(); }), expected);
    // The exception does not undo the rest: the change of 110 is in the document and out of the
    // log, and the one of 111 is still pending with its new value.
    ASSERT_TRUE(HasItem(*module, 110));
    EXPECT_DOUBLE_EQ(module->tblItem_unitPrice->AsFloat(), 110);
    IDADelta *delta = module->qryView->GetDelta();
    ASSERT_EQ(delta->Count(), 1);
    EXPECT_EQ(delta->Changes(0)->Status(), csPending);
    EXPECT_DOUBLE_EQ(delta->Changes(0)->NewValueByName(u"unitPrice"_qs).ToDouble(), 111);

    // A second run writes nothing twice and still refuses.
    module->tblItem->Edit();
    // The price of 110 is set to 1 directly in the document. If the second run wrote the first
    // change again, it would be back at 110.
    module->tblItem_unitPrice->SetAsFloat(1);
    module->tblItem->Post();
    EXPECT_EQ(MessageOf<Exception>([&] { module->ApplyViewChanges(); }), expected);
    ASSERT_TRUE(HasItem(*module, 110));
    EXPECT_DOUBLE_EQ(module->tblItem_unitPrice->AsFloat(), 1);
}

TEST(FlatView, DeletingEveryRowDeletesEveryItem)
{
    std::unique_ptr<TdtmBDX_Demand> module = Open<TdtmBDX_Demand>(Sample(u"demand"_qs));
    while (!module->qryView->IsEmpty())
        module->qryView->Delete();
    module->ApplyViewChanges();
    EXPECT_TRUE(module->tblItem->IsEmpty());
    // The level rows have to go together with their items, or they would refer to items that no
    // longer exist.
    EXPECT_TRUE(AllRows(module->tblItemHsc).isEmpty());
    EXPECT_EQ(module->qryView->GetDelta()->Count(), 0);
}

TEST(FlatView, FailedInsertLeavesNothingAndTheRetryWritesOnce)
{
    std::unique_ptr<TdtmBDX_Demand> module = Open<TdtmBDX_Demand>(Sample(u"demand"_qs));
    TFailingHandler failing;
    // Just the posting of a tblItemHsc row raises, so the new item with its two level values
    // fails, while a plain price change can be written. The token is needed to detach the handler
    // later.
    const int token = module->tblItemHsc->BeforePost().Attach(TDADataTableNotifyEvent(&failing, &TFailingHandler::Run));

    module->qryView->Append();
    module->qryView_descr->SetAsString(u"Nová položka"_qs);
    module->qryView_q->SetAsFloat(5);
    F(module->qryView, "HSC_3")->SetAsString(u"SO 01"_qs);
    F(module->qryView, "HSC_1")->SetAsString(u"003"_qs);
    module->qryView->Post();
    ASSERT_TRUE(Find(module->qryView, "dmdItemID", 113));
    module->qryView->Edit();
    module->qryView_unitPrice->SetAsFloat(300);
    module->qryView->Post();

    // Taken before the first run, so that level rows left behind by the failed insert would show
    // as a difference.
    const QList<QStringList> hscRows = AllRows(module->tblItemHsc);
    EXPECT_EQ(MessageOf<Exception>([&] { module->ApplyViewChanges(); }), u"Zápis selhal."_qs);
    EXPECT_FALSE(HasItem(*module, 121));
    EXPECT_EQ(AllRows(module->tblItemHsc), hscRows);
    // The price change of 113 is written and leaves the log although the call raises, so the
    // insert is all that is left to retry.
    ASSERT_TRUE(HasItem(*module, 113));
    EXPECT_DOUBLE_EQ(module->tblItem_unitPrice->AsFloat(), 300);
    ASSERT_EQ(module->qryView->GetDelta()->Count(), 1);
    EXPECT_EQ(module->qryView->GetDelta()->Changes(0)->ChangeType(), ctInsert);

    failing.Armed = false;
    module->ApplyViewChanges();
    module->tblItemHsc->BeforePost().Detach(token);
    ASSERT_TRUE(HasItem(*module, 121));
    // The retry uses 121, so the failed run did not use up the number, and the absence of 122
    // shows that the item was written once.
    EXPECT_FALSE(HasItem(*module, 122));
    QStringList newRows;
    for (const QStringList &row : AllRows(module->tblItemHsc))
        if (row[0] == u"121"_qs)
            newRows << row.join(u' ');
    // Level 1 comes before level 3 although HSC_3 was filled in first. Text values are in quotes
    // because the rows are in dump form.
    EXPECT_EQ(newRows, (QStringList{u"121 1 \"003\""_qs, u"121 3 \"SO 01\""_qs}));
    EXPECT_EQ(module->qryView->GetDelta()->Count(), 0);
}

} // namespace
