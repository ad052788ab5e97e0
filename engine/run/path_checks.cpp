#include "engine/run/path_checks.h"

#include <filesystem>
#include <unordered_set>

#include "engine/platform/file_access.h"
#include "engine/platform/paths.h"
#include "engine/platform/same_file.h"

namespace kestrane {

namespace {

// A path has a folder only when a separator stands after its first character. Here the root folder is written
// as a lone leading separator, so "/page.html" has the folder "/".
std::optional<std::string> FolderToCheck(const std::string& path) {
  std::size_t last = path.rfind(kPathSeparator);
  if (last == std::string::npos) return std::nullopt;
  if (last == 0) return kLoneSeparatorIsRoot && path.size() > 1 ? std::optional<std::string>("/") : std::nullopt;
  return path.substr(0, last);
}

// The folder could be made the current directory: it exists, is a folder, and may be entered.
bool CanEnter(const std::string& folder) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return false;
  return MayEnterFolder(folder);
}

std::optional<std::string> CheckInputPath(const std::string& path) {
  std::optional<std::string> folder = FolderToCheck(path);
  if (!folder) return "Cannot find the specified Input File : " + path;
  if (!CanEnter(*folder)) return "Cannot find the specified Output dir : " + *folder;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> CheckOutputPath(const std::string& outputPath) {
  std::optional<std::string> folder = FolderToCheck(outputPath);
  if (!folder) return "Cannot create the specified Output File : " + outputPath;
  if (!CanEnter(*folder)) return "Cannot find the specified Output dir : " + *folder;
  return std::nullopt;
}

std::optional<std::string> CheckOutputIsNotInput(const std::string& outputPath,
                                                 const std::vector<std::string>& inputs) {
  if (const std::string* input = FindSameFile(outputPath, inputs))
    return "The Output File would replace the input file : " + *input;
  return std::nullopt;
}

std::optional<std::string> CheckRootFolder(const std::string& rootFolder) {
  if (rootFolder.empty() || CanEnter(rootFolder)) return std::nullopt;
  return "Cannot find the specified Manual's folder : " + rootFolder;
}

std::optional<std::string> CheckTocPaths(const std::string& inputPath, const std::string& outputPath) {
  if (std::optional<std::string> message = CheckInputPath(inputPath)) return message;
  if (std::optional<std::string> message = CheckOutputPath(outputPath)) return message;
  return CheckOutputIsNotInput(outputPath, {inputPath});
}

std::optional<std::string> CheckListPaths(const std::vector<std::string>& inputFiles, const std::string& outputPath) {
  // The pages of a manual share a few folders: each is looked at once.
  std::unordered_set<std::string> enterable;
  for (const std::string& path : inputFiles) {
    std::optional<std::string> folder = FolderToCheck(path);
    if (folder && enterable.contains(*folder)) continue;
    if (std::optional<std::string> message = CheckInputPath(path)) return message;
    enterable.insert(*folder);
  }
  if (std::optional<std::string> message = CheckOutputPath(outputPath)) return message;
  return CheckOutputIsNotInput(outputPath, inputFiles);
}

}  // namespace kestrane
