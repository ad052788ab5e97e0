#include "engine/plan/merge_plan.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/run/merge_run.h"
#include "engine/run/merge_worker.h"
#include "tests/support/test_support.h"

namespace kestrane {
namespace {

using testing::ReadBytes;
using testing::TempDir;

// A small manual: a contents page that links two pages (one twice), a file that is no page, a folder with its
// index, a page outside the manual and a navigation link; the pages chained by Next.
void WriteManual(const TempDir& site) {
  site.Write("m/toc.html",
             "<title>T</title><link rel=next href=a.html><p><a href=a.html>A</a> <a href=b.html>B</a> "
             "<a href=a.html>A again</a> <a href=notes.txt>N</a> <a href=sub/>S</a> <a href=../out.html>O</a> "
             "<a href=b.html>Next</a></p>");
  site.Write("m/a.html", "<title>A</title><link rel=next href=b.html><p id=x>a <img src=p.png></p>");
  site.Write("m/b.html", "<title>B</title><p>b</p>");
  site.Write("m/notes.txt", "notes");
  site.Write("m/sub/index.html", "<p>sub</p>");
  site.Write("out.html", "<p>outside</p>");
}

// A request in; the route, the body, the passes, the head, the pages with their recipes and uses, and the steps out.
TEST(MergePlanTest, DecidesEveryOptionOnce) {
  TempDir site;
  WriteManual(site);
  const std::string m = site / "m";
  auto request = [&](MergeMode mode, CssMode css) {
    MergeRequest r;
    r.mode = mode;
    r.cssMode = css;
    r.outputPath = site / "out/book.html";
    if (mode == MergeMode::TableOfContents)
      r.contentsPath = m + "/toc.html";
    else
      r.inputFiles = {m + "/a.html", m + "/./a.html", m + "/b.html"};
    return r;
  };
  const PageUse plainContentsPage{.title = false, .headParts = false, .separator = true};
  // Every page of the resolving merge brings its sheets and scripts.
  const PageRecipe resolvingPage = ResolvingPageRecipe({});
  const PageRecipe resolvingListed = ResolvingPageRecipe({});
  const PageRecipe plainLinked = LinkedPageRecipe(true);
  struct Page {
    std::string name;  ///< from the manual's folder
    PageRecipe recipe;
    PageUse use;
  };
  struct Case {
    std::string label;
    MergeRequest request;
    MergeRoute route;
    BodyKind body;
    PassKind passes;
    HeadRecipe head;
    bool writeEarly;
    std::vector<Page> pages;
    std::vector<std::size_t> steps;
    std::size_t reportedSteps;
  };
  constexpr std::size_t no = MergePlan::kNoPage;
  std::vector<Case> cases;
  cases.push_back({"files",
                   request(MergeMode::MultiFile, CssMode::Internal),
                   MergeRoute::FileList,
                   BodyKind::CleanedPages,
                   PassKind::None,
                   HeadRecipe{MergeMode::MultiFile},
                   true,
                   {{"a.html", ListedPageRecipe(true), {.title = true, .headParts = true, .separator = true}},
                    {"./a.html", ListedPageRecipe(false), {.title = false, .headParts = true, .separator = true}},
                    {"b.html", ListedPageRecipe(false), {.title = false, .headParts = true, .separator = true}}},
                   {0, 1, 2},
                   3});
  cases.push_back({"files, external sheets: written at the end",
                   request(MergeMode::MultiFile, CssMode::External),
                   MergeRoute::FileList,
                   BodyKind::CleanedPages,
                   PassKind::None,
                   HeadRecipe{MergeMode::MultiFile, CssMode::External},
                   false,
                   {{"a.html", ListedPageRecipe(true), {.title = true, .headParts = true, .separator = true}},
                    {"./a.html", ListedPageRecipe(false), {.title = false, .headParts = true, .separator = true}},
                    {"b.html", ListedPageRecipe(false), {.title = false, .headParts = true, .separator = true}}},
                   {0, 1, 2},
                   3});
  // One step a link: the navigation link and the second mention take no page; what is named as no page is not read.
  cases.push_back({"contents",
                   request(MergeMode::TableOfContents, CssMode::External),
                   MergeRoute::Contents,
                   BodyKind::IndexedText,
                   PassKind::ContentsLinks,
                   HeadRecipe{MergeMode::TableOfContents, CssMode::External},
                   false,
                   {{"a.html", plainLinked, plainContentsPage},
                    {"b.html", plainLinked, plainContentsPage},
                    {"notes.txt", LinkedPageRecipe(false), plainContentsPage},
                    {"sub/", LinkedPageRecipe(false), plainContentsPage},
                    {"../out.html", plainLinked, plainContentsPage}},
                   {0, 1, no, 2, 3, 4, no},
                   7});
  MergeRequest resolving = request(MergeMode::TableOfContents, CssMode::External);
  resolving.resolveLinks = true;
  const std::vector<Page> resolvingPages = {
      {"toc.html",
       ResolvingPageRecipe({.first = true, .contentsPage = true}),
       {.title = true, .headParts = true, .separator = false}},
      {"a.html", resolvingPage, {.title = false, .headParts = true, .separator = true}},
      {"b.html", resolvingPage, {.title = false, .headParts = true, .separator = true}},
      {"sub/index.html", resolvingPage, {.title = false, .headParts = true, .separator = true}}};
  cases.push_back({"contents, resolving links",
                   resolving,
                   MergeRoute::Resolving,
                   BodyKind::CleanedPages,
                   PassKind::PageAnchors,
                   HeadRecipe{MergeMode::TableOfContents, CssMode::External, false, true, true, true},
                   false,
                   resolvingPages,
                   {0, 1, 2, 3},
                   4});
  MergeRequest embedding = request(MergeMode::TableOfContents, CssMode::External);
  embedding.embedResources = true;
  std::vector<Page> embeddedPages = resolvingPages;
  for (Page& page : embeddedPages) page.recipe.countImages = true;
  cases.push_back({"contents, embedding: the sheets go inline",
                   embedding,
                   MergeRoute::Resolving,
                   BodyKind::CleanedPages,
                   PassKind::PageAnchors,
                   HeadRecipe{MergeMode::TableOfContents, CssMode::Internal, false, true, true, true},
                   false,
                   embeddedPages,
                   {0, 1, 2, 3},
                   4});
  // The Next chain from the contents page gives a and b before the links do.
  MergeRequest following = request(MergeMode::TableOfContents, CssMode::Internal);
  following.follow = {FollowMode::Next, 1};
  cases.push_back({"contents, following Next",
                   following,
                   MergeRoute::Resolving,
                   BodyKind::CleanedPages,
                   PassKind::PageAnchors,
                   HeadRecipe{MergeMode::TableOfContents, CssMode::Internal, false, true, true, true},
                   false,
                   resolvingPages,
                   {0, 1, 2, 3},
                   4});
  // The same file twice is one page, but two steps are reported.
  MergeRequest breaks = request(MergeMode::MultiFile, CssMode::Internal);
  breaks.pageBreaks = true;
  cases.push_back(
      {"files, page breaks",
       breaks,
       MergeRoute::Resolving,
       BodyKind::CleanedPages,
       PassKind::PageAnchors,
       HeadRecipe{MergeMode::MultiFile, CssMode::Internal, true, true, true, true},
       false,
       {{"a.html", ResolvingPageRecipe({.first = true}), {.title = true, .headParts = true, .separator = true}},
        {"b.html", resolvingListed, {.title = false, .headParts = true, .separator = true}}},
       {0, 1},
       3});
  MergeRequest followingFiles = request(MergeMode::MultiFile, CssMode::Internal);
  followingFiles.follow = {FollowMode::Next, 1};  // following is for contents pages: the plain merge
  cases.push_back({"files, following asked",
                   followingFiles,
                   MergeRoute::FileList,
                   BodyKind::CleanedPages,
                   PassKind::None,
                   HeadRecipe{MergeMode::MultiFile},
                   true,
                   {{"a.html", ListedPageRecipe(true), {.title = true, .headParts = true, .separator = true}},
                    {"./a.html", ListedPageRecipe(false), {.title = false, .headParts = true, .separator = true}},
                    {"b.html", ListedPageRecipe(false), {.title = false, .headParts = true, .separator = true}}},
                   {0, 1, 2},
                   3});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const MergePlan plan = PlanMerge(c.request, MergeTuning{});
    EXPECT_EQ(plan.route, c.route);
    EXPECT_EQ(RouteOf(c.request), c.route);
    EXPECT_EQ(plan.body, c.body);
    EXPECT_EQ(plan.passes, c.passes);
    EXPECT_EQ(plan.head, c.head);
    EXPECT_EQ(plan.write == WritePolicy::AsPagesCome, c.writeEarly);
    EXPECT_EQ(plan.resolveLinks, c.route == MergeRoute::Resolving);
    EXPECT_TRUE(plan.refusal.empty());
    ASSERT_EQ(plan.pages.size(), c.pages.size());
    for (std::size_t i = 0; i < c.pages.size(); ++i) {
      SCOPED_TRACE(c.pages[i].name);
      const std::string expected = m + "/" + c.pages[i].name;
      // The resolving merge names the pages it found by their absolute paths, the contents page as given.
      EXPECT_EQ(plan.pages[i].path, expected);
      EXPECT_TRUE(plan.pages[i].recipe == c.pages[i].recipe);
      EXPECT_EQ(plan.pages[i].use, c.pages[i].use);
    }
    EXPECT_EQ(plan.steps, c.steps);
    EXPECT_EQ(plan.reportedSteps, c.reportedSteps);
    // The contents page is read once, by the plan; the page that holds it in the merged file takes that text.
    if (c.request.mode == MergeMode::TableOfContents) {
      ASSERT_NE(plan.contentsText, nullptr);
      EXPECT_TRUE(plan.contentsText->opened);
      if (c.route == MergeRoute::Resolving) {
        EXPECT_EQ(PlannedTasks(plan).front().text, plan.contentsText);
      } else {
        ASSERT_TRUE(plan.leadPage.has_value());
        EXPECT_EQ(plan.leadUse, (PageUse{.title = true, .headParts = true, .separator = false}));
      }
    }
  }
}

// Every page whose head the merge takes has the sheets it links read with it, where the loader reads it (the
// contents page of the plain contents merge by the plan, which loads it), so the harvest reads none itself.
TEST(MergePlanTest, ThePagesThatBringTheirSheetsComeWithTheSheetsRead) {
  TempDir site;
  site.Write("m/toc.html", "<link rel=stylesheet href=s.css><p><a href=a.html>A</a></p>");
  site.Write("m/a.html", "<link rel=stylesheet href=s.css><p>a</p>");
  site.Write("m/s.css", "p { color: red }");
  struct Case {
    std::string label;
    MergeMode mode;
    bool resolve;
  };
  for (const Case& c : {Case{"contents", MergeMode::TableOfContents, false}, Case{"files", MergeMode::MultiFile, false},
                        Case{"resolving", MergeMode::TableOfContents, true}}) {
    SCOPED_TRACE(c.label);
    MergeRequest request;
    request.mode = c.mode;
    request.contentsPath = site / "m/toc.html";
    request.inputFiles = {site / "m/toc.html", site / "m/a.html"};
    request.outputPath = site / "book.html";
    request.resolveLinks = c.resolve;
    MergePlan plan = PlanMerge(request, MergeTuning{});
    ASSERT_TRUE(plan.refusal.empty());
    std::vector<LoadedPage> pages;
    if (plan.leadPage) pages.push_back(std::move(*plan.leadPage));
    for (const PageTask& task : PlannedTasks(plan))
      if (task.recipe.keepHeadParts) pages.push_back(LoadPage(task));
    ASSERT_FALSE(pages.empty());
    for (const LoadedPage& page : pages) {
      ASSERT_EQ(page.sheetFiles.size(), 1u);
      EXPECT_EQ(page.sheetFiles[0]->path, site / "m/s.css");
      EXPECT_EQ(page.sheetFiles[0]->text, "p { color: red }\n");
    }
  }
}

// A contents page that cannot be read stops the run before any page, in both contents merges, with its problem.
TEST(MergePlanTest, RefusesAContentsPageThatCannotBeRead) {
  TempDir site;
  for (const bool resolve : {false, true}) {
    SCOPED_TRACE(resolve);
    MergeRequest request;
    request.mode = MergeMode::TableOfContents;
    request.contentsPath = site / "missing.html";
    request.outputPath = site / "book.html";
    request.resolveLinks = resolve;
    const MergePlan plan = PlanMerge(request, MergeTuning{});
    EXPECT_EQ(plan.refusal, "the contents page cannot be read");
    ASSERT_EQ(plan.problems.size(), 1u);
    EXPECT_EQ(plan.problems[0].kind, FileProblem::Kind::CannotOpen);
    EXPECT_TRUE(plan.pages.empty());
  }
}

/// Rewrites the contents page the first time it hears of the step or the count it waits for.
class RewritingObserver final : public MergeObserver {
 public:
  RewritingObserver(std::string path, bool onFound) : path_(std::move(path)), onFound_(onFound) {}
  void RunStarted() override {}
  void StepStarted(std::size_t, std::size_t, std::string_view) override {
    if (!onFound_) Rewrite();
  }
  void RunFinished(const MergeReport&) override {}
  void PagesFound(std::size_t) override {
    if (onFound_) Rewrite();
  }

 private:
  void Rewrite() {
    if (done_) return;
    done_ = true;
    std::ofstream(path_, std::ios::binary | std::ios::trunc)
        << "<title>T</title><p>second version <a href=b.html>B</a></p>";
  }
  std::string path_;
  bool onFound_;
  bool done_ = false;
};

// A contents page that changes while the run goes is taken as it was first read, whole: the pages it names and its
// own text in the merged file come from the same version of it.
TEST(MergePlanTest, TakesTheContentsPageAsItWasFirstRead) {
  struct Case {
    std::string label;
    bool resolveLinks;
    FollowOption follow;
    bool rewriteOnFound;  ///< while following; otherwise as the first page is taken
    std::string links;    ///< of the first version
  };
  const Case cases[] = {
      {"resolving links", true, {}, false, "<a href=a.html>A</a>"},
      {"following Next", true, {FollowMode::Next, 1}, true, "<a href=a.html>A</a>"},
      {"following links", true, {FollowMode::Depth, 2}, true, "<a href=a.html>A</a> <a href=./toc.html>Top</a>"},
      // The plain merge takes a contents page that links itself again as a page, from the same text.
      {"linking itself", false, {}, false, "<a href=toc.html>Top</a> <a href=a.html>A</a> <a href=./toc.html>T</a>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir site;
    const std::string toc = site.Write("toc.html", "<title>T</title><p>first version " + c.links + "</p>");
    site.Write("a.html", "<p>page a</p>");
    site.Write("b.html", "<p>page b</p>");
    RewritingObserver observer(toc, c.rewriteOnFound);
    MergeJob job;
    job.request.mode = MergeMode::TableOfContents;
    job.request.contentsPath = toc;
    job.request.outputPath = site / "book.html";
    job.request.resolveLinks = c.resolveLinks;
    job.request.follow = c.follow;
    job.tuning.loaderThreads = 1;  // each page is read as it is taken
    job.observer = &observer;
    ASSERT_TRUE(RunMergeJob(job).written);
    const std::string merged = ReadBytes(site / "book.html");
    EXPECT_NE(merged.find("first version"), std::string::npos) << merged;
    EXPECT_NE(merged.find("page a"), std::string::npos) << merged;
    EXPECT_EQ(merged.find("second version"), std::string::npos) << merged;
    EXPECT_EQ(merged.find("page b"), std::string::npos) << merged;
  }
}

}  // namespace
}  // namespace kestrane
