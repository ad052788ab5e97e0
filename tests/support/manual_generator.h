#pragma once

/// Writes synthetic manuals: a contents page and chapters with navigation bars, rules and style sheets, the same
/// bytes for the same seed.

#include <cstdint>
#include <string>
#include <vector>

namespace kestrane::testing {

struct ManualSpec {
  std::size_t pages = 100;
  std::size_t pageBytes = 10 * 1024;  ///< about this much text a chapter
  std::uint32_t seed = 1;
  /// Every page names the next in its head (<link rel="next">), as DocBook and Sphinx write them.
  bool nextInHead = false;
  /// The contents page links every this many chapters (the first of each run), as a contents page that lists only
  /// the top levels does; 1 links them all.
  std::size_t contentsEvery = 1;
};

struct Manual {
  std::string contentsPath;            ///< index.html
  std::vector<std::string> pagePaths;  ///< the chapters in order
  std::uint64_t bytes = 0;             ///< all files written
};

/// Writes the manual into `folder`, which must exist.
Manual WriteManual(const std::string& folder, const ManualSpec& spec);

}  // namespace kestrane::testing
