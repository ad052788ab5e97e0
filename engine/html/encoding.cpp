#include "engine/html/encoding.h"

#include <array>
#include <cstdint>

namespace kestrane::html {
namespace {

// Windows-1252 bytes 0x80..0x9F. The five bytes the code page leaves unassigned map to the C1 control of the same
// value, as browsers decode them, so that every byte survives a decode and an EncodeForPage.
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

constexpr char32_t kReplacementCharacter = 0xFFFD;

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

/// Reads one well-formed UTF-8 sequence at bytes[pos]; returns its length, or 0 when the bytes there are not one.
std::size_t DecodeUtf8At(std::string_view bytes, std::size_t pos, char32_t& c) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    c = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
    min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
    min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() - pos < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

bool StartsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

/// The Windows-1252 byte for a character, or -1 when the code page has none.
int Windows1252Byte(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (std::size_t i = 0; i < kWindows1252High.size(); ++i) {
    if (kWindows1252High[i] == c) return static_cast<int>(0x80 + i);
  }
  return -1;
}

void AppendCharacterReference(char32_t c, std::string& out) {
  out += "&#";
  out += std::to_string(static_cast<std::uint32_t>(c));
  out += ';';
}

}  // namespace

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x80 && b <= 0x9F) {
      AppendUtf8(kWindows1252High[b - 0x80], out);
    } else {
      AppendUtf8(b, out);
    }
  }
  return out;
}

std::string_view CharsetName(PageEncoding encoding) noexcept {
  return encoding == PageEncoding::Utf8 ? "utf-8" : "windows-1252";
}

bool IsValidUtf8(std::string_view bytes) noexcept {
  char32_t c = 0;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t length = DecodeUtf8At(bytes, pos, c);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

std::string Utf16ToUtf8IfMarked(std::string_view bytes) {
  bool bigEndian = false;
  if (StartsWith(bytes, "\xFE\xFF")) {
    bigEndian = true;
  } else if (!StartsWith(bytes, "\xFF\xFE")) {
    return std::string(bytes);
  }
  const std::size_t units = (bytes.size() - 2) / 2;
  const auto unitAt = [&](std::size_t i) -> char16_t {
    const auto first = static_cast<unsigned char>(bytes[2 + 2 * i]);
    const auto second = static_cast<unsigned char>(bytes[3 + 2 * i]);
    return static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  };
  std::string out;
  out.reserve(units * 2);
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t unit = unitAt(i);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      const char16_t low = unitAt(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00), out);
        ++i;
        continue;
      }
    }
    AppendUtf8(unit >= 0xD800 && unit <= 0xDFFF ? kReplacementCharacter : unit, out);
  }
  if (bytes.size() % 2 != 0) AppendUtf8(kReplacementCharacter, out);
  return out;
}

DecodedPage DecodePage(std::string_view bytes) {
  if (StartsWith(bytes, "\xFF\xFE") || StartsWith(bytes, "\xFE\xFF")) {
    return {Utf16ToUtf8IfMarked(bytes), PageEncoding::Utf8};
  }
  if (IsValidUtf8(bytes)) {
    if (StartsWith(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return {std::string(bytes), PageEncoding::Utf8};
  }
  return {Windows1252ToUtf8(bytes), PageEncoding::Windows1252};
}

std::string EncodeForPage(std::string_view utf8, PageEncoding encoding) {
  if (encoding == PageEncoding::Utf8) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    char32_t c = 0;
    std::size_t length = DecodeUtf8At(utf8, pos, c);
    if (length == 0) {
      // Only text that did not come from a parsed page can get here; keep it readable rather than drop it.
      c = kReplacementCharacter;
      length = 1;
    }
    pos += length;
    const int byte = Windows1252Byte(c);
    if (byte >= 0) {
      out += static_cast<char>(byte);
    } else {
      AppendCharacterReference(c, out);
    }
  }
  return out;
}

namespace {

constexpr char32_t kShadowBase = 0x10FF00;

bool IsShadowed(char32_t c) {
  return (c >= 0x01 && c <= 0x08) || c == 0x0B || (c >= 0x0E && c <= 0x1F) || (c >= 0x7F && c <= 0x9F);
}

// A control character written in one byte (C0, DEL), or in two (C1: C2 80..C2 9F); 0 when none starts at pos.
std::size_t ControlAt(std::string_view utf8, std::size_t pos, unsigned char& control) {
  const auto byte = static_cast<unsigned char>(utf8[pos]);
  if (byte < 0x80) {
    control = byte;
    return IsShadowed(byte) ? 1 : 0;
  }
  if (byte == 0xC2 && pos + 1 < utf8.size()) {
    control = static_cast<unsigned char>(utf8[pos + 1]);
    return control >= 0x80 && control <= 0x9F ? 2 : 0;
  }
  return 0;
}

}  // namespace

bool ShadowControls(std::string& utf8) {
  bool controls = false;
  unsigned char control = 0;
  for (std::size_t pos = 0; pos < utf8.size(); ++pos) {
    if (utf8[pos] == '\xF4' && pos + 2 < utf8.size() && utf8[pos + 1] == '\x8F' &&
        static_cast<unsigned char>(utf8[pos + 2]) >= 0xBC)
      return false;  // the page writes characters of the block itself
    controls = controls || ControlAt(utf8, pos, control) != 0;
  }
  if (!controls) return false;
  std::string out;
  out.reserve(utf8.size() + 64);
  for (std::size_t pos = 0; pos < utf8.size();) {
    if (const std::size_t length = ControlAt(utf8, pos, control)) {
      AppendUtf8(kShadowBase + control, out);
      pos += length;
    } else {
      out += utf8[pos++];
    }
  }
  utf8 = std::move(out);
  return true;
}

void UnshadowControls(std::string& utf8) {
  std::size_t pos = utf8.find('\xF4');
  if (pos == std::string::npos) return;
  std::string out(utf8, 0, pos);
  while (pos < utf8.size()) {
    char32_t c = 0;
    const std::size_t length = utf8[pos] == '\xF4' ? DecodeUtf8At(utf8, pos, c) : 0;
    if (length == 4 && c > kShadowBase && IsShadowed(c - kShadowBase)) {
      AppendUtf8(c - kShadowBase, out);
      pos += 4;
    } else {
      out += utf8[pos++];
    }
  }
  utf8 = std::move(out);
}

}  // namespace kestrane::html
