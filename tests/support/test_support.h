#pragma once

/// What the engine and CLI tests share: a scratch folder, file helpers and a notifier that records.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/merge_job.h"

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

/// Keeps every notification of a run in order.
class RecordingNotifier final : public MergeNotifier {
 public:
  struct Message {
    unsigned message;
    std::uint64_t wParam;
    std::int64_t lParam;
    bool operator==(const Message&) const = default;
  };
  void Post(unsigned message, std::uint64_t wParam, std::int64_t lParam) override;
  std::vector<Message> messages() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Message> messages_;
};

}  // namespace kestrane::testing
