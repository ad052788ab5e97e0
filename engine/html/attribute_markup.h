#pragma once

/// Writes an attribute's value as the serializer does: bare where HTML allows it, otherwise quoted with "&", '"'
/// and no-break spaces escaped.

#include <string>
#include <string_view>

namespace kestrane::html {

/// Appends `value` (UTF-8) as the serializer writes it after "name=".
void AppendAttributeValue(std::string_view value, std::string& sink);

}  // namespace kestrane::html
