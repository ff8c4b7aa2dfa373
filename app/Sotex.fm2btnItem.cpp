// The item dialog of the offer and drawdown frames: a new item or an item's
// properties, edited in a one-record table and written into the view on OK.

#include "Sotex.fm2btnItem.h"

#include "Sotex.dmStyle.h"
#include "asBildora.dmBDX.h"
#include "cxEdit.h"
#include "cxGrid.h"
#include "cxGridLayoutView.h"
#include "jxDAClasses.h"
#include "jxUtilsDialog.h"
#include "uDADataSource.h"
#include "uDAFields.h"

#include <QVBoxLayout>

namespace {

// Edits one item in a local in-memory table shown through a layout view, and exchanges it with the
// document module as a TBDXItemEntry of field names and values. Initialize must come first, as it
// stores the module and mode and starts the record. FillOfferItem can then load the view's current
// row, actOKExecute checks and posts the record, and FillViewItem writes it to the module.
// TdtmBDX::EnteredItemFields decides which fields are copied in either direction.
struct TItemField {
    const char *Name;
    TDADataType Type;
    int Size;
    const char *Label;
};

const TItemField ItemFields[] = {
    {"iteCode", datString, 15, "Kód"},          {"Descr", datString, 100, "Popis"},
    {"iteOrder", datInteger, 0, "Pořadí"},      {"iteUnit", datString, 15, "MJ"},
    {"Q", datFloat, 0, "Výměra"},               {"unitPrice", datFloat, 0, "J.cena"},
    {"unitWeight", datFloat, 0, "J.hmotnost"},  {"unitRubbish", datFloat, 0, "J.suť"},
    {"vatRate", datFloat, 0, "Sazba DPH"},      {"Comment", datMemo, 0, "Komentář"},
};

// The local record's fields, as the document takes an item the user enters.
TBDXItemEntry EntryOf(const TDADataTable *ARecord)
{
    // Names the local table does not have are left out, so the entry may hold fewer keys than
    // EnteredItemFields lists.
    TBDXItemEntry entry;
    for (const QString &name : TdtmBDX::EnteredItemFields())
        if (const TDAField *field = ARecord->FindField(name))
            entry.insert(name, field->AsVariant());
    return entry;
}

} // namespace

Tfrm2btnOfferItem::Tfrm2btnOfferItem(QWidget *AParent) : Tfrm2btnBase(AParent)
{
    setObjectName(QStringLiteral("frm2btnOfferItem"));
    resize(460, 470);
    tblOfferItem = new TJxDAMemDataTable(this);
    tblOfferItem->setObjectName(QStringLiteral("tblOfferItem"));
    for (const TItemField &f : ItemFields) {
        TDAField *field = AddField(tblOfferItem, QString::fromLatin1(f.Name), f.Type, f.Size);
        // The labels contain Czech letters and need UTF-8, while the field names are plain ASCII.
        // actOKExecute shows the same labels in its warnings.
        field->SetDisplayLabel(QString::fromUtf8(f.Label));
    }
    dtsOfferItem = new TDADataSource(this);
    dtsOfferItem->setObjectName(QStringLiteral("dtsOfferItem"));
    dtsOfferItem->SetDataSet(tblOfferItem);

    layOfferItem = new TcxGridDBLayoutView(this);
    layOfferItem->setObjectName(QStringLiteral("layOfferItem"));
    // The table is meant to hold exactly one record, so the user may neither add nor remove any.
    layOfferItem->OptionsData()->SetInserting(false);
    layOfferItem->OptionsData()->SetDeleting(false);
    layOfferItem->OptionsView()->SetRecordCaptionVisible(false);
    layOfferItem->OptionsView()->SetScrollBars(true);
    TcxGridLayoutGroup *basic = layOfferItem->AddGroup(QStringLiteral("Základní údaje"));
    TcxGridLayoutGroup *more = layOfferItem->AddGroup(QStringLiteral("Doplňující údaje"));
    struct TPlace {
        const char *Field;
        TcxGridLayoutGroup *Group;
        bool Calc;
    };
    // This list sets the order and grouping on screen, independently of ItemFields. Calc marks the
    // four fields that get a calculator editor; vatRate is a number too but keeps the ordinary
    // one.
    for (const TPlace &p : {TPlace{"iteCode", basic, false}, {"Descr", basic, false}, {"iteOrder", basic, false},
                            {"iteUnit", basic, false}, {"Q", basic, true}, {"unitPrice", basic, true},
                            {"vatRate", more, false}, {"Comment", more, false}, {"unitWeight", more, true},
                            {"unitRubbish", more, true}}) {
        TcxGridDBLayoutViewItem *item = layOfferItem->CreateItem(p.Group, QString::fromLatin1(p.Field));
        item->setObjectName(QStringLiteral("layOfferItem") + QString::fromLatin1(p.Field));
        if (p.Calc) {
            // Uses the shared editor of the styles module when that exists, and otherwise sets up
            // a calculator editor on the item itself.
            if (dtmStyle)
                item->SetRepositoryItem(dtmStyle->edrCalcItem);
            else
                item->Properties()->SetKind(Cx::ekCalc);
        }
    }
    cgrOfferItem = new TcxGrid(pnlClient);
    cgrOfferItem->setObjectName(QStringLiteral("cgrOfferItem"));
    levOfferItem = cgrOfferItem->AddLevel();
    levOfferItem->SetGridView(layOfferItem);
    ClientLayout()->addWidget(cgrOfferItem);
}

Tfrm2btnOfferItem::~Tfrm2btnOfferItem()
{
    // Detaches the view while the source and table still exist; as children of the dialog they are
    // deleted after this body has run.
    layOfferItem->SetDataSource(nullptr);
}

bool Tfrm2btnOfferItem::IsReadOnly() const
{
    // Depends on FMode, so Initialize stores the mode before it asks. In this mode editing is off
    // and OK skips the check for missing values.
    return FMode == imPumpItem;
}

void Tfrm2btnOfferItem::Initialize(TdtmBDX *ABDXModule, int AMode, int AIteOrder)
{
    FBDXModule = ABDXModule;
    FMode = AMode;
    switch (AMode) {
    case imNewOfferItem:
        setWindowTitle(QStringLiteral("Nová položka nabídky"));
        break;
    case imOfferItem:
        setWindowTitle(QStringLiteral("Vlastnosti položky nabídky"));
        break;
    case imNewPumpItem:
        setWindowTitle(QStringLiteral("Nová položka zakázky"));
        break;
    default:
        setWindowTitle(QStringLiteral("Vlastnosti položky zakázky"));
        break;
    }
    layOfferItem->OptionsData()->SetEditing(!IsReadOnly());
    if (!tblOfferItem->Active())
        tblOfferItem->Open();
    // Leaves the table in insert state, so FillOfferItem can fill this same record without calling
    // Edit.
    tblOfferItem->Insert();
    // Only -1 means no proposal: 7 puts 7 into iteOrder and 0 is stored as 0, while -1 leaves the
    // field as Insert made it.
    if (AIteOrder != -1)
        tblOfferItem->FieldByName(QStringLiteral("iteOrder"))->SetAsInteger(AIteOrder);
    // Connected last, so the view finds the table open with its record started.
    layOfferItem->SetDataSource(dtsOfferItem);
}

void Tfrm2btnOfferItem::FillOfferItem()
{
    const TBDXItemEntry entry = FBDXModule->ReadViewItem();
    // After Initialize the table is still inserting; after an earlier Post it is browsing and the
    // record has to be reopened. A repeated call thus overwrites the one record instead of adding
    // another.
    if (tblOfferItem->State() == dsBrowse)
        tblOfferItem->Edit();
    // A field the entry lacks is set to null, so no value from an earlier fill stays behind.
    for (const QString &name : TdtmBDX::EnteredItemFields())
        if (TDAField *field = tblOfferItem->FindField(name))
            field->SetAsVariant(entry.value(name, Value::Null()));
    tblOfferItem->Post();
}

void Tfrm2btnOfferItem::actOKExecute()
{
    if (IsReadOnly()) {
        // Nothing may be changed in this mode, so an unfinished record is dropped, and the dialog
        // still closes with OK.
        if (tblOfferItem->State() != dsBrowse)
            tblOfferItem->Cancel();
        return;
    }
    // Checks before posting. Each missing field gets its own warning under its label, so a missing
    // iteCode would be reported as "Kód".
    const QStringList missing = TdtmBDX::MissingItemFields(EntryOf(tblOfferItem));
    for (const QString &name : missing)
        JxShowWarning(QStringLiteral("Hodnota údaje \"%1\" musí být zadána")
                          .arg(tblOfferItem->FieldByName(name)->DisplayLabel()));
    if (!missing.isEmpty()) {
        // Makes ButtonClicked keep the dialog open. Returning before Post leaves the record in its
        // current state for the user to complete.
        SetModalResult(mrNone);
        return;
    }
    if (tblOfferItem->State() != dsBrowse)
        tblOfferItem->Post();
}

void Tfrm2btnOfferItem::FillViewItem(const QStringList &AHSCValues)
{
    // The second argument is true in modes 1 and 3 and asks for a new row; in modes 2 and 4 it is
    // false and the current row is meant. The module must have been stored by Initialize.
    FBDXModule->WriteViewItem(EntryOf(tblOfferItem), FMode == imNewOfferItem || FMode == imNewPumpItem, AHSCValues);
}
