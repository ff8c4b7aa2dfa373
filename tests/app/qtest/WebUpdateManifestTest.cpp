// Signed update sets: what the manifest must say before anything is written.

#include "UpdateTestServer.h"

#include "OsCrypto.h"
#include "jxClassesIniFile.h"
#include "jxUtilsHttp.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <functional>

namespace {

using TMakeSet = std::function<std::vector<TServedFile>()>;

// The rename happens before SignedSet, so manifest, digests and signature all agree with the new
// name and only the rule about names is left to refuse the set. AIndex must be 0 to 2, as
// StandardFiles gives three files and the index is not checked.
std::vector<TServedFile> WithName(int AIndex, const QString &AName)
{
    std::vector<TServedFile> files = StandardFiles();
    files[AIndex].Name = AName;
    return SignedSet(files);
}

// The standard set with its manifest replaced by ATex, signed.
std::vector<TServedFile> WithManifestText(const QByteArray &AText)
{
    // SignedSet puts the manifest at position 3 and its signature at position 4, behind the three
    // standard files. The signature is made again over AText, so a refusal has to come from what
    // the text says and not from a stale signature.
    std::vector<TServedFile> files = SignedSet(StandardFiles());
    files[3].Data = AText;
    files[4].Data = OsEd25519Sign(TestKey().PrivateKeyPem, AText);
    return files;
}

QByteArray StandardManifestText()
{
    return ManifestOf(StandardFiles(), TestOfferedVersion).ToText();
}

} // namespace

// QFETCH carries the set maker through the meta-type system, which needs this declaration. It has
// to stand at global scope, outside the namespace above.
Q_DECLARE_METATYPE(TMakeSet)

class WebUpdateManifest : public QObject {
    Q_OBJECT

private slots:
    void standardSetPasses()
    {
        QString reason;
        const TUpdateFileItems items = AsFileItems(SignedSet(StandardFiles()));
        QVERIFY2(TdtmWebUpdate::VerifyUpdateSet(items, TestOfferedVersion, TestProgramName, TestKey().PublicKeyHex(),
                                                &reason),
                 qPrintable(reason));
        // The key may be written in capitals.
        QVERIFY(TdtmWebUpdate::VerifyUpdateSet(items, TestOfferedVersion, TestProgramName,
                                               TestKey().PublicKeyHex().toUpper()));
        // Another program name is not in the set.
        QVERIFY(!TdtmWebUpdate::VerifyUpdateSet(items, TestOfferedVersion, QStringLiteral("bdsotex"),
                                                TestKey().PublicKeyHex()));
    }

    void refusals_data()
    {
        // The column holds a function and not a finished set, so each set is built when its row
        // runs.
        QTest::addColumn<TMakeSet>("makeSet");
        QTest::addColumn<QString>("publicKey");
        const QString key = TestKey().PublicKeyHex();
        // The parameter type turns each lambda into a TMakeSet. Streaming a bare lambda into the
        // row would not match the type declared for the column.
        auto row = [&](const char *name, TMakeSet make, const QString &publicKey) {
            QTest::newRow(name) << make << publicKey;
        };
        row("a byte changed after signing, its md5 updated",
            [] {
                // The change keeps the length and comes after signing, so the size and the md5
                // still fit. What no longer fits is the digest in the signed manifest.
                std::vector<TServedFile> files = SignedSet(StandardFiles());
                files[1].Data[3] = 'X'; // the server's md5 attribute follows the data
                return files;
            },
            key);
        row("the program missing",
            [] {
                // The program is taken out before signing, so the manifest is consistent in itself
                // and lists two files. The refusal rests on TestProgramName not being among them.
                std::vector<TServedFile> files = StandardFiles();
                files.erase(files.begin());
                return SignedSet(files);
            },
            key);
        row("signed by another key",
            [] { return SignedSet(StandardFiles(), TestOfferedVersion, OsEd25519Generate().PrivateKeyPem); }, key);
        row("a signature of 63 bytes",
            [] {
                // An Ed25519 signature has 64 bytes; cutting the last one leaves 63 while the
                // files and the manifest stay as signed.
                std::vector<TServedFile> files = SignedSet(StandardFiles());
                files[4].Data.chop(1);
                return files;
            },
            key);
        row("an extra file",
            [] {
                std::vector<TServedFile> files = SignedSet(StandardFiles());
                // Added after signing, so the manifest does not list it. The literal is split
                // because a hex escape runs on through every hex digit, and the E of ELF would be
                // read as part of it.
                files.push_back({QStringLiteral("extra.so"), QStringLiteral("2026-12-15 16:19:15"), "\x7f" "ELF",
                                 std::nullopt, std::nullopt});
                return files;
            },
            key);
        row("a listed file missing",
            [] {
                // Unlike the row with the missing program, the file goes after signing: the
                // manifest still lists it but the set no longer holds it.
                std::vector<TServedFile> files = SignedSet(StandardFiles());
                files.erase(files.begin() + 1);
                return files;
            },
            key);
        // The manifest is properly signed, but its version is not the TestOfferedVersion that
        // refusals() asks for.
        row("another manifest version", [] { return SignedSet(StandardFiles(), QStringLiteral("4.1.0.8")); }, key);
        row("name ../evil", [] { return WithName(1, QStringLiteral("../evil")); }, key);
        row("name a/b", [] { return WithName(1, QStringLiteral("a/b")); }, key);
        row("name .", [] { return WithName(1, QStringLiteral(".")); }, key);
        row("empty name", [] { return WithName(1, QString()); }, key);
        // On a file system that ignores case, two such names would be one and the same file.
        row("names differing only in case", [] { return WithName(2, QStringLiteral("BDSOTEX-SIDE.dat")); }, key);
        row("a malformed line",
            [] {
                QByteArray text = StandardManifestText();
                text.replace("\n", "\n\n"); // an empty line between the entries
                return WithManifestText(text);
            },
            key);
        row("upper-case digest",
            [] {
                QByteArray text = StandardManifestText();
                const qsizetype line = text.indexOf('\n', text.indexOf("version")) + 1;
                for (qsizetype i = line; i < line + 64; ++i)
                    text[i] = char(QChar::toUpper(uint(text[i])));
                return WithManifestText(text);
            },
            key);
        row("no final line feed", [] { return WithManifestText(StandardManifestText().chopped(1)); }, key);
        // In this row and the next the set itself is good; only the key is unusable. A key is 64
        // hex digits, so left(63) is one short.
        row("no public key", [] { return SignedSet(StandardFiles()); }, QString());
        row("a public key of 63 digits", [] { return SignedSet(StandardFiles()); }, key.left(63));
    }

    // Each refused set leaves no folder and starts nothing, through the whole road.
    void refusals()
    {
        QFETCH(TMakeSet, makeSet);
        QFETCH(QString, publicKey);
        // Made once and used for both halves of the test, so the direct check and the served
        // update see the same bytes, even where the row generates a new key.
        const std::vector<TServedFile> files = makeSet();
        QString reason;
        QVERIFY(!TdtmWebUpdate::VerifyUpdateSet(AsFileItems(files), TestOfferedVersion, TestProgramName, publicKey,
                                                &reason));
        QVERIFY(!reason.isEmpty());

        // The second half serves the same set to a real module, which has to come to the same
        // refusal by itself.
        TUpdateTestFixture f;
        TUpdateServerConfig config;
        config.Files = files;
        f.Serve(config);
        TWebUpdateSettings settings = f.Settings();
        settings.PublicKey = publicKey;
        TdtmWebUpdate module(nullptr, settings);
        QVERIFY(WaitForUpdateThread(module));
        // The text carries the version and date of the offered update. If those change, it has to
        // change too, or this check could no longer fail.
        QVERIFY(!f.Recorder->Events.contains(QStringLiteral("ready 4.1.0.7 2026-12-15 16:19:15")));
        QVERIFY(!module.HasInstallableUpdate(0));
        // Called although nothing is installable, to show that even a direct request writes no
        // temporary files and launches nothing.
        module.DoUpdate(true, f.Dir.path() + QStringLiteral("/doc.bdk"));
        QVERIFY(f.TempEntries().isEmpty());
        QVERIFY(f.Launcher->Calls.empty());
        QVERIFY2(f.Violations().isEmpty(), qPrintable(f.Violations().join(u'\n')));
    }

    // The section "Update" of the settings file overrides the address and the
    // client's keys, never the key that signs sets; a hand-edited bad value
    // leaves the updater off.
    void settingsFileOverrides_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        const QString key(32, u'K'), shake(32, u'h');
        const QString keys = QStringLiteral("ClientKey=%1\nHandshake=%2\n").arg(key, shake);
        QTest::newRow("none") << QString() << QStringLiteral("https://build.example") << true;
        // The blanks around the address are meant: the expected value has none, so reading must
        // trim them. Both keys have 32 characters, the length that passes IsValid here.
        QTest::newRow("address and keys")
            << QStringLiteral("BaseAddress= https://updates.example:8443/bd4 \n") + keys
            << QStringLiteral("https://updates.example:8443/bd4") << true;
        // The value has the full 64 digits, so it is not passed over merely for its length. The
        // test compares PublicKey with the test key in every row.
        QTest::newRow("signing key ignored")
            << QStringLiteral("PublicKey=%1\n").arg(QString(64, u'0')) << QStringLiteral("https://build.example") << true;
        QTest::newRow("short client key") << QStringLiteral("ClientKey=abc\n") << QStringLiteral("https://build.example")
                                          << false;
        // A bad address is taken over as written and not replaced by the default; it is IsValid
        // that turns it down.
        QTest::newRow("not a web address") << QStringLiteral("BaseAddress=file:///etc\n") << QStringLiteral("file:///etc")
                                           << false;
        // A key that is present but empty still overrides the default, unlike the row "none",
        // where the key is absent and the default stays.
        QTest::newRow("empty address") << QStringLiteral("BaseAddress=\n") << QString() << false;
    }
    void settingsFileOverrides()
    {
        QFETCH(QString, section);
        QFETCH(QString, address);
        QFETCH(bool, valid);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("bdSotex.ini"));
        {
            // The inner block closes the file, and so flushes it, before LoadFromFile reads it.
            // The section "Other" holds a BaseAddress of its own to show that only "Update"
            // counts.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write((QStringLiteral("[Other]\nBaseAddress=http://elsewhere\n[Update]\n") + section).toUtf8());
        }
        TJxMemIniFile ini;
        ini.LoadFromFile(file);

        // These defaults are valid as they stand, so a row that ends up invalid owes it to its own
        // lines in the file.
        TWebUpdateSettings settings;
        settings.BaseAddress = QStringLiteral("https://build.example");
        settings.ClientKey = QString(32, u'c');
        settings.Handshake = QString(32, u's');
        settings.PublicKey = TestKey().PublicKeyHex();
        settings.ReadIniFile(ini);
        QCOMPARE(settings.BaseAddress, address);
        QCOMPARE(settings.PublicKey, TestKey().PublicKeyHex());
        QCOMPARE(settings.IsValid(), valid);
    }

    // The maker's aid signs a folder, and checks it as the program does.
    void bdktoolSignAndVerify()
    {
        QTemporaryDir dir;
        const QString set = dir.path() + QStringLiteral("/set");
        QVERIFY(QDir().mkpath(set));
        for (const TServedFile &f : StandardFiles()) {
            QFile out(set + QLatin1Char('/') + f.Name);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(f.Data);
        }
        const QString key = dir.path() + QStringLiteral("/key.pem");
        QFile keyFile(key);
        QVERIFY(keyFile.open(QIODevice::WriteOnly));
        keyFile.write(TestKey().PrivateKeyPem);
        // Closed here so that the key is on disk before the tool, a separate process, opens it.
        keyFile.close();
        // Gives the exit code of "update" with the arguments, or -1 if the tool does not finish
        // within five minutes, which cannot be confused with the expected 0, 1 and 2. On -1, out
        // keeps its earlier text.
        auto run = [](const QStringList &args, QString &out) {
            QProcess tool;
            tool.start(QStringLiteral(BDK_TOOL), QStringList{"update"} + args);
            if (!tool.waitForFinished(300000))
                return -1;
            out = QString::fromUtf8(tool.readAllStandardOutput());
            return tool.exitCode();
        };
        QString out;
        QCOMPARE(run({"sign", "--key", key, "--version", TestOfferedVersion, set}, out), 0);
        QCOMPARE(out, TestKey().PublicKeyHex() + QLatin1Char('\n'));
        QFile manifest(set + QStringLiteral("/bdsotex-update.manifest"));
        QVERIFY(manifest.open(QIODevice::ReadOnly));
        TUpdateManifest parsed;
        QVERIFY(TUpdateManifest::Parse(manifest.readAll(), parsed));
        // Only the three standard files are listed; the manifest has no entry for itself or for
        // its signature.
        QCOMPARE(parsed.Entries.size(), size_t(3));

        const QStringList verify{"verify", "--pubkey", TestKey().PublicKeyHex(), "--version", TestOfferedVersion,
                                 "--program", TestProgramName, set};
        QCOMPARE(run(verify, out), 0);
        QCOMPARE(out, QStringLiteral("ok\n"));
        // One byte more after signing changes both size and digest, so the same command that just
        // passed must now end with 1.
        QFile side(set + QStringLiteral("/bdsotex-side.dat"));
        QVERIFY(side.open(QIODevice::Append));
        side.write("!");
        side.close();
        QCOMPARE(run(verify, out), 1);
        QVERIFY2(out.startsWith(QLatin1String("refused: ")), qPrintable(out));
        // Without the version and the program name the call is incomplete. It ends with 2, which
        // keeps wrong usage apart from a refused set.
        QCOMPARE(run({"verify", "--pubkey", TestKey().PublicKeyHex(), set}, out), 2);
    }

    void manifestForm_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        // An entry is digest, size and name, parted by single blanks. The rows only test the form
        // of the text; no file "x" is needed.
        const QByteArray sha = SHA256Hex("x").toLatin1();
        const QByteArray head = "bdsotex-update 1\nversion 4.1.0.7\n";
        QTest::newRow("one file") << head + sha + " 1 x\n" << true;
        // The name is everything after the second blank, so further blanks belong to it, even two
        // in a row.
        QTest::newRow("a name with blanks") << head + sha + " 1 a b  c\n" << true;
        QTest::newRow("a UTF-8 name") << head + sha + " 1 ž.txt\n" << true;
        // An empty list is good form. It is VerifyUpdateSet that refuses a set without the
        // program.
        QTest::newRow("no files") << head << true;
        QTest::newRow("CR LF") << QByteArray(head).replace("\n", "\r\n") + sha + " 1 x\r\n" << false;
        QTest::newRow("another header") << "bdsotex-update 2\nversion 4.1.0.7\n" + sha + " 1 x\n" << false;
        QTest::newRow("no version") << "bdsotex-update 1\nversion \n" + sha + " 1 x\n" << false;
        QTest::newRow("size with a sign") << head + sha + " +1 x\n" << false;
        // 268435457 is 256 * 1024 * 1024 + 1, one byte over 256 MiB.
        QTest::newRow("size over the cap") << head + sha + " 268435457 x\n" << false;
        QTest::newRow("two blanks after the digest") << head + sha + "  1 x\n" << false;
        QTest::newRow("short digest") << head + sha.left(63) + " 1 x\n" << false;
        QTest::newRow("no name") << head + sha + " 1 \n" << false;
        QTest::newRow("the manifest listed") << head + sha + " 1 bdsotex-update.manifest\n" << false;
        // The byte 0xff occurs nowhere in valid UTF-8.
        QTest::newRow("not UTF-8") << head + sha + " 1 \xff\n" << false;
    }

    void manifestForm()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        TUpdateManifest manifest;
        QCOMPARE(TUpdateManifest::Parse(text, manifest), valid);
        if (valid) {
            // Parsing and writing must give back the very same bytes, since the signature covers
            // the text byte for byte.
            QCOMPARE(manifest.ToText(), text);
            QCOMPARE(manifest.Version, QStringLiteral("4.1.0.7"));
        } else {
            // After a failed Parse the result holds nothing, even where the version line was read
            // well before the bad entry.
            QVERIFY(manifest.Entries.empty() && manifest.Version.isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(WebUpdateManifest)
#include "WebUpdateManifestTest.moc"
