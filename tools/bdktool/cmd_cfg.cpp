// bdktool cfg: stored values of a settings file, read and written through the
// same storage the program uses (default options).
//
//   cfg get FILE SECTION KEY [--string]      prints the value's bytes as hex
//   cfg put FILE SECTION KEY HEX [--string]  stores the bytes and saves FILE
//                                           (HEX "-": read from standard input)
//
// With --string the value is a string value and its bytes are UTF-8.
// Exit codes: 0 done, 1 no such value (get), 2 error or usage.

#include "bdktool.h"

#include "jxCfgStorage.h"
#include "jxClassesIniFile.h"

#include <QBuffer>
#include <QFile>
#include <QStringDecoder>

#include <exception>

namespace {

const char *const Usage = "cfg get FILE SECTION KEY [--string] | cfg put FILE SECTION KEY HEX [--string]";

bool ParseHex(const QString &text, QByteArray &bytes)
{
    if (text.size() % 2 != 0)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f')))
            return false;
    }
    bytes = QByteArray::fromHex(text.toLatin1());
    return true;
}

int Get(const QString &file, const QString &section, const QString &key, bool asString)
{
    TJxMemIniFile mif;
    mif.LoadFromFile(file);
    TJxCfgStorageIni storage;
    storage.SetIniFile(&mif);
    QByteArray bytes;
    if (asString) {
        if (!storage.ValueExists(section, key))
            return 1;
        bytes = storage.ReadString(section, key, QString()).toUtf8();
    } else {
        QBuffer dest;
        dest.open(QIODevice::ReadWrite);
        if (storage.ReadStream(section, key, &dest) < 0)
            return 1;
        bytes = std::move(dest.buffer());
    }
    // The settings are not needed any more; the hexadecimal text is written
    // in pieces, so a value near the largest one stored is never held twice
    // more as text.
    mif.IniFile()->Clear();
    constexpr qsizetype piece = 32768;
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        BdkOut(QString::fromLatin1(bytes.mid(at, piece).toHex().toUpper()));
    BdkOut(QStringLiteral("\n"));
    return 0;
}

int Put(const QString &file, const QString &section, const QString &key, QString hex, bool asString)
{
    if (hex == QLatin1String("-")) {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            return BdkFail(QStringLiteral("cannot read standard input"), 2);
        hex = QString::fromLatin1(in.readAll().trimmed());
    }
    QByteArray bytes;
    if (!ParseHex(hex, bytes)) {
        return BdkFail(QStringLiteral("not a hexadecimal value: %1").arg(hex), 2);
    }
    QString text;
    if (asString) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8(bytes);
        if (utf8.hasError()) {
            return BdkFail(QStringLiteral("the value is not UTF-8"), 2);
        }
    }
    TJxMemIniFile mif;
    mif.LoadFromFile(file);
    TJxCfgStorageIni storage;
    storage.SetIniFile(&mif);
    if (asString) {
        storage.WriteString(section, key, text);
    } else {
        QBuffer source;
        source.setData(bytes);
        source.open(QIODevice::ReadOnly);
        storage.WriteStream(section, key, &source);
    }
    mif.SaveToFile(file);
    return 0;
}

} // namespace

int RunCfg(const QStringList &args)
{
    QStringList positional;
    bool asString = false;
    for (const QString &a : args) {
        if (a == QLatin1String("--string"))
            asString = true;
        else
            positional.append(a);
    }
    const QString verb = positional.value(0);
    const bool isGet = verb == QLatin1String("get") && positional.size() == 4;
    const bool isPut = verb == QLatin1String("put") && positional.size() == 5;
    if (!isGet && !isPut)
        return BdkUsageError(Usage);
    try {
        if (isGet)
            return Get(positional[1], positional[2], positional[3], asString);
        return Put(positional[1], positional[2], positional[3], positional[4], asString);
    } catch (const std::exception &e) {
        return BdkFail(QString::fromUtf8(e.what()), 2);
    }
}
