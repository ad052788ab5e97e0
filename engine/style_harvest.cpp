#include "engine/style_harvest.h"

#include <algorithm>
#include <filesystem>

#include "engine/paths.h"
#include "engine/same_file.h"
#include "engine/text_file.h"
#include "engine/text_pass.h"

namespace kestrane {

namespace {

// An href may name the external file only when it stays inside the output folder.
bool StaysInsideFolder(std::string_view href) {
  if (href.empty() || href.front() == '/' || href.front() == '\\') return false;
  if (href.find(':') != std::string_view::npos) return false;  // a scheme or a drive letter
  std::size_t from = 0;
  while (from <= href.size()) {
    std::size_t end = href.find_first_of("/\\", from);
    if (end == std::string_view::npos) end = href.size();
    if (href.substr(from, end - from) == "..") return false;
    from = end + 1;
  }
  return true;
}

// "</style" inside a STYLE block would end it early; "<\/style" means the same to CSS.
std::string GuardStyleEndTags(std::string text) {
  static constexpr std::string_view kEndTag = "</style";
  std::size_t at = 0;
  while ((at = text.find("</", at)) != std::string::npos) {
    bool matches = text.size() - at >= kEndTag.size() &&
                   std::equal(kEndTag.begin(), kEndTag.end(), text.begin() + static_cast<std::ptrdiff_t>(at),
                              [](char want, char have) {
                                return want == (have >= 'A' && have <= 'Z' ? have - 'A' + 'a' : have);
                              });
    if (matches) {
      text.insert(at + 1, 1, '\\');
      at += kEndTag.size() + 1;
    } else {
      at += 2;
    }
  }
  return text;
}

void Contribute(const std::string& text, const html::StyleSheetRef& sheet, const MergeJob& job, std::string& into) {
  if (job.cssMode != 0) {
    into += "\n<STYLE ID=\"";
    into += EscapeDoubleQuotes(sheet.id);
    into += "\" TYPE=\"";
    into += EscapeDoubleQuotes(sheet.type);
    into += "\">\n<!--\n";
    into += sheet.linked ? GuardStyleEndTags(text) : text;
    into += "\n\n-->\n</STYLE>\n";
  } else {
    into += text;
    into += '\n';
  }
}

}  // namespace

void DeriveCssFileName(StyleHarvest& harvest, std::string_view outputPath) {
  harvest.outputFolder.clear();
  harvest.cssFileName.clear();
  std::size_t last = outputPath.rfind(kPathSeparator);
  if (last != std::string_view::npos && last != 0) {
    harvest.outputFolder = std::string(outputPath.substr(0, last));
    std::string fileName(outputPath.substr(last + 1));
    std::size_t dot = fileName.rfind('.');
    if (dot != std::string::npos && dot != 0)
      harvest.cssFileName = fileName.substr(0, dot + 1) + "css";
    else
      harvest.cssFileName = fileName + ".css";  // never the merged file's own name
  }
  harvest.derivedCssFileName = harvest.cssFileName;
  harvest.cssFilePath =
      harvest.mode == MergeMode::MultiFile ? JoinPath(harvest.outputFolder, harvest.cssFileName) : std::string();
}

void HarvestStyleSheets(const std::vector<html::StyleSheetRef>& sheets, const std::string& pageFolder,
                        const MergeJob& job, StyleHarvest& harvest) {
  const bool toc = harvest.mode == MergeMode::TableOfContents;
  std::string pageStyleText;
  std::string& into = toc ? harvest.styleText : pageStyleText;

  for (const html::StyleSheetRef& sheet : sheets) {
    if (sheet.linked) {
      std::string path = JoinPath(pageFolder, sheet.href);
      if (!toc) {
        if (std::find(harvest.seenSheetPaths.begin(), harvest.seenSheetPaths.end(), path) !=
            harvest.seenSheetPaths.end())
          continue;
        harvest.seenSheetPaths.push_back(path);
      }
      std::optional<std::string> text = ReadTextFile(path);
      if (text) harvest.sheetFilesRead.push_back(path);
      if (toc) {
        if (text && StaysInsideFolder(sheet.href)) harvest.cssFileName = sheet.href;
        harvest.cssFilePath = JoinPath(harvest.outputFolder, harvest.cssFileName);
      }
      if (!text || text->empty()) continue;
      Contribute(*text, sheet, job, into);
    } else {
      if (sheet.cssText.empty()) continue;
      if (toc && job.cssMode == 0) harvest.cssFilePath = JoinPath(harvest.outputFolder, harvest.cssFileName);
      Contribute(sheet.cssText, sheet, job, into);
    }
  }

  if (!toc && !pageStyleText.empty()) harvest.styleEntries.push_back(std::move(pageStyleText));
}

std::string StylePart(const StyleHarvest& harvest) {
  if (harvest.mode == MergeMode::TableOfContents) return harvest.styleText;
  std::string part;
  for (const std::string& entry : harvest.styleEntries) {
    part += entry;
    part += '\n';
  }
  return part;
}

bool WriteExternalStyleSheet(StyleHarvest& harvest, const std::vector<std::string>& filesRead) {
  if (harvest.cssFilePath.empty()) return false;
  auto mustNotReplace = [&](const std::string& path) {
    return IsAmongFiles(path, filesRead) || IsAmongFiles(path, harvest.sheetFilesRead);
  };
  if (mustNotReplace(harvest.cssFilePath)) {
    harvest.cssFileName = harvest.derivedCssFileName;
    harvest.cssFilePath = JoinPath(harvest.outputFolder, harvest.cssFileName);
    if (mustNotReplace(harvest.cssFilePath)) return false;
  }
  return WriteFileReplacing(harvest.cssFilePath, StylePart(harvest));
}

}  // namespace kestrane
