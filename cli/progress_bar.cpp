/*
 * Redraws one terminal line in place: each draw returns to the line's start and erases what is
 * left of a longer one before. The mutex keeps draws from mixing and guards drawn_.
 */
#include "cli/progress_bar.h"

#include <algorithm>
#include <ostream>

#include "engine/platform/paths.h"

namespace kestrane::cli {

ProgressBar::ProgressBar(std::ostream& err, int width) : err_(err), width_(width) {}

std::string ProgressBar::Line(std::size_t total, std::size_t index, const std::string& name, int width) {
  constexpr std::size_t kBarCells = 24;
  const std::size_t done = std::min(index, total);
  // Step 3 of 8 fills 3 * 24 / 8 = 9 cells and is labelled 4/8, as the index counts from zero.
  const std::size_t filled = total == 0 ? 0 : done * kBarCells / total;
  std::string line = "[" + std::string(filled, '#') + std::string(kBarCells - filled, '.') + "] " +
                     std::to_string(done + 1) + "/" + std::to_string(total);
  if (!name.empty()) line += " " + name;
  // Leaves the last column free so that the line does not wrap; the floor of 10 keeps limit - 3
  // from underflowing.
  const std::size_t limit = static_cast<std::size_t>(std::max(width - 1, 10));
  if (line.size() > limit) line = line.substr(0, limit - 3) + "...";
  return line;
}

void ProgressBar::StepStarted(std::size_t index, std::size_t total, std::string_view page) {
  std::lock_guard<std::mutex> lock(mutex_);
  err_ << '\r' << Line(total, index, FileNameOf(page), width_) << "\x1b[K" << std::flush;
  drawn_ = true;
}

void ProgressBar::PagesFound(std::size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  err_ << "\rfinding pages: " << count << (count == 1 ? " page" : " pages") << "\x1b[K" << std::flush;
  drawn_ = true;
}

void ProgressBar::RunFinished(const MergeReport&) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!drawn_) return;
  err_ << "\r\x1b[K" << std::flush;
  drawn_ = false;
}

}  // namespace kestrane::cli
