#pragma once

/// What a run did, for the user: whether the merged file was written, and every file that did not reach it as it is.

#include <cstdint>
#include <string>
#include <vector>

namespace kestrane {

/// A file that did not reach the merged document as it is on disk, or a CSS file that could not be written.
struct FileProblem {
  enum class Kind {
    CannotOpen,          ///< a page, contents page or style sheet that could not be read
    CannotParse,         ///< a page too deep (or too large) to parse
    NotHtmlPage,         ///< a contents link whose file is not an HTML page: not read
    NotStyleSheet,       ///< a linked style sheet whose file is not a CSS file: not read
    CannotWrite,         ///< the external CSS file
    NotEmbedded,         ///< a file the pages show that could not be put into the merged file: it stays a link
    OutsideManual,       ///< a page or style sheet outside the manual's folders: not read, it stays a link
    TooLarge,            ///< a page, contents page or style sheet larger than kMaxTextFileBytes: not read
    UndecodableCharset,  ///< a page whose declared charset (the reason) could not be decoded: read as Windows-1252
  };
  std::string path;
  Kind kind = Kind::CannotOpen;
  std::string reason;  ///< the system's words, where it gave any

  bool operator==(const FileProblem&) const = default;
};

/// A link or resource address that the resolving merge left as it is, because it leads nowhere.
struct UnresolvedLink {
  std::string page;    ///< the file that holds it
  std::string href;    ///< as written
  std::string reason;  ///< "no such file", "names no element of ..."

  bool operator==(const UnresolvedLink&) const = default;
};

/// A page that reached the merged body: read and parsed.
struct MergedPage {
  std::string path;         ///< as the run read it
  std::uint64_t bytes = 0;  ///< its text as read: line ends made \n, ending in one

  bool operator==(const MergedPage&) const = default;
};

/// What a problem's kind means, for the user: "cannot be read", "not an HTML page, not read", ...
const char* DescribeProblem(FileProblem::Kind kind);

struct MergeReport {
  bool written = false;  ///< the merged file was written
  std::string outputPath;
  std::size_t steps = 0;  ///< files (multi-file mode) or contents links (table-of-contents mode) gone through
  std::size_t pages = 0;  ///< pages that reached the merged body: listed files, or pages the contents named
  std::uint64_t bytesWritten = 0;
  /// The pages that reached the merged body, in merged order; a page that could not be read or parsed is a problem
  /// instead.
  std::vector<MergedPage> mergedPages;
  std::vector<FileProblem> problems;
  /// Why the merged file was not written, when it was not.
  std::string writeError;
  /// The merged file was not written because it is one of the files the run read.
  bool outputIsInput = false;
  /// The run took the resolving merge, asked for or needed by following, page breaks or embedding.
  bool linksWereResolved = false;
  /// The resolving merge: links and resources that lead nowhere, and how many links became jumps inside the file.
  std::vector<UnresolvedLink> unresolvedLinks;
  std::size_t linksResolved = 0;
  std::size_t resourcesRewritten = 0;
  /// Following pages stopped at the page limit, which this holds: pages past it were not looked for. 0 when the
  /// run followed no pages or found them all.
  std::size_t followLimitReached = 0;
  /// Following pages from the contents page: how many it found, the contents page among them; 0 when it followed
  /// none.
  std::size_t pagesFollowed = 0;
  /// Embedding: the files put into the merged file (each counted once, however often it is shown), their bytes on
  /// disk, and the files that stayed links, each once, with the reason.
  std::size_t resourcesEmbedded = 0;
  std::uint64_t resourceBytesEmbedded = 0;
  std::vector<FileProblem> resourcesNotEmbedded;
  /// External CSS: files that no merge wrote stood at every name the CSS file could take. They were kept, and the
  /// style sheets went into the merged file's head instead; the run still succeeded.
  std::vector<std::string> cssFilesInTheWay;
  /// Embedding: links and addresses of local files that the merged file does not hold (a page not merged, a file
  /// that stays a link), left as their pages wrote them, every one counted; those that lead nowhere are
  /// unresolvedLinks instead.
  std::size_t localLinksKept = 0;
  /// The resolving merge: the blocks of the site's chrome, and those the selectors named, taken out of the pages,
  /// each counted once with what it held.
  std::size_t chromeBlocksRemoved = 0;
  /// The plain contents merge: the contents links it cannot make land in the merged file, which only the resolving
  /// merge handles: a link with a fragment (its page is merged empty), one to a place on the contents page itself
  /// (written "##..."), one to a page in a subfolder (whose own links and images then miss), and one to a file
  /// that is no HTML page (not merged). Every link counted; 0 for every other merge.
  std::size_t linksOnlyResolvingLands = 0;

  /// The CSS file the merged file links, when it was not written (a CannotWrite problem); null otherwise.
  const FileProblem* CssFileNotWritten() const;

  /// The engine's integer result: 0 written, 1 not written (the merged file, or the CSS file it links).
  int Result() const;
};

}  // namespace kestrane
