/*
 * Answers come straight from POSIX calls, with no state kept between them. A failed call turns
 * into false or an empty string, so the caller learns no reason.
 */
#include "engine/platform/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrane {

bool MayEnterFolder(const std::string& folder) { return ::access(folder.c_str(), X_OK) == 0; }

bool IsRootsFileReadableByAll(const std::string& path) {
  // lstat looks at a link itself, so a link to a suitable file still fails S_ISREG.
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == 0 &&
         (status.st_mode & S_IROTH) != 0;
}

std::string FirstBytesWithoutBlocking(const std::string& path, std::size_t count) {
  // O_NONBLOCK keeps open from waiting for a writer on a pipe.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return "";
  std::string bytes(count, '\0');
  const ssize_t got = ::read(fd, bytes.data(), count);
  ::close(fd);
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

bool FileIdentitiesKnown() { return true; }

}  // namespace kestrane
