/*
 * Decides which files a merge may read, judging a path by its resolved form. ManualFolders turns a
 * request into a list of folders, and the ManualScope constructor resolves their links once.
 * MayRead then resolves each path, refuses system views, compares the result with the resolved
 * folders, and leaves what lies outside them to IsPublicSystemFile.
 */
#include "engine/job/manual_scope.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "engine/job/merge_request.h"
#include "engine/markup/ascii_case.h"
#include "engine/platform/file_access.h"
#include "engine/platform/paths.h"

namespace kestrane {

namespace {

bool IsInsideAny(const std::string& path, const std::vector<std::string>& folders) {
  return std::any_of(folders.begin(), folders.end(),
                     [&](const std::string& folder) { return IsInsideFolder(path, folder); });
}

// Files of the running system, not of any manual: their "contents" change as they are read, and some are secrets.
bool IsSystemView(std::string_view path) {
  // A view matches whole path components only: "/dev" and "/dev/null" match, but "/device/a" does
  // not, since the character after the prefix is "i" and not a slash.
  constexpr std::array<std::string_view, 3> kViews = {"/proc", "/sys", "/dev"};
  return std::any_of(kViews.begin(), kViews.end(), [&](std::string_view view) {
    return path == view || (path.starts_with(view) && path.size() > view.size() && path[view.size()] == '/');
  });
}

}  // namespace

bool HasImageOrFontSignature(std::string_view head) {
  // Signatures that contain NUL bytes need their explicit length: built from a plain literal, the
  // ICO entry would end at its first byte, and every head starts with an empty view.
  constexpr std::array<std::string_view, 13> kStarts = {
      std::string_view("\x89PNG\r\n\x1a\n", 8),
      "GIF87a",
      "GIF89a",
      "\xFF\xD8\xFF",
      "BM",
      std::string_view("\0\0\1\0", 4),  // ICO
      "wOFF",
      "wOF2",
      std::string_view("\0\1\0\0", 4),  // TrueType
      "true",
      "OTTO",
      "ttcf",
      "typ1",
  };
  for (const std::string_view start : kStarts)
    if (head.starts_with(start)) return true;
  // Bytes 4 to 7 hold the RIFF size, which varies, so they are skipped. The length check comes
  // first because substr throws when its start lies past the end.
  if (head.size() >= 12 && head.substr(0, 4) == "RIFF" && head.substr(8, 4) == "WEBP") return true;
  if (head.size() >= 12 && head.substr(4, 4) == "ftyp" && (head.substr(8, 4) == "avif" || head.substr(8, 4) == "avis"))
    return true;
  // Embedded OpenType keeps its magic number at byte 34.
  if (head.size() >= 36 && head.substr(34, 2) == "LP") return true;
  // SVG is text: an XML declaration, comments or a document type may come before its root.
  std::size_t at = head.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (at < head.size() && (head[at] == ' ' || head[at] == '\t' || head[at] == '\r' || head[at] == '\n')) ++at;
  if (at < head.size() && head[at] == '<') {
    const std::string_view text = head.substr(at);
    if (text.starts_with("<svg") ||
        ((text.starts_with("<?xml") || text.starts_with("<!")) && text.find("<svg") != std::string_view::npos))
      return true;
  }
  return false;
}

bool IsPublicSystemFile(const std::string& canonical, ManualScope::Use use) {
  if (use == ManualScope::Use::Page) return false;
  // The prefix test relies on a path with its links already resolved. The closing slashes keep out
  // siblings such as "/usr/share2/a.css".
  if (!canonical.starts_with("/usr/share/") && !canonical.starts_with("/usr/lib/")) return false;
  if (!IsRootsFileReadableByAll(canonical)) return false;
  const std::string name = FileNameOf(canonical);
  if (use == ManualScope::Use::StyleSheet) return EndsWithIgnoringAsciiCase(name, ".css");
  if (EndsWithIgnoringAsciiCase(name, ".js")) return true;
  // The furthest fixed signature ends at byte 36, well within 64; an SVG root is looked for only
  // in the bytes passed.
  return HasImageOrFontSignature(FirstBytesWithoutBlocking(canonical, 64));
}

ManualScope::ManualScope(std::vector<std::string> folders) : folders_(std::move(folders)) {
  for (const std::string& folder : folders_) {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(folder, error);
    // A folder that cannot be resolved stays as given, so each folder still has an entry to
    // compare with.
    canonicalFolders_.push_back(error ? folder : canonical.string());
  }
}

bool ManualScope::MayRead(const std::string& path, Use use) const {
  const std::string canonical = files_.Canonical(path);
  // An unresolved path may be written through either form of a folder: if "/m" links to "/data/m",
  // both "/m/a.html" and "/data/m/a.html" must match.
  if (canonical.empty())
    return !IsSystemView(path) && (IsInsideAny(path, folders_) || IsInsideAny(path, canonicalFolders_));
  if (IsSystemView(canonical)) return false;
  return IsInsideAny(canonical, canonicalFolders_) || IsPublicSystemFile(canonical, use);
}

std::vector<std::string> ManualFolders(const MergeRequest& request) {
  std::vector<std::string> folders;
  auto add = [&folders](std::string folder) {
    // The root folder is stored as a separator, never as an empty string.
    if (folder.empty()) folder = std::string(1, kPathSeparator);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
  };
  if (request.mode == MergeMode::TableOfContents) {
    add(FolderOf(AbsoluteNormal(request.contentsPath)));
  } else {
    for (const std::string& file : request.inputFiles) add(FolderOf(AbsoluteNormal(file)));
  }
  if (!request.rootFolder.empty()) {
    std::string root = AbsoluteNormal(request.rootFolder);
    // "/srv/manual/" and "/srv/manual" name one folder.
    while (root.size() > 1 && root.back() == kPathSeparator) root.pop_back();
    add(std::move(root));
  }
  return folders;
}

}  // namespace kestrane
