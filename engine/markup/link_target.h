#pragma once

/// Where a link leads, read as a URL against the page that holds it, and how to write a file's address again.

#include <string>
#include <string_view>

namespace kestrane {

struct LinkTarget {
  enum class Kind {
    External,  ///< a scheme (http:, mailto:, data:, ...) or a network path ("//host"): never a local file
    ThisPage,  ///< "", "#fragment" or "?query": the page itself
    File,      ///< a local file
  };
  Kind kind = Kind::External;
  std::string file;     ///< File: the absolute path, dot segments removed and percent-escapes decoded
  bool folder = false;  ///< File: the path ended in "/"
  std::string query;    ///< with its "?", or ""
  bool hasFragment = false;
  std::string fragment;  ///< without its "#", as written
};

/// Resolves `href` against a page in the absolute folder `pageFolder`, as a browser resolves a relative URL
/// against a file: white space around it dropped, "\" read as "/", "./" and "../" taken out, query and fragment
/// kept apart from the file. A file: URL on this machine ("file:///abs", "file://localhost/abs", "file:rel") is the
/// local file it names.
LinkTarget ResolveHref(std::string_view pageFolder, std::string_view href);

/// True for an href that is a file: URL, in any letter case, white space around it aside.
bool IsFileUrl(std::string_view href);

/// "%XX" escapes decoded; a "%" that starts no escape stays.
std::string PercentDecode(std::string_view text);

/// The relative address of the absolute `file` from the absolute folder `folder`, with the bytes an address
/// cannot hold as they are ("%", "#", "?", spaces, controls) percent-escaped.
std::string AddressFromFolder(std::string_view folder, std::string_view file);

}  // namespace kestrane
