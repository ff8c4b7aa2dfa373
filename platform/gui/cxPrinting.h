#pragma once
// The printing system: report links that turn a control into a report, the
// component printer that holds them, the registry of link classes by control
// class, the report (rows of cells with text items), its renderer, the print
// dialog, the print preview and PDF output, and the library of page header
// and footer functions.
// (The preview's window is cxPrintPreview.h.)
//
// A report is built in report units (the screen's pixels): x from the
// report's left edge, y from the top of each row. The renderer measures texts
// at the device's resolution and lays out the pages:
// - the report is shrunk to the page width when it is wider (never enlarged);
// - a multi-line item whose text breaks into one row there becomes a
//   single-line item; a multi-line item that needs more rows makes its row
//   taller;
// - a single-line text too wide for its item gets a smaller font: it is never
//   cut or elided; a number that does not fit at half its size is printed
//   as the overflow mark "###" (cxCellText.h), never with digits cut off;
// - the header rows repeat at the top of every page, rows are never split,
//   the footer rows follow the last row;
// - each page shows the header and footer functions' texts at its top and
//   "Strana N z M" at its bottom.
//
// Errors raise EdxPrintError; nothing here shows a message.

#include "RtlExceptions.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QPageLayout>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QPagedPaintDevice;
class QPrinter;
class QWidget;
class TdxComponentPrinter;

class EdxPrintError : public Exception {
    using Exception::Exception;
};

// ---------------------------------------------------------------------------
// The report

enum class TdxReportRowKind : quint8 { BandHeader, Header, Group, Data, Footer };

enum class TdxReportItemKind : quint8 {
    Text,          // a data cell, or a row's frame without text
    Header,        // a column header (Data: the column) or the header over the group indent
    BandHeader,    // Data: the band
    Caption,       // a group row's caption
    Summary,       // a group summary under its column
    Preview,       // the preview text of a data row
    CheckBox,      // a check-box cell
    FooterSummary, // the footer's summaries of a column
};

enum TdxCellSide : quint8 { csLeft = 1, csTop = 2, csRight = 4, csBottom = 8, csAll = 15 };

struct TdxReportStyle {
    QFont Font;
    QColor Color;                 // fill; invalid: none
    QColor TextColor = Qt::black;
    QColor LineColor = Qt::gray;  // the borders
    quint8 Borders = 0;           // TdxCellSide flags
};

struct TdxReportItem {
    QRect Bounds;            // report units: x from the report's left edge, y from the row's top
    QString Text;
    QObject *Data = nullptr; // the grid object of the item: a column or a band
    quint16 Align = quint16(Qt::AlignLeft | Qt::AlignVCenter);
    quint16 Style = 0;       // index into the report's styles
    quint16 MaxLineCount = 0; // multi-line: the most rows shown, 0 = all
    TdxReportItemKind Kind = TdxReportItemKind::Text;
    quint8 CheckState = 0;   // check box: 0 unchecked, 1 checked, 2 grayed
    bool Multiline = false;  // the text wraps into rows
    bool AdjustFont = false; // a single-line text too wide gets a smaller font
    bool Number = false;     // a number: printed whole, or as the overflow mark when it cannot fit
};

struct TdxReportRow {
    TdxReportRowKind Kind = TdxReportRowKind::Data;
    int Height = 0;       // report units
    int Level = 0;        // a group row's level
    int GroupIndex = -1;  // a group row's data group
    int RecordIndex = -1; // a data row's record; a group row's first record
    std::vector<TdxReportItem> Items;
};

class TdxReport {
public:
    QObject *Data = nullptr; // the printed object (a grid view)
    int Width = 0;           // report units
    std::vector<TdxReportStyle> Styles;
    std::vector<TdxReportRow> HeaderRows; // repeated at the top of every page
    std::vector<TdxReportRow> Rows;
    std::vector<TdxReportRow> FooterRows; // after the last row

    int AddStyle(const TdxReportStyle &AStyle);
    void Clear();
    bool IsEmpty() const { return HeaderRows.empty() && Rows.empty() && FooterRows.empty(); }
};

// ---------------------------------------------------------------------------
// Rendering

struct TdxRenderOptions {
    bool ShrinkToPageWidth = true;
    QStringList PageHeaderTexts; // shown at the top of every page (empty ones skipped)
    QImage Background;           // centred on every page
};

// Lays out and paints a report on a paged device (a printer, a PDF writer):
// the device's paint rectangle is the page body.
class TdxReportRenderer {
public:
    TdxReportRenderer(TdxReport &AReport, const TdxRenderOptions &AOptions);
    ~TdxReportRenderer();
    TdxReportRenderer(const TdxReportRenderer &) = delete;
    TdxReportRenderer &operator=(const TdxReportRenderer &) = delete;

    // Measures the report's texts at the device's resolution (adapting the
    // report's items and row heights) and splits it into pages.
    int Paginate(QPaintDevice *ADevice);
    int PageCount() const;
    // Paints one page (0-based) with a painter open on the device Paginate measured.
    void PaintPage(QPainter &APainter, int APage);
    // Paginates and paints all pages; returns the page count.
    int Render(QPagedPaintDevice *ADevice);
    // The report units per device pixel after shrinking (for tests and previews).
    double Scale() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> d;
};

// ---------------------------------------------------------------------------
// Page header and footer functions

struct TdxHFFunction {
    QString Category;
    QString Name;
    QString Template;                 // the placeholder offered by a header/footer editor
    QString Hint;
    std::function<QString()> Text;    // what the function prints now
};

// The library of header and footer functions (one for the program).
class TdxHFFunctionLibrary {
public:
    void Add(const TdxHFFunction &AFunction);
    // Removes the function of that name; false when none.
    bool Remove(const QString &AName);
    int Count() const { return int(FItems.size()); }
    const TdxHFFunction &Items(int AIndex) const { return FItems[size_t(AIndex)]; }
    int IndexOf(const QString &AName) const;
    // The functions' texts now, in order, empty ones left out.
    QStringList Texts() const;

private:
    std::vector<TdxHFFunction> FItems;
};
TdxHFFunctionLibrary &dxHFFunctionLibrary();

// ---------------------------------------------------------------------------
// Report links and the component printer

class TBasedxReportLink : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool ShrinkToPageWidth READ ShrinkToPageWidth WRITE SetShrinkToPageWidth)
public:
    Q_INVOKABLE explicit TBasedxReportLink(QObject *AOwner = nullptr);
    ~TBasedxReportLink() override;

    QObject *Component() const { return FComponent; }
    void SetComponent(QObject *AComponent);
    TdxComponentPrinter *ComponentPrinter() const { return FComponentPrinter; }
    // Moves the link to a component printer (nullptr: to none).
    void SetComponentPrinter(TdxComponentPrinter *APrinter);
    bool ShrinkToPageWidth() const { return FShrinkToPageWidth; }
    void SetShrinkToPageWidth(bool AValue) { FShrinkToPageWidth = AValue; }
    // A4 portrait, margins of 10 mm unless set.
    QPageLayout PageLayout() const { return FPageLayout; }
    void SetPageLayout(const QPageLayout &ALayout) { FPageLayout = ALayout; }
    // The page background picture, centred on every page (null: none).
    QImage PageBackground() const { return FPageBackground; }
    void SetPageBackground(const QImage &AImage) { FPageBackground = AImage; }
    // The file of the printed document ("/x/demand.bdk"; empty: none). Its
    // name is the report's title, and a print to a file proposes its folder
    // and name with ".pdf" ("/x/demand.pdf").
    QString DocumentFileName() const { return FDocumentFileName; }
    void SetDocumentFileName(const QString &AFileName) { FDocumentFileName = AFileName; }
    // The title of the printed document (the PDF's title, the print job's
    // name): the document's name, else the component's name.
    QString ReportTitle() const;
    // The PDF file a print to a file proposes; empty without a document.
    QString ProposedPdfFileName() const;

    // Builds the report from the component as it is now.
    void RebuildReport();
    const TdxReport &Report() const { return *FReport; }
    TdxReport &Report() { return *FReport; }

    // Builds the report and paints it on the device; returns the page count.
    int RenderTo(QPagedPaintDevice *ADevice);
    // The print dialog, then printing; false when cancelled. The dialog
    // proposes ProposedPdfFileName for a print to a file.
    bool Print(QWidget *AParent = nullptr);
    // The modal print preview (TdxPrintPreviewDialog) of the report built
    // now; its "Tisk" is Print (the same dialog and proposed file).
    void Preview(QWidget *AParent = nullptr);
    // Asks for a PDF file name (dxPSPdfFileNameQuery, ProposedPdfFileName
    // suggested) and writes the PDF; false when cancelled.
    bool ExportToPDF(QWidget *AParent = nullptr);
    // Writes the PDF to the file (through a temporary file in its folder,
    // renamed over it at the end); returns the page count. Raises EdxPrintError.
    int ExportToPDFFile(const QString &AFileName);

protected:
    // Builds the report. Subclasses build their component's rows, and may
    // post-process what their base built.
    virtual void ConstructReport(TdxReport &AReport);

private:
    friend class TdxComponentPrinter;
    void PreparePrinter(QPrinter &APrinter) const;
    void ProposeOutputFile(QPrinter &APrinter) const;
    TdxRenderOptions RenderOptions() const;

    QPointer<QObject> FComponent;
    QPointer<TdxComponentPrinter> FComponentPrinter;
    bool FShrinkToPageWidth = true;
    QPageLayout FPageLayout;
    QImage FPageBackground;
    QString FDocumentFileName;
    std::unique_ptr<TdxReport> FReport;
};

class TdxComponentPrinter : public QObject {
    Q_OBJECT
public:
    explicit TdxComponentPrinter(QObject *AOwner = nullptr);
    ~TdxComponentPrinter() override;

    int LinkCount() const { return int(FLinks.size()); }
    TBasedxReportLink *Links(int AIndex) const { return FLinks[size_t(AIndex)]; }
    // A new link of that class (a TBasedxReportLink class with an invokable
    // constructor taking the owner), owned by the printer.
    TBasedxReportLink *AddLink(const QMetaObject *ALinkClass);
    // The first link whose class is exactly that class, or nullptr.
    TBasedxReportLink *FindLinkOfClass(const QMetaObject *ALinkClass) const;
    TBasedxReportLink *CurrentLink() const { return FCurrentLink; }
    void SetCurrentLink(TBasedxReportLink *ALink);

    // The current link's print dialog, preview and PDF export.
    bool Print(QWidget *AParent = nullptr);
    void Preview(QWidget *AParent = nullptr);
    bool ExportToPDF(QWidget *AParent = nullptr);

private:
    friend class TBasedxReportLink;
    void LinkAdded(TBasedxReportLink *ALink);
    void LinkRemoved(TBasedxReportLink *ALink);
    TBasedxReportLink *CheckedCurrentLink() const;

    std::vector<TBasedxReportLink *> FLinks;
    QPointer<TBasedxReportLink> FCurrentLink;
};

// ---------------------------------------------------------------------------
// The registry of link classes by control class

// Registers a link class for a control class (and its descendants); a later
// registration for the same control class replaces the earlier one.
void dxPSRegisterReportLink(const QMetaObject *ALinkClass, const QMetaObject *AComponentClass);
void dxPSUnregisterReportLink(const QMetaObject *ALinkClass);
// The link class registered for the control's class, or for its nearest base
// class; nullptr when none.
const QMetaObject *dxPSFindReportLinkClass(const QObject *AComponent);

// ---------------------------------------------------------------------------
// The PDF file name

// Asks for the PDF file's name: AFileName comes in as a suggestion and goes
// out as the chosen name; false when cancelled. The default shows a save
// dialog ("Dokument PDF|*.pdf"); the application may replace it.
using TdxPSPdfFileNameQuery = std::function<bool(QWidget *AParent, QString &AFileName)>;
void SetdxPSPdfFileNameQuery(const TdxPSPdfFileNameQuery &AQuery);
const TdxPSPdfFileNameQuery &dxPSPdfFileNameQuery();
