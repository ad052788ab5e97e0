/*
 * Reads whole text files as text with "\n" line ends, and writes files by replacing them. Reading
 * accepts regular files only, decodes marked UTF-16 and then evens out the line ends. Writing
 * first finds the real target behind a symbolic link and checks that it may be replaced, then
 * fills a temporary file in the same folder and renames it over the target, so the old content
 * stays until the new is complete. Windows and POSIX systems have their own versions of the
 * reading and replacing steps.
 */
#include "engine/text_file.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <random>

#include "engine/html/encoding.h"
#include "engine/paths.h"

#ifdef _WIN32
#include <fstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kestrane {

namespace fs = std::filesystem;

namespace {

// Paths are UTF-8 text on every platform; Windows needs them widened to reach its file APIs.
fs::path FsPath(const std::string& path) {
#ifdef _WIN32
  // A path built from plain char would be read in the system's code page on Windows; char8_t marks
  // the text as UTF-8.
  return fs::path(std::u8string(path.begin(), path.end()));
#else
  return fs::path(path);
#endif
}

std::string PathText(const fs::path& path) {
#ifdef _WIN32
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
#else
  return path.string();
#endif
}

// A CR LF pair or a lone LF ends a line, a lone CR stays, and the last line gets its line end too.
std::string NormalizeLineEnds(std::string_view bytes) {
  std::string text;
  // Line ends only shrink, so the one byte extra, for a missing last line end, is enough to avoid
  // growing.
  text.reserve(bytes.size() + 1);
  std::size_t from = 0;
  while (from < bytes.size()) {
    // Only a CR can need changing, so the text between two of them is copied in one go.
    const void* cr = std::memchr(bytes.data() + from, '\r', bytes.size() - from);
    if (cr == nullptr) {
      text.append(bytes, from, std::string_view::npos);
      break;
    }
    std::size_t at = static_cast<const char*>(cr) - bytes.data();
    text.append(bytes, from, at - from);
    // "a\r\nb\rc" becomes "a\nb\rc\n"; the bounds test covers a CR that is the last byte.
    if (at + 1 < bytes.size() && bytes[at + 1] == '\n') {
      text.push_back('\n');
      from = at + 2;
    } else {
      text.push_back('\r');
      from = at + 1;
    }
  }
  // An empty text stays empty instead of becoming one blank line.
  if (!text.empty() && text.back() != '\n') text.push_back('\n');
  return text;
}

#ifdef _WIN32

std::optional<std::string> ReadRegularFile(const std::string& path) {
  std::error_code error;
  if (!fs::is_regular_file(FsPath(path), error)) return std::nullopt;
  std::ifstream in(FsPath(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

#else

std::optional<std::string> ReadRegularFile(const std::string& path) {
  // O_NONBLOCK so that opening a pipe cannot wait for a writer; fstat then turns away everything but regular files.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes;
  // The size is only a first guess, since the file may grow or report 0; the loop reads until
  // read() gives 0.
  bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t filled = 0;
  for (;;) {
    // Without room, read() would be asked for 0 bytes and its 0 would pass for the end of the
    // file. A file of 100 bytes fills the buffer, which grows to 65636 for the read that finds the
    // end.
    if (filled == bytes.size()) bytes.resize(bytes.size() + 65536);
    ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ::close(fd);
  // Cuts off the room that was never filled.
  bytes.resize(filled);
  return bytes;
}

#endif

}  // namespace

std::optional<std::string> ReadTextFile(const std::string& path) {
  std::optional<std::string> bytes = ReadRegularFile(path);
  if (!bytes) return std::nullopt;
  // Decoding comes first: in UTF-16 each CR and LF is two bytes wide, so a byte search for "\r\n"
  // would miss the pairs.
  return NormalizeLineEnds(html::Utf16ToUtf8IfMarked(*bytes));
}

namespace {

// The temporary file shares the target's folder because a rename replaces a file in one step only
// within one file system. The counter keeps threads of this process apart, the random part other
// processes.
std::string TemporaryNameBeside(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  static thread_local std::mt19937 random{std::random_device{}()};
  std::string name = "." + FileNameOf(path) + ".kestrane-" + std::to_string(counter++) + "-" +
                     std::to_string(random() % 1000000) + ".tmp";
  std::string folder = FolderOf(path);
  // A file directly under the root can have an empty folder text; without this case its temporary
  // file would land in the current folder.
  if (folder.empty() && path.find(kPathSeparator) == 0) return std::string(1, kPathSeparator) + name;
  return folder.empty() ? name : folder + kPathSeparator + name;
}

#ifdef _WIN32

bool WriteReplacing(const std::string& target, std::span<const std::string_view> pieces, const std::optional<fs::perms>&) {
  std::string temp = TemporaryNameBeside(target);
  {
    std::ofstream out(FsPath(temp), std::ios::out | std::ios::trunc);  // text mode: "\n" becomes CR LF
    if (!out) return false;
    for (std::string_view text : pieces) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes what is still buffered, so the test below sees a full disk too, and Windows
    // can then rename the file.
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(FsPath(temp), ignored);
      return false;
    }
  }
  std::error_code error;
  fs::rename(FsPath(temp), FsPath(target), error);
  if (error) fs::remove(FsPath(temp), error);
  return !error;
}

#else

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write() may take only part of the text: if 4 of 10 bytes went out, the next round offers the
    // other 6.
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

bool WriteReplacing(const std::string& target, std::span<const std::string_view> pieces,
                    const std::optional<mode_t>& keepMode) {
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = TemporaryNameBeside(target);
    // O_EXCL makes the open fail rather than reuse a file that is already there; EEXIST then leads
    // to a new name, up to 16 tries, and other errors end the attempt.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;

  bool ok = true;
  for (std::string_view text : pieces) ok = ok && WriteAll(fd, text);
  // The new file got 0666 less the umask, so a replaced file's mode must be set again; a target
  // that did not exist keeps the default.
  if (ok && keepMode) ok = ::fchmod(fd, *keepMode) == 0;
  // The data has to reach the disk before the rename, or a crash could leave the target's name on
  // an incomplete file.
  if (ok) ok = ::fsync(fd) == 0;
  // The descriptor is closed after a failure too, and an error from close() itself also prevents
  // the rename.
  if (::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

#endif

}  // namespace

bool WriteFileReplacing(const std::string& path, std::string_view text) {
  const std::string_view pieces[] = {text};
  return WriteFileReplacing(path, pieces);
}

bool WriteFileReplacing(const std::string& path, std::span<const std::string_view> pieces) {
  if (path.empty()) return false;
  std::error_code error;
  fs::path target = FsPath(path);
  // Replacing a symbolic link would cut it; write where it points instead.
  if (fs::is_symlink(target, error)) {
    // From here on the path is the resolved one, so the temporary file and the rename happen in
    // that file's folder and the link stays.
    target = fs::weakly_canonical(target, error);
    if (error) return false;
  }
  std::string targetPath = PathText(target);

#ifdef _WIN32
  fs::file_status status = fs::status(target, error);
  if (fs::exists(status)) {
    if (!fs::is_regular_file(status)) return false;
    if ((status.permissions() & fs::perms::owner_write) == fs::perms::none) return false;
  }
  return WriteReplacing(targetPath, pieces, std::nullopt);
#else
  std::optional<mode_t> keepMode;
  struct stat info {};
  if (::stat(targetPath.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return false;
    // Both tests: access() says yes to root for any file, the mode bits say what the user meant.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(targetPath.c_str(), W_OK) != 0) return false;
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type: 0100644
    // becomes 0644.
    keepMode = info.st_mode & 07777;
  } else if (errno != ENOENT) {
    // Only ENOENT means a new file; after another error nothing is known about the target, so
    // nothing is written.
    return false;
  }
  return WriteReplacing(targetPath, pieces, keepMode);
#endif
}

}  // namespace kestrane
