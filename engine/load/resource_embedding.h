#pragma once

/// Puts the files the merged pages show (images, fonts, style sheets) into the merged file as data: URIs. While the
/// pages load, their addresses become placeholders; as the file is written, the placeholders become the files'
/// data, one file at a time, and an image that several IMG elements show is stored once, in a style rule of the head.
/// Each imported sheet goes in once, and the data of one merged file stops at a limit: what is left stays a link,
/// as the page wrote it.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/job/manual_scope.h"
#include "engine/job/merge_report.h"
#include "engine/job/resolve_plan.h"
#include "engine/markup/link_target.h"

namespace kestrane {

/// The media type a data: URI declares for a file, from its name: image/png, font/woff2, text/css, ...;
/// application/octet-stream for a name it does not know.
std::string_view MediaTypeForPath(std::string_view path);

/// Appends the padded base64 form of `bytes` to `out`.
void AppendBase64(std::string_view bytes, std::string& out);

/// Where an address stands in the merged text, which decides what its data may become there.
enum class ResourceUse : char {
  ImageSource = 'i',     ///< an IMG element's src: an image that several show is stored once, in the head
  Attribute = 'a',       ///< another attribute that holds addresses (srcset, input src, background, poster)
  CssInAttribute = 's',  ///< url() in a style attribute, the whole token: a file that several show is stored once,
                         ///< in a custom property of the head
  CssInSheet = 'c',      ///< url() or @import in a style sheet of the head
};

/// Files larger than this stay links.
inline constexpr std::uint64_t kMaxEmbeddedBytes = 64ull << 20;

/// The src an IMG element keeps when its image is stored in the head, the `number`th there: a transparent pixel, told
/// apart by a fragment, which the head's rule for that image matches.
std::string SharedImageSource(std::uint32_t number);

class EmbeddedResources final {
 public:
  /// `files`: the run's look-ups; `outputPath`: the merged file, which must be none of the files put in; `scope`:
  /// the files that may go in, so that a page cannot put a file from elsewhere (a key, a password store) into a file
  /// to be sent on; `maxDataBytes`: the data the merged file may hold for them.
  EmbeddedResources(FileKinds& files, std::string outputPath, const ManualScope& scope, std::uint64_t maxDataBytes);
  EmbeddedResources(const EmbeddedResources&) = delete;
  EmbeddedResources& operator=(const EmbeddedResources&) = delete;

  /// Any thread: what to write in place of the address `written`, which leads to the local file `target`, used as
  /// `use` says. The query goes (a local file has none), a fragment stays; a file that stays a link keeps `written`,
  /// so that the merged file names no folder of the sender's. An IMG source shares its file with every other IMG
  /// that shows it, whatever its query and fragment: a fragment means nothing to a raster image, while an SVG
  /// image's fragment picks a view, so each fragment of one is an image of its own. The same goes for url() in
  /// style attributes, where the placeholder stands for the whole token: `before` and `after` the address.
  std::string Placeholder(const LinkTarget& target, ResourceUse use, std::string_view written,
                          std::string_view before = {}, std::string_view after = {});

  /// Appends the resources of the IMG src and style attribute placeholders in `text` (a page's body as the merged
  /// file will hold it).
  static void CollectImageUses(std::string_view text, std::vector<std::uint32_t>& uses);
  /// Counts a page's IMG sources and style attribute url()s; only what the merged file holds counts.
  void CountImageUses(const std::vector<std::uint32_t>& uses);

  /// Where the head's style rules for the images shown more than once go, and the custom properties for the files
  /// that several style attributes show.
  static std::string_view SharedImagesPlaceholder();

  /// Gives `text` to `out` with every placeholder turned into its file's data, or, when the file cannot be read, is
  /// too large or would take the data past its limit, into the address as the page wrote it (and the file noted); a
  /// sheet imported again becomes an empty one. Called once every page was loaded, with the head first, on one
  /// thread. False as soon as `out` fails.
  bool Write(std::string_view text, const std::function<bool(std::string_view)>& out);

  /// The text of the script file `path`, for a SCRIPT block of the head, in UTF-8 (a file that is not is taken to be
  /// Windows-1252); none, with the file noted, when it lies outside the manual, cannot be read, is too large or
  /// would take the data past its limit. Its bytes count as a file put in.
  std::optional<std::string> ScriptText(const std::string& path);
  /// The text of every sheet put in from now on goes through `rewrite` first.
  void RewriteSheets(std::function<std::string(std::string_view)> rewrite) { rewriteSheet_ = std::move(rewrite); }

  /// The files the pages name, as far as they are known before the file is written: the merged file must be none of
  /// them.
  std::vector<std::string> Paths();
  /// A file met while writing (one an imported sheet names) was the merged file itself: the write stopped there.
  bool MetOutput() const { return metOutput_; }

  /// Sets the report's counts of the files put into the merged file, their bytes, and the files that stayed links;
  /// adds the addresses left as written to its count.
  void Report(MergeReport& report) const;

 private:
  struct Resource {
    std::string path;
    std::string key;       ///< the path with every link followed, when it exists
    std::string fragment;  ///< an SVG image shown by IMG elements through this fragment
    std::uint32_t imageUses = 0;
    std::uint32_t styleUses = 0;
    enum class State { Unread, InHead, Failed } state = State::Unread;
    std::uint32_t number = 0;  ///< InHead: its place among the head's images, which go in the order of their paths
    bool imageRule = false;    ///< InHead: IMG elements show it through a rule of the head
    bool property = false;     ///< InHead: style attributes show it through a custom property of the head
  };

  /// The file's data as a data: URI is to hold it: a style sheet with the files it names put in too, `depth` sheets
  /// deep. Empty optional, with the file noted, when it cannot be read.
  std::optional<std::string> Load(const std::string& path, const std::string& key, int depth,
                                  std::vector<std::string>& sheets, std::uint64_t& fileBytes);
  /// Load, for a file that is to go in where `depth` sheets stand around it: a sheet put in before is `cut` (it goes
  /// in once), and the data stops at its limit. Empty optional, with the file noted, when it stays out.
  std::optional<std::string> Embed(const std::string& path, const std::string& key, int depth,
                                   std::vector<std::string>& sheets, bool& cut);
  std::string EmbedSheetAddresses(std::string_view css, const std::string& folder, int depth,
                                  std::vector<std::string>& sheets);
  void Note(const std::string& path, std::string reason);
  /// The file's bytes, up to kMaxEmbeddedBytes; a file that cannot be read whole is noted.
  std::optional<std::string> ReadToEmbed(const std::string& path);
  static bool WriteDataUri(const std::string& path, std::string_view data,
                           const std::function<bool(std::string_view)>& out);
  bool WriteSharedImages(const std::function<bool(std::string_view)>& out);
  bool WritePlaceholder(ResourceUse use, std::uint32_t id, std::string_view before, std::string_view written,
                        std::string_view after, const std::function<bool(std::string_view)>& out);

  FileKinds& files_;
  std::string outputPath_;
  const ManualScope& scope_;
  bool metOutput_ = false;
  std::mutex mutex_;
  std::vector<Resource> resources_;
  std::vector<std::string> scripts_;  ///< the script files ScriptText read
  std::unordered_map<std::string, std::uint32_t> byKey_;
  std::uint64_t maxDataBytes_;
  std::function<std::string(std::string_view)> rewriteSheet_;
  std::uint64_t dataBytes_ = 0;               ///< the data written for the files put in, every copy
  std::unordered_set<std::string> embedded_;  ///< the keys of the files put in
  std::uint64_t embeddedBytes_ = 0;
  /// The files put in and the sheets begun, in order, with their bytes on disk, so that a sheet that stays out
  /// after all takes what it held with it.
  struct PutIn {
    std::string key;
    std::uint64_t bytes = 0;
    bool sheet = false;
  };
  std::vector<PutIn> putIn_;
  std::unordered_set<std::string> sheetsPut_;  ///< the keys of the sheets put in, or being put in
  std::size_t keptAsWritten_ = 0;              ///< addresses written as the pages have them
  std::vector<FileProblem> notEmbedded_;
  std::unordered_set<std::string> noted_;
};

}  // namespace kestrane
