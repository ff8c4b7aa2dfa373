// Blob fields as streams, on the configuration schema's G_JOURNAL (memo
// JRLTEXT at 4, blob JRLDATA at 6).

#include "SchemaTestUtil.h"

#include "RtlExceptions.h"

namespace {

// Counts change events of a field. The handler refers to this object, so it must be detached
// before the counter goes away.
struct TAssignCounter {
    int Count = 0;
    void Changed(TDAField *) { ++Count; }
};

// Members are initialised in declaration order, and Rules, Text and Data are all taken from Table,
// so Table has to stay first. The three pointers are valid only while Table lives.
struct TJournal {
    std::unique_ptr<TDAMemDataTable> Table = MakeRulesTable(Ids::ConfigGJournal);
    Config::IG_JOURNAL *Rules = Typed<Config::IG_JOURNAL>(*Table);
    TDAField *Text = Table->Fields().Fields(4);
    TDAField *Data = Table->Fields().Fields(6);

    // Runs a full edit and post, so the table is no longer editing when it returns.
    void Store(const QByteArray &bytes)
    {
        Table->Edit();
        Data->SetAsBytes(bytes);
        Table->Post();
    }
};

} // namespace

TEST(SchemaRulesBlob, GetterGivesTheBytesAndLeavesTheField)
{
    TJournal j;
    // The explicit length keeps the leading zero byte from ending the data. The literal is split
    // because A, B and C are hex digits and would otherwise be read as part of \x01.
    j.Store(QByteArray("\x00\x01" "ABC\xff", 6));
    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing);
        if (editing)
            j.Table->Edit();
        const std::shared_ptr<IROStream> s = j.Rules->GetJRLDATA();
        // Moved off the start so that the rewind by the next getter call can be seen.
        s->SetPosition(4);
        // The getter hands out the same stream object again, refilled and set back to position 0,
        // so a position held by an earlier caller is lost.
        EXPECT_EQ(j.Rules->GetJRLDATA(), s);
        EXPECT_EQ(s->Position(), 0);
        EXPECT_EQ(s->Bytes(), QByteArray("\x00\x01" "ABC\xff", 6));
        EXPECT_EQ(j.Data->AsBytes(), QByteArray("\x00\x01" "ABC\xff", 6));
        // Filling the stream must not count as a write to the field, even in the second pass,
        // where the table is editing.
        EXPECT_FALSE(j.Table->Modified());
    }
    // A longer content replaced by a shorter one leaves nothing behind.
    j.Table->Cancel();
    j.Store("xy");
    EXPECT_EQ(j.Rules->GetJRLDATA()->Bytes(), QByteArray("xy"));
}

TEST(SchemaRulesBlob, WritesReachTheFieldWhileEditing)
{
    TJournal j;
    j.Store("ABCDE");
    TAssignCounter assigns;
    // Attached after Store, so the count starts at 0 for the writes below.
    j.Data->OnChange = TDAFieldChangeEvent(&assigns, &TAssignCounter::Changed);

    j.Table->Edit();
    const std::shared_ptr<IROStream> s = j.Rules->GetJRLDATA();
    s->SetPosition(3);
    // Neither the getter's fill nor moving the position assigns the field.
    EXPECT_EQ(assigns.Count, 0);
    s->Write(QByteArray("xy"));
    // Two bytes written at position 3 replace "DE", which leaves the position at 3 + 2 = 5.
    EXPECT_EQ(j.Data->AsBytes(), QByteArray("ABCxy"));
    EXPECT_EQ(s->Position(), 5);
    EXPECT_EQ(assigns.Count, 1);

    // An update replaces the field once, when it ends.
    s->SetPosition(0);
    s->BeginUpdate();
    s->Write(QByteArray("12"));
    s->Write(QByteArray("345678"));
    // Both writes stay in the stream while the update is open: 2 + 6 bytes replace the old five,
    // and the field takes them in one assignment, so the count goes from 1 to 2.
    EXPECT_EQ(j.Data->AsBytes(), QByteArray("ABCxy"));
    s->EndUpdate();
    EXPECT_EQ(j.Data->AsBytes(), QByteArray("12345678"));
    EXPECT_EQ(assigns.Count, 2);

    // A size change is a change too.
    s->SetSize(2);
    EXPECT_EQ(j.Data->AsBytes(), QByteArray("12"));
    j.Table->Post();
    EXPECT_EQ(j.Data->AsBytes(), QByteArray("12"));

    // Not editing: nothing is written, and the next getter call refills.
    s->Write(QByteArray("zz"));
    // After Post the write changes the stream only, so the two differ until the getter fills the
    // stream from the field again.
    EXPECT_EQ(j.Data->AsBytes(), QByteArray("12"));
    EXPECT_EQ(j.Rules->GetJRLDATA()->Bytes(), QByteArray("12"));
    // assigns is declared after j and is destroyed first, so the table must not keep a handler
    // that points to it.
    j.Data->OnChange = {};
}

TEST(SchemaRulesBlob, GetterDuringAnUpdateAndUpdateMisuse)
{
    TJournal j;
    j.Store("ABCDE");
    j.Table->Edit();
    const std::shared_ptr<IROStream> s = j.Rules->GetJRLDATA();
    s->BeginUpdate();
    s->Write(QByteArray("lost"));
    // The getter empties the stream without filling it; the writer loses
    // what it wrote so far.
    EXPECT_EQ(j.Rules->GetJRLDATA(), s);
    EXPECT_EQ(s->Size(), 0);
    EXPECT_EQ(s->Position(), 0);
    // The getter empties the stream but does not end the update, so the writer can go on and still
    // has to call EndUpdate.
    EXPECT_TRUE(s->InUpdateMode());
    EXPECT_EQ(j.Data->AsBytes(), QByteArray("ABCDE"));

    s->Write(QByteArray("kept"));
    // The rows run in order and depend on each other: a second BeginUpdate inside the open update,
    // then the row with a null Call that ends it, then an EndUpdate with none open.
    const struct {
        void (IROStream::*Call)();
        const char *Message;
        bool InUpdateModeAfter;
        const char *FieldAfter;
    } misuse[] = {
        {&IROStream::BeginUpdate, "Stream is already in UpdateMode", true, "ABCDE"},
        {nullptr, nullptr, false, nullptr}, // ends the update
        {&IROStream::EndUpdate, "Stream is not in UpdateMode", false, "kept"},
    };
    for (const auto &c : misuse) {
        if (!c.Call) {
            s->EndUpdate();
            EXPECT_EQ(j.Data->AsBytes(), QByteArray("kept"));
            continue;
        }
        SCOPED_TRACE(c.Message);
        try {
            (s.get()->*c.Call)();
            ADD_FAILURE() << "no error";
        } catch (const EStreamError &e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.Message));
        }
        // A refused call leaves mode, content, position and field as they were; "kept" is four
        // bytes, hence position 4.
        EXPECT_EQ(s->InUpdateMode(), c.InUpdateModeAfter);
        EXPECT_EQ(s->Bytes(), QByteArray("kept"));
        EXPECT_EQ(s->Position(), 4);
        EXPECT_EQ(j.Data->AsBytes(), QByteArray(c.FieldAfter));
    }
}

TEST(SchemaRulesBlob, MemoAndBlobKeepToThemselves)
{
    TJournal j;
    j.Table->Edit();
    j.Text->SetAsString(QStringLiteral("t1\r\nt2"));
    j.Data->SetAsBytes("DATA");
    j.Table->Post();

    j.Table->Edit();
    const std::shared_ptr<IROStrings> list = j.Rules->GetJRLTEXT();
    const std::shared_ptr<IROStream> s = j.Rules->GetJRLDATA();
    s->SetPosition(2);

    list->Add(QStringLiteral("t3"));
    // Adding a line writes the whole list back, so "t2", stored without a line end, now has one as
    // well.
    EXPECT_EQ(j.Text->AsString(), QStringLiteral("t1\r\nt2\r\nt3\r\n"));
    EXPECT_EQ(j.Data->AsBytes(), QByteArray("DATA"));
    // The memo write neither refills nor rewinds the blob's stream.
    EXPECT_EQ(s->Position(), 2);
    EXPECT_EQ(s->Bytes(), QByteArray("DATA"));

    s->Write(QByteArray("ta"));
    // Written at position 2, "ta" replaces "TA" and moves the position to 4.
    EXPECT_EQ(j.Data->AsBytes(), QByteArray("DAta"));
    EXPECT_EQ(j.Text->AsString(), QStringLiteral("t1\r\nt2\r\nt3\r\n"));
    EXPECT_EQ(list->Strings().ToQStringList(), (QStringList{"t1", "t2", "t3"}));

    // Reading one member leaves the other as it was.
    j.Rules->GetJRLTEXT();
    EXPECT_EQ(s->Position(), 4);
    j.Rules->GetJRLDATA();
    EXPECT_EQ(list->Count(), 3);
}
