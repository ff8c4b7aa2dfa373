// The configuration storage through which state components keep their
// values in the settings file, with the "jxstg" value encoding.

#include "jxCfgStorage.h"

#include "jxClassesStreams.h"
#include "RtlScope.h"
#include "RtlStringList.h"
#include "RtlSysUtils.h"

#include <QBuffer>
#include <QFileDevice>
#include <QStringDecoder>

#include <memory>

namespace {

constexpr int BlockSize = 4096;
constexpr int HeaderSize = 9;
// No value the program stores comes near this; a stored value that would
// decode to more is damaged, and is never decoded that far.
constexpr qint64 MaxDecodedSize = 64 * 1024 * 1024;
// The most bytes a stored value of at most MaxDecodedSize takes: its header,
// and a compressed container of data that does not compress (zlib adds less
// than a byte in 2048 to it). A stored value over this is damaged before it
// is read.
constexpr qint64 MaxStoredSize = MaxDecodedSize + (MaxDecodedSize >> 11) + 64;
const char HeaderTag[] = "jxstg";

QString DamagedValue() { return QStringLiteral("Invalid stream format"); }

// The bytes of a value header: "jxstg", version '1', C, S, '#'.
QByteArray MakeHeader(bool compressed, bool scrambled)
{
    QByteArray h("jxstg1");
    h.append(compressed ? '1' : '0');
    h.append(scrambled ? '1' : '0');
    h.append('#');
    return h;
}

bool IsHeader(const QByteArray &bytes)
{
    return bytes.size() >= HeaderSize && bytes.startsWith(HeaderTag) && bytes[8] == '#';
}

// Bytes that a decoder would take for a header with compression or scrambling.
bool LooksEncoded(const QByteArray &bytes)
{
    return IsHeader(bytes) && (bytes[6] == '1' || bytes[7] == '1');
}

bool IsHeaderText(const QString &value)
{
    return value.size() >= HeaderSize && value.startsWith(QLatin1String(HeaderTag)) && value[8] == u'#';
}

// The keyless shift applied to each block: it depends on the byte's 1-based
// position in its block and on the low 8 bits of the bytes before the block.
// Obfuscation only.
void Scramble(char *data, qint64 count, quint64 before, bool undo)
{
    const unsigned b = unsigned(before & 0xFF);
    for (qint64 i = 0; i < count; ++i) {
        const unsigned pos = unsigned((i + 1) & 0xFF);
        const unsigned char shift = static_cast<unsigned char>(pos * 167u + b * 29u + 0x3Bu);
        auto &byte = reinterpret_cast<unsigned char &>(data[i]);
        byte = static_cast<unsigned char>(undo ? byte - shift : byte + shift);
    }
}

void WriteAll(QIODevice *dest, const char *data, qint64 count)
{
    if (count > 0 && dest->write(data, count) != count)
        throw EWriteError(QStringLiteral("Stream write error"));
}

// Sets a stream's size to 0 (memory and file streams).
void Truncate(QIODevice *stream)
{
    if (auto *buffer = qobject_cast<QBuffer *>(stream)) {
        buffer->seek(0);
        buffer->buffer().clear();
    } else if (auto *file = qobject_cast<QFileDevice *>(stream)) {
        file->resize(0);
        file->seek(0);
    }
}

// Copies from the source's position to its end; returns the bytes copied.
qint64 CopyRest(QIODevice *source, QIODevice *dest)
{
    char block[BlockSize];
    qint64 total = 0;
    for (;;) {
        const qint64 n = source->read(block, BlockSize);
        if (n <= 0)
            break;
        WriteAll(dest, block, n);
        total += n;
    }
    return total;
}

// Puts a temporary memory stream's bytes in place of a stream's content; a
// memory stream takes them over without a copy.
void ReplaceContent(QIODevice *stream, QBuffer &temp)
{
    if (auto *buffer = qobject_cast<QBuffer *>(stream)) {
        buffer->buffer() = std::move(temp.buffer());
        temp.buffer().clear();
    } else {
        Truncate(stream);
        WriteAll(stream, temp.data().constData(), temp.data().size());
    }
    stream->seek(0);
}

// Lets a memory stream grow once, to hold ACount more bytes from its position.
void ReserveFor(QIODevice *stream, qint64 count)
{
    if (auto *buffer = qobject_cast<QBuffer *>(stream); buffer && count > 0)
        buffer->buffer().reserve(qMax<qint64>(buffer->size(), buffer->pos() + count));
}

} // namespace

// ---------------------------------------------------------------------------

class TJxCfgCustomStorage::StateScope {
public:
    StateScope(TJxCfgCustomStorage *storage, TJxCfgStorageStateItem item) : m_storage(storage), m_item(item)
    {
        m_storage->FStorageState |= m_item;
    }
    ~StateScope()
    {
        m_storage->FStorageState &= ~unsigned(m_item);
        ScopeCleanupDone();
    }
    StateScope(const StateScope &) = delete;
    StateScope &operator=(const StateScope &) = delete;

private:
    TJxCfgCustomStorage *m_storage;
    TJxCfgStorageStateItem m_item;
};

TJxCfgCustomStorage::TJxCfgCustomStorage(QObject *AOwner)
    : QObject(AOwner), FOptions(new TJxCfgStorageOptions(this))
{
}

TJxCfgCustomStorage::~TJxCfgCustomStorage() = default;

bool TJxCfgCustomStorage::ValueExists(const QString &, const QString &) { return false; }
bool TJxCfgCustomStorage::DeleteKey(const QString &, const QString &) { return false; }
bool TJxCfgCustomStorage::SectionExists(const QString &) { return false; }
bool TJxCfgCustomStorage::GetActive() { return false; }
void TJxCfgCustomStorage::SetActive(bool) {}
bool TJxCfgCustomStorage::EraseSection(const QString &) { return false; }

void TJxCfgCustomStorage::ReadSectionValues(const QString &, TStringList *Strings)
{
    if (Strings)
        Strings->Clear();
}

// --- encoding --------------------------------------------------------------

void TJxCfgCustomStorage::EncodeStream(QIODevice *ASource, QIODevice *ADest, bool ACompression, bool AEncryption)
{
    if (ASource->size() == 0) {
        Truncate(ADest);
        ADest->seek(0);
        return;
    }
    if (!ACompression && !AEncryption) {
        ASource->seek(0);
        if (!LooksEncoded(ASource->peek(HeaderSize))) {
            CopyRest(ASource, ADest);
            ADest->seek(0);
            return;
        }
        // Plain bytes that begin like an encoded value would be misread:
        // store them compressed instead.
        ACompression = true;
    }

    const QByteArray header = MakeHeader(ACompression, AEncryption);
    WriteAll(ADest, header.constData(), header.size());
    std::unique_ptr<TZipStream> zip;
    if (ACompression)
        zip = std::make_unique<TZipStream>(ADest, TCompressionLevel::clDefault);
    char block[BlockSize];
    quint64 done = 0;
    for (;;) {
        const qint64 n = qMax<qint64>(0, ASource->read(block, BlockSize));
        if (AEncryption)
            Scramble(block, n, done, false);
        if (zip)
            zip->Write(block, qint32(n));
        else
            WriteAll(ADest, block, n);
        done += quint64(n);
        if (n < BlockSize)
            break;
    }
    if (zip) {
        zip->Finish();
        zip.reset();
    }
    ADest->seek(0);
}

void TJxCfgCustomStorage::EncodeStream(QIODevice *AStream, bool ACompression, bool AEncryption)
{
    QBuffer temp;
    temp.open(QIODevice::ReadWrite);
    EncodeStream(AStream, &temp, ACompression, AEncryption);
    ReplaceContent(AStream, temp);
}

void TJxCfgCustomStorage::EncodeStream(QIODevice *ASource, QIODevice *ADest)
{
    EncodeStream(ASource, ADest, FOptions->Compression(), FOptions->Encryption());
}

void TJxCfgCustomStorage::EncodeStream(QIODevice *AStream)
{
    EncodeStream(AStream, FOptions->Compression(), FOptions->Encryption());
}

int TJxCfgCustomStorage::DecodeStream(QIODevice *ASource, QIODevice *ADest)
{
    if (ASource->size() == 0) {
        Truncate(ADest);
        return 0;
    }
    const qint64 start = ASource->pos();
    const QByteArray header = ASource->read(HeaderSize);
    const bool isHeader = header.size() == HeaderSize && IsHeader(header);
    const bool compressed = isHeader && header[6] == '1';
    const bool scrambled = isHeader && header[7] == '1';
    if (!compressed && !scrambled) {
        ASource->seek(start);
        if (!ASource->isSequential())
            ReserveFor(ADest, ASource->size() - start);
        return int(CopyRest(ASource, ADest));
    }

    std::unique_ptr<TZipStream> zip;
    if (compressed) {
        zip = TZipStream::Open(ASource);
        if (zip->Header().DUnCompSize > MaxDecodedSize)
            throw EJxCfgStorageError(DamagedValue());
        ReserveFor(ADest, zip->Header().DUnCompSize);
    } else if (!ASource->isSequential()) {
        ReserveFor(ADest, qMin(MaxDecodedSize, ASource->size() - ASource->pos()));
    }
    char block[BlockSize];
    quint64 total = 0;
    for (;;) {
        const qint64 n = zip ? zip->Read(block, BlockSize) : qMax<qint64>(0, ASource->read(block, BlockSize));
        if (total + quint64(n) > quint64(MaxDecodedSize))
            throw EJxCfgStorageError(DamagedValue());
        if (scrambled)
            Scramble(block, n, total, true);
        WriteAll(ADest, block, n);
        total += quint64(n);
        if (n < BlockSize)
            break;
    }
    return int(total);
}

int TJxCfgCustomStorage::DecodeStream(QIODevice *AStream)
{
    QBuffer temp;
    temp.open(QIODevice::ReadWrite);
    const int count = DecodeStream(AStream, &temp);
    ReplaceContent(AStream, temp);
    return count;
}

QString TJxCfgCustomStorage::EncodeString(const QString &AValue, bool AEncryption)
{
    if (AEncryption)
        return QString::fromLatin1(MakeHeader(false, true)) + QString::fromLatin1(AValue.toUtf8().toBase64());
    // A plain value that begins like a header gets a header of its own, so
    // that reading strips only that.
    if (IsHeaderText(AValue))
        return QString::fromLatin1(MakeHeader(false, false)) + AValue;
    return AValue;
}

QString TJxCfgCustomStorage::DecodeString(const QString &AValue)
{
    if (!IsHeaderText(AValue))
        return AValue;
    const QString rest = AValue.mid(HeaderSize);
    if (AValue[7] != u'1')
        return rest;
    for (const QChar c : rest)
        if (c.unicode() > 0x7F)
            throw EJxCfgStorageError(DamagedValue());
    const auto bytes = QByteArray::fromBase64Encoding(rest.toLatin1(),
                                                      QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        throw EJxCfgStorageError(DamagedValue());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(*bytes);
    if (utf8.hasError())
        throw EJxCfgStorageError(DamagedValue());
    return text;
}

// --- reading and writing ---------------------------------------------------

QString TJxCfgCustomStorage::ReadString(const QString &Section, const QString &Ident, const QString &Default)
{
    StateScope scope(this, stgsReading);
    if (!GetActive() || !ValueExists(Section, Ident))
        return Default;
    QString raw;
    DoReadString(Section, Ident, raw);
    return DecodeString(raw);
}

int TJxCfgCustomStorage::ReadStream(const QString &Section, const QString &Ident, QIODevice *Dest)
{
    StateScope scope(this, stgsReading);
    if (!GetActive() || !ValueExists(Section, Ident))
        return -1;
    QBuffer raw;
    raw.open(QIODevice::ReadWrite);
    try {
        DoReadStream(Section, Ident, &raw);
    } catch (const EReadError &e) {
        throw EJxCfgStorageError(e.Message());
    }
    raw.seek(0);
    // A plain value is its bytes: one over the bound is damaged, as one
    // that would decode to more is.
    const bool plain = !LooksEncoded(raw.peek(HeaderSize));
    if (plain && raw.size() > MaxDecodedSize)
        throw EJxCfgStorageError(DamagedValue());
    // A plain value is the bytes read: an empty memory stream takes them
    // over instead of a copy.
    if (auto *dest = qobject_cast<QBuffer *>(Dest); dest && dest->size() == 0 && plain) {
        dest->buffer() = std::move(raw.buffer());
        raw.buffer().clear();
        dest->seek(dest->size());
        return int(dest->size());
    }
    return DecodeStream(&raw, Dest);
}

void TJxCfgCustomStorage::WriteString(const QString &Section, const QString &Ident, const QString &Value)
{
    StateScope scope(this, stgsWriting);
    if (!GetActive())
        return;
    if (Value.isEmpty() && FOptions->DeleteEmptyValues()) {
        if (ValueExists(Section, Ident))
            DeleteKey(Section, Ident);
        return;
    }
    if (ValueExists(Section, Ident))
        DoBeforeModify();
    else
        DoBeforeAdd(Section, Ident);
    DoWriteString(Section, Ident, EncodeString(Value, FOptions->Encryption()));
    DoAfterWrite();
}

void TJxCfgCustomStorage::WriteStream(const QString &Section, const QString &Ident, QIODevice *Stream)
{
    StateScope scope(this, stgsWriting);
    if (!GetActive())
        return;
    if (Stream->size() == 0 && FOptions->DeleteEmptyValues()) {
        if (ValueExists(Section, Ident) && !DeleteKey(Section, Ident))
            throw EJxCfgStorageError(
                Format(u"Z úložiště se nepodařilo odstranit prázdnou hodnotu ClassName = \"%s\", ComponentName = \"%s\"",
                       Section, Ident));
        return;
    }
    if (ValueExists(Section, Ident))
        DoBeforeModify();
    else
        DoBeforeAdd(Section, Ident);
    const bool compression = FOptions->Compression();
    const bool encryption = FOptions->Encryption();
    if (compression || encryption || LooksEncoded(Stream->peek(HeaderSize))) {
        QBuffer encoded;
        encoded.open(QIODevice::ReadWrite);
        EncodeStream(Stream, &encoded, compression || !encryption, encryption);
        DoWriteStream(Section, Ident, &encoded);
    } else {
        DoWriteStream(Section, Ident, Stream);
    }
    DoAfterWrite();
}

// ---------------------------------------------------------------------------

TJxCfgStorageIni::TJxCfgStorageIni(QObject *AOwner) : TJxCfgCustomStorage(AOwner) {}

TJxCfgStorageIni::~TJxCfgStorageIni() = default;

TJxMemIniFile *TJxCfgStorageIni::IniFile() const
{
    return FIniFile.data();
}

void TJxCfgStorageIni::SetIniFile(TJxMemIniFile *Value)
{
    FIniFile = Value;
}

bool TJxCfgStorageIni::GetActive()
{
    return !FIniFile.isNull();
}

void TJxCfgStorageIni::DoWriteStream(const QString &Section, const QString &Ident, QIODevice *Stream)
{
    FIniFile->IniFile()->WriteBinaryStream(Section, Ident, Stream);
}

void TJxCfgStorageIni::DoWriteString(const QString &Section, const QString &Ident, const QString &Value)
{
    FIniFile->IniFile()->WriteString(Section, Ident, Value);
}

void TJxCfgStorageIni::DoReadStream(const QString &Section, const QString &Ident, QIODevice *Stream)
{
    // A value larger than any value of the bound is damaged unread.
    FIniFile->IniFile()->ReadBinaryStream(Section, Ident, Stream, MaxStoredSize);
}

void TJxCfgStorageIni::DoReadString(const QString &Section, const QString &Ident, QString &Value)
{
    Value = FIniFile->IniFile()->ReadString(Section, Ident, QString());
}

bool TJxCfgStorageIni::ValueExists(const QString &Section, const QString &Ident)
{
    return GetActive() && FIniFile->IniFile()->ValueExists(Section, Ident);
}

bool TJxCfgStorageIni::DeleteKey(const QString &Section, const QString &Ident)
{
    if (!GetActive())
        return false;
    FIniFile->IniFile()->DeleteKey(Section, Ident);
    return true;
}

bool TJxCfgStorageIni::SectionExists(const QString &Section)
{
    return GetActive() && FIniFile->IniFile()->SectionExists(Section);
}

bool TJxCfgStorageIni::EraseSection(const QString &Section)
{
    if (!GetActive())
        return false;
    FIniFile->IniFile()->EraseSection(Section);
    return true;
}

void TJxCfgStorageIni::ReadSectionValues(const QString &Section, TStringList *Strings)
{
    if (GetActive() && Strings)
        FIniFile->IniFile()->ReadSectionValues(Section, *Strings);
}
