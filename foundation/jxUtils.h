#pragma once
// Small system, file and value routines of the foundation library.

#include "RtlComponent.h"
#include "RtlScreen.h"
#include "RtlStringList.h"
#include "Value.h"
#include "jxUtilsDialog.h"

#include <QObject>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

// ---------------------------------------------------------------------------
// System and files

// The temporary folder, absolute, with a trailing '/'.
QString GetTempDir();
// The host name. Raises EOSError when the system cannot tell it.
QString GetComputerNameStr();
// The name of the user running the program. Never raises (a user without a
// passwd entry is named by $USER, $LOGNAME or the numeric user id).
QString GetUserNameStr();

// A name `path` + `prefix` + random lower-case hex (0..ffff) + "." + `ext`
// (without the dot when `ext` is empty; one leading dot of `ext` is dropped)
// that names no directory entry yet. `path` is used as given: the caller
// supplies the trailing '/'. The numbers come from `random`, by default
// QRandomGenerator::global() (which cannot be seeded; tests pass their own).
// After 400,000 draws without a free name it raises
// "Nelze vytvořit jedinečný název souboru ve složce \"<path>\".".
// The name is only free when it is drawn: create the file exclusively.
QString GetUniqueFileName(const QString &path, const QString &prefix, const QString &ext,
                          QRandomGenerator *random = QRandomGenerator::global());

// Removes a folder and everything in it. Symbolic links are removed as links
// and never followed, the given path included (a link given is removed, its
// target stays). Read-only files and folders go too: each folder is given
// owner rwx permission before its entries are removed. Failures are ignored
// and a missing folder is not an error.
void DeleteDirectory(const QString &path);

// The version "a.b.c.d" that an executable of this program carries (see
// OsSystem.h); "" for a file without one. The running executable gives the
// build version.
QString GetFileVersionStr(const QString &fileName);

// ---------------------------------------------------------------------------
// Values

// Equality of two values; never raises.
// 1. Arrays (Array and Bytes): Null against an array is False. Two arrays need
//    the same element count; two arrays of the same element kind among the
//    fixed-size kinds (Int8/16/32, UInt8/16/32, Single, Double, Currency, Date,
//    Bool) compare their raw bits, so {0.0} and {-0.0} differ; otherwise the
//    elements are compared pairwise from the lower bounds with VarEquals. An
//    array against a non-array is equal only for a byte array against an
//    AnsiString with the same bytes.
// 2. A Date against anything not Null: equal when both convert to dates less
//    than one millisecond apart (a value that does not convert is unequal).
// 3. Otherwise the platform's equality (Value::operator==).
bool VarEquals(const Value &a, const Value &b) noexcept;

// The default for Null; otherwise the value as a float (a text under the
// Czech settings). Raises EConvertError when the value does not convert.
double VarToFloatDef(const Value &v, double defaultValue);

// Compares dotted version texts; negative, 0 or positive. Equal texts
// (ignoring ASCII case) are 0. Otherwise the texts are split at '.': an empty
// B gives 1 and an empty A the whole-text comparison; parts are compared in
// order, a missing part counting as "0". Two all-digit parts compare by value
// (of any length), any other pair by text ignoring ASCII case. Never raises.
int CompareVersionText(const QString &a, const QString &b);

// Appends each part to `text`, preceded by `separator` whenever `text` is not
// empty at that point.
void JoinStrings(QString &text, const QStringList &parts, const QString &separator);

// The integral part plus the sign of the fraction: 2.1 -> 3, -2.1 -> -3,
// 2.0 -> 2. Raises ERangeError for NaN, infinity and results outside 32 bits.
int RoundAwayFromZero(double x);

// ---------------------------------------------------------------------------
// Forms, cursor and component lookups (main thread only)
//
// Components are QObjects; their owners come from JxGetOwner (RtlComponent.h).
// Forms, frames and data modules are recognised by their bases TForm, TFrame
// and TDataModule (QObject::inherits). The screen is ScreenService().

// Pushes the screen's current cursor on the cursor stack and shows ACursor.
void PushCursor(int ACursor);
// Pops the last pushed cursor, shows it and returns it. Without a push to
// match it leaves the cursor alone and returns the current one.
int PopCursor();

// Pushes a cursor (the hourglass by default) for its lifetime and pops it on
// every way out of the scope.
class TJxCursorGuard {
public:
    explicit TJxCursorGuard(int ACursor = crHourGlass) { PushCursor(ACursor); }
    ~TJxCursorGuard() { PopCursor(); }
    TJxCursorGuard(const TJxCursorGuard &) = delete;
    TJxCursorGuard &operator=(const TJxCursorGuard &) = delete;
};

// Creates a form of class F into ARef unless ARef is set already (then it
// returns true at once). The form is made by the screen service's form
// factory, without owner, under the hourglass cursor, which is popped also
// when the creation fails: constructed, then its components Loaded and its
// OnCreate fired (JxAfterConstruction). Returns whether ARef is set.
template <class F>
bool JxCreateForm(F *&ARef)
{
    if (ARef)
        return true;
    TJxCursorGuard cursor(crHourGlass);
    F *form = nullptr;
    ScreenService()->CreateForm(
        [&form](QObject *AOwner) -> QObject * {
            form = new F();
            if (AOwner)
                JxSetOwner(form, AOwner);
            JxAfterConstruction(form);
            return form;
        },
        nullptr);
    ARef = form;
    return ARef != nullptr;
}

// The form or data module that owns the component, or nullptr. A control
// without owner is looked up through its parent widgets first. The component
// itself does not count: the module of a form is nullptr.
QObject *GetOwnerModule(QObject *AComponent);
// The outermost of the frames that own the component one inside the other,
// starting at its owner; nullptr when its owner is not a frame.
QObject *GetOwnerFrame(QObject *AComponent);
// The names of the component and its owners, outermost first, joined by ".";
// empty names are left out ("frmMain.fraOffer.grdView").
QString GetComponentPath(const QObject *AComponent);

// The screen's active control; nullptr when nothing has the focus. While a
// ribbon's group popup has the focus it returns the control that had it
// before (nullptr once that control is deleted). A popup says what it is by
// Q_CLASSINFO("JxRibbonGroupPopup", "1") on its class or the dynamic property
// "JxRibbonGroupPopup" set to true, on itself or on one of its parent widgets.
QObject *GetActiveControl();

// Interface queries by the identifier of Q_DECLARE_INTERFACE. An object
// provides an interface by its class (Q_INTERFACES) or through
// IJxInterfaceQuery.
// JxGetInterface: the class's own interfaces first, then IJxInterfaceQuery.
bool JxGetInterface(QObject *AObject, const char *AIID, void *&AIntf);
// GetOwnerInterface: first the own interfaces of the owners, from the
// control's owner (a control without owner: its parent) upward; then
// IJxInterfaceQuery of the owners, from the control's owner upward, where an
// answer equal to what the control itself provides does not count.
bool GetOwnerInterface(QObject *AControl, const char *AIID, void *&AIntf);

template <class I>
bool JxGetInterface(QObject *AObject, I *&AIntf)
{
    void *p = nullptr;
    const bool found = JxGetInterface(AObject, qobject_interface_iid<I *>(), p);
    AIntf = static_cast<I *>(p);
    return found;
}

template <class I>
bool GetOwnerInterface(QObject *AControl, I *&AIntf)
{
    void *p = nullptr;
    const bool found = GetOwnerInterface(AControl, qobject_interface_iid<I *>(), p);
    AIntf = static_cast<I *>(p);
    return found;
}

// The extension of the file name's last '/' segment without the dot: the text
// after its last '.', "" when it has none ("dir.x/noext" gives "").
QString ExtractFileExtNoDot(const QString &AFileName);

// The value of the first line named AName (the list's own name lookup), which
// is then deleted; "" when there is none.
QString ExtractNamedValue(TStringList &AList, const QString &AName);
