#include "engine/plan/merge_plan.h"

#include <utility>

#include "engine/load/text_file.h"
#include "engine/platform/file_access.h"
#include "engine/platform/paths.h"

namespace kestrane {

namespace {

// What every resolving page goes through: its navigation links (text and image) and what they leave go, then the
// rules, the brackets and bars they emptied, the separators left, and the final patterns.
const std::vector<CleanupStep> kResolvingCleanup = {
    CleanupStep::RemoveResolvingNavigationLinks,
    CleanupStep::RemoveRules,
    CleanupStep::RemoveBracketsAroundRemovedLinks,
    CleanupStep::RemoveEmptiedNavigationBars,
    CleanupStep::RemoveEmptySeparators,
    CleanupStep::FinalCleanup,
};

}  // namespace

MergeRoute RouteOf(const MergeRequest& request) {
  // Pages found by following are files in a folder tree: only the resolving merge takes them as such. Only it knows
  // where each page starts, too, and the files the pages show.
  const bool following = request.mode == MergeMode::TableOfContents && request.follow.mode != FollowMode::None;
  if (request.resolveLinks || request.embedResources || following || request.pageBreaks ||
      !request.removeSelectors.empty())
    return MergeRoute::Resolving;
  return request.mode == MergeMode::TableOfContents ? MergeRoute::Contents : MergeRoute::FileList;
}

HeadRecipe HeadRecipeOf(const MergeRequest& request) {
  const MergeRoute route = RouteOf(request);
  HeadRecipe head;
  head.harvest = request.mode;
  // Embedding puts the sheets inline: no CSS file is written.
  head.cssMode = request.embedResources ? CssMode::Internal : request.cssMode;
  head.pageBreakStyle = request.pageBreaks;
  head.sheetsInUtf8 = route == MergeRoute::Resolving;
  head.rewriteSheetAddresses = head.distinctParts = route == MergeRoute::Resolving;
  return head;
}

PageRecipe ContentsPageRecipe() {
  PageRecipe recipe;
  recipe.keepTitle = recipe.keepHeadParts = recipe.keepLinks = true;
  return recipe;
}

PageRecipe LinkedPageRecipe(bool read) {
  PageRecipe recipe;
  recipe.read = read;
  // The navigation links go from the whole merged text, where a later page may have put them.
  recipe.cleanup = {CleanupStep::HandOverNavigationLinks, CleanupStep::RemoveRules};
  return recipe;
}

PageRecipe ListedPageRecipe(bool first) {
  PageRecipe recipe;
  recipe.keepTitle = first;
  recipe.keepHeadParts = true;
  recipe.cleanup = {CleanupStep::RemoveNavigationLinks, CleanupStep::RemoveRules, CleanupStep::RemoveEmptySeparators,
                    CleanupStep::FinalCleanup};
  return recipe;
}

PageRecipe ResolvingPageRecipe(const ResolvingPage& page) {
  PageRecipe recipe;
  recipe.inUtf8 = recipe.rewriteLinks = true;
  recipe.navigation = page.contentsPage ? NavigationKind::ResolvingContents : NavigationKind::ResolvingPage;
  recipe.cleanup = kResolvingCleanup;
  recipe.keepTitle = page.first;
  recipe.keepHeadParts = true;
  recipe.countImages = page.countImages;
  // The site's chrome is told from the pages' blocks.
  recipe.findBlocks = true;
  return recipe;
}

std::shared_ptr<PageFile> ReadPageFile(const std::string& path) {
  auto read = std::make_shared<PageFile>();
  FileIdentity identity;
  read->opened = ReadTextFileInto(path, read->text, &read->failure, &identity);
  if (read->opened && FileIdentitiesKnown()) read->identity = identity;
  if (!read->opened) read->text.clear();
  return read;
}

std::string SheetFolderOf(const std::string& path, const std::string& before) {
  return path.find(kPathSeparator) != std::string::npos ? FolderOf(path) : before;
}

PageTask PlannedTask(const MergePlan& plan, const PlannedPage& page, std::size_t index,
                     const std::string& sheetFolder) {
  PageTask task;
  task.path = page.path;
  task.recipe = page.recipe;
  if (page.recipe.keepHeadParts) {
    task.sheets = plan.sheets;
    task.sheetFolder = sheetFolder;
    task.sheetScope = plan.scope.get();
  }
  if (plan.route == MergeRoute::Contents) {
    // A page outside the manual keeps its anchor, with nothing behind it.
    task.scope = plan.scope.get();
  } else if (plan.route == MergeRoute::Resolving) {
    task.resolve = plan.resolve.get();
    task.resolvePage = index;
    task.removeSelectors = plan.removeSelectors.get();
  }
  task.text = page.text;
  task.loaded = page.loaded;
  return task;
}

std::vector<PageTask> PlannedTasks(const MergePlan& plan) {
  std::vector<PageTask> tasks;
  tasks.reserve(plan.pages.size());
  std::string sheetFolder;
  if (plan.leadPage) sheetFolder = SheetFolderOf(plan.leadPath, sheetFolder);
  for (std::size_t i = 0; i < plan.pages.size(); ++i) {
    sheetFolder = SheetFolderOf(plan.pages[i].path, sheetFolder);
    tasks.push_back(PlannedTask(plan, plan.pages[i], i, sheetFolder));
  }
  return tasks;
}

}  // namespace kestrane
