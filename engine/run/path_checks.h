#pragma once

/// The checks a merge must pass before it starts, with the messages the user sees when one fails.

#include <optional>
#include <string>
#include <vector>

namespace kestrane {

/// The output path must have a folder that exists. Returns the message when it does not.
std::optional<std::string> CheckOutputPath(const std::string& outputPath);

/// The output must not be one of the files the merge reads (any spelling, or a link to it). Returns the message
/// naming that file when it is.
std::optional<std::string> CheckOutputIsNotInput(const std::string& outputPath, const std::vector<std::string>& inputs);

/// The manual's folder, when one is named: it must be a folder that exists. Returns the message when it is not.
std::optional<std::string> CheckRootFolder(const std::string& rootFolder);

/// Table-of-contents mode: the contents page's folder, then the output path, then that they are not one file.
std::optional<std::string> CheckTocPaths(const std::string& inputPath, const std::string& outputPath);

/// Multi-file mode: each file's folder from the top, stopping at the first failure, then the output path, then that
/// the output is none of the files.
std::optional<std::string> CheckListPaths(const std::vector<std::string>& inputFiles, const std::string& outputPath);

}  // namespace kestrane
