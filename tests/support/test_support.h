#pragma once

/// What the engine and CLI tests share: a scratch folder, file helpers and an observer that records.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/job/merge_observer.h"

namespace kestrane::testing {

/// A fresh folder under the system's temporary folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  /// path() + "/" + name.
  std::string operator/(std::string_view name) const;
  /// Writes `bytes` to `name` (folders created as needed) and returns the full path.
  std::string Write(std::string_view name, std::string_view bytes) const;
  /// Names of the entries in the folder, sorted.
  std::vector<std::string> List() const;

 private:
  std::string path_;
};

/// The file's bytes; "<missing>" when it cannot be read.
std::string ReadBytes(const std::string& path);

/// Keeps every call of a run in order, as lines: "started", "step 0/3 /path/a.html", "finished 0".
class RecordingObserver final : public MergeObserver {
 public:
  void RunStarted() override;
  void StepStarted(std::size_t index, std::size_t total, std::string_view page) override;
  void RunFinished(const MergeReport& report) override;
  void PagesFound(std::size_t count) override;  ///< "found 2"
  std::vector<std::string> calls() const;

 private:
  void Record(std::string line);
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace kestrane::testing
