/*
 * Runs the search through finder_ and ties the dialog's life to it: a successful Start creates
 * dialog_ and Finish destroys it, so the pointer doubles as the running flag. Cancel only sets
 * cancelled_ and asks finder_ to stop; the dialog object stays until Finish.
 */
#include "ui/start_page_search.h"

#include <QWidget>

#include <utility>

#include "ui/small_dialogs.h"

namespace kestrane::ui {

StartPageSearch::StartPageSearch(QWidget* window) : window_(window), finder_(window) {}

StartPageSearch::~StartPageSearch() = default;

bool StartPageSearch::Start(std::string startPage, FollowOption follow, std::size_t maxPages, std::string rootFolder) {
  // When finder_ cannot start, dialog_ is left as it was and no dialog is made.
  if (!finder_.Start(std::move(startPage), follow, maxPages, std::move(rootFolder))) return false;
  dialog_ = CdlgInfo::ShowOver(window_);
  dialog_->setObjectName(QStringLiteral("findDialog"));
  dialog_->SetMessage(QStringLiteral("Finding the pages from the start page.\nClose this to cancel."));
  dialog_->ShowBusy();
  QObject::connect(dialog_.get(), &CdlgInfo::dismissed, window_, [this] { Cancel(); });
  cancelled_ = false;
  return true;
}

void StartPageSearch::ShowCount() {
  const std::size_t count = finder_.TakeCount();
  if (dialog_ != nullptr)
    dialog_->SetMessage(
        QStringLiteral("Finding the pages from the start page: %1 found.\nClose this to cancel.").arg(count));
}

std::optional<DiscoveredPages> StartPageSearch::Finish() {
  // Result and dialog are released on both paths; cancelled_ only decides whether the caller gets
  // the pages.
  DiscoveredPages found = finder_.TakeResult();
  dialog_.reset();
  if (cancelled_) return std::nullopt;
  return found;
}

void StartPageSearch::Cancel() {
  cancelled_ = true;
  finder_.Stop();
}

}  // namespace kestrane::ui
