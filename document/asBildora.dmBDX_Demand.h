#pragma once
// TdtmBDX_Demand: the document module of a demand for an offer
// ("bd4.demand"). The items hang below the demand (BDX_DEMAND under
// BDX_VERSION); the view shows the bidder's proposed quantity (q2) in q
// beside the demanded one (qOrig), and writes inserts, updates and deletes
// back into the items.

#include "asBildora.dmBDX.h"

#define BDX_DEMAND_FIELD_REFERENCES(X)                                                                          \
    X(tblDemand_proID) X(tblDemand_verID) X(tblDemand_dmdID) X(tblDemand_dmdGUID) X(tblDemand_dmdGroupGUID)       \
    X(tblDemand_descr) X(tblDemand_comment) X(tblDemand_comment2) X(tblDemand_number) X(tblDemand_modifyType)     \
    X(tblDemand_dmdSourceType) X(tblDemand_placing) X(tblDemand_begDate) X(tblDemand_endDate)                     \
    X(tblDemand_closingDate) X(tblDemand_isPersonalized) X(tblDemand_expDmdGUID) X(tblDemand_genID)               \
    X(tblItem_dmdID) X(tblItem_dmdItemID) X(tblItem_comment2) X(tblItem_priceLock) X(tblItem_q2)                  \
    X(qryView_dmdID) X(qryView_dmdItemID) X(qryView_expItemGUID) X(qryView_impItemGUID) X(qryView_qOrig)          \
    X(qryView_comment2)

class TdtmBDX_Demand : public TdtmBDX {
    RTL_PUBLISHED(TdtmBDX_Demand, TdtmBDX, RTL_FIELD(tblDemand), RTL_FIELD(dtsDemand),
                  BDX_DEMAND_FIELD_REFERENCES(BDX_PUBLISH_FIELD_REFERENCE) RTL_FIELD(qryView_priceLock))

public:
    explicit TdtmBDX_Demand(QObject *AOwner = nullptr);

    static TdtmBDX_Class StaticClass();
    TdtmBDX_Class ClassType() const override { return StaticClass(); }
    static QString BDX_Type() { return QStringLiteral("bd4.demand"); }

    TJxDAMemDataTable *tblDemand = nullptr;
    TDADataSource *dtsDemand = nullptr;

    BDX_DEMAND_FIELD_REFERENCES(BDX_DECLARE_FIELD_REFERENCE)
    TDAField *qryView_priceLock = nullptr;

    // --- the offer's rules -----------------------------------------------------------
    // What the demand's modify type allows: items of the bidder's own (not
    // with 2 or 4) and changed quantities (not with 3 or 4).
    bool CanAppendItems() const;
    bool CanChangeQuantities() const;
    // The view's item of that RecID: its unit price may be edited (the item
    // is not price-locked); its quantity may be changed (the demand allows it
    // and the item is not price-locked).
    bool CanEditPrice(int ARecId) const;
    bool CanChangeQuantity(int ARecId) const;
    // Multiplies the unit price of each listed item that is not price-locked
    // by AFactor (a price not filled in counts as 0). Gives the number of
    // items changed.
    int ApplyPriceIndex(const std::vector<int> &ARecIds, double AFactor);
    // The view's item of that RecID is one of the bidder's own (it has an
    // impItemGUID); only such items can be edited and deleted as items, and
    // only their order can be changed.
    bool IsOwnItem(int ARecId) const;
    // The item's quantity in the view differs from the demanded one (qOrig;
    // a cleared quantity differs too). An item without a demanded quantity
    // (a new one of the bidder's own) has none to differ from.
    bool QuantityChanged(int ARecId) const;
    // Puts the demanded quantity back into the item's quantity where it
    // changed; gives whether it did.
    bool ResetQuantity(int ARecId);
    // The offer lacks the bidder's name, without which the client cannot
    // accept it (HasSupplierName).
    bool SupplierNameMissing() { return !HasSupplierName(); }

protected:
    TDAField *UserCommentField() const override { return qryView_comment2; }
    // A new item of the bidder's own: a new impItemGUID.
    void FillNewOwnItem() override;
    void AddViewRecord(TBDXViewRow &ARow) override;
    void ApplyRecordChange(TDADeltaChange *AChange) override;
    void SelectRootFields(std::vector<TDAField *> &AList) override;
    QStringList GetEditableViewFields() override;

private:
    void ApplyInsert(TDADeltaChange *AChange);
    void ApplyUpdate(TDADeltaChange *AChange);
    void ApplyDelete(TDADeltaChange *AChange);
};
