/*
 * Compares two paths as normalized text first, and asks the file system only when the texts
 * differ.
 */
#include "engine/same_file.h"

#include <algorithm>
#include <filesystem>

namespace kestrane {

namespace fs = std::filesystem;

bool IsSameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code error;
  const fs::path absoluteA = fs::absolute(a, error).lexically_normal();
  if (error) return false;
  const fs::path absoluteB = fs::absolute(b, error).lexically_normal();
  if (error) return false;
  // "out/../a.html" and "a.html" match here, even when neither file exists yet.
  if (absoluteA == absoluteB) return true;
  const bool same = fs::equivalent(absoluteA, absoluteB, error);
  // A failed lookup, as when neither file exists, counts as different.
  return same && !error;
}

bool IsAmongFiles(const std::string& path, const std::vector<std::string>& files) {
  return std::any_of(files.begin(), files.end(), [&](const std::string& file) { return IsSameFile(path, file); });
}

}  // namespace kestrane
