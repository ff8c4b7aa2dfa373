// Grid files and the fixture grid built from them.

#include "BdkGridFile.h"

#include "RtlExceptions.h"
#include "Sotex.frBase.h"
#include "asBildora.dmBDX_Pump.h"
#include "cxGrid.h"
#include "cxGridTableView.h"
#include "jxCxGridDrawCell.h"
#include "jxDAClasses.h"
#include "jxDAClassesStream.h"
#include "uDABin2DataStreamer.h"
#include "uDADataSource.h"
#include "uDAFields.h"
#include "uDAMemDataTable.h"

#include <QFile>
#include <QVBoxLayout>

namespace {

// The grid's fields: the drawdown view's fields of these names, and two
// classification columns.
const char *const kGridFields[] = {"iteCode", "descr", "q", "unitPrice", "Price", "Weight", "comment"};

// The field of the drawdown's view that a grid field of that name stands
// for: a field the view computes, else the item field the view copies (its
// label, format and alignment are the document module's own).
const TDAField *ViewField(const TdtmBDX_Pump &AModule, const QString &AName)
{
    // The view is asked first, so its field wins when tblItem has one of the same name. The result
    // is null when neither has it, and it belongs to the module, so it must not be used after the
    // module is gone.
    if (const TDAField *field = AModule.qryView->FindField(AName))
        return field;
    return AModule.tblItem->FindField(AName);
}

// Changes only label, format and alignment; name, type, size and values stay the field's own.
void TakeViewLooks(TDAField *AField, const TDAField &ASource)
{
    AField->SetDisplayLabel(ASource.DisplayLabel());
    AField->SetDisplayFormat(ASource.DisplayFormat());
    AField->SetAlignment(ASource.Alignment());
}

std::unique_ptr<TDAMemDataTable> GridTable()
{
    auto t = std::make_unique<TDAMemDataTable>();
    t->setObjectName(QStringLiteral("GRID"));
    t->SetLogicalName(QStringLiteral("GRID"));
    // The module serves only as a source of field definitions and lives until the function
    // returns, which covers each use of its fields.
    const TdtmBDX_Pump module;
    for (const char *name : kGridFields) {
        // The result is used without a null check, so a name added to kGridFields must exist in
        // the view or in tblItem.
        const TDAField *source = ViewField(module, QString::fromLatin1(name));
        // The new field takes its name from the source field, not from the array.
        TakeViewLooks(t->Fields().Add(source->Name(), source->DataType(), source->Size()), *source);
    }
    t->Fields().Add(QStringLiteral("HSC_1"), datString, 15);
    t->Fields().Add(QStringLiteral("HSC_2"), datString, 15);
    return t;
}

std::unique_ptr<TDAMemDataTable> GroupTextTable()
{
    auto t = std::make_unique<TDAMemDataTable>();
    t->setObjectName(QStringLiteral("GROUPTEXT"));
    t->SetLogicalName(QStringLiteral("GROUPTEXT"));
    t->Fields().Add(QStringLiteral("field"), datString, 15);
    t->Fields().Add(QStringLiteral("value"), datString, 15);
    t->Fields().Add(QStringLiteral("descr"), datString, 1024);
    return t;
}

// A missing number is stored as null, while 0 stays a real 0.
Value Opt(const std::optional<double> &AValue)
{
    return AValue ? Value(*AValue) : Value::Null();
}

// An empty text is stored as null, so an item without a classification code has a null in its HSC
// column rather than an empty string.
Value Text(const QString &AText)
{
    return AText.isEmpty() ? Value::Null() : Value(AText);
}

} // namespace

// Builds both tables in memory and saves them in one go. The dataset names and field names used
// here are those the TBdkFixtureGrid constructor and GetGroupText look up, so they must change
// together.
void BdkWriteGridFile(const QString &AFileName, const std::vector<TBdkGridRow> &ARows,
                      const std::vector<TBdkGroupText> &AGroupTexts)
{
    auto grid = GridTable();
    grid->Open();
    for (const TBdkGridRow &r : ARows) {
        grid->Append();
        grid->FieldByName(QStringLiteral("iteCode"))->SetAsVariant(Text(r.Code));
        grid->FieldByName(QStringLiteral("descr"))->SetAsVariant(Text(r.Descr));
        grid->FieldByName(QStringLiteral("q"))->SetAsVariant(Opt(r.Q));
        grid->FieldByName(QStringLiteral("unitPrice"))->SetAsVariant(Opt(r.UnitPrice));
        grid->FieldByName(QStringLiteral("Price"))->SetAsVariant(Opt(r.Price));
        grid->FieldByName(QStringLiteral("Weight"))->SetAsVariant(Opt(r.Weight));
        grid->FieldByName(QStringLiteral("comment"))->SetAsVariant(Text(r.Comment));
        grid->FieldByName(QStringLiteral("HSC_1"))->SetAsVariant(Text(r.Hsc1));
        grid->FieldByName(QStringLiteral("HSC_2"))->SetAsVariant(Text(r.Hsc2));
        grid->Post();
    }
    auto texts = GroupTextTable();
    texts->Open();
    for (const TBdkGroupText &t : AGroupTexts) {
        texts->Append();
        // Field and value are the lookup key of GetGroupText and are stored as plain strings; only
        // the description may become null.
        texts->FieldByName(QStringLiteral("field"))->SetAsString(t.Field);
        texts->FieldByName(QStringLiteral("value"))->SetAsString(t.Value);
        texts->FieldByName(QStringLiteral("descr"))->SetAsVariant(Text(t.Descr));
        texts->Post();
    }
    // The tables are only lent to the call; the unique pointers still own them and free them on
    // return.
    SaveDataTablesToFile(AFileName, {grid.get(), texts.get()});
}

// Works in a fixed order: read the tables, refresh the field looks, build the view on the table,
// expand it, then put the grid control and the optional DrawCell on top. Raises when the file
// cannot be opened.
TBdkFixtureGrid::TBdkFixtureGrid(const QString &AFileName, bool ADrawCell, QWidget *AParent) : TFrame(AParent)
{
    setObjectName(QStringLiteral("fraGrid"));
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot read \"%1\"").arg(AFileName));
    {
        TDABin2DataStreamer streamer;
        streamer.Initialize(&file, aiRead);
        // The datasets are read in the order in which BdkWriteGridFile stores them, GRID before
        // GROUPTEXT.
        FGrid = ReadStoredDataset(streamer, QStringLiteral("GRID"));
        FGroupText = ReadStoredDataset(streamer, QStringLiteral("GROUPTEXT"));
        streamer.Finalize();
    }
    // the columns are headed and the numbers written as a document's view
    // shows them, whatever the file stores (a grid file of an earlier build
    // stores no labels)
    {
        const TdtmBDX_Pump module;
        // Fields that the document module does not know keep the looks they were read with.
        for (TDAField *field : FGrid->Fields())
            if (const TDAField *source = ViewField(module, field->Name()))
                TakeViewLooks(field, *source);
    }
    FSource = new TDADataSource(this);
    // The source gets a bare pointer; the table itself is held by FGrid.
    FSource->SetDataSet(FGrid.get());

    FView = new TcxGridDBBandedTableView(this);
    FView->setObjectName(QStringLiteral("grdView"));
    {
        TcxDataControllerUpdateGuard update(FView->DataController());
        FView->Bands()->Add()->SetCaption(QStringLiteral("Seznam položek"));
        // the frames' columns of the fields the file has, then its
        // classification columns as the frames build theirs: hidden, grouped
        // in their order
        for (const TfraBase::TDocumentColumn &column : TfraBase::DocumentColumns())
            if (column.Def.Field && FGrid->FindField(QString::fromLatin1(column.Def.Field)))
                TfraBase::CreateColumn(FView, column.Def);
        // Counts only the classification fields, so the group index follows their order in the
        // file and not the digit in the name: HSC_1 before HSC_2 gives 0 and 1.
        int groupIndex = 0;
        for (const TDAField *field : FGrid->Fields()) {
            if (!field->Name().startsWith(QStringLiteral("HSC_"), Qt::CaseInsensitive))
                continue;
            TcxGridColumn *c = FView->CreateColumn();
            // The name is the view's plus the field's, such as "grdViewHSC_1".
            c->setObjectName(FView->objectName() + field->Name());
            c->DataBinding()->SetFieldName(field->Name());
            // Hidden as a column because its values head the group rows.
            c->SetVisible(false);
            c->Options()->SetEditing(false);
            c->SetGroupIndex(groupIndex++);
        }
        TfraBase::AddDocumentSummaries(FView);
        FView->OptionsView()->SetFooter(true);
        FView->OptionsView()->SetIndicator(true);
        FView->OptionsView()->SetBandHeaders(false);
        FView->OptionsView()->SetHeaderHeight(38);
        FView->OptionsSelection()->SetMultiSelect(true);
        FView->OptionsData()->SetInserting(false);
        FView->OptionsData()->SetDeleting(false);
        FView->DataControllerProps()->SetKeyFieldNames(QStringLiteral("recID"));
        FView->SetDataSource(FSource);
    }
    // Runs after the guard's block has ended, when the view has its data and grouping and there
    // are groups to expand.
    FView->DataController()->FullExpand();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FGridControl = new TcxGrid(this);
    FGridControl->setObjectName(QStringLiteral("cgrView"));
    FGridControl->AddLevel()->SetGridView(FView);
    layout->addWidget(FGridControl);

    if (ADrawCell) {
        FDrawCell = new TcxDrawCell(this);
        FDrawCell->setObjectName(QStringLiteral("DrawCell"));
        FDrawCell->SetGridView(FView);
        FDrawCell->GroupTextOpt()->SetColumn(QStringLiteral("grdViewDescr"));
        FDrawCell->GroupTextOpt()->SetBordered(true);
        FDrawCell->GroupTextOpt()->SetIndentValue(15);
        FDrawCell->SummaryOpt()->SetDrawSummaries(true);
        FDrawCell->SummaryOpt()->SetBordered(true);
        // The handler is a method of this frame and reads FGroupText, so the DrawCell must not
        // outlive either.
        FDrawCell->SetOnGetGroupText(TGetGroupTextEvent(this, &TBdkFixtureGrid::GetGroupText));
    }
}

TBdkFixtureGrid::~TBdkFixtureGrid()
{
    // Deletes the users before what they use: the DrawCell works on the view, the control shows
    // it, and the view reads FGrid. Left to the frame's own child cleanup, they would go only
    // after the members FGrid and FGroupText had been released. FDrawCell is null when none was
    // asked for, which delete accepts.
    delete FDrawCell;
    delete FGridControl;
    delete FView;
}

TcxGridColumn *TBdkFixtureGrid::Column(const QString &AName) const
{
    return FView->ColumnByName(AName);
}

// Looks for the group's field and value in GROUPTEXT, row by row. AText is changed only when a
// description is found, otherwise the text passed in stands. For a group of HSC_1 with value "12"
// and description "Walls" it becomes "12: Walls".
void TBdkFixtureGrid::GetGroupText(QObject *, TcxCustomGridTableView *, const Value &AValue,
                                   TcxGridColumn *AGroupedColumn, QString &AText)
{
    if (!AGroupedColumn || AValue.IsEmptyOrNull())
        return;
    const QString field = AGroupedColumn->DataBinding()->FieldName();
    const QString value = AValue.ToString();
    TDADataTable *texts = FGroupText.get();
    TDAField *f = texts->FieldByName(QStringLiteral("field"));
    TDAField *v = texts->FieldByName(QStringLiteral("value"));
    TDAField *d = texts->FieldByName(QStringLiteral("descr"));
    for (int r = 0; r < texts->RecordCount(); ++r) {
        // The three field objects are fetched once; the guard makes them read row r during this
        // pass of the loop.
        TDARowReadGuard guard(*texts, r);
        // Field names match without regard to case, values must match exactly.
        if (f->AsString().compare(field, Qt::CaseInsensitive) == 0 && v->AsString() == value) {
            const QString descr = d->AsString();
            if (!descr.isEmpty())
                AText = value + QStringLiteral(": ") + descr;
            // The first matching row ends the search even if its description is empty, so a later
            // duplicate is not consulted.
            return;
        }
    }
}
