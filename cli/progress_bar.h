#pragma once

/// The one-line progress bar kestrane-cli draws on a terminal while a merge runs.

#include <iosfwd>
#include <mutex>
#include <string>
#include <vector>

#include "engine/merge_job.h"

namespace kestrane::cli {

class ProgressBar final : public MergeNotifier {
 public:
  /// `names` label the steps by index; a step without a name shows its number only.
  ProgressBar(std::ostream& err, int width, std::vector<std::string> names);
  void Post(unsigned message, std::uint64_t wParam, std::int64_t lParam) override;

  /// The line for step `index` of `total` (the step starting), fitted to the width.
  static std::string Line(std::size_t total, std::size_t index, const std::string& name, int width);

 private:
  std::mutex mutex_;
  std::ostream& err_;
  int width_;
  std::vector<std::string> names_;
  bool drawn_ = false;
};

}  // namespace kestrane::cli
