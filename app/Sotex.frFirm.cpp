// The frame of one firm of the document and its persons, edited on clones of
// the document's firm and person tables until PostUpdates.

#include "Sotex.frFirm.h"

#include "Sotex.dmStyle.h"
#include "asBildora.dmBDX.h"
#include "cxEdit.h"
#include "cxGrid.h"
#include "cxGridLayoutView.h"
#include "cxGridTableView.h"
#include "jxDAClasses.h"
#include "uDADataSource.h"
#include "uDAFields.h"

#include <QVBoxLayout>

// Builds tables, sources and both grids without data: the views get their data sources only in
// OpenData, and the person grid stays hidden until a call asks for persons.
TfraFirm::TfraFirm(QWidget *AParent) : TFrame(AParent)
{
    setObjectName(QStringLiteral("fraFirm"));
    tblFirm = new TJxDAMemDataTable(this);
    tblFirm->setObjectName(QStringLiteral("tblFirm"));
    tblPerson = new TJxDAMemDataTable(this);
    tblPerson->setObjectName(QStringLiteral("tblPerson"));
    // The handler hangs on BeforePost, so despite its name it runs for edited persons as well as
    // new ones and must not overwrite values a row already has.
    tblPerson->BeforePost().Handler = TDADataTableNotifyEvent(this, &TfraFirm::PersonNewRecord);
    dtsFirm = new TDADataSource(this);
    dtsFirm->setObjectName(QStringLiteral("dtsFirm"));
    dtsFirm->SetDataSet(tblFirm);
    dtsPerson = new TDADataSource(this);
    dtsPerson->setObjectName(QStringLiteral("dtsPerson"));
    dtsPerson->SetDataSet(tblPerson);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    cgrFirm = new TcxGrid(this);
    cgrFirm->setObjectName(QStringLiteral("cgrFirm"));
    cgrPerson = new TcxGrid(this);
    cgrPerson->setObjectName(QStringLiteral("cgrPerson"));
    // The stretches 3 and 2 share the height while both grids show: of 500 free pixels the firm
    // gets about 300 and the persons 200. With the persons hidden the firm takes it all.
    layout->addWidget(cgrFirm, 3);
    layout->addWidget(cgrPerson, 2);
    BuildFirmLayout();
    BuildPersonView();
    cgrPerson->setVisible(false);
}

TfraFirm::~TfraFirm()
{
    // the grids go first, so that closing the data rebuilds no screen
    delete cgrFirm;
    delete cgrPerson;
    cgrFirm = cgrPerson = nullptr;
    // CloseData cancels whatever is still being edited, so an owner that wants the edit kept must
    // call PostUpdates before it deletes the frame.
    CloseData();
}

void TfraFirm::BuildFirmLayout()
{
    layFirm = new TcxGridDBLayoutView(this);
    layFirm->setObjectName(QStringLiteral("layFirm"));
    layFirm->OptionsData()->SetEditing(false);
    layFirm->OptionsView()->SetRecordCaptionVisible(false);
    TcxGridLayoutGroup *ident = layFirm->AddGroup(QStringLiteral("Identifikace"));
    for (const char *field : {"descr", "orgIdentNum", "vatIdentNum"})
        layFirm->CreateItem(ident, QString::fromLatin1(field));
    TcxGridLayoutGroup *address = layFirm->AddGroup(QStringLiteral("Adresa"));
    for (const char *field : {"street", "city", "zipCode"})
        layFirm->CreateItem(address, QString::fromLatin1(field));
    TcxGridLayoutGroup *contact = layFirm->AddGroup(QStringLiteral("Kontakt"));
    for (const char *field : {"telephone", "eMail"})
        layFirm->CreateItem(contact, QString::fromLatin1(field));
    TcxGridDBLayoutViewItem *www = layFirm->CreateItem(contact, QStringLiteral("www"));
    // The style module may not exist; the item then gets the hyperlink kind through its own
    // properties.
    if (dtmStyle)
        www->SetRepositoryItem(dtmStyle->edrHyperLinkURL);
    else
        www->Properties()->SetKind(Cx::ekHyperLink);
    for (const char *field : {"docID", "firID", "firGUID", "comment", "legalForm", "regionCode", "fax", "genID"})
        layFirm->CreateItem(nullptr, QString::fromLatin1(field));
    // Runs once all items exist, so that each one gets a name made from its field, such as
    // layFirmcity for city.
    for (int i = 0; i < layFirm->ItemCount(); ++i)
        layFirm->Items(i)->setObjectName(QStringLiteral("layFirm") + layFirm->Items(i)->DataBinding()->FieldName());
    levFirm = cgrFirm->AddLevel();
    levFirm->setObjectName(QStringLiteral("levFirm"));
    levFirm->SetGridView(layFirm);
}

void TfraFirm::BuildPersonView()
{
    grdPerson = new TcxGridDBBandedTableView(this);
    grdPerson->setObjectName(QStringLiteral("grdPerson"));
    // A person row is identified by the firm and person numbers together, so both fields have
    // columns below, though hidden ones.
    grdPerson->DataControllerProps()->SetKeyFieldNames(QStringLiteral("firID;psnID"));
    grdPerson->Bands()->Add()->SetCaption(QStringLiteral("Osoby"));
    grdPerson->OptionsView()->SetGroupByBox(false);
    grdPerson->OptionsData()->SetEditing(false);
    grdPerson->OptionsData()->SetInserting(false);
    grdPerson->OptionsData()->SetDeleting(false);
    struct TColumn {
        const char *Field;
        bool Visible;
    };
    for (const TColumn &c : {TColumn{"title", true}, {"surname", true}, {"name", true}, {"psnFunction", true},
                             {"telephone", true}, {"mobile", true}, {"eMail", true}, {"firID", false},
                             {"psnID", false}, {"psnGUID", false}, {"genID", false}}) {
        TcxGridColumn *column = grdPerson->CreateColumn();
        column->setObjectName(QStringLiteral("grdPerson") + QString::fromLatin1(c.Field));
        column->DataBinding()->SetFieldName(QString::fromLatin1(c.Field));
        column->SetVisible(c.Visible);
    }
    levPerson = cgrPerson->AddLevel();
    levPerson->setObjectName(QStringLiteral("levPerson"));
    levPerson->SetGridView(grdPerson);
}

void TfraFirm::SetEditable(bool AValue)
{
    // OpenData and CloseData leave these options alone, so the setting holds when another firm is
    // opened. Both views start as read-only.
    layFirm->OptionsData()->SetEditing(AValue);
    grdPerson->OptionsData()->SetEditing(AValue);
    grdPerson->OptionsData()->SetInserting(AValue);
    grdPerson->OptionsData()->SetDeleting(AValue);
}

void TfraFirm::OpenData(TdtmBDX *ABDXModule, int AFirID, bool AShowPerson)
{
    // Opening again starts from a closed state and drops an unposted edit of the firm shown
    // before. Call PostUpdates first to keep it.
    CloseData();
    FBDXModule = ABDXModule;
    FFirID = AFirID;
    if (!FBDXModule)
        return;
    tblFirm->CloneCursor(FBDXModule->tblFirm);
    if (!tblFirm->Active())
        tblFirm->Open();
    tblFirm->Locate(QStringLiteral("firID"), Value(AFirID));
    // The view is connected only after the clone has been moved to the firm, so it does not show
    // another record first.
    layFirm->SetDataSource(dtsFirm);

    cgrPerson->setVisible(AShowPerson);
    if (AShowPerson) {
        tblPerson->CloneCursor(FBDXModule->tblPerson);
        // the filter alone chooses the persons, whatever row the document's firm table is on
        tblPerson->SetMasterSource(nullptr);
        // For firm 3 and a field named firID the filter reads firID=3.
        tblPerson->SetFilter(QStringLiteral("%1=%2").arg(FBDXModule->tblPerson_firID->Name()).arg(AFirID));
        tblPerson->SetFiltered(true);
        if (!tblPerson->Active())
            tblPerson->Open();
        // Connected last, when the filter is already on, so the grid is not filled with the
        // persons of other firms.
        grdPerson->SetDataSource(dtsPerson);
    }
}

void TfraFirm::CloseData()
{
    // The views are disconnected first, so the cancelling, unfiltering and closing below do not
    // reach them.
    if (layFirm)
        layFirm->SetDataSource(nullptr);
    if (grdPerson)
        grdPerson->SetDataSource(nullptr);
    if (tblPerson->Active()) {
        // A pending edit is cancelled before the filter changes and the table closes, so that
        // neither step meets a row still being edited.
        if (tblPerson->State() != dsBrowse)
            tblPerson->Cancel();
        tblPerson->SetFiltered(false);
        tblPerson->SetFilter(QString());
        tblPerson->Close();
    }
    if (tblFirm->Active()) {
        if (tblFirm->State() != dsBrowse)
            tblFirm->Cancel();
        tblFirm->Close();
    }
    // Without a module PersonNewRecord does nothing, so the firm number left in FFirID is not used
    // until the next OpenData sets it.
    FBDXModule = nullptr;
}

void TfraFirm::PostUpdates()
{
    // The firm goes first: if its post raises, the person's edit is still pending.
    if (tblFirm->Active())
        DataTableCheckBrowseMode(tblFirm);
    if (tblPerson->Active())
        DataTableCheckBrowseMode(tblPerson);
}

void TfraFirm::CancelUpdates()
{
    // Unlike CloseData this keeps the tables open and the views connected, so the frame goes on
    // showing the same firm.
    if (tblFirm->Active() && tblFirm->State() != dsBrowse)
        tblFirm->Cancel();
    if (tblPerson->Active() && tblPerson->State() != dsBrowse)
        tblPerson->Cancel();
}

bool TfraFirm::CheckFilledDescr() const
{
    // A closed or empty table counts as not filled in, and so does a missing descr field. What
    // passes for a name is decided by TdtmBDX::IsFirmName, not by a mere test for empty text.
    if (!tblFirm->Active() || tblFirm->IsEmpty())
        return false;
    const TDAField *descr = tblFirm->FindField(QStringLiteral("descr"));
    return descr && TdtmBDX::IsFirmName(descr->AsString());
}

void TfraFirm::PersonNewRecord(TDADataTable *ATable)
{
    // a person posted through the clone gets its firm and keys here: the
    // document's own handlers see only its own cursor's posts
    if (!FBDXModule)
        return;
    TDAField *firID = ATable->FindField(QStringLiteral("firID"));
    // Only an empty firm number is filled: a person added while firm 3 is open gets 3, while an
    // edited person keeps the firm it has.
    if (firID && firID->IsNull())
        firID->SetAsInteger(FFirID);
    FBDXModule->FillNewRowKeys(ATable, FBDXModule->tblPerson);
}
