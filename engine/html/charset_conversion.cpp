#include "engine/html/internal/charset_conversion.h"

#ifndef _WIN32
#include <iconv.h>

#include <cerrno>
#include <mutex>
#endif

namespace kestrane::html {

#ifdef _WIN32

// No converter here yet: every charset but UTF-8 and Windows-1252 counts as one that cannot be decoded.
std::optional<std::size_t> ConvertCharset(std::string_view, const char*, const char*, std::string&) {
  return std::nullopt;
}

#else

namespace {

// Opening and closing a converter load and unload the C library's conversion modules. The library locks that
// itself, but out of sight of the thread checkers, which then see the modules' memory change hands between loader
// threads without order; one lock of ours orders it for them too, at little cost beside a page's conversion.
std::mutex& ConverterLock() {
  static std::mutex lock;
  return lock;
}

iconv_t OpenConverter(const char* to, const char* from) {
  const std::lock_guard<std::mutex> held(ConverterLock());
  return iconv_open(to, from);
}

void CloseConverter(iconv_t converter) {
  const std::lock_guard<std::mutex> held(ConverterLock());
  iconv_close(converter);
}

}  // namespace

std::optional<std::size_t> ConvertCharset(std::string_view input, const char* from, const char* to, std::string& out) {
  iconv_t converter = OpenConverter(to, from);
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
  CloseConverter(converter);
  return input.size() - inLeft;
}

#endif

}  // namespace kestrane::html
