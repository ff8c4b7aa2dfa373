// The document frames by module class, and the open road of a document file.

#include "Sotex.frDocument.h"

#include "BDXStreamer.h"
#include "RtlExceptions.h"
#include "Sotex.frOffer.h"
#include "Sotex.frPumper.h"
#include "asBildora.dmBDX_Demand.h"
#include "asBildora.dmBDX_Pump.h"

#include <memory>

namespace {

// Pairs a module class with the frame that shows its documents. FrameClass lets a class be
// compared without building a frame, and Create builds one. ModuleClass is a function rather than
// a value, so the class is asked for at lookup and not while the table is set up.
struct TFrameClass {
    TdtmBDX_Class (*ModuleClass)();
    const QMetaObject *FrameClass;
    TfraBase *(*Create)(QWidget *AParent);
};

const TFrameClass kFrameClasses[] = {
    {&TdtmBDX_Demand::StaticClass, &TfraOffer::staticMetaObject,
     [](QWidget *AParent) -> TfraBase * { return new TfraOffer(AParent); }},
    {&TdtmBDX_Pump::StaticClass, &TfraPumper::staticMetaObject,
     [](QWidget *AParent) -> TfraBase * { return new TfraPumper(AParent); }},
};

const TFrameClass *FindFrameClass(TdtmBDX_Class AClass)
{
    // The first match wins, and a class derived from TdtmBDX_Demand matches its row as well. A row
    // for a more derived class must therefore stand before the row of its ancestor. A null class
    // matches no row.
    for (const TFrameClass &frame : kFrameClasses)
        if (AClass && AClass->InheritsFrom(frame.ModuleClass()))
            return &frame;
    return nullptr;
}

[[noreturn]] void RaiseNoFrame(const QString &AFileName, const TdtmBDX *AModule)
{
    throw Exception(QStringLiteral("\"%1\" is no document a frame shows (module class %2)")
                        .arg(AFileName, AModule ? AModule->ClassType()->ClassName() : QStringLiteral("none")));
}

} // namespace

const QMetaObject *DocumentFrameClass(TdtmBDX_Class AClass)
{
    const TFrameClass *frame = FindFrameClass(AClass);
    return frame ? frame->FrameClass : nullptr;
}

bool FrameShowsDocumentsOf(const TfraBase *AFrame, TdtmBDX_Class AClass)
{
    const QMetaObject *frameClass = DocumentFrameClass(AClass);
    return AFrame && frameClass && AFrame->metaObject()->inherits(frameClass);
}

TfraBase *CreateDocumentFrame(TdtmBDX_Class AClass, QWidget *AParent)
{
    const TFrameClass *frame = FindFrameClass(AClass);
    return frame ? frame->Create(AParent) : nullptr;
}

TfraBase *OpenDocumentFrame(const QString &AFileName, QWidget *AParent)
{
    return OpenDocumentFrame(TBDXStreamer::ReadDocumentFile(AFileName), AFileName, AParent);
}

void OpenDocumentFrame(TfraBase *AFrame, const QString &AFileName)
{
    OpenDocumentFrame(AFrame, TBDXStreamer::ReadDocumentFile(AFileName), AFileName);
}

TfraBase *OpenDocumentFrame(std::unique_ptr<TdtmBDX> AModule, const QString &AFileName, QWidget *AParent)
{
    // The unique_ptr holds the frame although AParent is its parent too: if opening raises, the
    // half-opened frame is deleted at once instead of staying in the parent.
    std::unique_ptr<TfraBase> frame(AModule ? CreateDocumentFrame(AModule->ClassType(), AParent) : nullptr);
    if (!frame)
        RaiseNoFrame(AFileName, AModule.get());
    OpenDocumentFrame(frame.get(), std::move(AModule), AFileName);
    // Only after a successful open is the frame left to its parent alone.
    return frame.release();
}

void OpenDocumentFrame(TfraBase *AFrame, std::unique_ptr<TdtmBDX> AModule, const QString &AFileName)
{
    // The check comes before the move, so the module is still here to give its class name to the
    // message.
    if (!AModule || !FrameShowsDocumentsOf(AFrame, AModule->ClassType()))
        RaiseNoFrame(AFileName, AModule.get());
    AFrame->OpenDocument(std::move(AModule), AFileName);
}
