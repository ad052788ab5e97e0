#pragma once

/// Runs gumbo so that a failed assertion inside it ends the parse instead of the program.

#include <gumbo.h>

#include <cstddef>

namespace kestrane::html {

/// gumbo_parse_with_options, but when gumbo 0.10.1 fails one of its assertions (it does on a few rare
/// combinations of tables and foreign content) the parse is abandoned and null comes back. The tree gumbo built so
/// far lives in the caller's allocator, which must drop it.
GumboOutput* GuardedParse(const GumboOptions& options, const char* text, std::size_t length) noexcept;

/// Abandons the parse in progress on the calling thread, whose GuardedParse then returns null: for its allocator,
/// when there is no memory to give, since gumbo cannot go on without it. Outside a parse it ends the process.
[[noreturn]] void AbandonParse() noexcept;

}  // namespace kestrane::html
