// Every input a fuzz target once failed on stays a test: tests/data/fuzz/page, tests/data/fuzz/contents and
// tests/data/fuzz/run, with the manuals that seed the runs' target (run-seeds) and those that read a secret from
// outside the manual's folder (run-outside).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_pipelines.h"
#include "tests/fuzz/manual_runs.h"

namespace kestrane::fuzz {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> Inputs(const char* kind) {
  std::vector<fs::path> inputs;
  const fs::path folder = fs::path(KESTRANE_SOURCE_DIR) / "tests/data/fuzz" / kind;
  if (!fs::is_directory(folder)) return inputs;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

std::string Bytes(const fs::path& path) {
  // Binary mode keeps line-ending bytes as stored; a file that fails to open reads as an empty
  // string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FuzzReplayTest, PagesTheFuzzerFoundFaultsIn) {
  const std::vector<fs::path> inputs = Inputs("page");
  // Without this, an empty folder would pass with nothing replayed.
  ASSERT_FALSE(inputs.empty());
  for (const fs::path& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    const std::string bytes = Bytes(input);
    // Returning is the pass: a broken promise traps and ends the whole test process.
    RunPagePipeline(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
}

TEST(FuzzReplayTest, PassesTheFuzzerFoundFaultsIn) {
  const std::vector<fs::path> inputs = Inputs("contents");
  ASSERT_FALSE(inputs.empty());
  for (const fs::path& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    const std::string bytes = Bytes(input);
    // The file's first byte sets the chunk size: 65 gives 1 + 65 % 64 = 2 bytes.
    RunContentsPasses(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
}

// A failed promise aborts the run with its message on stderr: the test dies with it.
void ReplayRuns(const char* kind) {
  const std::vector<fs::path> inputs = Inputs(kind);
  ASSERT_FALSE(inputs.empty());
  for (const fs::path& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    // A trace does not outlive an abort: name the input first.
    std::fprintf(stderr, "replaying %s\n", input.string().c_str());
    const std::string bytes = Bytes(input);
    RunManualMerges(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
}

TEST(FuzzReplayTest, ManualsThatSeedTheRuns) { ReplayRuns("run-seeds"); }

// One image reached under two names (a symbolic link lk.png and sub/j.gif) took its media type from the name the
// loader threads met first: the merged file changed from run to run.
TEST(FuzzReplayTest, RunsTheFuzzerFoundFaultsIn) { ReplayRuns("run"); }

// Pages, sheets and symbolic links that lead to a secret beside the manual's folder: nothing of it may reach the
// merged file or its CSS file.
TEST(FuzzReplayTest, RunsThatReadOutsideTheManual) { ReplayRuns("run-outside"); }

}  // namespace
}  // namespace kestrane::fuzz
