#pragma once
// What the frame tests share: a private settings file and XDG folders, the
// styles module, a scripted message handler, documents built with the
// generator and changed in code, and a host widget of the main window's size.

#include "BdkGen.h"
#include "GuiClasses.h"
#include "GuiScreen.h"
#include "ModalTestUtil.h"
#include "Sotex.dmStyle.h"
#include "Sotex.fm2btnBase.h"
#include "Sotex.frBase.h"
#include "Sotex.frDocument.h"
#include "Sotex.frOffer.h"
#include "Sotex.frPumper.h"
#include "asBildora.dmBDX.h"
#include "asBildora.dmBDX_Demand.h"
#include "asBildora.dmBDX_Pump.h"
#include "cxGrid.h"
#include "cxGridSite.h"
#include "cxGridTableView.h"
#include "jxDAClasses.h"
#include "jxGuiStartup.h"
#include "jxUtils.h"
#include "jxUtilsDialog.h"
#include "uDAFields.h"
#include "uDAMemDataTable.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>
#include <utility>

// A wait in these tests is bounded against a hang only: on a loaded machine a
// window may take far longer than QtTest's five seconds to show what it must,
// and a test may take longer then, never fail.
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 120000)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 120000)

// --- messages ------------------------------------------------------------------------

// Every message shown, and the answers to give, in order (mrNo when none is left).
struct TMessageScript {
    QStringList Messages;
    QList<int> Answers;
    // Runs when a message shows, before it is answered (the message and its number).
    std::function<void(const QString &, int)> OnMessage;

    static TMessageScript &Instance()
    {
        static TMessageScript script;
        return script;
    }
    static int Handler(const QString &AMsg, TMsgDlgType, TMsgDlgButtons, int, int, const TJxShowDetailsProc &)
    {
        TMessageScript &s = Instance();
        s.Messages << AMsg;
        if (s.OnMessage)
            s.OnMessage(AMsg, int(s.Messages.size()));
        return s.Answers.isEmpty() ? mrNo : s.Answers.takeFirst();
    }
    void Reset()
    {
        Messages.clear();
        Answers.clear();
        OnMessage = nullptr;
    }
};

// An offer to generate.
inline TBdkGenOptions OfferOptions(int AItems = 30, int ALevels = 3)
{
    TBdkGenOptions o;
    o.Type = QStringLiteral("demand");
    o.Items = AItems;
    o.Levels = ALevels;
    return o;
}

// --- the environment --------------------------------------------------------------------

class TFrameTestEnvironment {
public:
    TFrameTestEnvironment()
    {
        QVERIFY(FDir.isValid());
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            qputenv(name, (FDir.path() + u'/' + QString::fromLatin1(name)).toUtf8());
        TdtmStyle::SetSettingsFileOverride(Path(QStringLiteral("bdSotex.ini")));
        FStyle.reset(JxCreateComponent<TdtmStyle>());
        TMessageScript::Instance().Reset();
        JxMessageDlgHandler = &TMessageScript::Handler;
    }
    ~TFrameTestEnvironment()
    {
        Tfrm2btnBase::SetModalRunner(nullptr);
        FStyle.reset();
        TdtmStyle::SetSettingsFileOverride(QString());
        JxMessageDlgHandler = nullptr;
        TMessageScript::Instance().Reset();
    }
    QString Path(const QString &AName) const { return FDir.path() + u'/' + AName; }
    QString SettingsFile() const { return Path(QStringLiteral("bdSotex.ini")); }

    static void InitTestCase()
    {
        InstallQtScreenService();
        RegisterGuiIdentTables();
        RegisterGuiClasses();
        RegisterBDXDocumentClasses();
        InstallGuiExceptionHandler();
    }

private:
    QTemporaryDir FDir;
    std::unique_ptr<TdtmStyle> FStyle;
};

// --- documents ---------------------------------------------------------------------------

// Writes a generated document, changed in code first when AChange is given
// (the module of the document's type holds the loaded document; the change
// is saved as it is).
template <class TModule>
QString WriteDocumentAs(const QString &AFileName, const TBdkGenOptions &AOptions,
                        const std::function<void(TModule &)> &AChange = {})
{
    BdkWriteFile(AFileName, BdkGenerate(AOptions));
    if (AChange) {
        TModule module;
        module.LoadFromFile(AFileName);
        AChange(module);
        module.SaveToFile(AFileName);
    }
    return AFileName;
}

inline QString WriteOffer(const QString &AFileName, const TBdkGenOptions &AOptions,
                          const std::function<void(TdtmBDX_Demand &)> &AChange = {})
{
    return WriteDocumentAs<TdtmBDX_Demand>(AFileName, AOptions, AChange);
}

inline QString WriteDrawdown(const QString &AFileName, const TBdkGenOptions &AOptions,
                             const std::function<void(TdtmBDX_Pump &)> &AChange = {})
{
    return WriteDocumentAs<TdtmBDX_Pump>(AFileName, AOptions, AChange);
}

// Sets fields of the rows of ATable that AWhere accepts (all when empty).
inline void UpdateRows(TDADataTable *ATable, const std::function<bool()> &AWhere,
                       const std::function<void()> &ASet)
{
    ATable->First();
    while (!ATable->Eof()) {
        if (!AWhere || AWhere()) {
            ATable->Edit();
            ASet();
            ATable->Post();
        }
        ATable->Next();
    }
}

inline QByteArray ReadFileBytes(const QString &AFileName)
{
    QFile file(AFileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs bdktool and returns its standard output.
inline QString RunBdkTool(const QStringList &AArguments)
{
    QProcess process;
    process.start(QStringLiteral(BDKTOOL_PATH), AArguments);
    if (!process.waitForFinished(300000) || process.exitCode() != 0)
        return QStringLiteral("bdktool failed: ") + QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The number of rows of a dataset in `bdktool dump`.
inline int DumpRowCount(const QString &AFileName, const QString &ADataset)
{
    const QString dump = RunBdkTool({QStringLiteral("dump"), AFileName});
    // Table names in a stream ignore case, as the reader does.
    const QRegularExpression re(QStringLiteral("dataset\\t%1\\t[^\\n]*rows=(\\d+)").arg(QRegularExpression::escape(ADataset)),
                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(dump);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// --- the host ------------------------------------------------------------------------------

// The module of the document a frame of that class shows (the first such
// frame with a module), or nullptr.
template <class TFrameClass>
auto *OpenModuleOf()
{
    for (QWidget *w : QApplication::allWidgets())
        if (auto *frame = qobject_cast<TFrameClass *>(w); frame && frame->Module())
            return frame->Module();
    return static_cast<decltype(std::declval<TFrameClass &>().Module())>(nullptr);
}
inline TdtmBDX_Demand *OpenOfferModule() { return OpenModuleOf<TfraOffer>(); }
inline TdtmBDX_Pump *OpenDrawdownModule() { return OpenModuleOf<TfraPumper>(); }

// A plain widget of the main window's size holding one frame.
template <class TFrameClass>
class TFrameHost {
public:
    TFrameHost()
    {
        Host.resize(1057, 766);
        auto *layout = new QVBoxLayout(&Host);
        layout->setContentsMargins(0, 0, 0, 0);
        Frame = new TFrameClass(&Host);
        layout->addWidget(Frame);
        Host.show();
        Host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&Host));
    }
    ~TFrameHost()
    {
        if (Frame->BDXModule())
            Frame->Finish();
    }
    // Opens the file in the frame through the main window's open road.
    void Open(const QString &AFileName)
    {
        OpenDocumentFrame(Frame, AFileName);
        QApplication::processEvents();
    }
    TcxGridSite *Site() const { return Frame->grdView->GridSite(); }

    QWidget Host;
    TFrameClass *Frame = nullptr;
};

// Types text (or one key) as the user does: each key goes to the widget
// that has the focus then (AStart first: it takes the focus).
inline void TypeKeys(QWidget *AStart, const QString &AText, Qt::Key AKey = Qt::Key_unknown,
                     Qt::KeyboardModifiers AModifiers = Qt::NoModifier)
{
    QWidget *window = AStart->window();
    if (!window->isActiveWindow()) {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
    }
    AStart->setFocus();
    auto target = [AStart] { return QApplication::focusWidget() ? QApplication::focusWidget() : AStart; };
    for (const QChar c : AText)
        QTest::keyClick(target(), c.toLatin1() ? c.toLatin1() : ' ');
    if (AKey != Qt::Key_unknown)
        QTest::keyClick(target(), AKey, AModifiers);
}

// The open road with a file the frame must refuse: whether the opening raised.
inline bool OpenRaises(TfraBase *AFrame, const QString &AFileName)
{
    try {
        OpenDocumentFrame(AFrame, AFileName);
    } catch (const std::exception &) {
        return true;
    }
    return false;
}

// Runs AAct on the next modal dialog of class T once it shows.
template <class T>
QTimer *WhenDialogShows(const std::function<void(T *)> &AAct)
{
    return WhenModalShows<T>(AAct);
}

// Focuses a record and, given one, a column of the view: the record's groups
// open and its row scrolls into view.
inline void FocusCell(TcxCustomGridTableView *AView, int ARecord, TcxGridColumn *AColumn = nullptr)
{
    TcxGridDataController *dc = AView->DataController();
    dc->MakeRecordVisible(ARecord);
    dc->SetFocusedRecordIndex(ARecord);
    if (AColumn)
        AView->SetFocusedColumn(AColumn);
    AView->MakeFocusedRowVisible();
    QApplication::processEvents();
}

// The view's visible row of the first record for which APredicate holds (with
// the table's fields on that record), or -1.
inline int FindViewRecord(TDADataTable *AView, const std::function<bool()> &APredicate)
{
    for (int r = 0; r < AView->RecordCount(); ++r) {
        TDARowReadGuard guard(*AView, r);
        if (APredicate())
            return r;
    }
    return -1;
}

// Catches Qt's warning about a shortcut with more than one owner.
struct TAmbiguityWatch {
    static inline int Count = 0;
    static inline QtMessageHandler Previous = nullptr;
    TAmbiguityWatch()
    {
        Count = 0;
        Previous = qInstallMessageHandler([](QtMsgType AType, const QMessageLogContext &AContext, const QString &AMsg) {
            if (AMsg.contains(QStringLiteral("Ambiguous shortcut")))
                ++Count;
            if (Previous)
                Previous(AType, AContext, AMsg);
        });
    }
    ~TAmbiguityWatch() { qInstallMessageHandler(Previous); }
};
