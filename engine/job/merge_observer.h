#pragma once

/// How a host follows a run: typed calls on the run's own thread.

#include <cstddef>
#include <string_view>

#include "engine/job/merge_report.h"

namespace kestrane {

/// Called on the worker thread, in this order: RunStarted, PagesFound while pages are followed, StepStarted for every
/// step, RunFinished. An
/// implementation passes the calls on without blocking: the window posts them to itself, the CLI draws a bar.
class MergeObserver {
 public:
  virtual ~MergeObserver() = default;
  virtual void RunStarted() = 0;
  /// Step `index` (0-based) of `total` begins: a listed file, or a link of the contents page. `page` is the file
  /// the step reads, "" when it reads none.
  virtual void StepStarted(std::size_t index, std::size_t total, std::string_view page) = 0;
  virtual void RunFinished(const MergeReport& report) = 0;
  /// Following pages from a contents page: `count` pages are found so far, the contents page included. A host that
  /// shows no such count need not listen.
  virtual void PagesFound(std::size_t count) { static_cast<void>(count); }
};

}  // namespace kestrane
