#pragma once
// The document generator and the document tools of bdktool (gen, view,
// resave), as a library for bdktool, the tests and the benchmarks.
//
// Generated documents are realistic (Czech texts, classification levels,
// firms with persons, offers with proposed quantities, price locks and the
// bidder's own items, drawdowns with billing periods) and reproducible: the
// same options give the same bytes, GUIDs come from the seed and the change
// record carries fixed neutral values. The tables are built from the same
// table definitions as the document modules, so a module saves them back
// with the same schema.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class TdtmBDX;

struct TBdkGenOptions {
    QString Type = QStringLiteral("demand"); // "demand" (offer) or "pump" (drawdown)
    int Items = 20;       // items of the whole document
    int Periods = 3;      // billing periods (drawdown)
    int Levels = 3;       // classification levels
    int GroupLevels = 2;  // of them the first ones the grid groups by (groupLevel 1, 2, ...)
    int Versions = 1;     // versions of the project
    int Demands = 1;      // demands per version (offer)
    double Fill = 0.5;    // share of priced items (offer) or of drawn item periods (drawdown)
    uint64_t Seed = 1;
    // The first item's texts made long (characters; 0: as generated): its
    // comment of many lines, its description of one line.
    qint64 LongComment = 0;
    qint64 LongDescr = 0;
};

// A document file's bytes.
QByteArray BdkGenerate(const TBdkGenOptions &AOptions);
// The checked-in samples: "demand" or "pump".
QByteArray BdkGenerateSample(const QString &AType);
// The files of unusual shape the tests load; BdkEdgeNames() lists the names.
QStringList BdkEdgeNames();
QByteArray BdkGenerateEdge(const QString &AName);

// Writes the bytes to a file through its replacement (RtlFileReplacement.h):
// a failure raises EFileError with the reason and leaves the file as it was.
void BdkWriteFile(const QString &AFileName, const QByteArray &ABytes);

// Opens a file as the main window does (TBDXStreamer::ReadDocumentFile: the
// file read once into the module registered for its exact document type,
// "bd4.demand" or "bd4.pump"), then OpenView. Raises for anything else.
std::unique_ptr<TdtmBDX> BdkOpenDocument(const QString &AFileName);
// The lines of `bdktool view`: "#type", "#editable", the view's field names,
// then one line per view row in dump's value form (TAB-separated).
void BdkPrintView(TdtmBDX &AModule, const std::function<void(const QString &ALine)> &AEmit);
// `bdktool resave`: opens as above and saves as the frames save an edited
// document (SaveDocument with the changes: ApplyViewChanges, a change record,
// the file replaced only when the whole document was written, and the change
// record taken back when the write fails). AOutput may be AInput.
void BdkResave(const QString &AInput, const QString &AOutput);
