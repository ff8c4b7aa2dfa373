// The text form of published (Q_PROPERTY) values, with identifier tables for
// integer properties, and the option sub-objects that copy their values.

#include "jxClassesPersistent.h"

#include "RtlExceptions.h"
#include "RtlSysUtils.h"

#include <QHash>
#include <QMetaEnum>
#include <QMutex>
#include <QVariant>

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

QString InvalidPropertyValue() { return QStringLiteral("Invalid property value"); }

// The lock guards the tables, which JxRegisterIntIdents and JxIntIdentsOf may use from different
// threads.
struct IdentRegistry {
    QMutex lock;
    QHash<QString, TJxIntIdents> tables;
};

IdentRegistry &Registry()
{
    // Built on first use, so a table can be registered even during static initialization in
    // another source, whatever the order.
    static IdentRegistry registry;
    return registry;
}

bool SameText(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool SameText(QLatin1String a, QStringView b)
{
    return b.compare(a, Qt::CaseInsensitive) == 0;
}

// The value of an enumeration key, compared without regard to case.
bool EnumKeyValue(const QMetaEnum &e, QStringView key, int &value)
{
    for (int i = 0; i < e.keyCount(); ++i)
        if (SameText(QLatin1String(e.key(i)), key)) {
            value = e.value(i);
            return true;
        }
    return false;
}

// Writes the names of single-bit keys only, so combined and zero keys do not repeat what the bits
// already say. With A=1, B=2 and AB=3, the value 3 gives "[A,B]" and 0 gives "[]". Bits that have
// no key do not appear in the text.
QString SetToText(const QMetaEnum &e, int value)
{
    QStringList keys;
    for (int i = 0; i < e.keyCount(); ++i) {
        const int k = e.value(i);
        if (k != 0 && (value & k) == k && std::has_single_bit(unsigned(k)))
            keys.append(QLatin1String(e.key(i)));
    }
    return u'[' + keys.join(u',') + u']';
}

// The reverse of SetToText, but more lenient: brackets are optional, letter case and spaces around
// names are ignored, and empty parts are skipped. Combined keys are accepted too, so with A=1, B=2
// and AB=3 both "[a, B]" and "AB" give 3. One unknown name raises EConvertError before any value
// is returned.
int TextToSet(const QMetaEnum &e, const QString &text)
{
    QStringView body = QStringView(text).trimmed();
    if (body.startsWith(u'[') && body.endsWith(u']'))
        body = body.mid(1, body.size() - 2);
    int result = 0;
    for (QStringView part : body.split(u',')) {
        part = part.trimmed();
        if (part.isEmpty())
            continue;
        int v;
        if (!EnumKeyValue(e, part, v))
            throw EConvertError(InvalidPropertyValue());
        result |= v;
    }
    return result;
}

// Turns a write refused by the property system into an exception, so a value that did not fit is
// not passed over in silence.
void WriteProp(QObject *object, const QMetaProperty &prop, const QVariant &value)
{
    if (!prop.write(object, value))
        throw EConvertError(InvalidPropertyValue());
}

} // namespace

// ---------------------------------------------------------------------------

TJxPropKind JxPropKind(const QMetaProperty &prop)
{
    if (!prop.isValid())
        return TJxPropKind::Unknown;
    // Tested before the type switch, which lists only built-in types. Flag types count as
    // enumeration types as well, so isFlagType separates the two.
    if (prop.isEnumType())
        return prop.isFlagType() ? TJxPropKind::Set : TJxPropKind::Enumeration;
    const QMetaType type = prop.metaType();
    switch (type.id()) {
    // A bool counts as an enumeration with the names True and False. It has no QMetaEnum, so code
    // handling this kind must test for bool before it asks for the enumerator.
    case QMetaType::Bool:
        return TJxPropKind::Enumeration;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return TJxPropKind::Integer;
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return TJxPropKind::Int64;
    case QMetaType::Double:
    case QMetaType::Float:
        return TJxPropKind::Float;
    case QMetaType::QChar:
    case QMetaType::Char:
    case QMetaType::Char16:
        return TJxPropKind::Char;
    case QMetaType::QString:
        return TJxPropKind::String;
    default:
        break;
    }
    // Pointers to different object classes have different type ids, so they are recognized by
    // their flag instead of a case above.
    if (type.flags().testFlag(QMetaType::PointerToQObject))
        return TJxPropKind::Class;
    return TJxPropKind::Other;
}

// Registering a name again replaces its earlier table.
void JxRegisterIntIdents(const QString &tableName, TJxIntIdents idents)
{
    IdentRegistry &r = Registry();
    QMutexLocker locker(&r.lock);
    r.tables.insert(tableName, std::move(idents));
}

// A class ties a property to a table by class info: "JxIdents:Color" with the value "Colors" makes
// the property Color use the table "Colors". Class info is searched from the given class up
// through its ancestors, so a descendant can name another table. Null means that the property has
// no names and is treated as a plain number.
const TJxIntIdents *JxIntIdentsOf(const QMetaObject *metaObject, const QMetaProperty &prop)
{
    if (!metaObject)
        return nullptr;
    const QByteArray key = QByteArray("JxIdents:") + prop.name();
    const int info = metaObject->indexOfClassInfo(key.constData());
    if (info < 0)
        return nullptr;
    const QString table = QString::fromLatin1(metaObject->classInfo(info).value());
    IdentRegistry &r = Registry();
    QMutexLocker locker(&r.lock);
    const auto it = r.tables.constFind(table);
    // Tables are registered once and never removed, so the pointer stays valid.
    return it == r.tables.constEnd() ? nullptr : &*it;
}

QString JxGetPropText(const QObject *object, const QMetaProperty &prop)
{
    const QVariant v = prop.read(object);
    switch (JxPropKind(prop)) {
    case TJxPropKind::Integer: {
        const int value = v.toInt();
        // When several names share a number, the first in the table is the one written. A number
        // that is not in the table is written in digits.
        if (const TJxIntIdents *idents = JxIntIdentsOf(object->metaObject(), prop))
            for (const auto &[number, name] : *idents)
                if (number == value)
                    return name;
        return QString::number(value);
    }
    case TJxPropKind::Int64:
        // Unsigned types are read as unsigned, or values above the signed maximum would come out
        // negative.
        return prop.metaType().id() == QMetaType::ULongLong || prop.metaType().id() == QMetaType::ULong
                   ? QString::number(v.toULongLong())
                   : QString::number(v.toLongLong());
    case TJxPropKind::Float:
        return FloatToStr(v.toDouble());
    case TJxPropKind::Enumeration: {
        if (prop.metaType().id() == QMetaType::Bool)
            return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        // valueToKey gives null for a value that has no key, and the number is written instead.
        const char *key = prop.enumerator().valueToKey(v.toInt());
        return key ? QString::fromLatin1(key) : QString::number(v.toInt());
    }
    case TJxPropKind::Set:
        return SetToText(prop.enumerator(), v.toInt());
    case TJxPropKind::Class: {
        // Only the child's object name is written, not its content, and a null child gives an
        // empty text. This goes one way: JxSetPropText refuses properties of this kind.
        const QObject *child = v.value<QObject *>();
        return child ? child->objectName() : QString();
    }
    case TJxPropKind::Char:
    case TJxPropKind::String:
    case TJxPropKind::Other:
    case TJxPropKind::Unknown:
        break;
    }
    return v.toString();
}

void JxSetPropText(QObject *object, const QMetaProperty &prop, const QString &text)
{
    switch (JxPropKind(prop)) {
    case TJxPropKind::Integer: {
        // Names are tried first, ignoring case and surrounding spaces; a text that is not in the
        // table must then be a number.
        if (const TJxIntIdents *idents = JxIntIdentsOf(object->metaObject(), prop))
            for (const auto &[number, name] : *idents)
                if (SameText(name, QStringView(text).trimmed())) {
                    WriteProp(object, prop, QVariant(number));
                    return;
                }
        WriteProp(object, prop, QVariant(StrToInt(text)));
        return;
    }
    case TJxPropKind::Int64:
        WriteProp(object, prop, QVariant(qlonglong(StrToInt64(text))));
        return;
    case TJxPropKind::Float:
        WriteProp(object, prop, QVariant(StrToFloat(text)));
        return;
    case TJxPropKind::Char:
        // Only the first character of a longer text is used, and an empty text writes the null
        // character.
        WriteProp(object, prop, QVariant(text.isEmpty() ? QChar() : text.front()));
        return;
    case TJxPropKind::String:
        WriteProp(object, prop, QVariant(text));
        return;
    case TJxPropKind::Enumeration: {
        const QStringView key = QStringView(text).trimmed();
        if (prop.metaType().id() == QMetaType::Bool) {
            if (SameText(key, u"True"))
                WriteProp(object, prop, QVariant(true));
            else if (SameText(key, u"False"))
                WriteProp(object, prop, QVariant(false));
            else
                throw EConvertError(InvalidPropertyValue());
            return;
        }
        int value;
        if (!EnumKeyValue(prop.enumerator(), key, value))
            throw EConvertError(InvalidPropertyValue());
        WriteProp(object, prop, QVariant(value));
        return;
    }
    case TJxPropKind::Set:
        WriteProp(object, prop, QVariant(TextToSet(prop.enumerator(), text)));
        return;
    case TJxPropKind::Class:
    // A name is not enough to find the object it stands for, so a text cannot set an object
    // reference.
    case TJxPropKind::Unknown:
        throw EConvertError(InvalidPropertyValue());
    case TJxPropKind::Other:
        break;
    }
    // Other types depend on a conversion that QVariant knows from text. It is done here, before
    // the write, so a text that cannot be converted leaves the property as it was.
    QVariant v(text);
    if (!v.convert(prop.metaType()))
        throw EConvertError(InvalidPropertyValue());
    WriteProp(object, prop, v);
}

std::vector<QMetaProperty> JxPublishedProperties(const QMetaObject *metaObject)
{
    std::vector<QMetaProperty> props;
    if (!metaObject)
        return props;
    // Property indexes count from the base class down, so starting after QObject's own properties
    // leaves out objectName and keeps those of every class below it.
    const int first = QObject::staticMetaObject.propertyCount();
    for (int i = first; i < metaObject->propertyCount(); ++i)
        props.push_back(metaObject->property(i));
    return props;
}

QMetaProperty JxFindPublishedProperty(const QMetaObject *metaObject, const char *name)
{
    if (!metaObject || !name)
        return QMetaProperty();
    const int i = metaObject->indexOfProperty(name);
    // This one test covers both an unknown name, whose index is -1, and a property of QObject
    // itself such as objectName.
    if (i < QObject::staticMetaObject.propertyCount())
        return QMetaProperty();
    return metaObject->property(i);
}

// ---------------------------------------------------------------------------

TJxPersistentProperty::TJxPersistentProperty(QObject *AOwner) : QObject(AOwner), FOwner(AOwner) {}

TJxPersistentProperty::~TJxPersistentProperty() = default;

// Copies the values of properties found in both objects, which need not be of the same class. An
// exception part way leaves the properties written before it changed.
void TJxPersistentProperty::Assign(const QObject *Source)
{
    if (!Source)
        return;
    const QMetaObject *sourceClass = Source->metaObject();
    const QMetaObject *destClass = metaObject();
    std::vector<QMetaProperty> props = JxPublishedProperties(sourceClass);
    // Setters run in the order of property names, not of declaration, so one that depends on
    // another property must allow for this. The comparison is by byte, which puts capitals before
    // small letters.
    std::sort(props.begin(), props.end(),
              [](const QMetaProperty &a, const QMetaProperty &b) { return std::strcmp(a.name(), b.name()) < 0; });
    for (const QMetaProperty &from : props) {
        QMetaProperty to;
        if (sourceClass == destClass) {
            to = from;
        } else {
            to = JxFindPublishedProperty(destClass, from.name());
            // Between different classes a property is copied only when the name exists in both and
            // the kinds agree. An int goes into a short of the same name, as both are Integer, but
            // not into a string.
            if (!to.isValid() || JxPropKind(to) != JxPropKind(from))
                continue;
        }
        // Decided by the destination alone; whether the source's property is writable or stored
        // does not matter.
        if (!to.isWritable() || !to.isStored())
            continue;
        switch (JxPropKind(from)) {
        // Copied by key name, since two classes may give the same key different numbers: a key
        // that is 1 in the source and 4 here is written as 4. A key unknown to the destination
        // raises EConvertError.
        case TJxPropKind::Enumeration:
        case TJxPropKind::Set:
            JxSetPropText(this, to, JxGetPropText(Source, from));
            break;
        default:
            // Object properties come this way too, so the setter receives the source's own child
            // pointer and not a copy of the child.
            WriteProp(this, to, from.read(Source));
            break;
        }
    }
}
