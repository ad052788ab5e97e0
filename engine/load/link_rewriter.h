#pragma once

/// Rewrites one page's links, ids and resource addresses for the resolving merge, as the page is written out.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/html/attribute_rewriter.h"
#include "engine/html/document.h"
#include "engine/job/merge_report.h"
#include "engine/job/provisional_pages.h"
#include "engine/job/resolve_plan.h"
#include "engine/load/resource_embedding.h"

namespace kestrane {

/// A jump to an element of a merged page, to be checked once every page's ids are known.
struct FragmentJump {
  std::size_t page = 0;      ///< the page it leads to
  std::string id;            ///< the fragment as written
  std::string href;          ///< the link as written
  std::string decoded = {};  ///< the fragment percent-decoded, when that differs from `id`
};

/// An id of a merged page, as that page has it.
struct PageId {
  std::size_t page = 0;
  std::string id;
  /// A jump's fragment percent-decoded, when that differs from `id`: as a browser does, the jump names `id` when
  /// the page has it, and this otherwise (NamedId).
  std::string decoded = {};
  bool operator==(const PageId&) const = default;
};

/// The id a jump names on its page, whose ids `has` tells: the fragment as written when the page has it, else the
/// fragment decoded.
std::string NamedId(const PageId& id, const std::function<bool(const std::string&)>& has);

/// An attribute value that names ids (an id itself, a jump, a list of ids). Which name an id takes in the merged file
/// is known only once every page's ids are: while the page loads, the value is written as a placeholder,
/// IdPlaceholder(its index among the page's deferred values).
struct DeferredValue {
  std::vector<std::string> text;  ///< the value's text around the ids, one more than `ids`
  std::vector<PageId> ids;
};

/// The placeholder of the page's `index`th deferred value: bytes UTF-8 text never holds around decimal digits, which
/// the serializer writes bare.
std::string IdPlaceholder(std::size_t index);

/// A placeholder in a body written with block marks (html::BodyMarkupOptions::blocks): its value's index, the
/// innermost block it stands in (html::BodyBlock::kNone for none), and whether it is an element's id or anchor name
/// (an "id" or "name" attribute) rather than a reference to one.
struct PlaceholderPlace {
  std::size_t value = 0;
  std::uint32_t block = 0;
  bool name = false;
};
std::vector<PlaceholderPlace> PlaceholderPlaces(std::string_view body);

/// `text` with each placeholder of `values` turned into its value, `name` giving each id's name in the merged file:
/// written as the serializer writes an attribute value in markup, or as it is with `asMarkup` false (an attribute's
/// value on its own).
std::string FillIdPlaceholders(std::string_view text, const std::vector<DeferredValue>& values,
                               const std::function<std::string(const PageId&)>& name, bool asMarkup = true);

/// A page's links rewritten with provisional pages: the page's own number and the questions asked of them.
struct ProvisionalLinks {
  std::size_t own = 0;
  std::vector<std::size_t> asked;
  /// A link to a file taken for a page, written as deferred value `value`.
  struct Link {
    std::size_t value = 0;
    std::size_t number = 0;  ///< the page's number
    std::string href;        ///< the link as written
    bool pageJump = false;   ///< a jump to the page's start, counted in pageJumps; otherwise jumps[jump]
    std::size_t jump = 0;
  };
  std::vector<Link> links;
};

/// What a page's rewriting found, for the merge.
struct ResolvedLinks {
  std::vector<std::string> anchors;   ///< the page's ids and anchor names, as written, the body's id among them
  std::vector<std::string> mapNames;  ///< the names of its MAP elements, which USEMAP names
  /// Ids of the page's HTML element, which the merge does not take: links to them lead to the page's start.
  std::vector<std::string> startIds;
  /// The values written as IdPlaceholder(index), by index.
  std::vector<DeferredValue> deferred;
  /// Its BODY element's attributes, rewritten (an id as a placeholder).
  std::vector<html::ElementAttribute> bodyAttributes;
  std::vector<FragmentJump> jumps;
  std::vector<UnresolvedLink> unresolved;  ///< links and resources whose file is missing
  std::size_t pageJumps = 0;               ///< links turned into jumps to a page's start
  std::size_t resources = 0;               ///< addresses rewritten from the output folder
  /// With embedding: links and addresses of local files the merged file does not hold, left as written.
  std::size_t keptAsWritten = 0;
  /// Rewritten with provisional pages: the pages above are their numbers until SettleLinks.
  std::optional<ProvisionalLinks> provisional;
};

/// Links rewritten with provisional pages as `plan`, which now holds every page, would have written them, as those
/// of its page `page`; false when the page must be loaded again, since some question it asked has another answer
/// in the plan, or it is not that page.
bool SettleLinks(ResolvedLinks& links, const ProvisionalPages::Settled& settled, const ResolvePlan& plan,
                 std::size_t page);

class PageLinkRewriter final : public html::AttributeRewriter {
 public:
  /// `page`: the page's index in the plan; `pagePath` names it in the report. With `embed`, the addresses of the
  /// images and sheets the page shows become its placeholders, to be filled with their files' data. With
  /// `provisional`, the plan holds no pages yet: they are the provisional ones (`page` aside), until SettleLinks.
  PageLinkRewriter(const ResolvePlan& plan, std::size_t page, std::string pagePath, EmbeddedResources* embed = nullptr,
                   ProvisionalPages* provisional = nullptr);

  bool Rewrite(std::string_view element, std::string_view attribute, std::string_view value,
               std::string& replacement) override;

  ResolvedLinks Take() { return std::move(found_); }

  /// The CSS text with every url() that names a local file rewritten from the output folder; `baseFolder` is the
  /// folder the addresses were written from (the sheet file's, or the page's). With `embed`, every url() and
  /// @import string that names a local file becomes a placeholder for `use` instead, which keeps the address as
  /// written for a file that stays a link.
  static std::string RewriteCssUrls(std::string_view css, const std::string& baseFolder, const ResolvePlan& plan,
                                    EmbeddedResources* embed = nullptr, ResourceUse use = ResourceUse::CssInSheet);

  /// A head's LINK href or SCRIPT src, written from `baseFolder`, as the merged file names it: a local file from the
  /// output folder, or with `embed` a placeholder for its data; a missing file, and any other address, as written.
  static std::string RewriteHeadAddress(std::string_view address, const std::string& baseFolder,
                                        const ResolvePlan& plan, EmbeddedResources* embed = nullptr);

 private:
  bool RewriteLink(std::string_view value, std::string& replacement);
  /// `use`: how the file may be embedded; none for a file that is only addressed.
  bool RewriteResource(std::string_view value, std::string& replacement, std::optional<ResourceUse> use);
  bool RewriteSrcset(std::string_view value, std::string& replacement);
  bool DeferIds(std::string_view value, std::string& replacement);
  /// Sets `replacement` to the placeholder of `value`, one placeholder for equal values; returns the value's index.
  std::size_t Defer(DeferredValue value, std::string& replacement);
  void Unresolved(std::string_view value, std::string reason);
  /// A local file that the merged file does not hold: a missing one is reported, and with embedding the address
  /// stays as written; otherwise it is written from the output folder. False when the value stays.
  bool RewriteUnmergedFile(std::string_view value, const LinkTarget& target, std::string& replacement);

  const ResolvePlan& plan_;
  std::size_t page_;
  std::string pagePath_;
  std::string pageFolder_;
  EmbeddedResources* embed_;
  ProvisionalPages* provisional_;
  ResolvedLinks found_;
  std::unordered_map<std::string, std::size_t> deferredIndex_;  ///< by the value's text and ids
};

/// The address of a local file from the output folder, with the link's query and fragment; null when the file
/// does not exist.
bool AddressFromOutput(const ResolvePlan& plan, const LinkTarget& target, std::string& address);

}  // namespace kestrane
