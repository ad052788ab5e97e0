#include "engine/job/provisional_pages.h"

#include <shared_mutex>
#include <unordered_set>
#include <utility>

namespace kestrane {

namespace {

LinkTarget FileTarget(const std::string& file) { return {LinkTarget::Kind::File, file, false, "", false, ""}; }

}  // namespace

ProvisionalPages::ProvisionalPages(const ResolvePlan& plan, std::function<bool(const std::string&)> mayBePage)
    : plan_(plan), mayBePage_(std::move(mayBePage)) {}

std::size_t ProvisionalPages::NumberOf(const std::string& path) {
  std::string key = plan_.files().Canonical(path);
  if (key.empty()) key = path;
  const auto [at, added] = numberOf_.try_emplace(std::move(key), paths_.size());
  if (added) paths_.push_back(path);
  return at->second;
}

std::size_t ProvisionalPages::Ask(const std::string& file, bool own, std::vector<std::size_t>& asked) {
  // A page's own question is kept apart: a link may have found its file no page before.
  std::unordered_map<std::string, std::size_t>& questionOf = own ? ownQuestionOf_ : questionOf_;
  {
    // Most questions were asked before, by another page: those are answered side by side.
    const std::shared_lock<std::shared_mutex> lock(mutex_);
    if (const auto known = questionOf.find(file); known != questionOf.end()) {
      asked.push_back(known->second);
      return questions_[known->second].answer;
    }
  }
  // As the plan finds a page: the file itself, or the index of a folder.
  FileKinds& files = plan_.files();
  const std::string page = !own && files.Of(file) == FileKinds::Kind::Folder ? FolderIndex(file) : file;
  const bool isPage = own || mayBePage_(page);
  const std::lock_guard<std::shared_mutex> lock(mutex_);
  const auto [at, added] = questionOf.try_emplace(file, questions_.size());
  if (added) questions_.push_back({file, isPage ? NumberOf(page) : kNoPage});
  asked.push_back(at->second);
  return questions_[at->second].answer;
}

std::size_t ProvisionalPages::PageOf(const LinkTarget& target, std::vector<std::size_t>& asked) {
  if (target.kind != LinkTarget::Kind::File) return kNoPage;
  return Ask(target.file, false, asked);
}

std::size_t ProvisionalPages::Own(const std::string& path, std::vector<std::size_t>& asked) {
  return Ask(path, true, asked);
}

bool ProvisionalPages::Settled::Holds(const std::vector<std::size_t>& asked) const {
  for (const std::size_t question : asked)
    if (question >= holds_.size() || !holds_[question]) return false;
  return true;
}

ProvisionalPages::Settled ProvisionalPages::Settle() const {
  const std::shared_lock<std::shared_mutex> lock(mutex_);
  Settled settled;
  settled.pages_.assign(paths_.size(), kNoPage);
  // A number stands for the plan's page at its path, unless another number stands for the same page.
  std::unordered_map<std::size_t, std::size_t> numberOfPage;
  std::unordered_set<std::size_t> shared;
  for (std::size_t number = 0; number < paths_.size(); ++number) {
    const std::size_t page = plan_.PageAt(paths_[number]);
    if (page == kNoPage) continue;
    if (!numberOfPage.try_emplace(page, number).second) shared.insert(page);
    settled.pages_[number] = page;
  }
  for (std::size_t& page : settled.pages_)
    if (shared.contains(page)) page = kUnsettled;
  settled.holds_.reserve(questions_.size());
  for (const Question& question : questions_) {
    const std::size_t page = plan_.PageOf(FileTarget(question.file));
    const std::size_t guessed = question.answer == kNoPage ? kNoPage : settled.pages_[question.answer];
    settled.holds_.push_back(guessed != kUnsettled && guessed == page);
  }
  return settled;
}

}  // namespace kestrane
