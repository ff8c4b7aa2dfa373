// The document frames by module class.

#include "Sotex.frDocument.h"

#include "BDXStreamer.h"
#include "RtlExceptions.h"
#include "Sotex.frOffer.h"
#include "Sotex.frPumper.h"
#include "asBildora.dmBDX_Demand.h"
#include "asBildora.dmBDX_Pump.h"

#include <memory>

namespace {

struct TFrameClass {
    TdtmBDX_Class (*ModuleClass)();
    TfraBase *(*Create)(QWidget *AParent);
};

const TFrameClass kFrameClasses[] = {
    {&TdtmBDX_Demand::StaticClass, [](QWidget *AParent) -> TfraBase * { return new TfraOffer(AParent); }},
    {&TdtmBDX_Pump::StaticClass, [](QWidget *AParent) -> TfraBase * { return new TfraPumper(AParent); }},
};

} // namespace

TfraBase *CreateDocumentFrame(TdtmBDX_Class AClass, QWidget *AParent)
{
    for (const TFrameClass &frame : kFrameClasses)
        if (AClass && AClass->InheritsFrom(frame.ModuleClass()))
            return frame.Create(AParent);
    return nullptr;
}

TfraBase *OpenDocumentFrame(const QString &AFileName, QWidget *AParent)
{
    TBDXProbe probe;
    std::unique_ptr<TdtmBDX> module = TBDXStreamer::ReadNewDocument(AFileName, probe);
    if (!probe.Readable)
        std::rethrow_exception(probe.Failure);
    return OpenDocumentFrame(std::move(module), probe, AFileName, AParent);
}

TfraBase *OpenDocumentFrame(std::unique_ptr<TdtmBDX> AModule, const TBDXProbe &AProbe, const QString &AFileName,
                            QWidget *AParent)
{
    std::unique_ptr<TfraBase> frame(AModule ? CreateDocumentFrame(AModule->ClassType(), AParent) : nullptr);
    if (!frame)
        throw Exception(QStringLiteral("\"%1\" is no document a frame shows (type \"%2\")").arg(AFileName, AProbe.DocType));
    frame->OpenDocument(std::move(AModule), AFileName);
    return frame.release();
}
