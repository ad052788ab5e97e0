#include "engine/html/internal/depth_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/html/document.h"
#include "engine/html/internal/arena.h"
#include "engine/html/internal/guarded_parse.h"
#include "engine/html/internal/gumbo_tree.h"

namespace kestrane::html {
namespace {

std::string Repeat(std::string_view piece, int times) {
  std::string text;
  text.reserve(piece.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

/// piece repeated times times, each "#" in it replaced with the repetition's number.
std::string Numbered(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) {
    for (const char c : piece) c == '#' ? text += std::to_string(i) : text += c;
  }
  return text;
}

/// The depth of the tree gumbo builds for the page.
std::size_t RealDepth(std::string_view page) {
  const ParseResult result = ParseHtmlText(page);
  EXPECT_TRUE(result.document) << "refused: " << page.substr(0, 200);
  return result.document ? result.document->TreeDepth() : 0;
}

/// The depth of the tree gumbo builds for the page, walked in gumbo's own tree with no estimate before the parse,
/// so that it measures pages the estimate refuses too; 0 when gumbo fails one of its assertions.
std::size_t GumboTreeDepth(std::string_view page) {
  Arena arena;
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &Arena::AllocateFor;
  options.deallocator = &Arena::FreeFor;
  options.userdata = &arena;
  options.max_errors = 0;
  const GumboOutput* output = GuardedParse(options, page.data(), page.size());
  if (output == nullptr) return 0;
  std::size_t deepest = 0;
  TreeWalk walk(output->document, false);
  while (walk.Next()) {
    const GumboNode* node = walk.node();
    if (!walk.leaving() && (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE))
      deepest = std::max(deepest, walk.depth());
  }
  return deepest;
}

TEST(EstimateTreeDepthTest, FollowsTheParserOnSmallPages) {
  struct Case {
    std::string_view page;
    std::size_t estimate;
  };
  // HTML and BODY (or HEAD) are the first two levels.
  const Case cases[] = {
      {"", 2},
      {"<p>text", 3},
      {"<div><div><div>", 5},
      {"<span><span></span><span>", 4},
      {"<p><p><p>", 3},               // a P start tag closes the open P
      {"<ul><li><li><li>", 4},        // and LI closes LI
      {"<ul><li><div><li><div>", 5},  // even past a DIV
      {"<ul><li><section><li>", 6},   // but not past other special elements
      {"<dl><dt><dd><dt>", 4},
      {"<h1><h2><h3>", 3},  // headings close headings
      {"<a><a><a>", 3},     // as do A and NOBR
      {"<nobr><nobr>", 3},
      {"<button><button>", 3},
      {"<table><table><table>", 3},            // a table start tag closes the table
      {"<table><tr><td><table><tr><td>", 10},  // TBODY is implied
      {"<table><div><div>", 4},                // fostered beside the table
      {"<table><td><span></td><td><span>", 7},
      {"<select><div><span><option><option>", 4},  // SELECT ignores DIV and SPAN
      {"<select><input><div>", 3},                 // INPUT closes the select
      {"<svg><g><g><p><b>", 5},                    // P leaves the SVG
      {"<svg><foreignObject><div><b>", 6},
      {"<math><mi><b><i>", 6},
      {"<svg><rect/><rect/>", 4},        // self-closing in foreign content
      {"<title><div><div></title>", 3},  // raw text elements hold no markup
      {"<textarea><div></textarea><span>", 3},
      {"<script>if (a<b) x = '</div>';</script><span>", 3},
      {"<script><!--<script></script><div></script>--></script><span>", 3},  // "</script>" inside "<!--<script>"
      {"<style><div></style ><div>", 3},
      {"<!-- <div><div> --><span>", 3},
      {"<!--><div>", 3},
      {"<!--!><div>", 2},  // "--!>" ends a comment only with dashes of its own
      {"<!---!><div>", 2},
      {"<!----!><div>", 3},
      {"<?php <div> ?><span>", 3},
      {"<div title='<span>'><span>", 4},
      {"<div title=a/><span>", 4},  // "/" ends an unquoted value, not the tag
      {"<plaintext><div><div>", 3},
      {"<frameset><frameset><frame>", 4},  // HTML, two FRAMESETs, FRAME
      {"<div><div><frameset>", 2},         // the frameset takes the body's place
      {"x<frameset><div><div>", 4},        // too late for a frameset
      {"<noscript><div><div>", 4},         // NOSCRIPT in the head ends there; the DIVs go to the body
      {"<head><noscript> <meta>", 4},      // white space stays in a NOSCRIPT in the head
      {std::string_view("<head><noscript>\0<meta>", 23), 3},  // a NUL ends it, and the head: META goes to the body
      {std::string_view("\0<!doctype html><noscript><b>", 29),
       4},  // before the head it opens the body, which then holds the NOSCRIPT
      {std::string_view("<table><colgroup>\0<template><div>", 33), 4},  // a NUL ends a column group
      {std::string_view("<table><colgroup>\0 <template><div>", 34), 4},
      {"<table><colgroup> <template><div>", 6},  // white space does not
      {"<template><tr><td><b>", 6},
      {"<b><p></b>", 4},         // the P moves out of the B, and a copy of the B into it
      {"<a><div><a><div>", 4},   // the first DIV moves out of the A; the second goes deeper
      {"<b><div><div></b>", 5},  // the copy of the B goes between the DIVs
      {"<b><i><div></b>x", 4},   // the DIV moves into a copy of the I
      {"<p><b>x</p><p><b>x</p><p><b>x</p><p><b>x</p><p><b>x</p>", 7},  // three identical Bs are reopened at most
      {"<p><b id=1>x</p><p><b id=2>x</p><p><b id=3>x</p><p><b id=4>x</p><p><b id=5>x</p>", 8},  // but all others
      {"<p><b id=1 class=a>x</p><p><b class=a id=1>x</p><p><b id=1 class=a id=2>x</p><p><b ID=1 class=a>x</p>"
       "<p><b id=1 class='a'>x</p>",
       7},                                             // identical whatever the order, case or quotes
      {"<p><b>x</p><table><td>x", 6},                  // a cell's marker keeps the B from being reopened in it
      {"<marquee><b>x</marquee>x<div><div><div>", 5},  // closing the MARQUEE drops the B
      {"<table><td><b>x</td></table>x<div><div><div><div><div><div>", 8},  // as does closing the cell
      {"<table><b>x<tr>x", 5},                         // the reopened B goes before the table, beside it
      {"</><svg></svg><mtext><img><object></br>", 4},  // gumbo misreads the name of a tag right after "</>"
      {"<math><![CDATA[c]]><div><frameset>", 3},       // CDATA text, like any text, keeps the body
      {"<template><td><select><template></template><table><ruby>", 6},  // the SELECT is no longer in a table
      {"<template><form><x-y></form><div>", 6},  // in a template, </form> closes only a current FORM
      // A numeric reference whose digits sum to -1 in gumbo's wrapping int passes over the character after it
      // (after its ';', if any): the scan gives up there, unless the reference is in a comment.
      {"FOO&#xfffffffffffffffffffff<svg><x>", 2},
      {"x&#xffffffff;<svg><x>", 2},
      {"&#4294967295<svg><x>", 2},
      {"<title>&#xffffffff</title><svg><x>", 2},
      {"<a title=\"&#xffffffff;\"><svg><x>", 2},
      {"<p>&#xffffffff</p><div><div>", 3},
      {"&#xfffffffe<svg><x>", 4},
      {"<!-- &#xffffffff --><svg><x>", 4},
      // In foreign content gumbo takes all of an end tag's text for its name: "</svg/>" and "</svg >" close nothing.
      {"<svg></svg/><o></svg><m><i>", 4},
      {"<svg></svg ><o>", 4},
      {"<svg><desc></svg x><o>", 5},
      {"<svg></svg><o>", 3},
      // A character reference to white space is white space: the frameset still takes the body's place.
      {"<span>&#x0a<frameset>", 2},
      {"<span>&#9;&Tab;&NewLine;&#32&#x0D;<frameset>", 2},
      {"<span>&#4294967306;<frameset>", 2},  // gumbo's sum wraps to LF
      {"<span>&#11;<frameset>", 3},          // a vertical tab is not white space
      // Under a MathML text integration point MGLYPH and MALIGNMARK stay MathML, but in an HTML element that the
      // model may have lost track of (an SVG or MathML FRAMESET above it leaves the mode unsure) they are HTML.
      {"<math><frameset><mtext><b><mglyph><frameset>", 2},
      {"<math><frameset><mtext><b><malignmark><frameset>", 2},
      {"<select><select><math><select><mi><select><mglyph><mglyph>", 5},
      // Gumbo takes two names of one length for the same once they agree up to a NUL: "</g\0b>" closes "<g\0a>".
      {std::string_view("<svg><g\0a><g></g\0b><g>", 22), 5},
      {std::string_view("<svg><g\0a><g></g\0bc><g>", 23), 6},
      {std::string_view("<math><G\0a><g></g\0\0><g>", 23), 5},
      // An end tag's name there is all its text between "</" and ">": white space and attributes after a NUL too.
      {std::string_view("<svg><g\0ab><g></g\0\tx><g>", 24), 5},
      {std::string_view("<svg><g\0ab><g></g\0 /><g>", 24), 5},
      {std::string_view("<svg><g\0ab><g></g\0b><g>", 23), 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(EstimateTreeDepth(c.page), c.estimate);
    EXPECT_LE(c.estimate, RealDepth(c.page));
  }
}

TEST(EstimateTreeDepthTest, NeverExceedsTheRealDepth) {
  struct Case {
    std::string_view name;
    std::string page;
    std::size_t estimate;
  };
  const Case cases[] = {
      {"cells with unclosed FONT", "<table><tr>" + Repeat("<td><font>x", 30000), 7},
      {"A without end tags", Repeat("<a name=x>x", 30000), 3},
      {"LI DIV pairs", "<ul>" + Repeat("<li><div>", 30000), 5},
      {"DIV in TABLE", Repeat("<table><div>", 10000), 3},
      {"junk in SELECT", "<select>" + Repeat("<div><span><table><b><p>", 10000), 3},
      {"SVG breakouts", Repeat("<svg><g><g><p>", 10000), 6},
      {"misnested formatting", Repeat("<b><i><p>x</b></i>", 10000), 5},
      {"formatting reopened", Repeat("<p><b><i><u>x</p>", 10000), 15},  // three of each at most
      {"templates", Repeat("<template><tr><td><b></template>", 10000), 6},
      {"A and DIV", Repeat("<a href=x><div>", 3000), 3002},
      {"NOBR, text and DIV", Repeat("<nobr>x<div>", 3000), 3002},
      {"I around a BLOCKQUOTE", Repeat("<i><blockquote>x</i>", 3000), 3003},
      {"B and I around a DIV", Repeat("<b><i><div></b>", 3000), 3003},
      {"B around two DIVs", Repeat("<b><div><div></b>", 3000), 6003},
      {"distinct Bs reopened", Numbered("<p><b id=#>x</p>", 300), 303},
      {"distinct Bs reopened before a table", Numbered("<table><b id=#>x", 300), 302},
      {"comments and raw text", Repeat("<!--<div>--><script>'<div>'</script><span></span>", 10000), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t estimate = EstimateTreeDepth(c.page);
    EXPECT_EQ(estimate, c.estimate);
    EXPECT_LE(estimate, RealDepth(c.page));
  }
}

TEST(EstimateTreeDepthTest, NeverExceedsTheRealDepthOnTagSoup) {
  // Pieces chosen for the parser's special cases: implied end tags, tables and foster parenting, formatting
  // elements (identical or not) reopened and the adoption agency, markers, foreign content, templates, SELECT, raw
  // text and comments.
  constexpr std::string_view kPieces[] = {
      "<b id=1>",
      "<b class=c id=1>",
      "<b id=1 class=c>",
      "<b id=&amp;>",
      "<i x>",
      "<em>",
      "</em>",
      "<s>",
      "</s>",
      "<tt>",
      "<code>",
      "</code>",
      "<u>",
      "</u>",
      "<strong>",
      "</strong>",
      "<font>",
      "</font>",
      "</nobr>",
      "<a href=1>",
      "<blockquote>",
      "</blockquote>",
      "<center>",
      "<ul>",
      "</ul>",
      "</caption>",
      "</marquee>",
      "</applet>",
      "</th>",
      "<a>",
      "</a>",
      "<b>",
      "</b>",
      "<i>",
      "</i>",
      "<nobr>",
      "<font color=red>",
      "<p>",
      "</p>",
      "<div>",
      "</div>",
      "<span>",
      "</span>",
      "<li>",
      "<dd>",
      "<dt>",
      "<h1>",
      "</h2>",
      "<button>",
      "<form>",
      "</form>",
      "<table>",
      "</table>",
      "<tr>",
      "<td>",
      "</td>",
      "<th>",
      "<caption>",
      "<colgroup>",
      "<col>",
      "<tbody>",
      "</tr>",
      "<select>",
      "<option>",
      "<optgroup>",
      "</select>",
      "<input>",
      "<textarea>x</textarea>",
      "<template>",
      "</template>",
      "<svg>",
      "</svg>",
      "<math>",
      "<mi>",
      "<mtext>",
      "<foreignObject>",
      "<desc>",
      "<annotation-xml encoding=text/html>",
      "<g>",
      "<path/>",
      "<ruby>",
      "<rt>",
      "<rb>",
      "<applet>",
      "<object>",
      "</object>",
      "<marquee>",
      "<frameset>",
      "<noscript>",
      "<head>",
      "<body>",
      "</body>",
      "<title>t</title>",
      "<style>s</style>",
      "<script>s</script>",
      "<plaintext>",
      "<x-y>",
      "</x-z>",
      "<br>",
      "</br>",
      "<hr>",
      "<img>",
      "x",
      " ",
      std::string_view("\0", 1),  // dropped in the body, but content before it and in a column group
      "<!--c-->",
      "<![CDATA[c]]>",
      "</>",
      "<mglyph>",
      "<malignmark>",
      "&#10;",
      "&Tab;",
      "<pre>",
      "<thead>",
      std::string_view("<g\0a>", 5),  // names that gumbo compares only up to their NUL
      std::string_view("</g\0b>", 6),
      std::string_view("</g\0\ta>", 7),
  };
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> length(1, 60);
  for (int round = 0; round < 3000; ++round) {
    std::string page;
    for (int i = length(random); i > 0; --i) page += kPieces[piece(random)];
    SCOPED_TRACE(page);
    ASSERT_LE(EstimateTreeDepth(page), RealDepth(page));
  }
  // Pages of a few pieces each, repeated in any order, meet the rarer combinations: a tag read in another
  // namespace than the model's, an element the frameset then takes away.
  std::uniform_int_distribution<int> alphabetSize(3, 8);
  for (int round = 0; round < 6000; ++round) {
    std::vector<std::string_view> alphabet;
    for (int i = alphabetSize(random); i > 0; --i) alphabet.push_back(kPieces[piece(random)]);
    std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
    std::string page;
    for (int i = length(random); i > 0; --i) page += alphabet[letter(random)];
    SCOPED_TRACE(page);
    ASSERT_LE(EstimateTreeDepth(page), RealDepth(page));
  }
}

TEST(EstimateTreeDepthTest, NeverExceedsTheRealDepthOfDeepPages) {
  // A run about as deep as the limit, then a few tags that may take what was counted away (a frameset in the body's
  // place, after white space or references to it), then maybe a deep run again: the estimate, and the scan that
  // stops past the limit, must hold on the tree gumbo builds, however deep.
  struct Run {
    std::string_view piece;
    int depth;
  };
  constexpr Run kRuns[] = {{"<div>", 1}, {"<span>", 1}, {"<table><tr><td>", 4}, {"<svg><g>", 1}, {"<frameset>", 1}};
  constexpr std::string_view kTail[] = {
      "<frameset>", "<frameset>", "<frameset>", "</frameset>", "<frame>", " ",          "&#10;",
      "&Tab;",      "&#x20",      "x",          "<!--c-->",    "<math>",  "<mtext>",    "<b>",
      "<mglyph>",   "<p>",        "</div>",     "<pre>",       "<br>",    "<template>",
  };
  std::mt19937 random(11);
  std::uniform_int_distribution<std::size_t> run(0, std::size(kRuns) - 1), tail(0, std::size(kTail) - 1);
  std::uniform_int_distribution<int> target(static_cast<int>(kMaxTreeDepth) - 2000,
                                            static_cast<int>(kMaxTreeDepth) + 1000);
  std::uniform_int_distribution<int> tailLength(1, 4), coin(0, 1);
  for (int round = 0; round < 24; ++round) {
    const Run& first = kRuns[run(random)];
    std::string page = Repeat(first.piece, target(random) / first.depth);
    for (int i = tailLength(random); i > 0; --i) page += kTail[tail(random)];
    if (coin(random) != 0) page += Repeat("<frameset>", target(random) / 2);
    const std::size_t real = GumboTreeDepth(page);
    if (real == 0) continue;
    SCOPED_TRACE(page.substr(0, 40) + " ... " + page.substr(page.size() - std::min<std::size_t>(page.size(), 120)));
    EXPECT_LE(EstimateTreeDepth(page), real);
    const MarkupScan limited = ScanMarkup(page, kMaxTreeDepth);
    EXPECT_LE(limited.depth, std::max(real, kMaxTreeDepth + 1));
    if (limited.depth > kMaxTreeDepth) {
      EXPECT_GT(real, kMaxTreeDepth);
    }
  }
}

TEST(EstimateTreeDepthTest, StopsOncePastTheLimit) {
  const std::string page = Repeat("<div>", 1000);
  EXPECT_EQ(EstimateTreeDepth(page, 100), 101u);
  // A frameset that may still take the body's place, and all counted in it, keeps the scan reading, up to twice
  // the limit; past that the parser would spend too long on the body anyway.
  EXPECT_EQ(EstimateTreeDepth(Repeat("<div>", 150) + "<frameset>", 100), 2u);
  const MarkupScan past = ScanMarkup(page + "<FRAMESET>", 100);
  EXPECT_TRUE(past.buildsPastBudget);
  EXPECT_EQ(past.depth, 2u);
  EXPECT_FALSE(ScanMarkup(Repeat("<div>", 150) + "<frameset>", 100).buildsPastBudget);
  // Text turns the frameset-ok flag off: nothing can take the body's place any more.
  EXPECT_EQ(EstimateTreeDepth("x" + page + "<frameset>", 100), 101u);
}

// Each round of the adoption agency moves what is open above the furthest block onto the copy of the formatting
// element. Past a budget of such moves the model keeps it as a phantom instead, which adds no depth to what follows.
TEST(EstimateTreeDepthTest, StopsMovingElementsPastTheAdoptionAgencysBudget) {
  struct Case {
    std::string_view name;
    int endTags;
    std::size_t estimate;
  };
  const Case cases[] = {
      {"within the budget", 5, 1052},
      {"past it", 20, 1002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string page = "<b>" + Repeat("<div>", 1000) + Repeat("</b>", c.endTags) + Repeat("<span>", 50);
    EXPECT_EQ(EstimateTreeDepth(page), c.estimate);
    EXPECT_LE(c.estimate, RealDepth(page));
  }
}

// A SCRIPT element's text ends where the tokenizer's script data states end it: "<!--" starts an escaped section,
// "<script" in it a double-escaped one, where "</script" leads back to the escaped section instead.
TEST(EstimateTreeDepthTest, ReadsScriptTextAsTheTokenizerDoes) {
  struct Case {
    std::string_view page;
    std::size_t estimate;
    std::size_t attributes;
  };
  const Case cases[] = {
      {"<script><!-- x --></script><div><div>", 4, 0},
      {"<script><!--</script><div><div>", 4, 0},                       // the escaped section ends at "</script>" too
      {"<script><!--<script>--></script><div><div>", 4, 0},            // "-->" leaves the double-escaped section
      {"<script><!--<script></script a b>--></script x><div>", 3, 1},  // back to the escaped section: no tag
      {"<script><!--<script></script>x</script><div><div>", 4, 0},
      {"<script><!--<scripts></script><div>", 3, 0},  // "<scripts" is no double escape
      {"<script><!--<script/></script>-></script><div>", 3, 0},
      {"<script><!--<script x></script><div><div>", 3, 0},  // never ends: the rest of the page is its text
      {"<script><!-<script></script><div>", 3, 0},          // "<!-" starts nothing
      {"<script></scriptx><div></script><div>", 3, 0},
      {"<script></script/><div><div>", 4, 0},
      {"<SCRIPT><!--<SCRIPT></SCRIPT></sCrIpT\n><div>", 3, 0},
      {"<script><!--<script><!--</script>--></script><div><div>", 4, 0},
      {"<script><!--<script>-</script>--!></script><div>", 3, 0},
      {"<script>x</script", 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    const MarkupScan scan = ScanMarkup(c.page);
    EXPECT_EQ(scan.depth, c.estimate);
    EXPECT_EQ(scan.mostAttributes, c.attributes);
    EXPECT_LE(c.estimate, RealDepth(c.page));
  }
}

TEST(ScanMarkupTest, CountsTheAttributesOfTheBusiestTag) {
  struct Case {
    std::string_view page;
    std::size_t attributes;
  };
  const Case cases[] = {
      {"<p>text", 0},
      {"<div a b=1 c='2' d=\"3\"><span e f>", 4},
      {"<div a a a a a>", 5},  // duplicates count: gumbo compares each one
      {"<div =a b/c/>", 3},    // "=a", "b" and "c"
      {"</div a b c>", 3},     // end tags are read the same way
      {"<div title='<b x y z>'>", 1},
      {"<script><b x y z></script a b>", 2},    // script text holds no tags, but its end tag counts
      {"<!-- <b x y z> --><div a b c d", 4},    // a tag cut off by the end of the text was read
      {"</br><frameset><div a b c d e f>", 6},  // where the model loses track of the parser
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(ScanMarkup(c.page).mostAttributes, c.attributes);
  }
}

TEST(ParseHtmlTextTest, RefusesHostilePagesBeforeParsing) {
  struct Case {
    std::string_view name;
    std::string page;
    ParseStatus status;
  };
  const std::string manyAttributes = Numbered(" a#", 10001);
  const Case cases[] = {
      {"100,000 unclosed DIVs", Repeat("<div>", 100000), ParseStatus::TooDeep},
      {"1,000,000 nested SPANs", Repeat("<span>", 1000000), ParseStatus::TooDeep},
      {"100,000 nested tables", Repeat("<table><tr><td>", 100000), ParseStatus::TooDeep},
      {"100,000 unclosed DIVs before a frameset", Repeat("<div>", 100000) + "<frameset>", ParseStatus::TooDeep},
      {"200,000 B tags with distinct ids", Numbered("<b id=b#>", 200000), ParseStatus::TooDeep},
      // Formatting elements copied into the blocks the adoption agency moves out of them, or reopened.
      {"32,000 times A and DIV", Repeat("<a href=x><div>", 32000), ParseStatus::TooDeep},
      {"NOBR, text and DIV", Repeat("<nobr>x<div>", 21000), ParseStatus::TooDeep},
      {"A, CENTER and text", Repeat("<a><center>x", 21000), ParseStatus::TooDeep},
      {"I closed around a BLOCKQUOTE", Repeat("<i><blockquote>x</i>", 21000), ParseStatus::TooDeep},
      {"FONT closed around P, text and DIV", Repeat("<font size=1><p>x<div></font>", 21000), ParseStatus::TooDeep},
      {"B closed around I and DIV", Repeat("<b><i><div></b>", 21000), ParseStatus::TooDeep},
      {"B closed around two DIVs", Repeat("<b><div><div></b>", 11000), ParseStatus::TooDeep},
      {"CODE closed around UL and LI", Repeat("<code><ul><li></code>", 11000), ParseStatus::TooDeep},
      {"a tag with 10,001 attributes", "<p>x<div" + manyAttributes + ">y", ParseStatus::TooManyAttributes},
      {"10,001 copies of one attribute", "<b" + Repeat(" id=x", 10001) + ">", ParseStatus::TooManyAttributes},
      {"an end tag with 10,001 attributes", "<div>x</div" + manyAttributes + ">", ParseStatus::TooManyAttributes},
      {"10,001 attributes at the end of the text", "<p>x<i" + manyAttributes, ParseStatus::TooManyAttributes},
      {"10,001 attributes past a frameset", "</br><frameset><i" + manyAttributes + ">", ParseStatus::TooManyAttributes},
      // Not deep, but each paragraph reopens every B before it: the parser's work grows with the square.
      {"2,000 B with ids reopened in each paragraph", Numbered("<p><b id=b#>x</p>", 2000),
       ParseStatus::TooManyReopened},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParseResult result = ParseHtmlText(c.page);
    EXPECT_EQ(result.status, c.status);
    EXPECT_FALSE(result.document);
    // The scan alone finds it so (the parser would too, after seconds).
    const MarkupScan scan = ScanMarkup(c.page, kMaxTreeDepth);
    EXPECT_TRUE(scan.depth > kMaxTreeDepth || scan.mostAttributes > kMaxAttributes || scan.reopensPastBudget ||
                scan.buildsPastBudget);
  }
}

TEST(ParseHtmlTextTest, ParsesAFramesetThatTakesTheBodysPlace) {
  // The body was too deep, but the frameset leaves it out of the document.
  const ParseResult result = ParseHtmlText(Repeat("<div>", 10500) + Repeat("<frameset>", 7000) + "<frame>");
  ASSERT_EQ(result.status, ParseStatus::Ok);
  EXPECT_EQ(result.document->TreeDepth(), 7002u);
  EXPECT_FALSE(result.document->HasBody());
}

TEST(ParseHtmlTextTest, ParsesTagsWithUpToTheMostAttributes) {
  const ParseResult result = ParseHtmlText("<div" + Repeat(" id=x", 10000) + ">y");
  ASSERT_EQ(result.status, ParseStatus::Ok);
  EXPECT_EQ(result.document->BodyInnerHtml(), "<DIV id=x>y</DIV>");  // the duplicates are dropped
}

TEST(ParseHtmlTextTest, CdataGumboWouldAbortOnParsesAsText) {
  // Gumbo 0.10.1 fails an assertion (and aborts) on CDATA text in an integration point fostered out of a table.
  struct Case {
    std::string_view page, body;
  };
  const Case cases[] = {
      {"<table><math><mtext><![CDATA[x]]>y", "<math><mtext>xy</mtext></math><TABLE></TABLE>"},
      {"<table><svg><desc><![CDATA[a<b&c]]>d", "<svg><desc>a&lt;b&amp;cd</desc></svg><TABLE></TABLE>"},
      {"<svg><![CDATA[a<b]]></svg>", "<svg><![CDATA[a<b]]></svg>"},  // elsewhere CDATA stays CDATA
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    const ParseResult result = ParseHtmlText(c.page);
    ASSERT_TRUE(result.document);
    EXPECT_EQ(result.document->BodyInnerHtml(), c.body);
  }
}

}  // namespace
}  // namespace kestrane::html
