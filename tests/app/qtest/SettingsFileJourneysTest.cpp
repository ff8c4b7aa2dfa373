// The program and its files on the user's disk, started as main() starts it
// (StartApplication): a disk that fills up while the settings file is
// written at the close or the desktop's default applications at the first
// start, and a settings file too large to be one. A full disk is the
// process's file size limit here (a write past it fails as on a full disk,
// with its own reason). Messages are answered through the program's one
// dialog routine (JxMessageDlg, its hook the tests' script).

#include "JourneyTestUtil.h"

#include "../../FileSizeLimitTestUtil.h"

#include <QDirIterator>

namespace {

QByteArray ReadBytes(const QString &AFile)
{
    QFile file(AFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void WriteBytes(const QString &AFile, const QByteArray &ABytes)
{
    QDir().mkpath(QFileInfo(AFile).absolutePath());
    QFile file(AFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(ABytes), ABytes.size());
}

// Every file below the folder (hidden ones too).
QStringList FilesBelow(const QString &AFolder)
{
    QStringList found;
    QDirIterator it(AFolder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    found.sort();
    return found;
}

} // namespace

class SettingsFileJourneys : public TJourneys {
    Q_OBJECT

private:
    QString Native(const QString &AFile) const { return QDir::toNativeSeparators(AFile); }

protected slots:
    void cleanup()
    {
        AdminHooks().CheckFileAssociation = [] { ++TAppEnvironment::AssociationTests(); };
        TJourneys::cleanup();
        QFile::remove(FEnv->SettingsFile());
    }

private slots:

    // The disk is full when the program closes: the window closes, the user
    // is told in Czech that the settings could not be saved and why, and the
    // settings file of the last run is still there, byte for byte (window
    // place, layouts, the bidder's data), with no temporary file beside it.
    void fullDiskAtClose()
    {
        // a first run leaves its settings
        StartProgram({QStringLiteral("-SHELL")});
        ShowProgram();
        dtmStyle->mifMain->IniFile()->WriteString(QStringLiteral("Supplier.Info"), QStringLiteral("descr"),
                                                  QStringLiteral("Stavby Černošice s.r.o."));
        QVERIFY(CloseProgram());
        EndProgram();
        const QByteArray before = ReadBytes(FEnv->SettingsFile());
        QVERIFY(before.contains("descr=Stavby Černošice s.r.o."));
        QVERIFY(TMessageScript::Instance().Messages.isEmpty());

        // the second run ends on a full disk
        FEnv->Reset(false);
        StartProgram({QStringLiteral("-SHELL")});
        ShowProgram();
        frmAdmin->resize(frmAdmin->width() - 40, frmAdmin->height() - 30);
        Settle();
        QVERIFY(CloseProgram());
        const QStringList files = FilesBelow(FEnv->Path(QString()));
        {
            TFileSizeLimit limit(16);
            QVERIFY(limit.Active());
            EndProgram();
        }
        QVERIFY(!frmAdmin && !dtmStyle);
        QCOMPARE(TMessageScript::Instance().Messages,
                 QStringList{QStringLiteral("Nastavení programu se nepodařilo uložit do souboru\r\r%1\r\r"
                                            "(soubor je příliš velký).")
                                 .arg(Native(FEnv->SettingsFile()))});
        QCOMPARE(ReadBytes(FEnv->SettingsFile()), before);
        QCOMPARE(FilesBelow(FEnv->Path(QString())), files);

        // with room again, the next run reads what the last one left
        FEnv->Reset(false);
        StartProgram({QStringLiteral("-SHELL")});
        QCOMPARE(dtmStyle->mifMain->IniFile()->ReadString(QStringLiteral("Supplier.Info"), QStringLiteral("descr"),
                                                          QString()),
                 QStringLiteral("Stavby Černošice s.r.o."));
        EndProgram();
        QVERIFY(TMessageScript::Instance().Messages.isEmpty());
    }

    // The first start on a home folder that is full: the program tests and
    // repairs the ".bdk" association (the real one, in the test's XDG
    // folders), which cannot be written; the desktop's default applications
    // in mimeapps.list stay as they were, byte for byte, nothing of the
    // association is left in part, and the program starts as ever.
    void fullHomeAtTheFirstStart()
    {
        AdminHooks().CheckFileAssociation = nullptr;
        const QString mimeApps = FEnv->Path(QStringLiteral("config/mimeapps.list"));
        const QByteArray defaults = "[Default Applications]\ntext/plain=gedit.desktop\napplication/pdf=evince.desktop\n"
                                    "x-scheme-handler/https=firefox.desktop\n\n[Added Associations]\n"
                                    "image/png=eog.desktop;gimp.desktop;\n";
        QFile::remove(mimeApps);
        WriteBytes(mimeApps, defaults);
        const QStringList files = FilesBelow(FEnv->Path(QString()));
        {
            TFileSizeLimit limit(8);
            QVERIFY(limit.Active());
            StartProgram({});
        }
        QCOMPARE(ReadBytes(mimeApps), defaults);
        QCOMPARE(FilesBelow(FEnv->Path(QString())), files);
        ShowProgram();
        QVERIFY(frmAdmin->isVisible());
        QVERIFY(CloseProgram());
        EndProgram();
        QVERIFY(QFile::exists(FEnv->SettingsFile()));
        QFile::remove(mimeApps);
    }

    // A settings file over 256 MiB (sparse here) is not read: the user is
    // told in Czech that the settings could not be read and why, the program
    // starts with its defaults (a first run's window, maximized), and at the
    // close the file is left as it is: not written over, no second message.
    void settingsFileOverTheLimitIsLeftAsItIs()
    {
        const QString file = FEnv->SettingsFile();
        const QStringList files = FilesBelow(FEnv->Path(QString())) << file;
        const QByteArray head = "[bdSotex]\r\nVersion=1.0.0.1\r\n[Supplier.Info]\r\ndescr=";
        {
            QFile settings(file);
            QVERIFY(settings.open(QIODevice::WriteOnly));
            QCOMPARE(settings.write(head), head.size());
            QVERIFY(settings.resize(qint64(300) << 20));
        }
        const QDateTime modified(QDate(2020, 1, 2), QTime(3, 4, 5));
        {
            QFile settings(file);
            QVERIFY(settings.open(QIODevice::ReadWrite));
            QVERIFY(settings.setFileTime(modified, QFileDevice::FileModificationTime));
        }

        StartProgram({QStringLiteral("-SHELL")});
        QCOMPARE(TMessageScript::Instance().Messages,
                 QStringList{QStringLiteral("Nastavení programu se nepodařilo načíst ze souboru\r\r%1\r\r"
                                            "(soubor je větší než 256 MiB). Program použije výchozí nastavení.")
                                 .arg(Native(file))});
        QVERIFY(dtmStyle->mifMain->IniFile()->IsEmpty());
        ShowProgram();
        QTRY_VERIFY(frmAdmin->isMaximized());
        QVERIFY(CloseProgram());
        EndProgram();

        QCOMPARE(TMessageScript::Instance().Messages.size(), 1);
        const QFileInfo info(file);
        QCOMPARE(info.size(), qint64(300) << 20);
        QCOMPARE(info.lastModified(), modified);
        QFile settings(file);
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QCOMPARE(settings.read(head.size()), head);
        QStringList expected = files;
        expected.sort();
        QCOMPARE(FilesBelow(FEnv->Path(QString())), expected);
    }
};

QTEST_MAIN(SettingsFileJourneys)
#include "SettingsFileJourneysTest.moc"
