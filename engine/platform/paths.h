#pragma once

/// Paths as the merge joins and splits them: plain text around one separator character.

#include <string>
#include <string_view>

namespace kestrane {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
/// Whether a lone leading separator names the root folder, as "/" does; a root there carries its drive.
inline constexpr bool kLoneSeparatorIsRoot = false;
#else
inline constexpr char kPathSeparator = '/';
inline constexpr bool kLoneSeparatorIsRoot = true;
#endif

/// The text before the last separator; "" when there is none.
std::string FolderOf(std::string_view path);
/// Whether `path` lies in `folder` or below it (both absolute, dot segments removed; spelled as they are).
bool IsInsideFolder(std::string_view path, std::string_view folder);

/// The path made absolute from the current folder, with its dot segments removed; as given when the current folder
/// cannot be had.
std::string AbsoluteNormal(const std::string& path);

/// The text after the last separator; the whole path when there is none.
std::string FileNameOf(std::string_view path);

/// One left-to-right pass turning each pair of separators into one: three in a row become two, four become two.
std::string CollapseSeparatorPairs(std::string_view path);

/// folder + separator + name, then CollapseSeparatorPairs.
std::string JoinPath(std::string_view folder, std::string_view name);

}  // namespace kestrane
