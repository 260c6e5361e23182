// XML document and node objects of the host library.
#include "HostLibrary.h"
#include "QvDateTime.h"
#include "XmlObjects.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace qvhost;

namespace {

using Node = QvPtr<TQVXMLNode>;

// Non-fatal check: if GetXML fails the test keeps running and compares whatever text came back, so
// one bad call does not hide later results.
QString xmlOf(TQVXMLNode* node)
{
    QvWide text;
    EXPECT_EQ(node->GetXML(text.out()), S_OK);
    return text.toQString();
}

// Document form of the helper above. The tests compare its output with strings that carry no XML
// declaration.
QString xmlOf(TQVXMLDocument* doc)
{
    QvWide text;
    EXPECT_EQ(doc->GetXML(text.out()), S_OK);
    return text.toQString();
}

// Reads one attribute as plain, unescaped text. A missing attribute also answers S_OK, with empty
// text.
QString attribute(TQVXMLNode* node, const QString& name)
{
    QvWide value;
    EXPECT_EQ(node->GetAttribute(QvWide(name).in(), value.out()), S_OK);
    return value.toQString();
}

// Each test gets a fresh, empty document from its own host library instance, so no tree is shared
// between tests.
class XmlObjects : public testing::Test {
protected:
    // A fatal assert is needed here because every helper and test dereferences doc.
    void SetUp() override { ASSERT_EQ(library->NewXMLDocument(doc.out()), S_OK); }

    // Creates each missing element along the path and returns the last one. The path is streamed
    // into the failure message so a failing call inside a loop names its path.
    Node force(const QString& path)
    {
        Node node;
        EXPECT_EQ(doc->ForceNode(QvWide(path).in(), node.out()), S_OK) << path.toStdString();
        return node;
    }
    // Looks a path up without creating anything. A path that matches nothing still answers S_OK
    // with a null node, which callers test with EXPECT_FALSE.
    Node select(const QString& path)
    {
        Node node;
        EXPECT_EQ(doc->SelectNode(QvWide(path).in(), node.out()), S_OK);
        return node;
    }

    // Member initializers run in the constructor, before SetUp, so the library exists when SetUp
    // asks it for a document.
    QvPtr<HostLibrary> library = HostLibrary::create({QString(), QString(), QStringLiteral("-")});
    QvPtr<TQVXMLDocument> doc;
};

} // namespace

TEST_F(XmlObjects, ForceNodeCreatesMissingElementsOnceAndSelectNodeFindsThem)
{
    // Forcing the same absolute path twice must not duplicate anything: the serialized document
    // below has exactly one FAA and one Ie.
    Node ie = force(QStringLiteral("/Root/FAA/Ie"));
    ASSERT_TRUE(ie);
    Node again = force(QStringLiteral("/Root/FAA/Ie"));
    EXPECT_EQ(xmlOf(doc.get()), QStringLiteral("<Root><FAA><Ie/></FAA></Root>"));

    // A leading slash is optional. A path whose first step differs from the document element finds
    // nothing, and that is still S_OK with a null node.
    EXPECT_TRUE(select(QStringLiteral("/Root/FAA/Ie")));
    EXPECT_TRUE(select(QStringLiteral("Root/FAA")));
    EXPECT_FALSE(select(QStringLiteral("/Root/FAB")));
    EXPECT_FALSE(select(QStringLiteral("/Other/FAA")));

    Node faa = select(QStringLiteral("/Root/FAA"));
    Node relative;
    // A node resolves a path without a leading slash relative to itself, so "Ie" from FAA reaches
    // the same element as "/Root/FAA/Ie".
    ASSERT_EQ(faa->SelectNode(QvWide(QStringLiteral("Ie")).in(), relative.out()), S_OK);
    EXPECT_TRUE(relative);
    Node parent;
    // Walking back up from the relatively found node must land on FAA, which shows the lookup
    // answered the child inside the tree.
    ASSERT_EQ(relative->GetParent(parent.out()), S_OK);
    QvWide name;
    parent->GetNodeName(name.out());
    EXPECT_EQ(name.toQString(), QStringLiteral("FAA"));

    Node wrongRoot;
    // Root is already the document element, so forcing a path under a different root would need a
    // second root element. The call fails with E_INVALIDARG and leaves the out pointer null.
    EXPECT_EQ(doc->ForceNode(QvWide(QStringLiteral("/Other/X")).in(), wrongRoot.out()), E_INVALIDARG);
    EXPECT_FALSE(wrongRoot);
}

TEST_F(XmlObjects, NodeXmlIsItsOuterXmlWithEscapingAndNoDeclaration)
{
    // NewDocument replaces the whole tree with one root element of the given name.
    ASSERT_EQ(doc->NewDocument(QvWide(QStringLiteral("FormList")).in()), S_OK);
    Node root;
    ASSERT_EQ(doc->GetDocumentElement(root.out()), S_OK);
    Node item;
    ASSERT_EQ(doc->AddChild(root.get(), QvWide(QStringLiteral("Item")).in(), item.out()), S_OK);
    // The caption mixes non-ASCII letters with <, >, & and double quotes, so escaping and wide
    // characters are checked in one value.
    ASSERT_EQ(item->SetAttribute(QvWide(QStringLiteral("Caption")).in(), QvWide(QStringLiteral("<票据> & \"管理\"")).in()), S_OK);
    ASSERT_EQ(item->SetText(QvWide(QStringLiteral("a<b")).in()), S_OK);

    // In the attribute, <, >, & and " become entities, and in text < does too. Chinese characters
    // are written as themselves, not as numeric references.
    EXPECT_EQ(xmlOf(item.get()), QStringLiteral("<Item Caption=\"&lt;票据&gt; &amp; &quot;管理&quot;\">a&lt;b</Item>"));
    EXPECT_EQ(attribute(item.get(), QStringLiteral("Caption")), QStringLiteral("<票据> & \"管理\""));

    // The text survives a round trip through the document's XML.
    QvPtr<TQVXMLDocument> copy;
    ASSERT_EQ(library->NewXMLDocument(copy.out()), S_OK);
    WordBool ok = QvFalse;
    // The document's own output is parsed again. Whether parsing worked comes back in ok, apart
    // from the HRESULT, which stays S_OK even for malformed input (see the malformed-text test).
    ASSERT_EQ(copy->LoadXML(QvWide(xmlOf(doc.get())).in(), &ok), S_OK);
    ASSERT_TRUE(ok);
    Node loaded;
    ASSERT_EQ(copy->SelectNode(QvWide(QStringLiteral("/FormList/Item")).in(), loaded.out()), S_OK);
    QvWide text;
    loaded->GetText(text.out());
    EXPECT_EQ(text.toQString(), QStringLiteral("a<b"));
    EXPECT_EQ(attribute(loaded.get(), QStringLiteral("Caption")), QStringLiteral("<票据> & \"管理\""));
}

TEST_F(XmlObjects, AttributesAreWrittenInNameOrderEveryTime)
{
    Node item = force(QStringLiteral("/FormList/Item"));
    // The names are set in a scrambled order, and each value holds a line feed and a tab.
    for (const char* name : {"ID", "FormClass", "Caption", "Visible", "Handle"})
        item->SetAttribute(QvWide(QString::fromLatin1(name)).in(), QvWide(QStringLiteral("x\ny\tz")).in());
    // Attributes are written sorted by name whatever the order they were set in. Line feed and tab
    // become &#10; and &#9;, which stops a parser's attribute normalization from turning them into
    // spaces.
    const QString expected = QStringLiteral(
        "<FormList><Item Caption=\"x&#10;y&#9;z\" FormClass=\"x&#10;y&#9;z\" Handle=\"x&#10;y&#9;z\" "
        "ID=\"x&#10;y&#9;z\" Visible=\"x&#10;y&#9;z\"/></FormList>");
    EXPECT_EQ(xmlOf(doc.get()), expected);
    QvWide name;
    // Indexes follow the sorted order: index 3 is ID, whereas in insertion order it would be
    // Visible.
    ASSERT_EQ(item->GetAttributeName(3, name.out()), S_OK);
    EXPECT_EQ(name.toQString(), QStringLiteral("ID"));

    // Line breaks and tabs in attribute values survive a round trip.
    QvPtr<TQVXMLDocument> copy;
    library->NewXMLDocument(copy.out());
    WordBool ok = QvFalse;
    // Loading the expected text and writing it again must give the same string, character for
    // character.
    ASSERT_EQ(copy->LoadXML(QvWide(expected).in(), &ok), S_OK);
    ASSERT_TRUE(ok);
    EXPECT_EQ(xmlOf(copy.get()), expected);
}

TEST_F(XmlObjects, TypedAttributesHaveTheirFixedTextForm)
{
    Node node = force(QStringLiteral("/Root/Ie"));
    // Builds a variant of type vt, and setter fills in the union member that matches it.
    const auto variant = [](uint16_t vt, auto setter) {
        QvVariant v;
        QvVariantInit(&v);
        v.vt = vt;
        setter(v);
        return v;
    };
    // 45 ms makes the test check that the millisecond field is padded to three digits ("045").
    const QDateTime when(QDate(2024, 3, 5), QTime(7, 8, 9, 45));
    struct Case {
        QvVariant value;
        const char* text;
    };
    // Doubles are written without an exponent: 1e20 becomes 21 digits and -2.5e-7 becomes
    // -0.00000025. Currency counts ten-thousandths: 123450 becomes 12.345 with the trailing zero
    // dropped, -50000 becomes -5 with no point, and -5 keeps its sign as -0.0005. A null variant
    // gives empty text.
    Case cases[] = {
        {variant(VT_I4, [](QvVariant& v) { v.lVal = -42; }), "-42"},
        {variant(VT_I2, [](QvVariant& v) { v.iVal = 7; }), "7"},
        {variant(VT_I8, [](QvVariant& v) { v.llVal = 12345678901234; }), "12345678901234"},
        {variant(VT_R8, [](QvVariant& v) { v.dblVal = 1e20; }), "100000000000000000000"},
        {variant(VT_R8, [](QvVariant& v) { v.dblVal = 0.1; }), "0.1"},
        {variant(VT_R8, [](QvVariant& v) { v.dblVal = -2.5e-7; }), "-0.00000025"},
        {variant(VT_CY, [](QvVariant& v) { v.cyVal = 123450; }), "12.345"},
        {variant(VT_CY, [](QvVariant& v) { v.cyVal = -50000; }), "-5"},
        {variant(VT_CY, [](QvVariant& v) { v.cyVal = -5; }), "-0.0005"},
        {variant(VT_CY, [](QvVariant& v) { v.cyVal = 10000005; }), "1000.0005"},
        {variant(VT_CY, [](QvVariant& v) { v.cyVal = 0; }), "0"},
        {variant(VT_BOOL, [](QvVariant& v) { v.boolVal = QvTrue; }), "true"},
        {variant(VT_BOOL, [](QvVariant& v) { v.boolVal = QvFalse; }), "false"},
        {variant(VT_DATE, [&](QvVariant& v) { v.date = toTDateTime(when); }), "2024-03-05 07:08:09:045"},
        {variant(VT_NULL, [](QvVariant&) {}), ""},
    };
    // Each case overwrites the same attribute V, so each check reads only the value just set.
    for (Case& c : cases) {
        ASSERT_EQ(node->SetTypedAttribute(QvWide(QStringLiteral("V")).in(), &c.value), S_OK) << c.text;
        EXPECT_EQ(attribute(node.get(), QStringLiteral("V")), QString::fromUtf8(c.text));
    }
    QvVariant text;
    QvVariantInit(&text);
    text.vt = VT_BSTR;
    // The variant owns this allocated string until QvVariantClear below releases it.
    text.bstrVal = QvWide::alloc(QStringLiteral("张三 & 'x'"));
    ASSERT_EQ(node->SetTypedAttribute(QvWide(QStringLiteral("S")).in(), &text), S_OK);
    EXPECT_EQ(attribute(node.get(), QStringLiteral("S")), QStringLiteral("张三 & 'x'"));
    QvVariantClear(&text);

    QvVariant array;
    QvVariantInit(&array);
    // The array flag with no array attached is refused with E_INVALIDARG. GetLastError then says
    // the type is not supported (不支持).
    array.vt = VT_ARRAY | VT_UI1;
    EXPECT_EQ(node->SetTypedAttribute(QvWide(QStringLiteral("A")).in(), &array), E_INVALIDARG);
    QvWide error;
    node->GetLastError(error.out());
    EXPECT_TRUE(error.toQString().contains(QStringLiteral("不支持")));
}

TEST_F(XmlObjects, AttributesChildrenAndRemoval)
{
    Node root = force(QStringLiteral("/Root"));
    // Children are appended in order, so A, B and C take indexes 0, 1 and 2.
    for (const char* name : {"A", "B", "C"}) {
        Node child;
        ASSERT_EQ(root->AddChild(QvWide(QString::fromLatin1(name)).in(), child.out()), S_OK);
    }
    int32_t count = 0;
    root->GetChildCount(&count);
    EXPECT_EQ(count, 3);
    Node second;
    ASSERT_EQ(root->GetChild(1, second.out()), S_OK);
    ASSERT_EQ(root->RemoveChild(second.get()), S_OK);
    EXPECT_EQ(xmlOf(root.get()), QStringLiteral("<Root><A/><C/></Root>"));
    Node outOfRange;
    // An index past the end is an error, not a null node with S_OK.
    EXPECT_EQ(root->GetChild(5, outOfRange.out()), E_INVALIDARG);
    // The second removal fails because B no longer has Root as its parent.
    EXPECT_EQ(root->RemoveChild(second.get()), E_INVALIDARG);  // no longer a child

    root->SetAttribute(QvWide(QStringLiteral("x")).in(), QvWide(QStringLiteral("1")).in());
    WordBool has = QvFalse;
    // HasAttribute writes the flag on every call, so reusing has for the second query does not
    // keep a stale true.
    root->HasAttribute(QvWide(QStringLiteral("x")).in(), &has);
    EXPECT_TRUE(has);
    root->HasAttribute(QvWide(QStringLiteral("y")).in(), &has);
    EXPECT_FALSE(has);
    root->GetAttributeCount(&count);
    EXPECT_EQ(count, 1);
    QvWide name;
    ASSERT_EQ(root->GetAttributeName(0, name.out()), S_OK);
    EXPECT_EQ(name.toQString(), QStringLiteral("x"));
    EXPECT_EQ(attribute(root.get(), QStringLiteral("missing")), QString());

    // A space cannot appear in an XML name, so the set is refused and nothing is stored.
    EXPECT_EQ(root->SetAttribute(QvWide(QStringLiteral("bad name")).in(), QvWide(QStringLiteral("1")).in()),
              E_INVALIDARG);
    // Letters beyond the BMP are name letters as well.
    const QString wideName = QString::fromUtf16(u"\U00020000\U00020001");
    ASSERT_EQ(root->SetAttribute(QvWide(wideName).in(), QvWide(QStringLiteral("2")).in()), S_OK);
    EXPECT_EQ(attribute(root.get(), wideName), QStringLiteral("2"));
}

TEST_F(XmlObjects, MalformedTextAndFilesReportTheirError)
{
    // ok starts true so the test can see that LoadXML really clears it.
    WordBool ok = QvTrue;
    // The unclosed <A> still gives S_OK. The failure is reported through ok and through
    // GetLastError, whose text begins with the parse-failure prefix.
    ASSERT_EQ(doc->LoadXML(QvWide(QStringLiteral("<Root><A></Root>")).in(), &ok), S_OK);
    EXPECT_FALSE(ok);
    QvWide error;
    doc->GetLastError(error.out());
    EXPECT_TRUE(error.toQString().startsWith(QStringLiteral("XML 解析失败"))) << error.toQString().toStdString();

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("packet.xml"));
    // The failed load left nothing behind in doc: the file written from it reloads as exactly
    // Root/FAA.
    force(QStringLiteral("/Root/FAA"))->SetText(QvWide(QStringLiteral("票据")).in());
    ASSERT_EQ(doc->SaveToFile(QvWide(file).in()), S_OK);
    QvPtr<TQVXMLDocument> loaded;
    library->NewXMLDocument(loaded.out());
    ASSERT_EQ(loaded->LoadFromFile(QvWide(file).in(), &ok), S_OK);
    EXPECT_TRUE(ok);
    EXPECT_EQ(xmlOf(loaded.get()), QStringLiteral("<Root><FAA>票据</FAA></Root>"));

    // A missing file is reported like malformed text: S_OK with ok false.
    ASSERT_EQ(loaded->LoadFromFile(QvWide(dir.filePath(QStringLiteral("none.xml"))).in(), &ok), S_OK);
    EXPECT_FALSE(ok);
    // Saving into a directory that does not exist fails as an HRESULT (E_FAIL), unlike loading.
    EXPECT_EQ(doc->SaveToFile(QvWide(dir.filePath(QStringLiteral("no/such/dir.xml"))).in()), E_FAIL);
}

TEST_F(XmlObjects, LoadedTextIsWrittenBackInItsNormalForm)
{
    struct Case {
        const char16_t* loaded;
        const char16_t* written;
    };
    // Case two: the declaration is dropped, <A>  </A> loses its blank text and becomes <A/>, while
    // comments, processing instructions, CDATA and the spaces around x&amp;y stay. Case three:
    // single quotes become double quotes, attributes are sorted, and > in both places and " in
    // text are written as entities.
    const Case cases[] = {
        // Names are taken as written: namespace declarations are attributes, a prefix needs none.
        {u"<R xmlns=\"urn:r\" xmlns:p=\"urn:p\"><p:A p:k=\"1\"/><q:B/></R>",
         u"<R xmlns=\"urn:r\" xmlns:p=\"urn:p\"><p:A p:k=\"1\"/><q:B/></R>"},
        // Text that is only white space between elements is not kept; the rest is.
        {u"<?xml version=\"1.0\"?>\n<R> <A>  </A><B> x&amp;y </B><!--c--><?p q?><![CDATA[<z>]]></R>",
         u"<R><A/><B> x&amp;y </B><!--c--><?p q?><![CDATA[<z>]]></R>"},
        {u"<R b='1 &gt; 0' a=\"&#9;\">say \"hi\" &gt;<C/></R>", u"<R a=\"&#9;\" b=\"1 &gt; 0\">say &quot;hi&quot; &gt;<C/></R>"},
    };
    for (const Case& c : cases) {
        WordBool ok = QvFalse;
        ASSERT_EQ(doc->LoadXML(QvWide(QString::fromUtf16(c.loaded)).in(), &ok), S_OK);
        ASSERT_TRUE(ok);
        EXPECT_EQ(xmlOf(doc.get()), QString::fromUtf16(c.written));
    }
    QvWide text;
    // After the loop the document holds the last case. R's text comes back unescaped.
    ASSERT_EQ(select(QStringLiteral("/R"))->GetText(text.out()), S_OK);
    EXPECT_EQ(text.toQString(), QStringLiteral("say \"hi\" >"));
}

TEST_F(XmlObjects, TextChildrenAndOwnershipOfNodes)
{
    Node root = force(QStringLiteral("/Root"));
    Node child;
    ASSERT_EQ(root->AddChild(QvWide(QStringLiteral("A")).in(), child.out()), S_OK);
    child->SetText(QvWide(QStringLiteral("内")).in());
    root->SetText(QvWide(QStringLiteral("old")).in());
    // SetText replaces the earlier "old" text and keeps the element child. The output shows the
    // new text placed before <A>.
    root->SetText(QvWide(QStringLiteral("new\x01")).in());  // a character XML cannot carry is left out
    EXPECT_EQ(xmlOf(root.get()), QStringLiteral("<Root>new<A>内</A></Root>"));
    QvWide text;
    root->GetText(text.out());
    // GetText still returns the \x01 that the XML leaves out, and it appends the text of child A
    // after Root's own.
    EXPECT_EQ(text.toQString(), QStringLiteral("new\x01内"));

    // Setting an attribute again replaces it in its place.
    for (const char* name : {"b", "a", "c", "a"})
        root->SetAttribute(QvWide(QString::fromLatin1(name)).in(), QvWide(QString::fromLatin1(name) + u'!').in());
    // The repeated "a" replaced its value rather than adding a second attribute, and output stays
    // sorted by name.
    EXPECT_EQ(xmlOf(root.get()), QStringLiteral("<Root a=\"a!\" b=\"b!\" c=\"c!\">new<A>内</A></Root>"));

    QvPtr<TQVXMLDocument> other;
    library->NewXMLDocument(other.out());
    Node foreign;
    // A document cannot add a child under a node that belongs to another document's tree.
    EXPECT_EQ(other->AddChild(root.get(), QvWide(QStringLiteral("X")).in(), foreign.out()), E_INVALIDARG);

    ASSERT_EQ(root->RemoveChild(child.get()), S_OK);
    Node parent;
    // A detached node answers S_OK with a null parent.
    ASSERT_EQ(child->GetParent(parent.out()), S_OK);
    EXPECT_FALSE(parent);
    EXPECT_EQ(xmlOf(child.get()), QStringLiteral("<A>内</A>"));  // a removed node keeps its content
    Node again;
    // An absolute path from the detached node still finds Root, although the node no longer has
    // any ancestors.
    EXPECT_EQ(child->SelectNode(QvWide(QStringLiteral("/Root")).in(), again.out()), S_OK);
    EXPECT_TRUE(again);

    // A node keeps the tree it was made in while the document moves on to another.
    Node ie = force(QStringLiteral("/Root/FAA/Ie"));
    WordBool ok = QvFalse;
    // Loading new text gives the document a new tree whose element is Other. Nodes taken earlier
    // keep the old tree: ie still has FAA as its parent, and /Root still resolves from it.
    ASSERT_EQ(doc->LoadXML(QvWide(QStringLiteral("<Other/>")).in(), &ok), S_OK);
    ASSERT_TRUE(ok);
    Node faa;
    ASSERT_EQ(ie->GetParent(faa.out()), S_OK);
    ASSERT_TRUE(faa);
    EXPECT_EQ(xmlOf(faa.get()), QStringLiteral("<FAA><Ie/></FAA>"));
    Node oldRoot;
    EXPECT_EQ(ie->SelectNode(QvWide(QStringLiteral("/Root")).in(), oldRoot.out()), S_OK);
    EXPECT_TRUE(oldRoot);
}
