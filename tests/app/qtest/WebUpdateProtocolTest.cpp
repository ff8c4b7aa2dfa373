// The update protocol and thread, against the test server on 127.0.0.1.

#include "UpdateTestServer.h"

#include "OsCrypto.h"
#include "jxUtils.h"
#include "jxUtilsHttp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <functional>

namespace {

using TSetup = std::function<void(TUpdateServerConfig &, TWebUpdateSettings &)>;

// Texts as f.Recorder keeps them: the event, the version and, for "found" and "ready", the date
// the server offered. "failed" carries no date. They hold only for a configuration that leaves the
// offered version and date at their defaults.
const QString SFound = QStringLiteral("found 4.1.0.7 2026-12-15 16:19:15");
const QString SReady = QStringLiteral("ready 4.1.0.7 2026-12-15 16:19:15");
const QString SFailed = QStringLiteral("failed 4.1.0.7");

// The chunk requests of the standard set in 400-byte chunks.
QStringList StandardChunkRequests()
{
    // The client asks for the files one after another, and for each at offsets that grow by the
    // data received. bdsotex-fake needs 0, 400 and 800, so it is longer than 800 and at most 1200
    // bytes; the other three fit into one chunk each. A change to the sizes of the standard files
    // changes this list.
    return {"get_update_file bdsotex-fake 0",     "get_update_file bdsotex-fake 400",
            "get_update_file bdsotex-fake 800",   "get_update_file bdsotex-side.dat 0",
            "get_update_file bdsotex-update.manifest 0", "get_update_file bdsotex-update.manifest.sig 0"};
}

// Runs the module once against the fixture's servers, as ASetup arranges;
// nullptr when the thread does not end.
std::unique_ptr<TdtmWebUpdate> RunOnce(TUpdateTestFixture &f, const TSetup &ASetup, TUpdateServerConfig &AConfig)
{
    // ASetup may change both the server's answers and the client's settings, so it has to run
    // before Serve and before the module is built from the settings. AConfig stays with the
    // caller, which can look afterwards at what the setup chose.
    TWebUpdateSettings settings = f.Settings();
    ASetup(AConfig, settings);
    f.Serve(AConfig);
    auto module = std::make_unique<TdtmWebUpdate>(nullptr, settings);
    // A null result makes the caller's QVERIFY(module) fail, so a hanging thread is reported there
    // and not as a wrong event list.
    if (!WaitForUpdateThread(*module))
        return nullptr;
    return module;
}

// Nothing to install: DoUpdate writes and starts nothing; the server saw no fault.
void CheckNothingToInstall(TUpdateTestFixture &f, TdtmWebUpdate &module)
{
    // DoUpdate is called although nothing is installable, to show that it then has no effect. A
    // failed QVERIFY returns from this helper only, so the calling test goes on after it.
    QVERIFY(!module.HasInstallableUpdate(0));
    module.DoUpdate(true, QString());
    QVERIFY(f.Launcher->Calls.empty());
    QVERIFY(f.TempEntries().isEmpty());
    QVERIFY2(f.Violations().isEmpty(), qPrintable(f.Violations().join(u'\n')));
}

// A file that cannot be opened reads as empty, so a missing file shows up as a difference from the
// data expected.
QByteArray ReadFile(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Lets a setup function travel through addColumn and QFETCH, which store their values as
// QVariant-like data by type. The macro has to stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(TSetup)

class WebUpdateProtocol : public QObject {
    Q_OBJECT

private slots:
    // The chunk data come once in a CDATA section and once as escaped text; both must give the
    // same bytes. The enum goes through the table as an int, which needs no metatype of its own.
    void happyPath_data()
    {
        QTest::addColumn<int>("form");
        QTest::newRow("cdata") << int(TUpdateServerConfig::Cdata);
        QTest::newRow("escaped") << int(TUpdateServerConfig::Escaped);
    }

    void happyPath()
    {
        QFETCH(int, form);
        TUpdateTestFixture f;
        TUpdateServerConfig config;
        config.ChunkForm = TUpdateServerConfig::TChunkForm(form);
        config.Files = SignedSet(StandardFiles());
        // Set after SignedSet, so only the offer's checksum changes. The run still has to reach
        // "ready", which shows that the client accepts MD5 digits in capitals.
        config.Files[0].MD5 = MD5Hex(config.Files[0].Data).toUpper();
        f.Serve(config);
        {
            // The module lives in its own block so that its thread is over and its last request
            // logged before the servers' logs are compared below.
            TdtmWebUpdate module(nullptr, f.Settings());
            QVERIFY(WaitForUpdateThread(module));
            QCOMPARE(f.Recorder->Events, (QStringList{SFound, SReady}));
            QVERIFY(f.Recorder->AllOnMainThread);
            QVERIFY(module.HasInstallableUpdate(0));
            module.DoUpdate(false, QString());
        }
        QVERIFY2(f.Violations().isEmpty(), qPrintable(f.Violations().join(u'\n')));

        // The first server sees nothing but "prepare", which has no session yet. Its answer names
        // the host, the script and the session, and each later request goes to the second server
        // with them.
        const std::vector<TLoggedRequest> first = f.Server1.Requests();
        QCOMPARE(first.size(), size_t(1));
        QCOMPARE(first[0].Action, QStringLiteral("prepare"));
        QCOMPARE(first[0].Path, QByteArray("/bdupdate.php"));
        QVERIFY(!first[0].HasSession);
        // The full conversation in order: the offer, the six chunk requests, then "finish". An
        // additional, repeated or reordered request fails the comparison.
        QStringList expected{"get_update"};
        expected << StandardChunkRequests() << "finish";
        QCOMPARE(f.Server2.Summaries(), expected);
        for (const TLoggedRequest &r : f.Server2.Requests()) {
            QCOMPARE(r.Path, QByteArray("/bdupdate2.php"));
            QVERIFY(r.HasSession);
            QCOMPARE(r.Header("Content-Type"), QByteArray("text/xml"));
            QCOMPARE(r.Header("User-Agent"), QByteArray("SotexUpdate"));
            // "Expect: 100-continue" would have the client wait for an interim answer before it
            // sends the body, so the header must not be there.
            QVERIFY(!r.HasHeader("Expect"));
            QVERIFY(r.Body.startsWith("<request><action>"));
        }
        // Compared as a whole, so the order of the elements, the empty params element and the
        // absence of white space are all part of the protocol.
        QCOMPARE(f.Server2.Requests().back().Body,
                 QByteArray("<request><action>finish</action><session>sess-7f3a</session><params/></request>"));

        // The data arrive byte for byte: the installer wrote them out.
        QCOMPARE(f.Launcher->Calls.size(), size_t(1));
        // The folder of the started program is the one the set was written to; it still exists
        // after the module is gone, so the files can be read back here.
        const QString folder = QFileInfo(f.Launcher->Calls[0].first).path();
        for (const TServedFile &file : config.Files)
            QCOMPARE(ReadFile(folder + QLatin1Char('/') + file.Name), file.Data);
        // The test removes the folder itself, as the installation leaves it in place for the
        // started program.
        DeleteDirectory(folder);
    }

    void clientData()
    {
        TUpdateTestFixture f;
        f.Serve({});
        {
            TdtmWebUpdate module(nullptr, f.Settings());
            QVERIFY(WaitForUpdateThread(module));
        }
        QVERIFY2(f.Violations().isEmpty(), qPrintable(f.Violations().join(u'\n')));
        const TLoggedRequest prepare = f.Server1.Requests().at(0);
        QCOMPARE(prepare.Param(QStringLiteral("client")), QStringLiteral("bildora-4.sotex"));
        const QString encoded = prepare.Param(QStringLiteral("clientdata"));
        // The encoded text must be a single line. The check for content matters too: an empty text
        // would also contain no line break.
        QVERIFY(!encoded.contains(u'\n') && !encoded.isEmpty());
        // The pattern is anchored at both ends, so the elements, their order and the lack of
        // anything between them are fixed. The optional milliseconds form group 2, which is why
        // the user is group 3 and the computer group 4.
        const QRegularExpression form(QStringLiteral(
            "^<id>bildora-4\\.sotex</id><time>(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d(\\.\\d{3})?)</time>"
            "<user>(.*)</user><computer>(.*)</computer><currentversion>4\\.1\\.0\\.6</currentversion>$"));
        const QRegularExpressionMatch m = form.match(QString::fromUtf8(prepare.ClientData));
        QVERIFY2(m.hasMatch(), prepare.ClientData.constData());
        // Names go into the XML escaped: a user "a&b" is sent as "a&amp;b". Without that, such a
        // name would break the document.
        QCOMPARE(m.captured(3), GetUserNameStr().toHtmlEscaped());
        QCOMPARE(m.captured(4), GetComputerNameStr().toHtmlEscaped());
        // The first 19 characters are the time without its optional milliseconds. The text names
        // no zone and is read as local time; two minutes either way allow for a slow machine.
        const QDateTime sent = QDateTime::fromString(m.captured(1).left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY(std::abs(sent.secsTo(QDateTime::currentDateTime())) <= 120);

        // The key is the 32 ASCII bytes of the lower-case MD5 text.
        const QByteArray key = TUpdateThread::ClientDataKey(TestClientKey);
        // The MD5 is taken over the client's name, a bar and the client key. Its hex text, not the
        // 16 raw digest bytes, is the key, and 32 bytes select AES-256.
        QCOMPARE(key, MD5Hex("bildora-4.sotex|" + TestClientKey.toUtf8()).toLower().toLatin1());
        QCOMPARE(key.size(), 32);
        // Padding: 1 to 16 bytes, zeros, the last byte the length modulo 16.
        for (int n : {32, 33, 0, 47}) {
            // Lengths around the block limit: 32 gets a whole extra block and ends in 0, 33 grows
            // to 48 and ends in 1, 0 becomes one block of zeros, and 47 gets a single byte of
            // value 15.
            const QByteArray plain(n, 'p');
            const QByteArray cipher =
                QByteArray::fromBase64(TUpdateThread::EncryptClientData(plain, TestClientKey).toLatin1());
            // Decrypting with the key worked out above checks the cipher, the key and the padding
            // together, without relying on the thread's own code to undo them.
            const QByteArray padded = TAESECB(key).Decrypt(cipher);
            QCOMPARE(padded.size(), (n / 16) * 16 + 16);
            QCOMPARE(padded.left(n), plain);
            QCOMPARE(int(quint8(padded.back())), n % 16);
            // The bytes between the text and the last byte. For 47 this is 48 - 47 - 1 = 0 bytes,
            // so both sides are empty.
            QCOMPARE(padded.mid(n, padded.size() - n - 1), QByteArray(padded.size() - n - 1, '\0'));
        }
        // The padding alone, without encryption: 32 bytes grow to 48 although they already fill
        // two blocks, so there is padding to be found after every text.
        QCOMPARE(TUpdateThread::PadClientData(QByteArray(32, 'x')).size(), 48);
        QCOMPARE(TUpdateThread::PadClientData(QByteArray(32, 'x')).back(), '\0');
        QCOMPARE(TUpdateThread::PadClientData(QByteArray(33, 'x')).back(), '\1');
    }

    void updateKey()
    {
        // The order of the parts counts: first argument, client name, second argument, joined by
        // underscores. The second comparison fixes the digits as lower case, whatever SHA1Hex
        // returns.
        QCOMPARE(TUpdateThread::UpdateKey(QStringLiteral("S1"), QStringLiteral("H2")),
                 SHA1Hex("SotexUpdate_S1_bildora-4.sotex_H2"));
        QCOMPARE(TUpdateThread::UpdateKey(QStringLiteral("S1"), QStringLiteral("H2")),
                 TUpdateThread::UpdateKey(QStringLiteral("S1"), QStringLiteral("H2")).toLower());
    }

    // Ends without any notice and without "finish".
    void silentEnds_data()
    {
        QTest::addColumn<TSetup>("setup");
        // The complete list of requests expected from both servers together, so it also shows how
        // far the session came and that no "finish" followed.
        QTest::addColumn<QStringList>("requests");
        const QStringList prepareOnly{"prepare"};
        const QStringList both{"prepare", "get_update"};
        // The parameter type turns each lambda into a TSetup before it reaches the table. A bare
        // lambda would be stored under its own type and would not fit the column.
        auto row = [](const char *name, TSetup setup, QStringList requests) {
            QTest::newRow(name) << setup << requests;
        };
        row("prepare refused", [](TUpdateServerConfig &c, TWebUpdateSettings &) { c.Codes["prepare"] = "500"; },
            prepareOnly);
        // An answer of "prepare" is of use only with session, script and host together; with one
        // of them empty the client has nowhere to go on and stops after the first request.
        row("prepare without session", [](TUpdateServerConfig &c, TWebUpdateSettings &) { c.PrepareSession = ""; },
            prepareOnly);
        row("prepare without script", [](TUpdateServerConfig &c, TWebUpdateSettings &) { c.PrepareScript = ""; },
            prepareOnly);
        row("prepare without host", [](TUpdateServerConfig &c, TWebUpdateSettings &) { c.PrepareHost = ""; },
            prepareOnly);
        row("prepare names an ftp host",
            [](TUpdateServerConfig &c, TWebUpdateSettings &) { c.PrepareHost = "ftp://127.0.0.1"; }, prepareOnly);
        row("prepare answer not XML",
            [](TUpdateServerConfig &c, TWebUpdateSettings &) { c.RawAnswers["prepare"] = "\x01\xff garbage"; },
            prepareOnly);
        // The code 200 can be read before the text breaks off, but a document that is not complete
        // counts as no answer at all.
        row("prepare answer truncated",
            [](TUpdateServerConfig &c, TWebUpdateSettings &) {
                c.RawAnswers["prepare"] = "<response code=\"200\"><host>http://127.0.0.1:1</ho";
            },
            prepareOnly);
        row("get_update refused", [](TUpdateServerConfig &c, TWebUpdateSettings &) { c.Codes["get_update"] = "404"; },
            both);
        // The code is right but the root element is not "response", so the answer is not taken for
        // one.
        row("get_update without response",
            [](TUpdateServerConfig &c, TWebUpdateSettings &) { c.RawAnswers["get_update"] = "<answer code=\"200\"/>"; },
            both);
        // a transfer cut after the head is no answer, however well its
        // first part reads: here every file element of the offer came
        row("get_update reset after its last file element",
            [](TUpdateServerConfig &c, TWebUpdateSettings &) { c.ResetAfter["get_update"] = "/>"; }, both);
        row("get_update closed after its last file element",
            [](TUpdateServerConfig &c, TWebUpdateSettings &) { c.CloseAfter["get_update"] = "/>"; }, both);
        // A version without a code is no offer: the code must be there before the content counts.
        row("get_update without code",
            [](TUpdateServerConfig &c, TWebUpdateSettings &) {
                c.RawAnswers["get_update"] = "<response><update version=\"4.1.0.7\"/></response>";
            },
            both);
        // From here on the settings are at fault, not the server. They are checked before the
        // first request, so the list of requests is empty.
        row("no current version", [](TUpdateServerConfig &, TWebUpdateSettings &s) { s.CurrentVersion = ""; }, {});
        row("base address not http",
            [](TUpdateServerConfig &, TWebUpdateSettings &s) { s.BaseAddress.replace("http:", "ftp:"); }, {});
        row("base address without host", [](TUpdateServerConfig &, TWebUpdateSettings &s) { s.BaseAddress = "http://"; },
            {});
        // One character less is enough to refuse the key, so its length is checked before anything
        // is sent.
        row("client key too short", [](TUpdateServerConfig &, TWebUpdateSettings &s) { s.ClientKey.chop(1); }, {});
        row("handshake not alphanumeric",
            [](TUpdateServerConfig &, TWebUpdateSettings &s) { s.Handshake[5] = QLatin1Char('-'); }, {});
        row("no public key", [](TUpdateServerConfig &, TWebUpdateSettings &s) { s.PublicKey.clear(); }, {});
        row("public key not hex", [](TUpdateServerConfig &, TWebUpdateSettings &s) { s.PublicKey[0] = u'g'; }, {});
    }

    void silentEnds()
    {
        QFETCH(TSetup, setup);
        QFETCH(QStringList, requests);
        TUpdateTestFixture f;
        TUpdateServerConfig config;
        const auto module = RunOnce(f, setup, config);
        QVERIFY(module);
        QVERIFY(f.Recorder->Events.isEmpty());
        // An exact comparison: a "finish" or any request after the failing answer would make the
        // list longer.
        QCOMPARE(f.Summaries(), requests);
        CheckNothingToInstall(f, *module);
    }

    // Nothing newer: no event, but "finish".
    void noUpdate_data()
    {
        QTest::addColumn<TSetup>("setup");
        QTest::newRow("the running version")
            << TSetup([](TUpdateServerConfig &c, TWebUpdateSettings &) { c.Version = "4.1.0.6"; });
        // Five numbers are also refused as a version text, as offerTexts shows. Either way the
        // outcome is the same: no event, then "finish".
        QTest::newRow("the running version with a zero part")
            << TSetup([](TUpdateServerConfig &c, TWebUpdateSettings &) { c.Version = "4.1.0.6.0"; });
        QTest::newRow("an older version")
            << TSetup([](TUpdateServerConfig &c, TWebUpdateSettings &) { c.Version = "4.1.0.5"; });
        QTest::newRow("an older version, a part missing")
            << TSetup([](TUpdateServerConfig &c, TWebUpdateSettings &) { c.Version = "4.1"; });
    }

    void noUpdate()
    {
        QFETCH(TSetup, setup);
        TUpdateTestFixture f;
        TUpdateServerConfig config;
        const auto module = RunOnce(f, setup, config);
        QVERIFY(module);
        QVERIFY(f.Recorder->Events.isEmpty());
        // The answer to "get_update" was valid, so the session is closed with "finish", unlike in
        // silentEnds, and no file was asked for.
        QCOMPARE(f.Summaries(), (QStringList{"prepare", "get_update", "finish"}));
        CheckNothingToInstall(f, *module);
    }

    // An answer of code "200" that offers no version offers nothing: no
    // alert (no "found", no "ready": nothing was downloaded), nothing
    // installed; "finish" is sent as after any answered "get_update".
    void offerWithoutVersion_data()
    {
        QTest::addColumn<TSetup>("setup");
        // Here the answer lacks the update element altogether; in the next row the element is
        // there with an empty version. Both must end alike.
        QTest::newRow("no update element") << TSetup([](TUpdateServerConfig &c, TWebUpdateSettings &) {
            c.OfferUpdate = false;
        });
        QTest::newRow("empty version") << TSetup([](TUpdateServerConfig &c, TWebUpdateSettings &) { c.Version = ""; });
    }

    void offerWithoutVersion()
    {
        QFETCH(TSetup, setup);
        TUpdateTestFixture f;
        TUpdateServerConfig config;
        const auto module = RunOnce(f, setup, config);
        QVERIFY(module);
        QVERIFY2(f.Recorder->Events.isEmpty(), qPrintable(f.Recorder->Events.join(u'|')));
        QCOMPARE(f.Summaries(), (QStringList{"prepare", "get_update", "finish"}));
        CheckNothingToInstall(f, *module);
    }

    // The version and the date of an offer are shown before anything is
    // verified. A text that is no version ends the session ("finish" is
    // still sent) and nothing reaches the screen. The date is only shown:
    // whatever ISOTextToDateTime reads as a date is one and goes along as
    // the server wrote it; anything else is no date, and the update comes
    // without one.
    void offerTexts_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("shownDate");
        auto row = [](const char *name, const QString &version, const QString &date, bool shown,
                      const QString &shownDate) { QTest::newRow(name) << version << date << shown << shownDate; };
        const QString version = TestOfferedVersion;
        const QString none;
        row("a message as the date", version,
            QStringLiteral("DNES. Aktualizace selhala - zavolejte podporu na 900 123 456"), true, none);
        row("an empty date", version, QString(), true, none);
        row("no such day", version, QStringLiteral("2026-02-30"), true, none);
        row("a minute of 75", version, QStringLiteral("2026-12-15 16:75"), true, none);
        // 23 characters of a valid time and 60 more digits. Only the length of 83 characters
        // speaks against it, so this row tests the limit and not the format.
        row("a date over the length limit", version, QStringLiteral("2026-12-15 16:19:15.000") + QString(60, u'0'),
            true, none);
        // Each text must come out exactly as it went in: neither the separators nor the zone are
        // normalised, and text after a readable date stays.
        for (const char *date : {"2026-12-15", "2026/12/15", "20261215", "2026", "2026-12-15T16:19",
                                 "2026-12-15 16:19:15.250", "2026-12-15T16:19:15+01:00", "2026-12-15 24:00",
                                 "2026-12-15 DNES zavolejte"})
            row(date, version, QString::fromLatin1(date), true, QString::fromLatin1(date));
        // The bad versions all come with a good date, so that only the version can be the reason
        // for the silence.
        row("an 8 MB version", QStringLiteral("4.1.0.7") + QString(8 * 1024 * 1024, u'9'), TestOfferedDate, false,
            none);
        row("three numbers", QStringLiteral("4.1.7"), TestOfferedDate, false, none);
        row("five numbers", QStringLiteral("4.1.0.7.1"), TestOfferedDate, false, none);
        // One more than the largest number allowed in a part; the last row has 65535 in all four
        // parts and is accepted.
        row("a number over 65535", QStringLiteral("4.1.0.65536"), TestOfferedDate, false, none);
        row("a letter", QStringLiteral("4.1.0.7a"), TestOfferedDate, false, none);
        row("a blank", QStringLiteral(" 4.1.0.7"), TestOfferedDate, false, none);
        row("a message as the version", QStringLiteral("5 - zavolejte podporu"), TestOfferedDate, false, none);
        row("the largest numbers", QStringLiteral("65535.65535.65535.65535"), TestOfferedDate, true,
            TestOfferedDate);
    }

    void offerTexts()
    {
        QFETCH(QString, version);
        QFETCH(QString, date);
        QFETCH(bool, shown);
        QFETCH(QString, shownDate);
        TUpdateTestFixture f;
        TUpdateServerConfig config;
        config.Version = version;
        config.Date = date;
        // The set is signed for the version offered, so that the row with the largest numbers can
        // also reach "ready". Rows that are not shown end before a download, so their files do not
        // matter.
        if (shown)
            config.Files = SignedSet(StandardFiles(), version);
        f.Serve(config);
        TdtmWebUpdate module(nullptr, f.Settings());
        QVERIFY(WaitForUpdateThread(module));
        if (shown) {
            QCOMPARE(f.Recorder->Events, (QStringList{QStringLiteral("found %1 %2").arg(version, shownDate),
                                                      QStringLiteral("ready %1 %2").arg(version, shownDate)}));
            QVERIFY(module.HasInstallableUpdate(0));
        } else {
            QCOMPARE(f.Recorder->Events, QStringList());
            QCOMPARE(f.Summaries(), (QStringList{"prepare", "get_update", "finish"}));
            CheckNothingToInstall(f, module);
        }
        // The same text goes directly to the function that judges versions, so the session and the
        // function cannot drift apart.
        QCOMPARE(IsWebUpdateVersionText(version), shown);
        // Rows that are not shown have a valid date but an empty shownDate, so the comparison
        // would be wrong for them.
        if (shown)
            QCOMPARE(IsWebUpdateDateText(date), !shownDate.isEmpty());
    }

    // The download of a set has a deadline in all: 10 minutes, longer for a
    // large set. The clock is the test's: each chunk the server answers
    // costs the time given. A server too slow for the deadline fails the
    // session however steadily its chunks come; nothing is installed.
    void downloadDeadline_data()
    {
        QTest::addColumn<int>("chunkSize");
        QTest::addColumn<int>("secondsPerChunk");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("chunks");
        // 12 chunks of 50 s make exactly 600 s, so the session already fails when the deadline is
        // reached, not only beyond it. At 40 bytes each the first file alone would need more than
        // 20 chunks.
        QTest::newRow("40 bytes every 50 s") << 40 << 50 << QStringList{SFound, SFailed} << 12;
        // Two chunks cost 480 s and are within the limit; the third brings the clock to 720 s.
        QTest::newRow("400 bytes every 4 min") << 400 << 240 << QStringList{SFound, SFailed} << 3;
        // The whole set takes 6 chunks, 300 s in all, and arrives in time.
        QTest::newRow("400 bytes every 50 s") << 400 << 50 << QStringList{SFound, SReady} << 6;
    }

    void downloadDeadline()
    {
        QFETCH(int, chunkSize);
        QFETCH(int, secondsPerChunk);
        QFETCH(QStringList, events);
        QFETCH(int, chunks);
        TUpdateTestFixture f;
        TUpdateServerConfig config;
        config.ChunkSize = chunkSize;
        TWebUpdateSettings settings = f.Settings();
        TUpdateTestServer &server = f.Server2;
        // The clock stands still except when a chunk request is logged, so minutes pass without
        // waiting: 3 requests at 240 s read 720000 ms. The lambda refers to the fixture's server,
        // which outlives the module because the fixture is declared first.
        settings.Clock = [&server, secondsPerChunk] {
            qint64 answered = 0;
            for (const TLoggedRequest &r : server.Requests())
                answered += r.Action == QLatin1String("get_update_file");
            return answered * secondsPerChunk * 1000;
        };
        f.Serve(config);
        TdtmWebUpdate module(nullptr, settings);
        QVERIFY(WaitForUpdateThread(module));
        QCOMPARE(f.Recorder->Events, events);
        const QStringList summaries = f.Summaries();
        // The filter looks for a part of the text, but the plain "get_update" is shorter and does
        // not match, so only chunk requests are counted.
        QCOMPARE(int(summaries.filter(QStringLiteral("get_update_file")).size()), chunks);
        QCOMPARE(summaries.back(), QStringLiteral("finish"));
        if (events.back() == SFailed)
            CheckNothingToInstall(f, module);
        else
            QVERIFY(module.HasInstallableUpdate(0));
    }

    void downloadDeadlineGrowsWithTheSet()
    {
        // Up to 600 * 8 KiB = 4915200 bytes the 10 minutes hold; beyond that each 8 KiB add one
        // second. 64 MiB are 8192 times 8 KiB, hence 8192 s, and the largest set allowed gets
        // 32768 s.
        const qint64 floor = 10 * 60 * 1000;
        QCOMPARE(TUpdateThread::DownloadDeadlineMs(0), floor);
        QCOMPARE(TUpdateThread::DownloadDeadlineMs(1000), floor);
        QCOMPARE(TUpdateThread::DownloadDeadlineMs(600 * 8 * 1024), floor);
        QCOMPARE(TUpdateThread::DownloadDeadlineMs(qint64(64) * 1024 * 1024), qint64(8192) * 1000);
        QCOMPARE(TUpdateThread::DownloadDeadlineMs(WebUpdateMaxSetSize), qint64(32768) * 1000);
    }

    // A failure once a version is known.
    void failures_data()
    {
        QTest::addColumn<TSetup>("setup");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<bool>("finish");
        // The two ways to fail: during the download the version has already been announced and
        // "finish" follows; while the offer is being read "failed" is the only event and the
        // session is left without "finish".
        const QStringList download{SFound, SFailed};
        const QStringList reading{SFailed};
        auto row = [](const char *name, TSetup setup, QStringList events, bool finish) {
            QTest::newRow(name) << setup << events << finish;
        };
        row("md5 mismatch", [](TUpdateServerConfig &c, TWebUpdateSettings &) { c.FlipByteAt = 700; }, download, true);
        row("chunk past its file",
            [](TUpdateServerConfig &c, TWebUpdateSettings &) { c.ExtraByteFile = "bdsotex-side.dat"; }, download, true);
        // Three is the limit: emptyChunksThenData shows that two empty answers for an offset are
        // still forgiven.
        row("three empty chunks in a row",
            [](TUpdateServerConfig &c, TWebUpdateSettings &) { c.AlwaysEmptyFile = "bdsotex-side.dat"; }, download,
            true);
        row("answer over the cap",
            [](TUpdateServerConfig &c, TWebUpdateSettings &) { c.OversizedChunk = WebUpdateMaxAnswerSize + 1024; },
            download, true);
        // "#2" picks the second answer to that action, so the first chunk has arrived whole and
        // the second breaks off inside its data.
        row("chunk reset midway",
            [](TUpdateServerConfig &c, TWebUpdateSettings &) { c.ResetAfter["get_update_file#2"] = "<file>"; },
            download, true);
        row("chunk closed midway",
            [](TUpdateServerConfig &c, TWebUpdateSettings &) { c.CloseAfter["get_update_file#2"] = "<file>"; },
            download, true);
        row("chunk refused", [](TUpdateServerConfig &c, TWebUpdateSettings &) { c.Codes["get_update_file"] = "500"; },
            download, true);
        row("chunk answer not XML",
            [](TUpdateServerConfig &c, TWebUpdateSettings &) { c.RawAnswers["get_update_file"] = "no xml\x80"; },
            download, true);
        // The set is complete and correctly built, but signed with a key generated on the spot.
        // The signature is itself one of the downloaded files, so this comes to light only after
        // "found".
        row("set signed by another key",
            [](TUpdateServerConfig &c, TWebUpdateSettings &) {
                c.Files = SignedSet(StandardFiles(), TestOfferedVersion, OsEd25519Generate().PrivateKeyPem);
            },
            download, true);
        row("size not an integer",
            [](TUpdateServerConfig &c, TWebUpdateSettings &) {
                c.Files = SignedSet(StandardFiles());
                // Changed after signing, so it is the offer that is wrong. A number reader that
                // stops at the first letter would take this for 12.
                c.Files[1].SizeText = "12abc";
            },
            reading, false);
        row("negative size",
            [](TUpdateServerConfig &c, TWebUpdateSettings &) {
                c.Files = SignedSet(StandardFiles());
                c.Files[1].SizeText = "-1";
            },
            reading, false);
        row("size over the cap",
            [](TUpdateServerConfig &c, TWebUpdateSettings &) {
                c.Files = SignedSet(StandardFiles());
                c.Files[1].SizeText = QString::number(WebUpdateMaxSetSize + 1);
            },
            reading, false);
        row("sizes over the cap together",
            [](TUpdateServerConfig &c, TWebUpdateSettings &) {
                c.Files = SignedSet(StandardFiles());
                // Each size is within the limit, but together they exceed it by at least one byte,
                // so the sum has to be checked as well as the single sizes.
                c.Files[1].SizeText = QString::number(WebUpdateMaxSetSize / 2 + 1);
                c.Files[2].SizeText = QString::number(WebUpdateMaxSetSize / 2 + 1);
            },
            reading, false);
        row("a name with a path",
            [](TUpdateServerConfig &c, TWebUpdateSettings &) {
                c.Files = StandardFiles();
                // The name is changed before signing, so the signature covers it and cannot be the
                // reason for the failure. Joined to the target folder, such a name would lead out
                // of it.
                c.Files[1].Name = "../evil";
                c.Files = SignedSet(c.Files);
            },
            reading, false);
    }

    void failures()
    {
        QFETCH(TSetup, setup);
        QFETCH(QStringList, events);
        QFETCH(bool, finish);
        TUpdateTestFixture f;
        TUpdateServerConfig config;
        const auto module = RunOnce(f, setup, config);
        QVERIFY(module);
        QCOMPARE(f.Recorder->Events, events);
        const QStringList summaries = f.Summaries();
        QCOMPARE(summaries.contains(QStringLiteral("finish")), finish);
        if (finish)
            QCOMPARE(summaries.back(), QStringLiteral("finish"));
        else
            QCOMPARE(summaries, (QStringList{"prepare", "get_update"}));
        // Checks for single rows, recognised by what the setup left in config. Here the client
        // asked three times for the same offset and then gave up.
        if (config.AlwaysEmptyFile.size())
            QCOMPARE(summaries.count(QStringLiteral("get_update_file bdsotex-side.dat 0")), 3);
        // Request 0 of the second server is "get_update", so request 1 is the first chunk, the one
        // with the oversized answer.
        if (config.OversizedChunk > 0)
            QVERIFY(!f.Server2.Requests().at(1).Answered); // the client stopped reading
        CheckNothingToInstall(f, *module);
    }

    // An empty chunk asks again for the same offset.
    void emptyChunksThenData()
    {
        TUpdateTestFixture f;
        TUpdateServerConfig config;
        // The first two answers for an offset are empty and the third has the data. Offset 400
        // therefore appears three times in the log, and the empty answers do not move it.
        config.EmptyAnswersFirst = 2;
        f.Serve(config);
        TdtmWebUpdate module(nullptr, f.Settings());
        QVERIFY(WaitForUpdateThread(module));
        QCOMPARE(f.Recorder->Events, (QStringList{SFound, SReady}));
        QCOMPARE(f.Summaries().count(QStringLiteral("get_update_file bdsotex-fake 400")), 3);
        QVERIFY(module.HasInstallableUpdate(0));
    }

    void stopDuringDownload_data()
    {
        QTest::addColumn<bool>("finishAnswered");
        QTest::newRow("finish answered") << true;
        QTest::newRow("finish never answered") << false;
    }

    void stopDuringDownload()
    {
        QFETCH(bool, finishAnswered);
        TUpdateTestFixture f;
        TUpdateServerConfig config;
        // The server holds the second chunk (and "finish") for two minutes:
        // stopping must not wait for them, however slow the machine.
        config.HoldMs["get_update_file#2"] = 120000;
        if (!finishAnswered)
            config.HoldMs["finish"] = 120000;
        f.Serve(config);
        auto module = std::make_unique<TdtmWebUpdate>(nullptr, f.Settings());
        // Four requests mean that the second chunk has been asked for and is being held, so the
        // module is stopped in the middle of a transfer.
        QTRY_VERIFY_WITH_TIMEOUT(f.Summaries().count() == 4, 60000); // prepare, get_update and two chunks
        QElapsedTimer timer;
        timer.start();
        // The destructor stops the thread and waits for it; the time measured is what closing the
        // application would cost the user.
        module.reset();
        const qint64 took = timer.elapsed();
        QVERIFY2(took < 60000, qPrintable(QString::number(took)));
        // With "finish" held back the client still gives the server nearly three seconds to answer
        // before it gives up; a shorter time would mean that it did not wait.
        if (!finishAnswered)
            QVERIFY2(took >= 2900, qPrintable(QString::number(took)));
        // Gives notices still in the queue a chance to arrive. A stop is not a failure, so "found"
        // has to remain the only event.
        ProcessEventsFor(300);
        QCOMPARE(f.Recorder->Events, QStringList{SFound});
        const QStringList summaries = f.Summaries();
        QCOMPARE(summaries.size(), 5);
        QCOMPARE(summaries.back(), QStringLiteral("finish"));
        QCOMPARE(f.Server2.Requests().back().Answered, finishAnswered);
        QVERIFY2(f.Violations().isEmpty(), qPrintable(f.Violations().join(u'\n')));
    }

    // The tool runs the module as the application does.
    void bdktoolFetch_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("install") << "install";
        QTest::newRow("stop") << "stop";
        QTest::newRow("no update") << "no update";
    }

    void bdktoolFetch()
    {
        QFETCH(QString, kind);
        TUpdateTestFixture f;
        TUpdateServerConfig config;
        // The hold of 10 s is far longer than the stop after 1500 ms, so the tool is certain to be
        // stopped while this chunk is pending.
        if (kind == QLatin1String("stop"))
            config.HoldMs["get_update_file#2"] = 10000;
        if (kind == QLatin1String("no update"))
            config.OfferUpdate = false;
        f.Serve(config);
        const TWebUpdateSettings s = f.Settings();
        QStringList args{"update", "fetch", "--base", s.BaseAddress, "--client-key", s.ClientKey, "--handshake",
                         s.Handshake, "--pubkey", s.PublicKey, "--version", TestCurrentVersion, "--program",
                         f.ProgramPath, "--timeout", "10"};
        // The blank in the name shows that the document is passed on as one argument.
        const QString document = f.Dir.path() + QStringLiteral("/doc a.bdk");
        if (kind == QLatin1String("stop"))
            args << "--stop-after" << "1500";
        else
            args << "--install-temp" << f.TempDir << "--restart" << "--file" << document;
        QProcess tool;
        tool.start(QStringLiteral(BDK_TOOL), args);
        QVERIFY(tool.waitForFinished(300000));
        QCOMPARE(tool.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(tool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        if (kind == QLatin1String("install")) {
            QCOMPARE(lines.size(), 3);
            QCOMPARE(lines[0], QStringLiteral("found\t4.1.0.7\t2026-12-15 16:19:15"));
            QCOMPARE(lines[1], QStringLiteral("ready\t4.1.0.7\t2026-12-15 16:19:15"));
            const QStringList made = f.TempEntries();
            QCOMPARE(made.size(), 1);
            // Exactly one new folder in the temporary directory, and the program is started from
            // it. The program's own directory is handed over with a slash at its end.
            const QString folder = f.TempDir + QLatin1Char('/') + made[0];
            QCOMPARE(lines[2].split(u'\t'), (QStringList{"start", folder + "/bdsotex-fake", "-install", f.ProgDir + "/",
                                                         "-restart", document}));
        } else if (kind == QLatin1String("stop")) {
            QCOMPARE(lines.size(), 2);
            QCOMPARE(lines[0], QStringLiteral("found\t4.1.0.7\t2026-12-15 16:19:15"));
            QVERIFY2(lines[1].startsWith(QLatin1String("stopped\t")), qPrintable(lines[1]));
            // The number follows the 8 characters of "stopped" and the tab. Less than 5000 shows
            // that the stop did not wait for the held chunk.
            QVERIFY2(lines[1].mid(8).toInt() < 5000, qPrintable(lines[1]));
            QCOMPARE(f.Summaries().back(), QStringLiteral("finish"));
        } else {
            // Having nothing to install is a success for the tool: the exit code is 0 as well, and
            // one line says so.
            QCOMPARE(lines, QStringList{"nothing"});
            QVERIFY(f.TempEntries().isEmpty());
        }
        QVERIFY2(f.Violations().isEmpty(), qPrintable(f.Violations().join(u'\n')));

        // With the base address alone the other required options are missing; that is a usage
        // error with exit code 2, distinct from the results above.
        tool.start(QStringLiteral(BDK_TOOL), {"update", "fetch", "--base", s.BaseAddress});
        QVERIFY(tool.waitForFinished(300000));
        QCOMPARE(tool.exitCode(), 2);
    }

    void prepareHost_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("host");
        // The host as the client will use it; empty means refused.
        QTest::addColumn<QString>("accepted");
        const QString http = QStringLiteral("http://update.example");
        const QString https = QStringLiteral("https://update.example");
        QTest::newRow("http to http") << http << "http://b.example" << "http://b.example";
        // The slash at the end is dropped and the port kept, so that the script's path can be
        // appended.
        QTest::newRow("http to https with port and slash") << http << "https://b.example:8443/" << "https://b.example:8443";
        // The scheme is recognised in any case but returned as written. The two rows below rely on
        // this: a session begun over https must not move to http, in capitals either.
        QTest::newRow("https to https") << https << "HTTPS://b.example" << "HTTPS://b.example";
        QTest::newRow("https to http") << https << "http://b.example" << "";
        QTest::newRow("https to http in capitals") << https << "HTTP://b.example" << "";
        QTest::newRow("ftp") << http << "ftp://b.example" << "";
        QTest::newRow("no scheme") << http << "b.example" << "";
        QTest::newRow("no host") << http << "http://" << "";
        // Apart from the scheme, only host, port and path may be given; user data and a query lead
        // to refusal.
        QTest::newRow("user in the URL") << http << "http://u:p@b.example" << "";
        QTest::newRow("query") << http << "http://b.example/?x=1" << "";
        QTest::newRow("empty") << http << "" << "";
        QTest::newRow("script scheme") << http << "javascript:alert(1)" << "";
        QTest::newRow("with a path") << https << "https://b.example/upd" << "https://b.example/upd";
    }

    void prepareHost()
    {
        QFETCH(QString, base);
        QFETCH(QString, host);
        QFETCH(QString, accepted);
        QCOMPARE(TUpdateThread::AcceptPrepareHost(base, host), accepted);
    }
};

// Provides a QCoreApplication without a GUI. The module's notices reach the main thread through
// its event loop, which the waiting functions keep running.
QTEST_GUILESS_MAIN(WebUpdateProtocol)
#include "WebUpdateProtocolTest.moc"
