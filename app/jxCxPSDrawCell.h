#pragma once
// The grid report link of this program: group rows printed the way the
// grid's TcxDrawCell paints them on screen, with the group text under the
// chosen column (rewritten by OnGetGroupText) and the group summaries under
// their columns.
//
// - The DrawCell governing the printed view is looked up by the view's name
//   (LocateDrawCell); its OnGetGroupText, summary switch and group-text
//   column or field are taken over. The link's own LevelIndent and
//   IndentValue (0) stay, so the group texts of all levels start at the left
//   of the text column.
// - The caption is the grid layer's group caption, whole.
// - Summaries are formatted by the numeric field's display format ("1 234,50"
//   where the screen may show "1 235"); a count by the default float-to-text.
// - A group row whose post-processing fails keeps the platform's caption and
//   gives one warning "Chyba v iteraci"; the report is still produced.

#include "GuiGraphics.h"
#include "RtlPersistent.h"
#include "cxGridReportLink.h"
#include "jxCxGridDrawCell.h"

#include <QFont>
#include <QImage>
#include <functional>

class TcxGridReportLinkEx;

class TReportFeature : public TPersistent {
    Q_OBJECT
public:
    explicit TReportFeature(QObject *AOwner = nullptr) : TPersistent(AOwner) {}
    bool Active() const { return FActive; }
    void SetActive(bool AValue) { FActive = AValue; }
    bool Bordered() const { return FBordered; }
    void SetBordered(bool AValue) { FBordered = AValue; }
    int Color() const { return FColor; }
    void SetColor(int AValue) { FColor = AValue; }
    QFont Font() const { return FFont; }
    void SetFont(const QFont &AFont) { FFont = AFont; }
    // Copies Active, Bordered, Color and Font.
    void Assign(const QObject *ASource) override;

private:
    bool FActive = true;
    bool FBordered = false;
    int FColor = clWindow;
    QFont FFont;
};

class TGroupNodeSummaries : public TReportFeature {
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
public:
    explicit TGroupNodeSummaries(QObject *AOwner = nullptr) : TReportFeature(AOwner) {}
};

class TGroupNodeText : public TReportFeature {
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(QString Field READ Field WRITE SetField)
    Q_PROPERTY(QString Column READ Column WRITE SetColumn)
    Q_PROPERTY(bool LevelIndent READ LevelIndent WRITE SetLevelIndent)
    Q_PROPERTY(int IndentValue READ IndentValue WRITE SetIndentValue)
public:
    explicit TGroupNodeText(QObject *AOwner = nullptr) : TReportFeature(AOwner) {}
    QString Field() const { return FField; }
    void SetField(const QString &AValue) { FField = AValue; }
    QString Column() const { return FColumn; }
    void SetColumn(const QString &AValue) { FColumn = AValue; }
    bool LevelIndent() const { return FLevelIndent; }
    void SetLevelIndent(bool AValue) { FLevelIndent = AValue; }
    int IndentValue() const { return FIndentValue; }
    void SetIndentValue(int AValue) { FIndentValue = AValue; }
    // Copies the feature and the four text settings.
    void Assign(const QObject *ASource) override;

private:
    QString FField, FColumn;
    bool FLevelIndent = true;
    int FIndentValue = 0;
};

class TGroupNodeOptions : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(TGroupNodeSummaries *Summaries READ Summaries CONSTANT)
    Q_PROPERTY(TGroupNodeText *Text READ Text CONSTANT)
public:
    explicit TGroupNodeOptions(TcxGridReportLinkEx *AOwner);
    TGroupNodeSummaries *Summaries() const { return FSummaries; }
    TGroupNodeText *Text() const { return FText; }
    // The owner link's view.
    TcxCustomGridTableView *GridView() const;
    // Copies both parts.
    void Assign(const QObject *ASource) override;

private:
    TcxGridReportLinkEx *FOwner;
    TGroupNodeSummaries *FSummaries;
    TGroupNodeText *FText;
};

class TcxGridReportLinkEx : public TdxGridReportLink {
    Q_OBJECT
    Q_PROPERTY(TGroupNodeOptions *GroupNodeOptions READ GroupNodeOptions WRITE SetGroupNodeOptions)
public:
    Q_INVOKABLE explicit TcxGridReportLinkEx(QObject *AOwner = nullptr);

    TGroupNodeOptions *GroupNodeOptions() const { return FGroupNodeOptions; }
    // Assigns.
    void SetGroupNodeOptions(TGroupNodeOptions *AOptions);
    TGetGroupTextEvent OnGetGroupText() const { return FOnGetGroupText; }
    void SetOnGetGroupText(const TGetGroupTextEvent &AHandler) { FOnGetGroupText = AHandler; }
    // Take the group options from the view's DrawCell (on after creation).
    bool LocateDrawCell() const { return FLocateDrawCell; }
    void SetLocateDrawCell(bool AValue) { FLocateDrawCell = AValue; }

protected:
    // Set while the platform builds the report for post-processing.
    bool CreatingReport() const { return FCreatingReport; }
    void ConstructReport(TdxReport &AReport) override;
    // Whether group rows are post-processed (taking the DrawCell's options
    // with LocateDrawCell on).
    bool PrepareGroupNodeOptions();
    void FillGroupNodeCells(TdxReport &AReport);
    void ApplyGroupText(const TdxReport &AReport, TdxReportRow &ARow);
    void AddGroupSummaryItems(const TdxReport &AReport, TdxReportRow &ARow, int ADataGroupIndex);

private:
    bool FCreatingReport = false;
    bool FHasColumnHeaders = false;
    TGroupNodeOptions *FGroupNodeOptions;
    TGetGroupTextEvent FOnGetGroupText;
    bool FLocateDrawCell = true;
};

// Registers TcxGridReportLinkEx as the report link of TcxGrid (start-up),
// and takes it back (shut-down).
void RegisterJxPSReportLinks();
void UnregisterJxPSReportLinks();

// Prepares the component printer's current link for a control: the link
// class registered for the control's class; the printer's first link of
// exactly that class, else a new one; the control as its component;
// shrink-to-page-width on; the page background when ABackground is not null;
// the document file of the control's window (JxDocumentFileNameOf); the link
// made current. Returns the link, or nullptr when no link class is
// registered for the control (or there is no printer).
// The file of the document a control shows: the file path of its window
// (QWidget::windowFilePath), else of the window that window belongs to (a
// dialog's owner), and so on; empty when none has one.
QString JxDocumentFileNameOf(QObject *AControl);

TBasedxReportLink *JxPrepareCurrentLink(TdxComponentPrinter *APrinter, QObject *AControl,
                                        const QImage &ABackground = QImage());

// Where the warnings of report building go ("Chyba v iteraci"). The default
// writes "Warning: " and the text to stderr; the application shows them in
// its message dialog.
using TJxPSNoticeProc = std::function<void(const QString &AMessage)>;
void SetJxPSWarningProc(const TJxPSNoticeProc &AProc);
void JxPSShowWarning(const QString &AMessage);
