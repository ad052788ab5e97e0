/*
 * Splits and joins paths as text around kPathSeparator; only AbsoluteNormal asks the system, for
 * the current folder. JoinPath relies on CollapseSeparatorPairs to absorb a separator the folder
 * already ends with.
 */
#include "engine/platform/paths.h"

#include <filesystem>

#include "engine/markup/text_pass.h"

namespace kestrane {

std::string FolderOf(std::string_view path) {
  // A separator at index 0 gives "" as well: "/a.html" and "a.html" have the same folder here.
  std::size_t last = path.rfind(kPathSeparator);
  return last == std::string_view::npos ? std::string() : std::string(path.substr(0, last));
}

bool IsInsideFolder(std::string_view path, std::string_view folder) {
  // The separator test keeps "/doc" from holding "/docs/a"; a folder such as "/" passes by its own
  // last character.
  return !folder.empty() && path.size() > folder.size() && path.substr(0, folder.size()) == folder &&
         (folder.back() == kPathSeparator || path[folder.size()] == kPathSeparator);
}

std::string AbsoluteNormal(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return (error ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

std::string FileNameOf(std::string_view path) {
  std::size_t last = path.rfind(kPathSeparator);
  return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

std::string CollapseSeparatorPairs(std::string_view path) {
  static constexpr char kPair[] = {kPathSeparator, kPathSeparator};
  std::string result(path);
  ReplaceAll(result, std::string_view(kPair, 2), std::string_view(kPair, 1));
  return result;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string joined;
  joined.reserve(folder.size() + 1 + name.size());
  joined.append(folder);
  joined.push_back(kPathSeparator);
  joined.append(name);
  // "/" and "a" join to "//a", which becomes "/a".
  return CollapseSeparatorPairs(joined);
}

}  // namespace kestrane
