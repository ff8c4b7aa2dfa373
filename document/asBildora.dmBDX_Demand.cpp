// TdtmBDX_Demand, the offer's document module: the proposed quantity in the
// view and the write-back of inserted, changed and deleted items.

#include "asBildora.dmBDX_Demand.h"

#include "RtlScope.h"

TdtmBDX_Demand::TdtmBDX_Demand(QObject *AOwner) : TdtmBDX(AOwner, BDXDemandTables)
{
    setObjectName(QStringLiteral("dtmBDX_Demand"));
    BindModule();
}

TdtmBDX_Class TdtmBDX_Demand::StaticClass()
{
    // Built once at the first call and kept for the program's life, so the returned pointer stays
    // valid.
    static const TdtmBDXClassInfo info = TdtmBDXClassInfo::Of<TdtmBDX_Demand>("TdtmBDX_Demand", TdtmBDX::StaticClass());
    return &info;
}

void TdtmBDX_Demand::SelectRootFields(std::vector<TDAField *> &AList)
{
    TdtmBDX::SelectRootFields(AList);
    // The proposed quantity gets no column of its own: AddViewRecord shows it in the q column, and
    // ApplyUpdate writes that column back to q2.
    std::erase(AList, tblItem_q2);
}

QStringList TdtmBDX_Demand::GetEditableViewFields()
{
    return TdtmBDX::GetEditableViewFields()
           << tblItem_comment2->Name() << tblItem_iteOrder->Name() << tblItem_priceLock->Name();
}

// The base row comes first because q may then be replaced. With q 10 and q2 12 the view shows
// qOrig 10 and q 12; with q2 null, or equal to q, it keeps q 10.
void TdtmBDX_Demand::AddViewRecord(TBDXViewRow &ARow)
{
    TdtmBDX::AddViewRecord(ARow);
    const double q = tblItem_q->AsFloat(); // a null quantity reads 0
    ARow.Set(qryView_qOrig, q);
    if (!tblItem_q2->IsNull() && !BDXIsZero(tblItem_q2->AsFloat() - q))
        ARow.Set(qryView_q, tblItem_q2->AsVariant());
}

// Each branch sets csResolved itself. An update or deletion whose item is not found returns
// without it, and ApplyViewChanges reports the change.
void TdtmBDX_Demand::ApplyRecordChange(TDADeltaChange *AChange)
{
    switch (AChange->ChangeType()) {
    case ctInsert:
        ApplyInsert(AChange);
        break;
    case ctUpdate:
        ApplyUpdate(AChange);
        break;
    case ctDelete:
        ApplyDelete(AChange);
        break;
    }
}

void TdtmBDX_Demand::ApplyInsert(TDADeltaChange *AChange)
{
    // The item: its dmdID from the current demand through the link.
    AppendRow(tblItem, [&] {
        // Null view fields are skipped, leaving whatever the new row already holds. Here the
        // quantity goes into q itself, not into q2 as in ApplyUpdate.
        for (const auto &[name, field] : *RootViewFields())
            if (!field->IsNull())
                field->TagAs<TDAField>()->SetAsVariant(field->AsVariant());
        // These assignments follow the copy so that they override key values taken over from the
        // view row.
        tblItem_dmdItemID->SetAsLargeInt(NextFieldValue(tblItem, QStringLiteral("DMDITEMID")));
        tblItem_expItemGUID->Clear();
        tblItem_impItemGuid->SetAsString(BDXNewGuidText());
        tblItem_catID->SetAsInteger(-1);
    });

    // Its classification rows: their iteID follows the item's dmdItemID.
    {
        // Nothing of a failed insert stays behind, so a retry starts clean.
        const TScopeFailure undo([&] {
            // The classification rows go while their item is still the current one.
            DeleteDetailRows(tblItemHsc);
            tblItem->Delete();
        });
        for (const auto &[id, field] : *ViewHSCFields()) {
            const int hscID = id;
            const QString text = field->AsString();
            // An empty classification text creates no row.
            if (text.isEmpty())
                continue;
            AppendRow(tblItemHsc, [&] {
                tblItemHsc_hscID->SetAsInteger(hscID);
                tblItemHsc_hsc->SetAsString(text);
            });
        }
    }
    // Set before the view row is rewritten: should that step fail, the item already exists and a
    // retry must not insert it again.
    AChange->SetStatus(csResolved);

    // The view row learns its item's keys, so that its later edits and its
    // deletion find the item.
    WriteViewRowSilently({{qryView_dmdID, tblItem_dmdID->AsVariant()},
                          {qryView_dmdItemID, tblItem_dmdItemID->AsVariant()},
                          {qryView_impItemGUID, tblItem_impItemGuid->AsVariant()},
                          {qryView_expItemGUID, tblItem_expItemGUID->AsVariant()},
                          {qryView_catID, tblItem_catID->AsVariant()}});
}

void TdtmBDX_Demand::ApplyUpdate(TDADeltaChange *AChange)
{
    // Leaves the change unresolved when the item is missing.
    if (!LocateViewItem())
        return;
    {
        const TDAEditGuard edit(*tblItem);
        for (const auto &[name, field] : *RootViewFields()) {
            if (!AChange->IsFieldChanged(name))
                continue;
            // Edit mode starts at the first changed field, so an item without any stays untouched.
            if (!tblItem->Editing())
                tblItem->Edit();
            // The bidder's quantity is his proposal; the demanded one stays.
            if (field == qryView_q)
                tblItem_q2->SetAsFloat(field->AsFloat());
            else
                field->TagAs<TDAField>()->SetAsVariant(field->AsVariant());
        }
        DataTableCheckBrowseMode(tblItem);
    }
    AChange->SetStatus(csResolved);
}

void TdtmBDX_Demand::ApplyDelete(TDADeltaChange *AChange)
{
    // Uses the logged old keys, as the view row is gone.
    if (!LocateDeltaItem(AChange))
        return;
    DeleteDetailRows(tblItemHsc);
    tblItem->Delete();
    AChange->SetStatus(csResolved);
}

// ---------------------------------------------------------------------------
// The offer's rules

namespace {

// The demand's modify type: 2 keeps the items to the demanded ones, 3 keeps
// the quantities, 4 both; anything else allows both.
int ModifyType(const TDAField *AField)
{
    // A missing field or a null value counts as 0, which allows both new items and changed
    // quantities.
    const Value value = AField ? AField->AsVariant() : Value();
    return value.IsNull() ? 0 : int(value.ToInt64());
}

} // namespace

bool TdtmBDX_Demand::CanAppendItems() const
{
    const int type = ModifyType(tblDemand_modifyType);
    return type != 2 && type != 4;
}

bool TdtmBDX_Demand::CanChangeQuantities() const
{
    const int type = ModifyType(tblDemand_modifyType);
    return type != 3 && type != 4;
}

bool TdtmBDX_Demand::CanEditPrice(int ARecId) const
{
    return !IsLockValue(ViewItemValue(ARecId, qryView_priceLock));
}

// The demand must allow quantity changes, and the item itself must not be price-locked.
bool TdtmBDX_Demand::CanChangeQuantity(int ARecId) const
{
    return CanChangeQuantities() && CanEditPrice(ARecId);
}

// Multiplies the unit prices of the given rows: factor 1.1 turns 200 into 220. Locked rows are
// skipped before Edit is called. A null price counts as 0 and is stored as 0.
int TdtmBDX_Demand::ApplyPriceIndex(const std::vector<int> &ARecIds, double AFactor)
{
    TDAField *price = qryView_unitPrice;
    return EditViewItems(ARecIds, [&] {
        if (qryView_priceLock && IsLockValue(qryView_priceLock->AsVariant()))
            return false;
        const double present = price->IsNull() ? 0.0 : price->AsFloat();
        qryView->Edit();
        price->SetAsFloat(AFactor * present);
        return true;
    });
}

// The mark of an own item is a filled impItemGUID, which FillNewOwnItem and ApplyInsert set.
bool TdtmBDX_Demand::IsOwnItem(int ARecId) const
{
    return !ViewItemValue(ARecId, qryView_impItemGUID).IsEmptyOrNull();
}

// Without a demanded quantity there is nothing to compare, so the answer is false. A cleared q
// counts as changed, and the comparison is exact, with no tolerance.
bool TdtmBDX_Demand::QuantityChanged(int ARecId) const
{
    const Value demanded = ViewItemValue(ARecId, qryView_qOrig);
    if (demanded.IsEmptyOrNull())
        return false;
    const Value q = ViewItemValue(ARecId, qryView_q);
    return q.IsEmptyOrNull() || q.ToDouble() != demanded.ToDouble();
}

// Puts the demanded quantity back into q: demanded 10 and proposed 12 become 10. The write-back
// then stores 10 in q2, which AddViewRecord treats as no difference.
bool TdtmBDX_Demand::ResetQuantity(int ARecId)
{
    if (!QuantityChanged(ARecId))
        return false;
    return EditViewItems({ARecId}, [this] {
               qryView->Edit();
               qryView_q->SetAsVariant(qryView_qOrig->AsVariant());
               return true;
           }) > 0;
}

void TdtmBDX_Demand::FillNewOwnItem()
{
    // Makes IsOwnItem true before the row is written. ApplyInsert later generates another GUID for
    // the item and copies that one back into the view.
    if (qryView_impItemGUID)
        qryView_impItemGUID->SetAsString(BDXNewGuidText());
}
