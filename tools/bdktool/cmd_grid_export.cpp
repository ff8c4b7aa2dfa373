// bdktool grid-export FILE NAME ... and grid-print FILE OUT.pdf ...: a .bdk
// document in its frame, as the main window shows it (with the styles
// module, on settings of its own), or the fixture grid of a grid file, in a
// window with the grid actions; the export or print-to-PDF action runs on
// the focused grid, its dialog answered with the name given. Notices go to
// standard error; a notice that ended the action makes the exit code 1. An
// export's format is chosen by NAME's extension as the dialog's typed name
// chooses it, or by --filter; a name of no format is refused (exit code 2).

#include "bdktool.h"

#include "BDXStreamer.h"
#include "BdkGridFile.h"
#include "asBildora.dmBDX.h"
#include "GuiClasses.h"
#include "cxExport.h"
#include "Sotex.dmStyle.h"
#include "Sotex.frBase.h"
#include "Sotex.frDocument.h"
#include "jxCxGridDrawCell.h"
#include "jxGuiStartup.h"
#include "GuiDialogs.h"
#include "GuiForms.h"
#include "RtlApplication.h"
#include "cxGridSite.h"
#include "cxGridTableView.h"
#include "cxPrinting.h"
#include "jxCxActions.h"
#include "jxCxPSDrawCell.h"
#include "jxUtilsDialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

const char *const kExportUsage =
    "grid-export FILE NAME [--filter 1-5] [--select I,J...] [--answer yes|no] [--hide COLUMN] [--level N] [--no-drawcell]";
const char *const kPrintUsage =
    "grid-print FILE OUT.pdf [--select I,J...] [--answer yes|no] [--hide COLUMN] [--level N] [--no-drawcell]";

struct TRunState {
    QString Name;
    int Filter = 0;
    bool AnswerYes = true;
    bool Failed = false;
};
TRunState g_run;

int Notice(const QString &AMsg, TMsgDlgType AType, TMsgDlgButtons AButtons, int ADefault, int AHelp,
           const TJxShowDetailsProc &ADetails)
{
    JxStdErrMessageDlg(AMsg, AType, AButtons, ADefault, AHelp, ADetails);
    if (AType == mtError || AType == mtWarning)
        g_run.Failed = true;
    if (AType == mtConfirmation)
        return g_run.AnswerYes ? mrYes : mrNo;
    return mrOk;
}

bool AnswerDialog(const TSaveDialog &, QString &AFileName, int &AFilterIndex)
{
    AFileName = g_run.Name;
    AFilterIndex = g_run.Filter;
    return true;
}

// The filter of the format NAME's extension names (the dialog's order); 0
// for an extension of no format.
int FilterOfName(const QString &AName)
{
    return ExportFilterIndexOf(ExportFormatOfExtension(QFileInfo(AName).suffix()));
}

// The formats' extensions, for a message: "xls, xlsx, html, htm, xml, txt".
QString ExportExtensions()
{
    QStringList extensions;
    for (const TcxExportFormatInfo &format : ExportFormats())
        extensions << format.Extensions;
    return extensions.join(QStringLiteral(", "));
}

struct TGridArgs {
    QString File, Name;
    int Filter = 0;
    QList<int> Select;
    QString Answer = QStringLiteral("yes");
    QStringList Hide;
    int Level = 0;
    bool DrawCell = true;
};

bool Parse(const QStringList &AArgs, TGridArgs &AOut, bool AExport)
{
    QStringList positional;
    for (int i = 0; i < AArgs.size(); ++i) {
        const QString &a = AArgs[i];
        const bool hasValue = i + 1 < AArgs.size();
        if (a == QLatin1String("--filter") && hasValue && AExport) {
            bool ok = false;
            AOut.Filter = AArgs[++i].toInt(&ok);
            if (!ok || !ExportFormatOfFilterIndex(AOut.Filter))
                return false;
        } else if (a == QLatin1String("--select") && hasValue) {
            for (const QString &s : AArgs[++i].split(u',', Qt::SkipEmptyParts)) {
                bool ok = false;
                AOut.Select << s.toInt(&ok);
                if (!ok)
                    return false;
            }
        } else if (a == QLatin1String("--answer") && hasValue) {
            AOut.Answer = AArgs[++i];
            if (AOut.Answer != QLatin1String("yes") && AOut.Answer != QLatin1String("no"))
                return false;
        } else if (a == QLatin1String("--hide") && hasValue) {
            AOut.Hide << AArgs[++i];
        } else if (a == QLatin1String("--level") && hasValue) {
            bool ok = false;
            AOut.Level = AArgs[++i].toInt(&ok);
            if (!ok || AOut.Level < 1 || AOut.Level > 5)
                return false;
        } else if (a == QLatin1String("--no-drawcell")) {
            AOut.DrawCell = false;
        } else if (a.startsWith(QLatin1String("--"))) {
            return false;
        } else {
            positional << a;
        }
    }
    if (positional.size() != 2)
        return false;
    AOut.File = positional[0];
    AOut.Name = positional[1];
    return true;
}

int Run(const QStringList &AArgs, bool AExport)
{
    TGridArgs args;
    if (!Parse(AArgs, args, AExport))
        return BdkUsageError(AExport ? kExportUsage : kPrintUsage);
    g_run.Name = args.Name;
    g_run.Filter = args.Filter ? args.Filter : FilterOfName(args.Name);
    if (AExport && !g_run.Filter) {
        BdkErr(QStringLiteral("\"%1\" names no export format: its extension chooses one (%2), or --filter 1-%3 does\n")
                   .arg(args.Name, ExportExtensions())
                   .arg(ExportFormats().size()));
        return 2;
    }
    g_run.AnswerYes = args.Answer == QLatin1String("yes");
    g_run.Failed = false;
    JxMessageDlgHandler = &Notice;
    SetApplicationExceptionHandler([](const std::exception &AError) {
        BdkErr(QStringLiteral("Error: %1\n").arg(QString::fromUtf8(AError.what())));
        g_run.Failed = true;
    });
    TSaveDialog::SetExecuteHook(&AnswerDialog);
    SetJxPSWarningProc([](const QString &AMessage) { JxShowWarning(AMessage); });
    SetdxPSPdfFileNameQuery([](QWidget *, QString &AFileName) {
        AFileName = g_run.Name;
        return true;
    });
    RegisterJxPSReportLinks();

    TForm window;
    window.setObjectName(QStringLiteral("frmGrid"));
    auto *layout = new QVBoxLayout(&window);
    // a document shows in its frame, with the styles module the program has
    QTemporaryDir settings;
    std::unique_ptr<TdtmStyle> style;
    TfraBase *document = nullptr;
    TBdkFixtureGrid *fixture = nullptr;
    RegisterBDXDocumentClasses();
    // a document shows in its frame; a table stream without one is a grid file
    TBDXProbe probe;
    std::unique_ptr<TdtmBDX> module;
    try {
        module = TBDXStreamer::ReadDocumentFile(args.File, probe);
    } catch (const EBDXNoDocument &) {
        if (probe.Document || !probe.Readable)
            throw;
    }
    if (module) {
        RegisterGuiIdentTables();
        RegisterGuiClasses();
        TdtmStyle::SetSettingsFileOverride(settings.filePath(QStringLiteral("bdSotex.ini")));
        style.reset(JxCreateComponent<TdtmStyle>());
        document = OpenDocumentFrame(std::move(module), args.File, &window);
        // as in the main window: the print is titled after the document
        window.setWindowFilePath(QFileInfo(args.File).absoluteFilePath());
        if (!args.DrawCell)
            document->DrawCell->SetGridView(nullptr);
        layout->addWidget(document);
    } else {
        fixture = new TBdkFixtureGrid(args.File, args.DrawCell, &window);
        layout->addWidget(fixture);
    }
    TcxGridDBBandedTableView *view = document ? document->grdView : fixture->View();
    struct TCloseDocument {
        TfraBase *Frame;
        ~TCloseDocument()
        {
            if (Frame)
                Frame->Finish();
            TdtmStyle::SetSettingsFileOverride(QString());
        }
    } closeDocument{document};
    TSaveDialog dialog;
    TdxComponentPrinter printer;
    const std::vector<TjxCustomCxAction *> actions = CreateGridActions(&window, &dialog, &printer);
    QString written;
    for (TjxCustomCxAction *a : actions)
        window.addAction(a);
    struct TAfter {
        QString *Written;
        void Done(QObject *, const QString &AName) { *Written = AName; }
    } after{&written};
    auto find = [&](const char *AName) -> TjxCustomCxAction * {
        for (TjxCustomCxAction *a : actions)
            if (a->objectName() == QLatin1String(AName))
                return a;
        return nullptr;
    };
    static_cast<TcxExport *>(find("acxExport"))->AfterExport =
        TMethod<void(QObject *, const QString &)>(&after, &TAfter::Done);
    for (const QString &column : args.Hide) {
        TcxGridColumn *c = view->ColumnByName(column);
        if (!c) {
            BdkErr(QStringLiteral("Unknown column \"%1\"\n").arg(column));
            return 2;
        }
        c->SetVisible(false);
    }
    window.resize(1100, 700);
    window.show();
    QApplication::setActiveWindow(&window);
    view->GridSite()->setFocus();
    QApplication::processEvents();
    TcxGridDataController *dc = view->DataController();
    if (!args.Select.isEmpty()) {
        dc->ClearSelection();
        for (int row : args.Select) {
            // the row in file order (a document's in its view's order)
            const int record = row >= 1 && row <= dc->RecordCount() ? row - 1 : -1;
            if (record < 0) {
                BdkErr(QStringLiteral("No row %1\n").arg(row));
                return 2;
            }
            dc->MakeRecordVisible(record);
            dc->ChangeRowSelection(dc->RowIndexOfRecord(record), true);
        }
    }
    TjxCustomCxAction::UpdateAll();
    if (args.Level > 0)
        find(QStringLiteral("acxExpandLevel%1").arg(args.Level).toLatin1().constData())->trigger();
    TjxCustomCxAction *action = find(AExport ? "acxExport" : "acxPrintToPDF");
    TjxCustomCxAction::UpdateAll();
    if (!action->isEnabled()) {
        BdkErr(QStringLiteral("%1 is not enabled\n").arg(action->objectName()));
        return 1;
    }
    action->trigger();
    if (!AExport && !g_run.Failed)
        written = QFileInfo::exists(g_run.Name) ? g_run.Name : QString();
    if (g_run.Failed || written.isEmpty())
        return 1;
    BdkOut(written + u'\n');
    return 0;
}

} // namespace

int RunGridExport(const QStringList &AArgs)
{
    return Run(AArgs, true);
}

int RunGridPrint(const QStringList &AArgs)
{
    return Run(AArgs, false);
}

