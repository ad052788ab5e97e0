#include "engine/load/resource_embedding.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/html/encoding.h"
#include "engine/load/text_file.h"
#include "engine/markup/ascii_case.h"
#include "engine/markup/css_addresses.h"
#include "engine/platform/paths.h"
#include "engine/platform/same_file.h"

namespace kestrane {

namespace {

// Sheets that import sheets that import sheets: past this depth an import stays a link.
constexpr int kMaxSheetDepth = 8;

// A placeholder is the byte FF, a space, the use's letter, the resource's number, a space and the address as
// written, and FF again. FF is never found in UTF-8, which is all the resolving merge writes (pages and sheets
// alike), so no text of the pages can pass for one; and the clean-up's own mark, NUL, stays apart. The space makes
// the serializer quote the attribute that holds it, where the data goes, and escape the address as it escapes any.
// A style attribute's placeholder holds its whole url() token: what stands before the address, FF, the address, FF,
// and what stands after it.
constexpr char kMark = '\xFF';
constexpr char kSharedImagesLetter = 'R';

// What a sheet imported again becomes: a sheet with no rules, as if its @import were gone.
constexpr std::string_view kEmptySheet = "data:text/css,";

constexpr std::string_view kPixel = "data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7";

struct ParsedPlaceholder {
  char letter = 0;
  std::uint32_t id = 0;
  std::size_t length = 0;
  std::string_view written;        ///< the address as the page has it, escaped as it stands
  std::string_view before, after;  ///< a style attribute's: the rest of its url() token
};

// A use in the list CollectImageUses gives: a style attribute's, or an IMG's.
constexpr std::uint32_t kStyleUse = 1u << 31;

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
  if (i == digits || i >= text.size() || text[i] != ' ' || id > UINT32_MAX) return false;
  std::size_t end = text.find(kMark, ++i);
  if (end == std::string_view::npos) return false;
  if (parsed.letter == static_cast<char>(ResourceUse::CssInAttribute)) {
    const std::size_t address = end + 1;
    const std::size_t after = text.find(kMark, address);
    if (after == std::string_view::npos) return false;
    parsed.before = text.substr(i, end - i);
    i = address;
    end = after;
    const std::size_t last = text.find(kMark, after + 1);
    if (last == std::string_view::npos) return false;
    parsed.after = text.substr(after + 1, last - after - 1);
    parsed.length = last + 1 - at;
  } else {
    parsed.length = end + 1 - at;
  }
  parsed.id = static_cast<std::uint32_t>(id);
  parsed.written = text.substr(i, end - i);
  return true;
}

bool IsAddressSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The fragment of an address as written, with its "#": what follows a file's data.
std::string_view WrittenFragment(std::string_view written) {
  const std::size_t hash = written.find('#');
  if (hash == std::string_view::npos) return {};
  std::string_view fragment = written.substr(hash);
  while (!fragment.empty() && IsAddressSpace(fragment.back())) fragment.remove_suffix(1);
  return fragment;
}

// A fragment as an unquoted url() of a style rule may hold it.
std::string RuleFragment(std::string_view fragment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string safe = "#";
  for (const char c : fragment) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || std::strchr("-._~!$&*+,;=:@/?%", c) != nullptr) {
      safe += c;
    } else {
      safe += '%';
      safe += kHex[byte >> 4];
      safe += kHex[byte & 15];
    }
  }
  return safe;
}

std::uint64_t Base64Size(std::uint64_t bytes) { return (bytes + 2) / 3 * 4; }

std::string Megabytes(std::uint64_t bytes) {
  const std::uint64_t mb = bytes >> 20;
  return mb << 20 == bytes ? std::to_string(mb) + " MB" : std::to_string(bytes) + " bytes";
}

std::string DataUriPrefix(const std::string& path) {
  std::string prefix = "data:";
  prefix += MediaTypeForPath(path);
  prefix += ";base64,";
  return prefix;
}

}  // namespace

std::string_view MediaTypeForPath(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypes = {{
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
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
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

EmbeddedResources::EmbeddedResources(FileKinds& files, std::string outputPath, const ManualScope& scope,
                                     std::uint64_t maxDataBytes)
    : files_(files), outputPath_(std::move(outputPath)), scope_(scope), maxDataBytes_(maxDataBytes) {}

std::vector<std::string> EmbeddedResources::Paths() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> paths;
  for (const Resource& resource : resources_) paths.push_back(resource.path);
  paths.insert(paths.end(), scripts_.begin(), scripts_.end());
  return paths;
}

std::optional<std::string> EmbeddedResources::ScriptText(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Where the file really lies decides, as for every file put in.
  if (!scope_.MayRead(path, ManualScope::Use::Resource)) {
    Note(path, std::string(kOutsideManual));
    return std::nullopt;
  }
  std::optional<std::string> bytes = ReadToEmbed(path);
  if (!bytes) return std::nullopt;
  if (dataBytes_ + bytes->size() > maxDataBytes_) {
    Note(path, "the merged file holds " + Megabytes(maxDataBytes_) + " of embedded files, the limit");
    return std::nullopt;
  }
  dataBytes_ += bytes->size();
  scripts_.push_back(path);
  if (embedded_.insert(path).second) embeddedBytes_ += bytes->size();
  if (!html::IsValidUtf8(*bytes)) *bytes = html::Windows1252ToUtf8(*bytes);
  return bytes;
}

std::string EmbeddedResources::Placeholder(const LinkTarget& target, ResourceUse use, std::string_view written,
                                           std::string_view before, std::string_view after) {
  // One file under two spellings, or through a link, is one resource.
  std::string key = files_.Canonical(target.file);
  if (key.empty()) key = target.file;
  const bool view = (use == ResourceUse::ImageSource || use == ResourceUse::CssInAttribute) && target.hasFragment &&
                    MediaTypeForPath(target.file) == "image/svg+xml";
  std::string fragment = view ? "#" + target.fragment : std::string();
  // A view's own resource is named with a byte no path holds.
  std::string lookup = view ? key + '\0' + fragment : key;
  std::uint32_t id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto [at, added] = byKey_.try_emplace(std::move(lookup), static_cast<std::uint32_t>(resources_.size()));
    if (added) {
      resources_.push_back({target.file, std::move(key), std::move(fragment)});
    } else if (target.file < resources_[at->second].path) {
      // The loader threads meet the spellings in any order: the one a file is known by must not depend on it.
      resources_[at->second].path = target.file;
    }
    id = at->second;
  }
  std::string text;
  text += kMark;
  text += ' ';
  text += static_cast<char>(use);
  text += std::to_string(id);
  text += ' ';
  if (use == ResourceUse::CssInAttribute) {
    text += before;
    text += kMark;
  }
  text += written;
  text += kMark;
  if (use == ResourceUse::CssInAttribute) {
    text += after;
    text += kMark;
  }
  return text;
}

void EmbeddedResources::CollectImageUses(std::string_view text, std::vector<std::uint32_t>& uses) {
  std::size_t at = 0;
  while ((at = text.find(kMark, at)) != std::string_view::npos) {
    ParsedPlaceholder parsed;
    if (ParsePlaceholder(text, at, parsed) && (parsed.letter == static_cast<char>(ResourceUse::ImageSource) ||
                                               parsed.letter == static_cast<char>(ResourceUse::CssInAttribute))) {
      uses.push_back(parsed.letter == static_cast<char>(ResourceUse::ImageSource) ? parsed.id : parsed.id | kStyleUse);
      at += parsed.length;
    } else {
      ++at;
    }
  }
}

void EmbeddedResources::CountImageUses(const std::vector<std::uint32_t>& uses) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::uint32_t use : uses) {
    const std::uint32_t id = use & ~kStyleUse;
    if (id < resources_.size()) ++(use & kStyleUse ? resources_[id].styleUses : resources_[id].imageUses);
  }
}

std::string_view EmbeddedResources::SharedImagesPlaceholder() {
  static constexpr char kText[] = {kMark, ' ', kSharedImagesLetter, kMark};
  return {kText, sizeof kText};
}

void EmbeddedResources::Note(const std::string& path, std::string reason) {
  if (noted_.insert(path).second) notEmbedded_.push_back({path, FileProblem::Kind::NotEmbedded, std::move(reason)});
}

std::optional<std::string> EmbeddedResources::ReadToEmbed(const std::string& path) {
  ReadFailure failure;
  std::optional<std::string> bytes = ReadFileBytes(path, kMaxEmbeddedBytes, &failure);
  if (!bytes)
    Note(path, failure.tooLarge ? "larger than " + std::to_string(kMaxEmbeddedBytes >> 20) + " MB"
                                : std::move(failure.reason));
  return bytes;
}

std::optional<std::string> EmbeddedResources::Load(const std::string& path, const std::string& key, int depth,
                                                   std::vector<std::string>& sheets, std::uint64_t& fileBytes) {
  // The merged file replaces its target only once it is written whole: a file read on the way must not be it.
  if (IsSameFile(path, outputPath_)) {
    metOutput_ = true;
    return std::nullopt;
  }
  // Where the file really lies decides: a link inside the manual may lead anywhere.
  const bool sheet = MediaTypeForPath(path) == "text/css";
  if (!scope_.MayRead(path, sheet ? ManualScope::Use::StyleSheet : ManualScope::Use::Resource)) {
    Note(path, std::string(kOutsideManual));
    return std::nullopt;
  }
  std::optional<std::string> bytes = ReadToEmbed(path);
  if (!bytes) return std::nullopt;
  fileBytes = bytes->size();
  if (sheet) {
    // A sheet in a data: URI has no folder of its own to find its files from: they go in with it.
    // Its address may come from another sheet or from many pages: only what the sheet declares decides.
    *bytes = html::SheetToUtf8(*bytes, std::nullopt);
    if (rewriteSheet_) *bytes = rewriteSheet_(*bytes);
    sheets.push_back(key);
    *bytes = EmbedSheetAddresses(*bytes, FolderOf(path), depth + 1, sheets);
    sheets.pop_back();
  }
  return bytes;
}

std::optional<std::string> EmbeddedResources::Embed(const std::string& path, const std::string& key, int depth,
                                                    std::vector<std::string>& sheets, bool& cut) {
  const bool sheet = MediaTypeForPath(path) == "text/css";
  if (sheet && sheetsPut_.contains(key)) {
    // A sheet imported twice, or by itself on the way round, would go in again at every import, and a few
    // imports deep that grows without bound; the copy put in first holds all its rules.
    cut = true;
    Note(path, std::find(sheets.begin(), sheets.end(), key) != sheets.end()
                   ? "the style sheet imports itself: it goes in once"
                   : "the style sheet is imported again: it goes in once, where it is first imported");
    return std::nullopt;
  }
  const std::uint64_t dataBefore = dataBytes_;
  const std::size_t putInBefore = putIn_.size();
  if (sheet) {
    sheetsPut_.insert(key);
    putIn_.push_back({key, 0, true});
  }
  std::uint64_t fileBytes = 0;
  std::optional<std::string> data = Load(path, key, depth, sheets, fileBytes);
  // The data as written: a sheet's holds the files it names, whose own count it replaces.
  const std::uint64_t size = data ? Base64Size(data->size()) : 0;
  if (!data || dataBefore + size > maxDataBytes_) {
    if (data) Note(path, "the merged file holds " + Megabytes(maxDataBytes_) + " of embedded files, the limit");
    dataBytes_ = dataBefore;
    for (; putIn_.size() > putInBefore; putIn_.pop_back()) {
      const PutIn& undone = putIn_.back();
      if (undone.sheet) {
        sheetsPut_.erase(undone.key);
      } else {
        embedded_.erase(undone.key);
        embeddedBytes_ -= undone.bytes;
      }
    }
    return std::nullopt;
  }
  dataBytes_ = dataBefore + size;
  if (embedded_.insert(key).second) {
    embeddedBytes_ += fileBytes;
    putIn_.push_back({key, fileBytes, false});
  }
  return data;
}

std::string EmbeddedResources::EmbedSheetAddresses(std::string_view css, const std::string& folder, int depth,
                                                   std::vector<std::string>& sheets) {
  return RewriteCssAddresses(css, true, [&](std::string_view written, std::string& replacement) {
    const LinkTarget target = ResolveHref(folder, written);
    if (target.kind != LinkTarget::Kind::File) return false;
    std::string key = files_.Canonical(target.file);
    if (key.empty()) key = target.file;
    std::optional<std::string> data;
    bool cut = false;
    if (depth < kMaxSheetDepth)
      data = Embed(target.file, key, depth, sheets, cut);
    else
      Note(target.file, "style sheets imported more than " + std::to_string(kMaxSheetDepth) + " deep");
    if (cut) {
      replacement = kEmptySheet;
      return true;
    }
    if (!data) {
      ++keptAsWritten_;
      return false;  // as written
    }
    replacement = DataUriPrefix(target.file);
    AppendBase64(*data, replacement);
    replacement += WrittenFragment(written);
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
    if ((resource.imageUses >= 2 || resource.styleUses >= 2) && resource.state == Resource::State::Unread)
      shown.push_back(&resource);
  std::sort(shown.begin(), shown.end(), [](const Resource* a, const Resource* b) {
    return a->key != b->key ? a->key < b->key : a->fragment < b->fragment;
  });
  bool opened = false;
  std::uint32_t number = 0;
  for (Resource* const shownResource : shown) {
    Resource& resource = *shownResource;
    std::vector<std::string> sheets;
    bool cut = false;
    const std::optional<std::string> data = Embed(resource.path, resource.key, 0, sheets, cut);
    if (!data) {
      resource.state = Resource::State::Failed;
      continue;
    }
    resource.state = Resource::State::InHead;
    resource.number = ++number;
    if (!opened && !out("\n<STYLE TYPE=\"text/css\">\n")) return false;
    opened = true;
    const std::string fragment =
        resource.fragment.empty() ? std::string() : RuleFragment(std::string_view(resource.fragment).substr(1));
    const std::string name = "--kr" + std::to_string(resource.number);
    // One copy of the data serves both: the IMG rule takes the property when style attributes need it too.
    resource.property = resource.styleUses >= 2;
    resource.imageRule = resource.imageUses >= 2;
    if (resource.property &&
        (!out(":root{" + name + ":url(") || !WriteDataUri(resource.key, *data, out) || !out(fragment + ")}\n")))
      return false;
    if (resource.imageRule) {
      const std::string selector = "img[src=\"" + SharedImageSource(resource.number) + "\"]{content:";
      if (resource.property
              ? !out(selector + "var(" + name + ")}\n")
              : !out(selector + "url(") || !WriteDataUri(resource.key, *data, out) || !out(fragment + ")}\n"))
        return false;
    }
  }
  return !opened || out("</STYLE>\n");
}

bool EmbeddedResources::WritePlaceholder(ResourceUse use, std::uint32_t id, std::string_view before,
                                         std::string_view written, std::string_view after,
                                         const std::function<bool(std::string_view)>& out) {
  Resource& resource = resources_[id];
  if (use == ResourceUse::ImageSource && resource.imageRule) return out(SharedImageSource(resource.number));
  if (use == ResourceUse::CssInAttribute && resource.property)
    return out("var(--kr" + std::to_string(resource.number) + ")");
  if (resource.state != Resource::State::Failed) {
    std::vector<std::string> sheets;
    bool cut = false;
    if (const std::optional<std::string> data = Embed(resource.path, resource.key, 0, sheets, cut))
      return out(before) && WriteDataUri(resource.key, *data, out) && out(WrittenFragment(written)) && out(after);
    if (cut) return out(before) && out(kEmptySheet) && out(after);
    // What keeps a file out holds at each of its uses: the data only grows.
    resource.state = Resource::State::Failed;
  }
  // Written as the page has it: an address from the output folder would tell the sender's folders.
  ++keptAsWritten_;
  return out(before) && out(written) && out(after);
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
    const bool written = shared ? WriteSharedImages(out)
                                : WritePlaceholder(static_cast<ResourceUse>(parsed.letter), parsed.id, parsed.before,
                                                   parsed.written, parsed.after, out);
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
  report.localLinksKept += keptAsWritten_;
}

}  // namespace kestrane
