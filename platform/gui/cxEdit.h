#pragma once
// Editors of grid cells and layout items: the properties of an editor kind
// (text, calculator, check box, memo, hyperlink, date), the repository of
// named editor items that columns share, and the in-place editor widgets.
//
// A check box stores Boolean values, or the texts ValueChecked and
// ValueUnchecked ("T"/"F") in a text field. A calculator edit reads numbers
// as the Czech settings write them ("12,5"; a point is taken as the decimal
// separator too, spaces as grouping). A hyperlink opens only http and https
// addresses, "http://" prepended when no scheme is given, through one
// replaceable routine.

#include "RtlPersistent.h"
#include "Value.h"
#include "cxGridCommon.h"

#include <QObject>
#include <QString>
#include <QLineEdit>
#include <QUrl>
#include <QVariant>

class QPlainTextEdit;
class QWidget;

class TcxEditProperties : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(Cx::TcxEditKind Kind READ Kind WRITE SetKind)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(QString DisplayFormat READ DisplayFormat WRITE SetDisplayFormat)
    Q_PROPERTY(QString ValueChecked READ ValueChecked WRITE SetValueChecked)
    Q_PROPERTY(QString ValueUnchecked READ ValueUnchecked WRITE SetValueUnchecked)
    Q_PROPERTY(bool ImmediatePost READ ImmediatePost WRITE SetImmediatePost)
    Q_PROPERTY(QString Prefix READ Prefix WRITE SetPrefix)
    Q_PROPERTY(bool HasAlignment READ HasAlignment WRITE SetHasAlignment)
    Q_PROPERTY(Cx::TAlignment AlignmentHorz READ AlignmentHorz WRITE SetAlignmentHorz)
    CX_OPTION(Cx::TcxEditKind, Kind, Cx::ekText)
    CX_OPTION(bool, ReadOnly, false)
    CX_OPTION(QString, DisplayFormat, QString())
    CX_OPTION(QString, ValueChecked, QString())
    CX_OPTION(QString, ValueUnchecked, QString())
    CX_OPTION(bool, ImmediatePost, false)
    CX_OPTION(QString, Prefix, QStringLiteral("http://"))
    CX_OPTION(bool, HasAlignment, false)
    CX_OPTION(Cx::TAlignment, AlignmentHorz, Cx::taLeftJustify)
public:
    explicit TcxEditProperties(QObject *AOwner = nullptr) : TPersistent(AOwner) {}

    // A check box's state of a value: 1 checked, 0 unchecked, -1 null (grayed).
    int CheckState(const Value &AValue) const;
    // The value a check box stores for a state.
    Value CheckValue(bool AChecked, bool AFieldIsText) const;

signals:
    void Changed();
};

// A named editor that columns and layout items share.
class TcxEditRepositoryItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(TcxEditProperties *Properties READ Properties CONSTANT)
public:
    explicit TcxEditRepositoryItem(QObject *AOwner = nullptr);
    TcxEditProperties *Properties() const { return FProperties; }

private:
    TcxEditProperties *FProperties;
};

// Owns repository items (its children).
class TcxEditRepository : public QObject {
    Q_OBJECT
public:
    explicit TcxEditRepository(QObject *AOwner = nullptr) : QObject(AOwner) {}
    TcxEditRepositoryItem *CreateItem(const QString &AName, Cx::TcxEditKind AKind);
};

// A stand-alone calculator edit: a number typed with the Czech decimal
// comma ("12,5"); text that is no number leaves Value() at its last number.
class TcxCalcEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TcxCalcEdit(QWidget *AParent = nullptr);
    // The number typed, or the last valid one.
    double Value() const;
    void SetValue(double AValue);
    // Whether the text reads as a number (empty text does not).
    bool HasValidValue() const;

private:
    double FValue = 0;
};

namespace CxEdit {
// Reads a number as the user types it; false when the text is no number.
// Empty text reads as null.
bool ParseNumber(const QString &AText, Value &AResult);
// The address a hyperlink opens: http and https only ("http://" prepended
// when the text names no scheme); an invalid QUrl for anything else.
QUrl HyperlinkUrl(const QString &AText, const QString &APrefix = QStringLiteral("http://"));
// Opens an address; replaceable (tests record instead of starting a browser).
using TOpenUrlProc = bool (*)(const QUrl &AUrl);
extern TOpenUrlProc OpenUrlProc;
// Opens the hyperlink of a text when HyperlinkUrl accepts it.
bool OpenHyperlink(const QString &AText, const QString &APrefix = QStringLiteral("http://"));
// Memo texts break their lines with CR LF, as the documents and the program
// that reads them do. MemoText: the text of a memo editor as a memo stores
// it: each line break (CR LF, CR, LF, a paragraph or line separator) as
// CR LF, everything else as typed (no-break spaces too).
QString MemoText(const QString &AText);
QString MemoText(const QPlainTextEdit *AEditor);
// Whether two memo texts differ only in how their lines end: an editor that
// shows a memo and is left as it was writes nothing back, and the memo keeps
// its bytes.
bool SameMemoText(const QString &A, const QString &B);
} // namespace CxEdit
