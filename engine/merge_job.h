#pragma once

/// What one merge run works from, how it talks to its host, and what it reports back.

#include <cstdint>
#include <string>
#include <vector>

namespace kestrane {

/// Notification numbers of a run; the window maps them to its own events.
inline constexpr unsigned WM_MERGE_STARTED = 1224;
inline constexpr unsigned WM_MERGE_PROGRESS = 1225;  ///< wParam: total steps, lParam: 0-based index of the step
inline constexpr unsigned WM_MERGE_FINISHED = 1226;  ///< wParam: the engine's result, 0 written, 1 not written

/// Receives a run's notifications. Called on the worker thread; implementations pass them on without blocking.
class MergeNotifier {
 public:
  virtual ~MergeNotifier() = default;
  virtual void Post(unsigned message, std::uint64_t wParam, std::int64_t lParam) = 0;
};

/// The CSS option: Internal copies the style sheets into the head, External gathers them into one file beside it.
inline constexpr int kCssExternal = 0;
inline constexpr int kCssInternal = 1;

/// One run's inputs. Every reader of cssMode tests only zero against non-zero.
struct MergeJob {
  std::vector<std::string> inputFiles;  ///< multi-file mode: full paths in list order; table-of-contents mode: empty
  MergeNotifier* notifyWindow = nullptr;
  unsigned progressMessage = WM_MERGE_PROGRESS;
  int cssMode = kCssInternal;

  // How the engine spreads its work; the defaults suit every run, tests make joins and threads show.
  std::size_t chunkBytes = 2048;  ///< text per chunk of the merged body
  unsigned loaderThreads = 0;     ///< threads that load pages ahead; 0 is one per core
  /// Contents mode: how far the merged text may grow past eight times what was read before the run stops. Link
  /// rewriting adds a byte per occurrence of a name, so a hostile contents page could grow it without bound.
  std::uint64_t growthAllowanceBytes = 64ull << 20;
};

/// A file that did not reach the merged document as it is on disk, or a CSS file that could not be written.
struct FileProblem {
  enum class Kind {
    CannotOpen,     ///< a page, contents page or style sheet that could not be read
    CannotParse,    ///< a page too deep (or too large) to parse
    NotHtmlPage,    ///< a contents link whose file is not an HTML page: not read
    NotStyleSheet,  ///< a linked style sheet whose file is not a CSS file: not read
    CannotWrite,    ///< the external CSS file
  };
  std::string path;
  Kind kind = Kind::CannotOpen;
  std::string reason;  ///< the system's words, where it gave any

  bool operator==(const FileProblem&) const = default;
};

/// What a run did, for the user.
struct MergeReport {
  bool written = false;      ///< the merged file was written
  std::string outputPath;
  std::size_t steps = 0;     ///< files (multi-file mode) or contents links (table-of-contents mode) gone through
  std::size_t pages = 0;     ///< pages that reached the merged body: listed files, or pages the contents named
  std::uint64_t bytesWritten = 0;
  std::vector<FileProblem> problems;
  /// Why the merged file was not written, when it was not.
  std::string writeError;
  /// The merged file was not written because it is one of the files the run read.
  bool outputIsInput = false;

  /// The engine's integer result: 0 written, 1 not written.
  int Result() const { return written ? 0 : 1; }
};

/// What a problem's kind means, for the user: "cannot be read", "not an HTML page", ...
const char* DescribeProblem(FileProblem::Kind kind);

/// Posts a progress step if the job has somewhere to post it.
void PostProgress(const MergeJob& job, std::size_t total, std::size_t index);

}  // namespace kestrane
