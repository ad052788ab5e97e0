#include "engine/markup/link_target.h"

#include <filesystem>

#include "engine/markup/ascii_case.h"

namespace kestrane {

namespace {

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (IsAsciiDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A scheme is letters, digits, "+", "-" and "." after a first letter, ending in ":" before any "/", "?" or "#".
bool HasScheme(std::string_view href) {
  if (href.empty() || !IsAsciiAlpha(href.front())) return false;
  for (const char c : href) {
    if (c == ':') return true;
    if (!IsAsciiAlpha(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

// What the URL parser drops: C0 controls and spaces around the address, tabs and line breaks inside it.
std::string CleanHref(std::string_view href) {
  while (!href.empty() && static_cast<unsigned char>(href.front()) <= ' ') href.remove_prefix(1);
  while (!href.empty() && static_cast<unsigned char>(href.back()) <= ' ') href.remove_suffix(1);
  std::string cleaned;
  cleaned.reserve(href.size());
  for (const char c : href) {
    if (c == '\t' || c == '\n' || c == '\r') continue;
    cleaned += c == '\\' ? '/' : c;
  }
  return cleaned;
}

}  // namespace

bool IsFileUrl(std::string_view href) {
  while (!href.empty() && static_cast<unsigned char>(href.front()) <= ' ') href.remove_prefix(1);
  return StartsWithIgnoringAsciiCase(href, "file:");
}

std::string PercentDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    decoded += text[i];
  }
  return decoded;
}

LinkTarget ResolveHref(std::string_view pageFolder, std::string_view href) {
  LinkTarget target;
  const std::string cleaned = CleanHref(href);
  std::string_view rest = cleaned;
  // A file: URL names a local file as a path would: "file:///abs", "file://localhost/abs", "file:/abs", or
  // "file:rel" against the page's folder; one on another host is no file of this machine.
  if (StartsWithIgnoringAsciiCase(rest, "file:")) {
    rest.remove_prefix(5);
    if (rest.starts_with("//")) {
      rest.remove_prefix(2);
      const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
      if (!host.empty() && !EqualsIgnoringAsciiCase(host, "localhost")) return target;
      rest.remove_prefix(host.size());
      if (!rest.starts_with('/')) return target;
    }
  } else if (HasScheme(rest) || rest.starts_with("//")) {
    return target;
  }

  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    target.hasFragment = true;
    target.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
    target.query = std::string(rest.substr(question));
    rest = rest.substr(0, question);
  }
  if (rest.empty()) {
    target.kind = LinkTarget::Kind::ThisPage;
    return target;
  }
  target.kind = LinkTarget::Kind::File;
  const std::string decoded = PercentDecode(rest);
  std::filesystem::path path =
      decoded.front() == '/' ? std::filesystem::path(decoded) : std::filesystem::path(pageFolder) / decoded;
  std::string normal = path.lexically_normal().string();
  // A path that climbs past the root stays at the root, as in a URL.
  while (normal.starts_with("/../")) normal.erase(0, 3);
  if (normal == "/..") normal = "/";
  if (normal.size() > 1 && normal.back() == '/') {
    normal.pop_back();
    target.folder = true;
  }
  target.file = std::move(normal);
  return target;
}

std::string AddressFromFolder(std::string_view folder, std::string_view file) {
  std::string relative = std::filesystem::path(file).lexically_relative(std::filesystem::path(folder)).generic_string();
  if (relative.empty()) relative = std::string(file);
  std::string address;
  address.reserve(relative.size());
  for (const char c : relative) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte == 0x7F || c == '%' || c == '#' || c == '?' || c == '"' || c == '\\') {
      static constexpr char kHex[] = "0123456789ABCDEF";
      address += '%';
      address += kHex[byte >> 4];
      address += kHex[byte & 15];
    } else {
      address += c;
    }
  }
  // A first step with a ":" would read as a scheme.
  const std::size_t colon = address.find(':');
  if (colon != std::string::npos && address.find('/') > colon) address.insert(0, "./");
  return address;
}

}  // namespace kestrane
