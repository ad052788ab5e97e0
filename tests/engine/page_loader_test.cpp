#include "engine/page_loader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "tests/support/test_support.h"

namespace kestrane {
namespace {

using testing::TempDir;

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
    PageTask task{path, PageTask::Cleanup::Whole, random() % 23 != 0, true, false, false};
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

// Large pages fill the room the workers may load ahead into long before the window of pages is full: they wait
// for the taker, and every page still comes.
TEST(PageLoaderTest, LargePagesWaitForTheTakerAndAllCome) {
  TempDir site;
  std::vector<PageTask> tasks;
  for (int i = 0; i < 48; ++i)
    tasks.push_back({site.Write("p" + std::to_string(i) + ".html", "<p>" + std::string(1 << 20, 'a' + i % 26)),
                     PageTask::Cleanup::Whole});
  PageLoader loader(tasks, 3);
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const LoadedPage page = loader.Take(i);
    ASSERT_EQ(page.body.size(), (1u << 20) + 8) << i;
    ASSERT_EQ(page.body[3], static_cast<char>('a' + i % 26)) << i;
  }
}

// A loader whose pages are never all taken stops its workers when it goes.
TEST(PageLoaderTest, GoesWithPagesLeftUntaken) {
  TempDir site;
  std::vector<PageTask> tasks;
  for (int i = 0; i < 100; ++i)
    tasks.push_back({site.Write("p" + std::to_string(i) + ".html", "<p>x"), PageTask::Cleanup::Whole});
  PageLoader loader(tasks, 3);
  EXPECT_EQ(loader.Take(0).body, "<P>x\n</P>");
}

}  // namespace
}  // namespace kestrane
