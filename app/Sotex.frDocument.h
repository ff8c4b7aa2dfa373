#pragma once
// The document frames by module class, and the open road of a document
// file: one table of frames and one road for the main window and for whoever
// shows a document outside it (the developer tool, the tests, the
// benchmarks).
//
// The road: the file is read once into the module its document type is
// registered with (TBDXStreamer::ReadDocumentFile, which raises
// EBDXNoDocument when there is nothing to open), the frame of the module's
// class is taken from the table, and the frame takes the module over
// (TfraBase::OpenDocument).

#include "asBildora.dmBDXClass.h"

#include <QString>

#include <memory>

class QWidget;
struct QMetaObject;
class TdtmBDX;
class TfraBase;

// The class of the frame that shows documents of AClass (the offer frame for
// offers, the drawdown frame for drawdowns), or nullptr for a class no frame
// shows.
const QMetaObject *DocumentFrameClass(TdtmBDX_Class AClass);
// Whether AFrame is a frame of that class.
bool FrameShowsDocumentsOf(const TfraBase *AFrame, TdtmBDX_Class AClass);
// A new frame of that class (owned by AParent), or nullptr.
TfraBase *CreateDocumentFrame(TdtmBDX_Class AClass, QWidget *AParent);

// Opens the file in a new frame of its class (owned by AParent). Raises when
// the file holds nothing a frame shows (EBDXNoDocument, or Exception for a
// document of a class no frame shows) or cannot be loaded.
TfraBase *OpenDocumentFrame(const QString &AFileName, QWidget *AParent);
// Opens the file in AFrame, as the main window opens it in its frame of the
// file's class; a file of another class raises and leaves AFrame as it was.
void OpenDocumentFrame(TfraBase *AFrame, const QString &AFileName);
// The same for a module the open road has read already.
TfraBase *OpenDocumentFrame(std::unique_ptr<TdtmBDX> AModule, const QString &AFileName, QWidget *AParent);
void OpenDocumentFrame(TfraBase *AFrame, std::unique_ptr<TdtmBDX> AModule, const QString &AFileName);
