#pragma once
// The offer's card: what the demand asks for, the investor and the
// comments of the investor and the bidder. Only the bidder's comment can be
// changed; OK writes it back into the document.

#include "RtlComponent.h"
#include "Sotex.fm2btnBase.h"

class QTabWidget;
class TDADataSource;
class TJxDAMemDataTable;
class TcxGrid;
class TcxGridDBLayoutView;
class TdtmBDX_Demand;
class TfraFirm;

class Tfrm2btnOfferCard : public Tfrm2btnBase {
    Q_OBJECT
    Q_CLASSINFO("JxClassName", "Tfrm2btnOfferCard")
public:
    Q_INVOKABLE explicit Tfrm2btnOfferCard(QWidget *AParent = nullptr);
    ~Tfrm2btnOfferCard() override;

    // The offer module shown.
    void SetModule(TdtmBDX_Demand *AModule) { FModule = AModule; }

    QTabWidget *pgeCard = nullptr;
    QWidget *tabDemand = nullptr;
    QWidget *tabInvestor = nullptr;
    QWidget *tabComment = nullptr;
    TfraFirm *fraInvestor = nullptr;
    TJxDAMemDataTable *tblDemandInfo = nullptr;
    TDADataSource *dtsDemandInfo = nullptr;
    TcxGrid *cgrDemand = nullptr;
    TcxGridDBLayoutView *layDemand = nullptr;
    TcxGrid *cgrComment = nullptr;
    TcxGridDBLayoutView *layComment = nullptr;

    void FormShow(QObject *Sender);
    void FormClose(QObject *Sender, TCloseAction &Action);

private:
    TdtmBDX_Demand *Module() const;
    TdtmBDX_Demand *FModule = nullptr;
    QString FSupComment;
};
