/*
 * Feeds style sheets to RewriteIdSelectors and ScopeStyleRules and compares the text they return,
 * byte for byte, with the text expected. Both take a whole sheet as a string, the first with a
 * callback that says which ids to rewrite, the second with a selector for the scope. Expected id
 * rewrites are joined from pieces by Top, while expected scoped sheets are written with a short S
 * that is expanded just before the comparison. Large malformed sheets are checked as well, and
 * they must come back unchanged.
 */
#include "engine/markup/css_selectors.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kestrane {
namespace {

// The ids prefixed in the merge these sheets are written for.
bool Prefixed(std::string_view id) {
  // These are ids as CSS reads them, after unescaping: the selector #a\:b has to be looked up as
  // "a:b" and #caf\e9 as the UTF-8 bytes of "café". std::less<> lets a string_view be looked up
  // without building a string.
  static const std::set<std::string, std::less<>> prefixed = {"top", "a:b", "123", "x y", "caf\xC3\xA9", "-x"};
  return prefixed.contains(id);
}

// What #top turns into: it matches the id itself or one that ends in "--top". By the rules of
// :is(), either match counts with the weight of an id selector.
constexpr std::string_view kTop = ":is(#top,[id$=\"--top\"])";

// Puts literal text on both sides of one rewritten #top, so calls can be chained. Top("p:not(", ")
// {}") is what "p:not(#top) {}" should become.
std::string Top(std::string_view before, std::string_view after) {
  return std::string(before) + std::string(kTop) + std::string(after);
}

TEST(RewriteIdSelectorsTest, RewritesTheSelectorsOfPrefixedIdsAndNothingElse) {
  struct Case {
    std::string_view name;
    // Owning strings, because many expected texts are temporaries joined at run time and a view of
    // them would dangle.
    std::string css, expected;
  };
  // Rewritten escapes keep their spelling. In "#caf\0000e9 {}" the space ends the escape, so it is
  // copied into both halves of the :is(), but in "#caf\0000e9 x{}" the name runs on to "caféx",
  // which is not in the set, so it stays. "#123" stays though "123" is in the set, as a hash
  // followed by a digit is no id selector; "#\31 23" is one. In the bracket case the first "}"
  // stands inside an open "(", so the first #top is still in the block of a and only the last one
  // changes.
  const Case cases[] = {
      {"a rule", "#top{color:red}", Top("", "{color:red}")},
      {"in compounds and lists, beside ids that stay", "div#top.x:hover, #top > p,#other #top::before,#topmost,#Top {}",
       "div" + Top("", ".x:hover, ") + Top("", " > p,#other ") + Top("", "::before,#topmost,#Top {}")},
      {"inside selector functions", "p:not(#top):is(.a, #top) {}", Top("p:not(", "):is(.a, ") + Top("", ") {}")},
      {"colours and other values in the block stay", "#top { color: #top; background: #fff url(#top) } a { b: #top }",
       Top("", " { color: #top; background: #fff url(#top) } a { b: #top }")},
      {"comments and strings stay", "/* #top{} */ a[title=\"#top\"] #top::after{content:'#top {'} a[href='#top']{}",
       "/* #top{} */ a[title=\"#top\"] " + Top("", "::after{content:'#top {'} a[href='#top']{}")},
      {"in conditional blocks, nested", "@media screen and (min-width: 1px) { @supports (display: grid) { #top {} } }",
       "@media screen and (min-width: 1px) { @supports (display: grid) { " + Top("", " {} } }")},
      {"@layer, @container and @document blocks; an @layer statement",
       "@layer base; @LAYER base { #top{} } @container (width > 1px) { #top{} } @-moz-document url-prefix() { #top{} }",
       "@layer base; @LAYER base { " + Top("", "{} } @container (width > 1px) { ") + Top("", "{} } ") +
           "@-moz-document url-prefix() { " + Top("", "{} }")},
      {"@font-face, @page and @keyframes blocks stay, and the rules after them change",
       "@font-face{font-family:\"#top\";src:url(#top)} @page :first { #top { margin: 0 } } @keyframes k{0%{color:#top}}"
       "#top{}",
       "@font-face{font-family:\"#top\";src:url(#top)} @page :first { #top { margin: 0 } } @keyframes "
       "k{0%{color:#top}}" +
           Top("", "{}")},
      {"an import ends at its semicolon, a url() at its parenthesis",
       "@import url(a{b.css) screen; a{background:url(x}y.png)} #top{}",
       "@import url(a{b.css) screen; a{background:url(x}y.png)} " + Top("", "{}")},
      {"brackets nest as a browser reads them", "a { b: ( } #top { } ) } #top {}",
       "a { b: ( } #top { } ) } " + Top("", " {}")},
      {"the marks of an HTML comment around the sheet", "<!--\n@media print { #top {} }\n-->\n#top{}",
       "<!--\n@media print { " + Top("", " {} }\n-->\n") + Top("", "{}")},
      {"escaped identifiers, as CSS unescapes them",
       "#a\\:b{} #\\31 23 p{} #x\\ y{} #caf\\e9{} #caf\\0000e9 {} #\\-x{} #-x{} #t\\op{} #caf\\0000e9 x{}",
       ":is(#a\\:b,[id$=\"--a\\:b\"]){} :is(#\\31 23,[id$=\"--\\31 23\"]) p{} :is(#x\\ y,[id$=\"--x\\ y\"]){} "
       ":is(#caf\\e9,[id$=\"--caf\\e9\"]){} :is(#caf\\0000e9 ,[id$=\"--caf\\0000e9 \"]){} "
       ":is(#\\-x,[id$=\"--\\-x\"]){} :is(#-x,[id$=\"---x\"]){} :is(#t\\op,[id$=\"--t\\op\"]){} #caf\\0000e9 x{}"},
      {"a hash that is no identifier, an escaped hash, a backslash at the end", "#123{} #-1{} \\#top{} a#top\\",
       "#123{} #-1{} \\#top{} a#top\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.css);
    EXPECT_EQ(RewriteIdSelectors(c.css, Prefixed), c.expected);
  }
}

// Sheets no browser would read still come back whole, in one pass.
TEST(RewriteIdSelectorsTest, HostileSheetsComeBackWhole) {
  const std::string megabyte(1 << 20, '{');
  struct Case {
    std::string_view name;
    std::string css;
  };
  // The input is also the expected output. The one #top{} here follows brackets that never close,
  // so it is not at a place where a selector can start.
  const Case cases[] = {
      {"open braces", megabyte},
      {"hashes", std::string(1 << 20, '#')},
      {"open parentheses and brackets", std::string(1 << 19, '(') + std::string(1 << 19, '[') + "#top{}"},
      {"closers", std::string(1 << 20, '}') + std::string(1 << 20, ')')},
      {"an unclosed comment", "/*" + megabyte},
      {"an unclosed string", "a[title=\"" + megabyte},
      {"an unclosed url", "a{b:url(" + megabyte},
      {"backslashes", std::string(1 << 20, '\\')},
      {"at-signs", std::string(1 << 20, '@')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RewriteIdSelectors(c.css, Prefixed), c.css);
  }
  // The opposite load: every one of 100000 ids changes, and each 5-byte "#top," grows to 24 bytes.
  // Inserting in place would move the rest of the sheet each time.
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "#top,";
  const std::string rewritten = RewriteIdSelectors(many + "p{}", Prefixed);
  std::string expected;
  for (int i = 0; i < 100000; ++i) expected += Top("", ",");
  EXPECT_EQ(rewritten, expected + "p{}");
}

// A sheet held to the elements inside one block: the root's and the body's rules go to the block itself.
TEST(ScopeStyleRulesTest, HoldsEachSelectorToTheScopeAndTheBodysRulesToItself) {
  struct Case {
    std::string_view name, css, expected;
  };
  // S stands for the scope in the expected texts, so they must hold no other capital S. A run of
  // plain root and body selectors becomes one S, as "html body > p" gives "S > p". With a class on
  // html the scope replaces just the body, giving "html.dark S p".
  const Case cases[] = {
      {"plain selectors go behind the scope", "p{color:red} .k > a:hover::before, h1+h2 {}",
       "S p{color:red} S .k > a:hover::before, S h1+h2 {}"},
      {"the root and the body, plain, are the scope",
       "html{x:1} body {x:2} :root{--v:1} BODY p {} html body > p, body>dl{}",
       "S{x:1} S {x:2} S{--v:1} S p {} S > p, S > dl{}"},
      {"the body with more stays before the scope", "body.js-enabled .hide {} html.dark body p {} body:hover{}",
       "body.js-enabled S .hide {} html.dark S p {} body:hover S{}"},
      {"a body's sibling, a relative selector and names that only start alike",
       "body + p {} > p {} bodyx {} .body {} htmlish p {}",
       "S body + p {} > p {} S bodyx {} S .body {} S htmlish p {}"},
      {"commas inside brackets, strings and functions split nothing",
       "a[title=\"x, body\"], p:is(.a, .b) {} /* a, b { */ q {}",
       "S a[title=\"x, body\"], S p:is(.a, .b) {} /* a, b { */ S q {}"},
      {"conditional blocks are scoped inside, other at-rules and declarations stay",
       "@import url(x.css); @media print { body { margin: 0 } } @font-face { src: url(a,b) } "
       "@keyframes k { from { top: 0 } } a { background: url(x{y.png) }",
       "@import url(x.css); @media print { S { margin: 0 } } @font-face { src: url(a,b) } "
       "@keyframes k { from { top: 0 } } S a { background: url(x{y.png) }"},
      {"the marks of an HTML comment around the sheet", "<!--\np {}\n-->\n", "<!--\nS p {}\n-->\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string expected(c.expected);
    // Each S becomes the 16 characters of :where([k~="1"]), and the search goes on behind them.
    // :where() adds no specificity, so a scoped rule does not gain weight over others.
    for (std::size_t at = 0; (at = expected.find('S', at)) != std::string::npos;) {
      expected.replace(at, 1, ":where([k~=\"1\"])");
      at += 16;
    }
    // The scope is passed bare; the :where() in the expected text has to come from
    // ScopeStyleRules.
    EXPECT_EQ(ScopeStyleRules(c.css, "[k~=\"1\"]"), expected);
  }
}

}  // namespace
}  // namespace kestrane
