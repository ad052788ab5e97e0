#pragma once

/// The resolving merge's plan, fixed before any page is loaded: which files are pages, in what order, under which
/// prefix, and where the merged file goes.

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/markup/link_target.h"

namespace kestrane {

/// What stands at a path, asked of the file system once per path and shared by the loader threads.
class FileKinds final {
 public:
  enum class Kind { Missing, File, Folder };
  Kind Of(const std::string& path);
  /// The path with every link on the way followed, or "" when it does not exist.
  std::string Canonical(const std::string& path);

 private:
  struct Entry {
    Kind kind = Kind::Missing;
    std::string canonical;
  };
  const Entry& Look(const std::string& path);
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::unordered_map<std::string, std::string> folders_;  ///< canonical paths of the folders met, "" when none
};

class ResolvePlan final {
 public:
  explicit ResolvePlan(std::string outputFolder) : outputFolder_(std::move(outputFolder)) {}

  /// Adds the page at `path` (absolute, normal) unless it is one already, under any spelling; returns its index.
  std::size_t AddPage(const std::string& path);
  /// Gives every page its prefix, made from its path relative to the first page's folder. Called once all pages
  /// are added.
  void AssignPrefixes();

  static constexpr std::size_t kNoPage = static_cast<std::size_t>(-1);
  /// The page a link's file is, or kNoPage. A link to a folder is its index.html when that is a page.
  std::size_t PageOf(const LinkTarget& target) const;

  const std::vector<std::string>& pages() const { return pages_; }
  const std::string& prefix(std::size_t page) const { return prefixes_[page]; }
  const std::string& outputFolder() const { return outputFolder_; }
  FileKinds& files() const { return files_; }

 private:
  std::size_t Find(const std::string& path) const;
  std::string outputFolder_;
  std::vector<std::string> pages_;
  std::vector<std::string> prefixes_;
  std::unordered_map<std::string, std::size_t> byPath_;
  std::unordered_map<std::string, std::size_t> byCanonicalPath_;
  mutable FileKinds files_;
};

/// The id a page's element id (or anchor name) takes in the merged file: prefix + "--" + id. Prefixes hold no "--",
/// so no two pages can give the same id, and none equals a page's own anchor (the bare prefix).
std::string MergedId(const std::string& prefix, std::string_view id);

/// A readable prefix for a page path relative to the first page's folder: letters and digits kept, every other run
/// of bytes one "-", the extension dropped ("library/os.html" gives "library-os").
std::string PrefixForPath(std::string_view relativePath);

}  // namespace kestrane
