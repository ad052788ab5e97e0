/*
 * Gives tests a scratch folder that cleans up after itself, whole-file reading, and an observer
 * that turns callbacks into lines of text. TempDir makes its folder in the constructor and throws
 * when that or a write fails, but ignores errors while removing the folder, since an exception
 * leaving a destructor would end the program.
 */
#include "tests/support/test_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

namespace kestrane::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "kestrane-test-XXXXXX").string();
  // mkdtemp replaces the X characters in the buffer it is given, so path_ is taken from pattern
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests take write bits away; give them back so the folder can go.
  for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

std::string TempDir::operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

std::string TempDir::Write(std::string_view name, std::string_view bytes) const {
  std::string full = *this / name;
  fs::create_directories(fs::path(full).parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + full);
  return full;
}

std::vector<std::string> TempDir::List() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
  // The directory iterator gives no fixed order; sorting makes the list comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void RecordingObserver::RunStarted() { Record("started"); }

void RecordingObserver::StepStarted(std::size_t index, std::size_t total, std::string_view page) {
  std::string line = "step " + std::to_string(index) + "/" + std::to_string(total);
  // An empty page adds no trailing space: the line is then just "step 0/3".
  if (!page.empty()) line += " " + std::string(page);
  Record(std::move(line));
}

void RecordingObserver::RunFinished(const MergeReport& report) {
  Record("finished " + std::to_string(report.Result()));
}

void RecordingObserver::PagesFound(std::size_t count) { Record("found " + std::to_string(count)); }

void RecordingObserver::Record(std::string line) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(std::move(line));
}

std::vector<std::string> RecordingObserver::calls() const {
  // Returns a copy made under the lock, so the caller can read it even while another thread
  // records more.
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

}  // namespace kestrane::testing
