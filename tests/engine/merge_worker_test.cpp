#include "engine/merge_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "tests/support/test_support.h"

namespace kestrane {
namespace {

using testing::RecordingNotifier;
using testing::TempDir;
using Message = RecordingNotifier::Message;

TEST(MergeWorkerTest, PostsStartedEveryStepAndFinishedWithTheResult) {
  TempDir dir;
  struct Case {
    std::string name;
    MergeRequest request;
    std::vector<Message> messages;
  };
  MergeRequest list;
  list.outputPath = dir / "out.html";
  list.inputFiles = {dir.Write("a.html", "a"), dir / "missing.html", dir.Write("c.html", "c")};
  MergeRequest empty;
  empty.outputPath = dir / "empty.html";
  MergeRequest unwritable = list;
  unwritable.outputPath = dir / "no-folder/out.html";
  MergeRequest noContents;
  noContents.tocMode = true;
  noContents.inputPath = dir / "missing-toc.html";
  noContents.outputPath = dir / "toc-out.html";
  const Case cases[] = {
      {"list",
       list,
       {{WM_MERGE_STARTED, 0, 0},
        {WM_MERGE_PROGRESS, 3, 0},
        {WM_MERGE_PROGRESS, 3, 1},
        {WM_MERGE_PROGRESS, 3, 2},
        {WM_MERGE_FINISHED, 0, 0}}},
      {"empty list", empty, {{WM_MERGE_STARTED, 0, 0}, {WM_MERGE_FINISHED, 0, 0}}},
      {"output folder missing",
       unwritable,
       {{WM_MERGE_STARTED, 0, 0},
        {WM_MERGE_PROGRESS, 3, 0},
        {WM_MERGE_PROGRESS, 3, 1},
        {WM_MERGE_PROGRESS, 3, 2},
        {WM_MERGE_FINISHED, 1, 0}}},
      {"contents page missing", noContents, {{WM_MERGE_STARTED, 0, 0}, {WM_MERGE_FINISHED, 1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingNotifier notifier;
    MergeWorker worker(notifier);
    const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    ASSERT_TRUE(worker.Start(c.request));
    worker.Wait();
    EXPECT_EQ(notifier.messages(), c.messages);
    EXPECT_GE(worker.startTime(), before);
    EXPECT_EQ(worker.TakeReport().Result(), static_cast<int>(c.messages.back().wParam));
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "toc-out.html"));
}

TEST(MergeWorkerTest, RunsOneAfterAnother) {
  TempDir dir;
  RecordingNotifier notifier;
  MergeWorker worker(notifier);
  MergeRequest request;
  request.inputFiles = {dir.Write("a.html", "<p>a")};
  request.outputPath = dir / "one.html";
  ASSERT_TRUE(worker.Start(request));
  worker.Wait();
  request.outputPath = dir / "two.html";
  ASSERT_TRUE(worker.Start(request));
  worker.Wait();
  EXPECT_EQ(testing::ReadBytes(dir / "one.html"), testing::ReadBytes(dir / "two.html"));
  EXPECT_EQ(notifier.messages().size(), 6u);
}

}  // namespace
}  // namespace kestrane
