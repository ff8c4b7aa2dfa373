/*
 * Declares a dialog that displays the project and the investor of a drawdown module handed to it
 * before it is shown.
 */
#pragma once
// The contract's card: the project of the drawdown and its investor.

#include "RtlComponent.h"
#include "Sotex.fm2btnBase.h"

class QTabWidget;
class TcxGrid;
class TcxGridDBLayoutView;
class TdtmBDX_Pump;
class TfraFirm;

class Tfrm2btnPumperCard : public Tfrm2btnBase {
    Q_OBJECT
    Q_CLASSINFO("JxClassName", "Tfrm2btnPumperCard")
public:
    Q_INVOKABLE explicit Tfrm2btnPumperCard(QWidget *AParent = nullptr);
    ~Tfrm2btnPumperCard() override;

    // The drawdown module shown.
    void SetModule(TdtmBDX_Pump *AModule) { FModule = AModule; }

    QTabWidget *pgeCard = nullptr;
    QWidget *tabProject = nullptr;
    QWidget *tabInvestor = nullptr;
    TcxGrid *cgrProject = nullptr;
    TcxGridDBLayoutView *layProject = nullptr;
    TfraFirm *fraInvestor = nullptr;

    void FormShow(QObject *Sender);
    void FormClose(QObject *Sender, TCloseAction &Action);

private:
    TdtmBDX_Pump *Module() const;
    // Borrowed: this class does not delete the module, so it has to live as long as the card shows
    // its data. Null until SetModule is called.
    TdtmBDX_Pump *FModule = nullptr;
};
