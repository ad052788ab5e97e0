#pragma once

/// Rewrites one page's links, ids and resource addresses for the resolving merge, as the page is written out.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/html/attribute_rewriter.h"
#include "engine/job/merge_report.h"
#include "engine/job/resolve_plan.h"
#include "engine/load/resource_embedding.h"

namespace kestrane {

/// A jump to an element of a merged page, to be checked once every page's ids are known.
struct FragmentJump {
  std::size_t page = 0;  ///< the page it leads to
  std::string id;        ///< the element's id there, as the page has it
  std::string href;      ///< the link as written
};

/// What a page's rewriting found, for the merge.
struct ResolvedLinks {
  std::vector<std::string> anchors;  ///< the page's ids and anchor names, as written
  /// Ids of the page's HTML and BODY elements, which the merge does not take: links to them lead to the page's
  /// start.
  std::vector<std::string> startIds;
  std::vector<FragmentJump> jumps;
  std::vector<UnresolvedLink> unresolved;  ///< links and resources whose file is missing
  std::size_t pageJumps = 0;               ///< links turned into jumps to a page's start
  std::size_t resources = 0;               ///< addresses rewritten from the output folder
  /// With embedding: links and addresses of local files the merged file does not hold, left as written.
  std::size_t keptAsWritten = 0;
};

class PageLinkRewriter final : public html::AttributeRewriter {
 public:
  /// `page`: the page's index in the plan; `pagePath` names it in the report. With `embed`, the addresses of the
  /// images and sheets the page shows become its placeholders, to be filled with their files' data.
  PageLinkRewriter(const ResolvePlan& plan, std::size_t page, std::string pagePath, EmbeddedResources* embed = nullptr);

  bool Rewrite(std::string_view element, std::string_view attribute, std::string_view value,
               std::string& replacement) override;

  ResolvedLinks Take() { return std::move(found_); }

  /// The CSS text with every url() that names a local file rewritten from the output folder; `baseFolder` is the
  /// folder the addresses were written from (the sheet file's, or the page's). With `embed`, every url() and
  /// @import string that names a local file becomes a placeholder for `use` instead, which keeps the address as
  /// written for a file that stays a link.
  static std::string RewriteCssUrls(std::string_view css, const std::string& baseFolder, const ResolvePlan& plan,
                                    EmbeddedResources* embed = nullptr, ResourceUse use = ResourceUse::CssInSheet);

 private:
  bool RewriteLink(std::string_view value, std::string& replacement);
  /// `use`: how the file may be embedded; none for a file that is only addressed.
  bool RewriteResource(std::string_view value, std::string& replacement, std::optional<ResourceUse> use);
  bool RewriteSrcset(std::string_view value, std::string& replacement);
  bool PrefixIds(std::string_view value, std::string& replacement) const;
  void Unresolved(std::string_view value, std::string reason);
  /// A local file that the merged file does not hold: a missing one is reported, and with embedding the address
  /// stays as written; otherwise it is written from the output folder. False when the value stays.
  bool RewriteUnmergedFile(std::string_view value, const LinkTarget& target, std::string& replacement);

  const ResolvePlan& plan_;
  std::size_t page_;
  std::string pagePath_;
  std::string pageFolder_;
  EmbeddedResources* embed_;
  ResolvedLinks found_;
};

/// The address of a local file from the output folder, with the link's query and fragment; null when the file
/// does not exist.
bool AddressFromOutput(const ResolvePlan& plan, const LinkTarget& target, std::string& address);

}  // namespace kestrane
