/*
 * Decides whether paths name one file, first by their absolute normal text, then by asking the
 * system about the files themselves. The shorter FindSameFile and IsAmongFiles both end in the
 * overload with identities, which compares file by file through IsSameFile on Windows and
 * elsewhere looks up the sought path once for the whole list.
 */
#include "engine/platform/same_file.h"

#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace kestrane {

namespace fs = std::filesystem;

namespace {

// On failure the result is empty, so callers check `error` before comparing; two failures would
// otherwise look equal.
fs::path AbsoluteNormal(const std::string& path, std::error_code& error) {
  return fs::absolute(path, error).lexically_normal();
}

}  // namespace

bool IsSameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code error;
  const fs::path absoluteA = AbsoluteNormal(a, error);
  if (error) return false;
  const fs::path absoluteB = AbsoluteNormal(b, error);
  if (error) return false;
  // Equal text settles it before the disk is asked, so two spellings of a file not yet written
  // still match.
  if (absoluteA == absoluteB) return true;
  const bool same = fs::equivalent(absoluteA, absoluteB, error);
  return same && !error;
}

const std::string* FindSameFile(const std::string& path, const std::vector<std::string>& files) {
  // With no identities, each file is compared by text and stat.
  return FindSameFile(path, files, {});
}

const std::string* FindSameFile(const std::string& path, const std::vector<std::string>& files,
                                const std::vector<std::optional<FileIdentity>>& identities) {
  if (path.empty()) return nullptr;
#ifdef _WIN32
  (void)identities;
  for (const std::string& file : files)
    if (IsSameFile(path, file)) return &file;
  return nullptr;
#else
  // The path is looked at once; each file is its identity when known, else one comparison of text and, when the
  // path exists, one stat.
  std::error_code error;
  const fs::path absolute = AbsoluteNormal(path, error);
  if (error) return nullptr;
  struct stat target {};
  // When the path does not exist, `target` holds nothing to compare, so identities are passed over
  // and text alone decides.
  const bool exists = ::stat(absolute.c_str(), &target) == 0;
  const FileIdentity identity{static_cast<std::uint64_t>(target.st_dev), static_cast<std::uint64_t>(target.st_ino)};
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& file = files[i];
    if (exists && i < identities.size() && identities[i]) {
      if (*identities[i] == identity) return &file;
      // A known identity that differs is final, even if the spelling is the same.
      continue;
    }
    if (file.empty()) continue;
    const fs::path other = AbsoluteNormal(file, error);
    if (error) continue;
    if (other == absolute) return &file;
    struct stat info {};
    if (exists && ::stat(other.c_str(), &info) == 0 && info.st_dev == target.st_dev && info.st_ino == target.st_ino)
      return &file;
  }
  return nullptr;
#endif
}

bool IsAmongFiles(const std::string& path, const std::vector<std::string>& files) {
  return FindSameFile(path, files) != nullptr;
}

}  // namespace kestrane
