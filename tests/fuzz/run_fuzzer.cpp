// libFuzzer target: whole merge runs, in every mode and option set, over a small manual the input describes.

#include <cstddef>
#include <cstdint>

#include "tests/fuzz/manual_runs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kestrane::fuzz::RunManualMerges(data, size);
  return 0;
}
