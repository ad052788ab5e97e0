// Every input a fuzz target once failed on stays a test: tests/data/fuzz/page and tests/data/fuzz/contents.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_pipelines.h"

namespace kestrane::fuzz {
namespace {

namespace fs = std::filesystem;

// Takes only regular files directly in the folder, without descending into subfolders; a missing
// folder makes directory_iterator throw, which fails the test.
std::vector<fs::path> Inputs(const char* kind) {
  std::vector<fs::path> inputs;
  for (const auto& entry : fs::directory_iterator(fs::path(KESTRANE_SOURCE_DIR) / "tests/data/fuzz" / kind))
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  // Directory order is unspecified, so sorting keeps the replay order the same from run to run.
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

}  // namespace
}  // namespace kestrane::fuzz
