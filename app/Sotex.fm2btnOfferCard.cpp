// The offer's card: what the demand asks for, the investor and both
// parties' comments; OK writes the bidder's comment into the document.

#include "Sotex.fm2btnOfferCard.h"

#include "Sotex.dmStyle.h"
#include "Sotex.frFirm.h"
#include "asBildora.dmBDX_Demand.h"
#include "cxGrid.h"
#include "cxGridLayoutView.h"
#include "cxGridTableView.h"
#include "jxComponentFiler.h"
#include "jxDAClasses.h"
#include "jxStates.h"
#include "jxUtilsDialog.h"
#include "uDADataSource.h"
#include "uDAFields.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Gathers values from the offer module's demand, project, version and firm tables into one local
// record and shows them on three tabs. SetModule has to be called before the dialog is shown.
// FormShow fills the record, connects both layout views and opens the investor frame. FormClose
// writes the bidder's comment back after OK if it has changed, then disconnects everything and
// closes the table. FSupComment keeps the text as it was read for that comparison.
struct TInfoField {
    const char *Name;
    TDADataType Type;
    int Size;
};

// The sources have several fields called comment, so the local record keeps them apart as
// dmdComment, proComment, verComment and supComment. FormShow looks its targets up by these names,
// so a field copied there must be listed here.
const TInfoField InfoFields[] = {
    {"number", datString, 30},    {"dmdDescr", datString, 100}, {"dmdComment", datMemo, 0},
    {"placing", datMemo, 0},      {"begDate", datDateTime, 0},  {"endDate", datDateTime, 0},
    {"closingDate", datDateTime, 0}, {"proComment", datMemo, 0}, {"verComment", datMemo, 0},
    {"curCode", datString, 10},   {"region", datString, 15},    {"address", datString, 100},
    {"supComment", datMemo, 0},
};

QWidget *NewPage(QTabWidget *APages, const char *AName, const QString &ACaption)
{
    auto *page = new QWidget(APages);
    page->setObjectName(QString::fromLatin1(AName));
    // The parent argument installs the layout on the page, which lets the constructor reach it
    // later through layout().
    new QVBoxLayout(page);
    APages->addTab(page, ACaption);
    return page;
}

} // namespace

Tfrm2btnOfferCard::Tfrm2btnOfferCard(QWidget *AParent) : Tfrm2btnBase(AParent)
{
    setObjectName(QStringLiteral("frm2btnOfferCard"));
    setWindowTitle(QStringLiteral("Karta nabídky"));
    resize(560, 520);
    tblDemandInfo = new TJxDAMemDataTable(this);
    tblDemandInfo->setObjectName(QStringLiteral("tblDemandInfo"));
    for (const TInfoField &f : InfoFields)
        AddField(tblDemandInfo, QString::fromLatin1(f.Name), f.Type, f.Size);
    dtsDemandInfo = new TDADataSource(this);
    dtsDemandInfo->setObjectName(QStringLiteral("dtsDemandInfo"));
    dtsDemandInfo->SetDataSet(tblDemandInfo);

    pgeCard = new QTabWidget(pnlClient);
    pgeCard->setObjectName(QStringLiteral("pgeCard"));
    ClientLayout()->addWidget(pgeCard);
    tabDemand = NewPage(pgeCard, "tabDemand", QStringLiteral("Specifikace"));
    tabInvestor = NewPage(pgeCard, "tabInvestor", QStringLiteral("Zadavatel"));
    tabComment = NewPage(pgeCard, "tabComment", QStringLiteral("Komentáře"));

    layDemand = new TcxGridDBLayoutView(this);
    layDemand->setObjectName(QStringLiteral("layDemand"));
    // This view is locked as a whole. layComment has to stay editable for the bidder's comment, so
    // there only the dmdComment item is locked.
    layDemand->OptionsData()->SetEditing(false);
    TcxGridLayoutGroup *demand = layDemand->AddGroup(QStringLiteral("Poptávka"));
    // No captions are given for these items; FormShow takes them from the display labels of the
    // document's fields.
    for (const char *field : {"number", "dmdDescr", "placing", "begDate", "endDate", "closingDate"})
        layDemand->CreateItem(demand, QString::fromLatin1(field));
    TcxGridLayoutGroup *project = layDemand->AddGroup(QStringLiteral("Zakázka"));
    for (const char *field : {"proComment", "verComment", "curCode", "region", "address"})
        layDemand->CreateItem(project, QString::fromLatin1(field));
    cgrDemand = new TcxGrid(tabDemand);
    cgrDemand->setObjectName(QStringLiteral("cgrDemand"));
    cgrDemand->AddLevel()->SetGridView(layDemand);
    tabDemand->layout()->addWidget(cgrDemand);

    fraInvestor = new TfraFirm(tabInvestor);
    fraInvestor->setObjectName(QStringLiteral("fraInvestor"));
    tabInvestor->layout()->addWidget(fraInvestor);

    layComment = new TcxGridDBLayoutView(this);
    layComment->setObjectName(QStringLiteral("layComment"));
    TcxGridLayoutGroup *comments = layComment->AddGroup(QString());
    // The two comment items get fixed captions, which FormShow keeps because it fills in only
    // empty ones.
    TcxGridDBLayoutViewItem *dmdComment =
        layComment->CreateItem(comments, QStringLiteral("dmdComment"), QStringLiteral("Zadavatel"));
    dmdComment->Options()->SetEditing(false);
    layComment->CreateItem(comments, QStringLiteral("supComment"), QStringLiteral("Uchazeč"));
    // Gives both comment items the shared memo editor; without the styles module they keep their
    // default one.
    if (dtmStyle)
        for (int i = 0; i < layComment->ItemCount(); ++i)
            layComment->Items(i)->SetRepositoryItem(dtmStyle->edrMemoItem);
    cgrComment = new TcxGrid(tabComment);
    cgrComment->setObjectName(QStringLiteral("cgrComment"));
    cgrComment->AddLevel()->SetGridView(layComment);
    tabComment->layout()->addWidget(cgrComment);

    if (dtmStyle) {
        // The links take pointers to the components, so both views and the investor frame must
        // have been created by now.
        auto *components = ModuleState->ChildStates()->Components();
        components->SetNameInSection(true);
        for (QObject *component : std::initializer_list<QObject *>{layDemand, layComment, fraInvestor->layFirm,
                                                                   fraInvestor->grdPerson})
            components->Links()->AddLink(component, dtmStyle->ComponentFiler);
    }
    // The show handler runs within TForm::showEvent, so the record is filled before the base class
    // picks the field to focus.
    ModuleEvents().OnShow = TNotifyEvent(this, &Tfrm2btnOfferCard::FormShow);
    ModuleEvents().OnClose = TCloseEvent(this, &Tfrm2btnOfferCard::FormClose);
}

Tfrm2btnOfferCard::~Tfrm2btnOfferCard()
{
    // Repeats what FormClose does, for a dialog that is destroyed without having been closed,
    // while the source still exists.
    layDemand->SetDataSource(nullptr);
    layComment->SetDataSource(nullptr);
}

TdtmBDX_Demand *Tfrm2btnOfferCard::Module() const
{
    return FModule;
}

void Tfrm2btnOfferCard::FormShow(QObject *)
{
    TdtmBDX_Demand *module = Module();
    // Without a module the card stays empty. FormClose allows for that by testing both the module
    // and whether the table is open.
    if (!module)
        return;
    if (!tblDemandInfo->Active())
        tblDemandInfo->Open();
    tblDemandInfo->Append();
    // Copies the display properties along with the value, because the captions set further down
    // come from the target's display label. A null source is skipped and leaves the target as
    // Append made it.
    auto copy = [this](const char *ATarget, TDAField *ASource) {
        if (!ASource)
            return;
        TDAField *target = tblDemandInfo->FieldByName(QString::fromLatin1(ATarget));
        AssignFieldDisplayProps(target, ASource);
        target->SetAsVariant(ASource->AsVariant());
    };
    copy("number", module->tblDemand_number);
    copy("dmdDescr", module->tblDemand_descr);
    copy("dmdComment", module->tblDemand_comment);
    copy("placing", module->tblDemand_placing);
    copy("begDate", module->tblDemand_begDate);
    copy("endDate", module->tblDemand_endDate);
    copy("closingDate", module->tblDemand_closingDate);
    copy("proComment", module->tblProject_comment);
    copy("verComment", module->tblVersion_comment);
    copy("curCode", module->tblProject_curCode);
    copy("region", module->tblProject_region);
    copy("address", module->tblProject_address);
    // Cleared first, so text from an earlier showing is not compared when no firm with role "D" is
    // found.
    FSupComment.clear();
    if (module->tblProFirm->Active() &&
        module->tblProFirm->Locate(QStringLiteral("role"), Value(QStringLiteral("D")), loCaseInsensitive)) {
        // The Locate above has moved tblProFirm to the bidder's row, ignoring case in the role,
        // and the comment field now reads from that row.
        copy("supComment", module->tblProFirm_comment);
        FSupComment = module->tblProFirm_comment->AsString();
    }
    // Completes the record before the views are connected to it.
    tblDemandInfo->Post();
    // the captions the layout shows are the document's own
    for (TcxGridDBLayoutView *lay : {layDemand, layComment})
        for (int i = 0; i < lay->ItemCount(); ++i)
            if (lay->Items(i)->Caption().isEmpty())
                if (TDAField *f = tblDemandInfo->FindField(lay->Items(i)->DataBinding()->FieldName()))
                    lay->Items(i)->SetCaption(f->DisplayLabel());
    // Both views share one source and one record, so what the user types in layComment ends up in
    // tblDemandInfo, where FormClose reads it.
    layDemand->SetDataSource(dtsDemandInfo);
    layComment->SetDataSource(dtsDemandInfo);

    // The search has to come before tblFirm_firID is read. If no firm has role "I", the investor
    // frame is not opened.
    if (module->FindFirmByRole(QStringLiteral("I")))
        fraInvestor->OpenData(module, module->tblFirm_firID->AsInteger(), true);
    // Starts on the first tab at each showing, whichever tab was open last.
    pgeCard->setCurrentWidget(tabDemand);
}

void Tfrm2btnOfferCard::FormClose(QObject *, TCloseAction &)
{
    TdtmBDX_Demand *module = Module();
    if (ModalResult() == mrOk && module && tblDemandInfo->Active()) {
        // Must come before the read below: layComment edits the record in place, so it may still
        // be in edit state when OK is pressed.
        DataTableCheckBrowseMode(tblDemandInfo);
        const QString comment = tblDemandInfo->FieldByName(QStringLiteral("supComment"))->AsString();
        // the bidder's comment goes back where it was read from
        if (comment != FSupComment && module->tblProFirm->Active() &&
            module->tblProFirm->Locate(QStringLiteral("role"), Value(QStringLiteral("D")), loCaseInsensitive)) {
            // The row was located again because the cursor may have moved since FormShow. If the
            // comment was "abc" and still is, this point is not reached and the document is not
            // put into edit state.
            module->tblProFirm->Edit();
            module->tblProFirm_comment->SetAsString(comment);
            module->tblProFirm->Post();
        }
    }
    // From here on the steps run after OK and Storno alike.
    fraInvestor->CloseData();
    // The views let go of the source before the table closes under them.
    layDemand->SetDataSource(nullptr);
    layComment->SetDataSource(nullptr);
    if (tblDemandInfo->Active()) {
        // After Storno a comment still being edited is discarded here and never reaches the
        // document.
        if (tblDemandInfo->State() != dsBrowse)
            tblDemandInfo->Cancel();
        tblDemandInfo->Close();
    }
}
