// The file dialogs of the program as it starts: open, save as and export open
// in the open document's folder, and speak Czech (every text they show: labels,
// buttons, hints, the list's headers, types, sizes and dates, the commands).

#include "AppTestUtil.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QComboBox>
#include <QLabel>
#include <QMap>
#include <QRegularExpression>
#include <QTreeView>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

struct TShownDialog {
    bool Shown = false;
    QString Folder;
    QStringList Buttons;
    QString Date;
    QMap<QString, QString> Types; // the type column, by the name listed
    QStringList Texts;            // every text the dialog shows or offers
};

// The words of Qt's own English texts of a file dialog.
const QStringList &EnglishWords()
{
    static const QStringList words = {
        "Folder", "File", "Files", "Drive", "Unknown", "Alias", "Shortcut", "Look", "Back", "Forward", "Parent",
        "Directory", "Create", "New", "List", "Detail", "View", "Name", "Size", "Type", "Kind", "Date", "Modified",
        "Open", "Save", "Cancel", "Choose", "Rename", "Delete", "Show", "hidden", "Computer", "Sidebar", "Places",
        "Recent", "document", "Document", "directory", "folder"};
    return words;
}

// The English words in a text, whole words only.
QStringList EnglishIn(const QString &AText)
{
    QStringList found;
    static const QRegularExpression word(QStringLiteral("\\b\\w+\\b"), QRegularExpression::UseUnicodePropertiesOption);
    for (auto it = word.globalMatch(AText); it.hasNext();) {
        const QString w = it.next().captured();
        if (EnglishWords().contains(w))
            found << w;
    }
    return found;
}

// Runs AOpen, reads the file dialog it shows (in its detail view, what its
// folder lists: AFile's date, the types) and cancels it.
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
        // the folder is listed in the background: wait for the file's row (two
        // minutes only against a hang; a loaded machine may take its time)
        for (int i = 0; list && i < 12000 && shown.Date.isEmpty(); ++i) {
            QTest::qWait(10);
            QAbstractItemModel *model = list->model();
            const QModelIndex root = list->rootIndex();
            for (int row = 0; row < model->rowCount(root); ++row)
                if (model->index(row, 0, root).data().toString() == QFileInfo(AFile).fileName())
                    shown.Date = model->index(row, 3, root).data().toString();
        }
        // the labels, buttons and their hints, the lists' headers and cells,
        // the choices and the context menu's commands
        for (QWidget *w : ADialog->findChildren<QWidget *>()) {
            shown.Texts << w->toolTip() << w->accessibleName() << w->windowTitle();
            if (auto *label = qobject_cast<QLabel *>(w))
                shown.Texts << label->text();
            if (auto *button = qobject_cast<QAbstractButton *>(w))
                shown.Texts << button->text();
            if (auto *choice = qobject_cast<QComboBox *>(w))
                for (int i = 0; i < choice->count(); ++i)
                    shown.Texts << choice->itemText(i);
            if (auto *view = qobject_cast<QAbstractItemView *>(w); view && view->model()) {
                QAbstractItemModel *model = view->model();
                const QModelIndex root = view->rootIndex();
                for (int c = 0; c < model->columnCount(root); ++c)
                    shown.Texts << model->headerData(c, Qt::Horizontal).toString();
                for (int r = 0; r < model->rowCount(root); ++r)
                    for (int c = 0; c < model->columnCount(root); ++c)
                        shown.Texts << model->index(r, c, root).data().toString()
                                    << model->index(r, c, root).data(Qt::ToolTipRole).toString();
            }
        }
        for (QAction *a : ADialog->findChildren<QAction *>())
            shown.Texts << a->text() << a->toolTip();
        if (list) {
            QAbstractItemModel *model = list->model();
            const QModelIndex root = list->rootIndex();
            for (int row = 0; row < model->rowCount(root); ++row)
                shown.Types[model->index(row, 0, root).data().toString()] = model->index(row, 2, root).data().toString();
        }
        shown.Texts.removeAll(QString());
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
            // every text in Czech: the types too, which Qt's translation lacks
            QCOMPARE(shown.Types.value(QStringLiteral("podklady")), QStringLiteral("Složka"));
            if (shown.Types.contains(QStringLiteral("nabídka.bdk")))
                QCOMPARE(shown.Types.value(QStringLiteral("nabídka.bdk")), QStringLiteral("Soubor BDK"));
            QVERIFY(shown.Texts.size() > 20);
            for (const QString &text : shown.Texts)
                QVERIFY2(EnglishIn(text).isEmpty(), qPrintable(QStringLiteral("%1: \"%2\"").arg(c.name, text)));
        }
        QVERIFY(CloseProgram());
        EndProgram();
    }

private:
    std::unique_ptr<TAppEnvironment> FEnv;
};

QTEST_MAIN(FileDialogs)
#include "FileDialogsTest.moc"
