#include "engine/html/internal/charset_conversion.h"

#ifndef _WIN32
#include <iconv.h>

#include <cerrno>
#endif

namespace kestrane::html {

#ifdef _WIN32

// No converter here yet: every charset but UTF-8 and Windows-1252 counts as one that cannot be decoded.
std::optional<std::size_t> ConvertCharset(std::string_view, const char*, const char*, std::string&) {
  return std::nullopt;
}

#else

std::optional<std::size_t> ConvertCharset(std::string_view input, const char* from, const char* to, std::string& out) {
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // iconv takes a non-const input pointer but never writes through it.
  char* in = const_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  char buffer[4096];
  const auto convert = [&](char** source, std::size_t* left) {
    char* next = buffer;
    std::size_t room = sizeof buffer;
    const std::size_t done = iconv(converter, source, left, &next, &room);
    const int error = done == static_cast<std::size_t>(-1) ? errno : 0;
    out.append(buffer, static_cast<std::size_t>(next - buffer));
    return error;
  };
  while (inLeft > 0) {
    // Anything but a full buffer is a character the target cannot hold or bytes the source does not allow: the
    // rest is the caller's.
    const int error = convert(&in, &inLeft);
    if (error != 0 && error != E2BIG) break;
  }
  // A null input writes what brings the target back to its initial shift state.
  while (convert(nullptr, nullptr) == E2BIG) {
  }
  iconv_close(converter);
  return input.size() - inLeft;
}

#endif

}  // namespace kestrane::html
