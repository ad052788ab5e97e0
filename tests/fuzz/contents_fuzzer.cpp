// libFuzzer target: the contents mode's passes over chunked text against the plain passes.

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_pipelines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A pass costs about what the text it reads costs, whatever the names: an input that takes a second (under the
  // sanitizers) has found a pass that costs far more, and is a finding like a wrong result.
  const auto start = std::chrono::steady_clock::now();
  kestrane::fuzz::RunContentsPasses(data, size);
  if (std::chrono::steady_clock::now() - start > std::chrono::seconds(1)) __builtin_trap();
  return 0;
}
