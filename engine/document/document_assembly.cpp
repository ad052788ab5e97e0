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
  if (styles.distinct) head += styles.distinct->keptLinks;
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

/// What the calling thread and its helper share while they clean the parts: the parts cleaned and not written yet,
/// a few ahead of the one written, and the room of those written, for the next ones.
class PartCleaning {
 public:
  static constexpr std::size_t kAhead = 4;
  explicit PartCleaning(const BodyParts& parts) : parts_(parts), cleaned_(parts.size()), done_(parts.size(), 0) {}

  /// The helper thread: cleans parts until none is left to clean or the writing stops.
  void Help() {
    NameThisThread("kestrane-clean");
    try {
      std::unique_lock<std::mutex> lock(mutex_);
      std::string text;
      while (const std::optional<std::size_t> index = Claim(lock, true, text)) {
        lock.unlock();
        parts_.Clean(*index, text);
        Finish(*index, std::move(text));
        text = std::string();
        lock.lock();
      }
    } catch (...) {
      // Only allocating can fail here: the run ends as out of memory on the calling thread, as any other failed
      // allocation there.
      std::lock_guard<std::mutex> lock(mutex_);
      outOfMemory_ = stopping_ = true;
      changed_.notify_all();
    }
  }

  /// Part `index`, cleaned, cleaning parts on this thread while it is not ready; nullopt when the helper ran out
  /// of memory.
  std::optional<std::string> Next(std::size_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_[index] && !outOfMemory_) {
      std::string text;
      if (const std::optional<std::size_t> own = Claim(lock, false, text)) {
        lock.unlock();
        parts_.Clean(*own, text);
        Finish(*own, std::move(text));
        lock.lock();
      } else {
        changed_.wait(lock);
      }
    }
    if (outOfMemory_) return std::nullopt;
    std::string text = std::move(cleaned_[index]);
    written_ = index + 1;
    changed_.notify_all();
    return text;
  }

  /// The room of a part written, for the next ones.
  void Written(std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    spare_.push_back(std::move(text));
  }

  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  bool outOfMemory() const { return outOfMemory_; }

 private:
  // The next part to clean, or none: at most kAhead parts ahead of the one being written.
  std::optional<std::size_t> Claim(std::unique_lock<std::mutex>& lock, bool wait, std::string& room) {
    for (;;) {
      if (stopping_ || next_ >= parts_.size()) return std::nullopt;
      if (next_ < written_ + kAhead) {
        if (!spare_.empty()) {
          room = std::move(spare_.back());
          spare_.pop_back();
        }
        return next_++;
      }
      if (!wait) return std::nullopt;
      changed_.wait(lock);
    }
  }

  void Finish(std::size_t index, std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    cleaned_[index] = std::move(text);
    done_[index] = 1;
    changed_.notify_all();
  }

  const BodyParts& parts_;
  std::vector<std::string> cleaned_;
  std::vector<std::string> spare_;  ///< room of parts written, for the next ones
  std::vector<char> done_;
  std::size_t next_ = 0, written_ = 0;
  bool stopping_ = false, outOfMemory_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
};

/// Cleans the parts on the calling thread and on a helper, a few parts ahead of the one written, and hands each
/// to `write` in order; stops at the first that `write` refuses. False then.
template <typename Write>
bool CleanInParts(const BodyParts& parts, Write&& write) {
  PartCleaning cleaning(parts);
  std::thread helper;
  try {
    helper = StartThread([&cleaning] { cleaning.Help(); });
  } catch (...) {
    // No thread to be had: the calling thread cleans every part.
  }
  auto stopHelper = [&] {
    cleaning.Stop();
    if (helper.joinable()) helper.join();
  };
  bool ok = true;
  try {
    for (std::size_t index = 0; ok && index < parts.size(); ++index) {
      std::optional<std::string> text = cleaning.Next(index);
      if (!text) break;
      ok = write(*text);
      cleaning.Written(std::move(*text));
    }
  } catch (...) {
    stopHelper();
    throw;
  }
  stopHelper();
  if (cleaning.outOfMemory()) throw std::bad_alloc();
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

/// A merged file begun while its pages still come: under the head as it stood then, the page bodies so far, which
/// are no longer held anywhere else.
struct MergedFileWriter::Begun {
  ReplacingFile file;
  std::string head;             ///< as assembled, before the final clean-up
  std::uint64_t headBytes = 0;  ///< the head as written
  std::size_t bodies = 0;       ///< how many page bodies follow it
  std::uint64_t bytes = 0;      ///< written so far
  std::string error;            ///< why writing it failed, after some bodies had gone into it
};

bool WriteMergedDocument(CssMode cssMode, const std::string& outputPath, const std::vector<std::string>& inputs,
                         std::string head, const MergedBody& body, const StyleHarvest& styles, MergeReport& report,
                         EmbeddedResources* embedded, const std::vector<std::optional<FileIdentity>>& identities) {
  MergedFileWriter writer(WritePolicy::AtEnd, outputPath);
  return writer.Finish(cssMode, inputs, std::move(head), body, styles, report, embedded, identities);
}

MergedFileWriter::MergedFileWriter(WritePolicy policy, std::string outputPath)
    : policy_(policy), outputPath_(std::move(outputPath)) {}

MergedFileWriter::~MergedFileWriter() = default;

void MergedFileWriter::PagesCame(const std::function<std::string()>& head, std::vector<std::string>& bodies) {
  if (policy_ != WritePolicy::AsPagesCome) return;
  if (!begun_) {
    begun_ = std::make_unique<Begun>();
    begun_->head = head();
    const std::string written = FinalCleanup(begun_->head);
    // Nothing went into it yet: the end writes the file whole, and reports what went wrong.
    if (!begun_->file.Open(outputPath_) || !begun_->file.Write(written)) return WriteAtEnd(bodies);
    begun_->headBytes = begun_->bytes = written.size();
  }
  if (!begun_->error.empty()) return;
  // A body written is no longer held: the file holds it.
  for (std::string& text : bodies) {
    if (!begun_->file.Write(text)) {
      begun_->error = begun_->file.error();
      return;
    }
    begun_->bytes += text.size();
    ++begun_->bodies;
  }
  bodies.clear();
}

void MergedFileWriter::WriteAtEnd(std::vector<std::string>& bodies) {
  policy_ = WritePolicy::AtEnd;
  if (begun_ && begun_->bodies > 0 && begun_->error.empty()) {
    // The bodies written come back, to be written again, or changed first, with the rest.
    std::string written;
    if (begun_->file.ReadBack(begun_->headBytes, [&](std::string_view piece) {
          written.append(piece);
          return true;
        })) {
      bodies.insert(bodies.begin(), std::move(written));
    } else {
      begun_->error = begun_->file.error();
      return;  // kept, for the end to report
    }
  }
  if (begun_ && begun_->error.empty()) begun_.reset();  // its temporary file goes; the end writes the file whole
}

void MergedFileWriter::Abandon() {
  policy_ = WritePolicy::AtEnd;
  begun_.reset();
}

bool MergedFileWriter::Finish(CssMode cssMode, const std::vector<std::string>& inputs, std::string head,
                              const MergedBody& body, const StyleHarvest& styles, MergeReport& report,
                              EmbeddedResources* embedded, const std::vector<std::optional<FileIdentity>>& identities) {
  // With a file begun, the body begins with the bodies in it: when the head is still the same, the rest goes into
  // it; otherwise a new file takes the new head and the bodies read back.
  Begun* const early = begun_.get();
  const std::string& outputPath = outputPath_;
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
  begun_.reset();  // its temporary file goes, where the file was written anew
  return ok;
}

}  // namespace kestrane
