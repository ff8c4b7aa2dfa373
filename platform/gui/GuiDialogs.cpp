// The save and open file dialogs (Qt's own, not native), with the filter and
// default extension, and the hook that answers them without a user.

#include "GuiDialogs.h"

#include "GuiForms.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLayout>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace {

TSaveDialog::TExecuteHook GExecuteHook = nullptr;

TSaveDialog::TFolderSource &DefaultFolderSource()
{
    static TSaveDialog::TFolderSource source;
    return source;
}

// A size under a kilobyte: the number of bytes with the Czech word for it
// ("1 bajt", "3 bajty", "0 bajtů", "5 bajtů"); Qt's locale data has one
// word for every count.
QString CzechByteCount(const QLocale &ACzech, qint64 ABytes)
{
    const QString word = ABytes == 1                  ? QStringLiteral("bajt")
                         : ABytes >= 2 && ABytes <= 4 ? QStringLiteral("bajty")
                                                      : QStringLiteral("bajtů");
    return ACzech.toString(ABytes) + u' ' + word;
}

// The file list's sizes, types and dates written the Czech way, whatever the
// system's locale and whatever Qt's translations hold: a folder is "Složka",
// a file "Soubor" with its extension ("Soubor PDF").
class TCzechFileListModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &AIndex, int ARole) const override
    {
        auto *files = qobject_cast<QFileSystemModel *>(sourceModel());
        if (ARole != Qt::DisplayRole || !files || !AIndex.isValid())
            return QIdentityProxyModel::data(AIndex, ARole);
        const QModelIndex source = mapToSource(AIndex);
        const QLocale czech(QLocale::Czech, QLocale::CzechRepublic);
        switch (AIndex.column()) {
        case 1: {
            if (files->isDir(source))
                break;
            const qint64 size = files->size(source);
            if (size < 1024)
                return CzechByteCount(czech, size);
            return czech.formattedDataSize(size, 1, QLocale::DataSizeTraditionalFormat);
        }
        case 2: {
            if (files->isDir(source))
                return QStringLiteral("Složka");
            const QString suffix = files->fileInfo(source).suffix();
            return suffix.isEmpty() ? QStringLiteral("Soubor") : QStringLiteral("Soubor ") + suffix.toUpper();
        }
        case 3:
            return czech.toString(files->lastModified(source), QStringLiteral("d.M.yyyy H:mm"));
        default:
            break;
        }
        return QIdentityProxyModel::data(AIndex, ARole);
    }
};

// A message box as wide as its title needs: Qt sizes a box to its text, and
// a title bar cuts a longer title.
class TTitledMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *AEvent) override
    {
        QMessageBox::showEvent(AEvent); // sized to the text and placed
        int need = WindowTitleWidth(this);
        if (const QScreen *s = screen())
            need = std::min(need, s->availableGeometry().width());
        const int before = width();
        if (before >= need)
            return;
        int height = this->height();
        if (layout() && layout()->hasHeightForWidth())
            height = std::max(layout()->totalMinimumSize().height(), layout()->totalHeightForWidth(need));
        setFixedSize(need, height);
        if (!AEvent->spontaneous())
            move(x() - (need - before) / 2, y());
    }
};

// Qt's own file dialog, which asks before replacing a file in a box as wide
// as the dialog's title (the box carries it), and whose detail list's size,
// type and date columns are as wide as their captions and the texts listed
// (Qt sizes them for English samples): widened when the list fills, never
// narrowed, the dialog with them when they leave the list's width.
class TFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    // Call once the list's model is in place.
    void FitDetailColumnsAsTheListFills()
    {
        auto *tree = findChild<QTreeView *>(QStringLiteral("treeView"));
        auto *proxy = qobject_cast<QAbstractProxyModel *>(tree ? tree->model() : nullptr);
        auto *files = proxy ? qobject_cast<QFileSystemModel *>(proxy->sourceModel()) : nullptr;
        if (!files)
            return;
        auto *later = FFitTimer = new QTimer(this);
        later->setSingleShot(true);
        later->setInterval(0);
        connect(later, &QTimer::timeout, this, &TFileDialog::FitDetailColumns);
        auto fitLater = [later] { later->start(); };
        connect(files, &QFileSystemModel::directoryLoaded, later, fitLater);
        connect(proxy, &QAbstractItemModel::rowsInserted, later, fitLater);
        connect(proxy, &QAbstractItemModel::dataChanged, later, fitLater);
        connect(proxy, &QAbstractItemModel::modelReset, later, fitLater);
        fitLater();
    }

    // Asks itself where Qt would ask (DontConfirmOverwrite off), then lets
    // Qt accept without asking again.
    void accept() override
    {
        if (acceptMode() != AcceptSave || testOption(DontConfirmOverwrite)) {
            QFileDialog::accept();
            return;
        }
        const QStringList files = selectedFiles();
        const QFileInfo info(files.isEmpty() ? QString() : files.first());
        if (!files.isEmpty() && info.exists() && !info.isDir() && !AskOverwrite(info.fileName()))
            return;
        setOption(DontConfirmOverwrite, true);
        QFileDialog::accept();
        setOption(DontConfirmOverwrite, false);
    }

protected:
    void showEvent(QShowEvent *AEvent) override
    {
        QFileDialog::showEvent(AEvent);
        if (FFitTimer)
            FFitTimer->start();
    }

private:
    bool AskOverwrite(const QString &AName)
    {
        TTitledMessageBox box(QMessageBox::Warning, windowTitle(),
                              QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                                  .arg(AName),
                              QMessageBox::Yes | QMessageBox::No, this);
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    }

    void FitDetailColumns()
    {
        auto *tree = findChild<QTreeView *>(QStringLiteral("treeView"));
        if (!tree || !tree->model())
            return;
        QHeaderView *header = tree->header();
        const QAbstractItemModel *model = tree->model();
        const QModelIndex root = tree->rootIndex();
        QStyleOptionViewItem option;
        option.initFrom(tree);
        option.font = tree->font();
        option.fontMetrics = tree->fontMetrics();
        const QFontMetrics metrics = tree->fontMetrics();
        for (int column = 1; column < std::min(4, header->count()); ++column) {
            // the widest text, then what the list's delegate needs to paint it whole
            QModelIndex widest;
            int widestText = -1;
            for (int row = 0; row < model->rowCount(root); ++row) {
                const QModelIndex index = model->index(row, column, root);
                if (const int w = metrics.horizontalAdvance(index.data().toString()); w > widestText) {
                    widestText = w;
                    widest = index;
                }
            }
            int need = header->sectionSizeHint(column);
            if (widest.isValid())
                need = std::max(need, tree->itemDelegateForIndex(widest)->sizeHint(option, widest).width());
            if (header->sectionSize(column) < need)
                header->resizeSection(column, need);
        }
        // the list as wide as its columns, so that the dates stay in view
        // (once for each widening: a dialog the user narrows stays so)
        const int over = header->length() - tree->viewport()->width();
        if (over > 0 && isVisible() && header->length() > FFittedLength) {
            FFittedLength = header->length();
            const QScreen *s = screen();
            resize(s ? std::min(width() + over, s->availableGeometry().width()) : width() + over, height());
        }
    }

    QTimer *FFitTimer = nullptr;
    int FFittedLength = 0; // the columns' width the dialog was last widened for
};

} // namespace

void TSaveDialog::SetDefaultFolderSource(TFolderSource ASource)
{
    DefaultFolderSource() = std::move(ASource);
}

QString TSaveDialog::StartFolder() const
{
    const QFileInfo name(FFileName);
    if (!FFileName.isEmpty() && (name.isAbsolute() || FFileName.contains(u'/')) && name.absoluteDir().exists())
        return name.absolutePath();
    return DefaultFolderSource() ? DefaultFolderSource()() : QString();
}

TSaveDialog::TSaveDialog(QObject *AOwner) : QObject(AOwner) {}

TSaveDialog::~TSaveDialog() = default;

QList<TSaveDialog::TFilterItem> TSaveDialog::FilterItems() const
{
    QList<TFilterItem> items;
    const QStringList parts = FFilter.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        TFilterItem item;
        item.Caption = parts[i].trimmed();
        for (const QString &pattern : parts[i + 1].split(u';', Qt::SkipEmptyParts))
            if (!pattern.trimmed().isEmpty())
                item.Patterns << pattern.trimmed();
        items << item;
    }
    return items;
}

QString TSaveDialog::FilterSuffix(int AFilterIndex) const
{
    const QList<TFilterItem> items = FilterItems();
    if (AFilterIndex >= 1 && AFilterIndex <= items.size()) {
        const QStringList &patterns = items[AFilterIndex - 1].Patterns;
        if (!patterns.isEmpty()) {
            const QString &first = patterns.first();
            if (first.startsWith(QStringLiteral("*.")) && first.size() > 2 &&
                !first.mid(2).contains(u'*') && !first.mid(2).contains(u'?'))
                return first.mid(2);
        }
    }
    return FDefaultExt;
}

bool TSaveDialog::Execute(QWidget *AParent)
{
    if (GExecuteHook) {
        QString name = FFileName;
        int index = FFilterIndex;
        if (!GExecuteHook(*this, name, index))
            return false;
        FFileName = name;
        FFilterIndex = index;
        return true;
    }

    TFileDialog dialog(AParent, FTitle);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new TCzechFileListModel(&dialog));
    dialog.FitDetailColumnsAsTheListFills();
    const QString folder = StartFolder();
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    if (FOpenMode) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !FOptions.testFlag(ofOverwritePrompt));
    }

    // Qt reads a filter's patterns from the parentheses that end it.
    QStringList nameFilters;
    for (const TFilterItem &item : FilterItems()) {
        const QString patterns = item.Patterns.join(u' ');
        const bool shown = item.Caption.endsWith(u'(' + patterns + u')') ||
                           item.Caption.endsWith(u'(' + item.Patterns.join(u';') + u')');
        nameFilters << (shown ? item.Caption : item.Caption + QStringLiteral(" (") + patterns + u')');
    }
    if (!nameFilters.isEmpty()) {
        dialog.setNameFilters(nameFilters);
        if (FFilterIndex >= 1 && FFilterIndex <= nameFilters.size())
            dialog.selectNameFilter(nameFilters[FFilterIndex - 1]);
    }
    dialog.setDefaultSuffix(FilterSuffix(nameFilters.indexOf(dialog.selectedNameFilter()) + 1));
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [this, &dialog, nameFilters](const QString &AFilter) {
        dialog.setDefaultSuffix(FilterSuffix(nameFilters.indexOf(AFilter) + 1));
    });
    if (!FFileName.isEmpty())
        dialog.selectFile(QFileInfo(FFileName).isAbsolute() ? FFileName : QFileInfo(FFileName).fileName());

    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return false;
    FFileName = files.first();
    const qsizetype index = nameFilters.indexOf(dialog.selectedNameFilter());
    if (index >= 0)
        FFilterIndex = int(index) + 1;
    return true;
}

TSaveDialog::TExecuteHook TSaveDialog::SetExecuteHook(TExecuteHook AHook)
{
    const TExecuteHook previous = GExecuteHook;
    GExecuteHook = AHook;
    return previous;
}

TSaveDialog::TExecuteHook TSaveDialog::ExecuteHook()
{
    return GExecuteHook;
}
