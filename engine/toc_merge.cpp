#include "engine/toc_merge.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>

#include "engine/ascii_case.h"
#include "engine/chunked_text.h"
#include "engine/html/document.h"
#include "engine/markup_tags.h"
#include "engine/merged_document.h"
#include "engine/output_encoding.h"
#include "engine/page_cleanup.h"
#include "engine/page_loader.h"
#include "engine/paths.h"
#include "engine/script_harvest.h"
#include "engine/style_harvest.h"
#include "engine/text_file.h"
#include "engine/text_pass.h"

namespace kestrane {

namespace {

constexpr std::string_view kBlankPrefix = "about:blank";

/// A link's target with a leading "about:blank" taken off once.
std::string PageNameOf(const std::string& href) {
  if (href.starts_with(kBlankPrefix)) return href.substr(kBlankPrefix.size());
  return href;
}

/// One link of the contents page, decided before any page is read.
struct LinkStep {
  std::string markup;
  std::string pageName;
  bool navigation = false;
  bool firstMention = false;  ///< the link takes a page; its task is the next one
};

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

bool IsHtmlPagePath(std::string_view path) {
  const std::string name = FileNameOf(path);
  constexpr std::array<std::string_view, 4> kPageExtensions = {".htm", ".html", ".xhtml", ".shtml"};
  return std::any_of(kPageExtensions.begin(), kPageExtensions.end(),
                     [&](std::string_view extension) { return EndsWithIgnoringAsciiCase(name, extension); });
}

std::uint64_t MergedTextLimit(const MergeTuning& tuning, std::uint64_t bytesRead) {
  return 8 * bytesRead + tuning.growthAllowanceBytes;
}

std::uint64_t MergedWorkLimit(const MergeTuning& tuning, std::uint64_t bytesRead) {
  return 64 * bytesRead + tuning.workAllowanceBytes;
}

MergeReport MergeFromToc(const MergeJob& job) {
  const std::string& tocPath = job.request.contentsPath;
  MergedDocument document(job, true);
  const std::string tocFolder = FolderOf(tocPath);
  auto pageTask = [&](const std::string& pageName) {
    std::string path = JoinPath(tocFolder, pageName);
    const bool read = IsHtmlPagePath(path);
    PageTask task{std::move(path), PageTask::Cleanup::RulesOnly, read, false, false, false};
    // A page outside the manual keeps its anchor, with nothing behind it.
    task.scope = &document.scope();
    return task;
  };

  // Parsing a long contents page takes a while, which the other cores spend loading the pages a quick read of it
  // finds; those its links then take are kept.
  std::vector<PageTask> guessed;
  if (std::optional<std::string> markup = ReadTextFile(tocPath)) {
    std::unordered_set<std::string> guessedNames;
    for (QuickLink& link : ReadLinksQuickly(*markup)) {
      std::string pageName = PageNameOf(link.href);
      if (!IsNavigationLink(link.markup, TocNavigationMarkers) && guessedNames.insert(pageName).second)
        guessed.push_back(pageTask(pageName));
    }
  }
  PageLoader loader(std::move(guessed), job.tuning.loaderThreads, true);

  LoadedPage toc = LoadPage({tocPath, PageTask::Cleanup::None, true, true, true, true});
  if (!toc.opened) {
    document.report().problems.push_back(
        {tocPath, toc.tooLarge ? FileProblem::Kind::TooLarge : FileProblem::Kind::CannotOpen, toc.readError});
    return document.Abandon("the contents page cannot be read");
  }
  std::vector<LinkStep> steps;
  for (html::LinkElement& link : toc.links) {
    LinkStep& step = steps.emplace_back();
    step.pageName = PageNameOf(link.href);
    step.navigation = IsNavigationLink(link.outerHtml, TocNavigationMarkers);
    step.markup = std::move(link.outerHtml);
  }
  toc.links.clear();

  // Which pages the links take, and in what order, follows from the contents page alone, so they can be read
  // and parsed ahead while the passes run, and the names the passes look for found in them there.
  std::unordered_set<std::string> pageNames;
  std::vector<std::string> names;
  for (LinkStep& step : steps) {
    if (step.navigation || !pageNames.insert(step.pageName).second) continue;
    step.firstMention = true;
    names.push_back(step.pageName);
  }
  ChunkedText& mergedBody = document.body();
  mergedBody.TrackNames(std::move(names));
  std::vector<PageTask> tasks;
  for (const LinkStep& step : steps) {
    if (!step.firstMention) continue;
    PageTask& task = tasks.emplace_back(pageTask(step.pageName));
    task.prepareChunkBytes = job.tuning.chunkBytes;
    task.prepareNames = mergedBody.nameFinder();
    task.prepareStore = mergedBody.preparedStore();
  }

  std::vector<std::string> pagePaths;
  for (const PageTask& task : tasks) pagePaths.push_back(task.path);
  loader.Revise(std::move(tasks));

  // The pages load while the contents page goes in.
  document.AddPage(toc, tocPath, {true, true, false});
  // The links keep the contents page's encoding; they follow the body when it turns to UTF-8.
  document.OnTurnToUtf8([&steps] {
    for (LinkStep& step : steps) {
      ConvertToUtf8(step.markup);
      ConvertToUtf8(step.pageName);
    }
  });

  std::size_t taken = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const LinkStep& step = steps[i];
    ReportStep(job, i, steps.size(), step.firstMention ? std::string_view(pagePaths[taken]) : std::string_view());
    // Each pass costs what it reads; names all over the text make every pass read all of it.
    if (mergedBody.workBytes() > MergedWorkLimit(job.tuning, document.bytesRead())) {
      document.report().steps = i + 1;
      document.report().pages = taken;
      return document.Abandon(std::string(kWorkRefusal));
    }
    if (step.navigation) {
      mergedBody.ReplaceAll(step.markup, kRemovedLinkMark);
      // The link may already point at an anchor, when its page was taken by an earlier link.
      std::string rewritten = step.markup;
      ReplaceAll(rewritten, step.pageName, "#" + step.pageName);
      mergedBody.ReplaceAll(rewritten, kRemovedLinkMark);
      continue;
    }
    if (!step.firstMention) continue;

    // Names inside names grow the text by a byte an occurrence each pass: the pass stops once past the limit.
    const std::uint64_t limit = MergedTextLimit(job.tuning, document.bytesRead());
    if (mergedBody.ReplaceAll(step.pageName, "#" + step.pageName, limit) == ChunkedText::kPastLimit ||
        mergedBody.size() > limit) {
      document.report().steps = i + 1;
      document.report().pages = taken;
      return document.Abandon(std::string(kGrowthRefusal));
    }
    mergedBody.Append("\n<a name=\"" + EscapeDoubleQuotes(step.pageName) + "\"></a>");

    const std::string& pagePath = pagePaths[taken];
    LoadedPage page = loader.Take(taken++);
    if (!document.AddPage(page, pagePath, {false, false, true})) continue;
    for (const std::string& link : page.navigationLinks) mergedBody.ReplaceAll(link, kRemovedLinkMark);
  }
  document.report().steps = steps.size();
  document.report().pages = taken;
  return document.Finish();
}

}  // namespace kestrane
