// The contract's card: the drawdown's project and its investor.

#include "Sotex.fm2btnPumperCard.h"

#include "Sotex.frFirm.h"
#include "asBildora.dmBDX_Pump.h"
#include "cxGrid.h"
#include "cxGridLayoutView.h"
#include "uDAFields.h"

#include <QTabWidget>
#include <QVBoxLayout>

// A dialog with two tabs that shows the project record of a drawdown module and the firm that
// module finds under the role "I". The constructor only builds the views. SetModule has to be
// called before the dialog is shown, because FormShow takes its data from that module. FormClose
// and the destructor detach the view from the module again.
Tfrm2btnPumperCard::Tfrm2btnPumperCard(QWidget *AParent) : Tfrm2btnBase(AParent)
{
    setObjectName(QStringLiteral("frm2btnPumperCard"));
    setWindowTitle(QStringLiteral("Karta zakázky"));
    resize(560, 520);
    pgeCard = new QTabWidget(pnlClient);
    pgeCard->setObjectName(QStringLiteral("pgeCard"));
    ClientLayout()->addWidget(pgeCard);
    tabProject = new QWidget(pgeCard);
    tabProject->setObjectName(QStringLiteral("tabProject"));
    pgeCard->addTab(tabProject, QStringLiteral("Zakázka"));
    tabInvestor = new QWidget(pgeCard);
    tabInvestor->setObjectName(QStringLiteral("tabInvestor"));
    pgeCard->addTab(tabInvestor, QStringLiteral("Investor"));

    layProject = new TcxGridDBLayoutView(this);
    layProject->setObjectName(QStringLiteral("layProject"));
    layProject->OptionsData()->SetEditing(false);
    TcxGridLayoutGroup *group = layProject->AddGroup(QString());
    for (const char *field : {"descr", "comment", "number", "curCode"})
        layProject->CreateItem(group, QString::fromLatin1(field));
    for (const char *field : {"region", "address"})
        layProject->CreateItem(nullptr, QString::fromLatin1(field));
    cgrProject = new TcxGrid(tabProject);
    cgrProject->setObjectName(QStringLiteral("cgrProject"));
    cgrProject->AddLevel()->SetGridView(layProject);
    (new QVBoxLayout(tabProject))->addWidget(cgrProject);

    fraInvestor = new TfraFirm(tabInvestor);
    fraInvestor->setObjectName(QStringLiteral("fraInvestor"));
    (new QVBoxLayout(tabInvestor))->addWidget(fraInvestor);
    ModuleEvents().OnShow = TNotifyEvent(this, &Tfrm2btnPumperCard::FormShow);
    ModuleEvents().OnClose = TCloseEvent(this, &Tfrm2btnPumperCard::FormClose);
}

Tfrm2btnPumperCard::~Tfrm2btnPumperCard()
{
    // Repeated here for a card that is destroyed without FormClose having run.
    layProject->SetDataSource(nullptr);
}

TdtmBDX_Pump *Tfrm2btnPumperCard::Module() const
{
    return FModule;
}

void Tfrm2btnPumperCard::FormShow(QObject *)
{
    TdtmBDX_Pump *module = Module();
    // Without a module the card opens with both tabs empty.
    if (!module)
        return;
    layProject->SetDataSource(module->dtsProject);
    // The search comes first because firID is read from the firm table's current row right after
    // it. When no such firm is found, the investor tab is left unfilled.
    if (module->FindFirmByRole(QStringLiteral("I")))
        fraInvestor->OpenData(module, module->tblFirm_firID->AsInteger(), true);
    // Each show starts on the project, whichever tab was left open before.
    pgeCard->setCurrentWidget(tabProject);
}

void Tfrm2btnPumperCard::FormClose(QObject *, TCloseAction &)
{
    fraInvestor->CloseData();
    layProject->SetDataSource(nullptr);
}
