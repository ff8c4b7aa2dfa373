// Routines the grid extensions share: the focused grid control, data sources
// and key fields of a controller, group keys, deleting records, Czech word forms.

#include "jxCxUtils.h"

#include "cxGrid.h"
#include "cxGridDataController.h"
#include "cxGridLayoutView.h"
#include "cxGridSite.h"
#include "cxGridTableView.h"
#include "jxUtils.h"
#include "uDADataSource.h"

#include <QMetaProperty>
#include <QWidget>

bool IsGridSite(const QObject *AObject)
{
    // qobject_cast gives null for a null pointer, so AObject may be null here and in
    // IsGridControl.
    return qobject_cast<const TcxGridSite *>(AObject) || qobject_cast<const TcxGridLayoutViewSite *>(AObject);
}

bool IsGridControl(const QObject *AObject)
{
    return IsGridSite(AObject) || qobject_cast<const TcxGrid *>(AObject);
}

TcxCustomGridView *GetSiteView(const QObject *ASite)
{
    if (const auto *site = qobject_cast<const TcxGridSite *>(ASite))
        return site->GridView();
    if (const auto *layout = qobject_cast<const TcxGridLayoutViewSite *>(ASite))
        return layout->GridView();
    return nullptr;
}

QObject *FindGridControlParent(QObject *AControl)
{
    // Starts with the control itself and stops at the nearest match, so a control inside a site
    // gives the site, not the TcxGrid around it.
    for (QObject *o = AControl; o; o = o->parent())
        if (IsGridControl(o))
            return o;
    return nullptr;
}

QObject *GetFocusedGridControl()
{
    QObject *control = GetActiveControl();
    if (!control)
        return nullptr;
    // A view does not count as a grid control in IsGridControl, so without this test the walk
    // below would pass over a focused view and return one of its parents or nothing.
    if (qobject_cast<TcxCustomGridView *>(control))
        return control;
    return FindGridControlParent(control);
}

TDADataSource *GetControllerDataSource(QObject *AController)
{
    if (!AController)
        return nullptr;
    if (auto *dc = qobject_cast<TcxGridDataController *>(AController))
        return dc->DataSource();
    const QMetaObject *mo = AController->metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        // The first property with this name, in whatever case, decides: when it does not hold a
        // TDADataSource the cast gives nullptr and the search ends.
        if (QString::fromLatin1(p.name()).compare(QLatin1String("datasource"), Qt::CaseInsensitive) == 0)
            return qobject_cast<TDADataSource *>(p.read(AController).value<QObject *>());
    }
    return nullptr;
}

void BindControllerDataSource(QObject *AController, TDADataSource *ASource)
{
    if (!AController)
        return;
    if (auto *dc = qobject_cast<TcxGridDataController *>(AController)) {
        dc->SetDataSource(ASource);
        return;
    }
    const QMetaObject *mo = AController->metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        // Unlike the reading in GetControllerDataSource, a read-only match is passed over; without
        // a writable one the call does nothing.
        if (QString::fromLatin1(p.name()).compare(QLatin1String("datasource"), Qt::CaseInsensitive) == 0 &&
            p.isWritable()) {
            p.write(AController, QVariant::fromValue<QObject *>(ASource));
            return;
        }
    }
}

QString GetControllerKeyFieldNames(QObject *AController)
{
    if (auto *dc = qobject_cast<TcxGridDataController *>(AController))
        return dc->KeyFieldNames();
    return QString();
}

void DeleteRecordList(TcxGridDataController *AController, const std::vector<int> &AList)
{
    if (AController)
        AController->DeleteRecords(AList);
}

void GroupKeyText(const TcxGridDataController *AController, int AGroupIndex, QString &AText)
{
    // Cleared first, so a null controller or an index out of range leaves an empty key, not the
    // caller's old text.
    AText.clear();
    if (!AController || AGroupIndex < 0 || AGroupIndex >= AController->GroupCount())
        return;
    const TcxDataGroupInfo &g = AController->Group(AGroupIndex);
    // Begin is a position among the filtered records and has to be turned into a record index
    // before texts can be read. The first record can stand for the whole group, since its records
    // share the grouped values.
    const int record = AController->FilteredRecordIndex(g.Begin);
    const std::vector<int> &items = AController->GroupingItems();
    // A group at level 1 gets two parts, its parent's first; this keeps groups with the same text
    // under different parents apart, as in "0:A@1:X" and "0:B@1:X".
    for (int level = 0; level <= g.Level && size_t(level) < items.size(); ++level) {
        if (level > 0)
            AText += u'@';
        AText += QString::number(level) + u':' + AController->GetDisplayText(record, items[size_t(level)]);
    }
}

void ChooseByGender(TPromptTextGender AGender, const QString &AFeminine, const QString &AMasculineAnimate,
                    const QString &AMasculineInanimate, const QString &ANeuter, QString &AResult)
{
    switch (AGender) {
    case ptggMasculineAnimate:
        AResult = AMasculineAnimate;
        break;
    case ptggMasculineInanimate:
        AResult = AMasculineInanimate;
        break;
    case ptggNeuter:
        AResult = ANeuter;
        break;
    // Takes ptggFeminine and also numbers outside the enum, which
    // TMultiPromptText::SetItemTextGenderInt can store, so AResult is set in every case.
    default:
        AResult = AFeminine;
        break;
    }
}
