#pragma once

/// The resolving merge's plan, fixed before any page is loaded: which files are pages, in what order, under which
/// prefix, and where the merged file goes.

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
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
  /// The page at `path` (absolute, normal), under any spelling, or kNoPage.
  std::size_t PageAt(const std::string& path) const;

  const std::vector<std::string>& pages() const { return pages_; }
  const std::string& prefix(std::size_t page) const { return prefixes_[page]; }
  const std::string& outputFolder() const { return outputFolder_; }
  FileKinds& files() const { return files_; }

 private:
  std::string outputFolder_;
  std::vector<std::string> pages_;
  std::vector<std::string> prefixes_;
  std::unordered_map<std::string, std::size_t> byPath_;
  std::unordered_map<std::string, std::size_t> byCanonicalPath_;
  mutable FileKinds files_;
};

/// The page a link to `folder` opens: its index.html.
std::string FolderIndex(std::string_view folder);

/// The prefixed form of a page's id: prefix + "--" + id. Prefixes hold no "--", so no two pages can give the same
/// one, and none equals a page's own anchor (the bare prefix).
std::string MergedId(const std::string& prefix, std::string_view id);

/// Which name each page's ids (element ids, anchor and map names) take in the merged file, decided over every
/// merged page at once, so that a page's own `#id` rules and scripts still find theirs: an id only one page uses
/// keeps its text; one that several pages use takes its page's prefix (MergedId) on each, as does one that equals a
/// page's anchor or starts like a prefixed id ("index--x"). Ids are compared without ASCII case, as CSS compares
/// them in quirks mode. An id a page does not have takes the prefix as well, for the anchor it lands on.
class MergedIds final {
 public:
  /// `pageIds[page]`: what page `page` uses as ids, in any order, repeats allowed.
  MergedIds(const ResolvePlan& plan, const std::vector<std::vector<std::string>>& pageIds);
  std::string Name(std::size_t page, std::string_view id) const;
  /// True when page `page`'s id `id` keeps its text: Name gives it back as it is.
  bool KeepsText(std::size_t page, std::string_view id) const;

 private:
  static constexpr std::size_t kShared = static_cast<std::size_t>(-1);
  const ResolvePlan& plan_;
  std::unordered_map<std::string, std::size_t> owners_;  ///< by the folded id: the one page that may keep it
};

/// A readable prefix for a page path relative to the first page's folder: letters and digits kept, every other run
/// of bytes one "-", the extension dropped ("library/os.html" gives "library-os").
std::string PrefixForPath(std::string_view relativePath);

}  // namespace kestrane
