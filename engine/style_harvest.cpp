/*
 * Gathers the CSS of merged pages into one StyleHarvest and settles which file beside the output,
 * if any, receives it. DeriveCssFileName comes first, since later steps build paths from the
 * folder and names it sets. HarvestStyleSheets then runs page by page, and StylePart joins what it
 * gathered. ChooseExternalStyleSheet belongs after the last page, because harvesting can still
 * change cssFileName and adds to sheetFilesRead, which it checks against. WriteExternalStyleSheet
 * writes to the path left standing; an empty cssFilePath tells both of these that there is nothing
 * to do.
 */
#include "engine/style_harvest.h"

#include <algorithm>
#include <filesystem>

#include "engine/ascii_case.h"
#include "engine/paths.h"
#include "engine/same_file.h"
#include "engine/text_file.h"
#include "engine/text_pass.h"

namespace kestrane {

namespace {

bool IsCssFile(std::string_view path) { return EndsWithIgnoringAsciiCase(FileNameOf(path), ".css"); }

// Neither the target nor a folder between the output folder and it may be a symbolic link: a link planted in the
// output folder would carry the write anywhere.
bool NoLinkOnTheWay(const std::string& outputFolder, std::string_view relative) {
  std::string path = outputFolder;
  std::size_t from = 0;
  while (from <= relative.size()) {
    std::size_t end = relative.find_first_of("/\\", from);
    if (end == std::string_view::npos) end = relative.size();
    // For "css/a.css" this tests the folder "css" and then "css/a.css" in it; empty parts from
    // doubled separators are skipped.
    if (end > from) {
      path = JoinPath(path, relative.substr(from, end - from));
      std::error_code error;
      // A path that does not exist is no link, so a target still to be created passes.
      if (std::filesystem::is_symlink(path, error)) return false;
    }
    from = end + 1;
  }
  return true;
}

// "</style" inside a STYLE block would end it early; "<\/style" means the same to CSS.
std::string GuardStyleEndTags(std::string text) {
  static constexpr std::string_view kEndTag = "</style";
  std::size_t at = 0;
  while ((at = text.find("</", at)) != std::string::npos) {
    const bool matches = StartsWithIgnoringAsciiCase(std::string_view(text).substr(at), kEndTag);
    if (matches) {
      text.insert(at + 1, 1, '\\');
      // The search goes on behind the guarded tag: its 7 characters plus the backslash put in make
      // 8.
      at += kEndTag.size() + 1;
    } else {
      at += 2;
    }
  }
  return text;
}

// Appends the sheet's text by the CSS mode; returns where the text itself stands in `into`.
std::pair<std::size_t, std::size_t> Contribute(const std::string& text, const html::StyleSheetRef& sheet,
                                               const MergeJob& job, std::string& into) {
  std::size_t begin = 0;
  if (job.request.cssMode == CssMode::Internal) {
    into += "\n<STYLE ID=\"";
    into += EscapeDoubleQuotes(sheet.id);
    into += "\" TYPE=\"";
    into += EscapeDoubleQuotes(sheet.type);
    into += "\">\n<!--\n";
    // The range leaves out the wrapper but takes in the backslashes GuardStyleEndTags adds, so it
    // can be longer than `text`.
    begin = into.size();
    // An embedded sheet that ran to the end of its page may end in "</style" too.
    into += GuardStyleEndTags(text);
    const std::size_t end = into.size();
    into += "\n\n-->\n</STYLE>\n";
    return {begin, end};
  }
  begin = into.size();
  into += text;
  const std::size_t end = into.size();
  into += '\n';
  return {begin, end};
}

}  // namespace

// "a.css?v=2#top" gives "a.css"; with neither mark, find_first_of gives npos and the whole href
// stays.
std::string_view FilePartOfHref(std::string_view href) { return href.substr(0, href.find_first_of("?#")); }

// Accepts names that stay below the output folder: "css/site.css" passes, while "css/../site.css"
// fails at its second part.
bool IsSafeCssFileName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  if (name.find(':') != std::string_view::npos) return false;  // a scheme or a drive letter
  if (!EndsWithIgnoringAsciiCase(name, ".css")) return false;
  std::size_t from = 0;
  while (from <= name.size()) {
    std::size_t end = name.find_first_of("/\\", from);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(from, end - from).starts_with('.')) return false;  // "..", ".", and hidden files
    from = end + 1;
  }
  return true;
}

void DeriveCssFileName(StyleHarvest& harvest, std::string_view outputPath) {
  harvest.outputFolder.clear();
  harvest.cssFileName.clear();
  std::size_t last = outputPath.rfind(kPathSeparator);
  if (last != std::string_view::npos && last != 0) {
    harvest.outputFolder = std::string(outputPath.substr(0, last));
    std::string fileName(outputPath.substr(last + 1));
    std::size_t dot = fileName.rfind('.');
    // "book.html" gives "book.css"; a name without a dot, or with its only dot in front, leaves
    // cssFileName empty for the next step to fill.
    if (dot != std::string::npos && dot != 0) harvest.cssFileName = fileName.substr(0, dot + 1) + "css";
    // Never the merged file's own name ("book" or "book.css").
    if (harvest.cssFileName.empty() || EndsWithIgnoringAsciiCase(fileName, ".css"))
      harvest.cssFileName = fileName + ".css";
  }
  harvest.derivedCssFileName = harvest.cssFileName;
  // Outside multi-file mode the path stays empty until HarvestStyleSheets meets a sheet that calls
  // for a file.
  harvest.cssFilePath =
      harvest.mode == MergeMode::MultiFile ? JoinPath(harvest.outputFolder, harvest.cssFileName) : std::string();
}

void HarvestStyleSheets(const std::vector<html::StyleSheetRef>& sheets, const std::string& pageFolder,
                        const MergeJob& job, StyleHarvest& harvest, bool runInUtf8) {
  const bool toc = harvest.mode == MergeMode::TableOfContents;
  std::string pageStyleText;
  // Table-of-contents mode appends straight to the shared text, while other modes collect the page
  // apart and add it as one entry at the end.
  std::string& into = toc ? harvest.styleText : pageStyleText;

  for (const html::StyleSheetRef& sheet : sheets) {
    if (sheet.linked) {
      const std::string_view file = FilePartOfHref(sheet.href);
      std::string path = JoinPath(pageFolder, file);
      if (!toc) {
        // Paths are compared as text, so a sheet shared by several pages is contributed once, at
        // its first link. It is noted before the read, so that a sheet that cannot be read is
        // reported once as well.
        if (std::find(harvest.seenSheetPaths.begin(), harvest.seenSheetPaths.end(), path) !=
            harvest.seenSheetPaths.end())
          continue;
        harvest.seenSheetPaths.push_back(path);
      }
      std::optional<std::string> text;
      if (!IsCssFile(path)) {
        // A link can name any file; only a style sheet's text may go into the merged file.
        harvest.problems.push_back({path, FileProblem::Kind::NotStyleSheet, ""});
      } else {
        ReadFailure failure;
        text = ReadTextFile(path, &failure);
        if (text)
          harvest.sheetFilesRead.push_back(path);
        else
          harvest.problems.push_back(
              {path, failure.tooLarge ? FileProblem::Kind::TooLarge : FileProblem::Kind::CannotOpen, failure.reason});
      }
      // This comes before rewriteCss, so that the rewriter and the merged text both get UTF-8 in
      // such a run.
      if (text && runInUtf8 && !html::IsValidUtf8(*text)) *text = html::Windows1252ToUtf8(*text);
      // Relative references in a linked sheet count from the sheet's own folder; embedded CSS
      // below passes the page's folder instead.
      if (text && harvest.rewriteCss) *text = harvest.rewriteCss(*text, FolderOf(path));
      if (toc) {
        // The last linked sheet that was read and has an acceptable name wins, even when its text
        // is empty, as the test for empty text comes later.
        if (text && !harvest.keepDerivedName && IsSafeCssFileName(file)) harvest.cssFileName = std::string(file);
        harvest.cssFilePath = JoinPath(harvest.outputFolder, harvest.cssFileName);
      }
      if (!text || text->empty()) continue;
      const auto [begin, end] = Contribute(*text, sheet, job, into);
      // styleEntries.size() is the index this page's text will get when it is pushed after the
      // loop: with two entries stored, it is 2. That holds only while nothing is pushed to
      // styleEntries inside the loop.
      harvest.sheetTexts.push_back({toc ? StyleHarvest::kStyleText : harvest.styleEntries.size(), begin, end});
    } else {
      if (sheet.cssText.empty()) continue;
      if (toc && job.request.cssMode == CssMode::External)
        harvest.cssFilePath = JoinPath(harvest.outputFolder, harvest.cssFileName);
      // The range Contribute returns is dropped here, so sheetTexts describes linked sheets only.
      if (harvest.rewriteCss)
        Contribute(harvest.rewriteCss(sheet.cssText, pageFolder), sheet, job, into);
      else
        Contribute(sheet.cssText, sheet, job, into);
    }
  }

  // A page that contributed nothing adds no entry, which keeps blank lines out of StylePart.
  if (!toc && !pageStyleText.empty()) harvest.styleEntries.push_back(std::move(pageStyleText));
}

// The line end after each entry shifts the later ones: entries of 10 and 5 bytes join to 17, the
// second starting at 11. The ranges in sheetTexts count within their entry, not within this joined
// text.
std::string StylePart(const StyleHarvest& harvest) {
  if (harvest.mode == MergeMode::TableOfContents) return harvest.styleText;
  std::string part;
  for (const std::string& entry : harvest.styleEntries) {
    part += entry;
    part += '\n';
  }
  return part;
}

void ChooseExternalStyleSheet(StyleHarvest& harvest, const std::vector<std::string>& filesRead) {
  if (harvest.cssFilePath.empty()) return;
  // A name is refused when writing to it would replace a file the merge has read, or would pass
  // through a symbolic link.
  auto refused = [&](const std::string& name) {
    const std::string path = JoinPath(harvest.outputFolder, name);
    return IsAmongFiles(path, filesRead) || IsAmongFiles(path, harvest.sheetFilesRead) ||
           !NoLinkOnTheWay(harvest.outputFolder, name);
  };
  if (refused(harvest.cssFileName)) {
    // The derived name is the only fallback, and it has to pass the same test.
    harvest.cssFileName = harvest.derivedCssFileName;
    harvest.cssFilePath = JoinPath(harvest.outputFolder, harvest.cssFileName);
    if (refused(harvest.cssFileName)) {
      // The problem is recorded before the path is cleared, because it names that path.
      harvest.problems.push_back({harvest.cssFilePath, FileProblem::Kind::CannotWrite,
                                  "a file the merge reads, or a symbolic link, stands there"});
      harvest.cssFilePath.clear();
    }
  }
}

// Having nothing to write counts as success, so false means that the write itself failed.
bool WriteExternalStyleSheet(const StyleHarvest& harvest, std::string* error) {
  if (harvest.cssFilePath.empty()) return true;
  return WriteFileReplacing(harvest.cssFilePath, StylePart(harvest), error);
}

}  // namespace kestrane
