#pragma once
// The print preview: the pages of a report as they print, in a modal window
// with paging, zoom and printing. Every text it shows is Czech, whatever
// translation the application has loaded.
//
// The window paints nothing itself: it asks for the pages through
// paintRequested (on the preview's printer, as a print would paint them) and
// leaves printing to whoever listens to printRequested.

#include <QDialog>

class QAction;
class QLabel;
class QPrinter;
class QPrintPreviewWidget;
class QToolBar;

class TdxPrintPreviewDialog : public QDialog {
    Q_OBJECT
public:
    // The preview paints on APrinter, which must outlive the window.
    explicit TdxPrintPreviewDialog(QPrinter *APrinter, QWidget *AParent = nullptr);
    ~TdxPrintPreviewDialog() override;

    QPrintPreviewWidget *Preview() const { return FPreview; }
    int PageCount() const;
    int CurrentPage() const; // 1-based
    // The page counter as shown: "Strana 2 z 5".
    QString PageText() const;
    // The zoom as shown: "100 %" (the share of the page's real size).
    QString ZoomText() const;

    // The commands, in the order of the tool bar.
    QAction *actPrint;
    QAction *actFirstPage;
    QAction *actPreviousPage;
    QAction *actNextPage;
    QAction *actLastPage;
    QAction *actZoomOut;
    QAction *actZoomIn;
    QAction *actFitWidth;
    QAction *actFitPage;
    QAction *actClose;

signals:
    // Paint the pages on APrinter (the preview's).
    void paintRequested(QPrinter *APrinter);
    // "Tisk" was chosen: print the report (the print dialog first).
    void printRequested();

protected:
    void resizeEvent(QResizeEvent *AEvent) override;

private:
    void ShowPage(int APage);
    void Zoom(double AFactor);
    void UpdateState();

    QPrintPreviewWidget *FPreview;
    QToolBar *FToolBar;
    QLabel *FPageLabel;
    QLabel *FZoomLabel;
};
