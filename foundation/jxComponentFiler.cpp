// The component filer: a component and its children as settings-file text
// through their published properties, and back.

#include "jxComponentFiler.h"

#include "RtlClasses.h"
#include "RtlExceptions.h"
#include "RtlStringList.h"
#include "RtlSysUtils.h"
#include "jxUtils.h"

#include <QBuffer>
#include <QIODevice>
#include <QMetaClassInfo>
#include <QVariant>

#include <tuple>
#include <vector>

namespace {

// Turns a component tree into ini sections and applies such sections back to live objects. Saving
// walks from the root: a component takes a "Component<n>" section, while collections, and string
// lists in one of the modes, take numbered sections of their own that the property line refers to
// by number. Restoring starts at section 1, finds or creates the children listed there, applies
// their lines through a map from property path to object and property, and finally retries
// references that could not be resolved earlier. Counters, the current ini file, the root and the
// name indexes are members shared by the recursive calls, so they are set up and cleared around a
// run.
const QString SInvalidPropertyValue = QStringLiteral("Invalid property value");
const QString SClassName = QStringLiteral("$ClassName");
const QString SName = QStringLiteral("$Name");
const QString SChilds = QStringLiteral("$Childs");
const QString SCount = QStringLiteral("Count");

// How deep option sub-objects may nest when every property is listed.
constexpr int MaxSubObjectDepth = 16;

QString ComponentSection(int ANumber) { return QStringLiteral("Component%1").arg(ANumber); }
QString CollectionSection(int ANumber) { return QStringLiteral("Collection%1").arg(ANumber); }
QString StringsSection(int ANumber) { return QStringLiteral("Strings%1").arg(ANumber); }
QString ItemKey(int AIndex) { return QStringLiteral("Item%1").arg(AIndex); }

// The item of a collection line "Item<n>.<rest>" (n written as ItemKey
// writes it, "Item" in any letter case) and where its rest begins; -1 for
// any other line.
int CollectionItemOf(const QString &AName, qsizetype &ARest)
{
    if (!AName.startsWith(QLatin1String("Item"), Qt::CaseInsensitive))
        return -1;
    // Searches from position 4, just behind "Item", for the first dot only. "Item12.Lines.Item0"
    // has its dot at 6, so it yields item 12 and a rest that begins at 7, "Lines.Item0"; later
    // dots belong to the item's own key.
    const qsizetype dot = AName.indexOf(u'.', 4);
    const qsizetype digits = dot - 4;
    // No dot gives -1 and so a negative digit count, which is refused here too. Nine digits at
    // most keep the number within an int (999999999), and a leading zero is refused so that
    // "Item07" cannot stand for the same item as "Item7".
    if (digits < 1 || digits > 9 || (digits > 1 && AName[4] == u'0'))
        return -1;
    int number = 0;
    for (qsizetype i = 4; i < dot; ++i) {
        const char16_t c = AName[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        number = number * 10 + (c - u'0');
    }
    ARest = dot + 1;
    return number;
}

// Declared by one of Qt's own classes (QWidget's geometry, QDialog's modal...).
bool DeclaredByQt(const QMetaObject *AClass, int APropertyIndex)
{
    // Walks from the most derived class upwards. The first class whose offset is not above the
    // index is the one that declares the property: with offsets 10, 4 and 0, index 5 belongs to
    // the class at offset 4. Only the first letter of that class name decides, so a class of the
    // program whose name starts with Q has its properties left out when everything is listed.
    for (const QMetaObject *mo = AClass; mo; mo = mo->superClass())
        if (APropertyIndex >= mo->propertyOffset())
            return mo->className()[0] == 'Q';
    return true;
}

IJxCollection *AsCollection(QObject *AObject)
{
    return AObject ? qobject_cast<IJxCollection *>(AObject) : nullptr;
}

QObject *ObjectValue(const QObject *AObject, const QMetaProperty &AProp)
{
    return AProp.read(AObject).value<QObject *>();
}

// The kind of a property of AObject; false when the property holds nothing
// a layout can keep (an unset sub-object).
bool Classify(const QObject *AObject, const QMetaProperty &AProp, TPropertyMapItem::TKind &AKind)
{
    switch (JxPropKind(AProp)) {
    case TJxPropKind::Float:
        AKind = TPropertyMapItem::pkFloat;
        return true;
    case TJxPropKind::Char:
        AKind = TPropertyMapItem::pkChar;
        return true;
    case TJxPropKind::Class: {
        // Writability decides what an object property means. A writable one points to a component
        // living elsewhere and is stored as a name; a read-only one is part of its owner, so its
        // content is stored instead. An unset read-only one has no content and is refused.
        if (AProp.isWritable()) {
            AKind = TPropertyMapItem::pkReference;
            return true;
        }
        QObject *value = ObjectValue(AObject, AProp);
        if (!value)
            return false;
        AKind = AsCollection(value) ? TPropertyMapItem::pkCollection : TPropertyMapItem::pkSubObject;
        return true;
    }
    case TJxPropKind::Other:
        if (AProp.metaType().id() == QMetaType::QStringList) {
            AKind = TPropertyMapItem::pkStrings;
            return true;
        }
        if (AProp.metaType().id() == QMetaType::QVariant) {
            AKind = TPropertyMapItem::pkVariant;
            return true;
        }
        AKind = TPropertyMapItem::pkText;
        return true;
    case TJxPropKind::Unknown:
        return false;
    default:
        AKind = TPropertyMapItem::pkText;
        return true;
    }
}

// A collection or sub-object counts as having a setter: its content is set.
bool HasSetter(const TPropertyMapItem &AItem)
{
    return AItem.FPropInfo.isWritable() || AItem.FKind == TPropertyMapItem::pkCollection ||
           AItem.FKind == TPropertyMapItem::pkSubObject;
}

QString CharText(QChar AChar)
{
    // Codes 33 to 127 are written between quotes and the others by number: the letter A becomes
    // 'A' in quotes, a space becomes #32 and the null character #0. TextChar reads both forms
    // back.
    const ushort code = AChar.unicode();
    if (code >= 33 && code <= 127)
        return u'\'' + QString(AChar) + u'\'';
    return u'#' + QString::number(code);
}

QChar TextChar(const QString &AText)
{
    // The quoted form is tested first, by its two ends, so a quoted quote (three quote characters)
    // gives the middle one. Two quotes with nothing between give the null character. Anything else
    // is taken as a decimal code, with or without the leading #, and must fit one 16-bit unit.
    if (AText.size() >= 2 && AText.startsWith(u'\'') && AText.endsWith(u'\''))
        return AText.size() == 2 ? QChar() : AText.at(1);
    const QStringView digits = AText.startsWith(u'#') ? QStringView(AText).mid(1) : QStringView(AText);
    const int code = StrToInt(digits);
    if (code < 0 || code > 0xFFFF)
        throw EConvertError(SInvalidPropertyValue);
    return QChar(char16_t(code));
}

double TextFloat(const QString &AText)
{
    double value;
    // The point comes first because WriteEntry writes floats with it; the comma is accepted as a
    // second choice. The last call is reached only when neither separator fits the text.
    if (TryStrToFloat(AText, value, u'.') || TryStrToFloat(AText, value, u','))
        return value;
    return StrToFloat(AText, u'.');
}

void WriteProperty(QObject *AObject, const QMetaProperty &AProp, const QVariant &AValue)
{
    if (!AProp.write(AObject, AValue))
        throw EConvertError(SInvalidPropertyValue);
}

// A reference property set to a component, or emptied when the component
// is not of the property's class.
void SetReference(QObject *AObject, const QMetaProperty &AProp, QObject *AValue)
{
    if (AValue && AProp.write(AObject, QVariant::fromValue(AValue)))
        return;
    // The property has its own pointer type, so emptying it takes a variant of exactly that type.
    // The variant copies its value from the address given, hence the address of a null pointer and
    // not a null address. The result of this write is not checked, unlike in WriteProperty.
    void *null = nullptr;
    AProp.write(AObject, QVariant(AProp.metaType(), &null));
}

QString DeclaredDefault(const QObject *AObject, const QMetaProperty &AProp)
{
    // A class states a default as class information named "JxDefault:" plus the property name, for
    // example "JxDefault:Width" with the value "100". The search includes base classes, and the
    // most derived statement wins. Without one the result is an empty string, which
    // HasDeclaredDefault tells apart from a default that is itself empty.
    const QByteArray key = QByteArray("JxDefault:") + AProp.name();
    const QMetaObject *mo = AObject->metaObject();
    const int i = mo->indexOfClassInfo(key.constData());
    return i < 0 ? QString() : QString::fromUtf8(mo->classInfo(i).value());
}

bool HasDeclaredDefault(const QObject *AObject, const QMetaProperty &AProp)
{
    const QByteArray key = QByteArray("JxDefault:") + AProp.name();
    return AObject->metaObject()->indexOfClassInfo(key.constData()) >= 0;
}

// The lines of a string list kept in binary form: UTF-8 text, CR LF lines.
QByteArray StringsBytes(const QStringList &ALines)
{
    QString text;
    for (const QString &line : ALines)
        text += line + QStringLiteral("\r\n");
    return text.toUtf8();
}

// Before and work, then after also when they raised (the exception goes
// on); finish in every case.
template <class TBefore, class TWork, class TAfter, class TFinish>
void Bracketed(TBefore ABefore, TWork AWork, TAfter AAfter, TFinish AFinish)
{
    // The after step runs even when the before step itself raised. What it raises then is
    // swallowed, so the caller gets the first exception and not a later one. The finish step comes
    // last on each path, because the after step still needs the state that finish clears.
    try {
        ABefore();
        AWork();
    } catch (...) {
        try {
            AAfter();
        } catch (...) {
        }
        AFinish();
        throw;
    }
    try {
        AAfter();
    } catch (...) {
        AFinish();
        throw;
    }
    AFinish();
}

} // namespace

// ---------------------------------------------------------------------------

struct TJxComponentFiler::TPropertyMap {
    // Items keeps the order in which the paths were added, which is the order the lines are
    // written in. The index holds positions and not pointers, since the vector moves its items as
    // it grows; for the same reason a pointer from Find is good only until the next Add.
    std::vector<std::pair<QString, TPropertyMapItem>> Items;
    QHash<QString, int> Index; // case-folded path -> position

    void Add(const QString &APath, const TPropertyMapItem &AItem)
    {
        // Paths that differ only in letter case are one path, and the first one added wins.
        const QString key = APath.toCaseFolded();
        if (Index.contains(key))
            return;
        Index.insert(key, int(Items.size()));
        Items.emplace_back(APath, AItem);
    }
    const TPropertyMapItem *Find(const QString &APath) const
    {
        const auto it = Index.constFind(APath.toCaseFolded());
        return it == Index.constEnd() ? nullptr : &Items[size_t(*it)].second;
    }
};

// ---------------------------------------------------------------------------

TJxCustomComponentFiler::TJxCustomComponentFiler(QObject *AOwner) : QObject(AOwner) {}

TJxCustomComponentFiler::~TJxCustomComponentFiler() = default;

void TJxCustomComponentFiler::SetClassRepository(QObject *Value)
{
    // The check comes before the assignment, so a refused object leaves the present repository in
    // place. Null is accepted and means working without a repository.
    if (Value && !dynamic_cast<IjxClassRepository *>(Value))
        throw EPropertyError(SInvalidPropertyValue);
    FRepositoryObject = Value;
}

IjxClassRepository *TJxCustomComponentFiler::Repository() const
{
    return FRepositoryObject ? dynamic_cast<IjxClassRepository *>(FRepositoryObject.data()) : nullptr;
}

bool TJxCustomComponentFiler::CanProcess(QObject *)
{
    return true;
}

void TJxCustomComponentFiler::DoBeforeSave()
{
    if (BeforeSave)
        BeforeSave(this, FComponent, FStream);
}

void TJxCustomComponentFiler::DoAfterSave()
{
    if (AfterSave)
        AfterSave(this, FComponent, FStream);
}

void TJxCustomComponentFiler::DoBeforeRestore()
{
    if (BeforeRestore)
        BeforeRestore(this, FComponent, FStream);
}

void TJxCustomComponentFiler::DoAfterRestore()
{
    if (AfterRestore)
        AfterRestore(this, FComponent, FStream);
}

void TJxCustomComponentFiler::SaveComponent(QObject *AComponent, QIODevice *AStream)
{
    // The component and stream are members because the before and after events and DoSaveComponent
    // read them from there. The filer owns neither and forgets both when the call ends, also after
    // an exception.
    FComponent = AComponent;
    FStream = AStream;
    Bracketed([this] { DoBeforeSave(); }, [this] { DoSaveComponent(); }, [this] { DoAfterSave(); },
              [this] {
                  FComponent = nullptr;
                  FStream = nullptr;
              });
}

void TJxCustomComponentFiler::RestoreComponent(QObject *AComponent, QIODevice *AStream)
{
    FComponent = AComponent;
    FStream = AStream;
    Bracketed([this] { DoBeforeRestore(); }, [this] { DoRestoreComponent(); }, [this] { DoAfterRestore(); },
              [this] {
                  FComponent = nullptr;
                  FStream = nullptr;
              });
}

// ---------------------------------------------------------------------------

TJxComponentFiler::TJxComponentFiler(QObject *AOwner)
    : TJxCustomComponentFiler(AOwner), FOptionsSave(new TJxComponentFilerOptionsSave(this)),
      FOptionsRestore(new TJxComponentFilerOptionsRestore(this))
{
    FOptionsSave->setObjectName(QStringLiteral("OptionsSave"));
    FOptionsRestore->setObjectName(QStringLiteral("OptionsRestore"));
}

TJxComponentFiler::~TJxComponentFiler() = default;

// --- property maps -------------------------------------------------------------

bool TJxComponentFiler::ResolvePath(QObject *AObject, const QString &APath, TPropertyMapItem &AItem)
{
    const QStringList segments = APath.split(u'.');
    QObject *current = AObject;
    // Every segment but the last moves to another object: a published object property is followed
    // to its value, and a name that is no property is looked up as a component. A property of
    // another kind, or an unset one, ends the walk with false. For "Options.Size.Width" the item
    // holds the object behind Size together with the property Width, not the object the path
    // started from.
    for (int s = 0; current && s + 1 < segments.size(); ++s) {
        const QMetaProperty prop = JxFindPublishedProperty(current->metaObject(), segments[s].toLatin1().constData());
        if (prop.isValid())
            current = JxPropKind(prop) == TJxPropKind::Class ? ObjectValue(current, prop) : nullptr;
        else
            current = JxFindComponent(current, segments[s]);
    }
    if (!current)
        return false;
    const QMetaProperty prop = JxFindPublishedProperty(current->metaObject(), segments.last().toLatin1().constData());
    if (!prop.isValid() || !Classify(current, prop, AItem.FKind))
        return false;
    AItem.FObject = current;
    AItem.FPropInfo = prop;
    return true;
}

void TJxComponentFiler::BuildPropertyMap(QObject *AObject, TPropertyMap &AMap)
{
    if (!AObject)
        return;
    TStringList config;
    if (IjxClassRepository *repository = Repository())
        repository->GetConfigProperties(JxClassName(AObject), config);
    // A class without configured paths gets everything that ListAllProperties finds. With
    // configured paths only those count, in their configured order. The part before "=" is the
    // path, and one that does not resolve on this object is passed over silently.
    if (config.Count() == 0) {
        ListAllProperties(AObject, QString(), AMap, 0);
        return;
    }
    for (int i = 0; i < config.Count(); ++i) {
        const QString path = config[i].section(u'=', 0, 0).trimmed();
        TPropertyMapItem item;
        if (!path.isEmpty() && ResolvePath(AObject, path, item))
            AMap.Add(path, item);
    }
}

void TJxComponentFiler::ListAllProperties(QObject *AObject, const QString &APrefix, TPropertyMap &AMap, int ADepth)
{
    const QMetaObject *mo = AObject->metaObject();
    for (const QMetaProperty &prop : JxPublishedProperties(mo)) {
        // Properties declared by Qt classes are left out only in this full listing; a configured
        // path can still name one, since ResolvePath makes no such test.
        if (DeclaredByQt(mo, prop.propertyIndex()))
            continue;
        TPropertyMapItem item;
        if (!Classify(AObject, prop, item.FKind))
            continue;
        item.FObject = AObject;
        item.FPropInfo = prop;
        if (!HasSetter(item))
            continue;
        const QString path = APrefix + QString::fromLatin1(prop.name());
        // A sub-object has no line of its own, only lines for its properties under its path, such
        // as "Options.Width". A collection has both: its own line with the section number, and
        // lines for the further properties of the collection object.
        if (item.FKind != TPropertyMapItem::pkSubObject)
            AMap.Add(path, item);
        // The depth limit ends the recursion when sub-objects lead back to one another. The
        // starting object is depth 0, so sub-objects down to depth 16 are still listed.
        if ((item.FKind == TPropertyMapItem::pkSubObject || item.FKind == TPropertyMapItem::pkCollection) &&
            ADepth < MaxSubObjectDepth)
            if (QObject *sub = ObjectValue(AObject, prop))
                ListAllProperties(sub, path + u'.', AMap, ADepth + 1);
    }
}

// --- saving ----------------------------------------------------------------------

void TJxComponentFiler::DoSaveComponent()
{
    TMemIniFile ini;
    // The ini file lives on this function's stack, so the member pointing to it has to be cleared
    // on both ways out. The stream is written only after the whole tree has been gathered; an
    // exception before that leaves it untouched.
    FIniFile = &ini;
    FRoot = FComponent;
    FComponentCount = FCollectionCount = FStringsCount = 0;
    try {
        SaveOneComponent(FComponent);
    } catch (...) {
        FIniFile = nullptr;
        FRoot = nullptr;
        throw;
    }
    FIniFile = nullptr;
    FRoot = nullptr;
    // UTF-8 lines ended by CR LF, written a line at a time.
    TIniEncoding encoding = TIniEncoding::Utf8;
    if (FStream && !ini.WriteText(FStream, encoding))
        throw EWriteError(QStringLiteral("Stream write error"));
}

void TJxComponentFiler::ComponentToMemIniFile(QObject *AComponent, TMemIniFile *AMemIniFile)
{
    if (!AMemIniFile)
        return;
    FComponent = AComponent;
    FStream = nullptr;
    FIniFile = AMemIniFile;
    FRoot = AComponent;
    Bracketed([this] { DoBeforeSave(); },
              [this, AComponent, AMemIniFile] {
                  // The file is emptied after the before-save event has run, so entries put into
                  // it by that event do not survive, while those added in the after-save event do.
                  // The file stays the caller's, and with no stream in use the events receive a
                  // null one.
                  AMemIniFile->Clear();
                  FComponentCount = FCollectionCount = FStringsCount = 0;
                  SaveOneComponent(AComponent);
              },
              [this] { DoAfterSave(); },
              [this] {
                  FIniFile = nullptr;
                  FRoot = nullptr;
                  FComponent = nullptr;
              });
}

int TJxComponentFiler::SaveOneComponent(QObject *AComponent)
{
    // The number is taken before the children are saved, so a parent is always numbered below its
    // descendants and the root is 1, where RunRestore starts. A root with two children, the first
    // having a child of its own, gives root 1, first child 2, grandchild 3, second child 4, and
    // the root's child list reads "2,4".
    const int number = ++FComponentCount;
    const QString section = ComponentSection(number);
    FIniFile->WriteString(section, SClassName, JxClassName(AComponent));
    FIniFile->WriteString(section, SName, AComponent->objectName());
    if (FOptionsSave->SaveChilds()) {
        std::vector<QObject *> children;
        GetChildList(AComponent, children);
        QStringList numbers;
        for (QObject *child : children)
            numbers.append(QString::number(SaveOneComponent(child)));
        if (!numbers.isEmpty())
            FIniFile->WriteString(section, SChilds, numbers.join(u','));
    }
    WriteProperties(section, AComponent, QString());
    return number;
}

void TJxComponentFiler::WriteProperties(const QString &ASection, QObject *AObject, const QString &APrefix)
{
    // The prefix is empty for a component and "Item<n>." for a collection item, because all items
    // of a collection share one section. The map is built for the object alone, so its paths never
    // contain the prefix.
    TPropertyMap map;
    BuildPropertyMap(AObject, map);
    for (const auto &[path, item] : map.Items)
        WriteEntry(ASection, APrefix + path, item);
    DoAfterSaveProperties(ASection, AObject, APrefix);
}

void TJxComponentFiler::WriteEntry(const QString &ASection, const QString &AKey, const TPropertyMapItem &AItem)
{
    const QMetaProperty &prop = AItem.FPropInfo;
    if (!AItem.FObject || !HasSetter(AItem) || AItem.FKind == TPropertyMapItem::pkSubObject)
        return;
    if (!prop.isStored() && !FOptionsSave->SaveNonStored())
        return;
    // The comparison is made on the text form of the value. A line left out here means that
    // restoring does not touch the property, unless the repository supplies a default value: the
    // declared default is not applied on reading.
    if (!FOptionsSave->SaveDefaultValues() && HasDeclaredDefault(AItem.FObject, prop) &&
        JxGetPropText(AItem.FObject, prop) == DeclaredDefault(AItem.FObject, prop))
        return;
    // The handler has three ways to answer: processed set, and nothing is written here; a text
    // given, and that text is written as it is; neither, and the usual form below is written.
    if (OnStoreProperty) {
        QString value;
        bool processed = false;
        OnStoreProperty(this, &AItem, value, processed);
        if (processed)
            return;
        if (!value.isEmpty()) {
            FIniFile->WriteString(ASection, AKey, value);
            return;
        }
    }
    const QVariant v = prop.read(AItem.FObject);
    switch (AItem.FKind) {
    case TPropertyMapItem::pkFloat:
        FIniFile->WriteString(ASection, AKey, FloatToStr(v.toDouble(), u'.'));
        return;
    case TPropertyMapItem::pkChar:
        FIniFile->WriteString(ASection, AKey, CharText(v.value<QChar>()));
        return;
    case TPropertyMapItem::pkReference:
        FIniFile->WriteString(ASection, AKey, ReferenceText(v.value<QObject *>()));
        return;
    case TPropertyMapItem::pkCollection:
        FIniFile->WriteString(ASection, AKey, QString::number(WriteCollection(v.value<QObject *>())));
        return;
    case TPropertyMapItem::pkStrings: {
        const QStringList lines = v.toStringList();
        switch (FStringsMode) {
        // The property line holds the number of a separate section. If the third list saved has
        // two lines, section "Strings3" gets Count=2, Item0 and Item1, and the property line reads
        // 3. An empty list uses up no number and writes no line at all.
        case cfsmSeparateSection: {
            if (lines.isEmpty())
                return;
            const int number = ++FStringsCount;
            const QString section = StringsSection(number);
            FIniFile->WriteString(section, SCount, QString::number(lines.size()));
            for (int i = 0; i < lines.size(); ++i)
                FIniFile->WriteString(section, ItemKey(i), lines[i]);
            FIniFile->WriteString(ASection, AKey, QString::number(number));
            return;
        }
        // The property line holds the count and the lines follow beside it under longer keys:
        // "Lines" is 2, then "Lines.Item0" and "Lines.Item1". ReadStrings has to find these
        // neighbours again, which is why RestoreProperties keeps an unfiltered copy of the lines.
        case cfsmSameSection:
            FIniFile->WriteString(ASection, AKey, QString::number(lines.size()));
            for (int i = 0; i < lines.size(); ++i)
                FIniFile->WriteString(ASection, AKey + u'.' + ItemKey(i), lines[i]);
            return;
        // Everything goes into one line of hexadecimal digits, so line breaks and characters
        // outside Latin-1 need no treatment by the ini file. A list with the single line "A"
        // becomes 410D0A.
        case cfsmBinaryItem:
            FIniFile->WriteString(ASection, AKey, QString::fromLatin1(StringsBytes(lines).toHex().toUpper()));
            return;
        }
        return;
    }
    case TPropertyMapItem::pkVariant:
        FIniFile->WriteString(ASection, AKey, v.value<QVariant>().toString());
        return;
    case TPropertyMapItem::pkText:
        FIniFile->WriteString(ASection, AKey, JxGetPropText(AItem.FObject, prop));
        return;
    case TPropertyMapItem::pkSubObject:
        return;
    }
}

int TJxComponentFiler::WriteCollection(QObject *ACollection)
{
    // Zero stands for an empty collection, for which no section is made; RestoreCollection clears
    // the collection when it reads that number. Real numbers start at 1 and are taken before the
    // items are written, so a collection nested in an item gets a higher one.
    IJxCollection *collection = AsCollection(ACollection);
    if (!collection || collection->CollectionCount() == 0)
        return 0;
    const int number = ++FCollectionCount;
    const QString section = CollectionSection(number);
    FIniFile->WriteString(section, SCount, QString::number(collection->CollectionCount()));
    const QString itemClass = collection->CollectionItemClassName();
    for (int i = 0; i < collection->CollectionCount(); ++i) {
        QObject *item = collection->CollectionItem(i);
        const QString prefix = ItemKey(i) + u'.';
        const QString className = JxClassName(item);
        // The class is noted only when it differs from the collection's usual item class. An item
        // without this line is made by CollectionAdd on restoring.
        if (className != itemClass)
            FIniFile->WriteString(section, prefix + SClassName, className);
        WriteProperties(section, item, prefix);
    }
    return number;
}

QString TJxComponentFiler::ReferenceText(const QObject *AReferenced) const
{
    if (!AReferenced)
        return QString();
    const QObject *owner = JxGetOwner(AReferenced);
    // A bare name is enough for a component owned by the root or by the root's own owner, the two
    // places where ResolveReference looks for names without a dot. The inner test for an owner
    // keeps two ownerless objects from counting as neighbours. A null reference gives an empty
    // text, which clears the property on restoring.
    if (FRoot && (owner == FRoot || (owner && owner == JxGetOwner(FRoot))))
        return AReferenced->objectName();
    return GetComponentPath(AReferenced);
}

// --- restoring ---------------------------------------------------------------------

void TJxComponentFiler::DoRestoreComponent()
{
    // A memory stream's bytes are read where they are (a stored layout may
    // be tens of megabytes): the sections share them while they are read.
    QByteArray bytes;
    if (auto *buffer = qobject_cast<QBuffer *>(FStream); buffer && buffer->pos() == 0) {
        bytes = buffer->data();
        // Moves the position to the end, where reading the stream through would have left it, so
        // the caller sees the same position either way. A buffer that does not stand at its start
        // goes through readAll, which takes only the remaining bytes.
        buffer->seek(bytes.size());
    } else if (FStream)
        bytes = FStream->readAll();
    // An empty stream is no error. There are no sections and thus no children to visit, so what is
    // left to apply to the component is the repository's default values.
    if (bytes.isEmpty()) {
        TStringList none;
        RestoreProperties(FComponent, none);
        return;
    }
    TIniEncoding encoding;
    TMemIniFile ini;
    ini.LoadBytes(bytes, encoding);
    // Gives up this function's own reference to the raw bytes, so that it does not keep a large
    // buffer alive for the whole restore.
    bytes = QByteArray();
    FIniFile = &ini;
    try {
        RunRestore(FComponent);
    } catch (...) {
        FIniFile = nullptr;
        throw;
    }
    FIniFile = nullptr;
}

void TJxComponentFiler::ComponentFromIniFile(QObject *AComponent, TMemIniFile *AMemIniFile)
{
    if (!AMemIniFile)
        return;
    FComponent = AComponent;
    FStream = nullptr;
    FIniFile = AMemIniFile;
    Bracketed([this] { DoBeforeRestore(); }, [this, AComponent] { RunRestore(AComponent); },
              [this] { DoAfterRestore(); },
              [this] {
                  FIniFile = nullptr;
                  FComponent = nullptr;
              });
}

void TJxComponentFiler::RunRestore(QObject *AComponent)
{
    // The root has to stay set until ResolveQueue is done, because names are looked up relative to
    // it. The queue runs last, when the whole tree exists, so a reference may name a component
    // that is created after the object holding it. The name indexes are dropped at the end, since
    // they describe the components of this run only.
    FRoot = AComponent;
    FRestoring.clear();
    FUnresolvedLinks.clear();
    FRootNames = TNameIndex();
    FOwnerNames = TNameIndex();
    try {
        RestoreSection(1, AComponent, nullptr, true, true);
        ResolveQueue();
    } catch (...) {
        FRoot = nullptr;
        FRestoring.clear();
        FUnresolvedLinks.clear();
        FRootNames = TNameIndex();
        FOwnerNames = TNameIndex();
        throw;
    }
    FRoot = nullptr;
    FRootNames = TNameIndex();
    FOwnerNames = TNameIndex();
}

// Handles one component section and returns its component, or null when the child is to be
// skipped. Children are visited twice: first without properties, to find or create them and set
// their order, then with properties, when their siblings exist and can be referred to. AComponent
// is given for the root and on the second visit; without it the component is looked up by name.
QObject *TJxComponentFiler::RestoreSection(int ANumber, QObject *AComponent, QObject *AParent, bool AProperties,
                                           bool ACreate)
{
    const QString section = ComponentSection(ANumber);
    // A number without a section gives back what came in: the root unchanged, or null for a child
    // not yet found, which the caller then skips.
    if (!FIniFile->SectionExists(section))
        return AComponent;
    // A section that refers to itself, directly or through its children, is
    // not entered again.
    if (FRestoring.contains(ANumber))
        return nullptr;
    FRestoring.insert(ANumber);
    struct TLeave {
        QSet<int> &Set;
        int Number;
        ~TLeave() { Set.remove(Number); }
    } leave{FRestoring, ANumber};

    TStringList lines;
    FIniFile->ReadSectionValues(section, lines);
    const QString className = ExtractNamedValue(lines, SClassName);
    const QString name = ExtractNamedValue(lines, SName);
    const QString childs = ExtractNamedValue(lines, SChilds);
    auto *parentChildren = AParent ? qobject_cast<IJxChildComponents *>(AParent) : nullptr;

    QObject *component = AComponent;
    if (!component) {
        // The name is looked for from the root and its owner, not from AParent. A component found
        // there is reused, unless it has a different parent, in which case it is left where it is
        // and a new one may be made.
        component = FindChild(FRoot, name, className);
        if (component && parentChildren && parentChildren->GetChildParent(component) != AParent)
            component = nullptr; // not a child of this parent: left alone
        if (!component) {
            if (!ACreate)
                return nullptr;
            // The event may supply the component itself. It then keeps the name the handler gave
            // it, and the creation and naming below are skipped.
            if (OnCreateChild)
                OnCreateChild(this, className, component);
            if (!component) {
                QObject *owner = AParent ? AParent : JxGetOwner(FRoot);
                component = JxCreateObject(className, owner);
                if (!component)
                    return nullptr;
                if (parentChildren) {
                    if (!parentChildren->GetChildParent(component))
                        parentChildren->SetChildParent(component);
                    // The parent may refuse the new component, which shows as a different parent
                    // or none. As it was made just above, it can be deleted here, and the child is
                    // passed over.
                    if (parentChildren->GetChildParent(component) != AParent) {
                        delete component;
                        return nullptr;
                    }
                }
                component->setObjectName(name);
            }
            // Comes after the naming because the index is keyed by object name.
            NoteCreated(component);
        }
    }
    // Gives a parent to a component that has none yet, such as one found by name or supplied by
    // the event. One that already has a parent is not moved.
    if (parentChildren && !parentChildren->GetChildParent(component))
        parentChildren->SetChildParent(component);

    if (AProperties && !FOptionsRestore->ChildsBeforeProps())
        RestoreProperties(component, lines);

    if (!childs.trimmed().isEmpty()) {
        // The present children go only when the section lists children of its own; a component
        // saved without any keeps those it has. They are deleted from last to first, from a list
        // of its own that the deletions do not alter.
        if (FOptionsRestore->DeleteChilds()) {
            std::vector<QObject *> current;
            GetChildList(component, current);
            for (auto it = current.rbegin(); it != current.rend(); ++it)
                delete *it;
        }
        // The pointers are guarded because setting one child's properties can delete another
        // child; the second loop then skips the null one. A part that is no number, or a child not
        // obtained, takes up no place: from "2,x,5" the children 2 and 5 get the orders 0 and 1.
        std::vector<std::pair<int, QPointer<QObject>>> obtained;
        for (const QString &part : childs.split(u',')) {
            int number;
            if (!TryStrToInt(part.trimmed(), number))
                continue;
            QObject *child = RestoreSection(number, nullptr, component, false, FOptionsRestore->CreateChilds());
            if (!child)
                continue;
            SetChildOrder(component, child, int(obtained.size()));
            obtained.emplace_back(number, child);
        }
        for (const auto &[number, child] : obtained)
            if (child)
                RestoreSection(number, child, component, true, false);
    }

    if (AProperties && FOptionsRestore->ChildsBeforeProps())
        RestoreProperties(component, lines);
    return component;
}

void TJxComponentFiler::RestoreProperties(QObject *AObject, TStringList &AValues)
{
    if (!AObject)
        return;
    IjxClassRepository *repository = Repository();
    const QString className = JxClassName(AObject);
    // The repository's lines are the program's own: their paths are followed as written.
    if (repository) {
        // Default values go first so that stored lines can override them. They are resolved
        // directly and not through the property map, so a default can reach a property that the
        // Config list leaves out.
        TStringList defaults;
        repository->GetDefaultValues(className, defaults);
        for (int i = 0; i < defaults.Count(); ++i) {
            const QString name = defaults.Names(i).trimmed();
            TPropertyMapItem item;
            if (!name.isEmpty() && ResolvePath(AObject, name, item))
                ApplyLine(name, defaults.ValueFromIndex(i), item, AObject);
        }
    }
    // Runs after the defaults and before the lines are copied, filtered and applied, so changes it
    // makes to the list take effect.
    DoBeforeRestoreProperties(AObject, AValues);
    TStringList all;
    all.Assign(AValues);
    // Collection items come back into this method while their owner's lines are still being
    // applied. The destructor therefore puts the outer list back instead of clearing the pointer,
    // also when an exception passes through. It is declared after the copy it points to, so it is
    // destroyed first and the pointer never outlives the list.
    struct TCurrent {
        TStringList *&Slot;
        TStringList *Saved;
        ~TCurrent() { Slot = Saved; }
    } current{FCurrentValues, FCurrentValues};
    FCurrentValues = &all;
    // Stored lines set only what the class keeps: the Config paths, or
    // without a Config list the class's own published properties.
    TPropertyMap map;
    BuildPropertyMap(AObject, map);
    if (repository) {
        TStringList config;
        repository->GetConfigProperties(className, config);
        if (config.Count() > 0) {
            QSet<QString> keep;
            for (int i = 0; i < config.Count(); ++i)
                keep.insert(config[i].section(u'=', 0, 0).trimmed().toCaseFolded());
            // Goes backwards so that a deletion does not shift the lines still to be checked. The
            // caller's own list is trimmed, as it was passed by reference.
            for (int i = AValues.Count() - 1; i >= 0; --i)
                if (!keep.contains(AValues.Names(i).trimmed().toCaseFolded()))
                    AValues.Delete(i);
        }
    }
    for (int i = 0; i < AValues.Count(); ++i) {
        const QString name = AValues.Names(i).trimmed();
        // A line whose name is not in the map is skipped without an error, so a layout may hold
        // properties the class no longer has. Lines are applied in stored order, and when a
        // property occurs twice the later one stays.
        if (const TPropertyMapItem *item = name.isEmpty() ? nullptr : map.Find(name))
            ApplyLine(name, AValues.ValueFromIndex(i), *item, AObject);
    }
}

void TJxComponentFiler::ApplyLine(const QString &AName, const QString &AText, const TPropertyMapItem &AItem,
                                  QObject *ARestored)
{
    if (!AItem.FObject || !HasSetter(AItem) || AItem.FKind == TPropertyMapItem::pkSubObject)
        return;
    QString text = AText;
    // The handler may change the text before it is converted, or do the work itself and set
    // processed, after which nothing more happens to this property.
    if (OnRestoreProperty) {
        bool processed = false;
        OnRestoreProperty(this, &AItem, text, processed);
        if (processed)
            return;
    }
    QObject *object = AItem.FObject;
    const QMetaProperty &prop = AItem.FPropInfo;
    switch (AItem.FKind) {
    case TPropertyMapItem::pkFloat:
        WriteProperty(object, prop, QVariant(TextFloat(text)));
        return;
    case TPropertyMapItem::pkChar:
        WriteProperty(object, prop, QVariant::fromValue(TextChar(text)));
        return;
    case TPropertyMapItem::pkReference: {
        QObject *found = ResolveReference(text);
        SetReference(object, prop, found);
        // The property has just been emptied, as the component named may not exist yet. The text
        // is kept for one more try after the whole tree is restored. An empty text is a reference
        // meant to be null and is not queued.
        if (!found && !text.isEmpty())
            FUnresolvedLinks.push_back({text, object, prop});
        return;
    }
    case TPropertyMapItem::pkCollection:
        RestoreCollection(ObjectValue(object, prop), text);
        return;
    case TPropertyMapItem::pkStrings: {
        QStringList lines;
        // Without an ini file there are no separate string sections to read, so the property is
        // set to an empty list in that mode.
        if (FIniFile || FStringsMode != cfsmSeparateSection)
            lines = ReadStrings(AName, text);
        WriteProperty(object, prop, QVariant(lines));
        return;
    }
    case TPropertyMapItem::pkVariant:
        // A variant is stored as text and comes back as text: a number 5 returns as the string
        // "5". An empty text becomes an invalid variant rather than an empty string.
        WriteProperty(object, prop, text.isEmpty() ? QVariant() : QVariant(text));
        return;
    case TPropertyMapItem::pkText:
        if (JxPropKind(prop) == TJxPropKind::Integer) {
            try {
                JxSetPropText(object, prop, text);
            } catch (const EConvertError &e) {
                // The message names the restored component by its object name. A sub-object
                // reached through a path, or an item whose parent is a collection, is named by its
                // class instead. Only integer properties have their conversion errors reworded in
                // this way.
                const QString owner = object == ARestored && !qobject_cast<IJxCollection *>(object->parent())
                                          ? object->objectName()
                                          : JxClassName(object);
                throw EConvertError(
                    QStringLiteral("Chyba při konverzi vlastnosti \"%1.%2\". Chybové hlášení: \r\n%3")
                        .arg(owner, QString::fromLatin1(prop.name()), e.Message()));
            }
            return;
        }
        JxSetPropText(object, prop, text);
        return;
    case TPropertyMapItem::pkSubObject:
        return;
    }
}

void TJxComponentFiler::RestoreCollection(QObject *ACollection, const QString &ANumber)
{
    IJxCollection *collection = AsCollection(ACollection);
    if (!collection || !FIniFile)
        return;
    int number = 0;
    TryStrToInt(ANumber.trimmed(), number);
    const QString section = CollectionSection(number);
    // A text that does not lead to an existing section empties the collection; this covers the 0
    // written for an empty one. Without an ini file the collection is left as it was, by the test
    // above.
    if (number <= 0 || !FIniFile->SectionExists(section)) {
        collection->CollectionClear();
        return;
    }
    collection->CollectionBeginUpdate();
    try {
        collection->CollectionClear();
        // The section is read through twice and never copied whole (a stored
        // collection may be tens of megabytes): first its count, then each
        // item's lines, kept (shared with the file) only for the items the
        // count names.
        int lineCount = 0;
        bool hasCount = false;
        QString countText;
        FIniFile->ForEachValue(section, [&](const QString &AName, const QString &AValue) {
            ++lineCount;
            if (!hasCount && AName.compare(SCount, Qt::CaseInsensitive) == 0) {
                hasCount = true;
                countText = AValue;
            }
        });
        int count = 0;
        TryStrToInt(countText.trimmed(), count);
        // Every item takes at least one line of the section.
        count = std::clamp(count, 0, lineCount);
        // Each item's class (its first "$ClassName" line) and its property
        // lines: the name, where the key behind the prefix starts, the value.
        struct TItemLines {
            bool HasClass = false;
            QString ClassName;
            std::vector<std::tuple<QString, qsizetype, QString>> Lines;
        };
        std::vector<TItemLines> byItem(static_cast<size_t>(count));
        FIniFile->ForEachValue(section, [&](const QString &AName, const QString &AValue) {
            qsizetype rest = 0;
            const int number = CollectionItemOf(AName, rest);
            // Numbers come from the file: one outside the items is no item's
            // (and at() would rather throw than write past the end).
            if (number < 0 || number >= count)
                return;
            TItemLines &itemLines = byItem.at(size_t(number));
            // For "Item12.Width" the rest begins at 7 and the key is "Width". Keys starting with $
            // describe the item and are never passed on as properties; of these only the first
            // class name is used.
            const QStringView key = QStringView(AName).mid(rest);
            if (!key.startsWith(u'$'))
                itemLines.Lines.emplace_back(AName, rest, AValue);
            else if (!itemLines.HasClass && key.compare(SClassName, Qt::CaseInsensitive) == 0) {
                itemLines.HasClass = true;
                itemLines.ClassName = AValue;
            }
        });
        for (int i = 0; i < count; ++i) {
            // Moved out of the vector, so the lines of an item are released once it is restored
            // and do not stay until the last one is done.
            TItemLines stored = std::move(byItem[size_t(i)]);
            const QString &itemClass = stored.ClassName;
            QObject *item = nullptr;
            if (!itemClass.isEmpty()) {
                // The class is checked before an item is made for it. The exception stops the
                // restore at this item, passing through the handler below that ends the update.
                if (!JxIsClassRegistered(itemClass))
                    throw EClassNotFound(QStringLiteral("Class %1 not found").arg(itemClass));
                item = collection->CollectionAddOfClass(itemClass);
            }
            if (!item)
                item = collection->CollectionAdd();
            if (!item)
                continue;
            TStringList itemLines;
            // Rebuilds each line without its item prefix, "Item12.Width" with the value 10
            // becoming "Width=10". The item then sees its lines just as a component sees those of
            // its own section.
            for (const auto &[name, rest, value] : stored.Lines) {
                const QStringView key = QStringView(name).mid(rest);
                QString entry;
                entry.reserve(key.size() + 1 + value.size());
                entry.append(key).append(u'=').append(value);
                itemLines.Add(entry);
            }
            RestoreProperties(item, itemLines);
        }
    } catch (...) {
        // Each begin of an update is matched by one end, also when an item fails; otherwise the
        // collection would remain in its updating state.
        collection->CollectionEndUpdate();
        throw;
    }
    collection->CollectionEndUpdate();
}

QStringList TJxComponentFiler::ReadStrings(const QString &AKey, const QString &AValue)
{
    QStringList lines;
    switch (FStringsMode) {
    case cfsmSeparateSection: {
        int number = 0;
        if (!TryStrToInt(AValue.trimmed(), number) || number <= 0)
            return lines;
        const QString section = StringsSection(number);
        if (!FIniFile || !FIniFile->SectionExists(section))
            return lines;
        TStringList sectionLines;
        FIniFile->ReadSectionValues(section, sectionLines);
        int count = 0;
        TryStrToInt(sectionLines.Values(SCount).trimmed(), count);
        // The count comes from the file, so it is held to the number of lines in the section,
        // which also limits the loop. Lines are fetched by key and not by position, and a missing
        // one becomes an empty line.
        count = std::clamp(count, 0, sectionLines.Count());
        for (int i = 0; i < count; ++i)
            lines.append(FIniFile->ReadString(section, ItemKey(i), QString()));
        return lines;
    }
    case cfsmSameSection: {
        // The lines stand beside the count, as key.Item<i>, among the lines
        // being applied (before the Config list filtered them).
        int count = 0;
        TryStrToInt(AValue.trimmed(), count);
        if (!FCurrentValues)
            return lines;
        count = std::clamp(count, 0, FCurrentValues->Count());
        // AKey is the property's path as written in the line, so for "Lines" the keys are
        // "Lines.Item0", "Lines.Item1" and so on. For a collection item the prefix has already
        // been removed from both the key and the list searched.
        for (int i = 0; i < count; ++i)
            lines.append(FCurrentValues->Values(AKey + u'.' + ItemKey(i)));
        return lines;
    }
    case cfsmBinaryItem: {
        const QByteArray hex = AValue.trimmed().toLatin1();
        const auto bytes = QByteArray::fromHex(hex);
        for (const QString &line : SplitLines(QString::fromUtf8(bytes)))
            lines.append(line);
        return lines;
    }
    }
    return lines;
}

QObject *TJxComponentFiler::ResolveReference(const QString &AText) const
{
    if (AText.isEmpty())
        return nullptr;
    const qsizetype dot = AText.indexOf(u'.');
    if (dot < 0) {
        // A bare name is tried among the components of the root's owner first and of the root
        // second, the opposite order to FindChild. With a dot, the first part names a global
        // component and the rest is a path inside it.
        if (QObject *found = JxFindComponent(JxGetOwner(FRoot), AText))
            return found;
        return JxFindComponent(FRoot, AText);
    }
    QObject *module = JxFindGlobalComponent(AText.left(dot));
    return module ? JxFindNestedComponent(module, AText.mid(dot + 1)) : nullptr;
}

void TJxComponentFiler::ResolveQueue()
{
    std::vector<TUnresolvedLink> links;
    // The queue is moved into a local list, which leaves the member empty for the next run. An
    // object deleted since its line was read is skipped. This is the only retry: a name still not
    // found leaves the property null.
    links.swap(FUnresolvedLinks);
    for (const TUnresolvedLink &link : links) {
        if (!link.Object)
            continue;
        SetReference(link.Object, link.Property, ResolveReference(link.Path));
    }
}

// --- children ---------------------------------------------------------------------

void TJxComponentFiler::GetChildList(QObject *AComponent, std::vector<QObject *> &AList)
{
    AList.clear();
    // A null component, or one that does not offer the child interface, gives an empty list.
    if (auto *children = AComponent ? qobject_cast<IJxChildComponents *>(AComponent) : nullptr)
        AList = children->GetChildren(JxGetOwner(AComponent));
}

QObject *TJxComponentFiler::FindChild(QObject *AComponent, const QString &AName, const QString &)
{
    if (!AComponent || AName.isEmpty())
        return nullptr;
    QObject *owner = JxGetOwner(AComponent);
    // The root is searched once for each child section without a component, so it and its owner
    // have name indexes; for other components the plain lookup is used. The class name passed in
    // plays no part in the choice. The component's own children come before those of its owner.
    if (AComponent == FRoot) {
        if (QObject *own = IndexedComponent(FRootNames, AComponent, AName))
            return own;
        return owner ? IndexedComponent(FOwnerNames, owner, AName) : nullptr;
    }
    if (QObject *own = JxFindComponent(AComponent, AName))
        return own;
    return owner ? JxFindComponent(owner, AName) : nullptr;
}

QObject *TJxComponentFiler::IndexedComponent(TNameIndex &AIndex, QObject *AOwner, const QString &AName)
{
    // what JxFindComponent(AOwner, AName) answers: a component found is
    // checked, and a stale index (a component renamed, gone or given away
    // since) is made again once
    for (int pass = 0; pass < 2; ++pass) {
        // A name missing from a built index is answered with null at once, without building again,
        // so NoteCreated has to add what the restore creates. When an entry no longer fits,
        // because its component was renamed, the first pass marks the index as not built and the
        // second makes it anew. If that entry does not hold either, the plain lookup decides.
        if (!AIndex.Built || AIndex.Owner != AOwner) {
            AIndex = TNameIndex();
            AIndex.Owner = AOwner;
            for (QObject *c : JxComponents(AOwner)) {
                const QString key = c->objectName().toCaseFolded();
                if (!key.isEmpty() && !AIndex.Names.contains(key)) // the first of a name
                    AIndex.Names.insert(key, c);
            }
            AIndex.Built = true;
        }
        const auto it = AIndex.Names.constFind(AName.toCaseFolded());
        if (it == AIndex.Names.cend())
            return nullptr;
        QObject *c = it.value();
        if (c && JxGetOwner(c) == AOwner && c->objectName().compare(AName, Qt::CaseInsensitive) == 0)
            return c;
        AIndex.Built = false;
    }
    return JxFindComponent(AOwner, AName);
}

void TJxComponentFiler::NoteCreated(QObject *AComponent)
{
    QObject *owner = JxGetOwner(AComponent);
    const QString key = AComponent->objectName().toCaseFolded();
    // An index not built yet needs no entry, as building it will pick the component up. An
    // existing name is not replaced, in keeping with the rule that the first component of a name
    // is the one found.
    for (TNameIndex *index : {&FRootNames, &FOwnerNames})
        if (index->Built && owner && index->Owner == owner && !index->Names.contains(key))
            index->Names.insert(key, AComponent);
}

void TJxComponentFiler::SetChildOrder(QObject *AComponent, QObject *AChild, int AOrder)
{
    // The event is called as well as the interface, not in place of it, so it also covers
    // components that do not offer the interface.
    if (auto *children = qobject_cast<IJxChildComponents *>(AComponent))
        children->SetChildOrder(AChild, AOrder);
    if (OnSetChildOrder)
        OnSetChildOrder(AComponent, AChild, AOrder);
}

// Called when all lines of an object have been written, with the same section and key prefix, so
// that further entries can be placed beside them. Here it adds none.
void TJxComponentFiler::DoAfterSaveProperties(const QString &, QObject *, const QString &) {}

void TJxComponentFiler::DoBeforeRestoreProperties(QObject *, TStringList &) {}
