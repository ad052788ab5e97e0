#pragma once

/// The files of the style sheets that pages link, read on the loader threads, each path once a run, for the harvest
/// to take in page order.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/load/text_file.h"

namespace kestrane {

/// One linked sheet's file: its text, or why it could not be read.
struct SheetFile {
  std::string path;
  std::optional<std::string> text;
  ReadFailure failure;
};

/// The sheet files read so far in a run; any thread may ask.
class SheetFiles final {
 public:
  /// The file at `path`, read the first time it is asked for.
  std::shared_ptr<const SheetFile> Read(const std::string& path);

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const SheetFile>> files_;
};

}  // namespace kestrane
