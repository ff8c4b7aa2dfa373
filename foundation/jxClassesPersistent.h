#pragma once
// Option sub-objects and the text form of published (Q_PROPERTY) values.
//
// Text forms: integers as decimal numbers, or as identifiers where the class
// names an identifier table for the property; bool as "True"/"False";
// Q_ENUM values by key; Q_FLAG values as keys inside brackets ("[a,b]").

#include <QMetaProperty>
#include <QObject>
#include <QString>

#include <utility>
#include <vector>

// The kinds of published property, as far as copying and text conversion care.
enum class TJxPropKind { Unknown, Integer, Int64, Float, Char, String, Enumeration, Set, Class, Other };

TJxPropKind JxPropKind(const QMetaProperty &prop);

// Identifier tables for integer properties (colours, cursors ...). A class
// assigns a table to one of its integer properties with
//   Q_CLASSINFO("JxIdents:Color", "TColor")
// and the table is registered once under its name.
using TJxIntIdents = std::vector<std::pair<int, QString>>;
void JxRegisterIntIdents(const QString &tableName, TJxIntIdents idents);
// The table of the property, nullptr when it has none.
const TJxIntIdents *JxIntIdentsOf(const QMetaObject *metaObject, const QMetaProperty &prop);

// The property value as text (see the text forms above).
QString JxGetPropText(const QObject *object, const QMetaProperty &prop);
// Sets the property from its text form; EConvertError when the text does not
// fit the property's kind.
void JxSetPropText(QObject *object, const QMetaProperty &prop, const QString &text);

// The published properties of a class that a copy or a stored state
// considers: those declared below QObject (objectName is not one of them).
std::vector<QMetaProperty> JxPublishedProperties(const QMetaObject *metaObject);
// The published property of that name, or an invalid QMetaProperty.
QMetaProperty JxFindPublishedProperty(const QMetaObject *metaObject, const char *name);

// Base of option sub-objects: knows its owner (which also deletes it, as its
// QObject parent) and copies published properties by name in Assign.
class TJxPersistentProperty : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TJxPersistentProperty(QObject *AOwner = nullptr);
    ~TJxPersistentProperty() override;

    // Copies every published property of Source whose counterpart here has the
    // same name and kind, is writable and is stored. Enumerations and sets
    // travel as their identifier texts. Nothing happens without a source.
    virtual void Assign(const QObject *Source);

    QObject *GetOwner() const { return FOwner; }

private:
    QObject *FOwner;
};
