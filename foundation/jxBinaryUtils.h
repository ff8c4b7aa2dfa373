#pragma once
// Byte strings: a counted buffer of bytes with copy-on-write modification,
// conversions to and from code page 1250 text, a factory, and a process-wide
// cache of constant byte strings (the XML model and parser intern their
// delimiters and names there). Positions are 1-based, like text positions.
//
// Holders and copy-on-write
// -------------------------
// IjxBinaryString is a counted handle (std::shared_ptr); an empty handle means
// "no byte string" (nil) and stands for an empty result where an operation
// says so (Copy). The operations look at the holder count, the number of
// handles that refer to the buffer:
//
// - Delete and Append change a buffer held once in place and return the same
//   buffer; a buffer held more than once is left alone and a new buffer is
//   returned. Copy returns the buffer itself when asked for the whole range.
// - SetByte and SetSize change the buffer in place WHATEVER the holder count:
//   every holder sees the change. A holder that wants to change a buffer it
//   may share calls TjxBinaryManager::EnsureUnique first.
// - GetBytes returns the buffer's own array (no copy) and FromBytes adopts the
//   caller's array (no copy of the bytes; QByteArray keeps the caller's own
//   array unchanged when the buffer is later written).
// - Delete is asymmetric on a position outside the buffer: a buffer held once
//   raises "Invalid data index", one held more than once returns what the
//   ranges outside the deleted one give (e.g. the buffer itself).
//
// A byte string is not locked; give each thread its own handle and change a
// shared buffer only through Delete, Append or after EnsureUnique.

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <memory>
#include <span>

class QIODevice;
class TjxBinaryString;

using IjxBinaryString = std::shared_ptr<TjxBinaryString>;

class TjxBinaryString : public std::enable_shared_from_this<TjxBinaryString> {
public:
    TjxBinaryString() = default;
    explicit TjxBinaryString(QByteArray data) : m_data(std::move(data)) {}

    TjxBinaryString(const TjxBinaryString &) = delete;
    TjxBinaryString &operator=(const TjxBinaryString &) = delete;

    // The number of handles holding this buffer.
    long HolderCount() const noexcept { return weak_from_this().use_count(); }

    // The buffer's own array (shared, not copied).
    QByteArray &GetBytes() noexcept { return m_data; }
    const QByteArray &GetBytes() const noexcept { return m_data; }

    // Positions run from 1 to GetSize(); any other raises EListError
    // "Invalid data index".
    char *GetByteAddress(int position);
    const char *GetByteAddress(int position) const;
    quint8 GetByte(int position) const;
    void SetByte(int position, quint8 value);

    int GetSize() const noexcept { return int(m_data.size()); }
    // Resizes in place; bytes beyond the old size are zero.
    void SetSize(int count);

    // The position of the first occurrence of the pattern, 0 when none. An
    // empty buffer or an empty (or absent) pattern raises "Invalid data index".
    int Pos(const IjxBinaryString &pattern) const;
    int Pos(const QByteArray &pattern) const;

    IjxBinaryString Clone() const;
    // The bytes from `start`, at most `count` of them (2147483647 means "to the
    // end"). The whole range gives this buffer itself; an empty range gives nil.
    IjxBinaryString Copy(int start, int count);
    IjxBinaryString Delete(int start, int count);
    // Absent parts are skipped.
    IjxBinaryString Append(std::initializer_list<IjxBinaryString> parts);
    IjxBinaryString Append(std::span<const IjxBinaryString> parts);

    // The bytes decoded from code page 1250.
    QString ToString() const;
    // New buffers in which only the ASCII letters change case.
    IjxBinaryString LowerCase() const;
    IjxBinaryString UpperCase() const;

    // An absent byte string equals an empty one.
    bool IsEqual(const IjxBinaryString &other) const;
    bool IsEqual(const QByteArray &other) const;
    bool IsChar(int position, char c) const;
    bool IsByte(int position, quint8 b) const;
    bool IsOneOf(int position, std::initializer_list<char> chars) const;
    bool IsOneOf(int position, std::initializer_list<quint8> bytes) const;

private:
    IjxBinaryString Self();
    IjxBinaryString CopyRange(qint64 start, qint64 count);
    void CheckPosition(int position) const;
    int PosOf(const char *pattern, qsizetype patternSize) const;

    QByteArray m_data;
};

class TjxBinaryManager {
public:
    TjxBinaryManager() = delete;

    // Text encoded to code page 1250 (a character outside it becomes '?').
    static IjxBinaryString FromString(const QString &text);
    // A literal is text (UTF-8 in the source).
    static IjxBinaryString FromString(const char *text) { return FromString(QString::fromUtf8(text)); }
    // 8-bit text: the bytes as they are.
    static IjxBinaryString FromString(const QByteArray &text);
    // Adopts the array (no copy).
    static IjxBinaryString FromBytes(QByteArray data);
    // A QBuffer's array is adopted; any other device is read whole from
    // position 0 (from where it stands when it is sequential).
    static IjxBinaryString FromStream(QIODevice *stream);
    // One part gives that part itself (nil included); otherwise a new buffer
    // with the present parts one after the other.
    static IjxBinaryString Join(std::initializer_list<IjxBinaryString> parts);
    static IjxBinaryString Join(std::span<const IjxBinaryString> parts);
    // Replaces a byte string held elsewhere too by its own clone.
    static void EnsureUnique(IjxBinaryString &str);
};

// The process-wide cache of constant byte strings. While at least one client
// is registered, GetString gives the same object for the same text; when the
// last client leaves, the cache is emptied. Thread-safe.
class TjxConstantManager {
public:
    TjxConstantManager() = delete;

    static IjxBinaryString GetString(const QString &text);
    static void RegisterClient(const void *client);
    static void UnRegisterClient(const void *client);
};
