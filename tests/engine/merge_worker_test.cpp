/*
 * Runs merges and compares three things: the calls an observer heard, the report, and the files
 * left on disk. The worker tests build a request in a fresh temporary folder, call Start and then
 * Wait, and look at results only after that, because until Wait returns the run may still be
 * going. One worker is started again once its first run is over, and another runs with a null
 * observer. The last test calls RunMerge directly, to set a tuning value that makes the run fail.
 */
#include "engine/merge_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "tests/support/test_support.h"

namespace kestrane {
namespace {

using testing::RecordingObserver;
using testing::TempDir;

TEST(MergeWorkerTest, TellsTheObserverStartEveryStepAndFinishWithTheResult) {
  TempDir dir;
  struct Case {
    std::string name;
    MergeRequest request;
    std::vector<std::string> calls;
  };
  MergeRequest list;
  list.outputPath = dir / "out.html";
  list.inputFiles = {dir.Write("a.html", "a"), dir / "missing.html", dir.Write("c.html", "c")};
  MergeRequest empty;
  empty.outputPath = dir / "empty.html";
  // Copies the list with just the output changed, so all three steps are still told and the
  // failure shows in the final call alone.
  MergeRequest unwritable = list;
  unwritable.outputPath = dir / "no-folder/out.html";
  MergeRequest noContents;
  noContents.mode = MergeMode::TableOfContents;
  // Without a contents page there are no links to follow, so no step comes between started and
  // finished 1.
  noContents.contentsPath = dir / "missing-toc.html";
  noContents.outputPath = dir / "toc-out.html";
  MergeRequest contents;
  contents.mode = MergeMode::TableOfContents;
  // Three links give three steps, although the second repeats a.html and the third has the text
  // Next; only the first step names a page.
  contents.contentsPath = dir.Write("toc.html", "<a href=a.html>A</a><a href=a.html>again</a><a href=c.html>Next</a>");
  contents.outputPath = dir / "contents-out.html";
  const std::vector<std::string> steps = {"step 0/3 " + dir / "a.html", "step 1/3 " + dir / "missing.html",
                                          "step 2/3 " + dir / "c.html"};
  const Case cases[] = {
      {"list", list, {"started", steps[0], steps[1], steps[2], "finished 0"}},
      {"empty list", empty, {"started", "finished 0"}},
      {"output folder missing", unwritable, {"started", steps[0], steps[1], steps[2], "finished 1"}},
      {"contents page missing", noContents, {"started", "finished 1"}},
      // Steps that read no page name none.
      {"contents", contents, {"started", "step 0/3 " + dir / "a.html", "step 1/3", "step 2/3", "finished 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingObserver observer;
    MergeWorker worker(&observer);
    // Cut down to whole seconds, so a start within the same second still compares as equal or
    // later.
    const auto before =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    ASSERT_TRUE(worker.Start(c.request));
    worker.Wait();
    EXPECT_EQ(observer.calls(), c.calls);
    EXPECT_GE(worker.startTime(), before);
    EXPECT_EQ(worker.TakeReport().Result(), c.calls.back() == "finished 0" ? 0 : 1);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "toc-out.html"));
}

TEST(MergeWorkerTest, RunsOneAfterAnotherWithOrWithoutAnObserver) {
  TempDir dir;
  RecordingObserver observer;
  MergeWorker worker(&observer);
  MergeRequest request;
  request.inputFiles = {dir.Write("a.html", "<p>a")};
  request.outputPath = dir / "one.html";
  ASSERT_TRUE(worker.Start(request));
  worker.Wait();
  request.outputPath = dir / "two.html";
  ASSERT_TRUE(worker.Start(request));
  worker.Wait();
  EXPECT_EQ(testing::ReadBytes(dir / "one.html"), testing::ReadBytes(dir / "two.html"));
  // Each run of one page gives started, one step and finished, and the observer keeps its calls
  // between runs: 2 x 3 = 6.
  EXPECT_EQ(observer.calls().size(), 6u);

  MergeWorker silent(nullptr);
  request.outputPath = dir / "three.html";
  ASSERT_TRUE(silent.Start(request));
  silent.Wait();
  EXPECT_EQ(testing::ReadBytes(dir / "one.html"), testing::ReadBytes(dir / "three.html"));
}

// A run that runs out of memory outside the parser ends with nothing written, and says so; the program goes on.
TEST(MergeWorkerTest, ARunThatRunsOutOfMemoryWritesNothing) {
#if defined(KESTRANE_SANITIZE) || defined(KESTRANE_TSAN)
  GTEST_SKIP() << "the sanitizers end the process on an allocation this large instead of failing it";
#endif
  TempDir dir;
  MergeJob job;
  job.request.inputFiles = {dir.Write("a.html", "<p>a")};
  job.request.outputPath = dir / "out.html";
  job.tuning.chunkBytes = std::size_t{1} << 40;  // the merged body cannot make its first chunk
  job.request.mode = MergeMode::TableOfContents;
  job.request.contentsPath = dir.Write("toc.html", "<a href=a.html>a</a>");
  std::atomic<std::int64_t> startTime{0};
  MergeReport report;
  // The report is read right after this call, which relies on RunMerge calling back before it
  // returns.
  RunMerge(job, startTime, [&](MergeReport&& finished) { report = std::move(finished); });
  EXPECT_FALSE(report.written);
  EXPECT_NE(report.writeError.find("ran out of memory"), std::string::npos) << report.writeError;
  EXPECT_EQ(testing::ReadBytes(dir / "out.html"), "<missing>");
  // Just the two pages written above are left, so no temporary file stays behind either.
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.html", "toc.html"}));
}

}  // namespace
}  // namespace kestrane
