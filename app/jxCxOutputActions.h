#pragma once
// The export and print actions: exporting the focused grid to a file
// (acxExport, jxCxExportDrawCell.cpp) and printing it, previewing its print
// and printing it to PDF (acxPrint, acxPrintPreview, acxPrintToPDF,
// jxCxPSDrawCell.cpp).

#include "jxCxCustomAction.h"

#include <QPointer>

class TSaveDialog;
class TdxComponentPrinter;

class TcxExport : public TjxCustomCxAction {
    Q_OBJECT
public:
    explicit TcxExport(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Export do souboru"); }
    bool SupportsTarget(const TjxCxTarget &ATarget) override;
    void ExecuteOnTarget(const TjxCxTarget &ATarget) override;
    TSaveDialog *SaveDialog() const;
    void SetSaveDialog(TSaveDialog *ADialog);
    // (Sender, the exported file name)
    TMethod<void(QObject *, const QString &)> AfterExport;

private:
    QPointer<QObject> FSaveDialog;
};

class TjxCustomCxPrintAction : public TjxCustomCxAction {
    Q_OBJECT
public:
    using TjxCustomCxAction::TjxCustomCxAction;
    TdxComponentPrinter *ComponentPrinter() const;
    void SetComponentPrinter(TdxComponentPrinter *APrinter);
    bool HandlesTarget(QObject *ATarget) override;
    // A grid site prints the grid that holds it; the data need not be open.
    TjxCxTarget CheckTarget(const TjxCxTarget &ATarget) override;
    bool SupportsTarget(const TjxCxTarget &ATarget) override;

protected:
    // Prepares the component printer's current link for the control.
    bool PrepareLink(QObject *AControl);

private:
    QPointer<QObject> FComponentPrinter;
};

class TcxPrint : public TjxCustomCxPrintAction {
    Q_OBJECT
public:
    explicit TcxPrint(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Tisk"); }
    void ExecuteOnTarget(const TjxCxTarget &ATarget) override;
};

class TcxPrintPreview : public TjxCustomCxPrintAction {
    Q_OBJECT
public:
    explicit TcxPrintPreview(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Náhled tisku"); }
    void ExecuteOnTarget(const TjxCxTarget &ATarget) override;
};

class TcxPrintToPDF : public TjxCustomCxPrintAction {
    Q_OBJECT
public:
    explicit TcxPrintToPDF(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Tisk do PDF"); }
    void ExecuteOnTarget(const TjxCxTarget &ATarget) override;
};
