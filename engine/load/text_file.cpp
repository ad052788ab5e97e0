#include "engine/load/text_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "engine/html/encoding.h"
#include "engine/platform/paths.h"
#include "engine/platform/temporary_files.h"

#include <fstream>
#ifndef _WIN32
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

// A CR LF pair or a lone LF ends a line, a lone CR stays, and the last line gets its line end too. In place: the
// text only ever shrinks, but for the last line end.
void NormalizeLineEnds(std::string& text) {
  const void* firstCr = std::memchr(text.data(), '\r', text.size());
  if (firstCr != nullptr) {
    char* const data = text.data();
    std::size_t to = static_cast<std::size_t>(static_cast<const char*>(firstCr) - data);
    for (std::size_t from = to; from < text.size();) {
      const void* cr = std::memchr(data + from, '\r', text.size() - from);
      const std::size_t at =
          cr == nullptr ? text.size() : static_cast<std::size_t>(static_cast<const char*>(cr) - data);
      std::memmove(data + to, data + from, at - from);
      to += at - from;
      if (at == text.size()) break;
      const bool pair = at + 1 < text.size() && data[at + 1] == '\n';
      data[to++] = pair ? '\n' : '\r';
      from = at + (pair ? 2 : 1);
    }
    text.resize(to);
  }
  if (!text.empty() && text.back() != '\n') text.push_back('\n');
}

// "6 GB", "64 MB", "100 bytes", "64.0 MB (67108865 bytes)": whole units, or the bytes too where it is not one.
std::string SizeText(std::uint64_t bytes) {
  constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  int unit = 0;
  std::uint64_t scale = 1024;
  while (unit < 3 && bytes >= scale * 1024) {
    scale *= 1024;
    ++unit;
  }
  char text[64];
  if (bytes % scale == 0)
    std::snprintf(text, sizeof text, "%llu %s", static_cast<unsigned long long>(bytes / scale), kUnits[unit]);
  else
    std::snprintf(text, sizeof text, "%.1f %s (%llu bytes)", static_cast<double>(bytes) / static_cast<double>(scale),
                  kUnits[unit], static_cast<unsigned long long>(bytes));
  return text;
}

// `bytes` 0: the file grew past the limit while it was read, so its size is not known.
void TooLarge(ReadFailure& failure, std::uint64_t bytes, std::uint64_t maxBytes) {
  failure.tooLarge = true;
  failure.reason = bytes != 0 ? SizeText(bytes) + ", more than the " + SizeText(maxBytes) + " a file may have"
                              : "grew past the " + SizeText(maxBytes) + " a file may have while it was read";
}

#ifdef _WIN32

bool ReadRegularFileInto(const std::string& path, std::string& bytes, ReadFailure& failure, std::uint64_t maxBytes,
                         FileIdentity* identity = nullptr) {
  std::error_code error;
  if (!fs::is_regular_file(FsPath(path), error)) {
    failure.reason = error ? error.message() : "not a regular file";
    return false;
  }
  if (const std::uintmax_t size = fs::file_size(FsPath(path), error); size > maxBytes) {
    TooLarge(failure, size, maxBytes);
    return false;
  }
  (void)identity;
  std::ifstream in(FsPath(path), std::ios::binary);
  if (!in) {
    failure.reason = "cannot open the file";
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    failure.reason = "cannot read the file";
    return false;
  }
  return true;
}

#else

bool ReadRegularFileInto(const std::string& path, std::string& bytes, ReadFailure& failure, std::uint64_t maxBytes,
                         FileIdentity* identity = nullptr) {
  // O_NONBLOCK so that opening a pipe cannot wait for a writer; fstat then turns away everything but regular files.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    failure.reason = std::generic_category().message(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    failure.reason = S_ISDIR(info.st_mode) ? std::generic_category().message(EISDIR) : "not a regular file";
    ::close(fd);
    return false;
  }
  if (identity != nullptr)
    *identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  // Told before a byte is read: a sparse file of gigabytes is refused at once.
  if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
    TooLarge(failure, static_cast<std::uint64_t>(info.st_size), maxBytes);
    ::close(fd);
    return false;
  }
  // One byte of room past the size, so that the read that finds the end needs no more.
  bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t filled = 0;
  for (;;) {
    // A file that grows while it is read is held to the limit too.
    if (filled > maxBytes) {
      TooLarge(failure, 0, maxBytes);
      ::close(fd);
      return false;
    }
    if (filled == bytes.size()) bytes.resize(bytes.size() + 65536);
    ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      failure.reason = std::generic_category().message(errno);
      ::close(fd);
      return false;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ::close(fd);
  bytes.resize(filled);
  return true;
}

#endif

}  // namespace

bool ReadTextFileInto(const std::string& path, std::string& text, ReadFailure* failure, FileIdentity* identity,
                      std::uint64_t maxBytes) {
  ReadFailure ignored;
  if (!ReadRegularFileInto(path, text, failure != nullptr ? *failure : ignored, maxBytes, identity)) return false;
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) text = html::Utf16ToUtf8IfMarked(text);
  NormalizeLineEnds(text);
  return true;
}

std::optional<std::string> ReadTextFile(const std::string& path, ReadFailure* failure, std::uint64_t maxBytes) {
  std::string text;
  if (!ReadTextFileInto(path, text, failure, nullptr, maxBytes)) return std::nullopt;
  return text;
}

std::optional<std::string> ReadFileBytes(const std::string& path, std::uint64_t maxBytes, ReadFailure* failure) {
  ReadFailure ignored;
  std::string bytes;
  if (!ReadRegularFileInto(path, bytes, failure != nullptr ? *failure : ignored, maxBytes)) return std::nullopt;
  return bytes;
}

std::optional<std::string> ReadFileStart(const std::string& path, std::size_t count, std::string* error) {
  std::string bytes(count, '\0');
  std::size_t filled = 0;
  std::string cause;
#ifdef _WIN32
  std::error_code code;
  if (!fs::is_regular_file(FsPath(path), code)) {
    cause = code ? code.message() : "not a regular file";
  } else if (std::ifstream in(FsPath(path), std::ios::binary); !in) {
    cause = "cannot open the file";
  } else {
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    filled = static_cast<std::size_t>(in.gcount());
    if (in.bad()) cause = "cannot read the file";
  }
#else
  // As ReadRegularFileInto: a pipe cannot make the open wait, and only a regular file is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat info {};
  if (fd < 0) {
    cause = std::generic_category().message(errno);
  } else if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    cause = S_ISDIR(info.st_mode) ? std::generic_category().message(EISDIR) : "not a regular file";
  } else {
    while (filled < count) {
      const ssize_t got = ::read(fd, bytes.data() + filled, count - filled);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) cause = std::generic_category().message(errno);
      if (got <= 0) break;
      filled += static_cast<std::size_t>(got);
    }
  }
  if (fd >= 0) ::close(fd);
#endif
  if (!cause.empty()) {
    if (error != nullptr) *error = std::move(cause);
    return std::nullopt;
  }
  bytes.resize(filled);
  return bytes;
}

namespace {

// Names longer than this cannot be created on the common file systems.
constexpr std::size_t kMaxFileNameBytes = 255;

std::string SystemErrorText(int code) { return std::generic_category().message(code); }

// The target's name with a hidden temporary suffix, cut (at a character boundary) so that the whole stays a name
// the file system takes.
std::string TemporaryNameBeside(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  static thread_local std::mt19937 random{std::random_device{}()};
  const std::string suffix =
      ".kestrane-" + std::to_string(counter++) + "-" + std::to_string(random() % 1000000) + ".tmp";
  std::string base = FileNameOf(path);
  const std::size_t room = kMaxFileNameBytes - 1 - suffix.size();
  if (base.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base.resize(cut);
  }
  std::string name = "." + base + suffix;
  std::string folder = FolderOf(path);
  if (folder.empty() && path.find(kPathSeparator) == 0) return std::string(1, kPathSeparator) + name;
  return folder.empty() ? name : folder + kPathSeparator + name;
}

}  // namespace

struct ReplacingFile::Impl {
  std::string target;
  std::string temp;
#ifdef _WIN32
  std::ofstream out;
#else
  int fd = -1;
  std::optional<struct stat> replaced;  ///< the file being replaced, whose mode, owner and group the new one keeps
  std::uint64_t written = 0;
  std::uint64_t handedOn = 0;  ///< bytes the disk was asked to start on
#endif
  bool failed = false;
  std::string error;

  void Fail(std::string text) {
    if (!failed) error = std::move(text);
    failed = true;
  }
};

ReplacingFile::ReplacingFile() : impl_(std::make_unique<Impl>()) {}

ReplacingFile::~ReplacingFile() { Abandon(); }

bool ReplacingFile::Open(const std::string& path) {
  Abandon();
  impl_ = std::make_unique<Impl>();
  Impl& file = *impl_;
  if (path.empty()) {
    file.Fail("no file name");
    return false;
  }
  std::error_code error;
  fs::path target = FsPath(path);
  // Replacing a symbolic link would cut it; write where it points instead.
  if (fs::is_symlink(target, error)) {
    target = fs::weakly_canonical(target, error);
    if (error) {
      file.Fail(error.message());
      return false;
    }
  }
  file.target = PathText(target);

#ifdef _WIN32
  fs::file_status status = fs::status(target, error);
  if (fs::exists(status)) {
    if (!fs::is_regular_file(status)) {
      file.Fail("not a regular file");
      return false;
    }
    if ((status.permissions() & fs::perms::owner_write) == fs::perms::none) {
      file.Fail("the file is read-only");
      return false;
    }
  }
  file.temp = TemporaryNameBeside(file.target);
  file.out.open(FsPath(file.temp), std::ios::out | std::ios::trunc);  // text mode: "\n" becomes CR LF
  if (!file.out) {
    file.Fail("cannot create a file in that folder");
    return false;
  }
  TrackTemporaryFile(file.temp);
  return true;
#else
  struct stat info {};
  if (::stat(file.target.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) {
      file.Fail(S_ISDIR(info.st_mode) ? SystemErrorText(EISDIR) : "not a regular file");
      return false;
    }
    // Both tests: access() says yes to root for any file, the mode bits say what the user meant.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(file.target.c_str(), W_OK) != 0) {
      file.Fail("the file is read-only");
      return false;
    }
    file.replaced = info;
  } else if (errno != ENOENT) {
    file.Fail(SystemErrorText(errno));
    return false;
  }
  for (int attempt = 0; attempt < 16 && file.fd < 0; ++attempt) {
    file.temp = TemporaryNameBeside(file.target);
    file.fd = ::open(file.temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file.fd < 0 && errno != EEXIST) break;
  }
  if (file.fd < 0) {
    file.Fail(SystemErrorText(errno));
    file.temp.clear();
    return false;
  }
  TrackTemporaryFile(file.temp);
  return true;
#endif
}

bool ReplacingFile::Write(std::string_view text) {
  Impl& file = *impl_;
  if (file.failed || file.temp.empty()) return false;
#ifdef _WIN32
  file.out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!file.out) file.Fail("cannot write the file");
#else
  while (!text.empty()) {
    ssize_t put = ::write(file.fd, text.data(), text.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      file.Fail(SystemErrorText(errno));
      break;
    }
    text.remove_prefix(static_cast<std::size_t>(put));
    file.written += static_cast<std::uint64_t>(put);
  }
#ifdef __linux__
  // The disk starts on what was written while the rest comes, so that the sync before the rename waits for little
  // (a 13 MB file written as its pages come: 12 ms instead of 20).
  constexpr std::uint64_t kHandOnBytes = 4 << 20;
  if (!file.failed && file.written - file.handedOn >= kHandOnBytes) {
    (void)::sync_file_range(file.fd, static_cast<off64_t>(file.handedOn),
                            static_cast<off64_t>(file.written - file.handedOn), SYNC_FILE_RANGE_WRITE);
    file.handedOn = file.written;
  }
#endif
#endif
  return !file.failed;
}

bool ReplacingFile::ReadBack(std::uint64_t from, const std::function<bool(std::string_view)>& sink) {
  Impl& file = *impl_;
  if (file.failed || file.temp.empty()) return false;
  std::string buffer(std::size_t{1} << 20, '\0');
#ifdef _WIN32
  // Read as written, in text mode: the characters written before `from` are skipped, not sought past.
  file.out.flush();
  std::ifstream in(FsPath(file.temp));
  for (std::uint64_t skip = from; in && skip > 0;) {
    in.read(buffer.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(skip, buffer.size())));
    skip -= static_cast<std::uint64_t>(in.gcount());
    if (in.gcount() == 0) break;
  }
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (in.gcount() > 0 && !sink(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())))) return false;
  }
  if (in.bad()) file.Fail("cannot read the file back");
#else
  for (std::uint64_t at = from;;) {
    const ssize_t got = ::pread(file.fd, buffer.data(), buffer.size(), static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      file.Fail(SystemErrorText(errno));
      break;
    }
    if (got == 0) break;
    if (!sink(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) return false;
    at += static_cast<std::uint64_t>(got);
  }
#endif
  return !file.failed;
}

bool ReplacingFile::Commit() {
  Impl& file = *impl_;
  if (file.temp.empty()) return false;
#ifdef _WIN32
  file.out.close();
  if (!file.out) file.Fail("cannot write the file");
  if (!file.failed) {
    std::error_code error;
    fs::rename(FsPath(file.temp), FsPath(file.target), error);
    if (error) file.Fail(error.message());
  }
#else
  if (!file.failed && file.replaced) {
    // The new file takes the place of the old one whole: its permission bits, and its owner and group where the
    // system lets us give them (root replacing another user's file).
    if (::fchmod(file.fd, file.replaced->st_mode & 07777) != 0) file.Fail(SystemErrorText(errno));
    if (file.replaced->st_uid != ::geteuid() || file.replaced->st_gid != ::getegid()) {
      // As far as the system lets us go: the group alone when the owner is refused. What it refuses leaves the
      // file ours, with the mode set above, which is no failure.
      const bool changed = ::fchown(file.fd, file.replaced->st_uid, file.replaced->st_gid) == 0 ||
                           ::fchown(file.fd, static_cast<uid_t>(-1), file.replaced->st_gid) == 0;
      // fchown may clear set-id bits; put the mode back.
      static_cast<void>(changed && ::fchmod(file.fd, file.replaced->st_mode & 07777) == 0);
    }
  }
  if (!file.failed && ::fsync(file.fd) != 0) file.Fail(SystemErrorText(errno));
  if (::close(file.fd) != 0) file.Fail(SystemErrorText(errno));
  file.fd = -1;
  if (!file.failed && ::rename(file.temp.c_str(), file.target.c_str()) != 0) file.Fail(SystemErrorText(errno));
#endif
  if (file.failed) {
    Abandon();
    return false;
  }
  ForgetTemporaryFile(file.temp);
  file.temp.clear();
  return true;
}

void ReplacingFile::Abandon() {
  if (!impl_ || impl_->temp.empty()) return;
  Impl& file = *impl_;
#ifdef _WIN32
  if (file.out.is_open()) file.out.close();
  std::error_code ignored;
  fs::remove(FsPath(file.temp), ignored);
#else
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
  ::unlink(file.temp.c_str());
#endif
  ForgetTemporaryFile(file.temp);
  file.temp.clear();
  if (!file.failed) file.Fail("abandoned");
}

const std::string& ReplacingFile::error() const { return impl_->error; }

bool WriteFileReplacing(const std::string& path, std::string_view text, std::string* error) {
  const std::string_view pieces[] = {text};
  return WriteFileReplacing(path, pieces, error);
}

bool WriteFileReplacing(const std::string& path, std::span<const std::string_view> pieces, std::string* error) {
  ReplacingFile file;
  bool ok = file.Open(path);
  for (std::string_view text : pieces) ok = ok && file.Write(text);
  ok = ok && file.Commit();
  if (!ok && error != nullptr) *error = file.error();
  return ok;
}

}  // namespace kestrane
