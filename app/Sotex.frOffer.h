#pragma once
// The offer frame: a bidder fills in an offer (document type "bd4.demand"):
// unit prices and, where the demand allows it, quantities; items of his own,
// edited and deleted; prices of marked items changed by an index;
// quantities returned to the demanded ones; the demand's card and the
// bidder's card.

#include "Sotex.frBase.h"

class TdtmBDX_Demand;
class TcxStyle;

class TfraOffer : public TfraBase {
    Q_OBJECT
    Q_CLASSINFO("JxClassName", "TfraOffer")
public:
    explicit TfraOffer(QWidget *AParent = nullptr);
    ~TfraOffer() override;

    TdtmBDX_Class ModuleClass() const override;
    void Initialize() override;
    void Finish() override;

    // The offer module of the open offer, or nullptr.
    TdtmBDX_Demand *Module() const;
    // What the open demand allows (false with none open).
    bool CanChangeQ() const;
    bool CanAppend() const;

    // --- components ------------------------------------------------------------------
    TcxGridColumn *grdViewcomment2 = nullptr;
    TcxGridColumn *grdViewPriceLock = nullptr;
    QAction *actOfferCard = nullptr;
    QAction *actOfferSupplier = nullptr;
    QAction *actNewItem = nullptr;
    QAction *actEditItem = nullptr;
    QAction *actDeleteItem = nullptr;
    QAction *actSetOrigQ = nullptr;
    QAction *actPriceIndex = nullptr;

    // --- handlers ----------------------------------------------------------------------
    void ActionListUpdate();
    void actOfferCardExecute();
    void actOfferSupplierExecute();
    void actNewItemExecute();
    void actEditItemExecute();
    void actDeleteItemExecute();
    void actSetOrigQExecute();
    void actPriceIndexExecute();
    void grdViewEditing(TcxCustomGridTableView *ASender, TcxGridColumn *AItem, bool &AAllow);
    void grdViewFocusedRecordChanged(TcxCustomGridTableView *ASender, int APrevRecord, int ARecord, bool ANewItem);
    void grdViewDblClick(QObject *ASender);
    void grdViewQStylesGetContentStyle(TcxCustomGridTableView *ASender, int ARecordIndex, TcxGridColumn *AItem,
                                       TcxStyle *&AStyle);
    void grdViewunitPriceStylesGetContentStyle(TcxCustomGridTableView *ASender, int ARecordIndex, TcxGridColumn *AItem,
                                               TcxStyle *&AStyle);
    // Asks for the bidder's name while it is empty (the save goes on without it on No).
    void CheckSupplierName();

protected:
    void DoOpenDocument(const QString &AFileName) override;
    void BeforeWrite() override;

private:
    // The RecID of the grid's record, -1 for none.
    int RecIdOf(int ARecordIndex) const;
    // The RecID of the focused row's item when it is one of the bidder's own
    // (a pending cell edit posted first), else -1.
    int FocusedOwnItem();
};
