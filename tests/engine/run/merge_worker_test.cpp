#include "engine/run/merge_worker.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/job/merge_job.h"
#include "engine/load/text_file.h"
#include "engine/platform/paths.h"
#include "engine/platform/threads.h"
#include "tests/support/manual_generator.h"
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
  MergeRequest unwritable = list;
  unwritable.outputPath = dir / "no-folder/out.html";
  MergeRequest noContents;
  noContents.mode = MergeMode::TableOfContents;
  noContents.contentsPath = dir / "missing-toc.html";
  noContents.outputPath = dir / "toc-out.html";
  MergeRequest contents;
  contents.mode = MergeMode::TableOfContents;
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
  RunMerge(job, startTime, [&](MergeReport&& finished) { report = std::move(finished); });
  EXPECT_FALSE(report.written);
  EXPECT_EQ(report.writeError, "the merge ran out of memory");
  EXPECT_EQ(testing::ReadBytes(dir / "out.html"), "<missing>");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.html", "toc.html"}));
}

// Pages, contents pages and style sheets past the size limit are not read, each reported with its size and the
// limit; a contents page past it ends the run as one that cannot be read does. The files are sparse: nothing of
// them is on disk, and nothing is read.
TEST(MergeWorkerTest, FilesPastTheSizeLimitAreReportedAndNotRead) {
  TempDir dir;
  auto sparse = [&](const std::string& name) {
    const std::string path = dir / name;
    { std::ofstream create(path); }
    std::filesystem::resize_file(path, kMaxTextFileBytes + (1 << 20));
    return path;
  };
  const std::string bigPage = sparse("big.html"), bigSheet = sparse("big.css"), bigContents = sparse("contents.html");
  const std::string page = dir.Write("a.html", "<link rel=stylesheet href=big.css><p>a");
  const std::string toc = dir.Write("toc.html", "<a href=a.html>a</a><a href=big.html>big</a>");
  const std::string reason = "65 MB, more than the 64 MB a file may have";
  struct Case {
    std::string name;
    MergeMode mode;
    std::string contents;  ///< or the files
    bool resolve;
    bool written;
    std::vector<FileProblem> problems;
  };
  const Case cases[] = {
      {"files",
       MergeMode::MultiFile,
       "",
       false,
       true,
       {{bigSheet, FileProblem::Kind::TooLarge, reason}, {bigPage, FileProblem::Kind::TooLarge, reason}}},
      {"files resolved",
       MergeMode::MultiFile,
       "",
       true,
       true,
       {{bigSheet, FileProblem::Kind::TooLarge, reason}, {bigPage, FileProblem::Kind::TooLarge, reason}}},
      // The contents mode takes the contents page's sheets only.
      {"contents", MergeMode::TableOfContents, toc, false, true, {{bigPage, FileProblem::Kind::TooLarge, reason}}},
      {"contents too large",
       MergeMode::TableOfContents,
       bigContents,
       false,
       false,
       {{bigContents, FileProblem::Kind::TooLarge, reason}}},
      {"contents too large, resolved",
       MergeMode::TableOfContents,
       bigContents,
       true,
       false,
       {{bigContents, FileProblem::Kind::TooLarge, reason}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MergeJob job;
    job.request.mode = c.mode;
    job.request.outputPath = dir / "out.html";
    if (c.mode == MergeMode::MultiFile)
      job.request.inputFiles = {page, bigPage};
    else
      job.request.contentsPath = c.contents;
    job.request.resolveLinks = c.resolve;
    MergeReport report = RunMergeJob(job);
    EXPECT_EQ(report.written, c.written);
    std::vector<FileProblem> problems;
    for (const FileProblem& problem : report.problems)
      if (problem.kind == FileProblem::Kind::TooLarge) problems.push_back(problem);
    std::sort(problems.begin(), problems.end(),
              [](const FileProblem& a, const FileProblem& b) { return a.path < b.path; });
    EXPECT_EQ(problems, c.problems);
    std::filesystem::remove(dir / "out.html");
  }
}

namespace {

// Three loaders, and parts enough for the cleaning helper: a merge starts every thread it may.
MergeTuning SmallParts() {
  MergeTuning tuning;
  tuning.loaderThreads = 3;
  tuning.cleanPartBytes = 4096;
  return tuning;
}

std::vector<MergeJob> ManualMerges(const TempDir& dir) {
  const testing::Manual manual = testing::WriteManual(dir / "manual", {60, 10000, 11, true});
  MergeJob contents;
  contents.request.mode = MergeMode::TableOfContents;
  contents.request.contentsPath = manual.contentsPath;
  contents.tuning = SmallParts();
  MergeJob files = contents;
  files.request.mode = MergeMode::MultiFile;
  files.request.inputFiles = manual.pagePaths;
  MergeJob following = contents;
  following.request.follow = {FollowMode::Next, 1};
  following.request.embedResources = true;
  return {contents, files, following};
}

}  // namespace

// A thread the merge cannot start (a loader, or the helper that cleans the body's parts) is done without: the
// merge writes the same bytes as with every thread.
TEST(MergeWorkerTest, ThreadsThatCannotStartAreDoneWithout) {
  TempDir dir;
  std::filesystem::create_directories(dir / "manual");
  for (MergeJob& job : ManualMerges(dir)) {
    job.request.outputPath = dir / "expected.html";
    ASSERT_TRUE(RunMergeJob(job).written);
    const std::string expected = testing::ReadBytes(job.request.outputPath);
    for (unsigned failing = 1; failing <= 5; ++failing) {
      SCOPED_TRACE(::testing::Message() << (job.request.inputFiles.empty() ? "contents" : "files")
                                        << (job.request.embedResources ? " following" : "") << ", start " << failing);
      job.request.outputPath = dir / "out.html";
      FailThreadStart(failing);
      EXPECT_TRUE(RunMergeJob(job).written);
      FailThreadStart(0);
      EXPECT_EQ(testing::ReadBytes(job.request.outputPath), expected);
      std::filesystem::remove(job.request.outputPath);
    }
    std::filesystem::remove(dir / "expected.html");
  }
}

// A run whose own thread cannot start ends at once with the reason, which the observer hears as of any run; the
// worker takes the next run as usual.
TEST(MergeWorkerTest, ARunWhoseThreadCannotStartEndsWithTheReason) {
  TempDir dir;
  RecordingObserver observer;
  MergeWorker worker(&observer);
  MergeRequest request;
  request.inputFiles = {dir.Write("a.html", "<p>a")};
  request.outputPath = dir / "out.html";
  FailThreadStart(1);
  EXPECT_TRUE(worker.Start(request));
  FailThreadStart(0);
  worker.Wait();
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_EQ(observer.calls(), (std::vector<std::string>{"started", "finished 1"}));
  const MergeReport report = worker.TakeReport();
  EXPECT_FALSE(report.written);
  EXPECT_EQ(report.writeError, "no thread could be started for the merge");
  EXPECT_EQ(report.outputPath, request.outputPath);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.html"}));

  ASSERT_TRUE(worker.Start(request));
  worker.Wait();
  EXPECT_TRUE(worker.TakeReport().written);
}

#ifdef __linux__
namespace {

// The bytes the process has mapped now.
std::uint64_t MappedBytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Under an address space limit this far above what the process holds, runs `job` and exits with 0 when it wrote
// its file whole (no page left out), 1 when it ran out of memory, saying so, and nothing is left in its folder, 2
// otherwise.
[[noreturn]] void MergeUnderLimit(MergeJob job, std::uint64_t headroom) {
  const std::string folder = FolderOf(job.request.outputPath);
  const rlimit limit{MappedBytes() + headroom, RLIM_INFINITY};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
  std::atomic<std::int64_t> startTime{0};
  MergeReport report;
  RunMerge(job, startTime, [&](MergeReport&& finished) { report = std::move(finished); });
  if (report.written) std::_Exit(report.problems.empty() ? 0 : 2);
  const bool nothingLeft = std::filesystem::is_empty(folder);
  std::_Exit(report.writeError == "the merge ran out of memory" && nothingLeft ? 1 : 2);
}

}  // namespace

// Running out of memory anywhere, a loader thread or the parser among them, ends the run with the reason and
// nothing written, never the process: each merge runs in a child process under an address space limit.
TEST(MergeWorkerTest, RunningOutOfMemoryEndsTheRunNotTheProgram) {
#if defined(KESTRANE_SANITIZE) || defined(KESTRANE_TSAN)
  GTEST_SKIP() << "the sanitizers need more address space than any limit here leaves";
#endif
  TempDir dir;
  std::filesystem::create_directories(dir / "manual");
  std::vector<MergeJob> jobs = ManualMerges(dir);
  // One page whose tree takes far more than its text: the parser runs out before anything else does.
  std::string page;
  for (int i = 0; i < 400000; ++i) page += "<p><b>x</b>";
  MergeJob parse;
  parse.request.inputFiles = {dir.Write("deep/page.html", page)};
  jobs.push_back(parse);
  bool ranOut = false;  // somewhere, so that the way out was taken
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    for (const std::uint64_t headroomMb : {2, 24, 96}) {
      SCOPED_TRACE(::testing::Message() << "merge " << j << ", " << headroomMb << " MB");
      const std::string out = dir / ("out" + std::to_string(j) + "-" + std::to_string(headroomMb));
      std::filesystem::create_directories(out);
      jobs[j].request.outputPath = out + "/merged.html";
      EXPECT_EXIT(
          MergeUnderLimit(jobs[j], headroomMb << 20),
          [&](int status) {
            ranOut = ranOut || (WIFEXITED(status) && WEXITSTATUS(status) == 1);
            return WIFEXITED(status) && WEXITSTATUS(status) <= 1;
          },
          "");
    }
  }
  EXPECT_TRUE(ranOut);
}
#endif

}  // namespace
}  // namespace kestrane
