#pragma once

/// What the fuzz targets run on their input, shared with the test that replays the inputs they once failed on.

#include <cstddef>
#include <cstdint>

namespace kestrane::fuzz {

/// A page's bytes through the whole way to merged text: decoding, depth estimate, parse, serializer, the page's
/// parts, the clean-up of a merged page, the head's blocks, and the merged text parsed back. Traps on a broken
/// promise: an estimate deeper than the tree, a script block that ends early, a body that parses back to another.
void RunPagePipeline(const std::uint8_t* data, std::size_t size);

/// The contents mode's passes over the chunked merged text against the same passes over one string, and the
/// streaming clean-ups against the whole-text ones. The input gives the text, the chunk size and the passes.
/// Traps when they differ.
void RunContentsPasses(const std::uint8_t* data, std::size_t size);

}  // namespace kestrane::fuzz
