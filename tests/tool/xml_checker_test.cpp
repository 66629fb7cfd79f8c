/*
 * Checks the XML reader by itself, first on whole documents to take or refuse, then on the tree it
 * builds from one.
 */
#include "xml_checker.h"

#include <gtest/gtest.h>

namespace ampleform::testing {
namespace {

// The checker the chart's test relies on must turn broken documents away.
TEST(XmlChecker, TakesWellFormedDocumentsOnly) {
    const char* well_formed[] = {
        "<a/>",
        "<?xml version=\"1.0\"?>\n<a x=\"1\" y='2'><b>t &amp; &lt;u&gt; &#65;</b><!-- c --></a>\n",
    };
    for (const char* document : well_formed)
        EXPECT_TRUE(parse_xml(document).root) << document << ": " << parse_xml(document).error;
    // Each entry breaks a rule of its own, so that one lost check shows up as one accepted
    // document.
    const char* broken[] = {
        "<a>",
        "<a></b>",
        "<a x=1/>",
        "<a>&</a>",
        "<a x=\"1\" x=\"2\"/>",
        "<a/><b/>",
        "<a x=\"<\"/>",
        "<a>&nbsp;</a>",
        "<a x=\"1\"y=\"2\"/>",
        "text",
        "<a><b></a></b>",
        "<a>\x01</a>",
    };
    for (const char* document : broken)
        EXPECT_FALSE(parse_xml(document).root) << document;
}

TEST(XmlChecker, GivesElementsAttributesAndText) {
    const XmlResult result = parse_xml("<s><g><t k=\"a&amp;b\">x &lt; y</t></g><t/></s>");
    ASSERT_TRUE(result.root) << result.error;
    // Finds both the t nested in g and the empty one beside g, with the nested one first as in the
    // document.
    const std::vector<const XmlElement*> texts = result.root->all("t");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->attributes.at("k"), "a&b");
    EXPECT_EQ(texts[0]->text, "x < y");
}

} // namespace
} // namespace ampleform::testing
