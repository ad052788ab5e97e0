#pragma once

/// Which files a merge may read: those inside the manual's folders, and outside them only the public files that the
/// system's packages installed for pages to show (a shared script, a font, an icon).

#include <string>
#include <string_view>
#include <vector>

#include "engine/job/resolve_plan.h"

namespace kestrane {

struct MergeRequest;

/// How the report names a file that was not read because it lies outside the manual.
inline constexpr std::string_view kOutsideManual = "outside the manual";

class ManualScope final {
 public:
  /// What a file is read as.
  enum class Use {
    Page,        ///< an HTML page: only from inside the manual
    StyleSheet,  ///< a linked or imported sheet
    Resource,    ///< a file a page shows or runs: an image, a font, a script
  };

  /// `folders`: absolute and normal; each is taken with every symbolic link on the way followed.
  explicit ManualScope(std::vector<std::string> folders);
  ManualScope(const ManualScope&) = delete;
  ManualScope& operator=(const ManualScope&) = delete;

  /// Any thread: whether the file at `path` (absolute, normal) may be read as `use`. The file is judged by where it
  /// really lies, every symbolic link on the way followed: inside one of the folders, or a public file of the
  /// system's (see IsPublicSystemFile). Nothing under /proc, /sys or /dev is ever read. A file that does not exist
  /// is judged by its path as written, so that its read fails with the system's reason.
  bool MayRead(const std::string& path, Use use) const;


 private:
  std::vector<std::string> folders_;           ///< as given
  std::vector<std::string> canonicalFolders_;  ///< with every link followed
  mutable FileKinds files_;
};

/// The folders a request's manual lies in: the contents page's folder, or the folders of the listed files, and the
/// request's root folder when it names one.
std::vector<std::string> ManualFolders(const MergeRequest& request);

/// Whether the file at the canonical path `canonical` is public by nature, so that a page may show it though it lies
/// outside the manual: a regular file under /usr/share or /usr/lib, owned by root and readable by all, of a kind a
/// page shows: an image or a font told by its first bytes, a style sheet (.css) or a script (.js). Debian's
/// documentation packages link such shared files out of their manuals.
bool IsPublicSystemFile(const std::string& canonical, ManualScope::Use use);

/// Whether `head`, a file's first bytes, starts as an image or a font does: PNG, GIF, JPEG, WebP, BMP, ICO, AVIF,
/// SVG, WOFF, WOFF2, TrueType, OpenType or a font collection.
bool HasImageOrFontSignature(std::string_view head);

}  // namespace kestrane
