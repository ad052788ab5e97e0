#include "engine/load/sheet_files.h"

namespace kestrane {

std::shared_ptr<const SheetFile> SheetFiles::Read(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto found = files_.find(path); found != files_.end()) return found->second;
  }
  // Read without the lock: another thread may read the same file meanwhile, and the first to finish is kept.
  auto file = std::make_shared<SheetFile>();
  file->path = path;
  file->text = ReadTextFile(path, &file->failure);
  std::lock_guard<std::mutex> lock(mutex_);
  return files_.emplace(path, std::move(file)).first->second;
}

}  // namespace kestrane
