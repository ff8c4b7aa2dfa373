// The remoting string list and stream, and interface requests by GUID.

#include "uDAInterfaceQuery.h"
#include "uDAMemDataTable.h"
#include "uROClasses.h"

#include "RtlExceptions.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

struct TChangeCounter {
    int Count = 0;
    void Attach(TROStream &s)
    {
        // The handler captures this, so the counter must stay in place while the stream can still
        // report.
        s.OnChange = [this](IROStream *) { ++Count; };
    }
};

} // namespace

TEST(TableROStream, WhichOperationsReportAChange)
{
    const struct {
        const char *Name;
        std::function<void(TROStream &)> Op;
        // The last row writes straight to the storage below the stream, which passes by the change
        // report.
        int Reports; // outside update mode; inside it none
    } cases[] = {
        {"position", [](TROStream &s) { s.SetPosition(1); }, 0},
        {"read", [](TROStream &s) { s.Read(2); }, 0},
        {"size", [](TROStream &s) { s.SetSize(1); }, 1},
        {"write buffer", [](TROStream &s) { s.Write("ab", 2); }, 1},
        {"write bytes", [](TROStream &s) { s.Write(QByteArray("ab")); }, 1},
        {"storage write", [](TROStream &s) { s.Storage().write("ab", 2); }, 0},
    };
    for (const bool update : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (update ? " in update mode" : ""));
            TROStream s;
            // Written before the counter is attached, so the preparation is not counted.
            s.Write(QByteArray("xyz"));
            TChangeCounter changes;
            changes.Attach(s);
            if (update)
                s.BeginUpdate();
            c.Op(s);
            EXPECT_EQ(changes.Count, update ? 0 : c.Reports);
            if (update) {
                s.EndUpdate();
                // EndUpdate reports once whatever happened in between, even for a mere read or a
                // move of the position.
                EXPECT_EQ(changes.Count, 1);
            }
        }
    }
}

TEST(TableROStream, PositionSizeAndStorageShareOneState)
{
    TROStream s;
    s.Write(QByteArray("ABCDE"));
    EXPECT_EQ(s.Position(), 5);
    // The position may lie past the end. The next write fills the gap: bytes 5 and 6 become zero
    // and "x" lands at 7, for 8 bytes in all.
    s.SetPosition(7);
    EXPECT_EQ(s.Size(), 5); // a position past the end changes nothing
    s.Write(QByteArray("x"));
    // The length is given because the text holds zero bytes, at which a plain literal would end.
    EXPECT_EQ(s.Bytes(), QByteArray("ABCDE\0\0x", 8));
    // Shrinking the stream leaves the position at 8, now past the end, so the read that follows
    // gives nothing instead of failing.
    s.SetSize(2);
    EXPECT_EQ(s.Position(), 8);
    EXPECT_EQ(s.Read(4), QByteArray());
    s.SetPosition(0);
    EXPECT_EQ(s.Read(10), QByteArray("AB"));
    // Moving the storage moves the stream as well, since there is only one position. The write at
    // 1 then replaces "B" and grows the content from 2 bytes to 3.
    s.Storage().seek(1);
    EXPECT_EQ(s.Position(), 1);
    s.Storage().write("zz");
    EXPECT_EQ(s.Bytes(), QByteArray("Azz"));
    EXPECT_EQ(s.Position(), 3);
    EXPECT_THROW(s.SetPosition(-1), EStreamError);
    EXPECT_THROW(s.SetSize(-1), EStreamError);
}

TEST(TableROStream, UpdateModeMisuseChangesNothing)
{
    TROStream s;
    s.Write(QByteArray("abc"));
    TChangeCounter changes;
    changes.Attach(s);
    // Written as try and catch, because the text of the message is checked as well as the type.
    try {
        s.EndUpdate();
        ADD_FAILURE() << "no error";
    } catch (const EStreamError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Stream is not in UpdateMode"));
    }
    EXPECT_FALSE(s.InUpdateMode());
    s.BeginUpdate();
    try {
        s.BeginUpdate();
        ADD_FAILURE() << "no error";
    } catch (const EStreamError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Stream is already in UpdateMode"));
    }
    // The refused second BeginUpdate leaves the first one in force, and neither error has touched
    // the content or sent a report.
    EXPECT_TRUE(s.InUpdateMode());
    EXPECT_EQ(s.Bytes(), QByteArray("abc"));
    EXPECT_EQ(changes.Count, 0);
    s.EndUpdate(); // one update, not nested
    EXPECT_FALSE(s.InUpdateMode());
    EXPECT_EQ(changes.Count, 1);
}

TEST(TableROStream, HandlerErrorLeavesTheNewContent)
{
    TROStream s;
    s.OnChange = [](IROStream *) { throw std::runtime_error("handler"); };
    // The bytes are stored before the handler runs, so its exception reaches the caller but does
    // not undo the write.
    EXPECT_THROW(s.Write(QByteArray("new")), std::runtime_error);
    EXPECT_EQ(s.Bytes(), QByteArray("new"));
    s.BeginUpdate();
    EXPECT_THROW(s.EndUpdate(), std::runtime_error);
    // The stream leaves update mode before it calls the handler; otherwise a failing handler would
    // leave it stuck there.
    EXPECT_FALSE(s.InUpdateMode());
}

namespace {

class TTrackedList : public TStringList {
public:
    explicit TTrackedList(bool &destroyed) : m_destroyed(destroyed) {}
    ~TTrackedList() override { m_destroyed = true; }

private:
    // Refers to a flag outside the object, so that it can still be read after the list is gone.
    bool &m_destroyed;
};

} // namespace

TEST(TableROStrings, OwnsItsListOnlyWhenAsked)
{
    for (const bool owns : {true, false}) {
        bool destroyed = false;
        auto *list = new TTrackedList(destroyed);
        {
            // The inner block ends the life of the wrapper before the flag is checked.
            auto strings = std::make_shared<TROStrings>(list, owns);
            EXPECT_EQ(&strings->Strings(), list);
        }
        EXPECT_EQ(destroyed, owns);
        // Without ownership the list is still alive and belongs to the test. Deleting it in the
        // other case would free it twice.
        if (!owns)
            delete list;
    }
}

TEST(TableROStrings, SettingTheTextIsOneChange)
{
    TROStrings strings(new TStringList, true);
    int changes = 0;
    strings.Strings().OnChange = [&](TStringList *) { ++changes; };
    // CR LF, LF and CR each end a line. The last CR closes "c" and adds no empty line after it,
    // and Text() gives every line back with CR LF.
    strings.SetText(QStringLiteral("a\r\nb\nc\r"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(strings.Strings().ToQStringList(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(strings.Text(), QStringLiteral("a\r\nb\r\nc\r\n"));
    strings.Add(QStringLiteral("d"));
    EXPECT_EQ(changes, 2);
}

namespace {

class ITestIntf : public IDAStronglyTypedDataTable {
public:
    static constexpr const char16_t *IID = u"{11111111-2222-3333-4444-555555555555}";
    virtual int Answer() = 0;
};

class TTestRules final : public TDADataTableRules, public ITestIntf, public IDAInterfaceProvider {
public:
    explicit TTestRules(TDADataTable *t) : TDADataTableRules(t) {}
    TDADataTable *GetDataTable() const override { return DataTable(); }
    int Answer() override { return 42; }
    IDAStronglyTypedDataTable *GetInterface(QStringView iid) override
    {
        // The cast picks the ITestIntf base among several, so the caller may cast the returned
        // pointer back to ITestIntf.
        if (iid.compare(QStringView(IID), Qt::CaseInsensitive) == 0)
            return static_cast<ITestIntf *>(this);
        return nullptr;
    }
};

std::unique_ptr<TDADataTableRules> CreateTestRules(TDADataTable *t)
{
    return std::make_unique<TTestRules>(t);
}

} // namespace

TEST(TableInterfaceByGuid, RequestGoesToTheRulesObject)
{
    // The registry keeps the class for the rest of the process.
    static TDADataTableRulesClassInfo cls;
    cls.ClassName = QStringLiteral("TTestRules");
    cls.Create = &CreateTestRules;
    const QString id = QStringLiteral("{0F0F0F0F-0000-0000-0000-00000000ABCD}");
    RegisterTableRulesClass(id, &cls);

    TDAMemDataTable t;
    // Without a rules object there is nothing to ask, and the request gives null instead of an
    // error.
    EXPECT_EQ(QueryInterfaceByGuid(t, QStringView(ITestIntf::IID)), nullptr);
    t.SetBusinessRulesID(id);
    // The GUID is asked for as written and in lower case, and both must reach the same interface.
    for (const QString &guid : {QString::fromUtf16(ITestIntf::IID), QString::fromUtf16(ITestIntf::IID).toLower()}) {
        IDAStronglyTypedDataTable *intf = QueryInterfaceByGuid(t, guid);
        ASSERT_NE(intf, nullptr);
        EXPECT_EQ(static_cast<ITestIntf *>(intf)->Answer(), 42);
        EXPECT_EQ(intf->GetDataTable(), &t);
    }
    // Differs from the known GUID in the last digit only, so a comparison of just the beginning
    // would be noticed.
    EXPECT_EQ(QueryInterfaceByGuid(t, u"{11111111-2222-3333-4444-555555555556}"), nullptr);
    t.SetBusinessRulesID(QString());
    EXPECT_EQ(QueryInterfaceByGuid(t, QStringView(ITestIntf::IID)), nullptr);
}
