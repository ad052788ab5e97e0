// Merge speed and memory on synthetic manuals, against the cost of reading and parsing the same pages on one core.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/manual_generator.h"
#include "engine/html/document.h"
#include "engine/multi_file_merge.h"
#include "engine/text_file.h"
#include "engine/toc_merge.h"

namespace {

namespace fs = std::filesystem;
using kestrane::bench::Manual;

constexpr std::size_t kPageBytes = 12 * 1024;
const std::size_t kSizes[] = {100, 1000, 5000};

struct Corpus {
  std::string folder;
  Manual manual;
};

std::string FolderOf(std::size_t pages) {
  return (fs::temp_directory_path() / ("kestrane-bench-" + std::to_string(getpid()) + "-" + std::to_string(pages))).string();
}

const Corpus& CorpusOf(std::size_t pages) {
  static std::map<std::size_t, Corpus> corpora;
  auto found = corpora.find(pages);
  if (found != corpora.end()) return found->second;
  Corpus corpus;
  corpus.folder = FolderOf(pages);
  fs::remove_all(corpus.folder);
  fs::create_directories(corpus.folder + "/out");
  corpus.manual = kestrane::bench::WriteManual(corpus.folder, {pages, kPageBytes, 2026});
  return corpora.emplace(pages, std::move(corpus)).first->second;
}

void ParseFloor(const Corpus& corpus) {
  auto parse = [](const std::string& path) {
    std::optional<std::string> text = kestrane::ReadTextFile(path);
    kestrane::html::ParseResult parsed = kestrane::html::ParseHtmlText(text ? *text : std::string());
    benchmark::DoNotOptimize(parsed.document.has_value());
  };
  parse(corpus.manual.contentsPath);
  for (const std::string& path : corpus.manual.pagePaths) parse(path);
}

std::string OutputOf(const Corpus& corpus) { return corpus.folder + "/out/merged.html"; }

void MergeToc(const Corpus& corpus) {
  kestrane::MergeJob job;
  job.request.mode = kestrane::MergeMode::TableOfContents;
  job.request.contentsPath = corpus.manual.contentsPath;
  job.request.outputPath = OutputOf(corpus);
  if (!kestrane::MergeFromToc(job).written) std::abort();
}

void MergeFiles(const Corpus& corpus) {
  kestrane::MergeJob job;
  job.request.inputFiles = corpus.manual.pagePaths;
  job.request.outputPath = OutputOf(corpus);
  if (!kestrane::MergeFileList(job).written) std::abort();
}

long ResidentKb() {
  long size = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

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
  const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --peak-of " + kind + " " +
                              std::to_string(pages) + " " + FolderOf(pages);
  FILE* child = popen(command.c_str(), "r");
  if (child == nullptr) return -1;
  long grownKb = -1024;
  if (std::fscanf(child, "%ld", &grownKb) != 1) grownKb = -1024;
  pclose(child);
  return static_cast<double>(grownKb) / 1024.0;
}

struct Figures {
  double seconds = 0;
  double peakMb = 0;
};
std::map<std::string, std::map<std::size_t, Figures>> figures;

void RunKind(const std::string& kind, const Corpus& corpus) {
  if (kind == "floor") ParseFloor(corpus);
  if (kind == "toc") MergeToc(corpus);
  if (kind == "files") MergeFiles(corpus);
}

void Measure(benchmark::State& state, const char* name, void (*run)(const Corpus&)) {
  const std::size_t pages = static_cast<std::size_t>(state.range(0));
  const Corpus& corpus = CorpusOf(pages);
  for (auto _ : state) run(corpus);
  const double inputMb = static_cast<double>(corpus.manual.bytes) / 1e6;
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["MB/s"] = benchmark::Counter(inputMb, benchmark::Counter::kIsIterationInvariantRate);
  Figures& f = figures[name][pages];
  if (f.peakMb == 0) f.peakMb = PeakMegabytes(name, pages);
  state.counters["peak_MB"] = f.peakMb;
}

void BM_ParseFloor(benchmark::State& state) { Measure(state, "floor", ParseFloor); }
void BM_MergeToc(benchmark::State& state) { Measure(state, "toc", MergeToc); }
void BM_MergeFiles(benchmark::State& state) { Measure(state, "files", MergeFiles); }

void Sizes(benchmark::internal::Benchmark* b) {
  for (std::size_t pages : kSizes) b->Arg(static_cast<long>(pages));
  // The best of five: on a shared machine the other runs measure the neighbours as much as the merge.
  b->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();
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
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "min") continue;
      const std::string name = run.benchmark_name();
      const std::string kind = name.find("Floor") != std::string::npos ? "floor"
                               : name.find("Toc") != std::string::npos ? "toc" : "files";
      const std::size_t pages = std::stoul(name.substr(name.find('/') + 1));
      figures[kind][pages].seconds = run.GetAdjustedRealTime() / 1e3;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

void PrintSummary() {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::printf("\nSummary (%u cores, chapters of %zu KB; targets: 1,000 pages within the one-core parse floor, "
              "5,000 pages within 5.5x of 1,000, peak under 3x the merged file plus one parsed page a core)\n",
              cores, kPageBytes / 1024);
  std::printf("%-6s %6s %9s %9s %7s %9s %7s %8s %9s %9s\n", "mode", "pages", "time ms", "floor ms", "ratio",
              "pages/s", "MB/s", "peak MB", "merged MB", "limit MB");
  for (const char* mode : {"toc", "files"}) {
    for (std::size_t pages : kSizes) {
      const Figures& f = figures[mode][pages];
      const Figures& floor = figures["floor"][pages];
      if (f.seconds == 0 || floor.seconds == 0) continue;
      const Corpus& corpus = CorpusOf(pages);
      (mode == std::string("toc") ? MergeToc : MergeFiles)(corpus);
      const double mergedMb = static_cast<double>(fs::file_size(OutputOf(corpus))) / 1e6;
      const double limitMb = 3 * mergedMb + cores * std::max(floor.peakMb, 0.0);
      std::printf("%-6s %6zu %9.1f %9.1f %7.2f %9.0f %7.1f %8.1f %9.1f %9.1f\n", mode, pages, f.seconds * 1e3,
                  floor.seconds * 1e3, f.seconds / floor.seconds, pages / f.seconds,
                  static_cast<double>(corpus.manual.bytes) / 1e6 / f.seconds, f.peakMb, mergedMb, limitMb);
    }
    if (figures[mode][5000].seconds > 0 && figures[mode][1000].seconds > 0)
      std::printf("%-6s 1,000 -> 5,000 pages: %.2fx\n", mode, figures[mode][5000].seconds / figures[mode][1000].seconds);
  }
}

}  // namespace

// `--peak-of KIND PAGES PARENT`: one run on the corpus the parent wrote; prints the kilobytes it added.
int PeakOf(const std::string& kind, std::size_t pages, const std::string& folder) {
  Corpus corpus;
  corpus.folder = folder;
  corpus.manual.contentsPath = folder + "/index.html";
  for (std::size_t i = 0; i < pages; ++i) {
    char name[48];
    std::snprintf(name, sizeof name, "/chapter%04zu.html", i + 1);
    corpus.manual.pagePaths.push_back(folder + name);
  }
  const long before = ResidentKb();
  RunKind(kind, corpus);
  std::printf("%ld\n", HighWaterKb() - before);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--peak-of") return PeakOf(argv[2], std::stoul(argv[3]), argv[4]);
  benchmark::Initialize(&argc, argv);
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  if (figures.count("toc") && figures.count("files") && figures.count("floor")) PrintSummary();
  benchmark::Shutdown();
  for (std::size_t pages : kSizes) fs::remove_all(FolderOf(pages));
  return 0;
}
