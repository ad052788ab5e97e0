/*
 * Writes small pages in legacy encodings to a temporary site, merges them through the three engine
 * drivers, and checks the output by counting how often a known text appears in it. A test writes
 * its pages first, then calls Merge, then reads the result back with Output. Each merge in a test
 * writes the same output file, so the result must be read before the next merge runs. Exact
 * counts, rather than mere presence, show up text that was lost, doubled or decoded wrongly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/run/multi_file_merge.h"
#include "engine/run/resolving_merge.h"
#include "engine/run/toc_merge.h"
#include "tests/support/legacy_samples.h"
#include "tests/support/test_support.h"

namespace kestrane {
namespace {

using testing::kLegacySamples;
using testing::LegacySample;
using testing::ReadBytes;
using testing::TempDir;

// Pages that declare a legacy encoding, merged by each route: the plain merges keep a run of one encoding in its
// bytes, and turn a run of mixed ones to UTF-8; the resolving merge always writes UTF-8.
class LegacyEncodingTest : public ::testing::Test {
 protected:
  TempDir site;

  enum class Route { Files, Contents, Resolving };

  // The route picks both the way names are handed over and the driver that runs. Contents uses
  // only the first name, as the contents page, and finds the other pages through its links; the
  // other two routes take the names as the input files, in order. The list must therefore not be
  // empty for Contents.
  MergeReport Merge(Route route, const std::vector<std::string>& names) {
    MergeJob job;
    job.request.outputPath = site / "out/book.html";
    if (route == Route::Contents) {
      job.request.mode = MergeMode::TableOfContents;
      job.request.contentsPath = site / names.front();
    } else {
      for (const std::string& name : names) job.request.inputFiles.push_back(site / name);
    }
    std::filesystem::create_directories(site / "out");
    if (route == Route::Contents) return MergeFromToc(job);
    if (route == Route::Resolving) {
      job.request.resolveLinks = true;
      return MergeResolving(job);
    }
    return MergeFileList(job);
  }

  std::string Output() const { return ReadBytes(site / "out/book.html"); }

  /// A page that declares the sample's label, its text (title, body, a STYLE block) in the sample's bytes.
  void WritePage(const std::string& name, const LegacySample& sample, const std::string& more = "") {
    // The same bytes go into three places, so one page holds the text three times before a merge
    // drops a title or a repeated sheet.
    const std::string text(sample.bytes);
    site.Write(name, "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=" +
                         std::string(sample.label) + "\"><title>" + text + "</title><style>p:before{content:'" + text +
                         "'}</style></head><body><p>" + text + "</p>" + more + "</body></html>");
  }
};

// The upper-case META matters: WritePage writes its tag in lower case and the search is
// case-sensitive, so a page's own declaration carried into the output would not match.
std::string Declaration(std::string_view charset) {
  return "<META http-equiv=\"Content-Type\" content=\"text/html; charset=" + std::string(charset) + "\">";
}

// Counts matches that do not overlap, since each search resumes after the whole match: "aa" is
// found once in "aaa". The part must not be empty, or the position would never advance.
std::size_t Count(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

TEST_F(LegacyEncodingTest, ARunOfOneEncodingKeepsItsBytesAndTheResolvingMergeWritesUtf8) {
  for (const LegacySample& sample : kLegacySamples) {
    SCOPED_TRACE(sample.charset);
    WritePage("a.html", sample);
    WritePage("b.html", sample);
    // The sample text stands in the heading and in the first link only; the second link reads "b",
    // so the contents page adds two to the count.
    site.Write("toc.html", "<meta charset=\"" + std::string(sample.label) + "\"><h1>" + std::string(sample.bytes) +
                               "</h1><a href=a.html>" + std::string(sample.bytes) + "</a> <a href=b.html>b</a>");
    struct Case {
      Route route;
      std::vector<std::string> names;
      std::string_view charset, text;
      /// Title, sheets and paragraphs; a contents merge: the contents and the paragraphs; the resolving merge takes
      /// the pages' one STYLE text once.
      std::size_t times;
    };
    const Case cases[] = {
        {Route::Files, {"a.html", "b.html"}, sample.charset, sample.bytes, 5},
        {Route::Contents, {"toc.html"}, sample.charset, sample.bytes, 4},
        {Route::Resolving, {"a.html", "b.html"}, "utf-8", sample.utf8, 4},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.names.front());
      const MergeReport report = Merge(c.route, c.names);
      // Stopping here keeps the checks below from reading a book.html left by an earlier case.
      ASSERT_TRUE(report.written);
      EXPECT_TRUE(report.problems.empty());
      const std::string output = Output();
      EXPECT_NE(output.find(Declaration(c.charset)), std::string::npos) << output.substr(0, 200);
      EXPECT_EQ(Count(output, c.text), c.times) << output;
    }
  }
}

TEST_F(LegacyEncodingTest, ARunOfMixedEncodingsIsWrittenInUtf8) {
  // Samples are taken by position, while toc.html and big5.html below spell out their charsets, so
  // reordering kLegacySamples would break the match between bytes and declaration.
  const LegacySample& shiftJis = kLegacySamples[0];
  const LegacySample& koi8 = kLegacySamples[6];
  const LegacySample& big5 = kLegacySamples[4];
  WritePage("sjis.html", shiftJis);
  // The linked sheet gives this page a fourth copy of its text. Merged first it counts 4; merged
  // after another page it loses its title and counts 3.
  WritePage("koi8.html", koi8, "<link rel=stylesheet href=koi8.css>");
  site.Write("koi8.css", "h1:before{content:'" + std::string(koi8.bytes) + "'}");  // read in its page's encoding
  site.Write("big5.html", "<meta charset=big5><p>" + std::string(big5.bytes));
  // Neither this page nor the next declares a charset, yet both must come out as the same UTF-8
  // text: the single byte converted, the two-byte form left as it is.
  site.Write("latin.html", "<p>caf\xE9</p>");
  site.Write("utf8.html", "<p>caf\xC3\xA9</p>");
  site.Write("toc.html", "<meta charset=sjis><h1>" + std::string(shiftJis.bytes) + "</h1><a href=koi8.html>" +
                             std::string(shiftJis.bytes) + "</a> <a href=big5.html>b</a>");
  struct Case {
    Route route;
    std::vector<std::string> names;
    std::vector<std::pair<std::string_view, std::size_t>> texts;  ///< in UTF-8, and how often
  };
  // A page's title counts once, that of the first page; a contents merge takes the contents page's head only.
  const Case cases[] = {
      {Route::Files, {"sjis.html", "koi8.html"}, {{shiftJis.utf8, 3}, {koi8.utf8, 3}}},
      {Route::Files, {"koi8.html", "sjis.html", "big5.html"}, {{shiftJis.utf8, 2}, {koi8.utf8, 4}, {big5.utf8, 1}}},
      {Route::Files, {"sjis.html", "latin.html"}, {{shiftJis.utf8, 3}, {"caf\xC3\xA9", 1}}},
      {Route::Files, {"latin.html", "koi8.html"}, {{koi8.utf8, 3}, {"caf\xC3\xA9", 1}}},
      {Route::Files, {"utf8.html", "sjis.html"}, {{shiftJis.utf8, 2}, {"caf\xC3\xA9", 1}}},
      {Route::Contents, {"toc.html"}, {{shiftJis.utf8, 2}, {koi8.utf8, 1}, {big5.utf8, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.front() + " " + c.names.back());
    const MergeReport report = Merge(c.route, c.names);
    ASSERT_TRUE(report.written);
    EXPECT_TRUE(report.problems.empty());
    const std::string output = Output();
    EXPECT_NE(output.find(Declaration("utf-8")), std::string::npos);
    for (const auto& [text, times] : c.texts) EXPECT_EQ(Count(output, text), times) << text << "\n" << output;
  }
}

TEST_F(LegacyEncodingTest, ADeclaredCharsetThatCannotBeDecodedIsToldAndNoByteIsLost) {
  site.Write("unknown.html", "<meta charset=x-no-such-charset><p>caf\xE9</p>");
  // The byte after E9 is "<" (0x3C), below 0x40, where Shift_JIS second bytes start.
  site.Write("broken.html", "<meta charset=shift_jis><p>caf\xE9</p>");  // a lead byte with no second byte
  site.Write("koi8.html", "<p>x</p>");
  for (const Route route : {Route::Files, Route::Resolving}) {
    SCOPED_TRACE(route == Route::Files ? "files" : "resolving");
    const MergeReport report = Merge(route, {"unknown.html", "broken.html"});
    ASSERT_TRUE(report.written);
    // The comparison covers order too: problems follow the input order, and each carries the
    // charset as the page declared it.
    EXPECT_EQ(report.problems, (std::vector<FileProblem>{
                                   {site / "unknown.html", FileProblem::Kind::UndecodableCharset, "x-no-such-charset"},
                                   {site / "broken.html", FileProblem::Kind::UndecodableCharset, "shift_jis"}}));
    EXPECT_EQ(report.mergedPages.size(), 2u);
    const std::string output = Output();
    // The file-list merge keeps the raw byte E9, while the resolving merge reads it as
    // Windows-1252 and writes C3 A9; either way there is one match per page.
    EXPECT_EQ(Count(output, route == Route::Files ? "caf\xE9" : "caf\xC3\xA9"), 2u) << output;
  }
}

// Browsers look for the declaration in the first 1,024 bytes only.
TEST_F(LegacyEncodingTest, ADeclarationPastTheFirstBytesIsNotTaken) {
  const LegacySample& koi8 = kLegacySamples[6];
  // The declaration starts after 3 + 1100 + 4 = 1107 bytes, beyond the 1,024 limit.
  site.Write("late.html", "<p>" + std::string(1100, ' ') + "</p><meta charset=koi8-r><p>" + std::string(koi8.bytes));
  // This route always writes UTF-8, so the output reveals which encoding the page was read in.
  ASSERT_TRUE(Merge(Route::Resolving, {"late.html"}).written);
  const std::string output = Output();
  EXPECT_EQ(Count(output, koi8.utf8), 0u);
  EXPECT_EQ(Count(output, "\xC3\xB2\xC3\x95"), 1u) << output;  // its first two bytes, as Windows-1252
}

}  // namespace
}  // namespace kestrane
