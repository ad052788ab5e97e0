// libFuzzer target: the contents mode's passes over chunked text against the plain passes.

#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_pipelines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kestrane::fuzz::RunContentsPasses(data, size);
  return 0;
}
