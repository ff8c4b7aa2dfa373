// The file dialogs of the program as it starts: open, save as and export open
// in the open document's folder, and speak Czech (buttons, sizes and dates).

#include "AppTestUtil.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QTreeView>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

struct TShownDialog {
    bool Shown = false;
    QString Folder;
    QStringList Buttons;
    QString Date;
};

// Runs AOpen, reads the file dialog it shows (the date shown for AFile, listed
// in its folder) and cancels it.
TShownDialog ReadFileDialog(const std::function<void()> &AOpen, const QString &AFile)
{
    TShownDialog shown;
    WhenModalShows<QFileDialog>([&shown, AFile](QFileDialog *ADialog) {
        shown.Shown = true;
        shown.Folder = ADialog->directory().absolutePath();
        if (auto *box = ADialog->findChild<QDialogButtonBox *>())
            for (QAbstractButton *button : box->buttons())
                shown.Buttons << button->text().remove(u'&');
        ADialog->setViewMode(QFileDialog::Detail);
        auto *list = ADialog->findChild<QTreeView *>(QStringLiteral("treeView"));
        for (int i = 0; list && i < 500 && shown.Date.isEmpty(); ++i) {
            QTest::qWait(10);
            QAbstractItemModel *model = list->model();
            const QModelIndex root = list->rootIndex();
            for (int row = 0; row < model->rowCount(root); ++row)
                if (model->index(row, 0, root).data().toString() == QFileInfo(AFile).fileName())
                    shown.Date = model->index(row, 3, root).data().toString();
        }
        ADialog->reject();
    });
    AOpen();
    return shown;
}

} // namespace

class FileDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FEnv = std::make_unique<TAppEnvironment>(); }
    void cleanupTestCase() { FEnv.reset(); }

    void openInTheDocumentsFolderInCzech()
    {
        TAppEnvironment &env = *FEnv;
        env.Reset();
        TSaveDialog::SetExecuteHook(nullptr);
        const QString folder = env.Path(QStringLiteral("zakázky"));
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/nabídka.bdk");
        QVERIFY(QFile::copy(QStringLiteral(BDK_SAMPLES_DIR "/demand.bdk"), file));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        const QDateTime stamp(QDate(2024, 3, 18), QTime(9, 5));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(stamp, QFileDevice::FileModificationTime));
        }
        // a folder beside it, listed whatever the filter, with a known date
        const QString papers = folder + QStringLiteral("/podklady");
        QVERIFY(QDir().mkpath(papers));
        const struct timespec times[2] = {{stamp.toSecsSinceEpoch(), 0}, {stamp.toSecsSinceEpoch(), 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(papers).constData(), times, 0), 0);
        QVERIFY(QDir::setCurrent(env.Path(QStringLiteral("home"))));

        StartProgram({file});
        ShowProgram();
        QVERIFY(frmAdmin->Frame());
        QCOMPARE(frmAdmin->Frame()->OpenedFileName(), file);

        struct Case {
            const char *name;
            std::function<void()> open;
            QString accept;
        };
        const Case cases[] = {
            {"open", [] { frmAdmin->actOpenFile->trigger(); }, QStringLiteral("Otevřít")},
            {"save as", [] { frmAdmin->actSaveFileAs->trigger(); }, QStringLiteral("Uložit")},
            {"export", [] { dtmStyle->dlgSave->Execute(frmAdmin); }, QStringLiteral("Uložit")},
        };
        for (const Case &c : cases) {
            const TShownDialog shown = ReadFileDialog(c.open, papers);
            QVERIFY2(shown.Shown, c.name);
            QCOMPARE(shown.Folder, folder);
            QVERIFY2(shown.Buttons.contains(c.accept), qPrintable(shown.Buttons.join(u',')));
            QVERIFY2(shown.Buttons.contains(QStringLiteral("Zrušit")), qPrintable(shown.Buttons.join(u',')));
            QCOMPARE(shown.Date, QStringLiteral("18.3.2024 9:05"));
        }
        QVERIFY(CloseProgram());
        EndProgram();
    }

private:
    std::unique_ptr<TAppEnvironment> FEnv;
};

QTEST_MAIN(FileDialogs)
#include "FileDialogsTest.moc"
