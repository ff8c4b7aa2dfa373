/*
 * Drives an XML library through its public calls and one internal entry point, and pins down
 * behaviour that callers rely on, including how malformed input ends. Input text goes through
 * Parse, ParsePieces or a TFedParser, and the resulting tree is flattened by Dump into a string
 * compared with a literal or with another tree. The parser tests lean on one rule: the tree and
 * the reported events must not depend on where the input was cut. The remaining tests build or
 * parse a document and check the model, the bytes written back, or the elements that a path
 * selects. Each test makes its own documents, so there is no shared state and no order between
 * tests.
 */
#include "jxXMLParser.h"

#include "RtlCodePage.h"
#include "RtlExceptions.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A null handle becomes an empty array, so a comparison with expected bytes fails normally instead
// of dereferencing null. Null and empty content therefore look the same to the tests.
QByteArray Bytes(const IjxBinaryString &s)
{
    return s ? s->GetBytes() : QByteArray();
}

// The encoding argument is what holds when the input has neither a mark nor a header that settles
// it; several tests pass one that the input must override. Both switches are on here; the Entities
// test shows that with both off the entities stay unreplaced.
std::unique_ptr<TjxXMLDocument> Parse(const QByteArray &data, TjxXMLEncoding encoding = xeUtf8)
{
    return TjxXMLDocument::ParseXML(data, true, true, encoding);
}

// Same settings as Parse, but the input is read from a device with a chosen piece size, so a tree
// that differs from Parse's points to state lost between pieces. QBuffer wants a pointer to a
// modifiable array, hence the copy, and both die on return.
std::unique_ptr<TjxXMLDocument> ParsePieces(const QByteArray &data, qint64 pieceSize,
                                            TjxXMLEncoding encoding = xeUtf8)
{
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return jxXMLInternal::ParseXMLPieces(buffer, true, true, encoding, pieceSize);
}

// The whole tree as text: names, depth, flags, attributes in order, children.
void DumpItem(const TjxXMLItem &item, std::string &out)
{
    // Index is the depth, 0 at the top, so it doubles as the indentation. Flags print as a decimal
    // sum: in the expected trees f0 is an element still open, f1 a closed one, f9 a closed one
    // with CDATA and f17 a closed one with raw content.
    out += std::string(size_t(item.Index()) * 2, ' ') + item.Name().toStdString() + " #"
           + std::to_string(item.Index()) + " f" + std::to_string(item.Flags().Bits());
    // Inner text is stored under the empty name, so it prints as "[=text]". GetValue gives the
    // stored text even for raw content, where InnerValue would give only a placeholder.
    for (int i = 0; i < item.NameCount(); ++i)
        out += " [" + item.Names(i).toStdString() + "=" + item.GetValue(item.Names(i)).toStdString() + "]";
    out += "\n";
    // Recurses once per level, so it suits shallow trees only; the deep chain test uses Compare
    // instead.
    for (int i = 0; i < item.ItemCount(); ++i)
        DumpItem(*item.Items(i), out);
}

std::string Dump(const TjxXMLItemList &list)
{
    std::string out;
    for (int i = 0; i < list.Count(); ++i)
        DumpItem(*list.GetItem(i), out);
    return out;
}

// Adds the fields that come from the mark and the header, which Dump leaves out. The enumerations
// print as numbers, so the result is meant for comparing two documents, not for literals.
std::string DumpDocument(const TjxXMLDocument &doc)
{
    return "marker=" + std::to_string(doc.HasEncodingMarker()) + " header=" + std::to_string(doc.HasHeader())
           + " version=" + doc.Version().toStdString() + " encoding=" + std::to_string(doc.Encoding())
           + " standalone=" + std::to_string(doc.Standalone()) + "\n" + Dump(doc);
}

// Feeds a parser as ParseXML does (entities, interning, a document's
// converter), recording the comments and instructions it reports.
struct TFedParser {
    // Declared before Parser and so destroyed after it: the parser holds a pointer to this
    // document from PushItems on.
    TjxXMLDocument Doc{false, xeUtf8};
    std::string Events;
    std::unique_ptr<TjxXMLParser> Parser = std::make_unique<TjxXMLParser>();

    TFedParser()
    {
        Parser->SetStringConverter(Doc.StringConverter());
        Parser->SetDemangleValues(true);
        Parser->SetMemoryOptimization(true);
        // The item is the element open at that moment, or null at the top, which gives "C()". A
        // comment directly inside root gives "C(root)". The callbacks capture this, so the object
        // has to stay where it was built.
        Parser->SetOnComment([this](TjxXMLParser &, TjxXMLItem *item, const QByteArray &text) {
            Events += "C(" + (item ? item->Name().toStdString() : std::string()) + ")" + text.toStdString() + ";";
        });
        Parser->SetOnInstruction([this](TjxXMLParser &, TjxXMLItem *item, const QByteArray &text) {
            Events += "I(" + (item ? item->Name().toStdString() : std::string()) + ")" + text.toStdString() + ";";
        });
        // Sends the parsed elements into Doc. Without this call they gather in the parser's own
        // list, as the PopItem test uses it.
        Parser->PushItems(&Doc);
    }
    // Undoes the push while both Doc and Parser are still alive, since members are destroyed only
    // after this body has run.
    ~TFedParser() { Parser->PopItems(); }
};

// A document with every construct the parser knows.
QByteArray RichDocument()
{
    // Some parts are malformed on purpose: "d" has spaces around its equals sign, "flag" has no
    // value, "raw" holds bytes that are not UTF-8, "k" contains a foreign end tag, and "open" is
    // closed only by the end tag of root. ReadsEveryConstruct spells out the resulting tree and
    // events, so a change here needs one there too.
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                      "<!-- top comment -->\n"
                      "<?app top instruction?>\n"
                      "<root a=\"1\" b='two' c=bare d = \"spaced\" flag e=\"x/>y\" f=\"&lt;&amp;&QUOT;\" g='a\"b'>\n"
                      "  <!-- inside -->\n"
                      "  <?pi inside?>\n"
                      "  <empty/>\n"
                      "  <empty2 x=\"1\"/>\n"
                      "  <leaf>  Příliš žluťoučký kůň \xF0\x9F\x98\x80 &lt;tag&gt; &amp;amp; &#65;  </leaf>\n"
                      "  <cdata><![CDATA[ <not markup> & ]] ]]></cdata>\n"
                      "  <mixed>text <b>bold</b> tail<!-- c --><?pi x?> end</mixed>\n"
                      "  <child><inner>1</inner>\n"
                      "     <inner>2</inner>\t\r\n"
                      "  </child>\n"
                      "  <raw>\xC0\xAF\xFF bytes</raw>\n"
                      "  <after><![CDATA[x]]> more</after>\n"
                      "  <t>a<!-- c -->b</t>\n"
                      "  <k>x</b>y</k>\n"
                      "  <ws>   </ws>\n"
                      "  <open><close/></root>\n"
                      "<!-- trailing -->\n");
}

} // namespace

// ---------------------------------------------------------------------------
// Model

TEST(JxXmlModel, ItemByNameFindsOrCreates)
{
    // The first argument decides whether a header is written; the Pieces test passes true and gets
    // one.
    TjxXMLDocument doc(false, xeUtf8);
    TjxXMLItem *response = doc.ItemByName(QStringLiteral("response"));
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(doc.Count(), 1);
    // A second call returns the existing element instead of adding one, and the check after it
    // shows that the lookup ignores ASCII case.
    EXPECT_EQ(doc.ItemByName(QStringLiteral("response")), response);
    EXPECT_TRUE(doc.ItemExists(u"RESPONSE"));
    EXPECT_EQ(response->StringConverter(), doc.StringConverter());

    // Creates the steps that are missing and returns the last one, so "a" lands at depth 0 and "b"
    // at depth 1. An empty path has no last step and gives null.
    TjxXMLItem *b = doc.ItemByPath({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(b->Name(), QStringLiteral("b"));
    EXPECT_EQ(b->Index(), 1);
    EXPECT_EQ(b->Parent()->Name(), QStringLiteral("a"));
    EXPECT_EQ(b->Parent()->Index(), 0);
    EXPECT_EQ(doc.ItemByPath({}), nullptr);

    // The element name is matched without regard to case, the attribute value exactly: "FILE" with
    // "A" finds the same element, while "a" leads to another one.
    TjxXMLItem *v = doc.ItemByValue(QStringLiteral("file"), QStringLiteral("name"), QStringLiteral("A"));
    EXPECT_EQ(doc.ItemByValue(QStringLiteral("FILE"), QStringLiteral("name"), QStringLiteral("A")), v);
    EXPECT_NE(doc.ItemByValue(QStringLiteral("file"), QStringLiteral("name"), QStringLiteral("a")), v);
}

TEST(JxXmlModel, AttributesAndInnerValue)
{
    TjxXMLItem item;
    // An empty value means no attribute: setting it on a missing name stores nothing, and further
    // down it removes an existing entry.
    item.SetValue(QStringLiteral("x"), QString());
    EXPECT_EQ(item.NameCount(), 0);
    item.SetValue(QStringLiteral("x"), QStringLiteral("1"));
    // Replaces the value stored under "x" rather than adding a second entry, because the names
    // differ only in case.
    item.SetValue(QStringLiteral("X"), QStringLiteral("2"));
    EXPECT_EQ(item.NameCount(), 1);
    EXPECT_EQ(item.GetValue(u"x"), QStringLiteral("2"));
    item.SetInnerValue(QStringLiteral("text"));
    // The inner text counts as an entry with an empty name. A position past the end gives an empty
    // name too, so the name alone can't tell the two apart; NameCount has to bound the loop.
    EXPECT_EQ(item.NameCount(), 2);
    EXPECT_EQ(item.Names(1), QString());
    EXPECT_EQ(item.Names(5), QString());
    item.SetValue(QStringLiteral("x"), QString());
    // Removing "x" leaves the inner text as the only entry, moved from position 1 to 0 and still
    // reachable.
    EXPECT_EQ(item.NameCount(), 1);
    EXPECT_EQ(item.InnerValue(), QStringLiteral("text"));
    EXPECT_EQ(item.GetValue(u"missing"), QString());

    // Attribute names fold Unicode case; element names only ASCII case.
    item.SetValue(QStringLiteral("číslo"), QStringLiteral("1"));
    EXPECT_EQ(item.GetValue(u"ČÍSLO"), QStringLiteral("1"));
    TjxXMLDocument doc(false, xeUtf8);
    doc.ItemByName(QStringLiteral("čislo"));
    EXPECT_TRUE(doc.ItemExists(u"čISLO"));
    EXPECT_FALSE(doc.ItemExists(u"ČISLO"));
}

TEST(JxXmlModel, SortedIndexKeepsInsertionOrder)
{
    TjxXMLItem item;
    // Unsorted on purpose, with mixed case and names that are prefixes of others ("a" and "ab",
    // "b" and "B2"), where a faulty comparison in the index would show first.
    const QStringList names{"d", "b", "E", "a", "c", "ab", "B2"};
    for (const QString &n : names)
        item.SetValue(n, n + "v");
    // Positions must follow insertion while lookup goes by name in any case, so both are checked
    // for every entry.
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(item.Names(i), names[i]);
        EXPECT_EQ(item.GetValue(names[i].toUpper()), names[i] + "v") << names[i].toStdString();
    }
    // Deleting renumbers the index.
    item.SetValue(QStringLiteral("b"), QString());
    // With "b" and "d" gone the remaining five have all moved down by two places or one less: "E"
    // goes from position 2 to 0. An index that kept old positions would return a neighbour's
    // value.
    item.SetValue(QStringLiteral("d"), QString());
    for (const QString &n : QStringList{"E", "a", "c", "ab", "B2"})
        EXPECT_EQ(item.GetValue(n), n + "v");
    EXPECT_FALSE(item.ValueExists(u"b"));
    EXPECT_EQ(item.Names(0), QStringLiteral("E"));
    // A digit sorts before the letters, so the new name goes in at the front of the index although
    // it is last by insertion.
    item.SetValue(QStringLiteral("0"), QStringLiteral("z"));
    EXPECT_EQ(item.GetValue(u"0"), QStringLiteral("z"));
    EXPECT_EQ(item.GetValue(u"ab"), QStringLiteral("abv"));
}

TEST(JxXmlModel, FlagsAndErrors)
{
    auto doc = Parse("<a/>");
    TjxXMLItem *a = doc->GetItem(0);
    EXPECT_TRUE(a->Closed());
    // Clearing the flags does not reopen a closed element.
    a->SetFlags({});
    EXPECT_TRUE(a->Closed());
    a->SetDone(true);
    EXPECT_TRUE(a->Done());

    // An element without children reports that as an Exception with its own text, whereas a bad
    // position in an existing list raises EListError, as checked below. FAIL returns from the
    // test, so the handler sees only what the call raised.
    try {
        a->Items(0);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Item has no child items"));
    }
    try {
        // A top-level element belongs to the document's list but has no parent element, so it
        // can't be moved this way.
        a->SetParentIndex(0);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Item has no parent"));
    }
    // Gives "a" one child, so that position 1 is now a range error rather than a missing list.
    a->ItemByName(QStringLiteral("x"));
    EXPECT_THROW(a->Items(1), EListError);
    EXPECT_THROW(doc->GetItem(3), EListError);
}

TEST(JxXmlModel, ListMoves)
{
    TjxXMLDocument doc(false, xeWin1250);
    TjxXMLItem *root = doc.ItemByName(QStringLiteral("root"));
    TjxXMLItem *a = root->ItemByName(QStringLiteral("a"));
    TjxXMLItem *b = root->ItemByName(QStringLiteral("b"));
    TjxXMLItem *c = root->ItemByName(QStringLiteral("c"));
    a->ItemByName(QStringLiteral("deep"));
    // Moves "c" from last to first among its siblings, which pushes "a" from position 0 to 1.
    c->SetParentIndex(0);
    EXPECT_EQ(root->Items(0), c);
    EXPECT_EQ(a->ParentIndex(), 1);

    // Moving a subtree updates the depths below it.
    a->SetParent(b);
    EXPECT_EQ(root->ItemCount(), 2);
    EXPECT_EQ(a->Index(), 2);
    EXPECT_EQ(a->Items(0)->Index(), 3);

    // Extract hands ownership to the caller and detaches the whole subtree: the parent becomes
    // null and depths restart at 0, so "deep" goes from 3 to 1.
    std::unique_ptr<TjxXMLItem> taken = b->ItemList()->Extract(a);
    ASSERT_EQ(taken.get(), a);
    EXPECT_EQ(a->Index(), 0);
    EXPECT_EQ(a->Items(0)->Index(), 1);
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(b->ItemCount(), 0);

    // Add takes over the raw pointer, hence the release; keeping the unique_ptr as well would
    // delete the element twice.
    doc.Add(taken.release());
    EXPECT_EQ(doc.Count(), 2);
    EXPECT_EQ(a->Index(), 0);
    // Asking the wrong list gives -1 and changes nothing. The right list returns the position the
    // element had, 1, and leaves the object to the caller, who then has to delete it.
    EXPECT_EQ(root->ItemList()->Remove(a), -1);
    EXPECT_EQ(doc.Remove(a), 1);
    delete a;

    // Destroying an element takes it out of its list.
    delete b;
    EXPECT_EQ(root->ItemCount(), 1);
    EXPECT_EQ(root->Items(0), c);
}

TEST(JxXmlModel, BinaryContentRoundTrips)
{
    // Contains every byte value once, including zero, "<" and "&". The zero means that lengths
    // must be carried along, since a C string would end at the first byte.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    auto doc = Parse("<r>" + all + "</r>");
    TjxXMLItem *r = doc->GetItem(0);
    // Bytes from 0x80 up in this sequence are not UTF-8, so the content is kept raw: InnerValue
    // gives a fixed placeholder, and only InnerRawValue returns the data.
    EXPECT_TRUE(r->Flags().Contains(xifRawContent));
    EXPECT_EQ(r->InnerValue(), QStringLiteral("<binární data>"));
    EXPECT_EQ(Bytes(r->InnerRawValue()), all);
}

TEST(JxXmlModel, InnerRawValueConverts)
{
    TjxXMLDocument doc(false, xeUtf8);
    TjxXMLItem *e = doc.ItemByName(QStringLiteral("e"));
    e->SetInnerValue(QStringLiteral("žluť"));
    // Text leaves in the document's encoding, here UTF-8, so "ž" becomes C5 BE and "ť" becomes C5
    // A5. Setting raw bytes runs the same conversion backwards.
    EXPECT_EQ(Bytes(e->InnerRawValue()), QByteArray("\xC5\xBE\x6C\x75\xC5\xA5"));
    e->SetInnerRawValue(TjxBinaryManager::FromBytes("k\xC5\xAF\xC5\x88"));
    EXPECT_EQ(e->InnerValue(), QStringLiteral("kůň"));

    // Without a document: code page 1250.
    TjxXMLItem free;
    free.SetInnerRawValue(TjxBinaryManager::FromBytes("\x9E"));
    EXPECT_EQ(free.InnerValue(), QStringLiteral("ž"));
}

TEST(JxXmlModel, ConverterOutlivesDocument)
{
    std::unique_ptr<TjxXMLItem> taken;
    {
        // In ISO 8859-2 the bytes B9 E8 are "šč". Code page 1250, used for elements without a
        // document, reads B9 as "ą", so falling back to it after the document is gone would be
        // noticed.
        auto doc = Parse("<?xml version=\"1.0\" encoding=\"iso8859-2\"?><a><b>\xB9\xE8</b></a>");
        TjxXMLItem *a = doc->GetItem(0);
        taken = doc->Extract(a);
    }
    TjxXMLItem *b = taken->Items(0);
    EXPECT_EQ(b->InnerValue(), QStringLiteral("šč"));
    EXPECT_EQ(Bytes(b->InnerRawValue()), QByteArray("\xB9\xE8"));
    EXPECT_EQ(Bytes(taken->Text()), QByteArray("<a><b>\xB9\xE8</b></a>"));
    // A child made after the document is gone takes the converter from its parent element.
    TjxXMLItem *c = taken->ItemByName(QStringLiteral("c"));
    EXPECT_EQ(c->StringConverter(), taken->StringConverter());
}

TEST(JxXmlModel, AssignFromItselfAndRelatives)
{
    // Every name occurs once, so a lookup by name is unambiguous for all the cases.
    const QByteArray text = "<r x=\"1\"><a y=\"2\"><b><c>deep</c></b>t</a><d/></r>";
    // Each case: the element assigned to, the element assigned from, and the
    // expected tree (that of assigning from a prior copy of the source).
    struct Case {
        const char *Target;
        const char *Source;
    };
    // Covers assigning an element to itself, a descendant to its ancestor and an ancestor to its
    // descendant. In the last two the source lies inside the target or the target inside the
    // source, so clearing the target first would destroy or alter what is still to be copied.
    const Case cases[] = {{"r", "r"}, {"r", "b"}, {"b", "r"}, {"a", "c"}, {"c", "a"}};
    // Gives null when nothing matches; the callers dereference the result at once, so each name in
    // the cases has to occur in the text.
    auto find = [](TjxXMLDocument &doc, const char *name) -> TjxXMLItem * {
        std::vector<TjxXMLItem *> found;
        doc.Select(QStringLiteral("//%1").arg(QLatin1String(name)), found);
        return found.empty() ? nullptr : found.front();
    };
    for (const Case &c : cases) {
        auto doc = Parse(text);
        auto expected = Parse(text);
        // The expected tree goes through a separate document, so there the source and target never
        // overlap.
        TjxXMLDocument copy(false, xeUtf8);
        copy.Assign(*find(*expected, c.Source));
        find(*expected, c.Target)->Assign(*copy.GetItem(0));
        find(*doc, c.Target)->Assign(*find(*doc, c.Source));
        EXPECT_EQ(Dump(*doc), Dump(*expected)) << c.Target << " <- " << c.Source;
    }

    // Documents: from themselves and from their own element.
    auto doc = Parse("<?xml version=\"1.1\" encoding=\"windows-1250\"?><r><a>1</a></r><s/>");
    const std::string before = DumpDocument(*doc);
    doc->Assign(*doc);
    EXPECT_EQ(DumpDocument(*doc), before);
    // The source belongs to the tree being replaced. The document ends up with that one element at
    // its top, so its depth drops from 1 to 0.
    doc->Assign(*doc->GetItem(0)->Items(0));
    EXPECT_EQ(Dump(*doc), "a #0 f1 [=1]\n");

    // An element takes its parent's converter, or without parent the source's.
    TjxXMLItem free;
    free.Assign(*doc->GetItem(0));
    EXPECT_EQ(free.StringConverter(), doc->StringConverter());

    // An element assigned from a document copies its top-level trees.
    auto other = Parse("<p/><q><z/></q>");
    // The target keeps its own inner text and gains "p" and "q" as children, with the depths below
    // it shifted by one.
    TjxXMLItem *target = doc->GetItem(0);
    target->Assign(*other);
    EXPECT_EQ(Dump(*doc), "a #0 f1 [=1]\n  p #1 f1\n  q #1 f1\n    z #2 f1\n");
}

TEST(JxXmlModel, DeepChainWithoutRecursion)
{
    // Far beyond the parser's limit of 1000 levels, which does not apply to trees built by calls.
    // Copying, comparing, writing or destroying such a chain with one stack frame per level could
    // exhaust the stack.
    constexpr int kDepth = 100000;
    TjxXMLDocument doc(false, xeUtf8);
    TjxXMLItem *item = doc.ItemByName(QStringLiteral("n"));
    for (int i = 1; i < kDepth; ++i)
        item = item->ItemByName(QStringLiteral("n"));
    EXPECT_EQ(item->Index(), kDepth - 1);
    item->SetInnerValue(QStringLiteral("bottom"));

    TjxXMLDocument copy(false, xeUtf8);
    copy.Assign(doc);
    EXPECT_TRUE(copy.Compare(doc));
    // A change in the innermost element must still be found, so Compare has to reach the bottom.
    item->SetInnerValue(QStringLiteral("changed"));
    EXPECT_FALSE(copy.Compare(doc));

    const QByteArray text = Bytes(doc.ToText(true, false));
    // Each level writes "<n>" and "</n>", 7 bytes, and the text "changed" adds 7 more: 700007 in
    // total.
    EXPECT_EQ(text.size(), kDepth * 7 + 7);
    EXPECT_TRUE(text.startsWith("<n><n>"));
    EXPECT_TRUE(text.contains("<n><n>changed</n></n>"));
    EXPECT_TRUE(text.endsWith("</n></n>"));
}

// ---------------------------------------------------------------------------
// Parser

TEST(JxXmlParser, ReadsEveryConstruct)
{
    TFedParser fed;
    fed.Parser->Add(RichDocument());
    const std::string tree = Dump(fed.Doc);
    // Root has no "d" or "flag" because neither form stores a value. Content that starts with text
    // is kept as text up to the element's own end tag, so "mixed" holds its markup and comment
    // unparsed. Entities are replaced once: "&amp;amp;" becomes "&amp;", and "&#65;" stays as it
    // is.
    const std::string expected =
        "root #0 f1 [a=1] [b=two] [c=bare] [e=x/>y] [f=<&\"] [g=a\"b]\n"
        "  empty #1 f1\n"
        "  empty2 #1 f1 [x=1]\n"
        "  leaf #1 f1 [=  Příliš žluťoučký kůň \xF0\x9F\x98\x80 <tag> &amp; &#65;  ]\n"
        "  cdata #1 f9 [= <not markup> & ]] ]\n"
        "  mixed #1 f1 [=text <b>bold</b> tail<!-- c --><?pi x?> end]\n"
        "  child #1 f1\n"
        "    inner #2 f1 [=1]\n"
        "    inner #2 f1 [=2]\n"
        "  raw #1 f17 [=\xC5\x94\xC5\xBB\xCB\x99 bytes]\n"
        "  after #1 f9 [=x more]\n"
        "  t #1 f1 [=a<!-- c -->b]\n"
        "  k #1 f1 [=x</b>y]\n"
        "  ws #1 f1 [=   ]\n"
        "  open #1 f1\n"
        "    close #2 f1\n";
    EXPECT_EQ(tree, expected);
    // The header is reported as an instruction too. The comments in "mixed" and "t" do not appear,
    // since they were taken as text.
    EXPECT_EQ(fed.Events, "I()xml version=\"1.0\" encoding=\"UTF-8\";C() top comment ;I()app top instruction;"
                          "C(root) inside ;I(root)pi inside;C() trailing ;");
    // Only whitespace may remain unread, which shows that parsing ran to the end of the input.
    EXPECT_TRUE(fed.Parser->BufferText().trimmed().isEmpty());
}

TEST(JxXmlParser, SplitInvariance)
{
    const QByteArray text = RichDocument();
    TFedParser whole;
    whole.Parser->Add(text);
    const std::string tree = Dump(whole.Doc);

    // Two pieces, cut at every position.
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        // Runs from 0 to the full size inclusive, so an empty first or second piece is covered, as
        // are cuts inside tags, entities, "]]>" and multibyte characters. ASSERT stops at the
        // first bad position instead of repeating the failure for each one.
        TFedParser fed;
        fed.Parser->Add(text.left(cut));
        fed.Parser->Add(text.mid(cut));
        ASSERT_EQ(Dump(fed.Doc), tree) << "cut at " << cut;
        ASSERT_EQ(fed.Events, whole.Events) << "cut at " << cut;
        ASSERT_TRUE(fed.Doc.Compare(whole.Doc));
    }
    // One byte at a time.
    {
        TFedParser fed;
        for (char c : text)
            fed.Parser->Add(&c, 1);
        EXPECT_EQ(Dump(fed.Doc), tree);
        EXPECT_EQ(fed.Events, whole.Events);
    }
    // The driver with small pieces, document fields included.
    const std::string document = DumpDocument(*Parse(text));
    // Compares the document fields as well, since the encoding and version come from a header that
    // these sizes split.
    for (int piece = 1; piece <= 16; ++piece)
        ASSERT_EQ(DumpDocument(*ParsePieces(text, piece)), document) << "pieces of " << piece;
}

// Whitespace at the top, after an instruction or a comment, is no content of
// the element that an end tag with nothing open wraps around it, wherever the
// input is cut.
TEST(JxXmlParser, SplitInvarianceAtTheTop)
{
    for (const char *text : {"<?p?>\n</a>", "<!--c-->\n</a>", "<?xml version=\"1.0\"?>\r\n<b/>\n</a>"}) {
        const QByteArray bytes(text);
        const std::string tree = Dump(*Parse(bytes));
        // The stray end tag creates "a" around what came before it, and the line break read
        // earlier must not become its text.
        EXPECT_EQ(Parse(bytes)->GetItem(0)->StoredInnerValue(), QString()) << text;
        for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
            TFedParser fed;
            fed.Parser->Add(bytes.left(cut));
            fed.Parser->Add(bytes.mid(cut));
            EXPECT_EQ(Dump(fed.Doc), tree) << text << " cut at " << cut;
        }
    }
}

TEST(JxXmlParser, MalformedInputStops)
{
    struct Case {
        const char *Input;
        const char *Tree;
    };
    // A later element missing from the tree shows that parsing halted, and f0 marks what was still
    // open then. In "<a><b></c><d/></b></a>" the tag "</c>" fits neither open element, so "d" is
    // never read and both stay f0.
    const Case cases[] = {
        // text outside any element
        {"junk<a/>", ""},
        {"<a/>junk<b/>", "a #0 f1\n"},
        // an end tag that fits nothing open
        {"<a><b></c><d/></b></a>", "a #0 f0\n  b #1 f0\n"},
        // an unclosed child closed by its parent's end tag
        {"<a><b><x/></a><c/>", "a #0 f1\n  b #1 f1\n    x #2 f1\nc #0 f1\n"},
        // text runs to the element's own end tag
        {"<a><b>x</a><c/>", "a #0 f0\n  b #1 f0\n"},
        // CDATA outside any element
        {"<![CDATA[x]]><a/>", ""},
        // an end tag with nothing open wraps what was read
        {"<a/><b/></w><c/>", "w #0 f1\n  a #1 f1\n  b #1 f1\nc #0 f1\n"},
        // a document type declaration is an element
        {"<!DOCTYPE x><a/>", "!DOCTYPE #0 f0\n  a #1 f1\n"},
        // spaces around "=" store nothing
        {"<a x = \"1\" y=\"\" z='2'/>", "a #0 f1 [z=2]\n"},
        // unfinished input
        {"<a><b x=\"1", "a #0 f0\n  b #1 f0\n"},
        {"<a>text", "a #0 f0\n"},
    };
    for (const Case &c : cases) {
        // The largest size exceeds each input and so takes it whole; the small ones check that
        // stopping does not depend on the cuts.
        for (int piece : {1, 3, 65536}) {
            auto doc = ParsePieces(c.Input, piece);
            EXPECT_EQ(Dump(*doc), c.Tree) << c.Input << " in pieces of " << piece;
        }
    }
}

TEST(JxXmlParser, Entities)
{
    // One pass only: the "&lt;" that results is not replaced again, otherwise text that was
    // escaped twice would lose a level.
    EXPECT_EQ(TjxXMLParser::DemangleText("&amp;lt;"), QByteArray("&lt;"));
    // The named entities are recognised in any case. Numeric references, unknown names and a lone
    // "&" pass through unchanged.
    EXPECT_EQ(TjxXMLParser::DemangleText("&LT;&Gt;&quot;&apos;&#65;&x;&"), QByteArray("<>\"'&#65;&x;&"));
    const QByteArray plain("no entities & here");
    // Compares pointers, not contents: text without entities must come back sharing its buffer,
    // with no copy made.
    EXPECT_EQ(TjxXMLParser::DemangleText(plain).constData(), plain.constData());

    auto kept = TjxXMLDocument::ParseXML(QByteArray("<a>&lt;</a>"), false, false, xeUtf8);
    EXPECT_EQ(kept->GetItem(0)->InnerValue(), QStringLiteral("&lt;"));
}

TEST(JxXmlParser, Header)
{
    struct Case {
        const char *Header;
        bool HasHeader;
        const char *Version;
        TjxXMLEncoding Encoding;
        TjxXMLStandalone Standalone;
    };
    // The parser expects a strict layout. Two spaces before "encoding" make it go unnoticed, which
    // leaves the UTF-8 that Parse passes, while the unknown name "iso-8859-1" gives xeNative. A
    // missing or empty version becomes "1.0". An instruction without fields, or one whose name
    // merely begins with "xml", is no header.
    const Case cases[] = {
        {"<?xml version=\"1.0\" encoding=\"windows-1250\" standalone=\"yes\"?>", true, "1.0", xeWin1250, xsYes},
        {"<?xml version=\"1.1\"  encoding=\"windows-1250\"?>", true, "1.1", xeUtf8, xsNone},
        {"<?XML version='2.0' encoding='ISO8859-2' standalone=no?>", true, "2.0", xeIso88592, xsNo},
        {"<?xml encoding=\"utf8\"?>", true, "1.0", xeUtf8, xsNone},
        {"<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>", true, "1.0", xeNative, xsNone},
        {"<?xml version=\"\" encoding=\"ascii\"?>", true, "1.0", xeAscii, xsNone},
        {"<?xml?>", false, "1.0", xeUtf8, xsNone},
        {"<?xmlfoo version=\"3\"?>", false, "1.0", xeUtf8, xsNone},
    };
    for (const Case &c : cases) {
        auto doc = Parse(QByteArray(c.Header) + "<a/>");
        EXPECT_EQ(doc->HasHeader(), c.HasHeader) << c.Header;
        EXPECT_EQ(doc->Version(), QByteArray(c.Version)) << c.Header;
        EXPECT_EQ(doc->Encoding(), c.Encoding) << c.Header;
        EXPECT_EQ(doc->Standalone(), c.Standalone) << c.Header;
        // The element after the header must be read in each case, whether or not the header was
        // accepted.
        EXPECT_EQ(doc->Count(), 1);
    }
}

TEST(JxXmlParser, ByteOrderMarks)
{
    const QString text = QStringLiteral("<a x=\"č\">Příliš \U0001F600 kůň<b/></a>");
    const std::string utf8Tree = Dump(*Parse(text.toUtf8()));

    // Little-endian UTF-16: the mark FF FE, then the low byte of each unit first. The emoji takes
    // two units, so odd piece sizes split both single units and the surrogate pair.
    QByteArray utf16("\xFF\xFE");
    for (QChar c : text) {
        utf16.append(char(c.unicode() & 0xFF));
        utf16.append(char(c.unicode() >> 8));
    }
    for (int piece : {1, 2, 3, 5, 7, 65536}) {
        // Passes code page 1250 on purpose; the mark has to win over it, or the accented letters
        // would come out wrong.
        auto doc = ParsePieces(utf16, piece, xeWin1250);
        EXPECT_TRUE(doc->HasEncodingMarker());
        EXPECT_EQ(doc->Encoding(), xeUtf16);
        EXPECT_EQ(Dump(*doc), utf8Tree) << "pieces of " << piece;

        auto marked = ParsePieces("\xEF\xBB\xBF" + text.toUtf8(), piece, xeWin1250);
        EXPECT_TRUE(marked->HasEncodingMarker());
        EXPECT_EQ(marked->Encoding(), xeUtf8);
        EXPECT_EQ(Dump(*marked), utf8Tree) << "pieces of " << piece;
    }
    // FE FF is no mark.
    auto plain = Parse("\xFE\xFF<a/>");
    EXPECT_FALSE(plain->HasEncodingMarker());
    // The two bytes count as text outside any element, which stops parsing before "<a/>" is
    // reached.
    EXPECT_EQ(plain->Count(), 0);
}

TEST(JxXmlParser, NestingLimit)
{
    auto nested = [](int levels) {
        QByteArray text;
        for (int i = 0; i < levels; ++i)
            text += "<e>";
        for (int i = 0; i < levels; ++i)
            text += "</e>";
        return text;
    };
    auto doc = Parse(nested(1000));
    const TjxXMLItem *item = doc->GetItem(0);
    while (item->ItemCount() > 0)
        item = item->Items(0);
    // 1000 levels are numbered 0 to 999, so the limit itself is still allowed.
    EXPECT_EQ(item->Index(), 999);
    EXPECT_TRUE(item->Closed());

    // All three ways of nesting too deep must raise this same text: balanced tags, tags never
    // closed, and end tags with nothing open, each of which wraps one more level around the tree.
    const QString message = QStringLiteral("Vnoření prvků XML přesahuje 1000 úrovní");
    QByteArray unclosed;
    for (int i = 0; i < 100000; ++i)
        unclosed += "<x>";
    QByteArray wrapped("<a/>");
    for (int i = 0; i < 1001; ++i)
        wrapped += "</x>";
    for (const QByteArray &input : {nested(1001), unclosed, wrapped}) {
        try {
            Parse(input);
            FAIL() << input.left(20).toStdString();
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), message);
        }
    }
    // 999 wraps still fit.
    QByteArray fits("<a/>");
    for (int i = 0; i < 999; ++i)
        fits += "</x>";
    EXPECT_EQ(Parse(fits)->Count(), 1);

    // Add itself never raises.
    TjxXMLParser parser;
    // The exception above therefore comes from ParseXML. Code that feeds a parser directly has to
    // ask NestingExceeded itself, or it would take a cut-off tree for a whole one.
    parser.Add(unclosed);
    EXPECT_TRUE(parser.NestingExceeded());
}

TEST(JxXmlParser, StrictUtf8)
{
    // Overlong forms of "/", a surrogate (U+D800), a value above U+10FFFF, the old five and six
    // byte forms, a lead byte without its continuation and a lone continuation byte.
    const char *invalid[] = {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                             "\xF8\x88\x80\x80\x80", "\xFC\x84\x80\x80\x80\x80", "\xC3", "\x80"};
    for (const char *bytes : invalid) {
        const QByteArray content = QByteArray("a") + bytes + "z";
        // The same bytes are tried as content and as an attribute: content survives as raw data,
        // while an attribute that can't be decoded is not stored at all.
        auto doc = Parse("<r>" + content + "</r><s v=\"" + content + "\"/>");
        TjxXMLItem *r = doc->GetItem(0);
        EXPECT_TRUE(r->Flags().Contains(xifRawContent)) << QByteArray(bytes).toHex().toStdString();
        EXPECT_EQ(Bytes(r->InnerRawValue()), content);
        EXPECT_FALSE(doc->GetItem(1)->ValueExists(u"v"));
    }
    // The edges of the permitted ranges: U+0080, U+0800, U+D7FF, U+E000, U+10000 and U+10FFFF.
    // These must not be mistaken for the invalid neighbours above.
    const char *valid[] = {"\xC2\x80", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEE\x80\x80", "\xF0\x90\x80\x80",
                           "\xF4\x8F\xBF\xBF"};
    for (const char *bytes : valid) {
        auto doc = Parse(QByteArray("<r>") + bytes + "</r>");
        EXPECT_FALSE(doc->GetItem(0)->Flags().Contains(xifRawContent)) << QByteArray(bytes).toHex().toStdString();
        EXPECT_EQ(doc->GetItem(0)->InnerValue(), QString::fromUtf8(bytes));
    }
}

TEST(JxXmlParser, StreamFromCurrentPosition)
{
    QByteArray data("garbage<a>1</a>");
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // Skips the 7 bytes of "garbage". If ParseXML rewound the device, that text would stop parsing
    // and the count would be 0.
    buffer.seek(7);
    auto doc = TjxXMLDocument::ParseXML(buffer, true, true, xeUtf8);
    ASSERT_EQ(doc->Count(), 1);
    EXPECT_EQ(doc->GetItem(0)->InnerValue(), QStringLiteral("1"));
}

TEST(JxXmlParser, PopItemTakesClosedTopLevelElements)
{
    TjxXMLParser parser;
    parser.Add(QByteArray("<m id=\"1\">a</m><m id=\"2\">b</m><m id=\"3\">c"));
    // The third element has no end tag yet, so it is withheld even though its attributes are
    // known; a caller never gets one that is still being filled.
    EXPECT_EQ(parser.GetItem(u"M", QStringLiteral("id"), QStringLiteral("3")), nullptr);
    // Ownership passes to the caller and the element leaves the list. Two remain: the first, and
    // the third, which is still open.
    std::unique_ptr<TjxXMLItem> second = parser.PopItem(u"m", QStringLiteral("id"), QStringLiteral("2"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->InnerValue(), QStringLiteral("b"));
    EXPECT_EQ(parser.Items()->Count(), 2);
    // Completes the open element across calls, so the lookup that gave null now finds it.
    parser.Add(QByteArray("</m><n/>"));
    ASSERT_NE(parser.GetItem(u"m", QStringLiteral("id"), QStringLiteral("3")), nullptr);
    EXPECT_NE(parser.GetItem(u"n"), nullptr);
}

// ---------------------------------------------------------------------------
// Writer

TEST(JxXmlWriter, RequestDocument)
{
    TjxXMLDocument doc(false, xeUtf8);
    doc.ItemByPath({QStringLiteral("request"), QStringLiteral("action")})->SetInnerValue(QStringLiteral("a<b"));
    // The first switch replaces "<" by "&lt;", the second adds line breaks and two spaces of
    // indentation per level. No line break follows the last end tag.
    EXPECT_EQ(Bytes(doc.ToText(true, false)), QByteArray("<request><action>a&lt;b</action></request>"));
    EXPECT_EQ(Bytes(doc.ToText(true, true)), QByteArray("<request>\r\n  <action>a&lt;b</action>\r\n</request>"));
    EXPECT_EQ(Bytes(doc.ToText(false, false)), QByteArray("<request><action>a<b</action></request>"));
}

TEST(JxXmlWriter, Pieces)
{
    TjxXMLDocument doc(true, xeWin1250);
    TjxXMLItem *e = doc.ItemByName(QStringLiteral("e"));
    e->SetValue(QStringLiteral("q"), QStringLiteral("a\"b'č"));
    e->ItemByName(QStringLiteral("empty"));
    doc.ItemByName(QStringLiteral("second"));
    // The header names the encoding, and the text is written in it, so "č" is the single byte E8.
    // Both kinds of quotes are escaped in attributes.
    EXPECT_EQ(Bytes(doc.ToText(true, false)),
              QByteArray("<?xml version=\"1.0\" encoding=\"windows-1250\"?>"
                         "<e q=\"a&quot;b&apos;\xE8\"><empty/></e><second/>"));
    // ToText puts no line break between top-level elements, even when formatting; ToStream below
    // does write one before "<second/>".
    EXPECT_EQ(Bytes(doc.ToText(false, true)),
              QByteArray("<?xml version=\"1.0\" encoding=\"windows-1250\"?>\r\n"
                         "<e q=\"a\"b'\xE8\">\r\n  <empty/>\r\n</e><second/>"));
    doc.SetStandalone(xsNo);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    doc.ToStream(out, false, true);
    EXPECT_EQ(out.data(), QByteArray("<?xml version=\"1.0\" encoding=\"windows-1250\" standalone=\"no\"?>\r\n"
                                     "<e q=\"a\"b'\xE8\">\r\n  <empty/>\r\n</e>\r\n<second/>"));
}

TEST(JxXmlWriter, CDataAndRawContent)
{
    auto doc = Parse("<a><![CDATA[<x> & \xC5\xBE]]></a><b>\xFF&lt;</b>");
    // CDATA is written back as it was, with no escaping inside. In "b" the entity was replaced on
    // reading and is escaped again here, while the raw byte FF passes through untouched.
    EXPECT_EQ(Bytes(doc->ToText(true, false)), QByteArray("<a><![CDATA[<x> & \xC5\xBE]]></a><b>\xFF&lt;</b>"));
    EXPECT_EQ(doc->GetItem(1)->InnerValue(), QStringLiteral("<binární data>"));
    EXPECT_EQ(Bytes(doc->ToText(false, false)), QByteArray("<a><![CDATA[<x> & \xC5\xBE]]></a><b>\xFF<</b>"));

    // New text ends the CDATA form, so the element is written as ordinary content and "]]>" can't
    // close a section early. With escaping switched on, its ">" becomes "&gt;".
    doc->GetItem(0)->SetInnerValue(QStringLiteral("x]]>y"));
    EXPECT_EQ(Bytes(doc->GetItem(0)->Text()), QByteArray("<a>x]]>y</a>"));
    doc->GetItem(0)->SetMangledValues(true);
    EXPECT_EQ(Bytes(doc->GetItem(0)->Text()), QByteArray("<a>x]]&gt;y</a>"));
}

TEST(JxXmlWriter, TextAndStreamAgree)
{
    auto doc = Parse(RichDocument());
    TjxXMLItem *root = doc->GetItem(0);
    // These settings on the element steer both Text and WriteText, which take no switches for
    // them, so the two outputs can be compared byte for byte.
    root->SetFormattedText(true);
    root->SetMangledValues(true);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    root->WriteText(out);
    EXPECT_EQ(out.data(), Bytes(root->Text()));
}

TEST(JxXmlParser, EncodingsRoundTrip)
{
    QString high;
    for (int b = 0x80; b < 0x100; ++b)
        high.append(QChar(b));
    struct Case {
        const char *Name;
        TjxXMLEncoding Encoding;
        const TCodePage *CodePage; // nullptr: UTF-8
        bool Mark;
    };
    // A null code page means the sample text is UTF-8. Otherwise the table names the page that the
    // bytes are expected to decode with: "iso8859-1" goes with 1252 and "ascii" with 1250.
    const Case cases[] = {
        {"UTF-8", xeUtf8, nullptr, false},      {"UTF-8", xeUtf8, nullptr, true},
        {"unicode-2-0", xeUtf16, nullptr, true}, {"windows-1250", xeWin1250, &TCodePage::Cp1250(), false},
        {"iso8859-1", xeIso88591, &TCodePage::Cp1252(), false},
        {"iso8859-2", xeIso88592, &TCodePage::Iso8859_2(), false},
        {"ascii", xeAscii, &TCodePage::Cp1250(), false},
    };
    for (const Case &c : cases) {
        QByteArray text;
        if (c.CodePage) {
            QByteArray bytes;
            // Uses each byte from 0x80 to 0xFF once, so the round trip fails if two bytes decode
            // to the same character or one can't be encoded back.
            for (int b = 0x80; b < 0x100; ++b)
                bytes.append(char(b));
            text = bytes;
        } else {
            text = QStringLiteral("Příliš žluťoučký kůň \U0001F600 €").toUtf8();
        }
        const QByteArray body = "<?xml version=\"1.0\" encoding=\"" + QByteArray(c.Name) + "\"?>"
                                "<root a=\"&lt;&gt;&amp;&quot;&apos;\"><t>" + text
                                + " &lt;&gt;&amp;&quot;&apos;</t><e x=\"" + text + "\"/></root>";
        QByteArray bytes;
        if (c.Encoding == xeUtf16) {
            bytes = "\xFF\xFE";
            for (QChar ch : QString::fromUtf8(body)) {
                bytes.append(char(ch.unicode() & 0xFF));
                bytes.append(char(ch.unicode() >> 8));
            }
        } else {
            bytes = (c.Mark ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + body;
        }
        // Passes xeNative, so the expected encoding can come only from the mark or the header.
        auto doc = Parse(bytes, xeNative);
        EXPECT_EQ(doc->Encoding(), c.Encoding) << c.Name;
        const TjxXMLItem *t = doc->GetItem(0)->Items(0);
        EXPECT_FALSE(t->Flags().Contains(xifRawContent)) << c.Name;
        if (c.CodePage)
            EXPECT_EQ(t->InnerValue(), c.CodePage->Decode(text) + QStringLiteral(" <>&\"'")) << c.Name;
        else
            EXPECT_EQ(t->InnerValue(), QString::fromUtf8(text) + QStringLiteral(" <>&\"'")) << c.Name;
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        // Escaped and unformatted, to match how the input was put together. The output must equal
        // it byte for byte, mark and header included.
        doc->ToStream(out, true, false);
        EXPECT_EQ(out.data(), bytes) << c.Name << (c.Mark ? " with mark" : "");
    }
}

// ---------------------------------------------------------------------------
// Select

namespace {

std::unique_ptr<TjxXMLDocument> SelectDocument()
{
    // Built for the cases below: " 1 0 " tests numbers with spaces inside, the empty id counts as
    // no attribute, "a/b" puts a slash inside a quoted value, and "b" occurs at several depths as
    // well as at the top.
    return Parse("<root>"
                 "<x id=\"1\" p=\"a/b\"><n> 1 0 </n><a>1</a><b>2</b><c>0</c><b><y/></b></x>"
                 "<x id=\"\"><n>9</n><a>1</a><b>3</b><c>3</c></x>"
                 "<x id=\"3\"><n>10</n><a>0</a><b>2</b><c>3</c></x>"
                 "<b><b/></b>"
                 "</root><b/>");
}

// The selected elements as "name:path of child indices".
std::string Names(const std::vector<TjxXMLItem *> &list)
{
    std::string out;
    for (const TjxXMLItem *item : list) {
        std::string path;
        // Climbs to the top and puts each position in front. Top-level elements have no parent and
        // print as 0, so "b:0" is the second tree, not the first.
        for (const TjxXMLItem *i = item; i; i = i->Parent())
            path = std::to_string(i->Parent() ? i->ParentIndex() : 0) + (path.empty() ? "" : ".") + path;
        out += (out.empty() ? "" : " ") + item->Name().toStdString() + ":" + path;
    }
    return out;
}

} // namespace

TEST(JxXmlSelect, Paths)
{
    auto doc = SelectDocument();
    struct Case {
        const char *Path;
        const char *Found;
    };
    // "//" searches the whole document level by level, hence "b:0" first for "root//b". Conditions
    // are joined from left to right without precedence: "c=3 or a=1 and b=2" drops the second "x"
    // because its b is 3. Subtraction groups from the right, so 10-2-2 is 10-(2-2), or 10.
    // Position filters count within one parent and match nothing at the top.
    const Case cases[] = {
        {"root/x/b", "b:0.0.2 b:0.0.4 b:0.1.2 b:0.2.2"},
        {"/root/x/b/y", "y:0.0.4.0"},
        {"root//b", "b:0 b:0.3 b:0.0.2 b:0.0.4 b:0.1.2 b:0.2.2 b:0.3.0"},
        {"x//y", "y:0.0.4.0"},
        {"root/x[@p='a/b']/a", "a:0.0.1"},
        {"root/x/n/..", "x:0.0 x:0.1 x:0.2"},
        {"root/x/../.", "root:0"},
        {".", ""},
        {"..", ""},
        {"nothing", ""},
        {"root/x[n=10]", "x:0.0 x:0.2"},
        {"root/x[n = 10]", ""},
        {"root/x[n=10-2-2]", "x:0.0 x:0.2"},
        {"root/x[n>10]", ""},
        {"root/x[n<10]", "x:0.1"},
        {"root/x[a=1 and b=2 or c=3]", "x:0.0 x:0.1 x:0.2"},
        {"root/x[c=3 or a=1 and b=2]", "x:0.0 x:0.2"},
        {"root/x[@id]", "x:0.0 x:0.2"},
        {"root/x[@id='3']", "x:0.2"},
        {"root/x[@id=3]", "x:0.2"},
        {"root/x[2]", "x:0.1"},
        {"root/x[last()]", "x:0.2"},
        {"root/x[position()=1]", "x:0.0"},
        {"root/x/b[1]", "b:0.0.2 b:0.1.2 b:0.2.2"},
        {"root[1]", ""},
        {"b[last()]", ""},
        {"root/x[n=\"10\"]", "x:0.0 x:0.2"},
        {"root/x[a!=1]", "x:0.2"},
        {"root/x[a<>1]", "x:0.2"},
        {"root/x[a>=1]", "x:0.0 x:0.1"},
        {"root/x[position()*2=4]", "x:0.1"},
        {"root/x[last()-position()=0]", "x:0.2"},
    };
    // Shared by all the cases, so Select has to replace the contents; leftovers from the previous
    // path would break the next comparison.
    std::vector<TjxXMLItem *> list;
    for (const Case &c : cases) {
        const int n = doc->Select(QString::fromUtf8(c.Path), list);
        EXPECT_EQ(Names(list), c.Found) << c.Path;
        EXPECT_EQ(n, int(list.size()));
    }
    // Relative to an element.
    TjxXMLItem *x2 = doc->GetItem(0)->Items(1);
    EXPECT_EQ(doc->Select(QStringLiteral("."), list, x2), 1);
    EXPECT_EQ(list.front(), x2);
    EXPECT_EQ(doc->Select(QStringLiteral("b"), list, x2), 1);
    // A leading slash starts at the top despite the given element, so this finds the top-level "b"
    // and not the one inside "x2".
    EXPECT_EQ(doc->Select(QStringLiteral("/b"), list, x2), 1);
    EXPECT_EQ(list.front(), doc->GetItem(1));
}

TEST(JxXmlSelect, Errors)
{
    auto doc = SelectDocument();
    std::vector<TjxXMLItem *> list;
    auto message = [&](const char *path) -> QString {
        try {
            doc->Select(QString::fromUtf8(path), list);
        } catch (const EConvertError &) {
            return QStringLiteral("conversion");
        } catch (const Exception &e) {
            return e.Message();
        }
        return QString();
    };
    EXPECT_EQ(message("root/x[foo()]"), QStringLiteral("not supported"));
    EXPECT_EQ(message("root/x[n=1+]"), QStringLiteral("Invalid XML filter value"));
    EXPECT_EQ(message("root/x[=1]"), QStringLiteral("Invalid XML filter value"));
    // Arithmetic needs numbers, so the text 'x' can't be converted; in the next case the number is
    // too large for a 32-bit integer.
    EXPECT_EQ(message("root/x['x'*2=6]"), QStringLiteral("conversion"));
    EXPECT_EQ(message("root/x[n=99999999999]"), QStringLiteral("conversion"));
}
