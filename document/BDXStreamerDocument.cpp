// TBDXStreamer: the load checks and the document operations.

#include "BDXStreamer.h"

#include "asBildora.dmBDX.h"
#include "jxUtilsDialog.h"

#include "RtlScope.h"
#include "RtlSysUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>

namespace {

// The error's class name, as the notices show it.
QString ExceptionClassName(const Exception &AError)
{
    // The first cast that matches wins, so a class has to be tested before any class it derives
    // from. An error of none of these types is reported as plain "Exception".
    if (dynamic_cast<const EDATableException *>(&AError))
        return QStringLiteral("EDATableException");
    if (dynamic_cast<const EDAException *>(&AError))
        return QStringLiteral("EDAException");
    if (dynamic_cast<const EDatabaseError *>(&AError))
        return QStringLiteral("EDatabaseError");
    if (dynamic_cast<const EConvertError *>(&AError))
        return QStringLiteral("EConvertError");
    if (dynamic_cast<const EStreamError *>(&AError))
        return QStringLiteral("EStreamError");
    if (dynamic_cast<const EListError *>(&AError))
        return QStringLiteral("EListError");
    return QStringLiteral("Exception");
}

} // namespace

// Returns normally only when structure, type and version all pass, and otherwise throws for the
// first that fails. The structure comes first because type and version mean nothing in data that
// is no document.
void TBDXStreamer::CheckCanLoad(TdtmBDX_Class AClass)
{
    if (!IsBDXDocument())
        RaiseLoadError(QStringLiteral("vstupní data neodpovídají struktuře dokumentu BDK"));
    const QString type = DocumentType();
    if (AClass->BDX_Type().compare(type, Qt::CaseInsensitive) != 0)
        throw EDAException(Format(u"vstupní data jsou určena pro jiný typ dokumentu BDK,\rnalezeno \"%s\", očekáváno \"%s\"",
                                  type, AClass->BDX_Type()));
    const int version = DocumentVersion();
    // Only newer data is refused: a module of version 3 accepts versions up to and including 3 and
    // throws for 4.
    if (AClass->BDX_Version() < version)
        throw EDAException(Format(u"verze vstupních dat (%d) je vyšší, než nejvyšší podporovaná (%d)", version,
                                  AClass->BDX_Version()));
}

// The arguments choose how a failed check is reported: into AError when it is given, even if
// AShowError is set, else in a dialog, and with neither as the exception itself.
bool TBDXStreamer::CanLoad(TdtmBDX_Class AClass, bool AShowError, QString *AError)
{
    if (AError)
        AError->clear();
    try {
        CheckCanLoad(AClass);
        return true;
    } catch (const Exception &e) {
        // A bare throw passes on the original object with its real type; throwing e would cut it
        // down to Exception.
        if (!AError && !AShowError)
            throw;
        const QString text = ExceptionClassName(e) + QStringLiteral(": ") + e.Message();
        if (AError)
            *AError = text;
        else
            JxShowError(text);
        return false;
    }
}

bool TBDXStreamer::CanLoadDocument(TdtmBDX_Class AClass, bool AShowError)
{
    // With AShowError false a failed check arrives as an exception, not as a false result.
    return CanLoad(AClass, AShowError, nullptr);
}

bool TBDXStreamer::CanLoadDocument(TdtmBDX_Class AClass, QString &AError)
{
    return CanLoad(AClass, false, &AError);
}

void TBDXStreamer::ReadDocument(TdtmBDX *AModule)
{
    CheckCanLoad(AModule->ClassType());
    // The stored names are compared before BeginRead, so an incomplete file is refused while the
    // module still holds its old contents.
    const QStringList stored = GetDataSetNames();
    const TDADataTableArray tables = AModule->GetDocumentTables();
    for (TDADataTable *table : tables)
        if (!stored.contains(table->LogicalName(), Qt::CaseInsensitive))
            RaiseLoadError(Format(u"Nekompletní sada dat, chybí datová tabulka \"%s\"", table->LogicalName()));

    AModule->BeginRead();
    {
        // The guard closes the read as failed when emptying or reading throws. EndRead(true)
        // stands after the block, so the guard is already gone by then and the two calls cannot
        // both run.
        const TScopeFailure failed([&] { AModule->EndRead(false); });
        EmptyDataTable(AModule->tblDocument, true);
        ReadDataTables(tables);
    }
    AModule->EndRead(true);
    AModule->FStreamSize = Data() ? Data()->size() : 0;
}

// A null result means no BDK document or a type without a module class. Data that is too new or
// incomplete throws instead.
std::unique_ptr<TdtmBDX> TBDXStreamer::ReadNewDocument()
{
    if (!IsBDXDocument())
        return nullptr;
    const TdtmBDX_Class moduleClass = TdtmBDX::FindBDXModuleClass(DocumentType());
    if (!moduleClass)
        return nullptr;
    // Checked before Create, so a version that is too new costs no module. ReadDocument repeats
    // the check for its direct callers.
    CheckCanLoad(moduleClass);
    std::unique_ptr<TdtmBDX> module = moduleClass->Create();
    ReadDocument(module.get());
    return module;
}

std::unique_ptr<TdtmBDX> TBDXStreamer::ReadNewDocument(QIODevice *AStream)
{
    return TBDXStreamer(AStream, false, false).ReadNewDocument();
}

std::unique_ptr<TdtmBDX> TBDXStreamer::ReadNewDocument(const QString &AFileName)
{
    return TBDXStreamer(AFileName, false).ReadNewDocument();
}

std::unique_ptr<TdtmBDX> TBDXStreamer::ReadNewDocument(const QString &AFileName, TBDXProbe &AProbe)
{
    AProbe = TBDXProbe();
    std::unique_ptr<TBDXStreamer> streamer;
    try {
        // a folder is no document, a FIFO or a device would block or never
        // end, and a name with a NUL names no file (the system would cut it)
        const QFileInfo info(AFileName);
        if (AFileName.contains(QChar(0)) || (info.exists() && !info.isFile()))
            throw EStreamError(QStringLiteral("Soubor \"%1\" nelze otevřít: není to soubor.")
                                   .arg(QDir::toNativeSeparators(AFileName)));
        streamer = std::make_unique<TBDXStreamer>(AFileName, false);
        AProbe.Document = streamer->IsBDXDocument(AProbe.DocType, AProbe.Version);
    } catch (const std::exception &) {
        AProbe = TBDXProbe();
        AProbe.Failure = std::current_exception();
        return nullptr;
    }
    // From here on errors leave as exceptions and are not put in the probe: Readable says only
    // that the file could be opened and examined.
    AProbe.Readable = true;
    return AProbe.Document ? streamer->ReadNewDocument() : nullptr;
}

// Never returns null. The three causes of a null module become EBDXNoDocument, while errors from
// loading a recognised document pass through unchanged.
std::unique_ptr<TdtmBDX> TBDXStreamer::ReadDocumentFile(const QString &AFileName, TBDXProbe &AProbe)
{
    std::unique_ptr<TdtmBDX> module = ReadNewDocument(AFileName, AProbe);
    if (module)
        return module;
    if (!AProbe.Readable) {
        try {
            std::rethrow_exception(AProbe.Failure);
        } catch (const Exception &AError) {
            throw EBDXNoDocument(AError.Message());
        } catch (const std::exception &AError) {
            throw EBDXNoDocument(QString::fromUtf8(AError.what()));
        }
    }
    if (!AProbe.Document)
        throw EBDXNoDocument(
            LoadErrorText(AFileName, QStringLiteral("vstupní data neodpovídají struktuře dokumentu BDK")));
    // The two-argument arg() fills both places in one pass, so a "%2" inside the file name is not
    // replaced.
    throw EBDXNoDocument(QStringLiteral("\"%1\": no module class is registered for the document type \"%2\"")
                             .arg(AFileName, AProbe.DocType));
}

std::unique_ptr<TdtmBDX> TBDXStreamer::ReadDocumentFile(const QString &AFileName)
{
    TBDXProbe probe;
    return ReadDocumentFile(AFileName, probe);
}

void TBDXStreamer::WriteDocument(TdtmBDX *AModule)
{
    WriteDataTables(AModule->GetDocumentTables(), true);
}
