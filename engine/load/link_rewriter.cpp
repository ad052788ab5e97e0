#include "engine/load/link_rewriter.h"

#include <array>
#include <filesystem>

#include "engine/html/attribute_markup.h"
#include "engine/html/document.h"
#include "engine/markup/ascii_case.h"
#include "engine/markup/css_addresses.h"
#include "engine/platform/paths.h"

namespace kestrane {

namespace {

bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view candidate : names)
    if (name == candidate) return true;
  return false;
}

bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Attributes whose value is one resource's address, by element.
bool IsResourceAttribute(std::string_view element, std::string_view attribute) {
  if (attribute == "src")
    return IsOneOf(element,
                   {"img", "script", "iframe", "frame", "embed", "input", "source", "track", "video", "audio"});
  if (attribute == "data") return element == "object";
  if (attribute == "poster") return element == "video";
  if (attribute == "background") return IsOneOf(element, {"body", "table", "td", "th", "tr"});
  if (attribute == "href") return element == "link";
  return false;
}

// How an attribute's file goes into the merged file when resources are embedded; none for one that stays a link.
std::optional<ResourceUse> EmbeddedUse(std::string_view element, std::string_view attribute) {
  if (attribute == "src" && element == "img") return ResourceUse::ImageSource;
  if ((attribute == "src" && element == "input") || attribute == "background" ||
      (attribute == "poster" && element == "video"))
    return ResourceUse::Attribute;
  return std::nullopt;
}

// OBJECT and EMBED show a figure (an SVG drawing, say) as often as they show another page or a plug-in's file: only
// images go in.
bool EmbedsImagesOnly(std::string_view element, std::string_view attribute) {
  return (attribute == "data" && element == "object") || (attribute == "src" && element == "embed");
}

// Attributes that name ids of the same page: one id, or a list of them.
bool IsIdReference(std::string_view attribute) {
  return IsOneOf(attribute, {"for", "headers", "list", "form", "aria-labelledby", "aria-describedby", "aria-controls",
                             "aria-owns", "aria-activedescendant", "aria-flowto", "aria-details", "aria-errormessage"});
}

constexpr char kIdMark = '\xFE';

}  // namespace

std::string IdPlaceholder(std::size_t index) {
  std::string placeholder(1, kIdMark);
  placeholder += std::to_string(index);
  placeholder += kIdMark;
  return placeholder;
}

namespace {

std::string DeferredText(const DeferredValue& value, const std::function<std::string(const PageId&)>& name) {
  std::string text;
  for (std::size_t i = 0; i < value.text.size(); ++i) {
    text += value.text[i];
    if (i < value.ids.size()) text += name(value.ids[i]);
  }
  return text;
}

}  // namespace

std::string FillIdPlaceholders(std::string_view text, const std::vector<DeferredValue>& values,
                               const std::function<std::string(const PageId&)>& name, bool asMarkup) {
  std::string filled;
  filled.reserve(text.size() + text.size() / 8);
  std::size_t at = 0;
  for (std::size_t mark; (mark = text.find(kIdMark, at)) != std::string_view::npos;) {
    std::size_t end = mark + 1;
    std::size_t index = 0;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9' && end - mark < 12)
      index = index * 10 + static_cast<std::size_t>(text[end++] - '0');
    // Only the rewriter writes the mark, always this way; anything else stays as it stands.
    if (end == mark + 1 || end >= text.size() || text[end] != kIdMark || index >= values.size()) {
      filled.append(text.substr(at, mark + 1 - at));
      at = mark + 1;
      continue;
    }
    filled.append(text.substr(at, mark - at));
    if (asMarkup)
      html::AppendAttributeValue(DeferredText(values[index], name), filled);
    else
      filled += DeferredText(values[index], name);
    at = end + 1;
  }
  filled.append(text.substr(at));
  return filled;
}

bool AddressFromOutput(const ResolvePlan& plan, const LinkTarget& target, std::string& address) {
  const FileKinds::Kind kind = plan.files().Of(target.file);
  if (kind == FileKinds::Kind::Missing) return false;
  address = AddressFromFolder(plan.outputFolder(), target.file);
  if (target.folder && kind == FileKinds::Kind::Folder) address += '/';
  address += target.query;
  if (target.hasFragment) {
    address += '#';
    address += target.fragment;
  }
  return true;
}

PageLinkRewriter::PageLinkRewriter(const ResolvePlan& plan, std::size_t page, std::string pagePath,
                                   EmbeddedResources* embed, ProvisionalPages* provisional)
    : plan_(plan), page_(page), pagePath_(std::move(pagePath)), embed_(embed), provisional_(provisional) {
  if (provisional_ != nullptr) {
    // The page as the plan will hold it: absolute and normal, as the contents page may not be named.
    const std::string path = AbsoluteNormal(pagePath_);
    found_.provisional.emplace();
    page_ = found_.provisional->own = provisional_->Own(path, found_.provisional->asked);
    pageFolder_ = FolderOf(path);
  } else {
    pageFolder_ = FolderOf(plan.pages()[page]);
  }
}

void PageLinkRewriter::Unresolved(std::string_view value, std::string reason) {
  found_.unresolved.push_back({pagePath_, std::string(value), std::move(reason)});
}

bool PageLinkRewriter::Rewrite(std::string_view element, std::string_view attribute, std::string_view value,
                               std::string& replacement) {
  if (attribute == "id" || (attribute == "name" && (element == "a" || element == "map"))) {
    if (value.empty()) return false;
    (attribute == "name" && element == "map" ? found_.mapNames : found_.anchors).emplace_back(value);
    Defer({{"", ""}, {{page_, std::string(value)}}}, replacement);
    return true;
  }
  if (attribute == "href" && (element == "a" || element == "area")) return RewriteLink(value, replacement);
  if (embed_ != nullptr && EmbedsImagesOnly(element, attribute)) {
    const bool image = MediaTypeForPath(ResolveHref(pageFolder_, value).file).starts_with("image/");
    return RewriteResource(value, replacement, image ? std::optional(ResourceUse::Attribute) : std::nullopt);
  }
  if (IsResourceAttribute(element, attribute))
    return RewriteResource(value, replacement, EmbeddedUse(element, attribute));
  if (attribute == "srcset" && (element == "img" || element == "source")) return RewriteSrcset(value, replacement);
  if (attribute == "usemap" && value.starts_with('#')) {
    Defer({{"#", ""}, {{page_, std::string(value.substr(1))}}}, replacement);
    return true;
  }
  if (IsIdReference(attribute)) return DeferIds(value, replacement);
  if (attribute == "style" && value.find("url(") != std::string_view::npos) {
    replacement = RewriteCssUrls(value, pageFolder_, plan_, embed_, ResourceUse::CssInAttribute);
    return true;
  }
  return false;
}

bool PageLinkRewriter::RewriteLink(std::string_view value, std::string& replacement) {
  const LinkTarget target = ResolveHref(pageFolder_, value);
  std::size_t page = ResolvePlan::kNoPage;
  if (target.kind == LinkTarget::Kind::ThisPage) {
    if (!target.hasFragment) return false;  // the page itself, or itself with a query: the merged file holds both
    page = page_;
  } else if (target.kind == LinkTarget::Kind::File) {
    page = provisional_ != nullptr ? provisional_->PageOf(target, found_.provisional->asked) : plan_.PageOf(target);
    if (page == ResolvePlan::kNoPage) return RewriteUnmergedFile(value, target, replacement);
  } else {
    return false;
  }
  std::optional<ProvisionalLinks::Link> provisional;
  if (provisional_ != nullptr && target.kind == LinkTarget::Kind::File) {
    // Whether the file is a page of the plan is known once the plan is, and what the link is written as otherwise.
    provisional.emplace();
    provisional->number = page;
    provisional->href = value;
  }
  if (!target.hasFragment || target.fragment.empty()) {
    ++found_.pageJumps;
    if (provisional_ == nullptr) {
      replacement = "#" + plan_.prefix(page);
      return true;
    }
    // The page's prefix is known once the plan is.
    const std::size_t index = Defer({{"#", ""}, {{page, ""}}}, replacement);
    if (provisional) {
      provisional->pageJump = true;
      provisional->value = index;
      found_.provisional->links.push_back(std::move(*provisional));
    }
    return true;
  }
  // A browser looks for the fragment as written, then decoded when that names nothing: which one the page has is
  // known once it is loaded (NamedId).
  std::string decoded = target.fragment.find('%') == std::string::npos ? "" : PercentDecode(target.fragment);
  if (decoded == target.fragment) decoded.clear();
  const std::size_t index = Defer({{"#", ""}, {{page, target.fragment, decoded}}}, replacement);
  if (provisional) {
    provisional->value = index;
    provisional->jump = found_.jumps.size();
    found_.provisional->links.push_back(std::move(*provisional));
  }
  found_.jumps.push_back({page, target.fragment, std::string(value), std::move(decoded)});
  return true;
}

bool PageLinkRewriter::RewriteResource(std::string_view value, std::string& replacement,
                                       std::optional<ResourceUse> use) {
  const LinkTarget target = ResolveHref(pageFolder_, value);
  if (target.kind != LinkTarget::Kind::File) return false;
  if (embed_ != nullptr && use) {
    // Whether the file can be read is found out as it is written; one that cannot is reported then.
    replacement = embed_->Placeholder(target, *use, value);
    ++found_.resources;
    return true;
  }
  if (!RewriteUnmergedFile(value, target, replacement)) return false;
  ++found_.resources;
  return true;
}

bool PageLinkRewriter::RewriteUnmergedFile(std::string_view value, const LinkTarget& target, std::string& replacement) {
  if (plan_.files().Of(target.file) == FileKinds::Kind::Missing) {
    Unresolved(value, "no such file");
    return false;
  }
  // A file that is to travel names no folder of the sender's: the link stays as the page wrote it.
  if (embed_ != nullptr) {
    ++found_.keptAsWritten;
    return false;
  }
  return AddressFromOutput(plan_, target, replacement);
}

std::string PageLinkRewriter::RewriteHeadAddress(std::string_view address, const std::string& baseFolder,
                                                 const ResolvePlan& plan, EmbeddedResources* embed) {
  const LinkTarget target = ResolveHref(baseFolder, address);
  if (target.kind != LinkTarget::Kind::File) return std::string(address);
  if (embed != nullptr) return embed->Placeholder(target, ResourceUse::Attribute, address);
  std::string rebased;
  return AddressFromOutput(plan, target, rebased) ? rebased : std::string(address);
}

bool PageLinkRewriter::RewriteSrcset(std::string_view value, std::string& replacement) {
  // Candidates are an address and its descriptors, separated by commas; an address never starts with a space.
  replacement.clear();
  bool changed = false;
  std::size_t at = 0;
  while (at < value.size()) {
    const std::size_t start = at;
    while (at < value.size() && (IsHtmlSpace(value[at]) || value[at] == ',')) ++at;
    replacement.append(value.substr(start, at - start));
    const std::size_t urlStart = at;
    while (at < value.size() && !IsHtmlSpace(value[at])) ++at;
    std::string_view url = value.substr(urlStart, at - urlStart);
    std::string_view commas;
    while (url.ends_with(',')) {
      url.remove_suffix(1);
      commas = value.substr(urlStart + url.size(), at - urlStart - url.size());
    }
    std::string rewritten;
    if (!url.empty() && RewriteResource(url, rewritten, ResourceUse::Attribute)) {
      replacement += rewritten;
      changed = true;
    } else {
      replacement.append(url);
    }
    replacement.append(commas);
    if (!commas.empty()) continue;
    const std::size_t descriptors = at;
    int depth = 0;
    while (at < value.size() && (depth > 0 || value[at] != ',')) {
      if (value[at] == '(') ++depth;
      if (value[at] == ')' && depth > 0) --depth;
      ++at;
    }
    replacement.append(value.substr(descriptors, at - descriptors));
  }
  return changed;
}

std::vector<PlaceholderPlace> PlaceholderPlaces(std::string_view body) {
  std::vector<PlaceholderPlace> places;
  std::vector<std::uint32_t> open;
  const std::size_t markLead = html::kBlockMarkStart.find('\xFD');  // "<!--" before the mark's byte
  for (std::size_t at = body.find_first_of("\xFD\xFE"); at != std::string_view::npos;
       at = body.find_first_of("\xFD\xFE", at)) {
    const bool blockMark = body[at] == '\xFD';
    std::size_t digits = at + (blockMark ? 2 : 1);
    std::size_t number = 0;
    while (digits < body.size() && body[digits] >= '0' && body[digits] <= '9')
      number = number * 10 + static_cast<std::size_t>(body[digits++] - '0');
    if (blockMark) {
      if (at >= markLead && at + 1 < body.size() && body.substr(at - markLead, markLead) == "<!--") {
        if (body[at + 1] == 'b')
          open.push_back(static_cast<std::uint32_t>(number));
        else if (body[at + 1] == 'e' && !open.empty())
          open.pop_back();
      }
      at = digits;
      continue;
    }
    if (digits >= body.size() || body[digits] != kIdMark) {
      at = digits;
      continue;
    }
    std::string_view before = body.substr(0, at);
    if (before.ends_with('"') || before.ends_with('\'')) before.remove_suffix(1);
    const bool name = before.ends_with(" id=") || before.ends_with(" name=") || before.ends_with(" ID=") ||
                      before.ends_with(" NAME=");
    places.push_back({number, open.empty() ? html::BodyBlock::kNone : open.back(), name});
    at = digits + 1;
  }
  return places;
}

std::string NamedId(const PageId& id, const std::function<bool(const std::string&)>& has) {
  return id.decoded.empty() || has(id.id) ? id.id : id.decoded;
}

std::size_t PageLinkRewriter::Defer(DeferredValue value, std::string& replacement) {
  // Equal values get one placeholder, so that equal markup stays equal for the clean-up that compares it.
  std::string key;
  for (std::size_t i = 0; i < value.text.size(); ++i) {
    key += value.text[i];
    key += '\0';
    if (i < value.ids.size()) {
      key += std::to_string(value.ids[i].page);
      key += '\0';
      key += value.ids[i].id;
      key += '\0';
      key += value.ids[i].decoded;
      key += '\0';
    }
  }
  auto [at, added] = deferredIndex_.try_emplace(std::move(key), found_.deferred.size());
  if (added) found_.deferred.push_back(std::move(value));
  replacement = IdPlaceholder(at->second);
  return at->second;
}

bool PageLinkRewriter::DeferIds(std::string_view value, std::string& replacement) {
  DeferredValue deferred;
  deferred.text.emplace_back();
  std::size_t at = 0;
  while (at < value.size()) {
    if (IsHtmlSpace(value[at])) {
      deferred.text.back() += value[at++];
      continue;
    }
    const std::size_t start = at;
    while (at < value.size() && !IsHtmlSpace(value[at])) ++at;
    deferred.ids.push_back({page_, std::string(value.substr(start, at - start))});
    deferred.text.emplace_back();
  }
  if (deferred.ids.empty()) return false;
  Defer(std::move(deferred), replacement);
  return true;
}

std::string PageLinkRewriter::RewriteCssUrls(std::string_view css, const std::string& baseFolder,
                                             const ResolvePlan& plan, EmbeddedResources* embed, ResourceUse use) {
  if (embed == nullptr) {
    // `@import "more.css"` names a sheet as `@import url(more.css)` does.
    return RewriteCssAddresses(css, true, [&](std::string_view written, std::string& replacement) {
      const LinkTarget target = ResolveHref(baseFolder, written);
      return target.kind == LinkTarget::Kind::File && AddressFromOutput(plan, target, replacement);
    });
  }
  // Sheets reach here in UTF-8, where the byte that starts a placeholder cannot stand; should one come all the same,
  // it is read as the character it would be in Windows-1252.
  std::string text;
  if (css.find('\xFF') != std::string_view::npos) {
    text = std::string(css);
    for (std::size_t at = 0; (at = text.find('\xFF', at)) != std::string::npos; at += 2)
      text.replace(at, 1, "\xC3\xBF");
    css = text;
  }
  // In a style attribute the whole url() is the placeholder's: a file shown more than once becomes a var() there.
  if (use == ResourceUse::CssInAttribute) {
    return RewriteCssUrlTokens(
        css, [&](std::string_view before, std::string_view written, std::string_view after, std::string& replacement) {
          const LinkTarget target = ResolveHref(baseFolder, written);
          if (target.kind != LinkTarget::Kind::File) return false;
          replacement = embed->Placeholder(target, use, written, before, after);
          return true;
        });
  }
  return RewriteCssAddresses(css, true, [&](std::string_view written, std::string& replacement) {
    const LinkTarget target = ResolveHref(baseFolder, written);
    if (target.kind != LinkTarget::Kind::File) return false;
    replacement = embed->Placeholder(target, use, written);
    return true;
  });
}

bool SettleLinks(ResolvedLinks& links, const ProvisionalPages::Settled& settled, const ResolvePlan& plan,
                 std::size_t page) {
  if (!links.provisional) return true;
  const ProvisionalLinks& provisional = *links.provisional;
  if (settled.PageOf(provisional.own) != page || !settled.Holds(provisional.asked)) return false;
  // A link to a file that is no page of the plan is written as the plan would have written it, from the output
  // folder (the file is there: it was taken for a page). One placeholder stands for every link with the same target,
  // which must then be written alike.
  const std::string folder = FolderOf(plan.pages()[page]);
  std::vector<std::optional<std::string>> otherwise(links.deferred.size());
  std::vector<char> dropped(links.jumps.size(), 0);
  for (const ProvisionalLinks::Link& link : provisional.links) {
    if (settled.PageOf(link.number) != ProvisionalPages::kNoPage) continue;
    std::string address;
    if (!AddressFromOutput(plan, ResolveHref(folder, link.href), address)) address = link.href;
    std::optional<std::string>& first = otherwise[link.value];
    if (first && *first != address) return false;
    first = std::move(address);
    if (link.pageJump)
      --links.pageJumps;
    else
      dropped[link.jump] = 1;
  }
  for (std::size_t i = 0; i < links.deferred.size(); ++i) {
    DeferredValue& value = links.deferred[i];
    if (otherwise[i]) {
      value = {{std::move(*otherwise[i])}, {}};
      continue;
    }
    // Every number the page holds came of its questions, which all hold: each stands for a page of the plan.
    for (PageId& id : value.ids) id.page = settled.PageOf(id.page);
    // A jump to a page's start: its prefix.
    if (value.ids.size() == 1 && value.ids.front().id.empty())
      value = {{"#" + plan.prefix(value.ids.front().page)}, {}};
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < links.jumps.size(); ++i) {
    if (dropped[i]) continue;
    FragmentJump& jump = links.jumps[i];
    jump.page = settled.PageOf(jump.page);
    if (kept != i) links.jumps[kept] = std::move(jump);
    ++kept;
  }
  links.jumps.resize(kept);
  links.provisional.reset();
  return true;
}

}  // namespace kestrane
