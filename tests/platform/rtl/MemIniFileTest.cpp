#include "MemIniFile.h"

#include "RtlCodePage.h"
#include "RtlExceptions.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QStringList Reloaded(const TMemIniFile &ini)
{
    TMemIniFile copy;
    copy.SetStrings(ini.GetStrings());
    return copy.GetStrings();
}

QStringList Lines(const TStringList &list)
{
    return list.ToQStringList();
}

// The file written a line at a time is what encoding its lines gives, in
// every encoding (and falls back to UTF-8 alike).
void ExpectWrittenAsItsLines(const TMemIniFile &ini)
{
    for (const TIniEncoding encoding : {TIniEncoding::Utf8, TIniEncoding::Utf8Bom, TIniEncoding::Utf16LE,
                                        TIniEncoding::Utf16BE, TIniEncoding::Cp1250}) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        TIniEncoding written = encoding;
        EXPECT_TRUE(ini.WriteText(&out, written));
        TIniEncoding encoded = encoding;
        EXPECT_EQ(out.data(), TMemIniFile::EncodeText(ini.GetStrings(), encoded)) << int(encoding);
        EXPECT_EQ(written, encoded) << int(encoding);
    }
}

} // namespace

TEST(MemIniFile, ReadsSectionsKeysAndComments)
{
    TMemIniFile ini;
    ini.SetStrings({
        "; leading comment",
        "  [TfrmAdmin\\Components]  ",
        "  fraOffer.grdView = 0A0B  ",
        "",
        "; a comment",
        "Second=x=y  ",
        "[bdSotex]",
        "Version=1.0.0.1",
        "[tfrmadmin\\components]",
        "Third=3",
        "second=shadowed",
    });
    EXPECT_EQ(ini.ReadString("TfrmAdmin\\Components", "fraOffer.grdView", "-"), QStringLiteral(" 0A0B  "));
    EXPECT_EQ(ini.ReadString("TFRMADMIN\\COMPONENTS", "SECOND", "-"), QStringLiteral("x=y  "));
    EXPECT_EQ(ini.ReadString("bdsotex", "version", "-"), QStringLiteral("1.0.0.1"));
    EXPECT_EQ(ini.ReadString("bdSotex", "missing", "-"), QStringLiteral("-"));
    EXPECT_EQ(ini.ReadString("missing", "Version", "-"), QStringLiteral("-"));

    TStringList list;
    ini.ReadSections(list);
    EXPECT_EQ(Lines(list), QStringList({"TfrmAdmin\\Components", "bdSotex"}));
    ini.ReadSection("TfrmAdmin\\Components", list);
    EXPECT_EQ(Lines(list), QStringList({"fraOffer.grdView", "Second", "Third", "second"}));
    ini.ReadSectionValues("TfrmAdmin\\Components", list);
    EXPECT_EQ(Lines(list), QStringList({"fraOffer.grdView= 0A0B  ", "Second=x=y  ", "Third=3", "second=shadowed"}));

    EXPECT_EQ(ini.GetStrings(), QStringList({
                                    "; leading comment",
                                    "[TfrmAdmin\\Components]",
                                    "fraOffer.grdView= 0A0B  ",
                                    "; a comment",
                                    "Second=x=y  ",
                                    "Third=3",
                                    "second=shadowed",
                                    "",
                                    "[bdSotex]",
                                    "Version=1.0.0.1",
                                    "",
                                }));
    EXPECT_EQ(Reloaded(ini), ini.GetStrings());
}

TEST(MemIniFile, WritesReplaceTheFirstKeyAndAppendNewOnes)
{
    TMemIniFile ini;
    ini.SetStrings({"[S]", "a=1", "A=2"});
    ini.WriteString("s", "a", "new");
    ini.WriteString("S", "b", "added");
    ini.WriteString("Other", "k", "v");
    EXPECT_EQ(ini.GetStrings(), QStringList({"[S]", "a=new", "A=2", "b=added", "", "[Other]", "k=v", ""}));

    ini.DeleteKey("S", "A");
    EXPECT_EQ(ini.ReadString("S", "a", "-"), QStringLiteral("2")); // the second one shows now
    ini.DeleteKey("S", "a");
    EXPECT_FALSE(ini.ValueExists("S", "a"));
    EXPECT_TRUE(ini.ValueExists("S", "B"));
    ini.DeleteKey("S", "b");
    EXPECT_TRUE(ini.SectionExists("s")); // an empty section stays
    ini.EraseSection("S");
    EXPECT_FALSE(ini.SectionExists("S"));
    EXPECT_TRUE(ini.ValueExists("other", "K"));
    ini.WriteString("S", "again", "1");
    EXPECT_EQ(ini.GetStrings(), QStringList({"[Other]", "k=v", "", "[S]", "again=1", ""}));
    ini.Clear();
    EXPECT_TRUE(ini.GetStrings().isEmpty());
}

// Values with line breaks would otherwise become stray keys or sections.
TEST(MemIniFile, ValuesThatWouldBreakTheTextAreEncoded)
{
    struct Case {
        QString value;
        QString text; // the line written for key "comment"
    };
    const Case cases[] = {
        {"a\r\nb\r\n[bdSotex]", "comment=jxstg101#YQ0KYg0KW2JkU290ZXhd"},
        {"line\nbreak", "comment=jxstg101#bGluZQpicmVhaw=="},
        {"only\rcr", "comment=jxstg101#b25seQ1jcg=="},
        // Looks like the encoded form and would decode: encoded once more.
        {"jxstg101#YQ0KYg==", "comment=jxstg101#anhzdGcxMDEjWVEwS1lnPT0="},
        // Looks like it but would not decode to a line break: kept as it is.
        {"jxstg101#xIxlcm5vxaFpY2U=", "comment=jxstg101#xIxlcm5vxaFpY2U="},
        {"jxstg101#not base64!", "comment=jxstg101#not base64!"},
        {"plain = text  ", "comment=plain = text  "},
    };
    for (const Case &c : cases) {
        TMemIniFile ini;
        ini.WriteString("bdSotex", "comment", c.value);
        const QStringList text = ini.GetStrings();
        ASSERT_EQ(text.size(), 3);
        EXPECT_EQ(text[1], c.text);

        TMemIniFile back;
        back.SetStrings(text);
        EXPECT_EQ(back.ReadString("bdSotex", "comment", "-"), c.value) << c.text.toStdString();
        TStringList keys;
        back.ReadSection("bdSotex", keys);
        EXPECT_EQ(keys.Count(), 1);
        back.ReadSections(keys);
        EXPECT_EQ(keys.Count(), 1);
    }
}

// A line handed over with a line break inside it (a string list entry, not
// a file's line) keeps its whole value.
TEST(MemIniFile, LinesHandedOverWithABreakKeepTheirValue)
{
    TMemIniFile ini;
    ini.SetStrings({"[S]", "k=x\ny", "j=2"});
    EXPECT_EQ(ini.ReadString("S", "k", "-"), QStringLiteral("x\ny"));
    EXPECT_EQ(ini.ReadString("S", "j", "-"), QStringLiteral("2"));
}

TEST(MemIniFile, BinaryValuesAreUpperCaseHex)
{
    TMemIniFile ini;
    QBuffer source;
    source.setData(QByteArray("\x00\x01\xAB\xff\x7f", 5));
    source.open(QIODevice::ReadOnly);
    source.seek(1); // from the stream's position
    ini.WriteBinaryStream("S", "bin", &source);
    EXPECT_EQ(ini.ReadString("S", "bin", "-"), QStringLiteral("01ABFF7F"));

    QBuffer dest;
    dest.open(QIODevice::ReadWrite);
    EXPECT_EQ(ini.ReadBinaryStream("S", "bin", &dest), 4);
    EXPECT_EQ(dest.data(), QByteArray("\x01\xAB\xFF\x7F", 4));
    EXPECT_EQ(ini.ReadBinaryStream("S", "missing", &dest), 0);

    ini.WriteString("S", "lower", "0aff");
    QBuffer lower;
    lower.open(QIODevice::ReadWrite);
    EXPECT_EQ(ini.ReadBinaryStream("S", "lower", &lower), 2);
    EXPECT_EQ(lower.data(), QByteArray("\x0A\xFF", 2));

    for (const char *bad : {"ABC", "0G", "12 4", "ÁB"}) {
        ini.WriteString("S", "bad", QString::fromUtf8(bad));
        QBuffer out;
        out.open(QIODevice::ReadWrite);
        EXPECT_THROW(ini.ReadBinaryStream("S", "bad", &out), EReadError) << bad;
        EXPECT_TRUE(out.data().isEmpty()) << bad;
    }
}

TEST(MemIniFile, TextEncodingIsDetectedAndKept)
{
    const QString text = QStringLiteral("[Supplier.Info]\r\nDodavatel=Stavby s.r.o. Černošice\r\n");
    const QByteArray utf8 = text.toUtf8();
    const QByteArray cp1250 = TCodePage::Cp1250().Encode(text);
    QByteArray utf16le("\xFF\xFE", 2), utf16be("\xFE\xFF", 2);
    for (QChar c : text) {
        utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        utf16be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    struct Case {
        const char *name;
        QByteArray bytes;
        TIniEncoding encoding;
    };
    const Case cases[] = {
        {"UTF-8 without mark", utf8, TIniEncoding::Utf8},
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBF") + utf8, TIniEncoding::Utf8Bom},
        {"UTF-16 LE", utf16le, TIniEncoding::Utf16LE},
        {"UTF-16 BE", utf16be, TIniEncoding::Utf16BE},
        {"code page 1250", cp1250, TIniEncoding::Cp1250},
    };
    for (const Case &c : cases) {
        TIniEncoding found = TIniEncoding::Utf8;
        const QStringList lines = TMemIniFile::DecodeText(c.bytes, found);
        EXPECT_EQ(found, c.encoding) << c.name;
        EXPECT_EQ(lines, QStringList({"[Supplier.Info]", "Dodavatel=Stavby s.r.o. Černošice"})) << c.name;
        TIniEncoding used = found;
        EXPECT_EQ(TMemIniFile::EncodeText(lines, used), c.bytes) << c.name;
        EXPECT_EQ(used, c.encoding) << c.name;
    }

    // Read as a file, each gives its text; so does a UTF-16 file holding a
    // lone surrogate (which UTF-8 cannot hold), and its lines are kept as
    // they came.
    QString odd = text;
    odd.insert(odd.indexOf(u'=') + 1, QChar(0xD800));
    QByteArray oddBytes("\xFF\xFE", 2);
    for (QChar c : std::as_const(odd))
        oddBytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    const QString value = QStringLiteral("Stavby s.r.o. Černošice");
    for (const Case &c : {cases[0], cases[1], cases[2], cases[3], cases[4],
                          Case{"UTF-16 LE, lone surrogate", oddBytes, TIniEncoding::Utf16LE}}) {
        TMemIniFile ini;
        TIniEncoding found = TIniEncoding::Utf8;
        ini.LoadBytes(c.bytes, found);
        EXPECT_EQ(found, c.encoding) << c.name;
        const bool isOdd = c.bytes == oddBytes;
        EXPECT_EQ(ini.ReadString("supplier.info", "DODAVATEL", "-"), isOdd ? QChar(0xD800) + value : value) << c.name;
        TIniEncoding again;
        EXPECT_EQ(ini.GetStrings(), TMemIniFile::DecodeText(c.bytes, again) << QString()) << c.name;
        EXPECT_EQ(Reloaded(ini), ini.GetStrings()) << c.name;
        ExpectWrittenAsItsLines(ini);
    }
}

TEST(MemIniFile, LineEndsAndCharactersOutsideCodePage1250)
{
    TIniEncoding found;
    EXPECT_EQ(TMemIniFile::DecodeText("a\r\nb\nc\rd\r\n\r\ne", found), QStringList({"a", "b", "c", "d", "", "e"}));

    TIniEncoding encoding = TIniEncoding::Cp1250;
    const QByteArray bytes = TMemIniFile::EncodeText({"k=Ω Černošice"}, encoding);
    EXPECT_EQ(encoding, TIniEncoding::Utf8Bom);
    EXPECT_EQ(bytes, QByteArray("\xEF\xBB\xBF") + QStringLiteral("k=Ω Černošice\r\n").toUtf8());
}

// Text that is decoded (and text read from a memory stream) is read a piece
// at a time (pieces of 1 MiB): characters, line ends and long values that
// straddle a piece's end read as from the whole text, and a byte that is not
// UTF-8 far into the file still makes all of it code page 1250.
TEST(MemIniFile, FilesReadInPiecesReadAsTheWholeText)
{
    constexpr qsizetype piece = qsizetype(1) << 20;
    // UTF-8: "č" (two bytes) begins on the last byte of the first piece, a
    // CR LF is split by the second piece's end, a value runs over a third.
    QByteArray utf8("[Supplier.Info]\r\nfirst=");
    utf8.append(QByteArray(piece - 1 - utf8.size(), 'a')).append("č tail\r\nsecond=");
    utf8.append(QByteArray(2 * piece - 1 - utf8.size(), 'b')).append("\r\nlong=");
    utf8.append(QByteArray(piece + 12345, 'c')).append("\r\n[Next]\r\nk=Černošice");
    ASSERT_EQ(utf8.mid(piece - 1, 2), QByteArray("č"));
    ASSERT_EQ(utf8.mid(2 * piece - 1, 2), QByteArray("\r\n"));
    // UTF-16: a surrogate pair split by the first piece's end.
    QString wide = QStringLiteral("[S]\r\nk=");
    wide.append(QString(piece / 2 - 1 - wide.size(), u'x')).append(QStringLiteral("𝄞 Ω\r\nz=1"));
    QByteArray utf16le("\xFF\xFE", 2);
    for (QChar c : std::as_const(wide))
        utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    // Code page 1250: valid UTF-8 for more than a piece, then "š" in 1250.
    QByteArray cp1250 = QByteArray("[S]\r\nk=") + QByteArray(piece + 100, 'd') + "\r\nj=\x9A\r\n";

    const struct {
        const char *name;
        QByteArray bytes;
        TIniEncoding encoding;
    } cases[] = {
        {"UTF-8", utf8, TIniEncoding::Utf8},
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBF") + utf8, TIniEncoding::Utf8Bom},
        {"UTF-16 LE", utf16le, TIniEncoding::Utf16LE},
        {"code page 1250", cp1250, TIniEncoding::Cp1250},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TMemIniFile whole;
        TIniEncoding wholeEncoding;
        whole.SetStrings(TMemIniFile::DecodeText(c.bytes, wholeEncoding));
        TMemIniFile pieces;
        TIniEncoding found = TIniEncoding::Utf8;
        pieces.LoadBytes(c.bytes, found);
        EXPECT_EQ(found, c.encoding);
        EXPECT_EQ(pieces.GetStrings(), whole.GetStrings());
        QBuffer stream;
        stream.setData(c.bytes);
        ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
        TMemIniFile streamed;
        streamed.Load(&stream, found);
        EXPECT_EQ(found, c.encoding);
        EXPECT_EQ(streamed.GetStrings(), whole.GetStrings());
    }
    TMemIniFile ini;
    TIniEncoding found;
    ini.LoadBytes(utf8, found);
    EXPECT_EQ(ini.ReadString("Supplier.Info", "first", QString()).right(8), QStringLiteral("aač tail"));
    EXPECT_EQ(ini.ReadString("Supplier.Info", "second", QString()).size(), 2 * piece - 1 - (utf8.indexOf("second=") + 7));
    EXPECT_EQ(ini.ReadString("Supplier.Info", "long", QString()).size(), piece + 12345);
    EXPECT_EQ(ini.ReadString("Next", "k", QString()), QStringLiteral("Černošice"));
    ini.LoadBytes(utf16le, found);
    EXPECT_TRUE(ini.ReadString("S", "k", QString()).endsWith(QStringLiteral("x𝄞 Ω")));
    ini.LoadBytes(cp1250, found);
    EXPECT_EQ(ini.ReadString("S", "j", QString()), QStringLiteral("š"));
}

// A file as read keeps its lines as text until they are asked for; every
// read of it, and every write after, must give what reading the lines one by
// one gives.
void CheckSectionsReadFromText(TMemIniFile &ini, const QByteArray &longBytes, const QByteArray &multiLine);

TEST(MemIniFile, SectionsReadFromTextAnswerAsTheirLines)
{
    constexpr qsizetype piece = qsizetype(1) << 20;
    const QString nbsp(QChar(0x00A0));
    const QString emsp(QChar(0x2003));
    const QByteArray multiLine = "jxstg101#" + QByteArray("a\r\nb").toBase64();
    // A long hexadecimal value begins in the first piece and ends in the
    // second; a short one sits between other lines.
    QByteArray longBytes;
    for (int i = 0; i < piece / 2 + 1000; ++i)
        longBytes.append(char(i * 7));
    // Lines end at CR LF, LF or CR; the last one at the end of the text.
    QByteArray text = "; before the first section\r\n[Sec]\n Key = v1 \rkey=dup\r\n";
    text += (nbsp + nbsp + "\r\n" + nbsp + "[Other]" + emsp + "\r\n").toUtf8();
    text += "=no name\nno equals sign\r\rKEY2=" + multiLine + "\r\nhex=0aFF\r\nbig=" + longBytes.toHex() +
            "\rčára = " + (QStringLiteral("é") + emsp).toUtf8() + "\r\n\t[sec] \r\nlate=1\r\nkey=third";
    QString wide = QString::fromUtf8(text);
    QByteArray utf16le("\xFF\xFE", 2);
    for (QChar c : std::as_const(wide))
        utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("settings.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(text), text.size());
    file.close();

    // UTF-8 text is read where it is, in memory or from a file; other text
    // is decoded into sections of their own. Each reads the same.
    const struct {
        const char *name;
        QByteArray bytes; // empty: the file
    } reads[] = {
        {"UTF-8 in memory", text},
        {"UTF-8 with a mark", QByteArray("\xEF\xBB\xBF") + text},
        {"UTF-8 file", QByteArray()},
        {"UTF-16 LE", utf16le},
    };
    for (const auto &read : reads) {
        SCOPED_TRACE(read.name);
        TMemIniFile ini;
        TIniEncoding found;
        if (read.bytes.isEmpty()) {
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            ini.Load(&file, found);
            file.close();
        } else {
            ini.LoadBytes(read.bytes, found);
        }
        CheckSectionsReadFromText(ini, longBytes, multiLine);
    }
}

void CheckSectionsReadFromText(TMemIniFile &ini, const QByteArray &longBytes, const QByteArray &multiLine)
{
    const QString nbsp(QChar(0x00A0));
    const QString emsp(QChar(0x2003));
    // Sections named alike are one, under the first name; blank lines go.
    const QStringList expected = {
        QStringLiteral("; before the first section"),
        QStringLiteral("[Sec]"),
        QStringLiteral("Key= v1 "),
        QStringLiteral("key=dup"),
        QStringLiteral("late=1"),
        QStringLiteral("key=third"),
        QString(),
        QStringLiteral("[Other]"),
        QStringLiteral("=no name"),
        QStringLiteral("no equals sign"),
        QStringLiteral("KEY2=") + QString::fromLatin1(multiLine),
        QStringLiteral("hex=0aFF"),
        QStringLiteral("big=") + QString::fromLatin1(longBytes.toHex()),
        QStringLiteral("čára= é") + emsp,
        QString(),
    };

    const auto check = [&](const TMemIniFile &f) {
        EXPECT_EQ(f.ReadString("SEC", "KEY", "-"), QStringLiteral(" v1 ")); // the first of equal keys
        EXPECT_EQ(f.ReadString("sec", "late", "-"), QStringLiteral("1"));
        EXPECT_EQ(f.ReadString("other", "", "-"), QStringLiteral("no name"));
        EXPECT_EQ(f.ReadString("Other", "key2", "-"), QStringLiteral("a\r\nb"));
        EXPECT_EQ(f.ReadString("Other", "ČÁRA", "-"), QStringLiteral(" é") + emsp);
        EXPECT_EQ(f.ReadString("Other", "big", "-").size(), 2 * longBytes.size());
        EXPECT_FALSE(f.ValueExists("Other", "no equals sign"));
        EXPECT_FALSE(f.SectionExists(nbsp + "[Other]"));
        TStringList names;
        f.ReadSections(names);
        EXPECT_EQ(Lines(names), QStringList({"Sec", "Other"}));
        f.ReadSection("sec", names);
        EXPECT_EQ(Lines(names), QStringList({"Key", "key", "late", "key"}));
        f.ReadSectionValues("Sec", names);
        EXPECT_EQ(Lines(names), QStringList({"Key= v1 ", "key=dup", "late=1", "key=third"}));
        QStringList visited;
        f.ForEachValue("OTHER", [&](const QString &k, const QString &v) { visited << k + u'|' + v.left(4); });
        EXPECT_EQ(visited, QStringList({"|no n", "KEY2|a\r\nb", "hex|0aFF", "big|0007", QStringLiteral("čára| é") + emsp}));

        QBuffer small;
        small.open(QIODevice::ReadWrite);
        EXPECT_EQ(f.ReadBinaryStream("Other", "HEX", &small), 2);
        EXPECT_EQ(small.data(), QByteArray("\x0A\xFF", 2));
        QBuffer large;
        large.open(QIODevice::ReadWrite);
        EXPECT_EQ(f.ReadBinaryStream("Other", "big", &large), longBytes.size());
        EXPECT_EQ(large.data(), longBytes);
        for (const char *bad : {"key2", "čára", ""}) {
            QBuffer out;
            out.open(QIODevice::ReadWrite);
            EXPECT_THROW(f.ReadBinaryStream("Other", QString::fromUtf8(bad), &out), EReadError) << bad;
        }
    };
    {
        SCOPED_TRACE("as read");
        EXPECT_EQ(ini.GetStrings(), expected);
        check(ini);
        ExpectWrittenAsItsLines(ini);
    }
    EXPECT_EQ(Reloaded(ini), expected);

    // Writing the same values back (which makes the sections editable)
    // changes nothing; other writes land where they did before.
    ini.WriteString("Sec", "KEY", " v1 ");
    ini.WriteString("Other", "čára", QStringLiteral(" é") + emsp);
    {
        SCOPED_TRACE("after writes");
        EXPECT_EQ(ini.GetStrings(), expected);
        check(ini);
        ExpectWrittenAsItsLines(ini);
    }
    ini.WriteString("sec", "key", "new");
    ini.WriteString("Other", "added", "x");
    ini.DeleteKey("Sec", "late");
    ini.DeleteKey("other", "hex");
    EXPECT_EQ(ini.ReadString("Sec", "key", "-"), QStringLiteral("new"));
    EXPECT_EQ(ini.ReadString("Sec", "late", "-"), QStringLiteral("-"));
    TStringList values;
    ini.ReadSectionValues("Sec", values);
    EXPECT_EQ(Lines(values), QStringList({"Key=new", "key=dup", "key=third"}));
    ini.ReadSection("Other", values);
    EXPECT_EQ(Lines(values), QStringList({"", "KEY2", "big", "čára", "added"}));
}

// A large stored layout is read where it is: while the file read from UTF-8
// bytes lives, it shares them, and no copy of the text is made; text that is
// not UTF-8 is decoded into sections of their own.
TEST(MemIniFile, Utf8TextIsReadWhereItIs)
{
    const QByteArray utf8 = QStringLiteral("[Collection1]\r\nItem0.Caption=Pásmo\r\nItem1.Caption=Cena\r\n").toUtf8();
    QByteArray cp1250 = utf8;
    cp1250.replace("á", "\xE1");
    for (const QByteArray &bytes : {utf8, QByteArray("\xEF\xBB\xBF") + utf8, cp1250}) {
        const bool isUtf8 = bytes != cp1250;
        SCOPED_TRACE(isUtf8 ? "UTF-8" : "code page 1250");
        QByteArray held = bytes;
        held.detach();
        {
            TMemIniFile ini;
            TIniEncoding found;
            ini.LoadBytes(held, found);
            EXPECT_EQ(held.isDetached(), !isUtf8);
            EXPECT_EQ(ini.ReadString("collection1", "item0.caption", "-"), QStringLiteral("Pásmo"));
            // A write makes the section its own; the text stays as it was.
            ini.WriteString("Collection1", "Item1.Caption", "x");
            EXPECT_EQ(ini.ReadString("Collection1", "Item1.Caption", "-"), QStringLiteral("x"));
            EXPECT_EQ(held, bytes);
        }
        EXPECT_TRUE(held.isDetached());
    }
}

namespace {

// What a settings file answers, the slow way: sections of (name, value)
// lines, searched one by one, names compared case-folded. A name that starts
// with ';' is a comment line, which answers nothing.
struct TModelIni {
    struct Section {
        QString Name;
        QList<std::pair<QString, QString>> Keys;
    };
    QList<Section> Sections;

    // QString's case mappings make a lone surrogate a replacement
    // character: a name is cased a character at a time (the names hold no
    // surrogate pair).
    static QString Cased(const QString &name, char32_t (*map)(char32_t))
    {
        QString out;
        for (const QChar c : name)
            out += c.isSurrogate() ? c : QChar(char16_t(map(c.unicode())));
        return out;
    }
    static QString Cased(const QString &name, bool upper)
    {
        if (upper)
            return Cased(name, [](char32_t c) { return QChar::toUpper(c); });
        return Cased(name, [](char32_t c) { return QChar::toLower(c); });
    }
    static bool Same(const QString &a, const QString &b)
    {
        const auto fold = [](char32_t c) { return QChar::toCaseFolded(c); };
        return Cased(a, fold) == Cased(b, fold);
    }
    Section *Find(const QString &name)
    {
        for (Section &s : Sections)
            if (Same(s.Name, name))
                return &s;
        return nullptr;
    }
    int Key(const Section &s, const QString &ident) const
    {
        for (int i = 0; i < s.Keys.size(); ++i)
            if (!s.Keys[i].first.startsWith(u';') && Same(s.Keys[i].first, ident))
                return i;
        return -1;
    }
    void Write(const QString &section, const QString &ident, const QString &value)
    {
        Section *s = Find(section);
        if (!s) {
            Sections.append(Section{section, {}});
            s = &Sections.last();
        }
        const int i = Key(*s, ident);
        if (i >= 0)
            s->Keys[i].second = value;
        else
            s->Keys.append({ident, value});
    }
    QString Read(const QString &section, const QString &ident)
    {
        Section *s = Find(section);
        const int i = s ? Key(*s, ident) : -1;
        return i >= 0 ? s->Keys[i].second : QStringLiteral("-");
    }
    // The Name=Value lines of a section as ReadSectionValues gives them.
    QStringList Values(const QString &section)
    {
        QStringList lines;
        if (Section *s = Find(section))
            for (const auto &[name, value] : s->Keys)
                if (!name.startsWith(u';'))
                    lines << name + u'=' + value;
        return lines;
    }
    // A value as its line holds it: one with a line break is encoded.
    static QString Stored(const QString &value)
    {
        if (!value.contains(u'\r') && !value.contains(u'\n'))
            return value;
        return QStringLiteral("jxstg101#") + QString::fromLatin1(value.toUtf8().toBase64());
    }
    QStringList Text() const
    {
        QStringList lines;
        for (const Section &s : Sections) {
            lines << u'[' + s.Name + u']';
            for (const auto &[name, value] : s.Keys)
                lines << (name.startsWith(u';') ? name : name + u'=' + Stored(value));
            lines << QString();
        }
        return lines;
    }
    // The same content as a text in which the later lines of some sections
    // come again under their name in another case, after all others.
    QStringList SplitText(QRandomGenerator &random) const
    {
        QStringList lines, later;
        for (const Section &s : Sections) {
            lines << u'[' + s.Name + u']';
            const int split = random.bounded(3) == 0 ? int(random.bounded(s.Keys.size() + 1)) : int(s.Keys.size());
            if (split < s.Keys.size())
                later << u'[' + Cased(s.Name, true) + u']';
            for (int i = 0; i < s.Keys.size(); ++i) {
                const auto &[name, value] = s.Keys[i];
                (i < split ? lines : later) << (name.startsWith(u';') ? name : name + u'=' + Stored(value));
            }
        }
        return lines + later;
    }
};

// Where two texts part, for a failure's message.
std::string FirstDifference(const QStringList &a, const QStringList &b)
{
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    const auto at = [i](const QStringList &l) { return i < l.size() ? l[i] : QStringLiteral("(end)"); };
    return QStringLiteral("line %1 of %2/%3: \"%4\" / \"%5\"")
        .arg(i).arg(a.size()).arg(b.size()).arg(at(a), at(b))
        .toStdString();
}

// The hexadecimal digits of a value as bytes, or false when ReadBinaryStream
// refuses it.
bool HexBytes(const QString &value, qint64 maxBytes, QByteArray &bytes)
{
    if (value.size() % 2 != 0 || (maxBytes >= 0 && value.size() / 2 > maxBytes))
        return false;
    for (const QChar c : value)
        if (c.unicode() > 0x7F || !isxdigit(c.unicode()))
            return false;
    bytes = QByteArray::fromHex(value.toLatin1());
    return true;
}

} // namespace

// Many sections and keys, some named alike in other cases (and with Czech
// letters, or a lone surrogate, which UTF-8 cannot hold), read from text
// whose sections come again further on, then written (as text and as
// streams), deleted, renamed and erased in a mixed order, and now and then
// written out in an encoding and read back: every read, of a value, a stream
// or a whole section, and the whole text answer as the slow model does,
// whichever section a change lands in (one before others shifts where they
// start) and whichever form its lines are held in.
TEST(MemIniFile, ManySectionsAndKeysAnswerThroughWrites)
{
    TModelIni model;
    QRandomGenerator random(20260101);
    const QChar lone(0xD800);
    const auto sectionName = [&](int i) {
        if (i % 17 == 5)
            return QStringLiteral("Lichá") + lone + QString::number(i);
        return (i % 3 == 0 ? QStringLiteral("Čára%1") : QStringLiteral("Sekce%1")).arg(i);
    };
    const auto keyName = [&](int i) {
        if (i % 9 == 5)
            return QStringLiteral("klíč") + lone + QString::number(i);
        return (i % 4 == 0 ? QStringLiteral("Šířka%1") : QStringLiteral("key%1")).arg(i);
    };
    const auto otherCase = [&](const QString &name) { return TModelIni::Cased(name, random.bounded(2)); };
    // The text: 300 sections of up to 12 keys, some behind many comment
    // lines; a third of the sections come again at the end with more keys
    // (and a key again, which is shadowed).
    QByteArray text;
    for (int round = 0; round < 2; ++round) {
        for (int s = 0; s < 300; ++s) {
            if (round == 1 && s % 3 != 1)
                continue;
            if (s % 17 == 5)
                continue; // UTF-8 cannot hold its name
            const QString name = sectionName(s);
            text += ('[' + (round ? otherCase(name) : name) + "]\r\n").toUtf8();
            TModelIni::Section *m = model.Find(name);
            if (!m) {
                model.Sections.append(TModelIni::Section{name, {}});
                m = &model.Sections.last();
            }
            for (int k = 0; k < int(random.bounded(12)); ++k) {
                if (random.bounded(4) == 0) {
                    for (int c = int(random.bounded(1, 40)); c > 0; --c) {
                        text += ";poznámka\r\n";
                        m->Keys.append({QStringLiteral(";poznámka"), QString()});
                    }
                }
                QString key = keyName(round * 20 + k);
                if (key.contains(lone))
                    key = QStringLiteral("key%1").arg(round * 20 + k);
                const QString value = QStringLiteral("hodnota %1/%2").arg(s).arg(k);
                text += (key + u'=' + value + QStringLiteral("\r\n")).toUtf8();
                m->Keys.append({key, value}); // equal keys: the first answers
            }
        }
    }
    TMemIniFile ini;
    TIniEncoding found;
    ini.LoadBytes(text, found);
    ASSERT_EQ(ini.GetStrings(), model.Text());

    const auto valueFor = [&](int step) {
        switch (random.bounded(5)) {
        case 0:
            return QStringLiteral("řádek %1\r\na další").arg(step);
        case 1:
            return QStringLiteral("lichá %1 ").arg(step) + lone;
        case 2:
            return QString::fromLatin1(QByteArray::number(step * 7919, 16).toUpper().rightJustified(6, '0'));
        default:
            return QStringLiteral("nová %1").arg(step);
        }
    };
    for (int step = 0; step < 6000; ++step) {
        const QString section = sectionName(int(random.bounded(320)));
        const QString key = keyName(int(random.bounded(40)));
        switch (random.bounded(20)) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4: {
            // a new section or key takes the name as given, one there keeps its own
            const QString value = valueFor(step);
            const QString givenSection = otherCase(section);
            const QString givenKey = otherCase(key);
            ini.WriteString(givenSection, givenKey, value);
            model.Write(givenSection, givenKey, value);
            break;
        }
        case 5: {
            QByteArray bytes;
            for (int i = int(random.bounded(6)); i > 0; --i)
                bytes.append(char(random.bounded(256)));
            QBuffer stream(&bytes);
            stream.open(QIODevice::ReadOnly);
            const QString givenSection = otherCase(section);
            const QString givenKey = otherCase(key);
            ini.WriteBinaryStream(givenSection, givenKey, &stream);
            model.Write(givenSection, givenKey, QString::fromLatin1(bytes.toHex().toUpper()));
            break;
        }
        case 6: {
            ini.DeleteKey(section, otherCase(key));
            if (TModelIni::Section *s = model.Find(section); s && model.Key(*s, key) >= 0)
                s->Keys.removeAt(model.Key(*s, key));
            break;
        }
        case 7: {
            // to a new name, or to one that may be there already (the first of them answers)
            const QString renamed = random.bounded(2) ? key + QStringLiteral("x") : keyName(int(random.bounded(40)));
            ini.RenameKey(otherCase(section), key, renamed);
            if (TModelIni::Section *s = model.Find(section); s && model.Key(*s, key) >= 0)
                s->Keys[model.Key(*s, key)].first = renamed;
            break;
        }
        case 8:
            if (random.bounded(8) == 0) {
                ini.EraseSection(otherCase(section));
                for (int i = 0; i < model.Sections.size(); ++i)
                    if (TModelIni::Same(model.Sections[i].Name, section))
                        model.Sections.removeAt(i--);
            }
            break;
        case 9: {
            const QString given = otherCase(section);
            EXPECT_EQ(ini.SectionExists(given), model.Find(section) != nullptr) << section.toStdString();
            TStringList list;
            ini.ReadSectionValues(given, list);
            const QStringList values = model.Values(section);
            EXPECT_EQ(Lines(list), values) << section.toStdString();
            ini.ReadSection(given, list);
            QStringList names;
            for (const QString &line : values)
                names << line.left(line.indexOf(u'='));
            EXPECT_EQ(Lines(list), names) << section.toStdString();
            QStringList visited;
            ini.ForEachValue(given, [&](const QString &k, const QString &v) { visited << k + u'=' + v; });
            EXPECT_EQ(visited, values) << section.toStdString();
            break;
        }
        case 10: {
            const qint64 maxBytes = random.bounded(2) ? -1 : qint64(random.bounded(4));
            const QString value = model.Read(section, key);
            QBuffer out;
            out.open(QIODevice::ReadWrite);
            QByteArray bytes;
            if (value == QStringLiteral("-")) {
                EXPECT_EQ(ini.ReadBinaryStream(section, otherCase(key), &out, maxBytes), 0);
            } else if (HexBytes(value, maxBytes, bytes)) {
                EXPECT_EQ(ini.ReadBinaryStream(section, otherCase(key), &out, maxBytes), bytes.size());
                EXPECT_EQ(out.data(), bytes);
            } else {
                EXPECT_THROW(ini.ReadBinaryStream(section, otherCase(key), &out, maxBytes), EReadError)
                    << value.toStdString();
                EXPECT_TRUE(out.data().isEmpty());
            }
            break;
        }
        case 11:
            if (random.bounded(10) == 0) {
                // written out and read back, with comments added (a key's
                // line moves) and sections split and merged again; text
                // holding a lone surrogate goes out as UTF-16 (any other
                // encoding would lose it)
                for (TModelIni::Section &s : model.Sections)
                    if (random.bounded(3) == 0)
                        s.Keys.insert(random.bounded(s.Keys.size() + 1), {QStringLiteral(";přidaná"), QString()});
                const QStringList lines = model.SplitText(random);
                const bool odd = !QStringView(lines.join(u'\n')).isValidUtf16();
                const TIniEncoding encodings[] = {TIniEncoding::Utf16LE, TIniEncoding::Utf16BE, TIniEncoding::Utf8,
                                                  TIniEncoding::Utf8Bom, TIniEncoding::Cp1250};
                TIniEncoding encoding = encodings[random.bounded(odd ? 2 : 5)];
                QByteArray bytes = TMemIniFile::EncodeText(lines, encoding);
                if (random.bounded(2)) {
                    ini.LoadBytes(bytes, found);
                } else {
                    QBuffer in(&bytes);
                    in.open(QIODevice::ReadOnly);
                    ini.Load(&in, found);
                }
                EXPECT_EQ(found, encoding);
                ASSERT_EQ(ini.GetStrings(), model.Text())
                    << "step " << step << " " << FirstDifference(ini.GetStrings(), model.Text());
            }
            break;
        default: {
            const QString value = model.Read(section, key);
            EXPECT_EQ(ini.ReadString(otherCase(section), otherCase(key), QStringLiteral("-")), value)
                << section.toStdString() << " " << key.toStdString();
            EXPECT_EQ(ini.ValueExists(section, key), value != QStringLiteral("-"));
            EXPECT_EQ(ini.ReadShortString(section, key, QStringLiteral("-"), 12),
                      value.size() <= 12 ? value : QStringLiteral("-"));
            break;
        }
        }
        if (step % 500 == 0) {
            ASSERT_EQ(ini.GetStrings(), model.Text())
                << "step " << step << " " << FirstDifference(ini.GetStrings(), model.Text());
        }
    }
    EXPECT_EQ(ini.GetStrings(), model.Text());
    EXPECT_EQ(Reloaded(ini), model.Text());
    ExpectWrittenAsItsLines(ini);
}

// A key is found by its line in the section, and a section may hold far more
// lines than keys: comments, blank lines and the places of deleted keys.
TEST(MemIniFile, KeysBehindManyOtherLinesAreFound)
{
    QByteArray text = "[S]\r\n";
    for (int i = 0; i < 200; ++i)
        text += i % 2 ? ";poznámka\r\n" : "\r\n";
    text += "a=1\r\nb=2\r\n";
    TMemIniFile ini;
    TIniEncoding found;
    ini.LoadBytes(text, found);
    EXPECT_EQ(ini.ReadString("S", "a", "-"), "1");
    EXPECT_EQ(ini.ReadString("s", "B", "-"), "2");
    EXPECT_FALSE(ini.ValueExists("S", "c"));
    ini.WriteString("S", "c", "3");
    EXPECT_EQ(ini.ReadString("S", "c", "-"), "3");

    // keys written and deleted leave their places behind
    TMemIniFile written;
    for (int i = 0; i < 300; ++i)
        written.WriteString("S", QStringLiteral("k%1").arg(i), QString::number(i));
    for (int i = 0; i < 299; ++i)
        written.DeleteKey("S", QStringLiteral("k%1").arg(i));
    EXPECT_EQ(written.ReadString("S", "k299", "-"), "299");
    for (int i = 0; i < 40; ++i)
        written.WriteString("S", QStringLiteral("n%1").arg(i), QString::number(i));
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(written.ReadString("S", QStringLiteral("n%1").arg(i), "-"), QString::number(i)) << i;
    EXPECT_EQ(written.ReadString("S", "k0", "-"), "-");
    // the header, k299, the new keys and the blank line after the section
    EXPECT_EQ(written.GetStrings().size(), 1 + 1 + 40 + 1) << written.GetStrings().join(u'|').toStdString();
}

// A key the program writes keeps its name as given, white space around it
// included (as one read from text keeps it as read, trimmed): that name reads
// it, replaces it, renames and deletes it, in a line of UTF-8 and in one of
// text alike.
TEST(MemIniFile, WrittenKeysAnswerToTheirNameAsGiven)
{
    const QString lone(QChar(0xD800));
    for (const QString &value : {QStringLiteral("hodnota"), QStringLiteral("lichá ") + lone}) {
        SCOPED_TRACE(value.toStdString());
        TMemIniFile ini;
        ini.SetStrings({"[S]", "  a = 1", "b=2"});
        ini.WriteString("S", " k ", "1");
        ini.WriteString("S", " k ", value);
        ini.WriteString("s", "A", value);
        EXPECT_EQ(ini.ReadString("S", " k ", "-"), value);
        EXPECT_TRUE(ini.ValueExists("S", " K "));
        EXPECT_EQ(ini.GetStrings(), QStringList({"[S]", "a=" + value, "b=2", " k =" + value, ""}));
        TStringList names;
        ini.ReadSection("S", names);
        EXPECT_EQ(Lines(names), QStringList({"a", "b", " k "}));

        ini.RenameKey("S", " k ", "\tn ");
        EXPECT_EQ(ini.ReadString("S", "\tn ", "-"), value);
        ini.WriteString("S", "\tn ", "3");
        EXPECT_EQ(ini.GetStrings(), QStringList({"[S]", "a=" + value, "b=2", "\tn =3", ""}));
        ini.DeleteKey("S", "\tn ");
        EXPECT_FALSE(ini.ValueExists("S", "\tn "));
        EXPECT_EQ(ini.GetStrings(), QStringList({"[S]", "a=" + value, "b=2", ""}));
    }
}

// A name given with '=' in it ends there in the line written: that line is
// one more key of the name before the '=', which the first such key shadows,
// however many lines are added after it (as when the text is read back).
TEST(MemIniFile, AKeyAddedUnderANameAlreadyThereIsShadowed)
{
    TMemIniFile ini;
    ini.WriteString("S", "a", "first");
    for (int i = 0; i < 40; ++i) {
        ini.WriteString("S", "a=b", QString::number(i));
        ini.WriteString("S", QStringLiteral("g%1").arg(i), "x");
        ASSERT_EQ(ini.ReadString("S", "A", "-"), "first") << i;
    }
    ini.DeleteKey("S", "a");
    EXPECT_EQ(ini.ReadString("S", "a", "-"), "b=0");
}
