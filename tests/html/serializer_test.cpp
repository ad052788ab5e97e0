// The serializer seen through the document: body markup, link markup, and markup that must parse back unchanged.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/html/document.h"

namespace kestrane::html {
namespace {

// Checks with EXPECT and still returns a document, because ASSERT cannot be used in a function
// that returns a value. A page that fails to parse is reported, and the remaining cases of a table
// still run.
HtmlDocument Parse(std::string_view text) {
  ParseResult result = ParseHtmlText(text);
  EXPECT_EQ(result.status, ParseStatus::Ok);
  // An empty page stands in when there is no document, so callers need no check of their own. This
  // relies on empty text itself parsing to a document.
  if (!result.document) return std::move(*ParseHtmlText("").document);
  return std::move(*result.document);
}

// Compares exact bytes, not trees. HTML elements come out in upper case with lower-case attribute
// names, while SVG and MathML elements keep their own case, so clippath comes back as clipPath.
// HTML void elements such as HR get no end tag, but an empty foreign element does.
TEST(SerializerTest, WritesTheLegacyForm) {
  struct Case {
    std::string_view body, markup;
  };
  // The parser drops one newline right after a PRE, LISTING or TEXTAREA start tag, so one must be
  // added when the text itself begins with a newline. A PRE written with two newlines and x holds
  // one newline and x, and gets two again; with one newline and x it holds just x, and gets none.
  // P drops nothing, so its newline stays single. A BR cannot stay inside an SVG, which is why it
  // is expected after the SVG's end tag.
  const Case cases[] = {
      {"<hr>", "<HR>"},
      {"<div class=\"center\"><small>a</small></div>", "<DIV class=center><SMALL>a</SMALL></DIV>"},
      {"<a href=\"x y.htm\">Next</a>", "<A href=\"x y.htm\">Next</A>"},
      {"<my-Widget Data-X=1>t</my-widget>", "<MY-WIDGET data-x=1>t</MY-WIDGET>"},
      {"<br><img src=a.png><input type=text><wbr><embed><keygen><basefont><bgsound>",
       "<BR><IMG src=a.png><INPUT type=text><WBR><EMBED><KEYGEN><BASEFONT><BGSOUND>"},
      {"<table><col><tr><td>1</table>", "<TABLE><COLGROUP><COL></COLGROUP><TBODY><TR><TD>1</TD></TR></TBODY></TABLE>"},
      {"<video><source src=v><track src=t></video><object><param name=p></object>",
       "<VIDEO><SOURCE src=v><TRACK src=t></VIDEO><OBJECT><PARAM name=p></OBJECT>"},
      {"<map><area href=a></map>", "<MAP><AREA href=a></MAP>"},
      {"<p>a &amp; b &lt; c &gt; d&nbsp;e \"f\" 'g'</p>", "<P>a &amp; b &lt; c &gt; d&nbsp;e \"f\" 'g'</P>"},
      {"<textarea>a<b&amp;</textarea>", "<TEXTAREA>a&lt;b&amp;</TEXTAREA>"},
      {"<script>if (a < b && c > d) s = \"&amp;\";</script>", "<SCRIPT>if (a < b && c > d) s = \"&amp;\";</SCRIPT>"},
      {"<style>p > a { content: \"&\" }</style>", "<STYLE>p > a { content: \"&\" }</STYLE>"},
      {"<xmp><b>&amp;</xmp><iframe><i>&</iframe>", "<XMP><b>&amp;</XMP><IFRAME><i>&</IFRAME>"},
      {"<noembed><b></noembed><noframes><i></noframes>", "<NOEMBED><b></NOEMBED><NOFRAMES><i></NOFRAMES>"},
      {"<noscript><b>&amp;</b></noscript>", "<NOSCRIPT><B>&amp;</B></NOSCRIPT>"},  // parsed as markup
      {"<pre>\n\nx</pre>", "<PRE>\n\nx</PRE>"},
      {"<pre>\nx</pre>", "<PRE>x</PRE>"},
      {"<listing>\n\nx</listing><textarea>\n\n</textarea>", "<LISTING>\n\nx</LISTING><TEXTAREA>\n\n</TEXTAREA>"},
      {"<p>\nx</p>", "<P>\nx</P>"},
      {"<!--c--><!---d---><?php x ?>", "<!--c--><!---d---><!--?php x ?-->"},
      {"<template><td>x</td></template>", "<TEMPLATE><TD>x</TD></TEMPLATE>"},
      {"<svg viewbox=\"0 0 1 1\"><foreignobject><p>x</p></foreignobject><clippath/></svg>",
       "<svg viewBox=\"0 0 1 1\"><foreignObject><P>x</P></foreignObject><clipPath></clipPath></svg>"},
      {"<svg><a xlink:href=#a xml:lang=en xmlns:xlink=\"http://www.w3.org/1999/xlink\" xmlns=x></a></svg>",
       "<svg><a xlink:href=#a xml:lang=en xmlns:xlink=http://www.w3.org/1999/xlink xmlns=x></a></svg>"},
      {"<svg><![CDATA[a<b]]><br/></svg>", "<svg><![CDATA[a<b]]></svg><BR>"},
      {"<math definitionurl=u><mi>x</mi><annotation-xml encoding=text/html><p>y</annotation-xml></math>",
       "<math definitionURL=u><mi>x</mi><annotation-xml encoding=text/html><P>y</P></annotation-xml></math>"},
      {"<svg><style>a < b</style></svg>", "<svg><style>a &lt; b</style></svg>"},  // not raw outside HTML
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // The explicit body start tag matters: without it a leading SCRIPT, STYLE or TEMPLATE would go
    // into the head and be absent from the body's markup.
    EXPECT_EQ(Parse("<!DOCTYPE html><body>" + std::string(c.body)).BodyInnerHtml(), c.markup);
  }
}

// Quotes are expected around an empty value and around one holding white space, a quote of either
// kind, a backtick, an equals sign, an angle bracket, an ampersand or a no-break space. Slashes,
// question marks, number signs and the UTF-8 bytes of an accented letter do not call for them.
TEST(SerializerTest, QuotesAttributeValuesOnlyWhenNeeded) {
  struct Case {
    std::string_view value, written;
  };
  // The left side is page source that will stand between double quotes, so a double quote has to
  // be given as a reference. The carriage return is one too, since a literal one would be read as
  // a line feed. The right side includes the quotes, if any are expected.
  const Case cases[] = {
      {"plain", "plain"},
      {"a/b.htm?x#y", "a/b.htm?x#y"},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"a\tb", "\"a\tb\""},
      {"a&#10;b", "\"a\nb\""},
      {"a&#12;b", "\"a\fb\""},
      {"a&#13;b", "\"a\rb\""},
      {"x=1", "\"x=1\""},
      {"<b>", "\"<b>\""},
      {"`", "\"`\""},
      {"it's", "\"it's\""},
      {"&quot;q&quot;", "\"&quot;q&quot;\""},
      {"a&amp;b", "\"a&amp;b\""},
      {"a&nbsp;b", "\"a&nbsp;b\""},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The P is left open on purpose; the end of the page closes it, and the expected markup shows
    // its end tag.
    const std::string page = "<body><p title=\"" + std::string(c.value) + "\">";
    EXPECT_EQ(Parse(page).BodyInnerHtml(), "<P title=" + std::string(c.written) + "></P>");
  }
}

/// Parses the page, writes it out, parses that, and compares the trees: the whole document, then the body alone
/// (behind a body start tag, so that leading head elements stay in the body).
void ExpectRoundTrip(std::string_view page) {
  SCOPED_TRACE(page);
  const HtmlDocument document = Parse(page);
  const std::string markup = document.DocumentMarkup();
  // Trees are compared because the markup may rightly differ from the page in letter case, quoting
  // and implied tags.
  EXPECT_EQ(Parse(markup).TreeDump(), document.TreeDump()) << markup;

  // The same prefix goes before the page and before the written body, so both are parsed in the
  // same quirks mode and from the same starting point.
  constexpr std::string_view kPrefix = "<!DOCTYPE html><body>";
  // A FRAMESET start tag is ignored after an explicit body tag, so the frameset page has its
  // frames tested only by the comparison above.
  const HtmlDocument inBody = Parse(std::string(kPrefix) + std::string(page));
  const std::string body = inBody.BodyInnerHtml();
  EXPECT_EQ(Parse(std::string(kPrefix) + body).TreeDump(), inBody.TreeDump()) << body;
}

TEST(SerializerTest, MarkupParsesBackToTheSameTree) {
  // These pages stress places where a tree and its markup can drift apart: references, leading
  // newlines, raw text, fostered table text, misnested formatting and foreign content. For
  // example, the source &amp;lt; holds the text &lt; and must be written as &amp;lt; again;
  // written unescaped, it would come back as a less-than sign.
  const std::string_view pages[] = {
      "<p title='a \"b\" c' data-x=\"it's\" lang=`x` e=\"\" f=\"&amp;&lt;&nbsp;\" g=\"=\">t</p>",
      "<p>&amp;lt; &lt;b&gt; a&nbsp;b &amp;amp; &#60;!--x--&#62;</p>",
      "<pre>\n\n\nx</pre><textarea>\n\n</textarea><listing>\nx</listing><pre>\n</pre>",
      "<script>var s = '</scr' + 'ipt>'; if (a<b) {}</script><style>a::before{content:'<!--'}</style>",
      "<table>x<tr>y<td>1<td>2<tr><th>3</table><table><caption>c<col><tbody><tr><td></table>",
      "<ul><li>a<li>b<ol><li>c</ol></ul><dl><dt>t<dd>d</dl><p>p<p>q",
      "<template><tr><td>cell</td></tr></template><template><template><b>x</b></template></template>",
      "<svg><g><rect/><foreignObject><div>html</div></foreignObject><desc><b>d</b></desc></g></svg>",
      "<math><mtext><b>t</b></mtext><annotation-xml encoding=\"text/html\"><p>x</p></annotation-xml></math>",
      "<svg><title>t</title><![CDATA[x<y]]><text xml:space=preserve>a</text></svg>",
      "<!--a-b--><!---x--><!--y---><!----><p><!--<b>--></p>",
      "<select><option>a<option selected>b<optgroup label=g><option>c</select>",
      "<b><i>bold italic</b> italic</i> plain",
      "<object><param name=a value=b><embed src=x></object><marquee>m</marquee><applet>q</applet>",
      "<frameset><frame src=a><noframes>no</noframes></frameset>",
      "<div>\xC2\xA0\xE4\xB8\xAD\xF0\x9F\x98\x80</div>",
      "<p>a<br/>b</br>c<image src=x>",
      "<iframe><p>&amp;</iframe><noembed><x></noembed><xmp>a</xmp>",
  };
  for (const std::string_view page : pages) ExpectRoundTrip(page);
}

// A merged page asks for its PLAINTEXT as a PRE that ends: the markup after it parses as markup, and the PRE holds
// the same text. Without the option the element is written as the page has it.
TEST(SerializerTest, PlaintextForAMergedPageEnds) {
  struct Case {
    std::string_view body, markup;
  };
  // PLAINTEXT text is raw, so the source &amp; is five literal characters and becomes &amp;amp; in
  // a PRE, where references are read. The class is appended to an existing one, giving "a b
  // plaintext", or added after the other attributes. PLAINTEXT keeps its first newline but PRE
  // drops one, so a text starting with one newline is written with two. In the third case the end
  // tag and the HR are already part of the text.
  const Case cases[] = {
      {"<p>a<plaintext>x <b>&amp;</b>", "<P>a</P><PRE class=plaintext>x &lt;b&gt;&amp;amp;&lt;/b&gt;</PRE>"},
      {"<plaintext id=p class=\"a b\">\nx\xC2\xA0", "<PRE id=p class=\"a b plaintext\">\n\nx&nbsp;</PRE>"},
      {"<div><plaintext title=\"<t>\"></plaintext><hr>",
       "<DIV><PRE title=\"<t>\" class=plaintext>&lt;/plaintext&gt;&lt;hr&gt;</PRE></DIV>"},
      {"<svg><plaintext>x</plaintext></svg>", "<svg><plaintext>x</plaintext></svg>"},  // foreign: no raw text
      {"<pre>\nx</pre><xmp><b></xmp>", "<PRE>x</PRE><XMP><b></XMP>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const HtmlDocument document = Parse("<!DOCTYPE html><body>" + std::string(c.body));
    const std::string markup = document.BodyInnerHtml(nullptr, BodyMarkupOptions{true});
    EXPECT_EQ(markup, c.markup);
    std::vector<LinkElement> cut;
    // The overload that collects links while writing must honour the option too and give the same
    // bytes.
    EXPECT_EQ(document.BodyInnerHtml(nullptr, cut, nullptr, BodyMarkupOptions{true}), markup);
    // Read back behind a page that follows, the text is the same and the page after it is markup.
    const HtmlDocument back = Parse("<!DOCTYPE html><body>" + markup + "<p>next");
    // No option is needed here, as no HTML PLAINTEXT is left to convert. Had the element stayed
    // open, the P that follows would have become part of its text.
    EXPECT_EQ(back.BodyInnerHtml(), markup + "<P>next</P>");
  }
  // By default the element gets an end tag, though a parser would read that tag as more text;
  // hence there is no second parse here.
  EXPECT_EQ(Parse("<body><plaintext class=a>x").BodyInnerHtml(), "<PLAINTEXT class=a>x</PLAINTEXT>");
}

TEST(SerializerTest, LinkMarkupIsTheSameAsInTheBody) {
  const HtmlDocument document =
      Parse("<p><a href=\"a b.htm\" title=x>One <b>two</b></a> <map><area href=c.htm alt=\"\"></map>");
  const auto links = document.Links();
  // ASSERT stops the test here, since the lines below index both links.
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].outerHtml, "<A href=\"a b.htm\" title=x>One <B>two</B></A>");
  // AREA is void, so its markup ends with the start tag, and the empty alt is kept as a pair of
  // quotes.
  EXPECT_EQ(links[1].outerHtml, "<AREA href=c.htm alt=\"\">");
  const std::string body = document.BodyInnerHtml();
  // The link's markup has to occur in the body byte for byte, so that it can be found there by a
  // plain text search.
  for (const LinkElement& link : links) EXPECT_NE(body.find(link.outerHtml), std::string::npos) << link.outerHtml;
}

}  // namespace
}  // namespace kestrane::html
