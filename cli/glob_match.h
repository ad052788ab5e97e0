#pragma once

/// Matches a path against a shell pattern, as --include and --exclude do: `*`, `?` and `[...]` within one folder
/// name, `**` across folders.

#include <string_view>

namespace kestrane::cli {

/// Whether `path` ('/'-separated) matches `pattern`: `*` any run of characters but '/', `?` one character but '/',
/// `[abc]`, `[a-z]`, `[!a-z]` (or `[^a-z]`) one character but '/' of (not of) the set, `**` any run of characters
/// including '/', and `**/` any number of whole folders, none too; `\` takes the next character as it is.
bool GlobMatch(std::string_view pattern, std::string_view path);

}  // namespace kestrane::cli
