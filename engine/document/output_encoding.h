#pragma once

/// Decides the encoding of the merged file: the pages' own when they share one, UTF-8 when they differ, with what
/// the run gathered so far converted when it must change.

#include <optional>
#include <string>

#include "engine/html/encoding.h"
#include "engine/load/page_loader.h"
#include "engine/load/script_harvest.h"
#include "engine/load/style_harvest.h"
#include "engine/store/chunked_text.h"

namespace kestrane {

class OutputEncoding final {
 public:
  /// Takes a page's encoding into account (unset: plain ASCII, which fits any). True for the first page that
  /// differs: the run turns to UTF-8 and what it gathered must be converted (see gathered).
  bool Meet(std::optional<html::PageEncoding> page);
  /// The encoding of the pages gathered before the run turned to UTF-8.
  html::PageEncoding gathered() const { return first_.value_or(html::PageEncoding::Utf8); }
  /// True when a page's strings must be converted before they join: the run is UTF-8 for its mixed pages.
  bool MustConvert(std::optional<html::PageEncoding> page) const;
  /// True once pages of both encodings were met: the merged file is UTF-8.
  bool mixed() const { return mixed_; }
  /// The encoding of the merged file; UTF-8 for a run of plain ASCII pages.
  html::PageEncoding encoding() const;

 private:
  std::optional<html::PageEncoding> first_;
  bool mixed_ = false;
};

/// Converts text in the given encoding to UTF-8 in place.
void ConvertToUtf8(std::string& text, html::PageEncoding from);
/// A page's strings, from the encoding the page says.
void ConvertToUtf8(LoadedPage& page);
/// Sheet files' text is read as html::SheetToUtf8 reads it; page text is in `pageText`.
void ConvertToUtf8(StyleHarvest& styles, html::PageEncoding pageText);
void ConvertToUtf8(ScriptHarvest& scripts, html::PageEncoding from);
void ConvertToUtf8(ChunkedText& text, html::PageEncoding from);

/// `<META http-equiv="Content-Type" content="text/html; charset=NAME">`, the first line of the merged head.
std::string CharsetDeclaration(html::PageEncoding encoding);

}  // namespace kestrane
