// The user-interface routines of jxUtils: cursor stack, owner chain lookups,
// active control and interface queries.

#include "jxUtils.h"

#include <QCoreApplication>
#include <QMetaClassInfo>
#include <QMetaObject>
#include <QPointer>
#include <QVariant>

#include <vector>

namespace {

// The cursor stack; main thread only.
std::vector<int> &CursorStack()
{
    static std::vector<int> stack;
    return stack;
}

// The control GetActiveControl returned last.
QPointer<QObject> &LastActiveControl()
{
    // A QPointer turns null by itself when its object is deleted, so a control destroyed since the
    // last call reads as nullptr here and not as a dangling pointer.
    static QPointer<QObject> last;
    return last;
}

// Descendant classes count too, because inherits looks along the whole class chain. AObject must
// not be null.
bool IsModule(const QObject *AObject)
{
    return AObject->inherits("TForm") || AObject->inherits("TDataModule");
}

// A class info of "1" settles it for the whole class. With another value or none, the dynamic
// property of the single object decides, and an unset property reads as false.
bool DeclaresRibbonGroupPopup(const QObject *AObject)
{
    const QMetaObject *mo = AObject->metaObject();
    const int info = mo->indexOfClassInfo("JxRibbonGroupPopup");
    if (info >= 0 && qstrcmp(mo->classInfo(info).value(), "1") == 0)
        return true;
    return AObject->property("JxRibbonGroupPopup").toBool();
}

// The control or one of its parent widgets is a ribbon's group popup.
bool InRibbonGroupPopup(const QObject *AControl)
{
    const QObject *o = AControl;
    for (int depth = 0; o && o->isWidgetType() && depth < JxMaxOwnerDepth; ++depth, o = o->parent())
        if (DeclaresRibbonGroupPopup(o))
            return true;
    return false;
}

// What the object's IJxInterfaceQuery answers, or nullptr.
void *QueryThroughProvider(QObject *AObject, const char *AIID)
{
    auto *query = static_cast<IJxInterfaceQuery *>(AObject->qt_metacast(IJxInterfaceQuery_iid));
    return query ? query->QueryInterface(AIID) : nullptr;
}

} // namespace

// The cursor in force is saved before the new one is set, so nested pushes unwind in reverse order
// when each has its PopCursor.
void PushCursor(int ACursor)
{
    TScreenService *screen = ScreenService();
    CursorStack().push_back(screen->Cursor());
    screen->SetCursor(ACursor);
}

int PopCursor()
{
    TScreenService *screen = ScreenService();
    std::vector<int> &stack = CursorStack();
    // A pop without a matching push leaves the cursor alone and reports the current one.
    if (stack.empty())
        return screen->Cursor();
    const int cursor = stack.back();
    stack.pop_back();
    screen->SetCursor(cursor);
    return cursor;
}

// Works in two walks: an ownerless widget is first followed up its parents to one that has an
// owner, then the owner chain is searched for a module. The test begins at the owner, so a module
// passed in is not its own answer.
QObject *GetOwnerModule(QObject *AComponent)
{
    QObject *current = AComponent;
    for (int depth = 0; current && depth < JxMaxOwnerDepth; ++depth) {
        if (JxGetOwner(current) || !current->isWidgetType() || !current->parent())
            break;
        current = current->parent();
    }
    if (!current)
        return nullptr;
    QObject *owner = JxGetOwner(current);
    for (int depth = 0; owner && depth < JxMaxOwnerDepth; ++depth, owner = JxGetOwner(owner))
        if (IsModule(owner))
            return owner;
    return nullptr;
}

// Gives the outermost frame of an unbroken run of frame owners: for a label owned by frame A,
// owned by frame B, owned by a form, the result is B. When the direct owner is no frame, it is
// nullptr.
QObject *GetOwnerFrame(QObject *AComponent)
{
    QObject *frame = nullptr;
    QObject *owner = JxGetOwner(AComponent);
    for (int depth = 0; owner && owner->inherits("TFrame") && depth < JxMaxOwnerDepth; ++depth) {
        frame = owner;
        owner = JxGetOwner(owner);
    }
    return frame;
}

// Names run from the outermost owner inwards, such as "Form1.Edit1". Unnamed objects leave no gap,
// and the application object is not part of the path.
QString GetComponentPath(const QObject *AComponent)
{
    QStringList names;
    const QObject *application = QCoreApplication::instance();
    const QObject *current = AComponent;
    for (int depth = 0; current && current != application && depth < JxMaxOwnerDepth; ++depth) {
        if (!current->objectName().isEmpty())
            names.prepend(current->objectName());
        current = JxGetOwner(current);
    }
    return names.join(u'.');
}

QObject *GetActiveControl()
{
    QPointer<QObject> &last = LastActiveControl();
    QObject *control = ScreenService()->ActiveControl();
    if (!control) {
        last = nullptr;
        return nullptr;
    }
    // While a group popup holds the active control, callers keep getting the control that was
    // active before it.
    if (InRibbonGroupPopup(control))
        return last.data();
    last = control;
    return control;
}

bool JxGetInterface(QObject *AObject, const char *AIID, void *&AIntf)
{
    AIntf = nullptr;
    if (!AObject || !AIID)
        return false;
    AIntf = AObject->qt_metacast(AIID);
    if (!AIntf)
        AIntf = QueryThroughProvider(AObject, AIID);
    return AIntf != nullptr;
}

bool GetOwnerInterface(QObject *AControl, const char *AIID, void *&AIntf)
{
    AIntf = nullptr;
    if (!AControl || !AIID)
        return false;
    QObject *start = JxGetOwner(AControl);
    if (!start && AControl->isWidgetType())
        start = AControl->parent();
    int depth = 0;
    for (QObject *o = start; o && depth < JxMaxOwnerDepth; o = JxGetOwner(o), ++depth)
        if ((AIntf = o->qt_metacast(AIID)))
            return true;

    // An owner's provider that merely hands back what the control itself answers is passed over,
    // so the search goes on to an interface that differs from the control's own.
    void *own = nullptr;
    JxGetInterface(AControl, AIID, own);
    depth = 0;
    for (QObject *o = JxGetOwner(AControl); o && depth < JxMaxOwnerDepth; o = JxGetOwner(o), ++depth) {
        void *p = QueryThroughProvider(o, AIID);
        if (p && p != own) {
            AIntf = p;
            return true;
        }
    }
    return false;
}

QString ExtractFileExtNoDot(const QString &AFileName)
{
    // The directory part is cut off first, so a dot in a folder name is no extension: "a.b/readme"
    // gives an empty result, "x.tar.gz" gives "gz".
    const QStringView name = QStringView(AFileName).mid(AFileName.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1).toString();
}

QString ExtractNamedValue(TStringList &AList, const QString &AName)
{
    const int index = AList.IndexOfName(AName);
    if (index < 0)
        return {};
    // The value is read before the deletion, after which the index would refer to another entry or
    // to none.
    const QString value = AList.ValueFromIndex(index);
    AList.Delete(index);
    return value;
}
