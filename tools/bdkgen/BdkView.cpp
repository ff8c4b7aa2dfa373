// Opening a document as the main window does, printing its view, and
// saving it again.

#include "BdkGen.h"

#include "BDXStreamer.h"
#include "asBildora.dmBDX.h"
#include "uDABin2DataStreamerDump.h"

// Loads a document file into a module with its view open, writes that view as tab-separated lines
// through a callback, or saves the document to another file. BdkResave opens its module through
// BdkOpenDocument, while BdkPrintView works on a module the caller has already opened and moves
// its cursors.
std::unique_ptr<TdtmBDX> BdkOpenDocument(const QString &AFileName)
{
    std::unique_ptr<TdtmBDX> module = TBDXStreamer::ReadDocumentFile(AFileName);
    module->OpenView();
    return module;
}

void BdkPrintView(TdtmBDX &AModule, const std::function<void(const QString &)> &AEmit)
{
    // The "#type" line reads tblDocument's fields at the current row, so the first row is made
    // current before it.
    AModule.tblDocument->First();
    AEmit(QStringLiteral("#type\t%1\t%2")
              .arg(AModule.tblDocument_docType->AsString(), AModule.tblDocument_docVersion->AsString()));
    QString editable = QStringLiteral("#editable");
    if (const TBDXViewFieldDictionary *fields = AModule.EditableViewFields())
        for (const auto &[name, field] : *fields)
            editable += QLatin1Char('\t') + name;
    AEmit(editable);

    TDADataTable *view = AModule.qryView;
    QStringList names;
    for (const TDAField *field : view->Fields())
        names << field->Name();
    AEmit(names.join(u'\t'));
    for (view->First(); !view->Eof(); view->Next()) {
        QStringList values;
        for (const TDAField *field : view->Fields())
            values << DumpValue(field->DataType(), field->AsVariant());
        AEmit(values.join(u'\t'));
    }
    // The loop ends past the last row; this puts the view back on its first.
    view->First();
}

void BdkResave(const QString &AInput, const QString &AOutput)
{
    // The temporary pointer lives until the end of the statement, so the module still exists while
    // SaveDocument runs.
    BdkOpenDocument(AInput)->SaveDocument(AOutput, true);
}
