#pragma once

/// Reading input files as text and replacing output files without ever leaving a half-written one.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/platform/same_file.h"

namespace kestrane {

/// The most bytes a page or style sheet may have: a larger one is not read, so that a huge (or sparse) file cannot
/// take the machine's memory.
inline constexpr std::uint64_t kMaxTextFileBytes = 64ull << 20;

/// Why a file was not read.
struct ReadFailure {
  bool tooLarge = false;  ///< it holds more bytes than the read takes, or grew past them while it was read
  std::string reason;     ///< the system's words, or the size and the limit
};

/// Reads a regular file as lines: a CR LF pair or a lone LF ends a line (a lone CR stays), and every line is followed
/// by "\n", the last one too; an empty file gives "". A UTF-16 file with a byte-order mark is turned into UTF-8
/// first, since its line ends are two bytes wide. Folders, devices and pipes count as files that cannot be opened,
/// so a read never blocks. nullopt when the file cannot be opened or read, or holds more than `maxBytes`; then
/// `failure` (if given) says why.
std::optional<std::string> ReadTextFile(const std::string& path, ReadFailure* failure = nullptr,
                                        std::uint64_t maxBytes = kMaxTextFileBytes);

/// ReadTextFile into `text`, whose memory is used again: a thread reading many files allocates once. False, with
/// `text` undefined, when the file cannot be read. `identity`, when given, is set to the file's where the system
/// tells it.
bool ReadTextFileInto(const std::string& path, std::string& text, ReadFailure* failure = nullptr,
                      FileIdentity* identity = nullptr, std::uint64_t maxBytes = kMaxTextFileBytes);

/// Reads a regular file's bytes as they are, like ReadTextFile without its line ends and UTF-16 turned; nullopt, and
/// why in `failure` when given, when it cannot be read or holds more than `maxBytes`.
std::optional<std::string> ReadFileBytes(const std::string& path, std::uint64_t maxBytes,
                                         ReadFailure* failure = nullptr);

/// The first `count` bytes of a regular file, or all of it when it is shorter, read as ReadFileBytes reads (a pipe
/// never blocks); nullopt, and why in `error` when given, when it cannot be read.
std::optional<std::string> ReadFileStart(const std::string& path, std::size_t count, std::string* error = nullptr);

/// A file written under a hidden temporary name beside its target and renamed over the target once complete, so
/// that the target is either left as it was or replaced whole. An existing file keeps its permission bits, owner
/// and group; a read-only or non-regular one is left alone, and a symbolic link is written through. "\n" is
/// written as the platform's line end. Destroying an uncommitted file removes the temporary one.
class ReplacingFile final {
 public:
  ReplacingFile();
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  bool Open(const std::string& path);
  bool Write(std::string_view text);
  /// Hands what was written from byte `from` on to `sink`, in pieces, until it says false.
  bool ReadBack(std::uint64_t from, const std::function<bool(std::string_view)>& sink);
  /// Puts the file in place; false, with the target unchanged, when any step failed.
  bool Commit();
  /// Removes the temporary file; the target stays as it was.
  void Abandon();
  /// Why the last step failed, in the system's words ("No such file or directory", ...).
  const std::string& error() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// Writes `text` through a ReplacingFile. False, with nothing changed at `path` and the cause in `error` when
/// given, when any step fails.
bool WriteFileReplacing(const std::string& path, std::string_view text, std::string* error = nullptr);

/// The same for a text given in pieces, written one after the other.
bool WriteFileReplacing(const std::string& path, std::span<const std::string_view> pieces,
                        std::string* error = nullptr);

}  // namespace kestrane
