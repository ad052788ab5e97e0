#include "engine/load/page_loader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "engine/job/manual_scope.h"
#include "engine/plan/merge_plan.h"
#include "engine/platform/threads.h"
#include "tests/support/test_support.h"

namespace kestrane {
namespace {

using testing::TempDir;

// The recipes the loader is tried with: a listed page cleaned whole, and a page whose navigation links are handed
// over for the passes over the whole text.
PageRecipe Whole(bool read = true, bool title = false) {
  PageRecipe recipe = ListedPageRecipe(title);
  recipe.keepHeadParts = false;
  recipe.read = read;
  return recipe;
}
PageRecipe RulesOnly() { return LinkedPageRecipe(true); }

// However many threads load them and however fast the taker takes them, the pages come in order, each as loading
// it alone gives it: pages of very different sizes, missing files and pages not read among them.
TEST(PageLoaderTest, HandsOverEveryPageInOrderAsLoadingItAloneGivesIt) {
  TempDir site;
  std::mt19937 random(77);
  std::vector<PageTask> tasks;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "p" + std::to_string(i) + ".html";
    std::string text = "<title>" + std::to_string(i) + "</title><p>" + std::string(random() % 3 == 0 ? 20000 : 10, 'x');
    text += "<a href=n.html>Next</a><hr>";
    const std::string path = random() % 17 == 0 ? site / ("missing" + name) : site.Write(name, text);
    PageTask task{path, Whole(random() % 23 != 0, true)};
    tasks.push_back(task);
  }
  for (unsigned threads : {1u, 2u, 3u, 5u}) {
    SCOPED_TRACE(threads);
    PageLoader loader(tasks, threads);
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a slow taker now and then
      const LoadedPage page = loader.Take(i);
      const LoadedPage alone = LoadPage(tasks[i]);
      ASSERT_EQ(page.skipped, alone.skipped) << i;
      ASSERT_EQ(page.opened, alone.opened) << i;
      ASSERT_EQ(page.readError, alone.readError) << i;
      ASSERT_EQ(page.title, alone.title) << i;
      ASSERT_EQ(page.body, alone.body) << i;
    }
  }
}

// Pages loaded before (while the plan was made) are handed over as they are, in order among the pages the workers
// load: long runs of them, and single ones, next to large pages a taker must wait for.
TEST(PageLoaderTest, HandsOverPagesLoadedBeforeAmongTheOthers) {
  TempDir site;
  std::vector<PageTask> tasks;
  for (int i = 0; i < 400; ++i) {
    const std::string name = "p" + std::to_string(i) + ".html";
    // Now and then a large page, for the taker to wait for among pages loaded before.
    const std::string text = "<p>read " + std::to_string(i) + std::string(i % 97 == 0 ? 1 << 20 : 0, 'x');
    PageTask task{site.Write(name, text), Whole()};
    if ((i >= 5 && i < 300 && i % 97 != 0) || i % 7 == 3) {
      task.loaded = std::make_shared<LoadedPage>();
      task.loaded->body = "given " + std::to_string(i);
    }
    tasks.push_back(std::move(task));
  }
  for (unsigned threads : {1u, 2u, 3u, 5u}) {
    SCOPED_TRACE(threads);
    std::vector<PageTask> copies = tasks;
    for (PageTask& task : copies)
      if (task.loaded != nullptr) task.loaded = std::make_shared<LoadedPage>(*task.loaded);
    PageLoader loader(copies, threads);
    for (std::size_t i = 0; i < copies.size(); ++i) {
      if (i % 90 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const LoadedPage page = loader.Take(i);
      ASSERT_EQ(page.body, tasks[i].loaded != nullptr ? "given " + std::to_string(i) : LoadPage(tasks[i]).body) << i;
    }
  }
}

// Large pages fill the room the workers may load ahead into long before the window of pages is full: they wait
// for the taker, and every page still comes.
TEST(PageLoaderTest, LargePagesWaitForTheTakerAndAllCome) {
  TempDir site;
  std::vector<PageTask> tasks;
  for (int i = 0; i < 48; ++i)
    tasks.push_back(
        {site.Write("p" + std::to_string(i) + ".html", "<p>" + std::string(1 << 20, 'a' + i % 26)), Whole()});
  PageLoader loader(tasks, 3);
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const LoadedPage page = loader.Take(i);
    ASSERT_EQ(page.body.size(), (1u << 20) + 8) << i;
    ASSERT_EQ(page.body[3], static_cast<char>('a' + i % 26)) << i;
  }
}

// Loading may start on guessed tasks: whatever the guess and however far the workers got with it, the pages taken
// are those of the tasks as revised, a page loaded on the guess coming with its body unprepared.
TEST(PageLoaderTest, GuessedTasksGiveWayToTheRevisedOnes) {
  TempDir site;
  std::vector<PageTask> tasks;
  for (int i = 0; i < 200; ++i) {
    const std::string name = "p" + std::to_string(i) + ".html";
    tasks.push_back(
        {site.Write(name, "<p>page " + std::to_string(i) + "<hr>" + std::string(i % 7 * 1000, 'x')), RulesOnly()});
  }
  ChunkedText text;
  struct Case {
    std::size_t guessed;        ///< tasks guessed, from the first
    std::size_t wrongAt;        ///< the first guess that is another page
    int waitMs;                 ///< before the revision
    std::size_t revised = 200;  ///< tasks the revision gives, from the first
  };
  // Some give the workers time to finish every guessed task before the revision.
  const Case cases[] = {{200, 200, 0}, {200, 200, 30}, {200, 3, 30}, {200, 0, 30},  {50, 50, 30},
                        {0, 0, 0},     {200, 120, 1},  {1, 1, 10},   {3, 0, 30, 1}, {3, 3, 30, 2}};
  for (const Case& c : cases) {
    for (unsigned threads : {1u, 2u, 3u}) {
      SCOPED_TRACE(::testing::Message() << c.guessed << " guessed, wrong from " << c.wrongAt << ", " << c.revised
                                        << " revised, " << threads << " threads");
      std::vector<PageTask> guessed(tasks.begin(), tasks.begin() + static_cast<std::ptrdiff_t>(c.guessed));
      for (std::size_t i = c.wrongAt; i < guessed.size(); ++i) guessed[i].path = tasks[(i + 1) % tasks.size()].path;
      PageLoader loader(guessed, threads, true);
      std::this_thread::sleep_for(std::chrono::milliseconds(c.waitMs));
      std::vector<PageTask> revised(tasks.begin(), tasks.begin() + static_cast<std::ptrdiff_t>(c.revised));
      for (PageTask& task : revised) {
        task.prepareChunkBytes = text.chunkBytes();
        task.prepareNames = text.nameFinder();
        task.prepareStore = text.preparedStore();
      }
      loader.Revise(revised);
      for (std::size_t i = 0; i < revised.size(); ++i) {
        const LoadedPage page = loader.Take(i);
        const std::string body = page.preparedBody ? std::string(page.preparedBody->text()) : page.body;
        ASSERT_EQ(body, LoadPage(tasks[i]).body) << i;
        if (i >= c.wrongAt) {
          ASSERT_TRUE(page.preparedBody.has_value()) << i;
        }
      }
    }
  }
}

// A worker thread that cannot be started leaves its pages to the workers that could, or, with none, to the taker:
// every page still comes, as loading it alone gives it.
TEST(PageLoaderTest, WorkersThatCannotStartLeaveTheirPagesToTheOthers) {
  TempDir site;
  std::vector<PageTask> tasks;
  for (int i = 0; i < 60; ++i)
    tasks.push_back({site.Write("p" + std::to_string(i) + ".html", "<p>page " + std::to_string(i) + "<hr>"), Whole()});
  struct Case {
    unsigned failingStart;  ///< 1 the first the loader asks for
    bool guessed;
  };
  const Case cases[] = {{1, false}, {2, false}, {3, false}, {1, true}, {2, true}, {3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "start " << c.failingStart << (c.guessed ? ", guessed" : ""));
    FailThreadStart(c.failingStart);
    {
      PageLoader loader(tasks, 3, c.guessed);
      if (c.guessed) loader.Revise(tasks);
      for (std::size_t i = 0; i < tasks.size(); ++i) ASSERT_EQ(loader.Take(i).body, LoadPage(tasks[i]).body) << i;
    }
    FailThreadStart(0);
  }
}

// A loader whose pages are never all taken stops its workers when it goes.
TEST(PageLoaderTest, GoesWithPagesLeftUntaken) {
  TempDir site;
  std::vector<PageTask> tasks;
  for (int i = 0; i < 100; ++i) tasks.push_back({site.Write("p" + std::to_string(i) + ".html", "<p>x"), Whole()});
  PageLoader loader(tasks, 3);
  EXPECT_EQ(loader.Take(0).body, "<P>x\n</P>");
}

// The sheets a page links are read with it, from the folder the merge gives, each file once however many pages link
// it; a file that is no style sheet, or one outside the manual, is not read at all.
TEST(PageLoaderTest, ReadsTheSheetsAPageLinksInsideTheManualOnly) {
  TempDir site;
  site.Write("m/site.css", "p { color: red }");
  site.Write("m/notes.txt", "notes");
  site.Write("secret.css", "secret");
  const std::string links =
      "<link rel=stylesheet href=site.css?v=2><link rel=stylesheet href=notes.txt>"
      "<link rel=stylesheet href=../secret.css><link rel=stylesheet href=missing.css><p>x";
  const ManualScope scope({site / "m"});
  auto sheets = std::make_shared<SheetFiles>();
  std::vector<PageTask> tasks;
  for (int i = 0; i < 3; ++i) {
    PageTask& task =
        tasks.emplace_back(PageTask{site.Write("m/p" + std::to_string(i) + ".html", links), ListedPageRecipe(i == 0)});
    task.sheets = sheets;
    task.sheetFolder = site / "m";
    task.sheetScope = &scope;
  }
  PageLoader loader(tasks, 3);
  std::shared_ptr<const SheetFile> first;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    SCOPED_TRACE(i);
    const LoadedPage page = loader.Take(i);
    ASSERT_EQ(page.sheetFiles.size(), 2u);
    EXPECT_EQ(page.sheetFiles[0]->path, site / "m/site.css");
    EXPECT_EQ(page.sheetFiles[0]->text, ReadTextFile(site / "m/site.css"));
    EXPECT_EQ(page.sheetFiles[1]->path, site / "m/missing.css");
    EXPECT_FALSE(page.sheetFiles[1]->text.has_value());
    EXPECT_FALSE(page.sheetFiles[1]->failure.reason.empty());
    if (i == 0) first = page.sheetFiles[0];
    EXPECT_EQ(page.sheetFiles[0], first);  // read once
  }
}

}  // namespace
}  // namespace kestrane
