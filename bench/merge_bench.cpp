// Merge speed and memory on synthetic manuals, against the cost of reading and parsing the same pages on one core.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/html/document.h"
#include "engine/load/text_file.h"
#include "engine/plan/page_discovery.h"
#include "engine/platform/threads.h"
#include "engine/run/merge_worker.h"
#include "engine/run/multi_file_merge.h"
#include "engine/run/toc_merge.h"
#include "tests/support/manual_generator.h"

namespace {

namespace fs = std::filesystem;
using kestrane::testing::Manual;

// Each synthetic corpus is generated with this page size, and PrintSummary prints it divided by
// 1024, as 12 KB.
constexpr std::size_t kPageBytes = 12 * 1024;
// These sizes drive the benchmarks, the summary and the cleanup at the end of main. RealSizedWork
// asks for corpora of 1000 and 5000 pages by literal, and their folders are removed only because
// both numbers stand here; the scaling line of PrintSummary needs the same two.
const std::size_t kSizes[] = {100, 1000, 5000};

struct Corpus {
  std::string folder;
  Manual manual;
};

// The process id keeps two concurrent runs out of each other's folders. The name depends on
// nothing else but the size, so main can work it out again to delete the folder. A child process
// has another id, so PeakMegabytes hands it the finished path.
std::string FolderOf(std::size_t pages) {
  return (fs::temp_directory_path() / ("kestrane-bench-" + std::to_string(getpid()) + "-" + std::to_string(pages)))
      .string();
}

// Writes the manual on the first request for a size and reuses it after that. The returned
// reference stays valid while other sizes are added, because inserting into a std::map moves no
// existing element.
const Corpus& CorpusOf(std::size_t pages) {
  static std::map<std::size_t, Corpus> corpora;
  auto found = corpora.find(pages);
  if (found != corpora.end()) return found->second;
  Corpus corpus;
  corpus.folder = FolderOf(pages);
  // Clears what an earlier process with the same id may have left, so that no stale page mixes
  // with the new manual. The "out" folder keeps merged files apart from the source pages.
  fs::remove_all(corpus.folder);
  fs::create_directories(corpus.folder + "/out");
  corpus.manual = kestrane::testing::WriteManual(corpus.folder, {pages, kPageBytes, 2026});
  return corpora.emplace(pages, std::move(corpus)).first->second;
}

// Reads and parses the contents page and then each chapter on the calling thread. It serializes
// nothing, unlike TwoCoreFloor. A file that can't be read is parsed as empty text and doesn't stop
// the run.
void ParseFloor(const Corpus& corpus) {
  auto parse = [](const std::string& path) {
    std::optional<std::string> text = kestrane::ReadTextFile(path);
    kestrane::html::ParseResult parsed = kestrane::html::ParseHtmlText(text ? *text : std::string());
    // The parse result is used nowhere else, so this keeps the optimizer from treating the work as
    // dead.
    benchmark::DoNotOptimize(parsed.document.has_value());
  };
  parse(corpus.manual.contentsPath);
  for (const std::string& path : corpus.manual.pagePaths) parse(path);
}

std::string OutputOf(const Corpus& corpus) { return corpus.folder + "/out/merged.html"; }

// The floor a merge is held to: the same pages read, parsed and serialized by one worker per core with nothing
// else to do.
void TwoCoreFloor(const std::vector<std::string>& paths) {
  // The worker count follows the usable cores, whatever the function's name says.
  const unsigned cores = kestrane::UsableCores();
  // Shared by all workers: each `next++` hands out one index, so no page is taken twice and a
  // worker that drew short pages simply takes more. With 3 paths and 2 workers, indexes 0, 1 and 2
  // are work, and 3 and 4 end the two loops.
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next++) < paths.size();) {
      std::optional<std::string> text = kestrane::ReadTextFile(paths[i]);
      kestrane::html::ParseResult parsed = kestrane::html::ParseHtmlText(text ? *text : std::string());
      if (parsed.document) benchmark::DoNotOptimize(parsed.document->BodyInnerHtml());
    }
  };
  std::vector<std::thread> workers;
  // Named apart from the merge's threads, so that a profile of the comparison tells the two apart.
  for (unsigned i = 1; i < cores; ++i)
    workers.emplace_back([&] {
      kestrane::NameThisThread("kestrane-floor");
      work();
    });
  // The calling thread is itself one of the workers, which is why the loop above starts at 1: 4
  // cores give 3 extra threads, and 1 core gives none.
  work();
  // The threads hold references to `next`, `paths` and `work`, so they must all end before this
  // function returns.
  for (std::thread& worker : workers) worker.join();
}

// Builds a fresh job for each call. A merge that wrote nothing aborts the program, since its short
// time would otherwise be recorded as a good result.
void MergeToc(const Corpus& corpus) {
  kestrane::MergeJob job;
  job.request.mode = kestrane::MergeMode::TableOfContents;
  job.request.contentsPath = corpus.manual.contentsPath;
  job.request.outputPath = OutputOf(corpus);
  if (!kestrane::MergeFromToc(job).written) std::abort();
}

// Takes the chapters alone, without the contents page, and leaves the request's mode at its
// default. It writes to the same path as MergeToc, so the file there belongs to whichever of the
// two ran last.
void MergeFiles(const Corpus& corpus) {
  kestrane::MergeJob job;
  job.request.inputFiles = corpus.manual.pagePaths;
  job.request.outputPath = OutputOf(corpus);
  if (!kestrane::MergeFileList(job).written) std::abort();
}

// The second field of statm counts resident pages, which the page size turns into kilobytes: 2560
// pages of 4096 bytes give 2560 * 4 = 10240. The result is 0 when the file can't be read.
long ResidentKb() {
  long size = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// VmHWM is the largest resident size the process has had in its whole life, so it describes a
// single run only in a process that has done nothing bigger before. The result is 0 when the line
// isn't found.
long HighWaterKb() {
  long kb = 0;
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status))
      if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    std::fclose(status);
  }
  return kb;
}

// How far one run raises the resident memory, measured in a fresh process of this program (a forked one would
// share the memory this one already holds).
double PeakMegabytes(const char* kind, std::size_t pages) {
  // The path names this process by its id because popen runs the command through a shell, where
  // /proc/self would mean a different process. The arguments are in the order main passes on to
  // PeakOf.
  const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --peak-of " + kind + " " +
                              std::to_string(pages) + " " + FolderOf(pages);
  FILE* child = popen(command.c_str(), "r");
  if (child == nullptr) return -1;
  // Stands for "no figure": divided by 1024 below it gives -1, the same value returned when popen
  // fails.
  long grownKb = -1024;
  if (std::fscanf(child, "%ld", &grownKb) != 1) grownKb = -1024;
  pclose(child);
  return static_cast<double>(grownKb) / 1024.0;
}

// Measure fills `peakMb` and Recorder fills `seconds`. Zero means not measured yet, and the code
// that reads the figures tests for it.
struct Figures {
  double seconds = 0;
  double peakMb = 0;
};
// Keyed by kind ("floor", "toc" or "files") and then by page count. Measure, Recorder and RunKind
// must agree on these strings, or the time and the peak of one benchmark end up in different
// entries.
std::map<std::string, std::map<std::size_t, Figures>> figures;

// Runs in the child process that PeakMegabytes starts. A kind that matches none of the names does
// no work, so a new benchmark needs a line here to get a peak figure.
void RunKind(const std::string& kind, const Corpus& corpus) {
  if (kind == "floor") ParseFloor(corpus);
  if (kind == "toc") MergeToc(corpus);
  if (kind == "files") MergeFiles(corpus);
}

void Measure(benchmark::State& state, const char* name, void (*run)(const Corpus&)) {
  const std::size_t pages = static_cast<std::size_t>(state.range(0));
  // Fetched ahead of the timed loop, so generating the manual doesn't count towards the result.
  const Corpus& corpus = CorpusOf(pages);
  for (auto _ : state) run(corpus);
  const double inputMb = static_cast<double>(corpus.manual.bytes) / 1e6;
  // An iteration-invariant rate multiplies the value by the iterations and divides by the time:
  // 1000 pages in one iteration of 0.5 s show as 2000 pages/s.
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["MB/s"] = benchmark::Counter(inputMb, benchmark::Counter::kIsIterationInvariantRate);
  Figures& f = figures[name][pages];
  // The child process runs after the timed loop, and only once for each name and size; later
  // repetitions reuse the figure. A failure is stored as -1, which isn't zero, so it isn't tried
  // again.
  if (f.peakMb == 0) f.peakMb = PeakMegabytes(name, pages);
  state.counters["peak_MB"] = f.peakMb;
}

// Recorder looks for "Floor" and "Toc" in these function names and takes all others as "files", so
// renaming one can move its times to another kind.
void BM_ParseFloor(benchmark::State& state) { Measure(state, "floor", ParseFloor); }
void BM_MergeToc(benchmark::State& state) { Measure(state, "toc", MergeToc); }
void BM_MergeFiles(benchmark::State& state) { Measure(state, "files", MergeFiles); }

void Sizes(benchmark::internal::Benchmark* b) {
  for (std::size_t pages : kSizes) b->Arg(static_cast<long>(pages));
  // The best of five: on a shared machine the other runs measure the neighbours as much as the merge.
  b->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();
  // Adds the fastest repetition as an aggregate called "min", the name Recorder filters on.
  b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}
BENCHMARK(BM_ParseFloor)->Apply(Sizes);
BENCHMARK(BM_MergeToc)->Apply(Sizes);
BENCHMARK(BM_MergeFiles)->Apply(Sizes);

// Keeps each run's time per iteration for the summary.
class Recorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Lets just the "min" aggregate into the figures; the mean, median and deviation would
      // otherwise overwrite it.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "min") continue;
      const std::string name = run.benchmark_name();
      const std::string kind = name.find("Floor") != std::string::npos ? "floor"
                               : name.find("Toc") != std::string::npos ? "toc"
                                                                       : "files";
      // The page count follows the first slash of the name, and stoul stops at the first character
      // that isn't a digit, so "BM_MergeToc/1000/..." gives 1000.
      const std::size_t pages = std::stoul(name.substr(name.find('/') + 1));
      // The adjusted time comes in the benchmark's own unit, milliseconds as set in Sizes, so 250
      // is stored as 0.25 s. Another unit there needs another divisor here.
      figures[kind][pages].seconds = run.GetAdjustedRealTime() / 1e3;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

void PrintSummary() {
  const unsigned cores = kestrane::UsableCores();
  std::printf(
      "\nSummary (%u cores, chapters of %zu KB; targets: 1,000 pages within the one-core parse floor, "
      "5,000 pages within 5.5x of 1,000, peak under 3x the merged file plus one parsed page a core)\n",
      cores, kPageBytes / 1024);
  std::printf("%-6s %6s %9s %9s %7s %9s %7s %8s %9s %9s\n", "mode", "pages", "time ms", "floor ms", "ratio", "pages/s",
              "MB/s", "peak MB", "merged MB", "limit MB");
  for (const char* mode : {"toc", "files"}) {
    for (std::size_t pages : kSizes) {
      const Figures& f = figures[mode][pages];
      const Figures& floor = figures["floor"][pages];
      // A size that a benchmark filter left out has no time, and the ratios below would divide by
      // zero.
      if (f.seconds == 0 || floor.seconds == 0) continue;
      const Corpus& corpus = CorpusOf(pages);
      (mode == std::string("toc") ? MergeToc : MergeFiles)(corpus);
      // The merge was just run again in this mode, because both modes share one output path and
      // the file could have been the other mode's.
      const double mergedMb = static_cast<double>(fs::file_size(OutputOf(corpus))) / 1e6;
      // With a merged file of 60 MB, a floor peak of 2 MB and 4 cores the limit is 3 * 60 + 4 * 2
      // = 188 MB. The clamp keeps a failed floor measurement of -1 from lowering it.
      const double limitMb = 3 * mergedMb + cores * std::max(floor.peakMb, 0.0);
      std::printf("%-6s %6zu %9.1f %9.1f %7.2f %9.0f %7.1f %8.1f %9.1f %9.1f\n", mode, pages, f.seconds * 1e3,
                  floor.seconds * 1e3, f.seconds / floor.seconds, pages / f.seconds,
                  static_cast<double>(corpus.manual.bytes) / 1e6 / f.seconds, f.peakMb, mergedMb, limitMb);
    }
    // Five times the pages in proportional time gives 5.00x; 0.4 s and 2.1 s give 5.25x, within
    // the printed target of 5.5x.
    if (figures[mode][5000].seconds > 0 && figures[mode][1000].seconds > 0)
      std::printf("%-6s 1,000 -> 5,000 pages: %.2fx\n", mode,
                  figures[mode][5000].seconds / figures[mode][1000].seconds);
  }
}

// Wall time, CPU time of the whole process, and CPU time of the calling thread (where a merge runs its driver).
struct Cost {
  double wall = 0, cpu = 0, callerCpu = 0;
};

double Seconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Adds user and system time over all threads of the process, including those already joined, so
// the workers of a finished run are counted.
double ProcessCpu() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

template <typename Run>
Cost CostOf(Run&& run) {
  // The thread clock counts only the thread that reads it, so `run` has to be called directly here
  // for `callerCpu` to show the caller's own share.
  const double wall = Seconds(CLOCK_MONOTONIC), cpu = ProcessCpu(), caller = Seconds(CLOCK_THREAD_CPUTIME_ID);
  run();
  return {Seconds(CLOCK_MONOTONIC) - wall, ProcessCpu() - cpu, Seconds(CLOCK_THREAD_CPUTIME_ID) - caller};
}

// Takes a copy because it sorts. Seven values give index 3, the middle one; four give index 2, the
// upper of the two middle ones. The list must not be empty, which main ensures by calling the
// comparisons only with more than zero pairs.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Work {
  std::string name;
  std::vector<std::string> floorPages;  ///< the files the merge reads
  kestrane::MergeJob job;
};

// The pages a contents page makes the merge read: its link targets that are HTML files, each once.
std::vector<std::string> PagesOfContents(const std::string& contentsPath) {
  // The contents page comes first and is returned even when it can't be read or parsed, so the
  // list is never empty.
  std::vector<std::string> pages = {contentsPath};
  std::optional<std::string> text = kestrane::ReadTextFile(contentsPath);
  if (!text) return pages;
  kestrane::html::ParseResult parsed = kestrane::html::ParseHtmlText(*text);
  if (!parsed.document) return pages;
  std::set<std::string> seen;
  const std::string folder = contentsPath.substr(0, contentsPath.rfind('/'));
  for (const kestrane::html::LinkElement& link : parsed.document->Links()) {
    // The href is joined as written. One that carries a fragment normally names no file on disk,
    // so it adds no second copy of its page.
    const std::string path = folder + "/" + link.href;
    if (kestrane::IsHtmlPagePath(path) && fs::is_regular_file(path) && seen.insert(link.href).second)
      pages.push_back(path);
  }
  return pages;
}

std::vector<Work> RealSizedWork() {
  std::vector<Work> works;
  for (std::size_t pages : {std::size_t{1000}, std::size_t{5000}}) {
    const Corpus& corpus = CorpusOf(pages);
    Work files{"synthetic " + std::to_string(pages) + ", files", corpus.manual.pagePaths, {}};
    files.job.request.inputFiles = corpus.manual.pagePaths;
    files.job.request.outputPath = OutputOf(corpus);
    works.push_back(files);
    Work toc{"synthetic " + std::to_string(pages) + ", contents", PagesOfContents(corpus.manual.contentsPath), {}};
    toc.job.request.mode = kestrane::MergeMode::TableOfContents;
    toc.job.request.contentsPath = corpus.manual.contentsPath;
    toc.job.request.outputPath = OutputOf(corpus);
    works.push_back(toc);
  }
  // Real manuals from Debian's packages, when they are installed (scripts/run-bench installs them).
  const std::string postgres = "/usr/share/doc/postgresql-doc-15/html";
  if (fs::is_directory(postgres)) {
    std::vector<std::string> pages;
    for (const auto& entry : fs::directory_iterator(postgres))
      if (entry.path().extension() == ".html") pages.push_back(entry.path().string());
    // A directory iterator gives no fixed order; sorting makes each run merge the same sequence.
    std::sort(pages.begin(), pages.end());
    Work files{"PostgreSQL 15, files", pages, {}};
    files.job.request.inputFiles = pages;
    // Written to the synthetic corpus's folder, not beside the installed manual, so main's cleanup
    // removes it too.
    files.job.request.outputPath = CorpusOf(1000).folder + "/out/postgres.html";
    works.push_back(files);
  }
  const std::string python = "/usr/share/doc/python3.11-doc/html/library/index.html";
  if (fs::is_regular_file(python)) {
    Work toc{"Python 3.11 library, contents", PagesOfContents(python), {}};
    toc.job.request.mode = kestrane::MergeMode::TableOfContents;
    toc.job.request.contentsPath = python;
    toc.job.request.outputPath = CorpusOf(1000).folder + "/out/python.html";
    works.push_back(toc);
  }
  return works;
}

// Floor and merge run in pairs, one after the other, so that both see the same machine; medians of the pairs.
// `only`, when not empty, keeps the works whose name holds it.
void PrintFloorComparison(int pairs, const std::string& only) {
  const unsigned cores = kestrane::UsableCores();
  std::printf(
      "\nAgainst the %u-core floor (the same pages read, parsed and serialized by one worker per core), "
      "medians of %d paired runs.\nTargets: wall and CPU time at most 1.15x the floor; the merging "
      "thread at most 10%% of the run's CPU.\n",
      cores, pairs);
  std::printf("%-32s %9s %9s %6s %9s %9s %6s %8s  %s\n", "work", "floor ms", "merge ms", "wall", "floor cpu",
              "merge cpu", "cpu", "merging", "targets");
  for (Work& work : RealSizedWork()) {
    if (!only.empty() && work.name.find(only) == std::string::npos) continue;
    std::vector<double> floorWall, floorCpu, wall, cpu, share;
    for (int pair = 0; pair < pairs; ++pair) {
      const Cost floor = CostOf([&] { TwoCoreFloor(work.floorPages); });
      const Cost merge = CostOf([&] {
        if (!kestrane::RunMergeJob(work.job).written) std::abort();
      });
      floorWall.push_back(floor.wall);
      floorCpu.push_back(floor.cpu);
      wall.push_back(merge.wall);
      cpu.push_back(merge.cpu);
      // The part of the merge's CPU time spent on the calling thread: 0.15 s of 2.0 s is 7.5 %,
      // under the 10 % target.
      share.push_back(merge.cpu > 0 ? merge.callerCpu / merge.cpu : 0);
    }
    // Divides median by median, so a single slow run on either side has little effect: 2.2 s
    // against 2.0 s is 1.10x and meets the 1.15x target.
    const double wallRatio = Median(wall) / Median(floorWall), cpuRatio = Median(cpu) / Median(floorCpu);
    const double merging = Median(share);
    const bool met = wallRatio <= 1.15 && cpuRatio <= 1.15 && merging <= 0.10;
    std::printf("%-32s %9.1f %9.1f %5.2fx %9.1f %9.1f %5.2fx %7.1f%%  %s\n", work.name.c_str(), Median(floorWall) * 1e3,
                Median(wall) * 1e3, wallRatio, Median(floorCpu) * 1e3, Median(cpu) * 1e3, cpuRatio, merging * 100,
                met ? "met" : "NOT met");
  }
}

// A manual of 5,000 pages chained in their heads, with a contents page that lists every 50th: following its chain
// against merging the same pages given as a list, in the same order, with links resolved.
std::vector<Work> FollowingWork() {
  std::vector<Work> works;
  // The suffix keeps this manual apart from the unchained one of the same size, which CorpusOf may
  // still be holding.
  const std::string folder = FolderOf(5000) + "-chained";
  fs::remove_all(folder);
  fs::create_directories(folder + "/out");
  kestrane::testing::ManualSpec spec{5000, kPageBytes, 2026};
  spec.nextInHead = true;
  spec.contentsEvery = 50;
  const Manual manual = kestrane::testing::WriteManual(folder, spec);
  Work follow{"synthetic 5,000, chained", {}, {}};
  follow.job.request.mode = kestrane::MergeMode::TableOfContents;
  follow.job.request.contentsPath = manual.contentsPath;
  follow.job.request.follow = {kestrane::FollowMode::Next, 1};
  follow.job.request.outputPath = folder + "/out/followed.html";
  // Here `floorPages` isn't fed to TwoCoreFloor: PrintFollowComparison uses it as the input of the
  // list merge, so its order must be the one the followed merge produces.
  follow.floorPages = {manual.contentsPath};
  follow.floorPages.insert(follow.floorPages.end(), manual.pagePaths.begin(), manual.pagePaths.end());
  works.push_back(follow);
  const std::string postgres = "/usr/share/doc/postgresql-doc-15/html/index.html";
  if (fs::is_regular_file(postgres)) {
    Work pg{"PostgreSQL 15, chained", {}, {}};
    pg.job.request.mode = kestrane::MergeMode::TableOfContents;
    pg.job.request.contentsPath = postgres;
    pg.job.request.follow = {kestrane::FollowMode::Next, 1};
    pg.job.request.outputPath = folder + "/out/postgres-followed.html";
    // The pages in the order the run merges them: the chain, then the contents page's others.
    pg.floorPages = kestrane::DiscoverPages(postgres, pg.job.request.follow).pages;
    // Starts with the chain's pages, so the loop below appends only pages the chain didn't reach.
    // The paths it adds are compared in normalized form, so "a/./b.html" counts as "a/b.html".
    std::set<std::string> taken(pg.floorPages.begin(), pg.floorPages.end());
    for (const std::string& page : PagesOfContents(postgres))
      if (taken.insert(fs::path(page).lexically_normal().string()).second) pg.floorPages.push_back(page);
    works.push_back(pg);
  }
  return works;
}

// Following and the list merge run in pairs, as the floor comparison does; the target is the list's time.
void PrintFollowComparison(int pairs) {
  std::printf(
      "\nFollowing a manual's Next chain from its contents page against the same pages merged as a list (links "
      "resolved), medians of %d paired runs. Target: 1.00x.\n",
      pairs);
  std::printf("%-32s %6s %9s %9s %6s\n", "work", "pages", "list ms", "follow ms", "ratio");
  for (Work& work : FollowingWork()) {
    kestrane::MergeJob list;
    list.request.inputFiles = work.floorPages;
    list.request.resolveLinks = true;
    // A separate file in the same folder, so neither merge overwrites the other's output.
    list.request.outputPath = work.job.request.outputPath + ".list.html";
    std::vector<double> listWall, followWall, ratio;
    for (int pair = 0; pair < pairs; ++pair) {
      const Cost listed = CostOf([&] {
        if (!kestrane::RunMergeJob(list).written) std::abort();
      });
      const Cost followed = CostOf([&] {
        if (!kestrane::RunMergeJob(work.job).written) std::abort();
      });
      listWall.push_back(listed.wall);
      followWall.push_back(followed.wall);
      // The ratio is taken within each pair and its median printed, so it can differ from the
      // quotient of the two printed times. Lists of 1, 2 and 3 s against 1.1, 2.0 and 3.3 s have
      // equal medians, yet the ratio is 1.10x.
      ratio.push_back(followed.wall / listed.wall);
    }
    std::printf("%-32s %6zu %9.1f %9.1f %5.2fx\n", work.name.c_str(), work.floorPages.size(), Median(listWall) * 1e3,
                Median(followWall) * 1e3, Median(ratio));
  }
  // The cleanup in main covers only the plain folder names, so the chained manual and its outputs
  // are deleted here.
  fs::remove_all(FolderOf(5000) + "-chained");
}

}  // namespace

// `--peak-of KIND PAGES PARENT`: one run on the corpus the parent wrote; prints the kilobytes it added.
int PeakOf(const std::string& kind, std::size_t pages, const std::string& folder) {
  // Rebuilds the path list from the file names instead of generating the manual, which would raise
  // the memory peak before the measured run. The names must match what WriteManual produces: the
  // first is /chapter0001.html.
  Corpus corpus;
  corpus.folder = folder;
  corpus.manual.contentsPath = folder + "/index.html";
  for (std::size_t i = 0; i < pages; ++i) {
    char name[48];
    std::snprintf(name, sizeof name, "/chapter%04zu.html", i + 1);
    corpus.manual.pagePaths.push_back(folder + name);
  }
  // Read after the paths are built, so they aren't charged to the run.
  const long before = ResidentKb();
  RunKind(kind, corpus);
  // PeakMegabytes reads the first number on this output, so nothing may be printed before it. A
  // start of 6144 and a peak of 47104 print 40960, which the parent turns into 40 MB.
  std::printf("%ld\n", HighWaterKb() - before);
  return 0;
}

int main(int argc, char** argv) {
  // Checked first, so that the child does its one run and never starts the benchmarks itself.
  if (argc == 5 && std::string(argv[1]) == "--peak-of") return PeakOf(argv[2], std::stoul(argv[3]), argv[4]);
  // `--write-manual FOLDER PAGES`: the synthetic manual the benchmarks merge, for profiling a merge by hand.
  if (argc == 4 && std::string(argv[1]) == "--write-manual") {
    fs::create_directories(argv[2]);
    const kestrane::testing::Manual manual =
        kestrane::testing::WriteManual(argv[2], {std::stoul(argv[3]), kPageBytes, 2026});
    std::printf("%s\n", manual.contentsPath.c_str());
    return 0;
  }
  // `--floor-pairs N` and `--follow-pairs N` (0 leaves that comparison out), `--floor-only TEXT` (the works whose
  // name holds it); the rest goes to Google Benchmark.
  int floorPairs = 7, followPairs = 7;
  std::string floorOnly;
  for (int i = 1; i + 1 < argc;) {
    const std::string option = argv[i];
    if (option != "--floor-pairs" && option != "--follow-pairs" && option != "--floor-only") {
      ++i;
      continue;
    }
    if (option == "--floor-only")
      floorOnly = argv[i + 1];
    else
      (option == "--floor-pairs" ? floorPairs : followPairs) = std::atoi(argv[i + 1]);
    // Closes the gap left by the option and its value, moving the null pointer that ends argv as
    // well. `i` stays where it is because the next argument now stands there.
    for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
    argc -= 2;
  }
  benchmark::Initialize(&argc, argv);
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  // A filter can leave a kind out; `count` tests for that without creating an empty entry, as
  // indexing would.
  if (figures.count("toc") && figures.count("files") && figures.count("floor")) PrintSummary();
  if (floorPairs > 0) PrintFloorComparison(floorPairs, floorOnly);
  if (followPairs > 0) PrintFollowComparison(followPairs);
  benchmark::Shutdown();
  // Comes after both comparisons, which still read and write in these folders. A size that was
  // never generated is no problem, since remove_all accepts a path that doesn't exist.
  for (std::size_t pages : kSizes) fs::remove_all(FolderOf(pages));
  return 0;
}
