// bdktool grid FILE [options]: a document's view in a grid view (one column
// per view field, or with --frame the grid of the document's frame as the
// main window shows it), printed as the grid shows it (group rows, data
// rows, footer), optionally painted into a PNG.

#include "bdktool.h"

#include "BdkGen.h"
#include "BdkGrid.h"

#include "BdkGridForm.h"
#include "GuiClasses.h"
#include "Sotex.dmStyle.h"
#include "Sotex.frBase.h"
#include "Sotex.frDocument.h"
#include "asBildora.dmBDX.h"
#include "cxGrid.h"
#include "cxGridSite.h"
#include "cxGridTableView.h"
#include "jxClassesIniFile.h"
#include "jxGuiStartup.h"
#include "jxUtils.h"
#include "RtlFileReplacement.h"
#include <QBuffer>

#include <QImage>
#include <QVBoxLayout>
#include <QPainter>

static const char *const kGridUsage =
    "grid FILE [--group F1,F2...] [--sort F[:desc],...] [--columns F,...] [--sum F=FORMAT]... [--count F=FORMAT]... "
    "[--expand all|none|N] [--find TEXT] [--png OUT [--size WxH]] [--layout SETTINGS | --frame]";

namespace {

// The picture as a PNG file, which replaces the file whole or not at all (a
// failure raises EFileError with the reason).
void WritePng(const QImage &AImage, const QString &AFileName)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!AImage.save(&buffer, "PNG"))
        throw Exception(QStringLiteral("Cannot encode \"%1\" as PNG").arg(AFileName));
    ReplaceFileContent(AFileName, bytes);
}

} // namespace

int RunGrid(const QStringList &AArgs)
{
    QStringList args = AArgs;
    TBdkGridOptions options;
    QString error;
    if (!BdkParseGridOptions(args, options, error)) {
        BdkErr(error + u'\n');
        return BdkUsageError(kGridUsage);
    }
    QString file, png, layout;
    bool frameGrid = false;
    QSize size(1280, 800);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--frame")) {
            frameGrid = true;
        } else if (args[i] == QLatin1String("--png") && i + 1 < args.size()) {
            png = args[++i];
        } else if (args[i] == QLatin1String("--layout") && i + 1 < args.size()) {
            layout = args[++i];
        } else if (args[i] == QLatin1String("--size") && i + 1 < args.size()) {
            const QStringList wh = args[++i].split(u'x');
            if (wh.size() != 2 || wh[0].toInt() <= 0 || wh[1].toInt() <= 0)
                return BdkUsageError(kGridUsage);
            size = QSize(wh[0].toInt(), wh[1].toInt());
        } else if (file.isEmpty() && !args[i].startsWith(QLatin1String("--"))) {
            file = args[i];
        } else {
            return BdkUsageError(kGridUsage);
        }
    }
    if (file.isEmpty() || (frameGrid && !layout.isEmpty()))
        return BdkUsageError(kGridUsage);
    RegisterBDXDocumentClasses();
    if (frameGrid) {
        QWidget host;
        host.resize(size);
        auto *hostLayout = new QVBoxLayout(&host);
        hostLayout->setContentsMargins(0, 0, 0, 0);
        TfraBase *frame = OpenDocumentFrame(file, &host);
        hostLayout->addWidget(frame);
        struct TClose {
            TfraBase *Frame;
            ~TClose() { Frame->Finish(); }
        } close{frame};
        options.KeepLayout = true;
        BdkApplyGridOptions(frame->grdView, options);
        BdkPrintGrid(frame->grdView, [](const QString &ALine) { BdkOut(ALine + u'\n'); });
        if (!png.isEmpty()) {
            host.show();
            frame->grdView->GridSite()->setFocus();
            WritePng(host.grab().toImage(), png);
        }
        return 0;
    }
    // With --layout the view lives on a main window stand-in whose module
    // state restores and saves its layout in the settings file SETTINGS.
    std::unique_ptr<TdtmStyle> style;
    if (!layout.isEmpty()) {
        RegisterGuiIdentTables();
        RegisterGuiClasses();
        TdtmStyle::SetSettingsFileOverride(layout);
        style.reset(JxCreateComponent<TdtmStyle>());
    }
    std::unique_ptr<TdtmBDX> module = BdkOpenDocument(file);
    QObject owner;
    std::unique_ptr<TBdkLayoutForm> form;
    TcxGridDBBandedTableView *view = nullptr;
    if (style) {
        form.reset(JxCreateComponent<TBdkLayoutForm>(*module));
        // As the main window's first show does: the next start keeps the layouts.
        style->mifMain->IniFile()->WriteString(QStringLiteral("bdSotex"), QStringLiteral("Version"),
                                               GetFileVersionStr(JxExeFileName()));
        view = form->grdView;
        options.KeepLayout = true;
    } else {
        view = BdkCreateViewGrid(&owner, *module);
    }
    BdkApplyGridOptions(view, options);
    if (form)
        BdkPrintLayout(view, [](const QString &ALine) { BdkOut(ALine + u'\n'); });
    BdkPrintGrid(view, [](const QString &ALine) { BdkOut(ALine + u'\n'); });
    if (!png.isEmpty()) {
        TcxGrid grid;
        grid.resize(size);
        grid.AddLevel()->SetGridView(view);
        grid.show();
        grid.setFocus();
        WritePng(grid.grab().toImage(), png);
    }
    if (style) {
        // The stand-in stores its layout, then the settings file is written;
        // a failure ends the command with its reason.
        form.reset();
        style->SaveSettingsFile();
    }
    return 0;
}

