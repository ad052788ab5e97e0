#pragma once

/// The one place text changes charset through the system's converter (the C library's iconv), so that another
/// platform can put its own conversion here.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestrane::html {

/// Appends to `out` the text of `input` converted from charset `from` to charset `to` (the converter's names),
/// whole characters only, ending in the target's initial shift state. Returns how many bytes of `input` it took:
/// all of them, or as far as the first character that `to` cannot hold or the first bytes that `from` does not
/// allow (a sequence cut off at the end among them). nullopt when the converter knows no such conversion.
std::optional<std::size_t> ConvertCharset(std::string_view input, const char* from, const char* to, std::string& out);

}  // namespace kestrane::html
