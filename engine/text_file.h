#pragma once

/// Reading input files as text and replacing output files without ever leaving a half-written one.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrane {

/// Reads a regular file as lines: a CR LF pair or a lone LF ends a line (a lone CR stays), and every line is followed
/// by "\n", the last one too; an empty file gives "". A UTF-16 file with a byte-order mark is turned into UTF-8
/// first, since its line ends are two bytes wide. Folders, devices and pipes count as files that cannot be opened,
/// so a read never blocks. nullopt when the file cannot be opened or read.
std::optional<std::string> ReadTextFile(const std::string& path);

/// Writes `text` to a temporary file beside `path` and renames it over `path`, keeping an existing file's permission
/// bits. A read-only or non-regular existing file is left alone. "\n" is written as the platform's line end. Returns
/// false, with nothing changed at `path`, when any step fails.
bool WriteFileReplacing(const std::string& path, std::string_view text);

/// The same for a text given in pieces, written one after the other.
bool WriteFileReplacing(const std::string& path, std::span<const std::string_view> pieces);

}  // namespace kestrane
