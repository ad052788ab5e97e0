/*
 * Works out which files are one and the same page, gives each page a prefix, and decides which ids
 * keep their text in the merged file. File system answers are kept per path, and canonical paths
 * let a page be recognised under another spelling. Pages are added first, then prefixes assigned,
 * and only then can MergedIds be built, since it reads every page's prefix. The lock covers the
 * file system answers alone; the page lists have none.
 */
#include "engine/job/resolve_plan.h"

#include <filesystem>
#include <unordered_set>

#include "engine/markup/ascii_case.h"

#include "engine/platform/paths.h"

namespace kestrane {

// The returned reference outlives the lock: the map does not move its elements as it grows, and an
// entry is not written again after the call that added it. The lock is held during the file system
// calls, so a second thread asking for the same path waits for the finished entry.
const FileKinds::Entry& FileKinds::Look(const std::string& path) {
  namespace fs = std::filesystem;
  std::lock_guard<std::mutex> lock(mutex_);
  auto [at, added] = entries_.try_emplace(path);
  if (!added) return at->second;
  Entry& entry = at->second;
  std::error_code error;
  // Most paths are no link themselves and lie in a folder met before: one look at the path itself then gives both
  // its kind and, from the folder's, its canonical path. Resolving every folder on the way for each page would cost
  // a system call per folder per page.
  const fs::path name(path);
  const fs::path last = name.filename();
  const fs::file_status own = fs::symlink_status(name, error);
  // A link, or a path ending in "/", "." or "..", goes the long way below: its last name joined to
  // the folder's canonical path would not be its canonical path.
  if (!error && fs::exists(own) && !fs::is_symlink(own) && name.is_absolute() && !last.empty() && last != "." &&
      last != "..") {
    entry.kind = fs::is_directory(own) ? Kind::Folder : Kind::File;
    auto [folder, first] = folders_.try_emplace(name.parent_path().string());
    if (first) {
      const fs::path canonical = fs::canonical(name.parent_path(), error);
      if (!error) folder->second = canonical.string();
    }
    if (!folder->second.empty()) {
      entry.canonical = (fs::path(folder->second) / last).string();
      return entry;
    }
  }
  error.clear();
  // This look follows links, so a link whose target is gone stays Missing.
  const fs::file_status status = fs::status(path, error);
  if (!error && fs::is_directory(status))
    entry.kind = Kind::Folder;
  else if (!error && fs::exists(status))
    entry.kind = Kind::File;
  if (entry.kind != Kind::Missing) {
    const fs::path canonical = fs::canonical(path, error);
    if (!error) entry.canonical = canonical.string();
  }
  return entry;
}

FileKinds::Kind FileKinds::Of(const std::string& path) { return Look(path).kind; }

std::string FileKinds::Canonical(const std::string& path) { return Look(path).canonical; }

std::size_t ResolvePlan::AddPage(const std::string& path) {
  if (const std::size_t known = PageAt(path); known != kNoPage) return known;
  const std::size_t index = pages_.size();
  pages_.push_back(path);
  byPath_.emplace(path, index);
  if (std::string canonical = files_.Canonical(path); !canonical.empty()) byCanonicalPath_.emplace(canonical, index);
  return index;
}

// The exact spelling is tried first, which spares a look at the file system. A page with no
// canonical path can be found by its spelling alone.
std::size_t ResolvePlan::PageAt(const std::string& path) const {
  if (auto at = byPath_.find(path); at != byPath_.end()) return at->second;
  if (byCanonicalPath_.empty()) return kNoPage;
  const std::string canonical = files_.Canonical(path);
  if (canonical.empty()) return kNoPage;
  auto at = byCanonicalPath_.find(canonical);
  return at == byCanonicalPath_.end() ? kNoPage : at->second;
}

std::size_t ResolvePlan::PageOf(const LinkTarget& target) const {
  if (target.kind != LinkTarget::Kind::File) return kNoPage;
  const std::size_t page = PageAt(target.file);
  if (page != kNoPage || files_.Of(target.file) != FileKinds::Kind::Folder) return page;
  return PageAt(FolderIndex(target.file));
}

void ResolvePlan::AssignPrefixes() {
  prefixes_.clear();
  if (pages_.empty()) return;
  const std::filesystem::path base = std::filesystem::path(pages_.front()).parent_path();
  std::unordered_map<std::string, int> taken;
  for (const std::string& page : pages_) {
    std::string prefix = PrefixForPath(std::filesystem::path(page).lexically_relative(base).generic_string());
    // Two paths can fold to one prefix ("a b.html", "a-b.html"): the later one is numbered.
    if (int& uses = taken[prefix]; uses++ > 0) {
      std::string numbered;
      // After "a b.html", the page "a-b.html" finds "a-b" used once and becomes "a-b-2". Numbers
      // already taken are passed over, and the new name is entered as well, so a later
      // "a-b-2.html" becomes "a-b-2-2".
      do numbered = prefix + "-" + std::to_string(uses++);
      while (taken.contains(numbered));
      taken[numbered] = 1;
      prefix = std::move(numbered);
    }
    prefixes_.push_back(std::move(prefix));
  }
}

std::string FolderIndex(std::string_view folder) { return JoinPath(folder, "index.html"); }

std::string MergedId(const std::string& prefix, std::string_view id) {
  std::string merged;
  merged.reserve(prefix.size() + 2 + id.size());
  merged += prefix;
  merged += "--";
  merged += id;
  return merged;
}

MergedIds::MergedIds(const ResolvePlan& plan, const std::vector<std::vector<std::string>>& pageIds) : plan_(plan) {
  std::unordered_set<std::string> prefixes;
  for (std::size_t page = 0; page < plan.pages().size(); ++page) prefixes.insert(LowerAscii(plan.prefix(page)));
  for (std::size_t page = 0; page < pageIds.size(); ++page) {
    for (const std::string& id : pageIds[page]) {
      std::string folded = LowerAscii(id);
      // A name the merge gives: a page's anchor, or a prefixed id, whose prefix ends at its first "--".
      const std::size_t dashes = folded.find("--");
      const bool madeByMerge = prefixes.contains(dashes == std::string::npos ? folded : folded.substr(0, dashes));
      // kShared equals no page's index, so no page keeps such an id, and once set it stays. "Top"
      // on page 0 and "top" on page 1 fold to one key, and both take their prefix.
      auto [at, added] = owners_.try_emplace(std::move(folded), madeByMerge ? kShared : page);
      if (!added && at->second != page) at->second = kShared;
    }
  }
}

bool MergedIds::KeepsText(std::size_t page, std::string_view id) const {
  const auto at = owners_.find(LowerAscii(id));
  return at != owners_.end() && at->second == page;
}

std::string MergedIds::Name(std::size_t page, std::string_view id) const {
  return KeepsText(page, id) ? std::string(id) : MergedId(plan_.prefix(page), id);
}

std::string PrefixForPath(std::string_view relativePath) {
  std::string_view path = relativePath;
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // Where the path has a slash, only a dot past the first character of the last name starts an
  // extension: "v1.2/intro" is not cut and gives "v1-2-intro".
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash + 1)) path = path.substr(0, dot);
  std::string prefix;
  for (const char c : path) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // A dash is added only after a kept character, so "a - b" gives "a-b" and no prefix holds
    // "--". MergedIds needs this to tell where a prefix ends.
    if (keep)
      prefix += c;
    else if (!prefix.empty() && prefix.back() != '-')
      prefix += '-';
  }
  while (!prefix.empty() && prefix.back() == '-') prefix.pop_back();
  if (prefix.empty()) prefix = "page";
  // An id that starts with a digit needs escaping in CSS; a letter first keeps it plain.
  if (prefix.front() >= '0' && prefix.front() <= '9') prefix.insert(0, "p");
  return prefix;
}

}  // namespace kestrane
