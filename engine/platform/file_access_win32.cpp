/*
 * Answers with constants, whatever the arguments: folders count as enterable, and no file yields
 * bytes, root ownership or an identity.
 */
#include "engine/platform/file_access.h"

namespace kestrane {

bool MayEnterFolder(const std::string&) { return true; }

bool IsRootsFileReadableByAll(const std::string&) { return false; }

std::string FirstBytesWithoutBlocking(const std::string&, std::size_t) { return ""; }

bool FileIdentitiesKnown() { return false; }

}  // namespace kestrane
