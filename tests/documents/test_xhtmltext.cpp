/*
 * Tests XhtmlText, which parses XHTML bytes, appends the visible text to a given QString as lines,
 * and reports whether the document was well-formed and on which line parsing failed. The cases
 * cover block and inline layout, white space and pre, tables joined by tabs, and the dropping of
 * head, scripts, styles and ruby annotations. They also cover HTML entities without a DTD,
 * external DTDs and entities that are never fetched, the limit on entity expansion, and how much
 * text survives a fault.
 */
#include "documents/xhtmltext.h"

#include "support/qtprinters.h"

#include <gtest/gtest.h>

using korvo::XhtmlText;

namespace {

// One table row: a description for failure messages, the document, the expected lines and the
// expected well-formedness.
struct LayoutCase
{
    const char* what;
    const char* document;
    // The expected lines, "|" between them.
    const char* lines;
    bool wellFormed;
};

} // namespace

TEST(XhtmlText, LaysOutBlocksAsLinesWithoutMarkupScriptsOrFetching)
{
    // When parsing stops at a fault, the expansion case yields no lines, not even its leading x,
    // while the unclosed document keeps only the paragraph closed before the fault.
    const LayoutCase cases[] = {
        {"blocks and inline elements", "<body><p>a</p><div>b <b>c</b><i>d</i></div></body>",
         "a|b cd", true},
        {"white space collapses", "<p>  one\n   two\t </p>", "one two", true},
        {"line breaks", "<p>first<br/>second<br/></p>", "first|second", true},
        {"preformatted text keeps its lines", "<div><pre>  x  y\n\nz</pre>w</div>", "x  y|z|w",
         true},
        {"nested headings",
         "<section><h1>Part</h1><section><h2>Chapter <em>1</em></h2>"
         "<p>Text</p></section></section>",
         "Part|Chapter 1|Text", true},
        {"lists and tables",
         "<body><ul><li>apple</li><li>pear</li></ul>"
         "<table><tr><th>a</th><td>b</td></tr><tr><td>c</td><td>d</td></tr></table></body>",
         "apple|pear|a\tb|c\td", true},
        {"head, scripts and styles are dropped",
         "<html><head><title>T</title><style>p{}</style></head><body><p>shown</p>"
         "<script><![CDATA[document.write('<p>never</p>')]]></script>"
         "<style>p { color: red }</style></body></html>",
         "shown", true},
        {"ruby annotations are dropped",
         "<p><ruby>漢<rp>(</rp><rt>kan</rt><rp>)</rp>字</ruby>です</p>", "漢字です", true},
        {"HTML entities without a DTD",
         "<p>&eacute;t&eacute; &mdash; &hellip;&nbsp;x &unknown; &#x4E2D;&#25991; &lt;&amp;</p>",
         "été — …\u00A0x &unknown; 中文 <&", true},
        {"an external DTD is not loaded",
         "<?xml version=\"1.0\"?><!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
         "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">"
         "<html><body><p>a&nbsp;b&copy;</p></body></html>",
         "a\u00A0b©", true},
        {"an external entity is not loaded",
         "<!DOCTYPE html [<!ENTITY secret SYSTEM \"file:///etc/hostname\">]>"
         "<html><body><p>a&secret;b</p></body></html>",
         "ab", true},
        {"entity expansion is limited",
         "<!DOCTYPE l [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
         "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]><p>x&d;</p>",
         "", false},
        {"tags in capitals", "<HTML><BODY><P>one</P><P>two</P></BODY></HTML>", "one|two", true},
        {"undeclared prefixes", "<html><body><p epub:type=\"x\">a</p><svg:svg/></body></html>", "a",
         true},
        {"an empty document", " \n", "", true},
        {"unclosed elements keep the text before the fault", "<html><body><p>one</p><p>two", "one",
         false},
    };
    for (const LayoutCase& c : cases) {
        // The lines go after what the text held, each with its line break.
        QString text = QStringLiteral("kept\n");
        const XhtmlText reader(QByteArray(c.document), text);
        // An empty lines string adds nothing, so no blank line is expected after the kept prefix.
        QString expected = QStringLiteral("kept\n") + QString::fromUtf8(c.lines);
        if (*c.lines)
            expected.replace(QLatin1Char('|'), QLatin1Char('\n')) += QLatin1Char('\n');
        EXPECT_EQ(text, expected) << c.what;
        EXPECT_EQ(reader.isWellFormed(), c.wellFormed) << c.what;
    }
}

// The stray </i> sits on the third line, counting from 1.
TEST(XhtmlText, NamesTheLineOfAFault)
{
    QString text;
    const XhtmlText reader("<html>\n<body>\n<p>x</i>\n</body></html>", text);
    EXPECT_FALSE(reader.isWellFormed());
    EXPECT_EQ(reader.faultLine(), 3);
}
