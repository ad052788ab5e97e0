#pragma once

/// The files of the style sheets that pages link, read on the loader threads, each path once a run, for the harvest
/// to take in page order.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/load/text_file.h"

namespace kestrane {

/// True when the file at `path` is a style sheet's: its name ends in ".css", in any case.
bool IsStyleSheetFile(std::string_view path);

/// The file a link names: its href up to a "?" or "#".
std::string_view FilePartOfHref(std::string_view href);

/// The file a linked sheet's href names from the page's folder: the href up to a "?" or "#" joined to the folder as
/// written, or for a file: URL the local file it names.
std::string SheetPathOfHref(const std::string& pageFolder, std::string_view href);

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
