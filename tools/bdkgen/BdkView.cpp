// Opening a document as the main window does, printing its view, and
// saving it again.

#include "BdkGen.h"

#include "BDXStreamer.h"
#include "asBildora.dmBDX_Demand.h"
#include "asBildora.dmBDX_Pump.h"
#include "uDABin2DataStreamerDump.h"

#include "RtlExceptions.h"

std::unique_ptr<TdtmBDX> BdkOpenDocument(const QString &AFileName)
{
    std::unique_ptr<TdtmBDX> module;
    {
        // One read of the file: the probe and the load share its bytes.
        TBDXStreamer streamer(AFileName, false);
        QString type;
        int version = -1;
        if (!streamer.IsBDXDocument(type, version))
            throw Exception(QStringLiteral("\"%1\" is not a BDK document (no BDX_DOCUMENT)").arg(AFileName));
        TdtmBDX_Class moduleClass = nullptr;
        if (type == TdtmBDX_Demand::BDX_Type())
            moduleClass = TdtmBDX_Demand::StaticClass();
        else if (type == TdtmBDX_Pump::BDX_Type())
            moduleClass = TdtmBDX_Pump::StaticClass();
        else
            throw Exception(QStringLiteral("\"%1\": no module for the document type \"%2\"").arg(AFileName, type));
        module = moduleClass->Create();
        streamer.ReadDocument(module.get());
    }
    module->OpenView();
    return module;
}

void BdkPrintView(TdtmBDX &AModule, const std::function<void(const QString &)> &AEmit)
{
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
    view->First();
}

void BdkResave(const QString &AInput, const QString &AOutput)
{
    std::unique_ptr<TdtmBDX> module = BdkOpenDocument(AInput);
    module->ApplyViewChanges();
    module->AddChangeInfo(QString(), QString(), QString());
    module->SaveToFile(AOutput);
}
