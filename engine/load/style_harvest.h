#pragma once

/// Collects the style sheets of harvested pages for the merged head, or for one CSS file beside the merged file.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "engine/html/document.h"
#include "engine/job/manual_scope.h"
#include "engine/job/merge_report.h"
#include "engine/job/merge_request.h"
#include "engine/load/sheet_files.h"

namespace kestrane {

/// Table-of-contents mode's sheets: one text; every linked sheet is taken each time, and the CSS file may take the
/// name of a linked sheet's file.
struct ContentsStyleText {
  std::string text;
};

/// Multi-file mode's sheets: one entry per contributing page, each linked sheet's path once.
struct PageStyleEntries {
  std::vector<std::string> entries;
  std::vector<std::string> seenPaths;  ///< linked-sheet paths taken so far
};

/// The resolving merge's sheets, where every merged page brings its own: each sheet file goes in once, wherever
/// its pages stand, and each STYLE text once. A sheet keeps its link's media and title; one that a STYLE block (or
/// the CSS file) cannot stand for, an alternate or a disabled sheet, stays a link as its page had it, in
/// keptLinks, and so does a sheet that was not read. The external CSS file keeps the derived name, beside the
/// merged file, where the rewritten addresses hold.
struct DistinctSheets {
  /// Each sheet taken, by its file (absolute and normal) or by its media, title and rewritten text, with where it
  /// stands in StyleHarvest::sheetTexts (kNoSheetText when it went in as no text).
  std::unordered_map<std::string, std::size_t> seenFiles, seenTexts;
  static constexpr std::size_t kNoSheetText = SIZE_MAX;
  std::size_t pagesHarvested = 0;  ///< the pages whose sheets were walked so far
  std::string keptLinks;           ///< LINK elements, for the head after the sheets
  /// Rewrites the addresses in a sheet's text, given the folder they were written from.
  std::function<std::string(std::string_view css, const std::string& baseFolder)> rewriteCss;
  /// A link's href as the merged file writes it, given the folder it was written from.
  std::function<std::string(std::string_view href, const std::string& baseFolder)> rebaseHref;
};

struct StyleHarvest {
  /// Where the sheets' text gathers, by the merge mode.
  std::variant<PageStyleEntries, ContentsStyleText> texts;
  /// Set in the resolving merge.
  std::optional<DistinctSheets> distinct;

  std::string outputFolder;
  std::string mergedFileName;               ///< the merged file's name, for the external file's first line
  std::string cssFileName;                  ///< the external file's name in outputFolder, and the link's href
  std::string cssFilePath;                  ///< where the external file is written; "" writes none
  std::string derivedCssFileName;           ///< the name derived from the output path
  std::vector<std::string> sheetFilesRead;  ///< linked-sheet files that were opened, never to be replaced
  std::vector<FileProblem> problems;        ///< linked sheets that were not read, each once
  /// When set, a linked sheet is read only when it lies inside the manual (or is a public file of the system's).
  const ManualScope* scope = nullptr;
  /// External mode: files that no merge wrote stand at every name the external file could take; they are kept,
  /// and the sheets go into the merged head as in Internal mode.
  bool sheetsInline = false;
  std::vector<std::string> cssFilesInTheWay;  ///< those files, when sheetsInline

  /// Where the text of each sheet taken stands: in the contents mode's text, or in an entry of the page entries,
  /// with what its STYLE block names. Sheet files keep their own encoding, where page text (`fromPage`: a STYLE
  /// element's) is in its page's, so a conversion of the whole must tell them apart.
  static constexpr std::size_t kStyleText = SIZE_MAX;
  struct SheetText {
    std::size_t entry = kStyleText;
    std::size_t begin = 0, end = 0;
    bool fromPage = false;
    std::string id, type;
    std::string media, title;  ///< distinct sheets only
    /// A sheet file's: the encoding of the page that links it, which the sheet is read in when it declares none.
    html::PageEncoding pageEncoding = html::PageEncoding::Utf8;
    /// Distinct sheets: the harvests that brought it (0 for the first page harvested, and so on), in order.
    std::vector<std::size_t> pages;
  };
  std::vector<SheetText> sheetTexts;

  /// The encoding of the page whose sheets are harvested now (see SheetText::pageEncoding).
  html::PageEncoding pageEncoding = html::PageEncoding::Utf8;
};

/// The harvest's texts for `mode`: one text in table-of-contents mode, one entry a page otherwise.
void SetHarvestMode(StyleHarvest& harvest, MergeMode mode);

/// The text of a sheet's `entry` (SheetText::entry): the contents mode's text for kStyleText, else a page's entry.
std::string& StyleTextOf(StyleHarvest& harvest, std::size_t entry);

/// Every text of the harvest with its entry, in order.
void ForEachStyleText(StyleHarvest& harvest, const std::function<void(std::string& text, std::size_t entry)>& visit);

/// True for a name the external CSS file may take from the last step of a contents page's link: one step, directly
/// in the output folder (no separator, not starting with "."), no scheme or drive, and ending in ".css".
bool IsSafeCssFileName(std::string_view name);

/// The first line of every external CSS file, without its line end: one CSS comment naming the merged file. A file
/// at the external file's place that starts otherwise is none that a merge wrote, and is never replaced.
std::string CssFileFirstLine(std::string_view mergedFileName);

/// True when `line` is such a first line, of any merge.
bool IsCssFileFirstLine(std::string_view line);

/// Sets outputFolder, mergedFileName and cssFileName from the output path, and with page entries cssFilePath.
void DeriveCssFileName(StyleHarvest& harvest, std::string_view outputPath);

/// Walks one page's sheets in order and contributes their text by the CSS mode. A linked sheet is read only
/// when its file is a CSS file. `runInUtf8`: the run writes UTF-8 for pages of mixed encodings, and sheet files
/// are converted to it, read in the encoding they declare or else in harvest.pageEncoding (see html::SheetToUtf8).
/// `readSheets`: files of linked sheets read already, taken instead of reading them again.
void HarvestStyleSheets(const std::vector<html::StyleSheetRef>& sheets, const std::string& pageFolder, CssMode cssMode,
                        StyleHarvest& harvest, bool runInUtf8 = false,
                        const std::vector<std::shared_ptr<const SheetFile>>& readSheets = {});

/// The collected text as the head holds it in Internal mode (and in External mode when sheetsInline), and as the
/// external file holds it after its first line otherwise.
std::string StylePart(const StyleHarvest& harvest);

/// Gives the text of every sheet taken to `rewrite` and keeps what it returns in its place.
void RewriteSheetTexts(StyleHarvest& harvest, const std::function<std::string(std::string_view)>& rewrite);
/// The same, with each sheet's place in sheetTexts.
void RewriteEachSheetText(StyleHarvest& harvest,
                          const std::function<std::string(std::size_t sheet, std::string_view)>& rewrite);

/// Settles where the external CSS file goes, before the head is assembled. A target that is one of `filesRead` (or
/// a sheet the run read), that is a symbolic link, or that is a file no merge wrote (its first line tells) falls
/// back to the derived name, and cssFileName follows. When a file the run reads or a link stands there too,
/// cssFilePath is emptied, no file will be written and a problem says so; when a file no merge wrote does, the
/// sheets go inline (sheetsInline, cssFilesInTheWay) and no file will be written either.
void ChooseExternalStyleSheet(StyleHarvest& harvest, const std::vector<std::string>& filesRead);

/// Writes the external CSS file, its first line first, where ChooseExternalStyleSheet settled it; true when there
/// is none to write. Called only once the merged file was written.
bool WriteExternalStyleSheet(const StyleHarvest& harvest, std::string* error = nullptr);

}  // namespace kestrane
