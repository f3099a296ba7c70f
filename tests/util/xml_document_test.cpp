/*
 * Tests XmlDocument from loading to writing: load turns a text into numbered nodes, paths select
 * nodes for reading and editing, and to_text or save_to_file writes the tree out again. A path is
 * made of steps joined by "/", a step being a child's name, "@n" for the nth child or "@#n" for a
 * node number. After a load, node numbers run from 1 in the order elements end, and 0 means no
 * node. A further load replaces the earlier document. The table of load cases fixes the reader's
 * own rules, some stricter and some looser than standard XML.
 */
#include "util/xml_document.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/gbk_literal.h"
#include "support/temp_folder.h"
#include "util/file_io.h"

namespace corvena {
namespace {

using test::gbk;

// Whether a document loads, and the text one path then reads.
struct LoadCase {
    // Becomes the test's name through the lambda below, so it must be unique and made of letters,
    // digits or underscores.
    const char* name;
    // A std::string rather than a char pointer because one row carries a zero byte: its 11 bytes
    // are 8 of element, the zero and "<b", and reading ends at the zero.
    std::string document;
    bool loads;
    std::string path;
    std::string text;
};

class XmlLoad : public testing::TestWithParam<LoadCase> {};

TEST_P(XmlLoad, LoadsAndReads) {
    const LoadCase& c = GetParam();
    XmlDocument doc;
    EXPECT_EQ(doc.load(c.document), c.loads);
    if (!c.loads) {
        EXPECT_EQ(doc.root(), 0);  // a failed load leaves an empty document
    }
    EXPECT_EQ(doc.text_at(c.path), c.text);
}

// Rows worth knowing before changing the reader: a CDATA section replaces the plain text around
// it, so pre, x, post reads x; text after a self-closing child is dropped, so x, y reads x;
// entities stay as written. An element that is never ended gets no node, which makes b the root of
// "<a><b>1</b>" and its path "b", not "a/b".
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlLoad,
    testing::Values(
        LoadCase{"Empty", "", true, "@1", ""},
        LoadCase{"OnlyDeclaration", "<?xml version=\"1.0\"?>\r\n  ", true, "@1", ""},
        LoadCase{"WhiteSpaceTextIsEmpty", "<a> <b>x</b> </a>", true, "a", ""},
        LoadCase{"ChildText", "<a> <b>x</b> </a>", true, "a/b", "x"},
        LoadCase{"EntitiesStay", "<a>x &amp; y</a>", true, "a", "x &amp; y"},
        LoadCase{"Cdata", "<a><![CDATA[1<2]]></a>", true, "a", "1<2"},
        LoadCase{"CdataDropsAround", "<a>pre<![CDATA[x]]>post</a>", true, "a", "x"},
        LoadCase{"SecondCdata", "<r><a><![CDATA[1]]></a><b><![CDATA[<p>2</p>]]></b></r>", true,
                 "r/b", "<p>2</p>"},
        LoadCase{"SelfClosingLosesText", "<a>x<b/>y</a>", true, "a", "x"},
        LoadCase{"TextAfterEndTagJoinsName", "<a><b>y</b>z</a>", false, "a", ""},
        LoadCase{"AttributeWithoutEquals", "<a x>", false, "a", ""},
        LoadCase{"MismatchedEnd", "<a>1</b>", false, "a", ""},
        LoadCase{"LoneEndTag", "</a>", false, "a", ""},
        LoadCase{"UnclosedOuterDropped", "<a><b>1</b>", true, "b", "1"},
        LoadCase{"TwoTopLevelRootIsLast", "<a/><b/>", true, "a", ""},
        LoadCase{"LineBreakAfterName", "<a\nx=\"1\">t</a>", false, "a", ""},
        LoadCase{"GreaterThanInText", "<a>1 > 0</a>", false, "a", ""},
        LoadCase{"NoGreaterThan", "<a", false, "a", ""},
        LoadCase{"TextBeforeRoot", "junk<a>1</a>", false, "a", ""},
        LoadCase{"EndTagAlsoSelfClosing", "<a></a/>", false, "a", ""},
        LoadCase{"CommentSkipped", "<a><!-- c --><b>2</b></a><!--top011-->", true, "a/b", "2"},
        LoadCase{"StopsAtZeroByte", std::string("<a>1</a>\0<b", 11), true, "a", "1"},
        LoadCase{"UnclosedCdataStays", "<a>x<![CDATA[y</a>", true, "a", "x"}),
    [](const auto& info) { return info.param.name; });

TEST(XmlDocument, NodesAreNumberedInOrderOfEnding) {
    XmlDocument doc;
    // Numbers by end tag: p 1, sku 2, p 3, sku 4, item 5, r 6. nodes()[i] holds number i + 1,
    // while parent and children hold numbers, not indexes.
    ASSERT_TRUE(doc.load("<r><item><sku><p>1</p></sku><sku><p>2</p></sku></item></r>"));
    ASSERT_EQ(doc.nodes().size(), 6u);
    EXPECT_EQ(doc.nodes()[0].name, "p");
    EXPECT_EQ(doc.nodes()[1].name, "sku");
    EXPECT_EQ(doc.root(), 6);
    EXPECT_EQ(doc.nodes()[4].parent, 6);  // item's parent is r
    EXPECT_EQ(doc.nodes()[5].parent, 0);
    EXPECT_EQ(doc.nodes()[4].children, (std::vector<int>{2, 4}));
}

TEST(XmlDocument, PathForms) {
    XmlDocument doc;
    ASSERT_TRUE(doc.load("<r><item><sku><p>1</p></sku><sku><p>2</p></sku></item></r>"));
    // A number step ignores where it stands: "@#3" is the second p, and "r/@#1" reaches the first
    // p although it is no direct child of r. "@#0" stands for the root. "@1/item/@2/p" goes root,
    // item, second sku, p and reads 2.
    struct Case {
        std::string path;
        std::string text;
    } cases[] = {
        {"r/item/sku/p", "1"},
        {"@1/@1/@1/@1", "1"},
        {"@1/item/@2/p", "2"},
        {"r/item/@3", ""},
        {"@#3", "2"},
        {"r/@#1", "1"},
        {"@#0/item/@2/@1", "2"},
        {"@#00", ""},
        {"@#6/item/@2/p", "2"},  // the last number (the root)
        {"@#7", ""},             // one past it
        {"@0", ""},
        {"@2", ""},
        {"@", ""},
        {"r/item/sku/p/", "1"},
        {"r//item", ""},
        {"", ""},
        {"x", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(doc.text_at(c.path), c.text) << c.path;
    // The count alone can't tell an element without children from a path that selects nothing;
    // found can.
    bool found = true;
    EXPECT_EQ(doc.child_count_at("r/item", &found), 2);
    EXPECT_TRUE(found);
    EXPECT_EQ(doc.child_count_at("r/x", &found), 0);
    EXPECT_FALSE(found);
    EXPECT_EQ(doc.child_count_at("@#6", &found), 1);
    EXPECT_TRUE(found);
    EXPECT_EQ(doc.child_count_at("@#7", &found), 0);
    EXPECT_FALSE(found);
}

TEST(XmlDocument, TwoTopLevelElementsSelectTheLastAsRoot) {
    XmlDocument doc;
    ASSERT_TRUE(doc.load("<a/><b/>"));
    EXPECT_EQ(doc.root_name(), "b");
    EXPECT_EQ(doc.child_count_at("@1/@2"), 0);
    bool found = false;
    doc.child_count_at("@1", &found);
    EXPECT_TRUE(found);
    doc.child_count_at("a", &found);
    EXPECT_FALSE(found);
}

TEST(XmlDocument, Attributes) {
    XmlDocument doc;
    ASSERT_TRUE(doc.load("<a x = \"1\" y=\"2\" z='3' w=\"a b\"/>"));
    std::string value = "untouched";
    EXPECT_TRUE(doc.attribute_at("a", "x", value));
    EXPECT_EQ(value, "1");
    EXPECT_TRUE(doc.attribute_at("a", "y", value));
    EXPECT_EQ(value, "2");
    EXPECT_TRUE(doc.attribute_at("a", "z", value));
    EXPECT_EQ(value, "'3'");  // single quotes mean nothing
    EXPECT_TRUE(doc.attribute_at("a", "w", value));
    EXPECT_EQ(value, "a b");  // a blank inside double quotes does not split
    // Set again, because the two failed lookups below must leave the caller's string alone.
    value = "untouched";
    EXPECT_FALSE(doc.attribute_at("a", "q", value));
    EXPECT_FALSE(doc.attribute_at("b", "x", value));
    EXPECT_EQ(value, "untouched");
}

TEST(XmlDocument, CredentialDocumentShape) {
    XmlDocument doc;
    ASSERT_TRUE(
        doc.load("<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<apps>\r\n"
                 "<app appkey=\"k1\" appsecret=\"s1\"/>\r\n<x appkey=\"k2\" other=\"o\"/>\r\n"
                 "<app appsecret=\"s3\" appkey=\"k3\"></app>\r\n</apps>"));
    // "@n" counts children of whatever name, so "@1/@2" is the x element between the two app
    // elements; the line breaks between tags make no child.
    ASSERT_EQ(doc.child_count_at("@1"), 3);
    std::string key, secret;
    EXPECT_TRUE(doc.attribute_at("@1/@2", "appkey", key));
    EXPECT_EQ(key, "k2");
    EXPECT_FALSE(doc.attribute_at("@1/@2", "appsecret", secret));
    EXPECT_TRUE(doc.attribute_at("@1/@3", "appsecret", secret));
    EXPECT_EQ(secret, "s3");
}

TEST(XmlDocument, Utf8DocumentsAreConvertedByTheirDeclaration) {
    const std::string title_utf8 = "中文标题";
    struct Case {
        std::string declaration;
        // Decides just for documents that declare neither UTF-8 nor gb2312, or declare nothing:
        // iso-8859-1 stays as it is with false and is converted with true.
        bool convert_other;
        bool converted;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", false, true},
        {"<?xml version=\"1.0\" encoding = \"utf-8\" ?>", false, true},
        {"<?xml version=\"1.0\" ENCODING=utf-8?>", false, true},
        {"<?xml version=\"1.0\" encoding=\"gb2312\"?>", true, false},
        {"<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>", false, false},
        {"<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>", true, true},
        {"", false, false},
        {"", true, true},
    };
    for (const Case& c : cases) {
        XmlDocument doc;
        ASSERT_TRUE(doc.load(c.declaration + "<t>" + title_utf8 + "</t>", c.convert_other))
            << c.declaration;
        EXPECT_EQ(doc.text_at("t"), c.converted ? gbk(title_utf8) : title_utf8) << c.declaration;
        // The same rule, asked without loading.
        EXPECT_EQ(XmlDocument::reads_as_utf8(c.declaration + "<t/>", c.convert_other), c.converted)
            << c.declaration;
    }
}

TEST(XmlDocument, QuoteAwareSplitting) {
    XmlDocument doc;
    EXPECT_FALSE(doc.load("<a x=\"<\">t</a>"));
    // The third argument makes a "<" inside double quotes part of the attribute value; without it
    // the same document fails to load.
    EXPECT_TRUE(doc.load("<a x=\"<\">t</a>", false, true));
    std::string value;
    EXPECT_TRUE(doc.attribute_at("a", "x", value));
    EXPECT_EQ(value, "<");
    EXPECT_EQ(doc.text_at("a"), "t");
}

TEST(XmlDocument, CdataMarkerNeverClashesWithTheDocument) {
    XmlDocument doc;
    ASSERT_TRUE(doc.load("<a><![CDATA[x]]></a>"));
    const std::string marker = doc.cdata_marker();
    ASSERT_EQ(marker.size(), 6u);
    // A document holding text shaped like a marker reference keeps its text.
    ASSERT_TRUE(doc.load("<r><a>@ABCDE,1.</a><b><![CDATA[y]]></b></r>"));
    // A marker equal to text in the document would let r/a pass for a reference to a CDATA section
    // and lose its own text.
    EXPECT_NE(doc.cdata_marker(), "@ABCDE");
    EXPECT_EQ(doc.text_at("r/a"), "@ABCDE,1.");
    EXPECT_EQ(doc.text_at("r/b"), "y");
}

TEST(XmlDocument, EditingAndWriting) {
    XmlDocument doc;
    EXPECT_FALSE(doc.create_root(""));
    // A leading "@" would read as a position or number step in a path, so such a name could not be
    // selected.
    EXPECT_FALSE(doc.create_root("@x"));
    EXPECT_FALSE(doc.create_root(" x"));
    ASSERT_TRUE(doc.create_root("apps"));
    // The "<" makes to_text wrap this text in CDATA; "plain" below is written bare.
    ASSERT_TRUE(doc.add_child("apps", "app", "a<b"));
    ASSERT_TRUE(doc.add_attribute("apps/app", "appkey", "k"));
    ASSERT_TRUE(doc.add_child("apps", "app", "plain"));
    EXPECT_EQ(doc.to_text(),
              "<?xml version=\"1.0\" encoding=\"gb2312\"?><apps><app appkey=\"k\">"
              "<![CDATA[a<b]]></app><app>plain</app></apps>");
    EXPECT_EQ(doc.child_names_at("apps"), (std::vector<std::string>{"app", "app"}));
    // With two children named app, the name step selects the first, so these edits leave the
    // second alone.
    EXPECT_TRUE(doc.set_attribute("apps/app", "appkey", "k2"));
    EXPECT_TRUE(doc.rename_attribute("apps/app", "appkey", "key"));
    EXPECT_EQ(doc.attribute_names_at("apps/app"), (std::vector<std::string>{"key"}));
    EXPECT_TRUE(doc.remove_attribute("apps/app", "key"));
    EXPECT_EQ(doc.attribute_count_at("apps/app"), 0);
    EXPECT_FALSE(doc.remove_node("apps"));  // the root stays
    // This drops node 2, the first app (apps is 1, the second app 3), so "apps/app" now means the
    // second.
    EXPECT_TRUE(doc.remove_node("apps/@1"));
    EXPECT_EQ(doc.text_at("apps/app"), "plain");
    EXPECT_EQ(doc.text_at("@#2"), "");               // a removed number selects nothing
    ASSERT_TRUE(doc.add_child("apps", "new", "n"));  // reuses number 2
    EXPECT_EQ(doc.text_at("@#2"), "n");
    EXPECT_TRUE(doc.rename_node("apps/new", "renamed"));
    EXPECT_TRUE(doc.set_text("apps/renamed", "t"));

    // What it writes, it reads back.
    XmlDocument copy;
    ASSERT_TRUE(copy.load(doc.to_text()));
    EXPECT_EQ(copy.text_at("apps/renamed"), "t");
    EXPECT_EQ(copy.child_count_at("apps"), 2);

    test::TempFolder folder;
    ASSERT_TRUE(doc.save_to_file(folder.file("doc.xml")));
    std::string saved;
    ASSERT_TRUE(read_whole_file(folder.file("doc.xml"), saved));
    EXPECT_EQ(saved, doc.to_text());
    EXPECT_FALSE(doc.save_to_file(folder.file("missing/doc.xml")));
}

// Hostile documents: deep nesting and huge tags load without recursion and
// in linear time (the test runs them; speed is the benchmark's business).
TEST(XmlDocument, DeepAndWideDocumentsLoad) {
    std::string deep;
    // Deep enough that a recursive walk, one call per level, would likely exhaust the stack.
    const int depth = 200000;
    for (int i = 0; i < depth; ++i)
        deep += "<a>";
    for (int i = 0; i < depth; ++i)
        deep += "</a>";
    XmlDocument doc;
    ASSERT_TRUE(doc.load(deep));
    // The outermost element ends last, so its number equals the count of elements.
    EXPECT_EQ(doc.root(), depth);
    EXPECT_FALSE(doc.to_text().empty());

    std::string wide = "<a";
    for (int i = 0; i < 100000; ++i)
        wide += " k" + std::to_string(i) + " = \"v\"";
    wide += "/>";
    ASSERT_TRUE(doc.load(wide));
    EXPECT_EQ(doc.attribute_count_at("a"), 100000);
}

}  // namespace
}  // namespace corvena
