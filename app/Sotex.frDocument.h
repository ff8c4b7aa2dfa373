#pragma once
// The document frame of a module class, for whoever shows a document outside
// the main window (the developer tool, the benchmarks): the same frames, the
// same grid, the same open road.

#include "asBildora.dmBDXClass.h"

#include <QString>

#include <memory>

class QWidget;
class TdtmBDX;
class TfraBase;
struct TBDXProbe;

// A new frame (owned by AParent) that shows documents of AClass: the offer
// frame for offers, the drawdown frame for drawdowns; nullptr for a class no
// frame shows.
TfraBase *CreateDocumentFrame(TdtmBDX_Class AClass, QWidget *AParent);
// Reads the file once, loads it into the module its document type is
// registered with, and opens it in a new frame of that class (owned by
// AParent) as the main window does. Raises when the file is no document of
// a type a frame shows, or cannot be loaded.
TfraBase *OpenDocumentFrame(const QString &AFileName, QWidget *AParent);
// The same for a module the open road has read already (AProbe what it found).
TfraBase *OpenDocumentFrame(std::unique_ptr<TdtmBDX> AModule, const TBDXProbe &AProbe, const QString &AFileName,
                            QWidget *AParent);
