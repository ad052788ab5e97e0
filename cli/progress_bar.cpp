#include "cli/progress_bar.h"

#include <algorithm>
#include <ostream>

namespace kestrane::cli {

ProgressBar::ProgressBar(std::ostream& err, int width, std::vector<std::string> names)
    : err_(err), width_(width), names_(std::move(names)) {}

std::string ProgressBar::Line(std::size_t total, std::size_t index, const std::string& name, int width) {
  constexpr std::size_t kBarCells = 24;
  const std::size_t done = std::min(index, total);
  const std::size_t filled = total == 0 ? 0 : done * kBarCells / total;
  std::string line = "[" + std::string(filled, '#') + std::string(kBarCells - filled, '.') + "] " +
                     std::to_string(done + 1) + "/" + std::to_string(total);
  if (!name.empty()) line += " " + name;
  const std::size_t limit = static_cast<std::size_t>(std::max(width - 1, 10));
  if (line.size() > limit) line = line.substr(0, limit - 3) + "...";
  return line;
}

void ProgressBar::Post(unsigned message, std::uint64_t wParam, std::int64_t lParam) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (message == WM_MERGE_PROGRESS) {
    const auto index = static_cast<std::size_t>(lParam);
    const std::string& name = index < names_.size() ? names_[index] : std::string();
    err_ << '\r' << Line(static_cast<std::size_t>(wParam), index, name, width_) << "\x1b[K" << std::flush;
    drawn_ = true;
  } else if (message == WM_MERGE_FINISHED && drawn_) {
    err_ << "\r\x1b[K" << std::flush;
    drawn_ = false;
  }
}

}  // namespace kestrane::cli
