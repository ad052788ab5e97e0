#include "engine/load/style_harvest.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <tuple>

#include "engine/load/text_file.h"
#include "engine/markup/ascii_case.h"
#include "engine/markup/link_target.h"
#include "engine/markup/text_pass.h"
#include "engine/platform/paths.h"
#include "engine/platform/same_file.h"

namespace kestrane {

namespace {

// Neither the target nor a folder between the output folder and it may be a symbolic link: a link planted in the
// output folder would carry the write anywhere.
bool NoLinkOnTheWay(const std::string& outputFolder, std::string_view relative) {
  std::string path = outputFolder;
  std::size_t from = 0;
  while (from <= relative.size()) {
    std::size_t end = relative.find_first_of("/\\", from);
    if (end == std::string_view::npos) end = relative.size();
    if (end > from) {
      path = JoinPath(path, relative.substr(from, end - from));
      std::error_code error;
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
      at += kEndTag.size() + 1;
    } else {
      at += 2;
    }
  }
  return text;
}

// An attribute value as the head writes it between double quotes.
std::string AttributeText(std::string_view value) {
  std::string text(value);
  ReplaceAll(text, "&", "&amp;");
  ReplaceAll(text, "\"", "&quot;");
  return text;
}

// ` NAME="value"`, when the value is not empty.
void AppendAttribute(std::string_view name, std::string_view value, std::string& into) {
  if (value.empty()) return;
  into += ' ';
  into += name;
  into += "=\"";
  into += AttributeText(value);
  into += '"';
}

// Appends one STYLE block of the head, as Internal mode writes each sheet; returns where the text stands in `into`.
std::pair<std::size_t, std::size_t> AppendStyleBlock(std::string_view text, std::string_view id, std::string_view type,
                                                     std::string_view media, std::string_view title,
                                                     std::string& into) {
  into += "\n<STYLE ID=\"";
  into += EscapeDoubleQuotes(id);
  into += "\" TYPE=\"";
  into += EscapeDoubleQuotes(type);
  into += '"';
  AppendAttribute("MEDIA", media, into);
  AppendAttribute("TITLE", title, into);
  into += ">\n<!--\n";
  const std::size_t begin = into.size();
  // An embedded sheet that ran to the end of its page may end in "</style" too.
  into += GuardStyleEndTags(std::string(text));
  const std::size_t end = into.size();
  into += "\n\n-->\n</STYLE>\n";
  return {begin, end};
}

// Appends the sheet's text by the CSS mode, and notes where the text itself stands in `into`.
void Contribute(const std::string& text, const html::StyleSheetRef& sheet, CssMode cssMode, std::size_t entry,
                std::string& into, StyleHarvest& harvest) {
  StyleHarvest::SheetText noted{entry, 0, 0, !sheet.linked, sheet.id, sheet.type, {}, {}, harvest.pageEncoding, {}};
  if (harvest.distinct) {
    noted.media = sheet.media;
    noted.title = sheet.title;
  }
  if (cssMode == CssMode::Internal) {
    std::tie(noted.begin, noted.end) = AppendStyleBlock(text, sheet.id, sheet.type, noted.media, noted.title, into);
  } else {
    noted.begin = into.size();
    into += text;
    noted.end = into.size();
    into += '\n';
  }
  if (harvest.distinct) noted.pages.push_back(harvest.distinct->pagesHarvested - 1);
  harvest.sheetTexts.push_back(std::move(noted));
}

// Distinct sheets: whether `key` was taken before; if so, the sheet notes the page harvested now as one more of its
// own, and if not, `slot` is where the sheet's place in sheetTexts goes once it is taken.
bool SeenBefore(std::unordered_map<std::string, std::size_t>& taken, std::string key, StyleHarvest& harvest,
                std::size_t*& slot) {
  const auto [place, first] = taken.emplace(std::move(key), DistinctSheets::kNoSheetText);
  if (first) {
    slot = &place->second;
    return false;
  }
  if (place->second < harvest.sheetTexts.size()) {
    const std::size_t page = harvest.distinct->pagesHarvested - 1;
    std::vector<std::size_t>& pages = harvest.sheetTexts[place->second].pages;
    if (pages.empty() || pages.back() != page) pages.push_back(page);
  }
  return true;
}

// External mode's text as Internal mode would have written it: each sheet in its STYLE block.
std::string InlineStylePart(const StyleHarvest& harvest) {
  std::string part;
  auto blocks = [&](std::string_view text, std::size_t entry) {
    for (const StyleHarvest::SheetText& sheet : harvest.sheetTexts)
      if (sheet.entry == entry)
        AppendStyleBlock(text.substr(sheet.begin, sheet.end - sheet.begin), sheet.id, sheet.type, sheet.media,
                         sheet.title, part);
  };
  if (const auto* contents = std::get_if<ContentsStyleText>(&harvest.texts)) {
    blocks(contents->text, StyleHarvest::kStyleText);
    return part;
  }
  const std::vector<std::string>& entries = std::get<PageStyleEntries>(harvest.texts).entries;
  for (std::size_t entry = 0; entry < entries.size(); ++entry) {
    blocks(entries[entry], entry);
    part += '\n';
  }
  return part;
}

constexpr std::string_view kFirstLineStart = "/* The style sheets of ";
constexpr std::string_view kFirstLineEnd = ", gathered by Kestrane */";
// Room for the first line of any file name a file system takes, with its escapes.
constexpr std::size_t kFirstLineBytes = 1024;

// True when a file stands at `path` that no merge wrote as its CSS file: its first line is none of theirs, or it is
// no regular file (a pipe, a device, what cannot be looked at). A folder is none: nothing can replace it, so
// writing there fails, and the run says so.
bool IsFileOfTheUsers(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  if (status.type() == std::filesystem::file_type::not_found || std::filesystem::is_directory(status)) return false;
  if (!std::filesystem::is_regular_file(status)) return true;
  const std::optional<std::string> start = ReadFileStart(path, kFirstLineBytes);
  if (!start) return true;
  std::string_view line = std::string_view(*start).substr(0, start->find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return !IsCssFileFirstLine(line);
}

// The sheet as a LINK element of the head, with its state as the page had it.
void AppendKeptLink(const html::StyleSheetRef& sheet, const std::string& pageFolder, DistinctSheets& distinct) {
  if (sheet.href.empty()) return;  // it would name the merged file itself
  std::string& into = distinct.keptLinks;
  into += "\n<LINK REL=\"";
  into += AttributeText(sheet.rel);
  into += "\" HREF=\"";
  into += AttributeText(distinct.rebaseHref ? distinct.rebaseHref(sheet.href, pageFolder) : sheet.href);
  into += '"';
  AppendAttribute("ID", sheet.id, into);
  AppendAttribute("TYPE", sheet.type, into);
  AppendAttribute("MEDIA", sheet.media, into);
  AppendAttribute("TITLE", sheet.title, into);
  if (sheet.disabled) into += " DISABLED";
  into += ">\n";
}

// Whether the linked sheet at `path` is taken: distinct sheets take each file once and keep some as links, page
// entries take each path once, and the contents mode's text takes every one.
bool TakesLinkedSheet(const html::StyleSheetRef& sheet, const std::string& path, const std::string& pageFolder,
                      CssMode cssMode, StyleHarvest& harvest, std::size_t*& slot) {
  if (harvest.distinct) {
    if (SeenBefore(harvest.distinct->seenFiles, AbsoluteNormal(path), harvest, slot)) return false;
    // One CSS file has no media, title or state of its own to give each sheet.
    const bool state = sheet.alternate || sheet.disabled;
    const bool attributes = !sheet.media.empty() || !sheet.title.empty();
    if (state || (cssMode == CssMode::External && attributes)) {
      AppendKeptLink(sheet, pageFolder, *harvest.distinct);
      return false;
    }
  } else if (auto* pages = std::get_if<PageStyleEntries>(&harvest.texts)) {
    if (std::find(pages->seenPaths.begin(), pages->seenPaths.end(), path) != pages->seenPaths.end()) return false;
    pages->seenPaths.push_back(path);
  }
  return true;
}

// The text of the linked sheet at `path`, from `readSheets` where the loader read it, when it may be read and could
// be; otherwise a problem says why not.
std::optional<std::string> ReadLinkedSheet(const std::string& path,
                                           const std::vector<std::shared_ptr<const SheetFile>>& readSheets,
                                           StyleHarvest& harvest) {
  if (!IsStyleSheetFile(path)) {
    // A link can name any file; only a style sheet's text may go into the merged file.
    harvest.problems.push_back({path, FileProblem::Kind::NotStyleSheet, ""});
    return std::nullopt;
  }
  if (harvest.scope != nullptr && !harvest.scope->MayRead(path, ManualScope::Use::StyleSheet)) {
    harvest.problems.push_back({path, FileProblem::Kind::OutsideManual, ""});
    return std::nullopt;
  }
  std::optional<std::string> text;
  ReadFailure failure;
  const auto before =
      std::find_if(readSheets.begin(), readSheets.end(), [&](const auto& file) { return file->path == path; });
  if (before != readSheets.end()) {
    text = (*before)->text;
    failure = (*before)->failure;
  } else {
    text = ReadTextFile(path, &failure);
  }
  if (text)
    harvest.sheetFilesRead.push_back(path);
  else
    harvest.problems.push_back(
        {path, failure.tooLarge ? FileProblem::Kind::TooLarge : FileProblem::Kind::CannotOpen, failure.reason});
  return text;
}

}  // namespace

void SetHarvestMode(StyleHarvest& harvest, MergeMode mode) {
  if (mode == MergeMode::TableOfContents)
    harvest.texts = ContentsStyleText{};
  else
    harvest.texts = PageStyleEntries{};
}

std::string& StyleTextOf(StyleHarvest& harvest, std::size_t entry) {
  if (entry == StyleHarvest::kStyleText) return std::get<ContentsStyleText>(harvest.texts).text;
  return std::get<PageStyleEntries>(harvest.texts).entries[entry];
}

void ForEachStyleText(StyleHarvest& harvest, const std::function<void(std::string& text, std::size_t entry)>& visit) {
  if (auto* contents = std::get_if<ContentsStyleText>(&harvest.texts)) {
    visit(contents->text, StyleHarvest::kStyleText);
    return;
  }
  std::vector<std::string>& entries = std::get<PageStyleEntries>(harvest.texts).entries;
  for (std::size_t i = 0; i < entries.size(); ++i) visit(entries[i], i);
}

bool IsSafeCssFileName(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;                   // ".", "..", and hidden files
  if (name.find_first_of("/\\:") != std::string_view::npos) return false;  // a folder, a scheme or a drive letter
  return EndsWithIgnoringAsciiCase(name, ".css");
}

std::string CssFileFirstLine(std::string_view mergedFileName) {
  std::string line(kFirstLineStart);
  for (std::size_t at = 0; at < mergedFileName.size(); ++at) {
    const char c = mergedFileName[at];
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      line += '?';  // one line, whatever the name holds
    else if (c == '*' && at + 1 < mergedFileName.size() && mergedFileName[at + 1] == '/')
      line += "*\\";  // "*/" would end the comment; "*\/" cannot
    else
      line += c;
  }
  line += kFirstLineEnd;
  return line;
}

bool IsCssFileFirstLine(std::string_view line) {
  if (line.size() < kFirstLineStart.size() + kFirstLineEnd.size() || !line.starts_with(kFirstLineStart) ||
      !line.ends_with(kFirstLineEnd))
    return false;
  const std::string_view name =
      line.substr(kFirstLineStart.size(), line.size() - kFirstLineStart.size() - kFirstLineEnd.size());
  return name.find("*/") == std::string_view::npos;  // the whole line is one comment
}

void DeriveCssFileName(StyleHarvest& harvest, std::string_view outputPath) {
  harvest.outputFolder.clear();
  harvest.cssFileName.clear();
  harvest.mergedFileName = FileNameOf(outputPath);
  std::size_t last = outputPath.rfind(kPathSeparator);
  if (last != std::string_view::npos && last != 0) {
    harvest.outputFolder = std::string(outputPath.substr(0, last));
    std::string fileName(outputPath.substr(last + 1));
    std::size_t dot = fileName.rfind('.');
    if (dot != std::string::npos && dot != 0) harvest.cssFileName = fileName.substr(0, dot + 1) + "css";
    // Never the merged file's own name ("book" or "book.css").
    if (harvest.cssFileName.empty() || EndsWithIgnoringAsciiCase(fileName, ".css"))
      harvest.cssFileName = fileName + ".css";
  }
  harvest.derivedCssFileName = harvest.cssFileName;
  harvest.cssFilePath = std::holds_alternative<PageStyleEntries>(harvest.texts)
                            ? JoinPath(harvest.outputFolder, harvest.cssFileName)
                            : std::string();
}

void HarvestStyleSheets(const std::vector<html::StyleSheetRef>& sheets, const std::string& pageFolder, CssMode cssMode,
                        StyleHarvest& harvest, bool runInUtf8,
                        const std::vector<std::shared_ptr<const SheetFile>>& readSheets) {
  ContentsStyleText* const contents = std::get_if<ContentsStyleText>(&harvest.texts);
  std::string pageStyleText;
  std::string& into = contents != nullptr ? contents->text : pageStyleText;
  const std::size_t entry =
      contents != nullptr ? StyleHarvest::kStyleText : std::get<PageStyleEntries>(harvest.texts).entries.size();
  DistinctSheets* const distinct = harvest.distinct ? &*harvest.distinct : nullptr;
  const bool rewrites = distinct != nullptr && distinct->rewriteCss;
  if (distinct != nullptr) ++distinct->pagesHarvested;
  std::size_t* slot = nullptr;  // where the sheet walked now will stand, once it goes in
  const auto contribute = [&](const std::string& text, const html::StyleSheetRef& sheet) {
    if (slot != nullptr) *slot = harvest.sheetTexts.size();
    Contribute(text, sheet, cssMode, entry, into, harvest);
  };

  for (const html::StyleSheetRef& sheet : sheets) {
    slot = nullptr;
    if (!sheet.linked) {
      if (sheet.cssText.empty()) continue;
      std::string text = rewrites ? distinct->rewriteCss(sheet.cssText, pageFolder) : sheet.cssText;
      if (distinct != nullptr &&
          SeenBefore(distinct->seenTexts, sheet.media + '\n' + sheet.title + '\n' + text, harvest, slot))
        continue;
      if (contents != nullptr && cssMode == CssMode::External)
        harvest.cssFilePath = JoinPath(harvest.outputFolder, harvest.cssFileName);
      contribute(text, sheet);
      continue;
    }
    const std::string path = SheetPathOfHref(pageFolder, sheet.href);
    if (!TakesLinkedSheet(sheet, path, pageFolder, cssMode, harvest, slot)) continue;
    std::optional<std::string> text = ReadLinkedSheet(path, readSheets, harvest);
    if (text && runInUtf8) *text = html::SheetToUtf8(*text, harvest.pageEncoding);
    if (text && rewrites) *text = distinct->rewriteCss(*text, FolderOf(path));
    if (contents != nullptr) {
      // Only the file's name, directly in the output folder: the link's folders are the manual's, and the same
      // folders beside the merged file may hold the user's own files; the distinct sheets keep the derived name.
      const std::string_view file = FilePartOfHref(sheet.href);
      const std::string_view name = file.substr(file.find_last_of("/\\") + 1);
      if (text && distinct == nullptr && IsSafeCssFileName(name)) harvest.cssFileName = std::string(name);
      harvest.cssFilePath = JoinPath(harvest.outputFolder, harvest.cssFileName);
    }
    // Not read: the merged file names it, as the page's other files it does not hold.
    if (!text && distinct != nullptr) AppendKeptLink(sheet, pageFolder, *distinct);
    if (!text || text->empty()) continue;
    contribute(*text, sheet);
  }

  if (contents == nullptr && !pageStyleText.empty())
    std::get<PageStyleEntries>(harvest.texts).entries.push_back(std::move(pageStyleText));
}

std::string StylePart(const StyleHarvest& harvest) {
  if (harvest.sheetsInline) return InlineStylePart(harvest);
  if (const auto* contents = std::get_if<ContentsStyleText>(&harvest.texts)) return contents->text;
  std::string part;
  for (const std::string& entry : std::get<PageStyleEntries>(harvest.texts).entries) {
    part += entry;
    part += '\n';
  }
  return part;
}

void RewriteSheetTexts(StyleHarvest& harvest, const std::function<std::string(std::string_view)>& rewrite) {
  RewriteEachSheetText(harvest, [&rewrite](std::size_t, std::string_view css) { return rewrite(css); });
}

void RewriteEachSheetText(StyleHarvest& harvest,
                          const std::function<std::string(std::size_t sheet, std::string_view)>& rewrite) {
  // The sheets stand in the order they were taken, each text's together and in order.
  constexpr std::size_t kNone = SIZE_MAX - 1;
  const auto textOf = [&harvest](std::size_t entry) -> std::string& { return StyleTextOf(harvest, entry); };
  std::size_t entry = kNone;
  std::size_t copied = 0;
  std::string rewritten;
  const auto finish = [&] {
    if (entry == kNone) return;
    std::string& text = textOf(entry);
    rewritten.append(text, copied);
    text = std::move(rewritten);
    rewritten.clear();
  };
  for (std::size_t index = 0; index < harvest.sheetTexts.size(); ++index) {
    StyleHarvest::SheetText& sheet = harvest.sheetTexts[index];
    if (sheet.entry != entry) {
      finish();
      entry = sheet.entry;
      copied = 0;
    }
    const std::string& text = textOf(entry);
    rewritten.append(text, copied, sheet.begin - copied);
    const std::string_view css = std::string_view(text).substr(sheet.begin, sheet.end - sheet.begin);
    copied = sheet.end;
    sheet.begin = rewritten.size();
    rewritten += rewrite(index, css);
    sheet.end = rewritten.size();
  }
  finish();
}

void ChooseExternalStyleSheet(StyleHarvest& harvest, const std::vector<std::string>& filesRead) {
  if (harvest.cssFilePath.empty()) return;
  enum class Place { Free, Refused, Kept };
  auto judge = [&](const std::string& name) {
    const std::string path = JoinPath(harvest.outputFolder, name);
    if (IsAmongFiles(path, filesRead) || IsAmongFiles(path, harvest.sheetFilesRead) ||
        !NoLinkOnTheWay(harvest.outputFolder, name))
      return Place::Refused;
    return IsFileOfTheUsers(path) ? Place::Kept : Place::Free;
  };
  std::vector<std::string> kept;
  Place place = judge(harvest.cssFileName);
  if (place == Place::Kept) kept.push_back(harvest.cssFilePath);
  if (place != Place::Free && harvest.cssFileName != harvest.derivedCssFileName) {
    harvest.cssFileName = harvest.derivedCssFileName;
    harvest.cssFilePath = JoinPath(harvest.outputFolder, harvest.cssFileName);
    place = judge(harvest.cssFileName);
    if (place == Place::Kept) kept.push_back(harvest.cssFilePath);
  }
  if (place == Place::Refused) {
    harvest.problems.push_back({harvest.cssFilePath, FileProblem::Kind::CannotWrite,
                                "a file the merge reads, or a symbolic link, stands there"});
    harvest.cssFilePath.clear();
  } else if (place == Place::Kept) {
    harvest.sheetsInline = true;
    harvest.cssFilesInTheWay = std::move(kept);
    harvest.cssFilePath.clear();
  }
}

bool WriteExternalStyleSheet(const StyleHarvest& harvest, std::string* error) {
  if (harvest.cssFilePath.empty()) return true;
  // The merged file took its time: a file that came meanwhile is the user's as well.
  if (IsFileOfTheUsers(harvest.cssFilePath)) {
    if (error != nullptr) *error = "a file that Kestrane did not write stands there";
    return false;
  }
  const std::string firstLine = CssFileFirstLine(harvest.mergedFileName) + '\n';
  const std::string text = StylePart(harvest);
  const std::string_view pieces[] = {firstLine, text};
  return WriteFileReplacing(harvest.cssFilePath, pieces, error);
}

}  // namespace kestrane
