// Fuzz entry: the input is an answer of the update server. It is read the
// way the update thread reads each of its answers ("prepare", "get_update",
// "get_update_file") and as the manifest of an update set. What the readers
// promise of an accepted answer is checked: an offered version newer than
// the running one, a version that may be shown and a date that is one or
// none (a refused offer leaves neither, an answer without a version neither
// and no files), file sizes within the set's limit, acceptable names, no
// plain http server behind an https one, and a manifest that reads back the
// same from its own text. The declared error of too deep a nesting is
// expected (the thread ends as a failure); any other exception, a broken
// promise, a crash or a sanitizer report is a finding.

#include "FuzzTarget.h"
#include "RtlExceptions.h"
#include "Sotex.dmWebUpdate.h"
#include "jxUtils.h"
#include "jxXMLParser.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

const QString SBase = QStringLiteral("https://aktualizace.example.cz/bd");
const QString SCurrent = QStringLiteral("1.0.0.1");

using fuzz::Finding;

using fuzz::Check;

void ReadAnswer(const QByteArray &ABytes)
{
    std::unique_ptr<TjxXMLDocument> answer;
    try {
        answer = WebUpdateAnswer::Parse(ABytes);
    } catch (const Exception &) {
        return;
    }
    QString error;
    TjxXMLItem *response = WebUpdateAnswer::Response(answer.get(), &error);
    if (!response)
        return;

    QString host, script, session;
    if (WebUpdateAnswer::ReadPrepare(response, SBase, host, script, session)) {
        Check(!host.isEmpty() && !script.isEmpty() && !session.isEmpty(), "prepare accepted with an empty field");
        Check(host.startsWith(QLatin1String("https:"), Qt::CaseInsensitive), "prepare moved to plain http");
    }

    QString version, date, reason;
    TUpdateFileItems files;
    switch (WebUpdateAnswer::ReadUpdate(response, SCurrent, version, date, files, &reason)) {
    case WebUpdateAnswer::TOffer::Empty:
        Check(version.isEmpty() && date.isEmpty() && files.empty(), "an answer without a version, yet an offer");
        break;
    case WebUpdateAnswer::TOffer::None:
        Check(version.isEmpty(), "no offer, yet a version");
        break;
    case WebUpdateAnswer::TOffer::Refused:
        Check(version.isEmpty() && date.isEmpty(), "a refused offer keeps its texts");
        break;
    case WebUpdateAnswer::TOffer::Bad:
        break;
    case WebUpdateAnswer::TOffer::Newer: {
        Check(IsWebUpdateVersionText(version), "an offer with a version text that is no version");
        Check(date.isEmpty() || IsWebUpdateDateText(date), "an offer with a date text that is no date");
        Check(CompareVersionText(version, SCurrent) > 0, "an offer not newer than the running version");
        qint64 total = 0;
        QStringList names;
        for (const TUpdateFileItem &f : files) {
            Check(f.Size >= 0, "a negative file size");
            total += f.Size;
            names.append(f.Name);
        }
        Check(total <= WebUpdateMaxSetSize, "a set over its limit");
        Check(TUpdateManifest::CheckNames(names), "unacceptable file names");
        break;
    }
    }
    (void)WebUpdateAnswer::ReadFileChunk(response);
}

void ReadManifest(const QByteArray &ABytes)
{
    TUpdateManifest manifest;
    if (!TUpdateManifest::Parse(ABytes, manifest))
        return;
    TUpdateManifest again;
    Check(TUpdateManifest::Parse(manifest.ToText(), again), "a manifest's own text is refused");
    Check(again.Version == manifest.Version && again.Entries.size() == manifest.Entries.size(),
          "a manifest reads back differently");
    for (size_t i = 0; i < again.Entries.size(); ++i)
        Check(again.Entries[i].Name == manifest.Entries[i].Name && again.Entries[i].Size == manifest.Entries[i].Size
                  && again.Entries[i].Sha256 == manifest.Entries[i].Sha256,
              "a manifest entry reads back differently");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzz::RunInput(data, size, [](const QByteArray &bytes) {
        ReadAnswer(bytes);
        ReadManifest(bytes);
    });
}
