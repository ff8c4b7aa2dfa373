// The export engine's file side: the target file written through a temporary
// file, the writer for each format, and the text and number-format rules.

#include "cxExport.h"

#include "RtlFileErrors.h"
#include "RtlFileReplacement.h"
#include "RtlFormatFloat.h"
#include "cxExportWriters.h"

#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QSysInfo>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The reason for a write the device refused, in our own words: AErrno is
// errno right after the failed call.
QString DeviceReason(QIODevice *ADevice, int AErrno)
{
    if (auto *file = qobject_cast<QFileDevice *>(ADevice))
        return DeviceWriteReason(*file, AErrno);
    // An errno of 0 means the write fell short without a system error to name, so a general
    // sentence stands in.
    return AErrno != 0 ? SysErrorReason(AErrno) : QStringLiteral("zápis na disk se nezdařil");
}

// Writes all of ABytes; false (and errno in AErrno) when the device refused.
bool WriteAll(QIODevice *ADevice, const char *AData, qint64 ASize, int &AErrno)
{
    // Successful calls do not reset errno; without this an older error could be reported as the
    // reason. A short write counts as a failure too.
    errno = 0;
    const bool ok = ADevice->write(AData, ASize) == ASize;
    AErrno = ok ? 0 : errno;
    return ok;
}

QString LockDate(const QDateTime &ATime)
{
    return ATime.isValid() ? QLocale(QLocale::Czech).toString(ATime, QStringLiteral("d.M.yyyy H:mm")) : QString();
}

// Raises EcxExportLockedError when the file is locked: an office suite's lock
// file beside it (".~lock.<name>#": name, computer, user, date), or a lock
// another process holds on the file itself.
void CheckNotLocked(const QString &AFileName, const QString &ATargetPath)
{
    const QFileInfo target(ATargetPath);
    QFile lockFile(target.absolutePath() + QStringLiteral("/.~lock.") + target.fileName() + u'#');
    // A lock file that can be read is enough to refuse; whether its owner still runs is not
    // checked.
    if (lockFile.open(QIODevice::ReadOnly)) {
        const QStringList fields = QString::fromUtf8(lockFile.readAll()).trimmed().split(u',');
        // value() gives an empty string for a field that is not there, so a short or empty lock
        // file still raises the error, with blanks. The name stands in for a blank user, and the
        // lock file's own time for a blank date.
        const QString user = fields.value(2).isEmpty() ? fields.value(0) : fields.value(2);
        throw EcxExportLockedError(AFileName, fields.value(1), user,
                                   fields.value(3).isEmpty() ? LockDate(QFileInfo(lockFile).lastModified())
                                                             : fields.value(3));
    }
    // Opened without O_CREAT or O_TRUNC, so the target's content stays as it is. A file that
    // cannot be opened this way passes as not locked.
    const int fd = ::open(QFile::encodeName(ATargetPath).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return;
    struct flock lock {};
    // F_GETLK sets no lock; it asks what would stop a write lock on the whole file (start and
    // length are 0), so another process's read lock counts as well. With no conflict l_type comes
    // back as F_UNLCK; a failed call also counts as not locked.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool locked = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    if (!locked)
        return;
    // The owner and time of the holder's /proc folder stand for the user and the date. If that
    // process is gone by now, both come out empty, as LockDate gives "" for an invalid time.
    const QFileInfo process(QStringLiteral("/proc/%1").arg(lock.l_pid));
    throw EcxExportLockedError(AFileName, QSysInfo::machineHostName(), process.owner(),
                               LockDate(process.lastModified()));
}

} // namespace

EcxExportOpenError::EcxExportOpenError(const QString &AFileName, const QString &AReason)
    : EcxExportError(QStringLiteral("Soubor %1 nelze otevřít pro zápis: %2").arg(AFileName, AReason)),
      FFileName(AFileName), FReason(AReason)
{
}

// Derives from the open error with a fixed reason, so a handler of EcxExportOpenError also catches
// a locked target and has a message to show.
EcxExportLockedError::EcxExportLockedError(const QString &AFileName, const QString &AComputer, const QString &AUser,
                                           const QString &ADate)
    : EcxExportOpenError(AFileName, QStringLiteral("soubor je uzamčen")), FComputer(AComputer), FUser(AUser),
      FDate(ADate)
{
}

// ---------------------------------------------------------------------------
// The target file

TcxExportFile::TcxExportFile(const QString &AFileName) : FFileName(AFileName)
{
    // Throws each time it is called, so nothing after a refuse() runs.
    auto refuse = [&](const QString &AReason) { throw EcxExportOpenError(AFileName, AReason); };
    // Only a regular file is replaced (a folder, a device or a pipe is
    // refused), in a folder that may take a new file, and not while another
    // program holds it.
    const QString refusal = FileReplaceRefusal(AFileName);
    if (!refusal.isEmpty())
        refuse(refusal);
    const QFileInfo link(AFileName);
    // For a link, the lock is looked for at the real file, since a lock file lies beside that one.
    // A link that leads nowhere keeps its own name, and the check below is then skipped, as for a
    // new file.
    const QString target = link.isSymLink() && link.exists() ? link.canonicalFilePath() : AFileName;
    if (QFileInfo::exists(target))
        CheckNotLocked(AFileName, target);
    try {
        // Either FFile is set here or the constructor throws, which is why the other methods use
        // it without a null check.
        FFile = std::make_unique<TFileReplacement>(AFileName);
    } catch (const EFileError &e) {
        refuse(e.Reason());
    }
}

// Defined here because the header only declares TFileReplacement, and unique_ptr needs the full
// type to delete it.
TcxExportFile::~TcxExportFile() = default;

QString TcxExportFile::TemporaryPath() const
{
    return FFile->TemporaryPath();
}

QString TcxExportFile::Folder() const
{
    return FFile->Folder();
}

QIODevice *TcxExportFile::Device()
{
    return FFile->Device();
}

void TcxExportFile::Commit()
{
    // A failure at this point is a plain EcxExportError, not an EcxExportOpenError, so callers can
    // tell a failed write from a target that was refused at the start.
    try {
        FFile->Commit();
    } catch (const EFileError &e) {
        RaiseExportWriteError(FFileName, e.Reason());
    }
}

// ---------------------------------------------------------------------------
// What the writers share

void RaiseExportWriteError(const QString &AFileName, const QString &AReason)
{
    throw EcxExportError(QStringLiteral("Zápis do souboru %1 selhal: %2").arg(AFileName, AReason));
}

TcxExportSink::TcxExportSink(TcxExportFile &ATarget) : FTarget(ATarget)
{
    FBuffer.reserve(kChunk + kChunk / 2);
}

void TcxExportSink::Flush()
{
    if (FBuffer.isEmpty())
        return;
    QIODevice *device = FTarget.Device();
    int error = 0;
    if (!WriteAll(device, FBuffer.constData(), FBuffer.size(), error))
        RaiseExportWriteError(FTarget.FileName(), DeviceReason(device, error));
    // resize(0) keeps the allocated memory for the next chunk, where clear() would free it. It is
    // reached only after a full write; on an error the bytes stay in the buffer.
    FBuffer.resize(0);
}

void TcxExportSink::Write(QByteArrayView ABytes)
{
    if (ABytes.size() < kChunk) {
        Append(ABytes);
        Pass();
        return;
    }
    // A block of kChunk bytes or more goes straight to the device without a copy. What is buffered
    // must go out first, or the file's bytes would change order.
    Flush();
    QIODevice *device = FTarget.Device();
    int error = 0;
    if (!WriteAll(device, ABytes.data(), ABytes.size(), error))
        RaiseExportWriteError(FTarget.FileName(), DeviceReason(device, error));
}

QString ExportSafeText(const QString &AText, bool AXmlSafe)
{
    // Judges one UTF-16 unit by its neighbours: a high surrogate needs a low one after it, a low
    // one needs a high one before it. Control characters and U+FFFE and U+FFFF matter only with
    // AXmlSafe; tab, LF and CR pass even then.
    auto forbidden = [AXmlSafe](const QChar *AChars, qsizetype AIndex, qsizetype ASize) {
        const char16_t c = AChars[AIndex].unicode();
        if (c < 0x20)
            return AXmlSafe && c != u'\t' && c != u'\n' && c != u'\r';
        if (c < 0xD800)
            return false;
        if (QChar::isHighSurrogate(c))
            return AIndex + 1 >= ASize || !QChar::isLowSurrogate(AChars[AIndex + 1].unicode());
        if (QChar::isLowSurrogate(c))
            return AIndex == 0 || !QChar::isHighSurrogate(AChars[AIndex - 1].unicode());
        return AXmlSafe && (c == 0xFFFE || c == 0xFFFF);
    };
    const QChar *chars = AText.constData();
    const qsizetype size = AText.size();
    qsizetype i = 0;
    // Looks for the first bad unit before copying, so a text without one is returned as it is.
    while (i < size && !forbidden(chars, i, size))
        ++i;
    if (i == size)
        return AText;
    QString result = AText;
    // data() detaches result from AText, so the tests go on reading the original while the copy
    // changes. Each bad unit is replaced by exactly one, so the length stays, and SpreadsheetText
    // relies on that for its limit.
    QChar *out = result.data();
    for (; i < size; ++i)
        if (forbidden(chars, i, size))
            out[i] = QChar::ReplacementCharacter;
    return result;
}

QString SpreadsheetText(const QString &AText)
{
    const qsizetype size = AText.size();
    const QChar *chars = AText.constData();
    // Only a text that is short enough and has no CR can skip the rebuilding below.
    if (size <= cxSpreadsheetMaxText && std::find(chars, chars + size, QChar(u'\r')) == chars + size)
        return ExportSafeText(AText, true);
    // Line breaks become line feeds; only what a cell holds is read, and one
    // character more, which tells that the text is longer (a text of many
    // megabytes costs no more than one that fits).
    QString text;
    text.reserve(std::min<qsizetype>(size, cxSpreadsheetMaxText + 1));
    for (qsizetype i = 0; i < size && text.size() <= cxSpreadsheetMaxText; ++i) {
        QChar c = chars[i];
        if (c == u'\r') {
            // The pair shrinks to one character before the length is judged: 32768 characters with
            // one CR LF become 32767 and are not cut.
            if (i + 1 < size && chars[i + 1] == u'\n')
                ++i;
            c = u'\n';
        }
        text += c;
    }
    if (text.size() > cxSpreadsheetMaxText) {
        // cut where "…" still fits, not between the halves of a pair
        qsizetype keep = cxSpreadsheetMaxText - 1;
        // keep starts at 32766, which leaves one place for "…". If the last kept unit is the first
        // half of a pair, it goes too, and the result has 32766 units.
        if (text.at(keep - 1).isHighSurrogate())
            --keep;
        text.truncate(keep);
        text += QChar(0x2026);
    }
    return ExportSafeText(text, true);
}

double SpreadsheetNumber(const TcxExportCell &ACell)
{
    return FormatFloatShowsZero(ACell.DisplayFormat, ACell.Number) ? 0.0 : ACell.Number;
}

QString SpreadsheetSheetName(const QString &AViewName)
{
    QString name;
    for (QChar c : AViewName)
        if (!QStringView(u"[]:*?/\\").contains(c) && c.unicode() >= 0x20)
            name += c;
    name = ExportSafeText(name, true);
    // A sheet name may neither begin nor end with an apostrophe. Leading ones go before the cut to
    // 31, so that the limit counts only what stays; trailing ones go after it, because the cut can
    // bring one to the end.
    while (name.startsWith(u'\''))
        name.remove(0, 1);
    // Cuts to 31 units, or to 30 when the 31st is the first half of a surrogate pair.
    if (name.size() > 31)
        name.truncate(name.at(30).isHighSurrogate() ? 30 : 31);
    while (name.endsWith(u'\''))
        name.chop(1);
    // A name made only of dropped characters or spaces would leave the sheet unnamed.
    return name.trimmed().isEmpty() ? QStringLiteral("List1") : name;
}

int ExportHorizontalAlignment(Qt::Alignment AAlign)
{
    // The codes are 0 left, 1 centre and 2 right. Centre wins if both flags are set, and anything
    // else, justified included, counts as left.
    if (AAlign & Qt::AlignHCenter)
        return 1;
    if (AAlign & Qt::AlignRight)
        return 2;
    return 0;
}

const TcxExportCell &ExportCellAt(const TcxExportRow &ARow, size_t I)
{
    // The blank cell is static, so a reference to it stays valid; a reference into ARow lives only
    // as long as the row's cells do. A row with too few cells thus reads as blank at its end.
    static const TcxExportCell empty;
    return I < ARow.Cells.size() ? ARow.Cells[I] : empty;
}

std::unique_ptr<TcxExportWriter> CreateExportWriter(TcxExportFormat AFormat, TcxExportFile &ATarget,
                                                    const TcxExportTextOptions &AOptions, const QString &ATitle)
{
    for (const TcxExportFormatInfo &info : ExportFormats())
        if (info.Format == AFormat)
            return info.CreateWriter(ATarget, AOptions, ATitle);
    // Reached only by a value that ExportFormats() does not list, such as a number cast to the
    // enum.
    throw EcxExportError(QStringLiteral("Neznámý formát exportu %1").arg(int(AFormat)));
}

const std::vector<TcxExportFormatInfo> &ExportFormats()
{
    // Built once, at the first call, and constant after that, so pointers to its entries stay
    // valid and can identify a format. The order sets the filter index and differs from the enum's
    // numbers: Xlsx is index 2 but has the value 8. Each lambda drops the arguments its writer
    // does not take, and must capture nothing to fit TCreateWriter.
    static const std::vector<TcxExportFormatInfo> formats = {
        {TcxExportFormat::Xls, {QStringLiteral("xls")}, QStringLiteral("MS Excel"),
         [](TcxExportFile &ATarget, const TcxExportTextOptions &, const QString &ATitle) {
             return CreateXlsExportWriter(ATarget, ATitle);
         }},
        {TcxExportFormat::Xlsx, {QStringLiteral("xlsx")}, QStringLiteral("MS Excel ISO"),
         [](TcxExportFile &ATarget, const TcxExportTextOptions &, const QString &ATitle) {
             return CreateXlsxExportWriter(ATarget, ATitle);
         }},
        {TcxExportFormat::Html, {QStringLiteral("html"), QStringLiteral("htm")}, QStringLiteral("Webová stránka"),
         [](TcxExportFile &ATarget, const TcxExportTextOptions &, const QString &ATitle) {
             return CreateHtmlExportWriter(ATarget, ATitle);
         }},
        {TcxExportFormat::Xml, {QStringLiteral("xml")}, QStringLiteral("Xml"),
         [](TcxExportFile &ATarget, const TcxExportTextOptions &, const QString &) {
             return CreateXmlExportWriter(ATarget);
         }},
        {TcxExportFormat::Text, {QStringLiteral("txt")}, QStringLiteral("Textový soubor"),
         [](TcxExportFile &ATarget, const TcxExportTextOptions &AOptions, const QString &) {
             return CreateTextExportWriter(ATarget, AOptions);
         }},
    };
    return formats;
}

const TcxExportFormatInfo *ExportFormatOfExtension(const QString &AExt)
{
    for (const TcxExportFormatInfo &info : ExportFormats())
        if (!AExt.isEmpty() && info.HasExtension(AExt))
            return &info;
    return nullptr;
}

const TcxExportFormatInfo *ExportFormatOfFilterIndex(int AIndex)
{
    const std::vector<TcxExportFormatInfo> &formats = ExportFormats();
    // The range is tested first, so 0 or a negative index never reaches the conversion to size_t.
    return AIndex >= 1 && AIndex <= int(formats.size()) ? &formats[size_t(AIndex - 1)] : nullptr;
}

int ExportFilterIndexOf(const TcxExportFormatInfo *AInfo)
{
    const std::vector<TcxExportFormatInfo> &formats = ExportFormats();
    // Compares addresses, not formats: a copy of an entry gives 0, as nullptr does.
    for (size_t i = 0; i < formats.size(); ++i)
        if (&formats[i] == AInfo)
            return int(i) + 1;
    return 0;
}

QString XlsLimitMessage()
{
    // The numbers are written out, so they must be kept in step with cxXlsMaxRows and
    // cxXlsMaxColumns.
    return QStringLiteral("Soubor xls pojme nejvýše 65536 řádků a 256 sloupců. Zvolte formát xlsx.");
}

// ---------------------------------------------------------------------------
// Number formats

namespace {

// Literal text as a spreadsheet writes it: with AQuoteAll everything quoted,
// else signs, brackets and spaces as they are and anything else quoted.
QString SpreadsheetLiteral(const QString &AText, bool AQuoteAll = false)
{
    QString out, quoted;
    // Closes the quoted run collected so far. It must run before anything goes to out directly, or
    // the order of the text would change: " kg" gives a bare space, then "kg" in quotes.
    auto flush = [&] {
        if (!quoted.isEmpty())
            out += u'"' + quoted + u'"';
        quoted.clear();
    };
    for (QChar c : AText) {
        if (!AQuoteAll && QStringView(u"-+()/: $").contains(c)) {
            flush();
            out += c;
        } else if (c == u'"') {
            flush();
            // A quote cannot stand inside a quoted run, so it is written between runs, escaped by
            // a backslash.
            out += QStringLiteral("\\\"");
        } else {
            quoted += c;
        }
    }
    flush();
    return out;
}

// A section of a display format, as FormatFloat reads it, in a spreadsheet's terms.
QString SpreadsheetSection(const TFloatFormatSection &S)
{
    // A section that shows no number is quoted whole, signs too, so that a lone "-" is read as
    // text.
    if (!S.HasPlaceholder)
        return SpreadsheetLiteral(S.Literal, true);
    QString digits;
    if (S.Thousands || S.SpaceGrouped()) {
        // "#,##0" with the zeros the format forces.
        const int width = std::max(4, S.ForcedInt);
        // With ForcedInt 1 the width is 4: three "#", then "0", and a comma where three places
        // remain, giving "#,##0". With ForcedInt 5 it is "00,000", and with 0 it is "#,###".
        for (int i = 0; i < width; ++i) {
            if (i > 0 && (width - i) % 3 == 0)
                digits += u',';
            digits += i >= width - S.ForcedInt ? u'0' : u'#';
        }
        while (digits.startsWith(QStringLiteral("##")))
            digits.remove(0, 1);
    } else {
        // No forced digit gives "#", which shows nothing before the decimal point for 0.5;
        // otherwise one "0" for each forced digit.
        digits = S.ForcedInt == 0 ? QStringLiteral("#") : QString(S.ForcedInt, u'0');
    }
    const QString fraction = S.FractionPlaceholders();
    if (!fraction.isEmpty())
        digits += u'.' + fraction;
    // At least one exponent digit is written, even if the section asks for none.
    if (S.Scientific)
        digits += QStringLiteral("E") + (S.ExpSignAlways ? u'+' : u'-') + QString(std::max(1, S.ExpDigits), u'0');
    return SpreadsheetLiteral(S.Prefix) + digits + SpreadsheetLiteral(S.Suffix);
}

} // namespace

QString SpreadsheetNumberFormat(const QString &ADisplayFormat)
{
    if (ADisplayFormat.isEmpty())
        return QString();
    // The sections as the platform's formatter reads them.
    const std::vector<TFloatFormatSection> parts = ParseFloatFormat(ADisplayFormat);
    // An empty first section gives the general format even if later sections have content.
    if (parts[0].Empty)
        return QString();

    const QString positive = SpreadsheetSection(parts[0]);
    QStringList sections{positive};
    const bool hasNegative = parts.size() > 1 && !parts[1].Empty;
    const bool hasZero = parts.size() > 2 && !parts[2].Empty;
    if (hasNegative)
        sections << SpreadsheetSection(parts[1]);
    else if (hasZero)
        sections << u'-' + positive;
    if (hasZero)
        sections << SpreadsheetSection(parts[2]);
    return sections.join(u';');
}
