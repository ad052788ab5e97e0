#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "engine/run/multi_file_merge.h"
#include "engine/run/toc_merge.h"
#include "tests/engine/reference_merge.h"
#include "tests/support/manual_generator.h"
#include "tests/support/test_support.h"

// The engine's drivers keep the merged body in chunks and load pages ahead on several threads; whatever they do,
// they must write the bytes the plain pass-by-pass merges write.

namespace kestrane {
namespace {

using testing::ReadBytes;
using testing::TempDir;

struct Outcome {
  MergeReport report;
  std::string html, css;
};

struct MergeSetup {
  bool toc = false;
  CssMode cssMode = CssMode::Internal;
  std::size_t chunkBytes = 8192;
  unsigned threads = 0;
  std::size_t cleanPartBytes = 1 << 20;
};

// Both merges of the same inputs, each into a folder of its own beside the pages.
void ExpectSameMerge(const TempDir& site, const std::string& tocPath, const std::vector<std::string>& files,
                     const MergeSetup& setup) {
  Outcome outcomes[2];
  for (int engine = 0; engine < 2; ++engine) {
    const std::string folder = site / (engine == 0 ? "reference" : "engine");
    std::filesystem::create_directories(folder);
    MergeJob job;
    job.request.mode = setup.toc ? MergeMode::TableOfContents : MergeMode::MultiFile;
    job.request.cssMode = setup.cssMode;
    job.request.contentsPath = setup.toc ? tocPath : std::string();
    job.request.inputFiles = setup.toc ? std::vector<std::string>() : files;
    job.request.outputPath = folder + "/merged.html";
    job.tuning.chunkBytes = setup.chunkBytes;
    job.tuning.loaderThreads = setup.threads;
    job.tuning.cleanPartBytes = setup.cleanPartBytes;
    if (engine == 0)
      outcomes[0].report = setup.toc ? testing::ReferenceMergeFromToc(job) : testing::ReferenceMergeFileList(job);
    else
      outcomes[1].report = setup.toc ? MergeFromToc(job) : MergeFileList(job);
    const std::string output = job.request.outputPath;
    outcomes[engine].html = ReadBytes(output);
    outcomes[engine].css = ReadBytes(folder + "/merged.css");
  }
  ASSERT_EQ(outcomes[1].html, outcomes[0].html);
  EXPECT_EQ(outcomes[1].css, outcomes[0].css);
  EXPECT_EQ(outcomes[1].report.written, outcomes[0].report.written);
  EXPECT_EQ(outcomes[1].report.problems, outcomes[0].report.problems);
  EXPECT_EQ(outcomes[1].report.pages, outcomes[0].report.pages);
  EXPECT_EQ(outcomes[1].report.bytesWritten, outcomes[0].report.bytesWritten);
}

TEST(MergeEquivalenceTest, GeneratedManuals) {
  TempDir site;
  const testing::Manual manual = testing::WriteManual(site.path(), {40, 3000, 7});
  const MergeSetup setups[] = {
      {true, CssMode::Internal, 8192, 0},    {true, CssMode::External, 97, 2},      {true, CssMode::Internal, 5, 1},
      {true, CssMode::Internal, 8192, 2, 1}, {true, CssMode::Internal, 97, 3, 700}, {false, CssMode::Internal, 8192, 0},
      {false, CssMode::External, 61, 2},
  };
  for (const MergeSetup& setup : setups) {
    SCOPED_TRACE(::testing::Message() << (setup.toc ? "contents" : "files") << ", css "
                                      << (setup.cssMode == CssMode::Internal ? "internal" : "external")
                                      << ", chunks of " << setup.chunkBytes);
    ExpectSameMerge(site, manual.contentsPath, manual.pagePaths, setup);
  }
}

// The pages of a contents page start loading on a quick read of its markup, before it is parsed: where that read
// and the parse disagree (links in comments, scripts and text areas, targets with character references, end tags
// missing, a navigation link), the merge is still the one the parse gives.
TEST(MergeEquivalenceTest, ContentsPagesAQuickReadMisreads) {
  const std::string_view contents[] = {
      "<a href=a.htm>A</a><!-- <a href=b.htm>B</a> --><a href=c.htm>C</a>",
      "<script>document.write('<a href=b.htm>B</a>')</script><a href=c.htm>C</a><a href=a.htm>A</a>",
      "<textarea><a href=b.htm>B</a></textarea><a href=a.htm>A</a>",
      "<a href=&#97;.htm>A</a><a href='b.htm'>B</a><A HREF=\"c.htm\">C</A>",
      "<a href=a.htm>A<a href=b.htm>B<a href=c.htm>C",
      "<a href=b.htm>Next</a><a href=a.htm>A</a><area href=c.htm><a title='x>' href=b.htm>B</a>",
      "<a href=\"a.htm\" href=\"b.htm\">A</a><a\nhref=c.htm\n>C</a><a href=a.htm&amp;x>X</a>",
  };
  for (const std::string_view page : contents) {
    SCOPED_TRACE(page);
    TempDir site;
    site.Write("a.htm", "<p>page a, see <a href=b.htm>b.htm</a></p>");
    site.Write("b.htm", "<p>page b <a href=a.htm>Previous</a></p>");
    site.Write("c.htm", "<p>page c c.htm a.htm</p>");
    site.Write("toc.htm", std::string(page));
    for (unsigned threads : {2u, 3u})
      ExpectSameMerge(site, site / "toc.htm", {}, {true, CssMode::Internal, 7, threads});
  }
  // Ten thousand links that never end: each part of the markup is read once.
  TempDir site;
  site.Write("a.htm", "<p>a");
  std::string page;
  for (int i = 0; i < 10000; ++i) page += "<a href=a.htm>A ";
  site.Write("toc.htm", page);
  ExpectSameMerge(site, site / "toc.htm", {}, {true, CssMode::Internal, 512, 2});
}

// Small page sets built to collide: names inside names, the same markup on several pages, navigation bars,
// bars and rules, links that the contents page repeats or that lead nowhere, and tiny chunks so that patterns
// fall across joins.
TEST(MergeEquivalenceTest, PagesBuiltToCollide) {
  std::mt19937 random(4242);
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  std::vector<std::string> names = {
      "a.htm",    "data.htm",         "ta.htm",    "Data.htm",           "a",          "#top",    "#",
      "",         "about:blanka.htm", "sub/a.htm", "http://x.org/a.htm", "a.htm#part", "toc.htm", "x y.htm",
      "q\"a.htm", "caf\xE9.htm"};
  const std::vector<std::string> texts = {"Next", "Previous", "Contents", "Table of Contents", "Back", "Framed",
                                          "Next page", "a.htm", " NEXT ", "<b>Next</b>", "data",
                                          // Words the markup shows between ">" and "<" outside the link's text
                                          "<!--x>Next<x-->", "<span title='>back<'>x</span>", "Ne<i></i>xt"};
  std::vector<std::string> fillers = {" | ", "|  |", " |  ", "<hr>", "<HR>", "<Hr>", "<hr class=x>", "a.htm",
                                      "<div class=center><small>", "</small></div>", "<p>", "</p>", "\n", "&nbsp;",
                                      "<!-- <A href=a.htm>Next</A> -->", "<pre>\n|</pre>", "<style>p{}</style>",
                                      "<script>x = 1 | 2;</script>",
                                      // Pages of either encoding, and sheets read in the page's
                                      "caf\xE9", "\xE4\xB8\x80", "<link rel=stylesheet href=s.css>"};
  auto link = [&] {
    const std::string& name = names[pick(names.size())];
    std::string quoted = name;
    if (std::size_t at = quoted.find('"'); at != std::string::npos) quoted.replace(at, 1, "&quot;");
    return "<a href=\"" + quoted + "\">" + texts[pick(texts.size())] + "</a>";
  };
  auto page = [&] {
    std::string text = pick(3) == 0 ? "<title>T | " + std::to_string(pick(9)) + "</title>" : "";
    const std::size_t parts = 1 + pick(14);
    for (std::size_t p = 0; p < parts; ++p) text += pick(2) == 0 ? link() : fillers[pick(fillers.size())];
    return text;
  };

  // Hostile shapes: names that begin and end one another, names of one repeated byte, runs of '#'.
  const std::vector<std::string> hostile = {"x",         "#x",           "##x",           "###x",
                                            "########x", "aaaaaaaa.htm", "aaaaaaaaa.htm", "a.htm#",
                                            "./a.htm",   "././a.htm",    "xxxxxxxxxx",    "#"};
  for (const std::string& name : hostile) {
    std::string filler = name;
    for (int k = 0; k < 6; ++k) filler += name.substr(name.size() / 2) + "x";
    fillers.push_back(filler);
  }
  names.insert(names.end(), hostile.begin(), hostile.end());

  for (int scenario = 0; scenario < 150; ++scenario) {
    TempDir site;
    std::vector<std::string> files;
    site.Write("s.css", pick(2) == 0 ? "p:before{content:'\xA7'}" : "p:before{content:'\xC2\xA7'}");
    for (const char* name : {"a.htm", "data.htm", "ta.htm", "Data.htm", "sub/a.htm", "x y.htm", "caf\xE9.htm"}) {
      files.push_back(site.Write(name, page()));
    }
    site.Write("toc.htm", page() + link() + link() + page() + link() + link() + link());
    std::shuffle(files.begin(), files.end(), random);
    files.resize(1 + pick(files.size()));
    const MergeSetup setup{scenario % 2 == 0, scenario % 3 == 0 ? CssMode::External : CssMode::Internal, 1 + pick(40),
                           static_cast<unsigned>(1 + pick(3)), 1 + pick(60)};
    SCOPED_TRACE(::testing::Message() << "scenario " << scenario);
    ExpectSameMerge(site, site / "toc.htm", files, setup);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace kestrane
