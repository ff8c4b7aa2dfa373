// The main window: its start state and components, the open road (the save
// question, the same file, files that cannot be opened), enabling and saving,
// the close, the update alerts and the shortcuts' one owner.

#include "AppTestUtil.h"

#include "Sotex.fm2btnBase.h"
#include "jxCxActions.h"

#include <QMenu>
#include <QToolButton>

namespace {

// The window title while no document is open. With one open, the file's name and " - " come in
// front, so "demand.bdk" gives "demand.bdk - " followed by this text.
const QString kTitle = QStringLiteral("bdSotex - doplněk systému Bildora 4");

// The question asked before changes would be lost, on opening another file as well as on close.
// Tests compare it whole, so AFile must be the full path the document was opened with, and both
// carriage returns count.
QString SaveQuestion(const QString &AFile)
{
    return QStringLiteral("Zapsat změny do souboru\r\r%1?").arg(AFile);
}

// The answer the fake file dialogs give: the name, or a refusal when empty.
QString &DialogAnswer()
{
    // The dialog hook is a plain function with no object behind it, so the answer lives in a
    // static that the hook and the tests both reach by reference. It outlives a test, which is why
    // init() clears it.
    static QString answer;
    return answer;
}

// Stands in for the dialog's own execution once init() installs it, for opening and for saving
// alike. A refusal leaves AFileName untouched, and the last parameter is never changed in either
// case.
bool AnswerDialog(const TSaveDialog &, QString &AFileName, int &)
{
    if (DialogAnswer().isEmpty())
        return false;
    AFileName = DialogAnswer();
    return true;
}

// Types into the offer grid's unit price of the first item without a price
// lock; Enter commits.
void TypeUnitPrice(const QString &AText, bool ACommit)
{
    // Works on the offer already open in the window, so Start() with an offer file has to come
    // first. The text is typed as a user would type it, with a decimal comma: "12,5" is later read
    // back as 12.5.
    TfraOffer *f = frmAdmin->fraOffer;
    TdtmBDX_Demand *m = OpenOfferModule();
    const int record =
        FindViewRecord(m->qryView, [m] { return m->qryView_priceLock->AsString() != QLatin1String("T"); });
    // A failed check here marks the test as failed but by default returns from this helper alone,
    // so the calling test still runs its next lines.
    QVERIFY(record >= 0);
    FocusCell(f->grdView, record, f->grdViewunitPrice);
    // Without the commit the closing key is Qt::Key_unknown, which leaves the cell editor open
    // with the text in it. The tests of uncommitted prices depend on that state.
    TypeKeys(f->grdView->GridSite(), AText, ACommit ? Qt::Key_Return : Qt::Key_unknown);
    Settle();
}

// A data row per answer to the question whether to save the changes.
void AddSaveAnswerRows()
{
    // The column's name and type have to match QFETCH(int, answer) in the tests that use these
    // rows, hence the casts of the result constants to int.
    QTest::addColumn<int>("answer");
    QTest::newRow("Cancel") << int(mrCancel);
    QTest::newRow("No") << int(mrNo);
    QTest::newRow("Yes") << int(mrYes);
}

// Separators are left out, so positions in the returned list can differ from positions in
// AMenu->actions().
QStringList MenuTexts(const QMenu *AMenu)
{
    QStringList texts;
    for (const QAction *a : AMenu->actions())
        if (!a->isSeparator())
            texts << a->text();
    return texts;
}

} // namespace

// Each test runs the program from start to end: init() resets the environment, the test writes its
// files and calls Start(), and cleanup() closes what is left. Message boxes are scripted: a test
// sets Answers() before the step that asks, then compares Messages() with the texts shown. The
// program's window is the global frmAdmin, so two programs can't run side by side within a test.
class AppMainWindow : public QObject {
    Q_OBJECT

private:
    // Lives from initTestCase() to cleanupTestCase() and is reset before each test. The tests'
    // file paths come from its Path().
    std::unique_ptr<TAppEnvironment> FEnv;

    // Writes a newly generated sample under AName and returns its full path. Missing folders are
    // made first, so names such as "gone/demand.bdk" work. The type decides which frame shows the
    // file: "demand" opens in the offer frame, "pump" in the drawdown frame.
    QString Document(const QString &AName, const QString &AType = QStringLiteral("demand"))
    {
        const QString file = FEnv->Path(AName);
        QDir().mkpath(QFileInfo(file).absolutePath());
        BdkWriteFile(file, BdkGenerateSample(AType));
        return file;
    }
    // The program shown, with AFile open when given.
    void Start(const QString &AFile = QString())
    {
        // The file is not passed on the command line but opened afterwards through
        // OpenDocumentFile(), the same call the tests use for their second file. The status text
        // is checked at once, so a sample that didn't open shows up here and not in a later
        // comparison.
        StartProgram({QStringLiteral("-SHELL")});
        ShowProgram();
        if (!AFile.isEmpty()) {
            frmAdmin->OpenDocumentFile(AFile);
            Settle();
            QCOMPARE(StatusText(), u'[' + AFile + u']');
        }
    }
    // The state with no frame shown: the info page, just the two ribbon tabs that need no
    // document, the bare title and an empty status text. It holds after the start and also after a
    // refused file when nothing was open before.
    void CheckNoDocument()
    {
        QVERIFY(!frmAdmin->Frame());
        QCOMPARE(MainPage(), QStringLiteral("tabInfo"));
        QCOMPARE(VisibleTabs(), (QStringList{QStringLiteral("Soubor"), QStringLiteral("Zobrazení")}));
        QCOMPARE(frmAdmin->windowTitle(), kTitle);
        QCOMPARE(StatusText(), QString());
    }
    // A reference to the script's own list, not a copy, so Messages().clear() makes the next
    // comparison see just the texts that follow. Answers() works the same way for assignment.
    QStringList &Messages() { return TMessageScript::Instance().Messages; }
    QList<int> &Answers() { return TMessageScript::Instance().Answers; }
    // False also when no frame is shown, since the frame pointer is tested before it is used.
    bool Changed() { return frmAdmin->Frame() && frmAdmin->Frame()->DataChanged(false); }

private slots:
    void initTestCase()
    {
        FEnv = std::make_unique<TAppEnvironment>();
        // Forms based on Tfrm2btnBase get the result Cancel from this function, so no test has to
        // wait for a person to answer one. The runner is static, and cleanupTestCase() takes it
        // out again.
        Tfrm2btnBase::SetModalRunner([](Tfrm2btnBase *) { return int(mrCancel); });
    }
    void cleanupTestCase()
    {
        Tfrm2btnBase::SetModalRunner(nullptr);
        FEnv.reset();
    }
    void init()
    {
        FEnv->Reset();
        TSaveDialog::SetExecuteHook(&AnswerDialog);
        DialogAnswer().clear();
    }
    void cleanup()
    {
        // A test may end, or fail halfway, with a changed document still open. The answers No are
        // set before close() so that the question about the changes lets the window go without
        // writing the file.
        if (frmAdmin && frmAdmin->isVisible()) {
            TMessageScript::Instance().Answers = {mrNo, mrNo};
            frmAdmin->close();
        }
        // Runs even when the window is already hidden, as after a test that closed the program
        // itself: closing and ending are separate steps, and the next StartProgram() needs the
        // globals gone.
        if (frmAdmin || dtmStyle)
            EndProgram();
    }

    void startState()
    {
        StartProgram({QStringLiteral("-SHELL")});
        // Measured before ShowProgram(), while the window still has the size it was built with and
        // showing it can't have altered it.
        QCOMPARE(frmAdmin->size(), QSize(1057, 766));
        ShowProgram();
        CheckNoDocument();
        QCOMPARE(frmAdmin->Ribbon->ActiveTab(), frmAdmin->rbtFile);
        QVERIFY(!frmAdmin->actHelp->isVisible());
        QVERIFY(!frmAdmin->actSaveFile->isEnabled());
        QVERIFY(!frmAdmin->actSaveFileAs->isEnabled());
        QCOMPARE(frmAdmin->btnShowPreviewQBill->text(), QStringLiteral("Zobrazení výkazu výměr"));
        QCOMPARE(frmAdmin->Ribbon->ApplicationButton()->text(), QStringLiteral("bd4Offer"));
        QVERIFY(!frmAdmin->Ribbon->ApplicationButton()->menu());

        // every tab, group and button by its name: its text and shortcut
        struct TItem {
            // Name is the object name to search for and Text is UTF-8, hence the two different
            // conversions below. An entry without a Shortcut gets an empty key sequence, which for
            // a button means that its action must have no shortcut.
            const char *Name;
            const char *Text;
            QKeySequence Shortcut = {};
        };
        const TItem tabs[] = {{"rbtFile", "Soubor"}, {"rbtOffer", "Nabídka"}, {"rbtPump", "Zakázka"},
                              {"rbtView", "Zobrazení"}};
        for (const TItem &t : tabs) {
            auto *tab = frmAdmin->findChild<TdxRibbonTab *>(QString::fromLatin1(t.Name));
            QVERIFY2(tab, t.Name);
            QCOMPARE(tab->Caption(), QString::fromUtf8(t.Text));
        }
        const TItem groups[] = {{"rbgFile", "Soubor"},         {"rbgOfferAdmin", "Správa"},
                                {"rbgOfferItems", "Položky"},  {"rbgPumpAdmin", "Správa"},
                                {"rbgPumpItems", "Čerpání"},   {"rbgViewPrint", "Tisk a export"},
                                {"rbgViewLook", "Vzhled"},     {"rbgViewHelp", "Nápověda"}};
        for (const TItem &g : groups) {
            auto *group = frmAdmin->findChild<TdxRibbonGroup *>(QString::fromLatin1(g.Name));
            QVERIFY2(group, g.Name);
            QCOMPARE(group->Caption(), QString::fromUtf8(g.Text));
        }
        const TItem buttons[] = {
            {"btnOpenFile", "Otevřít"},
            {"btnSaveFile", "Uložit"},
            {"btnSaveFileAs", "Uložit jako"},
            {"btnOfferOfferCard", "Karta nabídky"},
            {"btnOfferOfferSupplier", "Uchazeč"},
            {"btnOfferNewItem", "Nová položka", QKeySequence(Qt::Key_Insert)},
            {"btnOfferEditItem", "Vlastnosti položky", QKeySequence(Qt::SHIFT | Qt::Key_F2)},
            {"btnOfferDeleteItem", "Odstranit položku", QKeySequence(Qt::CTRL | Qt::Key_Delete)},
            {"btnOfferPriceIndex", "Upravit ceny indexem"},
            {"btnOfferSetOrigQ", "Vrátit původní výměru"},
            {"btnShowPreviewQBill", "Zobrazení výkazu výměr"},
            {"btnPumperPumperCard", "Karta zakázky"},
            {"btnPumperPumperSupplier", "Dodavatel"},
            {"btnPumperPumpAll", "Dočerpat", QKeySequence(Qt::Key_F11)},
            {"btnPumperPumpPercent", "Procentuální čerpání"},
            {"btnPrint", "Tisk", QKeySequence(Qt::CTRL | Qt::Key_P)},
            {"btnExport", "Export do souboru", QKeySequence(Qt::CTRL | Qt::Key_E)},
            {"btnLook", "Nastavit vzhled"},
            {"btnHelp", "Obsah"},
            {"btnAbout", "O aplikaci"},
        };
        for (const TItem &b : buttons) {
            // One name can belong to several buttons, as btnShowPreviewQBill does, so each one
            // found is checked. The empty list is ruled out first because the loop would pass it
            // without a single comparison.
            const QList<QToolButton *> found = frmAdmin->findChildren<QToolButton *>(QString::fromLatin1(b.Name));
            QVERIFY2(!found.isEmpty(), b.Name);
            for (QToolButton *button : found) {
                QCOMPARE(button->text(), QString::fromUtf8(b.Text));
                // A button that took the focus on a click would pull it out of the grid;
                // shortcutsHaveOneOwner() checks the effect with a real click.
                QCOMPARE(button->focusPolicy(), Qt::NoFocus);
                // A button may have no default action; its shortcut is then not compared.
                if (QAction *a = button->defaultAction())
                    QCOMPARE(a->shortcut(), b.Shortcut);
            }
        }
        // the preview toggle is one action, linked into both item groups
        QCOMPARE(frmAdmin->findChildren<QToolButton *>(QStringLiteral("btnShowPreviewQBill")).size(), 2);
        for (QToolButton *button : frmAdmin->findChildren<QToolButton *>(QStringLiteral("btnShowPreviewQBill")))
            QCOMPARE(button->defaultAction(), frmAdmin->btnShowPreviewQBill);
        // the hidden drawdown item actions show no button
        for (const char *name : {"btnPumperNewItem", "btnPumperEditItem", "btnPumperDeleteItem"}) {
            // The buttons must exist and yet be hidden. isVisibleTo() asks about hiding below the
            // window, so the answer doesn't depend on whether the window itself is on the screen.
            auto *button = frmAdmin->findChild<QToolButton *>(QString::fromLatin1(name));
            QVERIFY2(button && !button->isVisibleTo(frmAdmin), name);
        }

        // the menus
        const QString look = QStringLiteral("Nastavit vzhled");
        QCOMPARE(MenuTexts(frmAdmin->mnuLook),
                 (QStringList{"Automatická šířka sloupců", "Automatická výška řádků", "Skupiny", "Záhlaví", "Mřížka",
                              "Vyhledávací panel", "Filtrace sloupců", "Rozbalit vše"}));
        QCOMPARE(MenuTexts(frmAdmin->rpmExpand), (QStringList{"Sbalit vše", "na 1.úroveň", "na 2.úroveň", "na 3.úroveň",
                                                              "na 4.úroveň", "na 5.úroveň", "Rozbalit vše"}));
        QCOMPARE(MenuTexts(frmAdmin->rpmOffer),
                 (QStringList{"Nová položka", "Vlastnosti položky", "Odstranit položku", "Upravit ceny indexem",
                              "Vrátit původní výměru", "Zobrazení výkazu výměr", look}));
        QCOMPARE(MenuTexts(frmAdmin->rpmPumper),
                 (QStringList{"Nová položka", "Vlastnosti položky", "Odstranit položku", "Dočerpat",
                              "Procentuální čerpání", "Zobrazení výkazu výměr", look}));
        // Taken by position: the last entry of the look menu, "Rozbalit vše", has to carry the
        // expand menu as its submenu. An entry added after it would break this check.
        QAction *split = frmAdmin->mnuLook->actions().last();
        QCOMPARE(split->menu(), frmAdmin->rpmExpand);
        // Index 2 counts the menu's separators too, unlike the list from MenuTexts(), where index
        // 2 is "na 2.úroveň". Adding or moving a separator changes which action is meant here.
        QCOMPARE(frmAdmin->rpmExpand->actions().at(2)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_1));
        QVERIFY(frmAdmin->rpmExpand->actions().at(2)->property("KeepMenuOpen").toBool());
        QCOMPARE(frmAdmin->fraOffer->grdView->PopupMenu(), frmAdmin->rpmOffer);

        // the components the window is made of
        for (const char *name : {"frmAdmin", "Ribbon", "pgeMain", "tabInfo", "tabOffer", "tabPumper", "fraOffer",
                                 "fraPumper", "rsbFileName", "ModuleState", "AlertWindowManager", "dlgOpen", "dlgSave",
                                 "rpmOffer", "rpmPumper", "rpmExpand", "actOpenFile", "actSaveFile", "actSaveFileAs",
                                 "actHelp", "actAbout", "btnShowPreviewQBill"}) {
            // findChild() searches below the window and never returns the window itself, so the
            // name "frmAdmin" needs a comparison of its own.
            const bool found = frmAdmin->objectName() == QLatin1String(name) ||
                               frmAdmin->findChild<QObject *>(QString::fromLatin1(name));
            QVERIFY2(found, name);
        }

        // the file dialogs: all files are "*" (on Linux "*.*" hides names without a dot), suffix "bdk"
        QStringList filters;
        // Each filter is flattened to caption, bar and patterns joined by semicolons, so that one
        // string comparison covers both parts and the order of the filters.
        for (const auto &item : frmAdmin->dlgOpen->FilterItems())
            filters << item.Caption + u'|' + item.Patterns.join(u';');
        QCOMPARE(filters, (QStringList{"Soubory bdSotex (*.bdk)|*.bdk", "Soubory XML (*.xml)|*.xml",
                                       "Všechny soubory (*)|*"}));
        QCOMPARE(frmAdmin->dlgOpen->DefaultExt(), QStringLiteral("bdk"));
        QVERIFY(frmAdmin->dlgOpen->IsOpenDialog());
        QCOMPARE(frmAdmin->dlgSave->DefaultExt(), QStringLiteral("bdk"));
        QVERIFY(frmAdmin->dlgSave->Options().testFlag(TSaveDialog::ofOverwritePrompt));

        frmAdmin->actAbout->trigger();
        QCOMPARE(FEnv->AboutRuns(), 1);
    }

    void openOffer()
    {
        const QString offer = Document(QStringLiteral("demand.bdk"));
        Start();
        // The name must be in place before the trigger, because the hook reads it while the action
        // runs.
        DialogAnswer() = offer;
        frmAdmin->actOpenFile->trigger();
        Settle();
        // QCOMPARE needs both sides to have the same type, so the offer frame is cast to the base
        // class that Frame() returns.
        QCOMPARE(frmAdmin->Frame(), static_cast<TfraBase *>(frmAdmin->fraOffer));
        QCOMPARE(VisibleTabs(),
                 (QStringList{QStringLiteral("Soubor"), QStringLiteral("Nabídka"), QStringLiteral("Zobrazení")}));
        QCOMPARE(StatusText(), u'[' + offer + u']');
        QCOMPARE(frmAdmin->windowTitle(), QStringLiteral("demand.bdk - ") + kTitle);
        QCOMPARE(TScreenService::ApplicationTitle(), QStringLiteral("demand.bdk"));
        QCOMPARE(MainPage(), QStringLiteral("tabOffer"));
        QCOMPARE(Messages(), QStringList());
        // the drawdown frame's grid is bound to nothing
        QVERIFY(!frmAdmin->fraPumper->grdView->DataController()->DataSource());
    }

    void drawdownWhileOfferChanged_data() { AddSaveAnswerRows(); }
    void drawdownWhileOfferChanged()
    {
        QFETCH(int, answer);
        const QString offer = Document(QStringLiteral("demand.bdk"));
        const QString pump = Document(QStringLiteral("pump.bdk"), QStringLiteral("pump"));
        // Kept to prove byte for byte that Cancel and No leave the file alone.
        const QByteArray original = ReadFileBytes(offer);
        Start(offer);
        TypeUnitPrice(QStringLiteral("12,5"), true);
        QVERIFY(Changed());
        Answers() = {answer, mrNo}; // No to the bidder's name, if asked
        frmAdmin->OpenDocumentFile(pump);
        Settle();
        // first() must not be called on an empty list, so this check has to stay in front of the
        // next one.
        QVERIFY(!Messages().isEmpty());
        QCOMPARE(Messages().first(), SaveQuestion(offer));
        // Cancel calls off the opening as a whole: the offer stays in its frame with its changes,
        // and the drawdown file is not shown.
        if (answer == mrCancel) {
            QCOMPARE(frmAdmin->Frame(), static_cast<TfraBase *>(frmAdmin->fraOffer));
            QVERIFY(Changed());
            QCOMPARE(StatusText(), u'[' + offer + u']');
            QCOMPARE(ReadFileBytes(offer), original);
            return;
        }
        QCOMPARE(frmAdmin->Frame(), static_cast<TfraBase *>(frmAdmin->fraPumper));
        QCOMPARE(VisibleTabs(),
                 (QStringList{QStringLiteral("Soubor"), QStringLiteral("Zakázka"), QStringLiteral("Zobrazení")}));
        QCOMPARE(StatusText(), u'[' + pump + u']');
        for (const QString &m : Messages())
            QVERIFY2(!m.startsWith(QStringLiteral("Soubor \"")), qPrintable(m)); // no notice of the save
        if (answer == mrNo) {
            QCOMPARE(ReadFileBytes(offer), original);
        } else {
            // After Yes the price is looked up in the file on disk, not in the window, which shows
            // the other document by now. The smart pointer owns the module, so it has to live as
            // long as m is used.
            std::unique_ptr<TdtmBDX> saved = BdkOpenDocument(offer);
            auto *m = static_cast<TdtmBDX_Demand *>(saved.get());
            QVERIFY(FindViewRecord(m->qryView, [m] {
                        return !m->qryView_unitPrice->IsNull() && m->qryView_unitPrice->AsFloat() == 12.5;
                    }) >= 0);
        }
    }

    void sameFileAgainDoesNothing()
    {
        const QString offer = Document(QStringLiteral("same/demand.bdk"));
        const QString link = FEnv->Path(QStringLiteral("link.bdk"));
        // QFile::link() fails when the name is already taken, so an old link is removed first.
        QFile::remove(link);
        QVERIFY(QFile::link(offer, link));
        // A true copy whose name differs in letter case alone. It needs a file system that tells
        // "demand.bdk" and "DEMAND.bdk" apart.
        QFile::copy(offer, FEnv->Path(QStringLiteral("same/DEMAND.bdk")));
        Start(offer);
        TypeUnitPrice(QStringLiteral("7"), true);
        QVERIFY(Changed());
        // Three spellings of the one open file: its own path, a link to it and a path that goes
        // through "..". The uncommitted-to-disk price makes a mistake visible, because taking any
        // of them for another file would bring up the save question.
        for (const QString &name : {offer, link, FEnv->Path(QStringLiteral("same/../same/demand.bdk"))}) {
            frmAdmin->OpenDocumentFile(name);
            Settle();
            QCOMPARE(Messages(), QStringList());
            QVERIFY(Changed());
            QCOMPARE(StatusText(), u'[' + offer + u']');
        }
        // another letter case is another file: the question comes
        Answers() = {mrCancel};
        frmAdmin->OpenDocumentFile(FEnv->Path(QStringLiteral("same/DEMAND.bdk")));
        QCOMPARE(Messages(), QStringList{SaveQuestion(offer)});
        QVERIFY(Changed());
    }

    void notADocument_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("offerOpen");
        // Three contents times two states give six rows, named like "xml over an offer" and "empty
        // alone".
        for (const bool open : {true, false}) {
            const char *state = open ? "over an offer" : "alone";
            QTest::addRow("xml %s", state) << QByteArray("<?xml version=\"1.0\"?><offer/>") << "offer.xml" << open;
            QTest::addRow("text %s", state) << QByteArray("Položka;Cena\n1;2\n") << "offer.txt" << open;
            QTest::addRow("empty %s", state) << QByteArray() << "empty.bdk" << open;
        }
    }
    // A file that is no document: the warning; an open offer stays as it was.
    void notADocument()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(bool, offerOpen);
        const QString offer = Document(QStringLiteral("demand.bdk"));
        const QString file = FEnv->Path(name);
        BdkWriteFile(file, bytes);
        Start(offerOpen ? offer : QString());
        // The module's address before the attempt. Finding the same pointer afterwards shows that
        // the open offer was not closed and loaded anew; with no offer open it has to be null at
        // the end.
        TdtmBDX *module = frmAdmin->fraOffer->BDXModule();
        frmAdmin->OpenDocumentFile(file);
        Settle();
        QCOMPARE(Messages(), QStringList{QStringLiteral("Soubor, který chcete otevřít, nemá správný formát BDK.")});
        if (!offerOpen) {
            CheckNoDocument();
            QVERIFY(!frmAdmin->fraOffer->BDXModule());
            return;
        }
        QCOMPARE(frmAdmin->Frame(), static_cast<TfraBase *>(frmAdmin->fraOffer));
        QCOMPARE(frmAdmin->fraOffer->BDXModule(), module);
        QCOMPARE(MainPage(), QStringLiteral("tabOffer"));
        QCOMPARE(StatusText(), u'[' + offer + u']');
    }

    // Files that cannot be opened leave the open offer, its changes and its
    // firm as they were: a document its class refuses shows the load error,
    // a document without rows or of a type no frame shows the format warning.
    void loadErrorLeavesTheDocument()
    {
        const QString offer = Document(QStringLiteral("demand.bdk"));
        const QString tooNew = FEnv->Path(QStringLiteral("version-8.bdk"));
        BdkWriteFile(tooNew, BdkGenerateEdge(QStringLiteral("version-8")));
        const QString empty = FEnv->Path(QStringLiteral("empty-document.bdk"));
        BdkWriteFile(empty, BdkGenerateEdge(QStringLiteral("empty-document")));
        Start(offer);
        TypeUnitPrice(QStringLiteral("12,5"), true);
        QVERIFY(Changed());
        // A snapshot of the settings as one string. A refused file must not leave a trace in them,
        // so it is compared again after each attempt.
        const QString settingsBefore = dtmStyle->mifMain->IniFile()->GetStrings().join(u'\n');

        frmAdmin->OpenDocumentFile(tooNew);
        Settle();
        // One message although the offer has changes: the file is refused before the question
        // about saving is reached.
        QCOMPARE(Messages().size(), 1);
        QVERIFY2(Messages().first().contains(QStringLiteral("verze vstupních dat (8) je vyšší, než nejvyšší podporovaná (7)")),
                 qPrintable(Messages().first()));
        QCOMPARE(frmAdmin->Frame(), static_cast<TfraBase *>(frmAdmin->fraOffer));
        QVERIFY(Changed());
        QCOMPARE(StatusText(), u'[' + offer + u']');
        QCOMPARE(dtmStyle->mifMain->IniFile()->GetStrings().join(u'\n'), settingsBefore);

        // a document without rows: the format warning; one of a type no frame
        // shows: the warning names its type
        const QString base = FEnv->Path(QStringLiteral("base.bdk"));
        // An offer that differs in its stored document type. The record is put into edit mode,
        // given the base type and posted, so the file loads as a document but belongs to no frame.
        WriteOffer(base, OfferOptions(5, 1), [](TdtmBDX_Demand &M) {
            M.tblDocument->First();
            M.tblDocument->Edit();
            M.tblDocument_docType->SetAsString(TdtmBDX::BDX_Type());
            M.tblDocument->Post();
        });
        const std::pair<QString, QString> warnings[] = {
            {empty, QStringLiteral("Soubor, který chcete otevřít, nemá správný formát BDK.")},
            {base, QStringLiteral("Soubor\r\r%1\r\rje dokument typu \"bd4.base\", který program bdSotex neotevírá.")
                       .arg(base)}};
        for (const auto &[file, warning] : warnings) {
            // Cleared in each turn, so that the comparison below sees the one warning for this
            // file.
            Messages().clear();
            frmAdmin->OpenDocumentFile(file);
            Settle();
            QCOMPARE(Messages(), QStringList{warning});
            QCOMPARE(frmAdmin->Frame(), static_cast<TfraBase *>(frmAdmin->fraOffer));
            QVERIFY(Changed());
            QCOMPARE(dtmStyle->mifMain->IniFile()->GetStrings().join(u'\n'), settingsBefore);
        }
    }

    void failedSaveKeepsTheDocument()
    {
        const QString offer = Document(QStringLiteral("gone/demand.bdk"));
        const QString pump = Document(QStringLiteral("pump.bdk"), QStringLiteral("pump"));
        Start(offer);
        TypeUnitPrice(QStringLiteral("12,5"), true);
        // With its folder gone the offer can't be written back, while the copy in the program
        // stays open and changed. The folder must go after Start(), which still reads the file.
        QVERIFY(QDir(FEnv->Path(QStringLiteral("gone"))).removeRecursively());
        Answers() = {mrYes, mrNo};
        frmAdmin->OpenDocumentFile(pump);
        Settle();
        QCOMPARE(Messages().first(), SaveQuestion(offer));
        QVERIFY(Messages().size() >= 2); // the error of the save
        // The failed save stops the opening just as Cancel would: the changes exist nowhere but in
        // this frame.
        QCOMPARE(frmAdmin->Frame(), static_cast<TfraBase *>(frmAdmin->fraOffer));
        QVERIFY(Changed());
        QCOMPARE(StatusText(), u'[' + offer + u']');
    }

    void enablingAndSaving()
    {
        const QString offer = Document(QStringLiteral("demand.bdk"));
        Start(offer);
        // QTRY_VERIFY polls while events are processed, because the actions' state may follow the
        // document with a delay. Saving under a new name needs just an open document; plain saving
        // also needs a change.
        QTRY_VERIFY(frmAdmin->actSaveFileAs->isEnabled());
        QVERIFY(!frmAdmin->actSaveFile->isEnabled());
        // an open editor is no change yet
        TypeUnitPrice(QStringLiteral("3"), false);
        QVERIFY(frmAdmin->fraOffer->grdView->IsEditorActive());
        QVERIFY(!frmAdmin->actSaveFile->isEnabled());
        // The key goes to the widget with the focus, which is the open cell editor. Enter commits
        // the "3", and from then on there is something to save.
        TypeKeys(QApplication::focusWidget(), QString(), Qt::Key_Return);
        QTRY_VERIFY(frmAdmin->actSaveFile->isEnabled());

        Answers() = {mrNo}; // the bidder's name stays empty
        frmAdmin->actSaveFile->trigger();
        Settle();
        // A save the user asks for ends with this notice, whereas the saves made on the way to
        // opening another file or closing show none.
        QCOMPARE(Messages().last(), QStringLiteral("Soubor \"%1\" byl uložen.").arg(offer));
        QTRY_VERIFY(!frmAdmin->actSaveFile->isEnabled());

        // save as, unchanged: no change record is added
        const int changes = BdkOpenDocument(offer)->tblChange->RecordCount();
        // From here on the document belongs to the new name: the status text, title and opened
        // file name all follow the copy.
        const QString copy = FEnv->Path(QStringLiteral("new.bdk"));
        DialogAnswer() = copy;
        frmAdmin->actSaveFileAs->trigger();
        Settle();
        QVERIFY(QFileInfo::exists(copy));
        QCOMPARE(BdkOpenDocument(copy)->tblChange->RecordCount(), changes);
        QCOMPARE(StatusText(), u'[' + copy + u']');
        QCOMPARE(frmAdmin->windowTitle(), QStringLiteral("new.bdk - ") + kTitle);
        QCOMPARE(frmAdmin->Frame()->OpenedFileName(), copy);

        // a failed save as keeps the name
        Messages().clear();
        // The folder in this path doesn't exist, so the write fails. The message has to name the
        // wanted file, and the document keeps the name it had.
        DialogAnswer() = FEnv->Path(QStringLiteral("no such folder/other.bdk"));
        frmAdmin->actSaveFileAs->trigger();
        Settle();
        QVERIFY(!Messages().isEmpty());
        QVERIFY2(Messages().last().contains(QStringLiteral("other.bdk")), qPrintable(Messages().last()));
        QCOMPARE(StatusText(), u'[' + copy + u']');
        QCOMPARE(frmAdmin->windowTitle(), QStringLiteral("new.bdk - ") + kTitle);
        QCOMPARE(frmAdmin->Frame()->OpenedFileName(), copy);
    }

    void closeAsksForUncommittedPrice_data() { AddSaveAnswerRows(); }
    void closeAsksForUncommittedPrice()
    {
        QFETCH(int, answer);
        const QString offer = Document(QStringLiteral("demand.bdk"));
        const QByteArray original = ReadFileBytes(offer);
        Start(offer);
        TypeUnitPrice(QStringLiteral("12,5"), false); // typed, not committed
        Answers() = {answer, mrNo};
        const bool closed = CloseProgram();
        // The question comes although Enter was never pressed, so text still in the cell editor
        // counts as a change at the close.
        QCOMPARE(Messages().first(), SaveQuestion(offer));
        for (const QString &m : Messages())
            QVERIFY2(!m.startsWith(QStringLiteral("Soubor \"")), qPrintable(m));
        QCOMPARE(closed, answer != mrCancel);
        if (answer == mrCancel) {
            QVERIFY(frmAdmin->Frame());
            QVERIFY(Changed());
            QCOMPARE(ReadFileBytes(offer), original);
            // With the close called off, the log still holds nothing but the creation: no update
            // was installed and the update object was not freed.
            QCOMPARE(TFakeWebUpdate::Log(), QStringList{QStringLiteral("create, thread started")});
            return;
        }
        // the close handler: events unregistered, frame finished, update installed, module freed
        QCOMPARE(TFakeWebUpdate::Log(), (QStringList{QStringLiteral("create, thread started"),
                                                      QStringLiteral("DoUpdate(false, )"), QStringLiteral("free")}));
        if (answer == mrNo)
            QCOMPARE(ReadFileBytes(offer), original);
        else
            QVERIFY(ReadFileBytes(offer) != original);
    }

    void closeWithFailingSaveStays()
    {
        const QString offer = Document(QStringLiteral("gone/demand.bdk"));
        Start(offer);
        TypeUnitPrice(QStringLiteral("12,5"), true);
        QVERIFY(QDir(FEnv->Path(QStringLiteral("gone"))).removeRecursively());
        Answers() = {mrYes, mrNo};
        // Yes was answered but the write fails, so the close is refused and the window keeps the
        // changes.
        QVERIFY(!CloseProgram());
        QVERIFY(Messages().size() >= 2); // the question, then the error
        QVERIFY(frmAdmin->isVisible());
        QVERIFY(Changed());
        QCOMPARE(TFakeWebUpdate::Log(), QStringList{QStringLiteral("create, thread started")});
    }

    void updateAlerts()
    {
        const QString offer = Document(QStringLiteral("demand.bdk"));
        Start(offer);
        TPostMessageHandler *handler = GlobalPostMessageHandler();
        // Sends one update event the way the updater would, with a version and a time, and lets
        // the program handle it before returning. The event names are UTF-16 constants, hence the
        // conversion.
        const auto post = [handler](const char16_t *AEvent) {
            handler->PostNamedEvent(nullptr, QString::fromUtf16(AEvent), QStringLiteral("1.2.0.0"),
                                    QStringLiteral("2024-03-05T10:00:00"), exrLocalOnly);
            Settle();
        };
        post(WebUpdateEventFound);
        std::vector<TdxAlertWindow *> alerts = frmAdmin->AlertWindowManager->Alerts();
        QCOMPARE(alerts.size(), size_t(1));
        QCOMPARE(alerts[0]->Caption(), QStringLiteral("Aktualizace bdSotex 1.2.0.0"));
        // The time sent in ISO form is shown as a plain date: the hour is dropped, and day and
        // month have no leading zeros.
        QCOMPARE(alerts[0]->Text(), QStringLiteral("Byla nalezena nová verze programu bdSotex ze dne 5.3.2024.\r\n\r\n"
                                                   "Probíhá stahování aktualizace..."));
        // The tag tells the alerts apart: 0 for a mere notice, 1 for the one whose click starts
        // the installation.
        QCOMPARE(alerts[0]->Tag(), 0);

        // the failure closes it: one alert on the screen; a click on it does nothing
        post(WebUpdateEventFailed);
        alerts = frmAdmin->AlertWindowManager->Alerts();
        QCOMPARE(alerts.size(), size_t(1));
        QCOMPARE(alerts[0]->Text(), QStringLiteral("Stažení aktualizace se nezdařilo."));
        // The point is relative to the alert: 20 pixels from the left and 10 above the bottom
        // edge, so at a height of 100 it is (20, 90).
        QTest::mouseClick(alerts[0], Qt::LeftButton, {}, QPoint(20, alerts[0]->height() - 10));
        Settle();
        QCOMPARE(TFakeWebUpdate::Log(), QStringList{QStringLiteral("create, thread started")});

        // ready, and a click with the document unchanged: installed at once, no close handler
        post(WebUpdateEventReady);
        alerts = frmAdmin->AlertWindowManager->Alerts();
        QCOMPARE(alerts.size(), size_t(1));
        QCOMPARE(alerts[0]->Tag(), 1);
        QTest::mouseClick(alerts[0], Qt::LeftButton, {}, QPoint(20, alerts[0]->height() - 10));
        Settle();
        QCOMPARE(Messages(), QStringList());
        // The order matters: the program first asks whether an update can be installed and then
        // hands over the open file's path. "registered" is missing from the entry that a normal
        // close writes.
        QCOMPARE(TFakeWebUpdate::Log(),
                 (QStringList{QStringLiteral("create, thread started"), QStringLiteral("HasInstallableUpdate(5000)"),
                              QStringLiteral("DoUpdate(true, %1) registered").arg(offer)}));
        // The environment counts the request to quit instead of ending the process, so the window
        // can still be examined on the next line.
        QCOMPARE(FEnv->Quits(), 1);
        QVERIFY(frmAdmin->isVisible());
    }

    void updateClickWithChanges()
    {
        const QString offer = Document(QStringLiteral("demand.bdk"));
        Start(offer);
        TypeUnitPrice(QStringLiteral("12,5"), true);
        // Announces a ready update and clicks the first alert. The answers to the questions that
        // follow must be set before the call, because they are asked while it runs.
        const auto clickReady = [] {
            GlobalPostMessageHandler()->PostNamedEvent(nullptr, QString::fromUtf16(WebUpdateEventReady),
                                                       QStringLiteral("1.2.0.0"), QStringLiteral("2024-03-05"),
                                                       exrLocalOnly);
            Settle();
            TdxAlertWindow *alert = frmAdmin->AlertWindowManager->Alerts().at(0);
            QTest::mouseClick(alert, Qt::LeftButton, {}, QPoint(20, alert->height() - 10));
            Settle();
        };
        const QString install = QStringLiteral("Přejete si provést instalaci aktualizace nyní?");
        Answers() = {mrNo};
        clickReady();
        QCOMPARE(Messages(), QStringList{install});
        Messages().clear();
        // Yes to the installation leads on to the save question, and Cancel there stops
        // everything: no quit, no DoUpdate in the log, changes kept.
        Answers() = {mrYes, mrCancel};
        clickReady();
        QCOMPARE(Messages(), (QStringList{install, SaveQuestion(offer)}));
        QVERIFY(Changed());
        QCOMPARE(FEnv->Quits(), 0);
        for (const QString &line : TFakeWebUpdate::Log())
            QVERIFY2(!line.startsWith(QStringLiteral("DoUpdate")), qPrintable(line));

        // nothing installable yet (the thread still runs past the wait): nothing closes
        TFakeWebUpdate::Installable() = false;
        Messages().clear();
        clickReady();
        // No question at all, though the document has changes: whether the update can be installed
        // is checked before the user is asked.
        QCOMPARE(Messages(), QStringList());
        QCOMPARE(FEnv->Quits(), 0);
        QVERIFY(frmAdmin->isVisible());
        QCOMPARE(TFakeWebUpdate::Log().last(), QStringLiteral("HasInstallableUpdate(5000)"));
    }

    void shortcutsHaveOneOwner()
    {
        const QString offer = Document(QStringLiteral("demand.bdk"));
        const QString pump = Document(QStringLiteral("pump.bdk"), QStringLiteral("pump"));
        // Created before Start() so that it is already watching when the window and its shortcuts
        // come into being. Its count is compared last, after keys have been sent to both frames.
        TAmbiguityWatch watch;
        Start(offer);
        int newItem = 0, pumpAll = 0;
        connect(frmAdmin->fraOffer->actNewItem, &QAction::triggered, this, [&newItem] { ++newItem; });
        connect(frmAdmin->fraPumper->actPumpAll, &QAction::triggered, this, [&pumpAll] { ++pumpAll; });
        TcxGridSite *site = frmAdmin->fraOffer->grdView->GridSite();
        TypeKeys(site, QString(), Qt::Key_Insert);
        Settle();
        QCOMPARE(newItem, 1);
        TypeKeys(site, QString(), Qt::Key_F11);
        Settle();
        // F11 belongs to the drawdown frame. That frame exists all the time, so its shortcut must
        // stay silent while the offer is shown.
        QCOMPARE(pumpAll, 0);

        // a ribbon click leaves the focus in the grid
        site->setFocus();
        Settle();
        QWidget *focused = QApplication::focusWidget();
        // The focus may sit on the grid site or on a widget inside it. The exact widget is
        // remembered, and the same one must still have the focus after the click.
        QVERIFY(focused == site || site->isAncestorOf(focused));
        auto *button = frmAdmin->findChild<QToolButton *>(QStringLiteral("btnShowPreviewQBill"));
        QTest::mouseClick(button, Qt::LeftButton);
        Settle();
        QCOMPARE(QApplication::focusWidget(), focused);

        frmAdmin->OpenDocumentFile(pump);
        Settle();
        Messages().clear();
        TypeKeys(frmAdmin->fraPumper->grdView->GridSite(), QString(), Qt::Key_F11);
        Settle();
        // The same key now reaches its action once, and the offer's count stays at 1 from the
        // earlier Insert.
        QCOMPARE(pumpAll, 1);
        QCOMPARE(newItem, 1);
        QCOMPARE(watch.Count, 0);
    }
};

// Supplies main() with a QApplication. The class is declared in a source file, so the generated
// moc code has to be included after it.
QTEST_MAIN(AppMainWindow)
#include "AppMainWindowTest.moc"
