// libFuzzer target: a page's bytes through decoding, depth estimate, parse, serializer and clean-up.

#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_pipelines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kestrane::fuzz::RunPagePipeline(data, size);
  return 0;
}
