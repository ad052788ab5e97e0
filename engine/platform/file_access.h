#pragma once

/// What the system tells of files beyond std::filesystem: whether a folder may be entered, whether a file is
/// root's own and readable by all, a file's first bytes read without waiting on what stands there, and whether
/// files are told apart by device and inode. One file a system (file_access_posix.cpp, file_access_win32.cpp).

#include <cstddef>
#include <string>

namespace kestrane {

/// True when the process may enter `folder` (search permission); where the system has no such bit, always.
bool MayEnterFolder(const std::string& folder);

/// True when `path`, itself no symbolic link, is a plain file that root owns and everyone may read; where the
/// system has no such owner, never.
bool IsRootsFileReadableByAll(const std::string& path);

/// The file's first `count` bytes at most, read without blocking on whatever stands there (a pipe, a device) and
/// without following a symbolic link; "" when it cannot be read.
std::string FirstBytesWithoutBlocking(const std::string& path, std::size_t count);

/// Whether reading a file tells its FileIdentity (same_file.h); where it does not, none is known.
bool FileIdentitiesKnown();

}  // namespace kestrane
