#include "engine/run/toc_merge.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "engine/document/merged_document.h"
#include "engine/document/output_encoding.h"
#include "engine/html/document.h"
#include "engine/load/page_cleanup.h"
#include "engine/load/page_loader.h"
#include "engine/load/script_harvest.h"
#include "engine/load/style_harvest.h"
#include "engine/load/text_file.h"
#include "engine/markup/ascii_case.h"
#include "engine/markup/markup_tags.h"
#include "engine/markup/text_pass.h"
#include "engine/plan/page_discovery.h"
#include "engine/platform/paths.h"
#include "engine/run/merge_run.h"
#include "engine/store/chunked_text.h"

namespace kestrane {

namespace {

constexpr std::string_view kBlankPrefix = "about:blank";

/// A link's target with a leading "about:blank" taken off once.
std::string PageNameOf(const std::string& href) {
  if (href.starts_with(kBlankPrefix)) return href.substr(kBlankPrefix.size());
  return href;
}

/// A link as a quick read of a page's markup finds it: the target and the markup, from the tag to its end tag.
struct QuickLink {
  std::string href;
  std::string_view markup;
};

/// The links of `markup` in order, read tag by tag without parsing it: what parsing it will most likely give. Stops
/// at a tag it cannot read, and at a target it cannot read as the parser would (one with a character reference
/// other than "&amp;").
std::vector<QuickLink> ReadLinksQuickly(std::string_view markup) {
  std::vector<QuickLink> links;
  // The first end tag of a link from where the last search began: the tags come in order, so each part of the
  // markup is looked through once.
  std::optional<std::size_t> closeAt;
  auto linkEnd = [&](std::size_t from) {
    if (!closeAt || (*closeAt != std::string_view::npos && *closeAt < from)) {
      std::size_t close = from;
      while ((close = markup.find("</", close)) != std::string_view::npos && !IsEndTagAt(markup, close, "a"))
        close += 2;
      closeAt = close;
    }
    return *closeAt == std::string_view::npos ? markup.size() : std::min(markup.size(), *closeAt + 4);
  };
  std::string name;
  std::vector<MarkupAttribute> attributes;
  for (std::size_t at = 0; (at = markup.find('<', at)) != std::string_view::npos;) {
    if (markup.substr(at).starts_with("<!--")) {
      if (!SkipMarkupComment(markup, at)) break;
      continue;
    }
    if (at + 1 >= markup.size() || !IsAsciiAlpha(markup[at + 1])) {
      ++at;
      continue;
    }
    const std::size_t tag = at;
    name.clear();
    attributes.clear();
    if (!ReadMarkupTag(markup, at, name, attributes)) break;
    if (name == "script" || name == "style") {  // text up to the end tag, where markup means nothing
      while ((at = markup.find("</", at)) != std::string_view::npos && !IsEndTagAt(markup, at, name)) at += 2;
      if (at == std::string_view::npos) break;
      continue;
    }
    const MarkupAttribute* href = FindMarkupAttribute(attributes, "href");
    if ((name != "a" && name != "area") || href == nullptr) continue;
    std::string target(href->value);
    ReplaceAll(target, "&amp;", "&");
    if (target.find('&') != std::string::npos) break;
    // A link's markup as far as its end tag, or a long way on when it has none in reach.
    constexpr std::size_t kMostMarkup = 4 << 10;
    const std::size_t end = name == "a" ? std::min(linkEnd(at), at + kMostMarkup) : at;
    links.push_back({std::move(target), markup.substr(tag, end - tag)});
  }
  return links;
}

}  // namespace

std::uint64_t MergedTextLimit(const MergeTuning& tuning, std::uint64_t bytesRead) {
  return 8 * bytesRead + tuning.growthAllowanceBytes;
}

std::uint64_t MergedWorkLimit(const MergeTuning& tuning, std::uint64_t bytesRead) {
  return 64 * bytesRead + tuning.workAllowanceBytes;
}

void PlanContentsPages(const std::string& tocPath, const PlanHooks& hooks, MergePlan& plan) {
  const std::string tocFolder = FolderOf(tocPath);
  const std::string tocFile = AbsoluteNormal(tocPath);
  // The contents page is read once: the quick read, the parse, the merged text, and a link of its own back to it
  // all take this text.
  plan.contentsText = ReadPageFile(tocPath);
  auto linkedPage = [&](const std::string& pageName) {
    std::string path = JoinPath(tocFolder, pageName);
    const bool read = IsHtmlPagePath(path);
    PlannedPage page{.path = std::move(path), .recipe = LinkedPageRecipe(read), .use = {.separator = true}};
    if (read && AbsoluteNormal(page.path) == tocFile) page.text = plan.contentsText;
    return page;
  };

  // Parsing a long contents page takes a while, which the other cores spend loading the pages a quick read of it
  // finds; those its links then take are kept.
  if (plan.contentsText->opened && hooks.guessedPages) {
    MergePlan guessed;
    guessed.route = plan.route;
    guessed.scope = plan.scope;
    guessed.sheets = plan.sheets;
    std::unordered_set<std::string> guessedNames;
    for (QuickLink& link : ReadLinksQuickly(plan.contentsText->text)) {
      std::string pageName = PageNameOf(link.href);
      if (!IsNavigationLink(link.markup, TocNavigationMarkers) && guessedNames.insert(pageName).second)
        guessed.pages.push_back(linkedPage(pageName));
    }
    hooks.guessedPages(PlannedTasks(guessed));
  }

  // Its linked sheets are read with it, as the loader reads every page's, from the folder the merged document
  // takes them from.
  const PageTask contentsTask{.path = tocPath,
                              .recipe = ContentsPageRecipe(),
                              .text = plan.contentsText,
                              .scope = nullptr,
                              .sheets = plan.sheets,
                              .sheetFolder = tocPath.find(kPathSeparator) != std::string::npos ? tocFolder : "",
                              .sheetScope = plan.scope.get()};
  LoadedPage toc = LoadPage(contentsTask);
  if (!toc.opened) {
    plan.problems.push_back(
        {tocPath, toc.tooLarge ? FileProblem::Kind::TooLarge : FileProblem::Kind::CannotOpen, toc.readError});
    plan.refusal = "the contents page cannot be read";
    return;
  }
  for (html::LinkElement& link : toc.links) {
    ContentsLink& step = plan.links.emplace_back();
    step.pageName = PageNameOf(link.href);
    step.navigation = IsNavigationLink(link.outerHtml, TocNavigationMarkers);
    step.markup = std::move(link.outerHtml);
  }
  toc.links.clear();

  // Which pages the links take, and in what order, follows from the contents page alone, so they can be read
  // and parsed ahead while the passes run, and the names the passes look for found in them there.
  std::unordered_set<std::string> pageNames;
  for (ContentsLink& step : plan.links) {
    if (!step.navigation && (step.pageName.find_first_of("#/\\") != std::string::npos ||
                             !IsHtmlPagePath(JoinPath(tocFolder, step.pageName))))
      ++plan.linksOnlyResolvingLands;
    if (step.navigation || !pageNames.insert(step.pageName).second) {
      plan.steps.push_back(MergePlan::kNoPage);
      continue;
    }
    step.firstMention = true;
    plan.trackedNames.push_back(step.pageName);
    plan.steps.push_back(plan.pages.size());
    plan.pages.push_back(linkedPage(step.pageName));
  }
  plan.reportedSteps = plan.links.size();
  // The contents page goes in first, while the pages load.
  plan.leadPage = std::move(toc);
  plan.leadPath = tocPath;
  plan.leadUse = {.title = true, .headParts = true, .separator = false};
}

namespace {

/// The plain contents merge's passes: each link's page name becomes a jump to the anchor its page starts with,
/// and the navigation links go, from the whole text gathered so far.
class ContentsLinkPasses final : public BodyPassRunner {
 public:
  ContentsLinkPasses(const MergeTuning& tuning, MergePlan& plan, MergedDocument& document)
      : tuning_(tuning), links_(plan.links), document_(document), body_(document.body()) {
    // The links keep the contents page's encoding; they follow the body when it turns to UTF-8.
    document.OnTurnToUtf8([this](html::PageEncoding from) {
      for (ContentsLink& link : links_) {
        ConvertToUtf8(link.markup, from);
        ConvertToUtf8(link.pageName, from);
      }
    });
  }

  std::optional<std::string> BeforeStep(std::size_t step, std::size_t) override {
    // Each pass costs what it reads; names all over the text make every pass read all of it.
    if (body_.workBytes() > MergedWorkLimit(tuning_, document_.bytesRead())) return std::string(kWorkRefusal);
    const ContentsLink& link = links_[step];
    if (link.navigation) {
      body_.ReplaceAll(link.markup, kRemovedLinkMark);
      // The link may already point at an anchor, when its page was taken by an earlier link.
      std::string rewritten = link.markup;
      ReplaceAll(rewritten, link.pageName, "#" + link.pageName);
      body_.ReplaceAll(rewritten, kRemovedLinkMark);
    }
    return std::nullopt;
  }

  std::optional<std::string> BeforePage(std::size_t step, std::size_t) override {
    const ContentsLink& link = links_[step];
    // Names inside names grow the text by a byte an occurrence each pass: the pass stops once past the limit.
    const std::uint64_t limit = MergedTextLimit(tuning_, document_.bytesRead());
    if (body_.ReplaceAll(link.pageName, "#" + link.pageName, limit) == ChunkedText::kPastLimit || body_.size() > limit)
      return std::string(kGrowthRefusal);
    body_.Append("\n<a name=\"" + EscapeDoubleQuotes(link.pageName) + "\"></a>");
    return std::nullopt;
  }

  void PageTaken(std::size_t, LoadedPage&) override {}

  void PageAdded(LoadedPage& page, bool added) override {
    if (!added) return;
    for (const std::string& markup : page.navigationLinks) body_.ReplaceAll(markup, kRemovedLinkMark);
  }

  void AfterPages() override {}

 private:
  const MergeTuning& tuning_;
  std::vector<ContentsLink>& links_;
  MergedDocument& document_;
  ChunkedText& body_;
};

}  // namespace

std::unique_ptr<BodyPassRunner> MakeContentsLinkPasses(const MergeTuning& tuning, MergePlan& plan,
                                                       MergedDocument& document) {
  return std::make_unique<ContentsLinkPasses>(tuning, plan, document);
}

MergeReport MergeFromToc(const MergeJob& job) { return RunMergeRoute(job, MergeRoute::Contents); }

}  // namespace kestrane
