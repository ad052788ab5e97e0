#pragma once

/// Whether two paths lead to one file, however they are spelled.

#include <string>
#include <vector>

namespace kestrane {

/// True when both paths, made absolute and normal, are the same text, or both exist and are one file (a hard or
/// symbolic link, another spelling of a folder on the way).
bool IsSameFile(const std::string& a, const std::string& b);

/// The first of `files` that is the same file as `path`, or null.
const std::string* FindSameFile(const std::string& path, const std::vector<std::string>& files);

/// True when `path` is the same file as one of `files`.
bool IsAmongFiles(const std::string& path, const std::vector<std::string>& files);

}  // namespace kestrane
