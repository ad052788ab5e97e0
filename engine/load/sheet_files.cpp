/*
 * Maps a sheet link's href to a path and keeps one shared result for each path string, so threads
 * that ask for the same path get the same object.
 */
#include "engine/load/sheet_files.h"

#include "engine/markup/ascii_case.h"
#include "engine/markup/link_target.h"
#include "engine/platform/paths.h"

namespace kestrane {

bool IsStyleSheetFile(std::string_view path) { return EndsWithIgnoringAsciiCase(FileNameOf(path), ".css"); }

// With neither mark, find_first_of gives npos and substr keeps the whole href.
std::string_view FilePartOfHref(std::string_view href) { return href.substr(0, href.find_first_of("?#")); }

std::string SheetPathOfHref(const std::string& pageFolder, std::string_view href) {
  if (IsFileUrl(href))
    if (const LinkTarget target = ResolveHref(pageFolder, href); target.kind == LinkTarget::Kind::File)
      return target.file;
  // A file: URL that resolves to no local file ends up here too.
  return JoinPath(pageFolder, FilePartOfHref(href));
}

std::shared_ptr<const SheetFile> SheetFiles::Read(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto found = files_.find(path); found != files_.end()) return found->second;
  }
  // Read without the lock: another thread may read the same file meanwhile, and the first to finish is kept.
  auto file = std::make_shared<SheetFile>();
  file->path = path;
  // A failed read is stored as well, so later calls return the same failure without trying again.
  file->text = ReadTextFile(path, &file->failure);
  std::lock_guard<std::mutex> lock(mutex_);
  return files_.emplace(path, std::move(file)).first->second;
}

}  // namespace kestrane
