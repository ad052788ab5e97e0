#pragma once

/// Whether two paths lead to one file, however they are spelled.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrane {

/// What tells a file apart however it is reached: its device and inode, where the system has them.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

/// True when both paths, made absolute and normal, are the same text, or both exist and are one file (a hard or
/// symbolic link, another spelling of a folder on the way).
bool IsSameFile(const std::string& a, const std::string& b);

/// The first of `files` that is the same file as `path`, or null.
const std::string* FindSameFile(const std::string& path, const std::vector<std::string>& files);

/// The same, where `identities[i]`, when set, is that of `files[i]` as it was read: when `path` exists, such a file
/// is told by its identity, without looking at it again.
const std::string* FindSameFile(const std::string& path, const std::vector<std::string>& files,
                                const std::vector<std::optional<FileIdentity>>& identities);

/// True when `path` is the same file as one of `files`.
bool IsAmongFiles(const std::string& path, const std::vector<std::string>& files);

}  // namespace kestrane
