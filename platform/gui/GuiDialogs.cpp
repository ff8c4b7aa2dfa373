// The save and open file dialogs (Qt's own, not native), with the filter and
// default extension, and the hook that answers them without a user.

#include "GuiDialogs.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace {

TSaveDialog::TExecuteHook GExecuteHook = nullptr;

TSaveDialog::TFolderSource &DefaultFolderSource()
{
    static TSaveDialog::TFolderSource source;
    return source;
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
        case 1:
            if (files->isDir(source))
                break;
            return czech.formattedDataSize(files->size(source), 1, QLocale::DataSizeTraditionalFormat);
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

    QFileDialog dialog(AParent, FTitle);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new TCzechFileListModel(&dialog));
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
