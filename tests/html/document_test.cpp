/*
 * Parses short pages and compares what the resulting document gives back (title, body markup,
 * links, style sheets, scripts, tree dump) with expected bytes. Many tests go through the Parse
 * helper, which expects success and yields a document by value; those about failure, depth or size
 * call ParseHtmlText themselves to look at the status or the optional document. Body markup can be
 * had plain, with links collected on the way, or through an attribute rewriter, and several tests
 * hold these forms to the same bytes. The later tests turn to limits: moves, the deepest tree on a
 * small stack, parser failures on several threads, random input and memory for a huge page.
 */
#include "engine/html/document.h"

#include <gtest/gtest.h>

#include <thread>

#include <pthread.h>
#include <atomic>

#include <cctype>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrane::html {
namespace {

// ASSERT macros need a function returning void, so a failed parse is only recorded here. The
// document of an empty page then takes the result's place, which lets the calling test run on
// instead of dereferencing an empty optional.
HtmlDocument Parse(std::string_view text) {
  ParseResult result = ParseHtmlText(text);
  EXPECT_EQ(result.status, ParseStatus::Ok);
  if (!result.document) return std::move(*ParseHtmlText("").document);
  return std::move(*result.document);
}

TEST(HtmlDocumentTest, EmptyTextGivesAnEmptyBody) {
  const HtmlDocument document = Parse("");
  EXPECT_TRUE(document.HasBody());
  EXPECT_EQ(document.BodyInnerHtml(), "");
  EXPECT_EQ(document.Title(), "");
  EXPECT_EQ(document.encoding(), PageEncoding::Utf8);
  // The page has no tags, so the root, head and body are the ones the parser supplies. Markup is
  // written from the tree, with HTML element names in capitals.
  EXPECT_EQ(document.DocumentMarkup(), "<HTML><HEAD></HEAD><BODY></BODY></HTML>");
}

TEST(HtmlDocumentTest, TitleIsTheFirstHtmlTitleWithWhiteSpaceCollapsed) {
  struct Case {
    std::string_view page, title;
  };
  // A title's content is text to the parser: references are decoded but tags inside stay as
  // characters. The first HTML title wins even when it is empty, so "Second" is not taken; titles
  // in SVG or in a template are passed over.
  const Case cases[] = {
      {"<title>Plain</title>", "Plain"},
      {"<title> \t\n A \r\n\f B  </title>", "A B"},
      {"<title>\xC2\xA0"
       "A\xC2\xA0</title>",
       "\xC2\xA0"
       "A\xC2\xA0"},  // no-break spaces are not ASCII white space
      {"<title>Tom &amp; Jerry &lt;3</title>", "Tom & Jerry <3"},
      {"<title><b>x</b></title>", "<b>x</b>"},
      {"<title>One</title><title>Two</title>", "One"},
      {"<body><svg><title>Icon</title></svg><title>Page</title>", "Page"},
      {"<template><title>Inert</title></template><title>Real</title>", "Real"},
      {"<title></title><title>Second</title>", ""},
      {"<p>no title", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(Parse(c.page).Title(), c.title);
  }
}

TEST(HtmlDocumentTest, FramesetDocumentsHaveNoBody) {
  const HtmlDocument document = Parse("<html><frameset><frame src=a.htm></frameset></html>");
  EXPECT_FALSE(document.HasBody());
  EXPECT_EQ(document.BodyInnerHtml(), "");
  // The text ahead of the tag has already ruled a frameset out for the parser, which then ignores
  // the tag and keeps the body.
  EXPECT_TRUE(Parse("<p>text<frameset>").HasBody());  // too late for a frameset
}

TEST(HtmlDocumentTest, LinksAreAnchorsAndAreasWithHrefInDocumentOrder) {
  // Seven anchors and areas, four of them links. The one without href, the one in the template and
  // the SVG one drop out. An empty href still counts, as it is the attribute's presence that
  // matters. An anchor in the head ends the head and opens the body.
  const HtmlDocument document = Parse(
      "<head><a href=head.htm>moved to the body</a></head>"
      "<body><a name=top>no href</a><p><a href=\"a.htm?x=1&amp;y=2\">A</a>"
      "<map><area href=area.htm shape=rect></map>"
      "<template><a href=inert.htm>x</a></template>"
      "<svg><a href=svg.htm>x</a></svg>"
      "<A HREF=''>empty</A>");
  const auto links = document.Links();
  // Fatal, because the lines below index the vector.
  ASSERT_EQ(links.size(), 4u);
  EXPECT_EQ(links[0].href, "head.htm");
  EXPECT_EQ(links[1].href, "a.htm?x=1&y=2");
  // The markup is serialized from the tree, not copied from the page: href holds the decoded "&",
  // while outerHtml escapes it again. Quotes appear only where a value calls for them, so area.htm
  // has none and the empty value does.
  EXPECT_EQ(links[1].outerHtml, "<A href=\"a.htm?x=1&amp;y=2\">A</A>");
  EXPECT_EQ(links[2].href, "area.htm");
  EXPECT_EQ(links[2].outerHtml, "<AREA href=area.htm shape=rect>");
  EXPECT_EQ(links[3].href, "");
  EXPECT_EQ(links[3].outerHtml, "<A href=\"\">empty</A>");
}

// A loader takes the links from the body's markup as it is written: they must be the walk's, byte for byte.
TEST(HtmlDocumentTest, LinksCutFromTheBodyAreTheWalksLinks) {
  // Pages whose tree differs from their source order or nesting, or whose bytes are changed on the
  // way through the parser, since there a cut from the markup could most easily part from the
  // walk.
  const std::string_view pages[] = {
      "<head><a href=head.htm>moved</a></head><body><a href=a.htm?x=1&amp;y=2>A</a><map><area href=r></map>"
      "<template><a href=inert.htm>x</a></template><svg><a href=svg.htm>x</a></svg>",
      "<a href=outer><table><a href=fostered>Next</a><tr><td><a href=cell>x</a></table></a>",
      "<a href=n>Ne xt</a><a href=o title=NEXT>other</a><a href=i><img alt=Next></a><a href=p>plain</a>",
      "<p title=\"\xE9\"><a href=\"\xE9.htm\">caf\xE9 \x81 next</a>",  // Windows-1252, with a control
      "<b><a href=1>one<p>two</a>three</b>",                           // the adoption agency splits the link
      "<a href=in>x</a><math><thead><mo><table><table><tr><td><a href=after>Next</a>",  // past the body
  };
  // Every link, and those whose markup holds "next" in any case.
  auto holdsNext = [](std::string_view markup) {
    std::string lower(markup);
    // The cast to unsigned char matters: std::tolower is undefined for negative values, and bytes
    // such as \xE9 are negative where char is signed.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("next") != std::string::npos;
  };
  // The null entry means no filter. An empty std::function tests false, so the loop below then
  // expects all the walked links.
  const std::function<bool(std::string_view)> keeps[] = {nullptr, holdsNext};
  for (std::string_view page : pages) {
    // PrintToString escapes control and non-ASCII bytes, which keeps the trace readable.
    SCOPED_TRACE(::testing::PrintToString(std::string(page)));
    const HtmlDocument document = Parse(page);
    PartsWanted wanted;
    wanted.links = true;
    const std::vector<LinkElement> walked = document.Parts(wanted).links;
    // With no walked links the comparison below would pass without checking a single link.
    ASSERT_FALSE(walked.empty());
    for (const std::function<bool(std::string_view)>& keep : keeps) {
      std::vector<LinkElement> cut;
      // The filter decides which links are collected; the body returned is the whole body either
      // way.
      EXPECT_EQ(document.BodyInnerHtml(keep, cut), document.BodyInnerHtml());
      std::size_t next = 0;
      // Steps through both lists at once, with next moving only for links the filter keeps. On the
      // third page "Ne xt" and "plain" are skipped, while title=NEXT and alt=Next match, so cut
      // must hold exactly two links.
      for (const LinkElement& link : walked) {
        if (keep && !keep(link.outerHtml)) continue;
        // Stops before cut is read past its end when it holds too few links.
        ASSERT_LT(next, cut.size());
        EXPECT_EQ(cut[next].outerHtml, link.outerHtml);
        EXPECT_EQ(cut[next].href, link.href);
        ++next;
      }
      // Catches links in cut beyond those the walk gave.
      EXPECT_EQ(next, cut.size());
    }
  }
}

// Gumbo resets the insertion mode by tag name alone: a MathML or SVG THEAD, TR or TD left open takes it back to
// the table modes when a table closes, and the rows that follow go into the HTML element, after the body.
TEST(HtmlDocumentTest, ContentTheParserPutsAfterTheBodyIsTheBodys) {
  struct Case {
    std::string_view page, body;
  };
  // The expected TR elements stand without a TABLE around them, since they hang from the HTML
  // element. They are given after the body's own content. The comment inside the stray TD stays,
  // while the one directly after the body is left out.
  const Case cases[] = {
      {"<p>before<math><thead><mo><a><table><table><tr><td>text after</td></tr></table></table></a></mo></thead>"
       "</math><p>after",
       "<P>before<math><thead><mo><A><TABLE></TABLE></A></mo></thead></math></P><TR><TD>text after</TD></TR>"
       "<P>after</P>"},
      {"<math><thead><mo><a><table><table>text<td>after<!--c--></table><a href=x>y</a>",
       "<math><thead><mo><A><TABLE></TABLE>text</A></mo></thead></math><TR><TD>after<!--c--><A href=x>y</A></TD>"
       "</TR>"},
      {"<svg><td><thead><foreignObject><td></a>text<tr><table></table><td>last",
       "<svg><td><thead><foreignObject>text<TABLE></TABLE></foreignObject></thead></td></svg><TR><TD>last</TD></TR>"},
      {"<p>x</p></body><!--after the body--></html>", "<P>x</P>"},  // comments there are no content
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    const HtmlDocument document = Parse(c.page);
    EXPECT_EQ(document.BodyInnerHtml(), c.body);
    std::vector<LinkElement> cut;
    // Collecting links takes in the same content after the body; only the markup is compared here,
    // not the links.
    EXPECT_EQ(document.BodyInnerHtml(nullptr, cut), c.body);
  }
}

TEST(HtmlDocumentTest, StyleSheetsAreStyleElementsAndStylesheetLinks) {
  // The rel value is matched as white-space separated words in any case: "Alternate StyleSheet"
  // counts and "stylesheets" does not. A stylesheet link without href counts too. Styles in a
  // template or in SVG are passed over.
  const HtmlDocument document = Parse(
      "<head><style id=main type=\"text/css\">\n  <!--\n  p { color: red }\n  -->\n</style>"
      "<link rel=\"Alternate StyleSheet\" href=alt.css title=alt>"
      "<link rel=stylesheets href=no.css><link href=no2.css><link rel=icon href=i.ico>"
      "<link rel=\"\tstylesheet\n\" id=bare></head>"
      "<body><style>b{}</style><template><style>inert{}</style></template><svg><style>svg{}</style></svg>"
      "<style> <!-- only the opening marker </style><style>--></style>");
  struct Expected {
    bool linked;
    std::string_view href, id, type, cssText;
  };
  // In document order. The cssText loses its comment markers and the white space around it, and
  // each marker goes even without its partner: the opening one alone leaves its text, and "-->"
  // alone leaves nothing.
  const Expected expected[] = {
      {false, "", "main", "text/css", "p { color: red }"},
      {true, "alt.css", "", "", ""},
      {true, "", "bare", "", ""},
      {false, "", "", "", "b{}"},
      {false, "", "", "", "only the opening marker"},
      {false, "", "", "", ""},
  };
  const auto sheets = document.StyleSheets();
  // Fatal, because the loop runs to sheets.size() and would read past expected if there were more
  // sheets.
  ASSERT_EQ(sheets.size(), std::size(expected));
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sheets[i].linked, expected[i].linked);
    EXPECT_EQ(sheets[i].href, expected[i].href);
    EXPECT_EQ(sheets[i].id, expected[i].id);
    EXPECT_EQ(sheets[i].type, expected[i].type);
    EXPECT_EQ(sheets[i].cssText, expected[i].cssText);
  }
}

TEST(HtmlDocumentTest, ScriptsKeepTheirTextAsIs) {
  // Five scripts, of which the template's and the SVG one are passed over. A script with src
  // counts, with empty text. Unlike style text, script text keeps its white space and comment
  // markers.
  const HtmlDocument document = Parse(
      "<script type=module>\n  import x from './x.js';\n</script>"
      "<body><script src=a.js></script><template><script>inert()</script></template>"
      "<svg><script>svg()</script></svg><script><!-- a < b && c --></script>");
  const auto scripts = document.Scripts();
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_EQ(scripts[0].text, "\n  import x from './x.js';\n");
  EXPECT_EQ(scripts[0].type, "module");
  EXPECT_EQ(scripts[1].text, "");
  EXPECT_EQ(scripts[2].text, "<!-- a < b && c -->");
  EXPECT_EQ(scripts[2].type, "");
}

TEST(HtmlDocumentTest, StringsComeBackInTheWindows1252OfThePage) {
  // 0xE9 is not UTF-8, so the page is Windows-1252; U+4E2D, written as a reference, has no byte there.
  const HtmlDocument document = Parse(
      "<title>Caf\xE9 \x80</title><style>p:before{content:'\xE9'}</style><script>'\x93'</script>"
      "<p title=\"\xE9\">\x93&#x4E2D;\x94 &#233;</p><a href=\"\xE9.htm\">x</a>");
  EXPECT_EQ(document.encoding(), PageEncoding::Windows1252);
  EXPECT_EQ(document.Title(), "Caf\xE9 \x80");
  // References do not keep the form they were written in. U+4E2D comes back as decimal 20013
  // because no Windows-1252 byte holds it, while &#233; comes back as the byte \xE9.
  EXPECT_EQ(document.BodyInnerHtml(), "<P title=\xE9>\x93&#20013;\x94 \xE9</P><A href=\xE9.htm>x</A>");
  EXPECT_EQ(document.Links().at(0).href, "\xE9.htm");
  EXPECT_EQ(document.StyleSheets().at(0).cssText, "p:before{content:'\xE9'}");
  EXPECT_EQ(document.Scripts().at(0).text, "'\x93'");
  EXPECT_NE(document.DocumentMarkup().find("<TITLE>Caf\xE9 \x80</TITLE>"), std::string::npos);
}

// The parser turns control characters into U+FFFD; they must come back as the bytes the page had.
TEST(HtmlDocumentTest, ControlCharactersComeBackUnchanged) {
  struct Case {
    std::string_view page, body;
  };
  // The \xE9 makes the first page Windows-1252, where 81, 8D, 8F, 90 and 9D have no printable
  // character. The second is valid UTF-8, so its control U+0085 keeps two bytes. In the third, F4
  // 8F BC 81 is U+10FF01, and the \x01 comes back as EF BF BD, which is U+FFFD.
  const Case cases[] = {
      {"<p title=\"a\x81"
       "b\">\x8D\x8F\x90\x9D \x01\x7F \xE9",
       "<P title=a\x81"
       "b>\x8D\x8F\x90\x9D \x01\x7F \xE9\n</P>"},
      {"<p>\xC2\x85 \x1B[0m \xC3\xA9", "<P>\xC2\x85 \x1B[0m \xC3\xA9\n</P>"},
      // A page that writes characters of the block the controls travel in keeps them, and loses its controls.
      {"<p>\xF4\x8F\xBC\x81 \x01", "<P>\xF4\x8F\xBC\x81 \xEF\xBF\xBD\n</P>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.page)));
    // The added line end is why each expected body has "\n" before its closing tag.
    ParseResult parsed = ParseHtmlText(std::string(c.page) + "\n");
    ASSERT_TRUE(parsed.document.has_value());
    EXPECT_EQ(parsed.document->BodyInnerHtml(), c.body);
  }
}

// A rewriter reads the values the page has, controls and all, as every other answer gives them: a link's fragment
// and the id it names then match as a browser matches them, however each was written.
TEST(HtmlDocumentTest, RewritersSeeControlCharactersAsThePageHasThem) {
  // Records each value it is offered and also replaces it with the same value in brackets, so the
  // markup shows that the replacement was used.
  class Recorder final : public AttributeRewriter {
   public:
    bool Rewrite(std::string_view, std::string_view attribute, std::string_view value,
                 std::string& replacement) override {
      // Copies the views into a string of its own, so the record does not depend on how long they
      // stay valid.
      seen.push_back(std::string(attribute) + "=" + std::string(value));
      replacement = "[" + std::string(value) + "]";
      return true;
    }
    std::vector<std::string> seen;
  };
  const HtmlDocument document =
      Parse("<p id=\"x\x01y\"><a href=\"#x\x01y\">a</a><a href=\"b.html#\x7F\xC2\x85\">b</a><i title=&#1;>c</i>");
  Recorder recorder;
  const std::string body = document.BodyInnerHtml(&recorder);
  // Calls come in document order. The reference &#1; arrives as the byte \x01, just like a control
  // written directly.
  EXPECT_EQ(recorder.seen,
            (std::vector<std::string>{"id=x\x01y", "href=#x\x01y", "href=b.html#\x7F\xC2\x85", "title=\x01"}));
  EXPECT_EQ(body, "<P id=[x\x01y]><A href=[#x\x01y]>a</A><A href=[b.html#\x7F\xC2\x85]>b</A><I title=[\x01]>c</I></P>");
  Recorder cutting;
  std::vector<LinkElement> links;
  // Collecting links while rewriting must not offer a value twice or in another order, hence the
  // second recorder with the same expected calls.
  EXPECT_EQ(document.BodyInnerHtml(nullptr, links, &cutting), body);
  EXPECT_EQ(cutting.seen, recorder.seen);
}

TEST(HtmlDocumentTest, Utf16PagesComeBackAsUtf8) {
  // The length is given because the text holds NUL bytes, at which a plain C string would end. The
  // ten bytes are the little-endian mark and four two-byte units, the last being U+00E9, or C3 A9
  // in UTF-8.
  const std::string_view page("\xFF\xFE<\0p\0>\0\xE9\0", 10);
  const HtmlDocument document = Parse(page);
  EXPECT_EQ(document.encoding(), PageEncoding::Utf8);
  EXPECT_EQ(document.BodyInnerHtml(), "<P>\xC3\xA9</P>");
}

TEST(HtmlDocumentTest, DocumentMarkupKeepsTheDoctypeAndCommentsAroundTheRoot) {
  const HtmlDocument document = Parse(
      "<!-- before --><!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\"><html lang=en><head>"
      "<title>T</title></head><body class=x>b</body></html><!-- after -->");
  // The doctype comes first and without its public identifier, even though a comment stood before
  // it in the page. Comments outside the root keep their side of it.
  EXPECT_EQ(document.DocumentMarkup(),
            "<!DOCTYPE html><!-- before --><HTML lang=en><HEAD><TITLE>T</TITLE></HEAD><BODY class=x>b</BODY></HTML>"
            "<!-- after -->");
}

TEST(HtmlDocumentTest, TreeDumpUsesTheHtml5libFormat) {
  const HtmlDocument document = Parse(
      "<!DOCTYPE html><p id=b class=a>one<!--c-->two&amp;</p>"
      "<svg viewBox='0 0 1 1'><foreignObject xlink:href=#x><b>f</b></foreignObject></svg>"
      "<math><mi>x</mi></math><template><i>t</i></template>");
  // Attributes are listed by name, not in page order, so class precedes id. Text is shown decoded,
  // foreign elements carry their namespace, and a template's children sit one level deeper, under
  // "content".
  EXPECT_EQ(document.TreeDump(),
            "| <!DOCTYPE html>\n"
            "| <html>\n"
            "|   <head>\n"
            "|   <body>\n"
            "|     <p>\n"
            "|       class=\"a\"\n"
            "|       id=\"b\"\n"
            "|       \"one\"\n"
            "|       <!-- c -->\n"
            "|       \"two&\"\n"
            "|     <svg svg>\n"
            "|       viewBox=\"0 0 1 1\"\n"
            "|       <svg foreignObject>\n"
            "|         xlink href=\"#x\"\n"
            "|         <b>\n"
            "|           \"f\"\n"
            "|     <math math>\n"
            "|       <math mi>\n"
            "|         \"x\"\n"
            "|     <template>\n"
            "|       content\n"
            "|         <i>\n"
            "|           \"t\"\n");
}

TEST(HtmlDocumentTest, MovingKeepsTheTreeValid) {
  ParseResult result = ParseHtmlText("<title>Moved</title><p>text</p>");
  ASSERT_TRUE(result.document);
  HtmlDocument moved = std::move(*result.document);
  // Destroys the moved-from document before the new one is read, so a tree still owned by or
  // pointing into the old object would show.
  result.document.reset();
  EXPECT_EQ(moved.Title(), "Moved");
  HtmlDocument assigned = Parse("");
  // Assigns over a document that already has a tree, a different path from the move construction
  // above.
  assigned = std::move(moved);
  EXPECT_EQ(assigned.BodyInnerHtml(), "<P>text</P>");
}

/// Runs work on a thread with a small stack, where walking a deep tree by recursion would overflow.
void RunOnSmallStack(std::function<void()> work) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  pthread_t thread;
  // pthread_create takes a plain function pointer, to which a lambda without captures converts.
  // The work travels as the argument, by address; that is valid because the join comes before this
  // function returns.
  const auto run = [](void* argument) -> void* {
    (*static_cast<std::function<void()>*>(argument))();
    return nullptr;
  };
  // Fatal, since joining needs a thread that was really started.
  ASSERT_EQ(pthread_create(&thread, &attributes, run, &work), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

// The DIVs are left open, so each nests in the one before and the link ends up deepest. The parser
// closes them at the end of the page.
std::string NestedDivs(std::size_t count) {
  std::string page;
  for (std::size_t i = 0; i < count; ++i) page += "<div>";
  return page + "<a href=deep.htm>deep</a>";
}

TEST(HtmlDocumentTest, TheDeepestAllowedTreeParsesAndIsWalkedWithoutRecursion) {
  // HTML and BODY are two levels and the link a third, so kMaxTreeDepth - 3 DIVs make the deepest allowed tree.
  ParseResult deepest = ParseHtmlText(NestedDivs(kMaxTreeDepth - 3));
  // Checked before the lambda dereferences the document. The parse has run on the ordinary stack;
  // only the walks below run on the small one.
  ASSERT_EQ(deepest.status, ParseStatus::Ok);
  RunOnSmallStack([&] {
    const HtmlDocument& document = *deepest.document;
    // Each DIV adds 11 bytes, 5 for the opening tag and 6 for the closing one, and the link adds
    // 25.
    EXPECT_EQ(document.BodyInnerHtml().size(), (kMaxTreeDepth - 3) * std::string_view("<DIV></DIV>").size() +
                                                   std::string_view("<A href=deep.htm>deep</A>").size());
    EXPECT_EQ(document.Links().size(), 1u);
    // The quotes make this match the text node alone: the attribute is dumped as href="deep.htm",
    // which has no quote right after "deep".
    EXPECT_NE(document.TreeDump().find("\"deep\""), std::string::npos);
    EXPECT_EQ(document.Title(), "");
  });

  // One DIV more makes 2 + (kMaxTreeDepth - 2) + 1 levels, one past the limit. Such a page gives
  // no document at all rather than a shortened one.
  const ParseResult tooDeep = ParseHtmlText(NestedDivs(kMaxTreeDepth - 2));
  EXPECT_EQ(tooDeep.status, ParseStatus::TooDeep);
  EXPECT_FALSE(tooDeep.document);
}

// gumbo fails an assertion, and would end the process, on a few combinations of tables and foreign content: such a
// page is one that cannot be parsed, on any thread, and the parses after it go on as usual.
TEST(HtmlDocumentTest, APageTheParserFailsOnCannotBeParsed) {
  const std::string_view failing[] = {
      "<table><math><td><annotation-xml encoding=text/html><select></table>",
      "<table><svg><td><desc><template></template></table>",
      "<table><svg> <select><desc>x<select><caption>",
  };
  for (std::string_view page : failing) {
    SCOPED_TRACE(page);
    const ParseResult result = ParseHtmlText(page);
    EXPECT_EQ(result.status, ParseStatus::ParserFailed);
    EXPECT_FALSE(result.document);
    // A good parse on the same thread right after each failure shows that the failure left nothing
    // behind that disturbs it.
    EXPECT_EQ(ParseHtmlText("<p>after").document->BodyInnerHtml(), "<P>after</P>");
  }
  std::vector<std::thread> threads;
  std::atomic<int> failed{0}, parsed{0};
  for (int t = 0; t < 4; ++t) {
    // Takes t by value, as the loop changes it while the thread runs; the counters and pages are
    // shared by reference and outlive the threads. Starting at failing[t % 3] has the threads
    // begin on different pages, and each failure is followed by a good parse.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        if (ParseHtmlText(failing[(t + i) % 3]).status == ParseStatus::ParserFailed) ++failed;
        if (ParseHtmlText("<table><tr><td>x</table>").document) ++parsed;
      }
    });
  }
  // The counters are final only after the joins: 4 threads times 50 rounds make 200 of each kind.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failed.load(), 200);
  EXPECT_EQ(parsed.load(), 200);
}

TEST(HtmlDocumentTest, GarbageParses) {
  // The fixed seed repeats the same input on each run, so a failure can be reproduced.
  std::mt19937 random(20240611);
  // Draws int and casts afterwards, because the standard does not allow char as the type of this
  // distribution.
  std::uniform_int_distribution<int> byte(0, 255);
  std::string binary(200000, '\0');
  for (char& c : binary) c = static_cast<char>(byte(random));
  std::string tagSoup;
  constexpr std::string_view kPieces[] = {"<", ">",  "</",  "<!--", "-->", "<table>", "<td>", "<svg>",    "\0",
                                          "&", "&#", "<b>", "</p>", "'",   "\"",      "=",    "<select>", "<![CDATA["};
  std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
  for (int i = 0; i < 50000; ++i) tagSoup += kPieces[piece(random)];

  // Random bytes, nothing but NULs, shuffled markup pieces, and the random bytes again behind a
  // UTF-16 mark, which sends them through the other decoder.
  const std::string pages[] = {binary, std::string(100000, '\0'), tagSoup, "\xFF\xFE" + binary};
  for (const std::string& page : pages) {
    const ParseResult result = ParseHtmlText(page);
    ASSERT_TRUE(result.document);
    EXPECT_TRUE(result.document->HasBody());
    EXPECT_FALSE(result.document->DocumentMarkup().empty());
  }
}

TEST(HtmlDocumentTest, FiftyMegabytePageParsesWithModestMemory) {
  const std::string sentence =
      "Merging pages keeps their text, their links and their styles, in the order the contents give. ";
  std::string paragraph;
  for (int i = 0; i < 4; ++i) paragraph += sentence;
  const std::string block = "<div class=\"chapter\"><h2 id=\"c\">Heading</h2>\n<p>" + paragraph +
                            "<a href=\"next.htm#top\">the next page</a> " + paragraph + "</p>\n<p><em>" + paragraph +
                            "</em><br><img src=\"pic.png\" alt=\"\"></p>\n</div>\n";
  constexpr std::size_t kPageBytes = 50 * 1024 * 1024;
  std::string page = "<!DOCTYPE html><title>Big</title>";
  // The loop stops at the first size of kPageBytes or more, so the page overshoots by less than
  // one block and this room is enough to append without reallocating.
  page.reserve(kPageBytes + block.size());
  std::size_t blocks = 0;
  // Each block holds one anchor with href, so blocks is also the number of links expected below.
  for (; page.size() < kPageBytes; ++blocks) page += block;

  const ParseResult result = ParseHtmlText(page);
  ASSERT_TRUE(result.document);
  EXPECT_EQ(result.document->Title(), "Big");
  EXPECT_EQ(result.document->Links().size(), blocks);
  // Gumbo's tree for such a page takes a little over three bytes for each byte of it; a free list that stopped
  // handing back blocks, or a size class that wasted half of each node, would show here.
  EXPECT_LT(result.document->TreeBytes(), 5 * page.size());
}

}  // namespace
}  // namespace kestrane::html
