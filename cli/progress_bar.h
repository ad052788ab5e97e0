#pragma once

/// The one-line progress bar kestrane-cli draws on a terminal while a merge runs.

#include <iosfwd>
#include <mutex>
#include <string>

#include "engine/job/merge_observer.h"

namespace kestrane::cli {

class ProgressBar final : public MergeObserver {
 public:
  ProgressBar(std::ostream& err, int width);
  void RunStarted() override {}
  /// Draws the step's line, named after the file it reads.
  void StepStarted(std::size_t index, std::size_t total, std::string_view page) override;
  /// Draws the count of pages found so far.
  void PagesFound(std::size_t count) override;
  /// Clears the line.
  void RunFinished(const MergeReport& report) override;

  /// The line for step `index` of `total` (the step starting), fitted to the width.
  static std::string Line(std::size_t total, std::size_t index, const std::string& name, int width);

 private:
  std::mutex mutex_;
  std::ostream& err_;
  int width_;
  bool drawn_ = false;
};

}  // namespace kestrane::cli
