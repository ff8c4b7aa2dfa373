// Typed values and published properties in a Name=Value string list, with
// the list's own decimal separator, and counters kept there.

#include "jxClassesStrings.h"

#include "jxClassesPersistent.h"
#include "jxIniFiles.h"
#include "RtlSysUtils.h"

// Without a list the filer creates its own and deletes it in the destructor; a list passed in
// stays the caller's and must outlive the filer.
TJxStringsFiler::TJxStringsFiler(TStringList *AList, QChar ADecimalSep)
    : FList(AList), FOwnsList(AList == nullptr), FDecSep(ADecimalSep)
{
    if (!FList)
        FList = new TJxHashedStringList();
}

TJxStringsFiler::~TJxStringsFiler()
{
    if (FOwnsList)
        delete FList;
}

QString TJxStringsFiler::ReadString(const QString &AName, const QString &ADefault) const
{
    const QString value = FList->Values(AName);
    // A missing name and an empty value are treated alike: both give the default.
    return value.isEmpty() ? ADefault : value;
}

int TJxStringsFiler::ReadInteger(const QString &AName, int ADefault) const
{
    // The text "0" stands in for a missing value, and 0 then becomes ADefault. A stored 0
    // therefore also reads as the default: with ADefault 5, both "0" and no entry give 5.
    const int value = StrToInt(ReadString(AName, QStringLiteral("0")));
    return value == 0 ? ADefault : value;
}

double TJxStringsFiler::ReadFloat(const QString &AName, double ADefault) const
{
    const double value = StrToFloat(ReadString(AName, QStringLiteral("0")), FDecSep);
    return value == 0 ? ADefault : value;
}

bool TJxStringsFiler::ReadBoolean(const QString &AName, bool ADefault) const
{
    const QString value = ReadString(AName, QString());
    if (value.isEmpty())
        return ADefault;
    // The first character decides, in either case: "1", "true" and "Yes" are true, while "0", "no"
    // and "on" are false.
    const QChar first = value.front().toUpper();
    return first == u'1' || first == u'T' || first == u'Y';
}

void TJxStringsFiler::WriteFloat(const QString &AName, double AValue)
{
    FList->SetValue(AName, FloatToStr(AValue, FDecSep));
}

void TJxStringsFiler::WriteBoolean(const QString &AName, bool AValue)
{
    FList->SetValue(AName, AValue ? QStringLiteral("1") : QStringLiteral("0"));
}

void TJxStringsFiler::ReadPropValue(QObject *AObject, const QString &APropName) const
{
    if (!AObject)
        return;
    const QMetaProperty prop = JxFindPublishedProperty(AObject->metaObject(), APropName.toLatin1().constData());
    if (!prop.isValid())
        return;
    switch (JxPropKind(prop)) {
    // A missing integer resets the property to 0, as does a missing float below. For the other
    // kinds a missing or empty text leaves the property unchanged.
    case TJxPropKind::Integer: {
        const QString text = FList->Values(APropName);
        JxSetPropText(AObject, prop, text.isEmpty() ? QStringLiteral("0") : text);
        return;
    }
    // Floats bypass JxSetPropText so that the list's own decimal separator applies; WritePropValue
    // makes the same exception, which keeps the two matched.
    case TJxPropKind::Float:
        prop.write(AObject, ReadFloat(APropName, 0));
        return;
    default: {
        const QString text = FList->Values(APropName);
        if (!text.isEmpty())
            JxSetPropText(AObject, prop, text);
        return;
    }
    }
}

void TJxStringsFiler::WritePropValue(const QObject *AObject, const QString &APropName)
{
    if (!AObject)
        return;
    const QMetaProperty prop = JxFindPublishedProperty(AObject->metaObject(), APropName.toLatin1().constData());
    if (!prop.isValid())
        return;
    if (JxPropKind(prop) == TJxPropKind::Float)
        WriteFloat(APropName, prop.read(AObject).toDouble());
    else
        FList->SetValue(APropName, JxGetPropText(AObject, prop));
}

double TJxStringsFiler::Num_Add(const QString &AName, double AValue)
{
    // A missing counter counts as 0, so the first addition of 2.5 stores and returns 2.5.
    const double value = ReadFloat(AName, 0) + AValue;
    WriteFloat(AName, value);
    return value;
}

double TJxStringsFiler::Num_Subtract(const QString &AName, double AValue)
{
    const double value = ReadFloat(AName, 0) - AValue;
    WriteFloat(AName, value);
    return value;
}

int TJxStringsFiler::Num_Inc(const QString &AName)
{
    // A missing counter starts from 0: the first call stores and returns 1, and in Num_Dec it is
    // -1.
    const int value = ReadInteger(AName, 0) + 1;
    FList->SetValue(AName, QString::number(value));
    return value;
}

int TJxStringsFiler::Num_Dec(const QString &AName)
{
    const int value = ReadInteger(AName, 0) - 1;
    FList->SetValue(AName, QString::number(value));
    return value;
}

double TJxStringsFiler::Get_Num_Value(const QString &AName) const
{
    return ReadFloat(AName, 0);
}

void TJxStringsFiler::Set_Num_Value(const QString &AName, double Value)
{
    WriteFloat(AName, Value);
}
