#pragma once
// The remoting layer's string list and stream that typed table rules hand to
// their callers: IROStrings over a TStringList, and IROStream over a memory
// stream of its own with a change event and an update mode.

#include "RtlStringList.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>

// A string list shared between its owner and its callers.
class IROStrings {
public:
    virtual ~IROStrings() = default;
    virtual TStringList &Strings() = 0;

    // Pass-throughs to the list.
    QString Text() { return Strings().Text(); }
    void SetText(const QString &text) { Strings().SetText(text); }
    int Count() { return Strings().Count(); }
    QString Get(int index) { return Strings().Get(index); }
    int Add(const QString &s) { return Strings().Add(s); }
};

class TROStrings final : public IROStrings {
public:
    // With OwnsList the list is freed together with the wrapper.
    TROStrings(TStringList *aList, bool OwnsList);
    ~TROStrings() override;
    TROStrings(const TROStrings &) = delete;
    TROStrings &operator=(const TROStrings &) = delete;

    TStringList &Strings() override { return *m_list; }

private:
    TStringList *m_list;
    bool m_ownsList;
};

// A byte stream with a position. Setting the position reports nothing;
// setting the size, writing and ending an update report a change, unless the
// stream is in update mode. Update mode does not nest.
class IROStream {
public:
    virtual ~IROStream() = default;

    virtual qint64 Position() const = 0;
    virtual void SetPosition(qint64 position) = 0;
    virtual qint64 Size() const = 0;
    virtual void SetSize(qint64 size) = 0;
    // Reads up to count bytes at the position and moves past them.
    virtual qint64 Read(void *buffer, qint64 count) = 0;
    // Writes at the position (a position past the end pads with zero bytes)
    // and moves past the bytes written.
    virtual qint64 Write(const void *buffer, qint64 count) = 0;
    // "Stream is already in UpdateMode" when in update mode; nothing changes.
    virtual void BeginUpdate() = 0;
    // "Stream is not in UpdateMode" when not in update mode; nothing changes.
    virtual void EndUpdate() = 0;
    virtual bool InUpdateMode() const = 0;
    // The storage itself, sharing the position: what is written through it is
    // not reported as a change.
    virtual QIODevice &Storage() = 0;

    qint64 Write(const QByteArray &bytes) { return Write(bytes.constData(), bytes.size()); }
    QByteArray Read(qint64 count);
    // The whole content, whatever the position.
    virtual QByteArray Bytes() const = 0;
};

class TROStream final : public IROStream {
public:
    TROStream();
    ~TROStream() override;
    TROStream(const TROStream &) = delete;
    TROStream &operator=(const TROStream &) = delete;

    qint64 Position() const override;
    void SetPosition(qint64 position) override;
    qint64 Size() const override;
    void SetSize(qint64 size) override;
    qint64 Read(void *buffer, qint64 count) override;
    qint64 Write(const void *buffer, qint64 count) override;
    using IROStream::Read;
    using IROStream::Write;
    void BeginUpdate() override;
    void EndUpdate() override;
    bool InUpdateMode() const override { return m_updateMode; }
    QIODevice &Storage() override;
    QByteArray Bytes() const override;

    // Called after each reported change, with this stream as the sender.
    std::function<void(IROStream *Sender)> OnChange;

private:
    void Changed();

    class TMemoryDevice;
    std::unique_ptr<TMemoryDevice> m_device;
    bool m_updateMode = false;
};
