// The styles and settings module: where the settings file is, the version
// rule, stored grid layouts, the localizer, the supplier data, the header
// and footer texts, the ".bdk" association, and the test aids of bdktool.
//
// Every test keeps the settings file, the executable and the four XDG_*
// folders in a temporary folder of its own.

#include "BdkGen.h"
#include "BdkGridForm.h"
#include "GuiClasses.h"
#include "GuiScreen.h"
#include "OsFileAssociation.h"
#include "Sotex.dmStyle.h"
#include "asBildora.dmBDX.h"
#include "cxGridTableView.h"
#include "jxCfgStorage.h"
#include "jxClassesIniFile.h"
#include "jxGuiStartup.h"
#include "jxStates.h"
#include "jxUtils.h"
#include "uDAFields.h"
#include "uDAMemDataTable.h"

#include "../FileSizeLimitTestUtil.h"

#include <QDialogButtonBox>
#include <QDirIterator>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The same names are set one by one in init(); cleanup() walks this list to remove them.
const char *const XdgVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"};

// A missing or unreadable file gives empty bytes, just as an empty file does. Where the difference
// matters, the tests ask QFile::exists.
QByteArray ReadAll(const QString &AFileName)
{
    QFile file(AFileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders and replaces earlier content. QVERIFY returns only from the function
// it stands in, so after a failure here the calling test goes on, though it is marked as failed.
void WriteAll(const QString &AFileName, const QByteArray &ABytes)
{
    QDir().mkpath(QFileInfo(AFileName).absolutePath());
    QFile file(AFileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(ABytes);
}

// A stand-in executable that carries a version as the program's does.
void WriteExecutable(const QString &AFileName, const QString &AVersion)
{
    // The zero byte after the version is added as a single character, because a literal would end
    // at it.
    WriteAll(AFileName, "#!/bin/sh\nexit 0\n# @(#)bdSotex file version " + AVersion.toLatin1() + '\0' + "\n");
    // The owner keeps write permission because a test may write the same executable again with
    // another version.
    QFile::setPermissions(AFileName, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                         QFile::ExeGroup);
}

// A settings file in the settings file's own form (CR LF, an empty line after each section).
QByteArray SettingsText(const QStringList &ALines)
{
    // An empty entry in the list becomes an empty line, which is how callers close a section.
    QByteArray text;
    for (const QString &line : ALines)
        text += line.toUtf8() + "\r\n";
    return text;
}

QDateTime ModifiedAt(const QString &AFileName)
{
    // A new QFileInfo is made for each call, so no time remembered from an earlier look is
    // returned.
    return QFileInfo(AFileName).fileTime(QFileDevice::FileModificationTime);
}

// Sets a time far in the past, so that any later write to the file shows. fileAssociation()
// compares with the same date and time, and the two must be changed together.
void MakeOld(const QString &AFileName)
{
    QFile file(AFileName);
    // setFileTime needs an open file; this mode opens it without emptying it.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)), QFileDevice::FileModificationTime));
}

} // namespace

class StylesModule : public QObject {
    Q_OBJECT

private:
    // Usable only between init() and cleanup(), while the temporary folder exists.
    QString Path(const QString &ARelative) const { return FDir->path() + u'/' + ARelative; }
    QString ConfigHome() const { return Path(QStringLiteral("config")); }
    QString DataHome() const { return Path(QStringLiteral("data")); }
    QString PackageFile() const { return DataHome() + QStringLiteral("/mime/packages/bdsotex.xml"); }
    QString DesktopFile() const { return DataHome() + QStringLiteral("/applications/bdsotex.desktop"); }
    QString MimeAppsFile() const { return ConfigHome() + QStringLiteral("/mimeapps.list"); }

    // The override is set before the module is made, because the module settles on its file while
    // it is created. The caller owns the module and can end it early with reset().
    std::unique_ptr<TdtmStyle> CreateStyle(const QString &ASettings)
    {
        TdtmStyle::SetSettingsFileOverride(ASettings);
        return std::unique_ptr<TdtmStyle>(JxCreateComponent<TdtmStyle>());
    }

    // Each call writes the sample again under the same name, so a second offer starts from fresh
    // data, not from what a test changed in the first.
    std::unique_ptr<TdtmBDX> OpenOffer()
    {
        const QString file = Path(QStringLiteral("demand.bdk"));
        BdkWriteFile(file, BdkGenerateSample(QStringLiteral("demand")));
        return BdkOpenDocument(file);
    }

    // Describes the association the program should have made. The desktop ID has to agree with the
    // file name in DesktopFile().
    TOsFileAssociation OurAssociation(const QString &AExecutable) const
    {
        TOsFileAssociation a;
        a.Pattern = QStringLiteral("*.bdk");
        a.MimeType = QStringLiteral("application/x-bdk");
        a.DesktopId = QStringLiteral("bdsotex.desktop");
        a.Executable = AExecutable;
        return a;
    }

    // Made anew for every test and removed with all its content by cleanup().
    std::unique_ptr<QTemporaryDir> FDir;
    QString FExe;

private slots:
    // Runs once before the first test; cleanup() does not undo these registrations.
    void initTestCase()
    {
        InstallQtScreenService();
        RegisterGuiIdentTables();
        RegisterGuiClasses();
        RegisterBDXDocumentClasses();
    }

    void init()
    {
        FDir = std::make_unique<QTemporaryDir>();
        QVERIFY(FDir->isValid());
        qputenv("XDG_CONFIG_HOME", ConfigHome().toUtf8());
        qputenv("XDG_DATA_HOME", DataHome().toUtf8());
        // The folders for system-wide data are pointed at names that init() does not create, so
        // associations installed on the machine cannot influence a result.
        qputenv("XDG_DATA_DIRS", Path(QStringLiteral("datadirs")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", Path(QStringLiteral("configdirs")).toUtf8());
        FExe = Path(QStringLiteral("bin/bdSotex"));
        WriteExecutable(FExe, QStringLiteral("1.0.0.10"));
        JxSetExeFileName(FExe);
        // The override and the probe are static, so a value left over from another test would
        // reach this one. Cleared, they leave the module to its normal choice of place.
        TdtmStyle::SetSettingsFileOverride(QString());
        TdtmStyle::SetFolderWritableProbe(nullptr);
    }

    // Qt runs this after a failed test too, so process-wide settings do not leak into the next
    // one. The folder goes last, when nothing points to it any more.
    void cleanup()
    {
        JxSetExeFileName(QString());
        TdtmStyle::SetSettingsFileOverride(QString());
        TdtmStyle::SetFolderWritableProbe(nullptr);
        for (const char *name : XdgVariables)
            qunsetenv(name);
        FDir.reset();
    }

    void settingsLocation()
    {
        // The file normally stands beside the executable and carries its name.
        QCOMPARE(TdtmStyle::SettingsLocation(), Path(QStringLiteral("bin/bdSotex.ini")));
        // The probe answers for every folder that it cannot be written, which forces the second
        // choice below the configuration folder.
        TdtmStyle::SetFolderWritableProbe([](const QString &) { return false; });
        const QString fallback = ConfigHome() + QStringLiteral("/bdSotex/bdSotex.ini");
        QCOMPARE(TdtmStyle::SettingsLocation(), fallback);
        // Merely asking for the location has already created the folder, so that the file can be
        // written there later.
        QVERIFY(QFileInfo(ConfigHome() + QStringLiteral("/bdSotex")).isDir());

        // The module decides once and writes there.
        {
            // The inner block destroys the module before the file is read, so whatever it still
            // holds in memory has been saved.
            std::unique_ptr<TdtmStyle> style(JxCreateComponent<TdtmStyle>());
            QCOMPARE(style->SettingsFileName(), fallback);
            style->mifMain->IniFile()->WriteString(QStringLiteral("bdSotex"), QStringLiteral("Version"),
                                                   QStringLiteral("1.0.0.10"));
        }
        QVERIFY(ReadAll(fallback).startsWith("[bdSotex]\r\nVersion=1.0.0.10\r\n"));
        // Nothing may have been left beside the executable, the place that was refused.
        QVERIFY(!QFile::exists(Path(QStringLiteral("bin/bdSotex.ini"))));
    }

    void versionRule_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("executable");
        QTest::addColumn<bool>("erased");
        QTest::newRow("absent") << QString() << "1.0.0.10" << true;
        QTest::newRow("empty") << "" << "1.0.0.10" << true;
        QTest::newRow("older in the last part") << "1.0.0.9" << "1.0.0.10" << true;
        QTest::newRow("parts compare as numbers") << "1.0.10.0" << "1.0.9.0" << false;
        QTest::newRow("the same") << "1.0.9.0" << "1.0.9.0" << false;
    }

    void versionRule()
    {
        QFETCH(QString, stored);
        QFETCH(QString, executable);
        QFETCH(bool, erased);
        WriteExecutable(FExe, executable);
        QStringList head{"[bdSotex]"};
        // A null value stands for a file without a Version line, which is a different case from a
        // line with nothing after the equals sign.
        if (!stored.isNull())
            head << "Version=" + stored;
        head << "";
        // These sections must survive in both cases. The second looks like a grid layout but
        // belongs to a form outside the versioned list.
        const QStringList kept{"[Supplier.Info]", "descr=ACME", "", "[TfrmOther\\Components]", "grdView=0102", ""};
        QStringList layouts;
        // The sections come from the module's own list, so one added there is tested here without
        // a change.
        for (const QString &section : TdtmStyle::VersionedSections())
            layouts << "[" + section + "]" << "grdView=6A78" << "";
        const QString settings = Path(QStringLiteral("settings.ini"));
        WriteAll(settings, SettingsText(head + layouts + kept));
        // The rule is applied while the module is created, and ending it at once leaves the result
        // on disk.
        CreateStyle(settings).reset();
        // The whole file is compared, so a changed order or a lost empty line would fail too. The
        // head is expected as it was even after erasing: the module does not write the new version
        // here.
        QCOMPARE(QString::fromUtf8(ReadAll(settings)),
                 QString::fromUtf8(SettingsText(erased ? head + kept : head + layouts + kept)));
    }

    void layoutRoundTripGroupsOnce()
    {
        std::unique_ptr<TdtmStyle> style = CreateStyle(Path(QStringLiteral("settings.ini")));
        std::unique_ptr<TdtmBDX> offer = OpenOffer();
        {
            // The form lives only in this block; when it is destroyed, it stores its layout in the
            // settings.
            std::unique_ptr<TBdkLayoutForm> form(JxCreateComponent<TBdkLayoutForm>(*offer));
            TcxGridDBBandedTableView *view = form->grdView;
            // Holds the grid's updates back while several columns change. It is declared after the
            // form, so it is released first and the changes are complete before the layout is
            // stored.
            TcxDataControllerUpdateGuard update(view->DataController());
            view->ColumnByFieldName(QStringLiteral("iteUnit"))->SetGroupIndex(0);
            view->ColumnByFieldName(QStringLiteral("vatRate"))->SetGroupIndex(1);
            view->ColumnByFieldName(QStringLiteral("iteCode"))->SetSortIndex(0);
            view->ColumnByFieldName(QStringLiteral("iteCode"))->SetSortOrder(Cx::soDescending);
        }
        // The layout is stored under the names "TfrmAdmin" and "fraOffer.grdView", not under the
        // class name of the form used here.
        QVERIFY(style->mifMain->IniFile()->ValueExists(QStringLiteral("TfrmAdmin\\Components"),
                                                       QStringLiteral("fraOffer.grdView")));

        // Made with plain new and finished by JxAfterConstruction below, so that the counter can
        // be connected before the layout is restored. JxCreateComponent would return only after
        // that.
        std::unique_ptr<TBdkLayoutForm> form(new TBdkLayoutForm(*offer));
        TcxGridDBBandedTableView *view = form->grdView;
        int rebuilds = 0;
        connect(view->DataController(), &TcxGridDataController::LayoutRebuilt, this, [&rebuilds] { ++rebuilds; });
        JxAfterConstruction(form.get());
        // The restored grouping and sorting must come in together; applying them column by column
        // would rebuild the grid several times.
        QCOMPARE(rebuilds, 1);
        // Columns that were not touched are checked as well: they must have -1 for both indexes,
        // so a restore that groups or sorts too much is noticed.
        for (int i = 0; i < view->ColumnCount(); ++i) {
            const TcxGridColumn *c = view->Columns(i);
            const QString field = c->DataBinding()->FieldName();
            QCOMPARE(c->GroupIndex(), field == u"iteUnit" ? 0 : field == u"vatRate" ? 1 : -1);
            QCOMPARE(c->SortIndex(), field == u"iteCode" ? 0 : -1);
        }
        QCOMPARE(view->ColumnByFieldName(QStringLiteral("iteCode"))->SortOrder(), Cx::soDescending);
        QCOMPARE(view->DataController()->GroupingItemCount(), 2);
    }

    void localizer()
    {
        std::unique_ptr<TdtmStyle> style = CreateStyle(Path(QStringLiteral("settings.ini")));
        style->InitializeLocalizer(1029);
        QVERIFY(style->LocalizerActive());
        // The box is made after the localizer is set up, and its button takes the translated text.
        QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No);
        QCOMPARE(box.button(QDialogButtonBox::Yes)->text(), QStringLiteral("&Ano"));
        QCOMPARE(QLocale().language(), QLocale::Czech);
        // Ending the module takes the translation away again, which a newly made box shows.
        style.reset();
        QDialogButtonBox english(QDialogButtonBox::Yes);
        QCOMPARE(english.button(QDialogButtonBox::Yes)->text(), QStringLiteral("&Yes"));
        // The default locale belongs to the whole process, so it is set to a fixed one for the
        // tests that follow.
        QLocale::setDefault(QLocale::c());
    }

    void supplierData()
    {
        const QString settings = Path(QStringLiteral("settings.ini"));
        // The stored firID and docID are there as bait: the new firm must get its own keys, not 7
        // and 9.
        WriteAll(settings, SettingsText({"[bdSotex]", "Version=1.0.0.10", "", "[Supplier.Info]", "descr=ACME",
                                         "city=Brno", "firID=7", "docID=9", ""}));
        std::unique_ptr<TdtmStyle> style = CreateStyle(settings);
        std::unique_ptr<TdtmBDX> offer = OpenOffer();
        style->SetBDXModule(offer.get());
        const int firms = offer->tblFirm->RecordCount();
        const int docID = offer->tblDocument_docID->AsInteger();
        // If the sample's document happened to have the number 9, the check of docID below could
        // not tell the two sources apart.
        QVERIFY(docID != 9);

        style->CheckSupplierInfo();
        // The search also moves the firm tables to the row it finds, and the field checks below
        // read from there.
        QVERIFY(offer->FindFirmByRole(QStringLiteral("D")));
        QCOMPARE(offer->tblFirm->RecordCount(), firms + 1);
        // The new firm gets the key -1, and the row that ties it to the project with role "D"
        // carries the same key.
        QCOMPARE(offer->tblFirm_firID->AsInteger(), -1);
        QCOMPARE(offer->tblFirm_descr->AsString(), QStringLiteral("ACME"));
        QCOMPARE(offer->tblFirm_city->AsString(), QStringLiteral("Brno"));
        // The firm belongs to the open document, so the number comes from there and not from the
        // settings.
        QCOMPARE(offer->tblFirm_docID->AsInteger(), docID);
        QCOMPARE(offer->tblProFirm_firID->AsInteger(), -1);
        QCOMPARE(offer->tblProFirm_role->AsString(), QStringLiteral("D"));

        // Checked again: the firm is there.
        style->CheckSupplierInfo();
        QCOMPARE(offer->tblFirm->RecordCount(), firms + 1);

        // The header and footer texts of an open offer.
        QCOMPARE(SupplierNameFunctionText(), QStringLiteral("ACME"));
        QCOMPARE(DemandNumberFunctionText(), offer->tblProject_number->AsString());
        QCOMPARE(DemandDescrFunctionText(), offer->tblProject_descr->AsString());
        // Two empty texts would be equal as well, so the comparison above needs this to mean
        // something.
        QVERIFY(!DemandDescrFunctionText().isEmpty());
        const auto &functions = QuorvelHeaderFooterFunctions();
        // The order is checked as well as the count: supplier name, demand number, demand
        // description.
        QCOMPARE(int(functions.size()), 3);
        QCOMPARE(functions[0].Template, QStringLiteral("Název Uchazeče #"));
        QCOMPARE(functions[1].Name, QStringLiteral("Číslo poptávky"));
        QCOMPARE(functions[2].Text(), offer->tblProject_descr->AsString());

        // Saved: exactly the firm's non-empty fields, an emptied one gone.
        QVERIFY(offer->FindFirmByRole(QStringLiteral("D")));
        offer->tblFirm->Edit();
        offer->tblFirm_city->SetAsString(QString());
        // The comment holds line breaks and a line that looks like a section heading. Written
        // without care it would break the settings file apart.
        offer->tblFirm_comment->SetAsString(QStringLiteral("a\r\nb\r\n[bdSotex]"));
        offer->tblFirm->Post();
        style->SaveSupplierInfo();
        TStringList section;
        style->mifMain->IniFile()->ReadSectionValues(QStringLiteral("Supplier.Info"), section);
        // The city was emptied, so its key is gone rather than kept without a value. The old firID
        // and docID are not written back either.
        QCOMPARE(section.ToQStringList(), (QStringList{"descr=ACME", "comment=a\r\nb\r\n[bdSotex]"}));

        // Without a document the supplier text is empty, not an error.
        style->SetBDXModule(nullptr);
        QCOMPARE(SupplierNameFunctionText(), QString());
        // The old module must end before the new one is made, so that its data is on disk when the
        // file is read again. A plain assignment would create the second module first.
        style.reset();
        style = CreateStyle(settings);
        QCOMPARE(style->mifMain->IniFile()->ReadString(QStringLiteral("Supplier.Info"), QStringLiteral("comment"), QString()),
                 QStringLiteral("a\r\nb\r\n[bdSotex]"));
        // The heading inside the comment has neither replaced nor hidden the real section of that
        // name.
        QVERIFY(style->mifMain->IniFile()->SectionExists(QStringLiteral("bdSotex")));
    }

    void supplierDataOwnFirmAndLimits()
    {
        std::unique_ptr<TdtmStyle> style = CreateStyle(Path(QStringLiteral("settings.ini")));
        TMemIniFile *ini = style->mifMain->IniFile();
        // 150 characters are more than the name field takes, for the check on cutting at the end
        // of the test.
        ini->WriteString(QStringLiteral("Supplier.Info"), QStringLiteral("descr"), QString(150, u'x'));
        std::unique_ptr<TdtmBDX> offer = OpenOffer();
        style->SetBDXModule(offer.get());

        // The own firm is the one of role "D", compared exactly: with "d" the
        // document gets its own firm of role "D"; then it keeps it.
        offer->tblProFirm->First();
        offer->tblProFirm->Edit();
        // With "d" in place of "D", a search that ignored case would find this firm and add none.
        offer->tblProFirm_role->SetAsString(QStringLiteral("d"));
        offer->tblProFirm->Post();
        const int firms = offer->tblFirm->RecordCount();
        const int projectFirms = offer->tblProFirm->RecordCount();
        style->CheckSupplierInfo();
        // Both tables grow by one: the firm itself and the row that gives it its role in the
        // project.
        QCOMPARE(offer->tblFirm->RecordCount(), firms + 1);
        QCOMPARE(offer->tblProFirm->RecordCount(), projectFirms + 1);
        QVERIFY(offer->FindFirmByRole(QStringLiteral("D"), Qt::CaseSensitive));
        QCOMPARE(offer->tblProFirm_role->AsString(), QStringLiteral("D"));
        // The second call finds the firm just added, so the counts stay as they are.
        style->CheckSupplierInfo();
        QCOMPARE(offer->tblFirm->RecordCount(), firms + 1);
        QCOMPARE(offer->tblProFirm->RecordCount(), projectFirms + 1);

        // A value longer than its field is cut.
        std::unique_ptr<TdtmBDX> other = OpenOffer();
        // The module now works on the second offer, which has not been changed; the first stays
        // open beside it.
        style->SetBDXModule(other.get());
        style->CheckSupplierInfo();
        QVERIFY(other->FindFirmByRole(QStringLiteral("D")));
        // The expected length is taken from the field, so the check still holds if the field's
        // size changes.
        QCOMPARE(other->tblFirm_descr->AsString(), QString(other->tblFirm_descr->Size(), u'x'));
    }

    void fileAssociation_data()
    {
        // "start" names what is on disk before the check, and "executable" is the program's path
        // inside the temporary folder.
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("executable");
        QTest::newRow("nothing") << "nothing" << "bin/bdSotex";
        QTest::newRow("another default") << "other" << "bin/bdSotex";
        // The space, percent sign, quote and dollar sign each have a special meaning in an Exec
        // line, so the path is understood only if writing and reading agree on the quoting.
        QTest::newRow("ours, path with a space, %, \" and $") << "ours" << "my app %$\"x/bd Sotex";
        QTest::newRow("unquoted Exec with arguments") << "unquoted" << "bin/bdSotex";
    }

    void fileAssociation()
    {
        QFETCH(QString, start);
        QFETCH(QString, executable);
        // Replaces the executable from init(). The name is set before the module is created and
        // before the association is checked.
        FExe = Path(executable);
        WriteExecutable(FExe, QStringLiteral("1.0.0.10"));
        JxSetExeFileName(FExe);
        std::unique_ptr<TdtmStyle> style = CreateStyle(Path(QStringLiteral("settings.ini")));
        const QByteArray package = "<?xml version=\"1.0\"?>\n"
                                   "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                                   "<mime-type type=\"application/x-bdk\"><glob pattern=\"*.bdk\"/></mime-type>\n"
                                   "</mime-info>\n";
        // The comment line, the other default and the second section belong to the user; the
        // repair may change only the line for our type.
        const QByteArray otherLines = "# kept as it is\n[Default Applications]\ntext/plain=gedit.desktop\n"
                                      "application/x-bdk=other.desktop\n\n[Added Associations]\nimage/png=eog.desktop\n";
        if (start == u"other") {
            WriteAll(PackageFile(), package);
            WriteAll(DataHome() + QStringLiteral("/applications/other.desktop"),
                     "[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/other %f\n");
            WriteAll(MimeAppsFile(), otherLines);
        } else if (start == u"ours") {
            // The first call builds the association, and then its files are made old. The call
            // under test should find all in order and leave them untouched.
            style->CheckFileAssociationBDX();
            for (const QString &file : {PackageFile(), DesktopFile(), MimeAppsFile()})
                MakeOld(file);
        } else if (start == u"unquoted") {
            WriteAll(PackageFile(), package);
            // The path stands without quotes, as another program might write it. It still leads to
            // our executable, so it counts as in order and is not rewritten.
            WriteAll(DesktopFile(), "[Desktop Entry]\nType=Application\nName=bdSotex\nExec=" + FExe.toUtf8() +
                                        " %f -SHELL\nMimeType=application/x-bdk;\n");
            WriteAll(MimeAppsFile(), "[Default Applications]\napplication/x-bdk=bdsotex.desktop\n");
            for (const QString &file : {PackageFile(), DesktopFile(), MimeAppsFile()})
                MakeOld(file);
        }
        const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6));

        style->CheckFileAssociationBDX();

        if (start == u"ours" || start == u"unquoted") {
            // An unchanged time shows that the file was not even written again with the same
            // content.
            for (const QString &file : {PackageFile(), DesktopFile(), MimeAppsFile()})
                QCOMPARE(ModifiedAt(file), old);
            QVERIFY(OsFileAssociationInOrder(OurAssociation(FExe)));
            // The checks below describe files the program has just written; the prepared desktop
            // file, for one, has no Icon line.
            return;
        }
        const QString desktop = QString::fromUtf8(ReadAll(DesktopFile()));
        QVERIFY(desktop.contains(QStringLiteral("Type=Application\n")));
        QVERIFY(desktop.contains(QStringLiteral("Name=bdSotex\n")));
        QVERIFY(desktop.contains(QStringLiteral("MimeType=application/x-bdk;\n")));
        QVERIFY(desktop.contains(QStringLiteral("Icon=bdsotex\n")));
        // The path can be compared as it stands because the two cases that get here use one
        // without special characters; otherwise it would be escaped.
        QVERIFY(desktop.contains(QStringLiteral("Exec=\"") + FExe + QStringLiteral("\" %f -SHELL\n")));
        QVERIFY(QFile::exists(DataHome() + QStringLiteral("/icons/hicolor/48x48/apps/bdsotex.png")));
        const QByteArray mimeApps = ReadAll(MimeAppsFile());
        QVERIFY(mimeApps.contains("application/x-bdk=bdsotex.desktop\n"));
        if (start == u"other") {
            // The expected file is the old one with a single line exchanged, so a lost comment or
            // a changed order would fail.
            QByteArray expected = otherLines;
            expected.replace("application/x-bdk=other.desktop", "application/x-bdk=bdsotex.desktop");
            QCOMPARE(mimeApps, expected);
        } else {
            // Only when nothing was there does the program write the package file itself; in the
            // other case it finds one that already names the type.
            const QString xml = QString::fromUtf8(ReadAll(PackageFile()));
            QVERIFY(xml.contains(QStringLiteral("Dokument poptávek systému Bildora")));
            QVERIFY(xml.contains(QStringLiteral("pattern=\"*.bdk\"")));
        }
        QVERIFY(OsFileAssociationInOrder(OurAssociation(FExe)));
    }

    // On a disk that takes no more than a few bytes of a file, the repair
    // of the association writes nothing at all: the user's mimeapps.list
    // keeps every default application, byte for byte, none of the files of
    // the association is left in part, and no temporary file is left.
    void fileAssociationOnAFullDisk()
    {
        std::unique_ptr<TdtmStyle> style = CreateStyle(Path(QStringLiteral("settings.ini")));
        const QByteArray lines = "# kept as it is\n[Default Applications]\ntext/plain=gedit.desktop\n"
                                 "application/pdf=evince.desktop\n\n[Added Associations]\nimage/png=eog.desktop\n";
        WriteAll(MimeAppsFile(), lines);
        {
            // The limit holds until the end of this block. The settings module and the user's file
            // are made before it, so only the repair runs short of room.
            TFileSizeLimit limit(8);
            // If the limit could not be set, the checks below would say nothing about a full disk.
            QVERIFY(limit.Active());
            style->CheckFileAssociationBDX();
        }
        QCOMPARE(ReadAll(MimeAppsFile()), lines);
        for (const QString &file : {PackageFile(), DesktopFile(),
                                    DataHome() + QStringLiteral("/icons/hicolor/48x48/apps/bdsotex.png")})
            QVERIFY2(!QFile::exists(file), qPrintable(file));
        // The search covers the whole temporary folder, hidden files included, since a temporary
        // file need not stand where the final one would.
        QDirIterator it(FDir->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            QVERIFY2(!file.endsWith(QStringLiteral(".tmp")), qPrintable(file));
        }
        // Given room, the same repair is made whole.
        style->CheckFileAssociationBDX();
        QVERIFY(OsFileAssociationInOrder(OurAssociation(FExe)));
        // The successful repair adds our type and still keeps the user's other default.
        QVERIFY(ReadAll(MimeAppsFile()).contains("application/pdf=evince.desktop\n"));
    }

    void execForms()
    {
        // Without quotes the program ends at the first space, so a path that holds one has to be
        // quoted.
        QCOMPARE(OsDesktopExecProgram(QStringLiteral("/opt/bd sotex %f")), QStringLiteral("/opt/bd"));
        // Holds a space, a percent sign, a dollar sign, both kinds of quote mark that need care,
        // and a backslash.
        const QString odd = QStringLiteral("/tmp/my app %$\"`\\x/bdSotex");
        const QString exec = OsDesktopExecQuoted(odd, QStringLiteral("%f -SHELL"));
        // Inside the quotes the percent sign is doubled and the others get a backslash. The
        // arguments stay outside the quotes, so that %f keeps its meaning.
        QCOMPARE(exec, QStringLiteral("\"/tmp/my app %%\\$\\\"\\`\\\\x/bdSotex\" %f -SHELL"));
        // A desktop file escapes its strings once more on top of the Exec quoting. Reading
        // therefore removes that outer layer first and takes the program out afterwards.
        QCOMPARE(OsDesktopExecProgram(OsDesktopUnescape(OsDesktopEscape(exec))), odd);
        // An open quote gives no program at all, rather than a guess at where it ends.
        QCOMPARE(OsDesktopExecProgram(QStringLiteral("\"/unterminated %f")), QString());
    }

    void fileAssociationSeenByGio()
    {
        const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
        // The test needs the system's own tool and is skipped where that is missing.
        if (gio.isEmpty())
            QSKIP("gio is not installed");
        // The folder name really contains a space and "$HOME", so the written Exec line has to be
        // correct for a reader other than our own.
        FExe = Path(QStringLiteral("gio app $HOME/bdSotex"));
        WriteExecutable(FExe, QStringLiteral("1.0.0.10"));
        JxSetExeFileName(FExe);
        std::unique_ptr<TdtmStyle> style = CreateStyle(Path(QStringLiteral("settings.ini")));
        style->CheckFileAssociationBDX();
        // The child process inherits the environment, so it looks in the same temporary folders
        // that the module has written to.
        QProcess process;
        process.start(gio, {QStringLiteral("mime"), QStringLiteral("application/x-bdk")});
        QVERIFY(process.waitForFinished(300000));
        const QString output = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY2(output.contains(QStringLiteral("bdsotex.desktop")), qPrintable(output));
    }

    void testAids()
    {
        const QString tool = QStringLiteral(BDKTOOL_PATH);
        // A failed run only prints a warning and returns what output there is; the comparison that
        // follows then fails the test.
        auto run = [&tool](const QStringList &AArgs) {
            QProcess process;
            process.start(tool, AArgs);
            if (!process.waitForFinished(300000) || process.exitCode() != 0)
                qWarning() << process.readAllStandardError();
            return process.readAllStandardOutput();
        };
        // The tool's own version is the build version: a file of that version stays as it is.
        const QString version = GetFileVersionStr(tool);
        QVERIFY(!version.isEmpty());
        const QString settings = Path(QStringLiteral("tool.ini"));
        // The Version line has to stay at index 1, because it is exchanged by that index further
        // down.
        QStringList lines{"[bdSotex]", "Version=" + version, "", "[TfrmAdmin\\Components]", "fraOffer.grdView=00", "",
                          "[Supplier.Info]", "descr=ACME", ""};
        WriteAll(settings, SettingsText(lines));
        // The tool prints the full path of the settings file it used and nothing else.
        QCOMPARE(run({QStringLiteral("styles"), QStringLiteral("--settings"), settings}),
                 QFileInfo(settings).absoluteFilePath().toUtf8() + "\n");
        QCOMPARE(ReadAll(settings), SettingsText(lines));
        lines[1] = QStringLiteral("Version=0.9");
        WriteAll(settings, SettingsText(lines));
        // The output is not needed here; the run is made for its effect on the file.
        run({QStringLiteral("styles"), QStringLiteral("--settings"), settings});
        // The layout section is gone and the supplier stays. The old version line is still there:
        // the run does not raise it.
        QCOMPARE(ReadAll(settings), SettingsText({"[bdSotex]", "Version=0.9", "", "[Supplier.Info]", "descr=ACME", ""}));

        const QString document = Path(QStringLiteral("demand.bdk"));
        BdkWriteFile(document, BdkGenerateSample(QStringLiteral("demand")));
        const QString layout = Path(QStringLiteral("layout.ini"));
        // This run groups and sorts by its arguments and leaves the layout in the given file.
        const QByteArray first = run({QStringLiteral("grid"), document, QStringLiteral("--layout"), layout,
                                      QStringLiteral("--group"), QStringLiteral("iteUnit"), QStringLiteral("--sort"),
                                      QStringLiteral("iteCode:desc")});
        QVERIFY(first.contains("\tMJ\tTrue\t80\t0\t0\t-1\n"));
        // Grouping and sorting are not given this time, so equal output can only come from the
        // stored layout.
        const QByteArray again = run({QStringLiteral("grid"), document, QStringLiteral("--layout"), layout});
        QCOMPARE(again, first);
    }
};

QTEST_MAIN(StylesModule)
#include "StylesModuleTest.moc"
