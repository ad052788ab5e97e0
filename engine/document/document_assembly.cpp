#include "engine/document/document_assembly.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "engine/document/output_encoding.h"
#include "engine/document/page_breaks.h"
#include "engine/load/page_cleanup.h"
#include "engine/load/text_file.h"
#include "engine/markup/text_pass.h"
#include "engine/platform/same_file.h"
#include "engine/platform/threads.h"

namespace kestrane {

void HarvestStyleSheets(const std::vector<html::StyleSheetRef>& sheets, const std::string& pageFolder,
                        const MergeJob& job, StyleHarvest& harvest, bool runInUtf8) {
  HarvestStyleSheets(sheets, pageFolder, HeadRecipeOf(job.request).cssMode, harvest, runInUtf8);
}

std::string AssembleHead(const MergeJob& job, const DocumentInfo& info, StyleHarvest& styles,
                         const ScriptHarvest& scripts, const std::vector<std::string>& filesRead,
                         std::string_view headEnd) {
  return AssembleHead(HeadRecipeOf(job.request), info, styles, scripts, filesRead, headEnd);
}

std::string AssembleHead(const HeadRecipe& recipe, const DocumentInfo& info, StyleHarvest& styles,
                         const ScriptHarvest& scripts, const std::vector<std::string>& filesRead,
                         std::string_view headEnd) {
  std::string title(info.title);
  ReplaceAll(title, "<", "&lt;");  // a title can never close its element early
  std::string head;
  if (!info.doctype.empty()) {
    head += info.doctype;
    head += '\n';
  }
  head += "<HTML>\n<HEAD>\n";
  head += CharsetDeclaration(info.encoding);
  head += "<TITLE>";
  head += title;
  head += "</TITLE>\n";
  // The CSS file's place is settled before the head names it, or takes the sheets when files of the user's stand
  // at every place it could take.
  if (recipe.cssMode == CssMode::External) ChooseExternalStyleSheet(styles, filesRead);
  if (recipe.cssMode == CssMode::Internal || styles.sheetsInline) {
    head += StylePart(styles);
  } else {
    head += "\n<link type=\"text/css\" rel=\"stylesheet\" href=\"";
    head += EscapeDoubleQuotes(styles.cssFileName);
    head += "\">\n";
  }
  if (recipe.pageBreakStyle) head += kPageBreakStyle;
  head += ScriptPart(scripts);
  head += headEnd;
  head += "\n</HEAD>\n<BODY>";
  return head;
}

namespace {

// Writes the merged file through `write`, which feeds its text to the file (to `opened`, when the file was begun
// already), then the CSS file.
template <typename Write>
bool WriteFiles(CssMode cssMode, const std::string& outputPath, const std::vector<std::string>& inputs,
                const std::vector<std::optional<FileIdentity>>& identities, const StyleHarvest& styles,
                MergeReport& report, Write write, ReplacingFile* opened = nullptr) {
  report.written = false;
  report.bytesWritten = 0;
  if (FindSameFile(outputPath, inputs, identities) != nullptr) {
    if (opened != nullptr) opened->Abandon();
    report.outputIsInput = true;
    report.writeError = "it is one of the files the merge reads";
    return false;
  }
  ReplacingFile fresh;
  ReplacingFile& file = opened != nullptr ? *opened : fresh;
  bool ok = (opened != nullptr || file.Open(outputPath)) && write(file) && file.Commit();
  if (!ok) {
    if (report.writeError.empty()) report.writeError = file.error();
    return false;
  }
  report.written = true;
  report.cssFilesInTheWay = styles.cssFilesInTheWay;
  if (cssMode == CssMode::External) {
    std::string error;
    if (!WriteExternalStyleSheet(styles, &error))
      report.problems.push_back({styles.cssFilePath, FileProblem::Kind::CannotWrite, error});
  }
  return true;
}

/// The body as the merged file holds it, cleaned a part at a time. A part ends after a line break, which no run of
/// separators and no pattern of the final clean-up holds: cleaning the parts one by one gives what cleaning the
/// whole at once gives.
class BodyParts {
 public:
  BodyParts(const ChunkedText& body, std::size_t partBytes) : body_(body) {
    std::size_t bytes = 0;
    starts_.push_back({0, 0});
    for (std::size_t index = 0; index < body.pieces(); ++index) {
      const std::string_view piece = body.piece(index);
      bytes += piece.size();
      if (bytes < partBytes) continue;
      if (const std::size_t lineEnd = piece.find('\n'); lineEnd != std::string_view::npos) {
        starts_.push_back({index, lineEnd + 1});
        bytes = piece.size() - (lineEnd + 1);
      }
    }
    starts_.push_back({body.pieces(), 0});
  }
  std::size_t size() const { return starts_.size() - 1; }

  /// Part `index`, cleaned, in `out`, whose room is used again.
  void Clean(std::size_t index, std::string& out) const {
    out.clear();
    SeparatorCleaner separators;
    const Start from = starts_[index], to = starts_[index + 1];
    for (std::size_t piece = from.piece; piece <= to.piece && piece < body_.pieces(); ++piece) {
      std::string_view text = body_.piece(piece);
      if (piece == to.piece) text = text.substr(0, to.offset);
      if (piece == from.piece) text.remove_prefix(from.offset);
      if (!text.empty()) separators.Feed(text, out);
    }
    separators.Finish(out);
    for (std::string_view pattern : kFinalCleanupPatterns) RemoveAll(out, pattern);
  }

 private:
  struct Start {
    std::size_t piece;
    std::size_t offset;
  };
  const ChunkedText& body_;
  std::vector<Start> starts_;
};

/// Cleans the parts on the calling thread and on a helper, a few parts ahead of the one written, and hands each
/// to `write` in order; stops at the first that `write` refuses. False then.
template <typename Write>
bool CleanInParts(const BodyParts& parts, Write&& write) {
  constexpr std::size_t kAhead = 4;
  std::vector<std::string> cleaned(parts.size());
  std::vector<std::string> spare;  ///< room of parts written, for the next ones
  std::vector<char> done(parts.size(), 0);
  std::size_t next = 0, written = 0;
  bool stopping = false, outOfMemory = false;
  std::mutex mutex;
  std::condition_variable changed;
  // The next part to clean, or none: at most kAhead parts ahead of the one being written.
  auto claim = [&](std::unique_lock<std::mutex>& lock, bool wait, std::string& room) -> std::optional<std::size_t> {
    for (;;) {
      if (stopping || next >= parts.size()) return std::nullopt;
      if (next < written + kAhead) {
        if (!spare.empty()) {
          room = std::move(spare.back());
          spare.pop_back();
        }
        return next++;
      }
      if (!wait) return std::nullopt;
      changed.wait(lock);
    }
  };
  auto finish = [&](std::size_t index, std::string text) {
    std::lock_guard<std::mutex> lock(mutex);
    cleaned[index] = std::move(text);
    done[index] = 1;
    changed.notify_all();
  };
  auto help = [&] {
    NameThisThread("kestrane-clean");
    try {
      std::unique_lock<std::mutex> lock(mutex);
      std::string text;
      while (const std::optional<std::size_t> index = claim(lock, true, text)) {
        lock.unlock();
        parts.Clean(*index, text);
        finish(*index, std::move(text));
        text = std::string();
        lock.lock();
      }
    } catch (...) {
      // Only allocating can fail here: the run ends as out of memory on the calling thread, as any other failed
      // allocation there.
      std::lock_guard<std::mutex> lock(mutex);
      outOfMemory = stopping = true;
      changed.notify_all();
    }
  };
  std::thread helper;
  try {
    helper = StartThread(help);
  } catch (...) {
    // No thread to be had: the calling thread cleans every part.
  }
  auto stopHelper = [&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
      changed.notify_all();
    }
    if (helper.joinable()) helper.join();
  };
  bool ok = true;
  try {
    for (std::size_t index = 0; ok && index < parts.size(); ++index) {
      std::unique_lock<std::mutex> lock(mutex);
      // Clean parts while the one to write is not ready, then write it.
      while (!done[index] && !outOfMemory) {
        std::string text;
        if (const std::optional<std::size_t> own = claim(lock, false, text)) {
          lock.unlock();
          parts.Clean(*own, text);
          finish(*own, std::move(text));
          lock.lock();
        } else {
          changed.wait(lock);
        }
      }
      if (outOfMemory) break;
      std::string text = std::move(cleaned[index]);
      written = index + 1;
      changed.notify_all();
      lock.unlock();
      ok = write(text);
      lock.lock();
      spare.push_back(std::move(text));
    }
  } catch (...) {
    stopHelper();
    throw;
  }
  stopHelper();
  if (outOfMemory) throw std::bad_alloc();
  return ok;
}

}  // namespace

bool IndexedBody::WriteTo(const std::function<bool(std::string_view)>& put) const {
  const unsigned threads = tuning_.loaderThreads != 0 ? tuning_.loaderThreads : UsableCores();
  const BodyParts parts(body_, tuning_.cleanPartBytes);
  if (threads > 1 && parts.size() > 1) return CleanInParts(parts, put);
  std::string text;  // its room used again for each part
  for (std::size_t index = 0; index < parts.size(); ++index) {
    parts.Clean(index, text);
    if (!put(text)) return false;
  }
  return true;
}

bool CleanedBodies::WriteTo(const std::function<bool(std::string_view)>& put) const {
  for (const std::string& body : bodies_)
    if (!put(body)) return false;
  return true;
}

bool FinishCleanedDocument(const MergeJob& job, const std::string& outputPath, const std::vector<std::string>& inputs,
                           std::string head, const std::vector<std::string>& pageBodies, const StyleHarvest& styles,
                           MergeReport& report) {
  return WriteMergedDocument(HeadRecipeOf(job.request).cssMode, outputPath, inputs, std::move(head),
                             CleanedBodies(pageBodies), styles, report);
}

bool WriteMergedDocument(CssMode cssMode, const std::string& outputPath, const std::vector<std::string>& inputs,
                         std::string head, const MergedBody& body, const StyleHarvest& styles, MergeReport& report,
                         EmbeddedResources* embedded, EarlyOutput* early,
                         const std::vector<std::optional<FileIdentity>>& identities) {
  head = FinalCleanup(std::move(head));
  // Embedding never writes early, so `put` only ever fills in placeholders of text not yet written.
  const bool sameHead = early != nullptr && early->error.empty() && FinalCleanup(early->head) == head;
  const bool ok = WriteFiles(
      cssMode, outputPath, inputs, identities, styles, report,
      [&](ReplacingFile& file) {
        std::uint64_t bytes = sameHead ? early->bytes : 0;
        const std::function<bool(std::string_view)> write = [&](std::string_view text) {
          bytes += text.size();
          return file.Write(text);
        };
        const std::function<bool(std::string_view)> put = [&](std::string_view text) {
          return embedded != nullptr ? embedded->Write(text, write) : write(text);
        };
        bool ok = true;
        if (early != nullptr && !early->error.empty()) {
          report.writeError = early->error;
          ok = false;
        } else if (!sameHead) {
          ok = put(head) && (early == nullptr || early->file.ReadBack(early->headBytes, write));
          if (!ok && early != nullptr && report.writeError.empty()) report.writeError = early->file.error();
        }
        ok = ok && body.WriteTo(put);
        ok = ok && write(kDocumentClosing);
        if (!ok && embedded != nullptr && embedded->MetOutput()) {
          report.outputIsInput = true;
          report.writeError = "it is one of the files the merge reads";
        }
        if (ok) report.bytesWritten = bytes;
        return ok;
      },
      sameHead ? &early->file : nullptr);
  if (early != nullptr) early->file.Abandon();
  return ok;
}

}  // namespace kestrane
