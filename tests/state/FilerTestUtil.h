#pragma once
// The component filer as the program sets it up, on banded views with named
// columns: shared by the remembered-state tests and the tests of hostile
// layouts (which need nothing of the application but its class repository).

#include "RtlStringList.h"
#include "cxGridTableView.h"
#include "jxClassRepository.h"
#include "jxComponentFiler.h"

#include <QBuffer>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString &AText, std::ostream *AOut)
{
    *AOut << '"' << AText.toStdString() << '"';
}

namespace statetest {

// The lines of the program's class repository (each test program says where
// it finds them).
QStringList ProgramClassRepositoryItems();

// A banded view "grdView" owned by AOwner, with columns "grdView" + each name
// (created in the order given) and ABands bands.
inline TcxGridDBBandedTableView *MakeView(QObject *AOwner, const QStringList &AColumns, int ABands = 1)
{
    auto *view = new TcxGridDBBandedTableView(AOwner);
    view->setObjectName(QStringLiteral("grdView"));
    for (int i = 0; i < ABands; ++i)
        view->Bands()->Add();
    for (const QString &name : AColumns) {
        auto *c = new TcxGridDBBandedColumn(view);
        c->setObjectName(QStringLiteral("grdView") + name);
        c->DataBinding()->SetFieldName(name);
    }
    return view;
}

inline QStringList ColumnNames(const TcxCustomGridTableView *AView)
{
    QStringList names;
    for (int i = 0; i < AView->ColumnCount(); ++i)
        names.append(AView->Columns(i)->objectName());
    return names;
}

inline TcxGridDBBandedColumn *Column(const TcxCustomGridTableView *AView, const QString &AName)
{
    return qobject_cast<TcxGridDBBandedColumn *>(AView->ColumnByName(QStringLiteral("grdView") + AName));
}

// The program's filer: the program's class repository, children created
// again, children after properties.
struct TProgramFiler {
    TJxClassRepository Repository;
    TJxComponentFiler Filer;
    TProgramFiler()
    {
        Repository.SetItems(ProgramClassRepositoryItems());
        Repository.SetStoreItems(true);
        Repository.loaded();
        Filer.SetClassRepository(&Repository);
        Filer.OptionsRestore()->SetCreateChilds(true);
        Filer.OptionsRestore()->SetChildsBeforeProps(false);
    }
    QByteArray Save(QObject *AComponent)
    {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        Filer.SaveComponent(AComponent, &buffer);
        return buffer.data();
    }
    void Restore(QObject *AComponent, const QByteArray &AText)
    {
        QBuffer buffer;
        buffer.setData(AText);
        buffer.open(QIODevice::ReadOnly);
        Filer.RestoreComponent(AComponent, &buffer);
    }
};

// The sections of a saved text, in order, and one section's lines.
inline QStringList SectionNames(const QByteArray &AText)
{
    QStringList names;
    for (const QString &line : QString::fromUtf8(AText).split(QStringLiteral("\r\n")))
        if (line.startsWith(u'[') && line.endsWith(u']'))
            names.append(line.mid(1, line.size() - 2));
    return names;
}

inline QStringList SectionLines(const QByteArray &AText, const QString &ASection)
{
    QStringList lines;
    bool inside = false;
    for (const QString &line : QString::fromUtf8(AText).split(QStringLiteral("\r\n"))) {
        if (line.startsWith(u'[')) {
            inside = line == u'[' + ASection + u']';
            continue;
        }
        if (inside && !line.isEmpty())
            lines.append(line);
    }
    return lines;
}

inline QStringList Keys(const QStringList &ALines)
{
    QStringList keys;
    for (const QString &line : ALines)
        keys.append(line.section(u'=', 0, 0));
    return keys;
}

} // namespace statetest
