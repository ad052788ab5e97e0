#pragma once

/// What one merge is asked to do, and how the engine spreads its work.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestrane {

/// How pages are found beyond those a contents page links.
enum class FollowMode {
  None,   ///< only the contents page's own links
  Next,   ///< the Next chain: a page's <link rel="next">, else its Next navigation link
  Depth,  ///< links a number of levels deep, depth first, within the start page's folder
};

struct FollowOption {
  FollowMode mode = FollowMode::None;
  unsigned depth = 1;  ///< Depth: how many levels of links below the start page
  /// Depth: links in a page's navigation landmarks (its bars, sidebars, search boxes, banner and footer) are
  /// followed too; otherwise only a page whose links all stand there is followed through them.
  bool throughChrome = false;
};

/// No discovery takes more pages than this, whatever a hostile manual links.
inline constexpr std::size_t kMaxDiscoveredPages = 100000;

/// The two ways of naming the pages of a merge.
enum class MergeMode {
  TableOfContents,  ///< one contents page whose links name the pages
  MultiFile,        ///< an ordered list of files
};

/// Where the style sheets go: copied into the merged head, or gathered into one CSS file beside the merged file.
enum class CssMode { Internal, External };

/// What to merge. A host fills it in and hands it to the engine; later changes in the host do not reach the run.
struct MergeRequest {
  MergeMode mode = MergeMode::MultiFile;
  std::string contentsPath;             ///< table-of-contents mode: the contents page
  std::vector<std::string> inputFiles;  ///< multi-file mode: the pages in list order
  std::string outputPath;
  CssMode cssMode = CssMode::Internal;
  /// Pages are files: links between them become jumps inside the merged file, ids are made unique, resources are
  /// addressed from the output folder, and the file is UTF-8. Off, the merge keeps the original design's output.
  bool resolveLinks = false;
  /// Table-of-contents mode: pages found beyond the contents page's own links, in reading order. Following merges
  /// with resolveLinks, whatever it says.
  FollowOption follow;
  /// Each merged page but the first starts on a new printed page: its start is written as a block the head's
  /// print rules break before. Merges with resolveLinks, whatever it says.
  bool pageBreaks = false;
  /// The images, style sheets and fonts the pages show go into the merged file, so that it stands alone: sheets
  /// inline (with CssMode::External too: no CSS file is written), the other files as data: URIs. Merges with
  /// resolveLinks, whatever it says.
  bool embedResources = false;
  /// A folder the manual lies in beside the contents page's folder (or the listed files' folders), for a contents
  /// page that stands in a subfolder of its manual; "" for none. Only files inside these folders are read, apart
  /// from the public files of the system that pages may show.
  std::string rootFolder;
  /// Table-of-contents mode: whether a page other than the contents page may be merged, asked with its absolute
  /// path; a page it refuses is not merged and its links are not followed. Unset, every page may.
  std::function<bool(const std::string& path)> pageFilter;
  /// The resolving merge takes the site's chrome out of every page (bars, sidebars, search boxes, footers that
  /// repeat on most pages or that a page declares navigation), and links in it decide no pages; this keeps it.
  bool keepChrome = false;
  /// Elements to take out of every page besides the chrome, as selectors (html::ElementSelector: "div.sidebar",
  /// "#search", "[role=note]", "nav ul"). Merges with resolveLinks, whatever it says.
  std::vector<std::string> removeSelectors;
};

/// Embedding: the data one merged file holds for the files put in, counted as written (base64, every copy); past
/// it, files stay links, so that a file shown in many places, or sheets that import each other many times over,
/// cannot fill the disk.
inline constexpr std::uint64_t kMaxEmbeddedDataBytes = 256ull << 20;

/// How the engine spreads its work; the defaults suit every run, tests make joins and threads show.
struct MergeTuning {
  std::size_t chunkBytes = 512;  ///< text per chunk of the merged body
  unsigned loaderThreads = 0;    ///< threads that load pages ahead; 0 is one per core
  /// How much of the merged body is cleaned at a time, before the next line break, on two threads when there are;
  /// tests make it small.
  std::size_t cleanPartBytes = 256 << 10;
  /// Contents mode: how far the merged text may grow past eight times what was read before the run stops. Link
  /// rewriting adds a byte per occurrence of a name, so a hostile contents page could grow it without bound.
  std::uint64_t growthAllowanceBytes = 64ull << 20;
  /// Contents mode: how much the passes over the merged text may read and write beyond sixty-four times what was
  /// read before the run stops. A text that names pages all over costs a pass over all of it for each page, which a
  /// hostile contents page could make take minutes without growing the text much.
  std::uint64_t workAllowanceBytes = 1ull << 30;
  /// Following pages from a contents page stops at this many pages, whatever a manual links.
  std::size_t maxFollowedPages = kMaxDiscoveredPages;
  /// Embedding: the data one merged file may hold for the files put in, every copy counted as written.
  std::uint64_t maxEmbeddedDataBytes = kMaxEmbeddedDataBytes;
  /// The resolving merge: from this many bytes of merged pages on, each page stands in a block that the browser
  /// lays out only when it comes on screen; below it a browser opens the file fast enough as it is.
  std::size_t pageBlocksFromBytes = 4 << 20;
  /// The resolving merge, following Next: each page the chain reads is loaded from the same parse, before the
  /// plan is fixed, and taken as it is when the plan turns out as guessed. Off, each page is parsed again.
  bool loadWhileFollowing = true;
};

}  // namespace kestrane
