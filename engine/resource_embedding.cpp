#include "engine/resource_embedding.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/ascii_case.h"
#include "engine/css_addresses.h"
#include "engine/html/encoding.h"
#include "engine/paths.h"
#include "engine/same_file.h"
#include "engine/text_file.h"

namespace kestrane {

namespace {

// Sheets that import sheets that import sheets: past this depth an import stays a link.
constexpr int kMaxSheetDepth = 8;

// A placeholder is the byte FF, a space, the use's letter, the resource's number and FF again. FF is never found in
// UTF-8, which is all the resolving merge writes (pages and sheets alike), so no text of the pages can pass for
// one; and the clean-up's own mark, NUL, stays apart. The space makes the serializer quote the attribute that
// holds it, where the data goes.
constexpr char kMark = '\xFF';
constexpr char kSharedImagesLetter = 'R';

constexpr std::string_view kPixel = "data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7";

struct ParsedPlaceholder {
  char letter = 0;
  std::uint32_t id = 0;
  std::size_t length = 0;
};

bool IsUseLetter(char c) {
  return c == static_cast<char>(ResourceUse::ImageSource) || c == static_cast<char>(ResourceUse::Attribute) ||
         c == static_cast<char>(ResourceUse::CssInAttribute) || c == static_cast<char>(ResourceUse::CssInSheet);
}

// The placeholder that starts at `at` (its first byte), if one does.
bool ParsePlaceholder(std::string_view text, std::size_t at, ParsedPlaceholder& parsed) {
  std::size_t i = at + 1;
  if (i + 2 >= text.size() || text[i] != ' ') return false;
  parsed.letter = text[++i];
  ++i;
  if (parsed.letter == kSharedImagesLetter) {
    if (text[i] != kMark) return false;
    parsed.length = i + 1 - at;
    return true;
  }
  if (!IsUseLetter(parsed.letter)) return false;
  const std::size_t digits = i;
  std::uint64_t id = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - digits < 10) id = id * 10 + (text[i++] - '0');
  if (i == digits || i >= text.size() || text[i] != kMark || id > UINT32_MAX) return false;
  parsed.id = static_cast<std::uint32_t>(id);
  parsed.length = i + 1 - at;
  return true;
}

// The address of a file that stays a link, made safe for where it stands: an attribute value would read "&" as the
// start of a character reference, and a STYLE element ends at "</".
std::string FallbackAddress(std::string_view address, ResourceUse use) {
  std::string safe;
  for (const char c : address) {
    if (c == '&' && use != ResourceUse::CssInSheet)
      safe += "&amp;";
    else if (c == '<' && use == ResourceUse::CssInSheet)
      safe += "%3C";
    else
      safe += c;
  }
  return safe;
}

std::string DataUriPrefix(const std::string& path) {
  std::string prefix = "data:";
  prefix += MediaTypeForPath(path);
  prefix += ";base64,";
  return prefix;
}

}  // namespace

std::string_view MediaTypeForPath(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kTypes = {{
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".svg", "image/svg+xml"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".bmp", "image/bmp"},
      {".avif", "image/avif"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".eot", "application/vnd.ms-fontobject"},
      {".css", "text/css"},
  }};
  const std::string_view name = path.substr(path.find_last_of("/\\") + 1);
  for (const auto& [extension, type] : kTypes)
    if (EndsWithIgnoringAsciiCase(name, extension)) return type;
  return "application/octet-stream";
}

void AppendBase64(std::string_view bytes, std::string& out) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                                static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                                static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[group >> 18];
    out += kDigits[(group >> 12) & 63];
    out += kDigits[(group >> 6) & 63];
    out += kDigits[group & 63];
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                                (two ? static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 : 0);
    out += kDigits[group >> 18];
    out += kDigits[(group >> 12) & 63];
    out += two ? kDigits[(group >> 6) & 63] : '=';
    out += '=';
  }
}

std::string SharedImageSource(std::uint32_t number) {
  std::string source(kPixel);
  source += "#kr";
  source += std::to_string(number);
  return source;
}

EmbeddedResources::EmbeddedResources(FileKinds& files, std::string outputPath, std::string manualFolder)
    : files_(files),
      outputPath_(std::move(outputPath)),
      outputFolder_(FolderOf(outputPath_)),
      manualFolder_(std::move(manualFolder)),
      canonicalManualFolder_(files_.Canonical(manualFolder_)) {}

std::vector<std::string> EmbeddedResources::Paths() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> paths;
  for (const Resource& resource : resources_) paths.push_back(resource.path);
  return paths;
}

std::string EmbeddedResources::Placeholder(const LinkTarget& target, ResourceUse use) {
  // One file under two spellings, or through a link, is one resource.
  std::string key = files_.Canonical(target.file);
  if (key.empty()) key = target.file;
  // An image with a fragment is written in place: the pixel's fragment is taken.
  if (use == ResourceUse::ImageSource && target.hasFragment) use = ResourceUse::Attribute;
  std::uint32_t id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto [at, added] = byKey_.try_emplace(key, static_cast<std::uint32_t>(resources_.size()));
    if (added) {
      std::string address = AddressFromFolder(outputFolder_, target.file);
      if (target.folder) address += '/';
      resources_.push_back({target.file, std::move(key), std::move(address)});
    }
    id = at->second;
  }
  std::string text;
  text += kMark;
  text += ' ';
  text += static_cast<char>(use);
  text += std::to_string(id);
  text += kMark;
  if (target.hasFragment) {
    text += '#';
    text += target.fragment;
  }
  return text;
}

void EmbeddedResources::CollectImageUses(std::string_view text, std::vector<std::uint32_t>& uses) {
  std::size_t at = 0;
  while ((at = text.find(kMark, at)) != std::string_view::npos) {
    ParsedPlaceholder parsed;
    if (ParsePlaceholder(text, at, parsed) && parsed.letter == static_cast<char>(ResourceUse::ImageSource)) {
      uses.push_back(parsed.id);
      at += parsed.length;
    } else {
      ++at;
    }
  }
}

void EmbeddedResources::CountImageUses(const std::vector<std::uint32_t>& uses) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::uint32_t id : uses)
    if (id < resources_.size()) ++resources_[id].imageUses;
}

std::string_view EmbeddedResources::SharedImagesPlaceholder() {
  static constexpr char kText[] = {kMark, ' ', kSharedImagesLetter, kMark};
  return {kText, sizeof kText};
}

void EmbeddedResources::Note(const std::string& path, std::string reason) {
  if (noted_.insert(path).second) notEmbedded_.push_back({path, FileProblem::Kind::NotEmbedded, std::move(reason)});
}

std::optional<std::string> EmbeddedResources::Load(const std::string& path, const std::string& key, int depth,
                                                   std::vector<std::string>& sheets) {
  // The merged file replaces its target only once it is written whole: a file read on the way must not be it.
  if (IsSameFile(path, outputPath_)) {
    metOutput_ = true;
    return std::nullopt;
  }
  // Inside the manual's folder as the pages name it (a link the manual itself holds may lead out), or with every
  // link followed.
  if (!IsInsideFolder(path, manualFolder_) && !IsInsideFolder(key, canonicalManualFolder_)) {
    Note(path, "outside the manual's folder " + manualFolder_);
    return std::nullopt;
  }
  ReadFailure failure;
  std::optional<std::string> bytes = ReadFileBytes(path, kMaxEmbeddedBytes, &failure);
  if (!bytes) {
    Note(path, failure.tooLarge ? "larger than " + std::to_string(kMaxEmbeddedBytes >> 20) + " MB"
                                : std::move(failure.reason));
    return std::nullopt;
  }
  const std::uint64_t size = bytes->size();
  if (MediaTypeForPath(path) == "text/css") {
    // A sheet in a data: URI has no folder of its own to find its files from: they go in with it.
    if (!html::IsValidUtf8(*bytes)) *bytes = html::Windows1252ToUtf8(*bytes);
    sheets.push_back(key);
    *bytes = EmbedSheetAddresses(*bytes, FolderOf(path), depth + 1, sheets);
    sheets.pop_back();
  }
  if (embedded_.insert(key).second) embeddedBytes_ += size;
  return bytes;
}

std::string EmbeddedResources::EmbedSheetAddresses(std::string_view css, const std::string& folder, int depth,
                                                   std::vector<std::string>& sheets) {
  return RewriteCssAddresses(css, true, [&](std::string_view written, std::string& replacement) {
    const LinkTarget target = ResolveHref(folder, written);
    if (target.kind != LinkTarget::Kind::File) return false;
    std::string key = files_.Canonical(target.file);
    if (key.empty()) key = target.file;
    std::optional<std::string> data;
    // A sheet that imports itself, on the way round, is skipped by a browser as well.
    if (std::find(sheets.begin(), sheets.end(), key) == sheets.end()) {
      if (depth < kMaxSheetDepth)
        data = Load(target.file, key, depth, sheets);
      else
        Note(target.file, "style sheets imported more than " + std::to_string(kMaxSheetDepth) + " deep");
    }
    if (data) {
      replacement = DataUriPrefix(target.file);
      AppendBase64(*data, replacement);
    } else {
      replacement = FallbackAddress(AddressFromFolder(outputFolder_, target.file), ResourceUse::CssInSheet);
    }
    if (target.hasFragment) {
      replacement += '#';
      replacement += target.fragment;
    }
    return true;
  });
}

bool EmbeddedResources::WriteDataUri(const std::string& path, std::string_view data,
                                     const std::function<bool(std::string_view)>& out) {
  if (!out(DataUriPrefix(path))) return false;
  // In pieces, so that a large file's base64 text is never held whole beside its bytes.
  constexpr std::size_t kPiece = 3 * 64 * 1024;
  std::string encoded;
  for (std::size_t at = 0; at < data.size(); at += kPiece) {
    encoded.clear();
    AppendBase64(data.substr(at, kPiece), encoded);
    if (!out(encoded)) return false;
  }
  return true;
}

bool EmbeddedResources::WriteSharedImages(const std::function<bool(std::string_view)>& out) {
  // Resources are numbered as the loader threads meet them; the head takes them in an order of their own, so that
  // one merge always writes the same file.
  std::vector<Resource*> shown;
  for (Resource& resource : resources_)
    if (resource.imageUses >= 2 && resource.state == Resource::State::Unread) shown.push_back(&resource);
  std::sort(shown.begin(), shown.end(), [](const Resource* a, const Resource* b) { return a->key < b->key; });
  bool opened = false;
  std::uint32_t number = 0;
  for (Resource* const shownResource : shown) {
    Resource& resource = *shownResource;
    std::vector<std::string> sheets;
    const std::optional<std::string> data = Load(resource.path, resource.key, 0, sheets);
    if (!data) {
      resource.state = Resource::State::Failed;
      continue;
    }
    resource.state = Resource::State::InHead;
    resource.number = ++number;
    if (!opened && !out("\n<STYLE TYPE=\"text/css\">\n")) return false;
    opened = true;
    if (!out("img[src=\"" + SharedImageSource(resource.number) + "\"]{content:url(") ||
        !WriteDataUri(resource.path, *data, out) || !out(")}\n"))
      return false;
  }
  return !opened || out("</STYLE>\n");
}

bool EmbeddedResources::WritePlaceholder(ResourceUse use, std::uint32_t id,
                                         const std::function<bool(std::string_view)>& out) {
  Resource& resource = resources_[id];
  if (use == ResourceUse::ImageSource && resource.state == Resource::State::InHead)
    return out(SharedImageSource(resource.number));
  if (resource.state != Resource::State::Failed) {
    std::vector<std::string> sheets;
    if (const std::optional<std::string> data = Load(resource.path, resource.key, 0, sheets))
      return WriteDataUri(resource.path, *data, out);
    resource.state = Resource::State::Failed;
  }
  return out(FallbackAddress(resource.address, use));
}

bool EmbeddedResources::Write(std::string_view text, const std::function<bool(std::string_view)>& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t from = 0;
  std::size_t at = from;
  while ((at = text.find(kMark, at)) != std::string_view::npos) {
    ParsedPlaceholder parsed;
    const bool shared = ParsePlaceholder(text, at, parsed) && parsed.letter == kSharedImagesLetter;
    if (!shared && (parsed.length == 0 || parsed.id >= resources_.size())) {
      ++at;
      continue;
    }
    if (at > from && !out(text.substr(from, at - from))) return false;
    const bool written =
        shared ? WriteSharedImages(out) : WritePlaceholder(static_cast<ResourceUse>(parsed.letter), parsed.id, out);
    if (!written || metOutput_) return false;
    at += parsed.length;
    from = at;
  }
  return from == text.size() || out(text.substr(from));
}

void EmbeddedResources::Report(MergeReport& report) const {
  report.resourcesEmbedded = embedded_.size();
  report.resourceBytesEmbedded = embeddedBytes_;
  report.resourcesNotEmbedded = notEmbedded_;
}

}  // namespace kestrane
