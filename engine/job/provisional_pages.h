#pragma once

/// The resolving merge's pages while they are still being found: a page can be loaded before the plan is fixed,
/// with numbers of their own for the pages its links lead to, and taken as it is once the plan turns out as guessed.

#include <cstddef>
#include <functional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/job/resolve_plan.h"
#include "engine/markup/link_target.h"

namespace kestrane {

/// Numbers the files that links lead to, on any thread, as a plan would that holds every file `mayBePage` calls a
/// page. Each question a page's links ask is noted, so that once the plan is fixed the page can be checked: it was
/// loaded as the plan would have loaded it when each file it asked about is a page of the plan or not as guessed,
/// or, for a file guessed a page, when it is no page of the plan at all and its links can be written otherwise.
class ProvisionalPages final {
 public:
  /// `plan`: the plan the pages will go into, whose files are known already; `mayBePage(path)`, asked with an
  /// absolute, normal path on any thread: whether the file may become a page.
  ProvisionalPages(const ResolvePlan& plan, std::function<bool(const std::string&)> mayBePage);

  /// The number of the page a link's target is, kNoPage when it is none (as ResolvePlan::PageOf); the question
  /// goes into `asked`.
  std::size_t PageOf(const LinkTarget& target, std::vector<std::size_t>& asked);
  /// The number of the page at `path`, the one being loaded, whatever `mayBePage` says of it.
  std::size_t Own(const std::string& path, std::vector<std::size_t>& asked);

  /// The answers checked against the plan once it holds every page.
  class Settled final {
   public:
    /// True when every question in `asked` has the answer the plan gives, or is a file guessed a page that the
    /// plan does not hold.
    bool Holds(const std::vector<std::size_t>& asked) const;
    /// The plan's page for a number; kNoPage when the plan holds no page for it, kUnsettled when it holds one that
    /// another number stands for too.
    std::size_t PageOf(std::size_t number) const { return number < pages_.size() ? pages_[number] : kUnsettled; }

   private:
    friend class ProvisionalPages;
    std::vector<std::size_t> pages_;  ///< by number
    std::vector<bool> holds_;         ///< by question
  };
  Settled Settle() const;

  static constexpr std::size_t kNoPage = ResolvePlan::kNoPage;
  static constexpr std::size_t kUnsettled = ResolvePlan::kNoPage - 1;

 private:
  struct Question {
    std::string file;              ///< the target's file
    std::size_t answer = kNoPage;  ///< the number given
  };
  std::size_t Ask(const std::string& file, bool own, std::vector<std::size_t>& asked);
  std::size_t NumberOf(const std::string& path);

  const ResolvePlan& plan_;
  std::function<bool(const std::string&)> mayBePage_;
  mutable std::shared_mutex mutex_;
  std::vector<Question> questions_;
  std::unordered_map<std::string, std::size_t> questionOf_;     ///< by the file a link leads to
  std::unordered_map<std::string, std::size_t> ownQuestionOf_;  ///< by the file of the page being loaded
  std::vector<std::string> paths_;                              ///< by number: the page's path as first met
  std::unordered_map<std::string, std::size_t> numberOf_;       ///< by canonical path (or path, where it has none)
};

}  // namespace kestrane
