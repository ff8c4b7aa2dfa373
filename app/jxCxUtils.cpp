// Routines the grid extensions share: the focused grid control, data sources
// and key fields of a controller, group keys, deleting records, Czech word forms.

#include "jxCxUtils.h"

#include "cxGridDataController.h"
#include "cxGridLayoutView.h"
#include "cxGridSite.h"
#include "cxGridTableView.h"
#include "jxUtils.h"
#include "uDADataSource.h"

#include <QHash>
#include <QMetaProperty>
#include <QWidget>

namespace {

const QHash<QString, int> &ControlKinds()
{
    static const QHash<QString, int> kinds = {
        {QStringLiteral("TcxGrid"), 1},          {QStringLiteral("TcxExtLookupGrid"), 1},
        {QStringLiteral("TcxDBVerticalGrid"), 2}, {QStringLiteral("TcxDBTreeList"), 3},
        {QStringLiteral("TcxVerticalGrid"), 4},   {QStringLiteral("TcxTreeList"), 5},
        {QStringLiteral("TcxGridSite"), 6},       {QStringLiteral("TcxGridLayoutViewSite"), 6},
        {QStringLiteral("TcxPivotGrid"), 7},      {QStringLiteral("TcxDBPivotGrid"), 8},
        {QStringLiteral("TcxScheduler"), 9},      {QStringLiteral("TcxGridLevel"), 10},
    };
    return kinds;
}

const QHash<QString, int> &ViewKinds()
{
    static const QHash<QString, int> kinds = {
        {QStringLiteral("TcxGridTableView"), 1},        {QStringLiteral("TcxGridDBTableView"), 2},
        {QStringLiteral("TcxGridServerModeTableView"), 3}, {QStringLiteral("TcxGridBandedTableView"), 4},
        {QStringLiteral("TcxGridDBBandedTableView"), 5}, {QStringLiteral("TcxGridServerModeBandedTableView"), 6},
        {QStringLiteral("TcxGridCardView"), 7},         {QStringLiteral("TcxGridDBCardView"), 8},
        {QStringLiteral("TcxGridChartView"), 9},        {QStringLiteral("TcxGridDBChartView"), 10},
        {QStringLiteral("TcxGridLayoutView"), 11},      {QStringLiteral("TcxGridDBLayoutView"), 12},
    };
    return kinds;
}

QString ClassNameOf(const QObject *AObject)
{
    return AObject ? QString::fromLatin1(AObject->metaObject()->className()) : QString();
}

} // namespace

int GetControlKind(const QObject *AControl)
{
    return ControlKinds().value(ClassNameOf(AControl), -1);
}

int GetViewKind(const QObject *AView)
{
    return ViewKinds().value(ClassNameOf(AView), -1);
}

TcxCustomGridView *GetSiteView(const QObject *ASite)
{
    if (const auto *site = qobject_cast<const TcxGridSite *>(ASite))
        return site->GridView();
    if (const auto *layout = qobject_cast<const TcxGridLayoutViewSite *>(ASite))
        return layout->GridView();
    return nullptr;
}

QObject *FindGridControlParent(QObject *AControl, int &AKind)
{
    for (QObject *o = AControl; o; o = o->parent()) {
        const int kind = GetControlKind(o);
        if (kind >= 0) {
            AKind = kind;
            return o;
        }
    }
    AKind = -1;
    return nullptr;
}

QObject *GetFocusedGridControl(int &AKind)
{
    AKind = -1;
    QObject *control = GetActiveControl();
    if (!control)
        return nullptr;
    const int kind = GetControlKind(control);
    if (kind >= 0) {
        AKind = kind;
        return control;
    }
    if (GetViewKind(control) >= 0) {
        AKind = cxkGridView;
        return control;
    }
    return FindGridControlParent(control, AKind);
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
    AText.clear();
    if (!AController || AGroupIndex < 0 || AGroupIndex >= AController->GroupCount())
        return;
    const TcxDataGroupInfo &g = AController->Group(AGroupIndex);
    const int record = AController->FilteredRecordIndex(g.Begin);
    const std::vector<int> &items = AController->GroupingItems();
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
    default:
        AResult = AFeminine;
        break;
    }
}
