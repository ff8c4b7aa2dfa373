#pragma once
// Typed values in a Name=Value string list, with a decimal separator of the
// list's own (independent of the program's format settings).

#include "RtlStringList.h"

#include <QChar>
#include <QObject>
#include <QString>

class TJxStringsFiler {
public:
    // Works on AList; without one it creates and owns a hashed string list.
    TJxStringsFiler(TStringList *AList, QChar ADecimalSep);
    ~TJxStringsFiler();
    TJxStringsFiler(const TJxStringsFiler &) = delete;
    TJxStringsFiler &operator=(const TJxStringsFiler &) = delete;

    TStringList *Strings() const { return FList; }
    QChar DecimalSeparator() const { return FDecSep; }

    // The value of the line named AName; ADefault when that value is empty.
    QString ReadString(const QString &AName, const QString &ADefault) const;
    // A stored 0 (or an absent line) reads as ADefault. Text that is not a
    // number raises EConvertError.
    int ReadInteger(const QString &AName, int ADefault) const;
    double ReadFloat(const QString &AName, double ADefault) const;
    // Empty gives ADefault; otherwise True when the value starts with 1, T or Y
    // (in any case).
    bool ReadBoolean(const QString &AName, bool ADefault) const;
    void WriteFloat(const QString &AName, double AValue);
    void WriteBoolean(const QString &AName, bool AValue); // "1" or "0"

    // The published property APropName of AObject from / to the line of the
    // same name. An absent line sets an integer or float property to 0 and
    // leaves the other kinds unchanged.
    void ReadPropValue(QObject *AObject, const QString &APropName) const;
    void WritePropValue(const QObject *AObject, const QString &APropName);

    double Num_Add(const QString &AName, double AValue);
    double Num_Subtract(const QString &AName, double AValue);
    int Num_Inc(const QString &AName);
    int Num_Dec(const QString &AName);
    double Get_Num_Value(const QString &AName) const;
    void Set_Num_Value(const QString &AName, double Value);

private:
    TStringList *FList;
    bool FOwnsList;
    QChar FDecSep;
};
