// Measures a merged manual against its sources: of the links that led inside the manual in the sources, how many
// land on the element they named in the merged file; how many jumps name nothing; how many images, style sheets
// and other resources load from the merged file's folder; whether every page is there, in order.
//
//   kestrane-link-measure MERGED.html [--contents-first] [--keep-chrome] --toc TOC.html
//   kestrane-link-measure MERGED.html [--contents-first] [--keep-chrome] FILE.html...
//
// It reads the files through the engine's HTML layer but resolves addresses on its own, so that it does not take
// the merge's word for where a link leads: a link to P#frag lands right when its jump finds, as a browser finds
// it, the element that stands for P's `frag` between P's anchor and the next page's (its id as written or
// prefixed); a link to P lands on P's anchor. Links that stood in the chrome the merge removes (decided by the
// engine's own rule over the same pages; `--contents-first`: the first page is the contents page) are counted
// apart.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/html/document.h"
#include "engine/html/encoding.h"
#include "engine/load/chrome_blocks.h"

namespace {

namespace fs = std::filesystem;
using kestrane::html::HtmlDocument;
using kestrane::html::NamedElement;
namespace html = kestrane::html;

std::optional<std::string> Read(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

std::optional<HtmlDocument> Parse(const fs::path& path) {
  std::optional<std::string> text = Read(path);
  if (!text) return std::nullopt;
  kestrane::html::ParseResult parsed = kestrane::html::ParseHtmlText(*text);
  if (!parsed.document) return std::nullopt;
  parsed.document->AnswerInUtf8();
  return std::move(parsed.document);
}

std::string Decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

struct Address {
  bool local = false;
  fs::path file;  // empty: the same document
  std::string fragment;
  bool hasFragment = false;
};

Address Resolve(const fs::path& folder, std::string href) {
  Address address;
  while (!href.empty() && std::isspace(static_cast<unsigned char>(href.back()))) href.pop_back();
  std::size_t lead = 0;
  while (lead < href.size() && std::isspace(static_cast<unsigned char>(href[lead]))) ++lead;
  href.erase(0, lead);
  const std::size_t colon = href.find(':');
  if (href.starts_with("//") || (colon != std::string::npos && colon < href.find_first_of("/?#"))) return address;
  address.local = true;
  if (const std::size_t hash = href.find('#'); hash != std::string::npos) {
    address.hasFragment = true;
    address.fragment = href.substr(hash + 1);
    href.resize(hash);
  }
  if (const std::size_t question = href.find('?'); question != std::string::npos) href.resize(question);
  if (!href.empty()) address.file = (folder / Decode(href)).lexically_normal();
  return address;
}

// The text of a link's markup, white space collapsed; a tag ends at a ">" outside its quoted values, for a merged
// id may hold one ("#Assert--<init>()").
std::string LinkText(std::string_view markup) {
  std::string text;
  bool inTag = false, space = false;
  char quote = 0;
  for (std::size_t i = 0; i < markup.size(); ++i) {
    const char c = markup[i];
    if (inTag) {
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if ((c == '"' || c == '\'') && i > 0 && markup[i - 1] == '=') {
        quote = c;
      } else if (c == '>') {
        inTag = false;
      }
      continue;
    }
    if (c == '<') {
      inTag = true;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      space = !text.empty();
    } else {
      if (space) text += ' ';
      space = false;
      text += c;
    }
  }
  return text;
}

bool IsNavigation(std::string text, std::string_view markup, bool byRelation = false) {
  std::string folded;
  for (const char c : text)
    if (c != ' ') folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const std::set<std::string> kWords = {"next", "previous",        "prev",  "up", "home", "contents",
                                               "back", "tableofcontents", "framed"};
  if (kWords.contains(folded)) return true;
  std::string lower(markup);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A link whose relation is navigation (Texinfo's header bars): the merge takes such bars out whole.
  const std::string tag = lower.substr(0, lower.find('>'));
  if (const std::size_t rel = tag.find(" rel="); byRelation && rel != std::string::npos) {
    std::string value = tag.substr(rel + 5);
    if (value.starts_with('"'))
      value = value.substr(1, value.find('"', 1) - 1);
    else
      value = value.substr(0, value.find(' '));
    static const std::set<std::string> kRelations = {"next",  "prev",  "previous", "up",   "contents", "toc",
                                                     "index", "start", "first",    "last", "top"};
    std::size_t at = 0;
    while (at <= value.size()) {
      const std::size_t end = std::min(value.find(' ', at), value.size());
      if (kRelations.contains(value.substr(at, end - at))) return true;
      at = end + 1;
    }
  }
  if (!folded.empty()) return false;
  for (const std::string& word : kWords)
    if (lower.find("alt=" + word + ">") != std::string::npos || lower.find("alt=" + word + " ") != std::string::npos ||
        lower.find("alt=\"" + word + "\"") != std::string::npos)
      return true;
  return false;
}

std::string Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    const std::size_t semi = text.find(';', i);
    const std::string_view entity = semi == std::string_view::npos ? "" : text.substr(i + 1, semi - i - 1);
    static const std::map<std::string_view, std::string_view> kNamed = {
        {"amp", "&"}, {"quot", "\""}, {"lt", "<"}, {"gt", ">"}, {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
    if (auto named = kNamed.find(entity); named != kNamed.end()) {
      out += named->second;
      i = semi;
    } else if (entity.size() > 1 && entity[0] == '#') {
      const bool hex = entity[1] == 'x' || entity[1] == 'X';
      const unsigned long code = std::strtoul(std::string(entity.substr(hex ? 2 : 1)).c_str(), nullptr, hex ? 16 : 10);
      kestrane::html::AppendUtf8(static_cast<char32_t>(code), out);
      i = semi;
    } else {
      out += '&';
    }
  }
  return out;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// What a body's markup holds that a link can name or be, in document order, read from the serializer's markup.
struct MarkupLink {
  std::size_t at = 0;
  std::string href;
  std::string markup;  // the element as written, its content included
  bool inChrome = false;
  std::size_t block = SIZE_MAX;  // the innermost block it stands in
};
struct MarkupName {
  std::size_t at = 0;
  std::string name;  // an id, or an A element's name
  std::string tag;
  bool isId = true;
  bool inChrome = false;
  std::size_t block = SIZE_MAX;
};
struct MarkupParts {
  std::vector<MarkupLink> links;
  std::vector<MarkupName> names;
};

// Reads a body's markup as the engine writes it. With `marks`, the markup holds block marks (BodyMarkupOptions::
// blocks), and each link and name notes the innermost block it stands in.
MarkupParts ReadMarkup(std::string_view markup, bool marks = false) {
  MarkupParts parts;
  std::vector<std::size_t> open;  // the blocks open where the scan stands
  for (std::size_t i = 0; i < markup.size();) {
    if (markup[i] != '<') {
      ++i;
      continue;
    }
    if (markup.substr(i, 4) == "<!--") {
      const std::size_t end = markup.find("-->", i + 4);
      if (marks && markup.substr(i, 5) == "<!--\xFD" && i + 5 < markup.size()) {
        const std::size_t block = std::strtoul(std::string(markup.substr(i + 6, end - i - 6)).c_str(), nullptr, 10);
        if (markup[i + 5] == 'b')
          open.push_back(block);
        else if (!open.empty())
          open.pop_back();
      }
      i = end == std::string_view::npos ? markup.size() : end + 3;
      continue;
    }
    std::size_t j = i + 1;
    if (j >= markup.size() || !std::isalpha(static_cast<unsigned char>(markup[j]))) {
      ++i;
      continue;
    }
    while (j < markup.size() && !std::isspace(static_cast<unsigned char>(markup[j])) && markup[j] != '>' &&
           markup[j] != '/')
      ++j;
    const std::string tag = Lower(markup.substr(i + 1, j - i - 1));
    std::map<std::string, std::string> attributes;
    while (j < markup.size() && markup[j] != '>') {
      if (std::isspace(static_cast<unsigned char>(markup[j])) || markup[j] == '/') {
        ++j;
        continue;
      }
      std::size_t k = j;
      while (k < markup.size() && !std::isspace(static_cast<unsigned char>(markup[k])) && markup[k] != '=' &&
             markup[k] != '>')
        ++k;
      const std::string name = Lower(markup.substr(j, k - j));
      std::string value;
      if (k < markup.size() && markup[k] == '=') {
        ++k;
        if (k < markup.size() && (markup[k] == '"' || markup[k] == '\'')) {
          const std::size_t close = markup.find(markup[k], k + 1);
          const std::size_t stop = close == std::string_view::npos ? markup.size() : close;
          value = Unescape(markup.substr(k + 1, stop - k - 1));
          k = std::min(markup.size(), stop + 1);
        } else {
          std::size_t stop = k;
          while (stop < markup.size() && !std::isspace(static_cast<unsigned char>(markup[stop])) && markup[stop] != '>')
            ++stop;
          value = Unescape(markup.substr(k, stop - k));
          k = stop;
        }
      }
      attributes.try_emplace(name, std::move(value));
      j = k;
    }
    const std::size_t tagEnd = std::min(markup.size(), j + 1);
    if (auto id = attributes.find("id"); id != attributes.end() && !id->second.empty())
      parts.names.push_back({i, id->second, tag, true, false, open.empty() ? SIZE_MAX : open.back()});
    if (auto name = attributes.find("name"); tag == "a" && name != attributes.end() && !name->second.empty())
      parts.names.push_back({i, name->second, tag, false, false, open.empty() ? SIZE_MAX : open.back()});
    if (auto href = attributes.find("href"); (tag == "a" || tag == "area") && href != attributes.end()) {
      std::size_t close = tagEnd;
      if (tag == "a") {
        for (close = tagEnd; close < markup.size(); ++close)
          if (markup[close] == '<' && Lower(markup.substr(close, 3)) == "</a") break;
        close = std::min(markup.size(), markup.find('>', close) + 1);
      }
      parts.links.push_back(
          {i, href->second, std::string(markup.substr(i, close - i)), false, open.empty() ? SIZE_MAX : open.back()});
    }
    i = tagEnd;
    if (tag == "script" || tag == "style" || tag == "textarea" || tag == "title" || tag == "xmp") {
      std::size_t close = i;
      while (close < markup.size() &&
             !(markup[close] == '<' && Lower(markup.substr(close, tag.size() + 2)) == "</" + tag))
        ++close;
      i = close;
    }
  }
  return parts;
}

// The anchor a page starts with in the merged file: its path relative to the first page's folder, letters and
// digits kept, every other run of bytes one "-", the extension dropped, numbered when two paths fold to one (as
// the README says the merge names them).
std::vector<std::string> PageAnchors(const std::vector<fs::path>& paths) {
  std::vector<std::string> anchors;
  std::map<std::string, int> taken;
  for (const fs::path& path : paths) {
    std::string relative = path.lexically_relative(paths.front().parent_path()).generic_string();
    const std::size_t slash = relative.rfind('/'), dot = relative.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) relative.resize(dot);
    std::string anchor;
    for (const char c : relative) {
      if (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80)
        anchor += c;
      else if (!anchor.empty() && anchor.back() != '-')
        anchor += '-';
    }
    while (!anchor.empty() && anchor.back() == '-') anchor.pop_back();
    if (anchor.empty()) anchor = "page";
    if (std::isdigit(static_cast<unsigned char>(anchor.front()))) anchor.insert(0, "p");
    if (int& uses = taken[anchor]; uses++ > 0) {
      std::string numbered;
      do numbered = anchor + "-" + std::to_string(uses++);
      while (taken.contains(numbered));
      taken[numbered] = 1;
      anchor = numbered;
    }
    anchors.push_back(anchor);
  }
  return anchors;
}

struct SourcePage {
  fs::path path;
  std::set<std::string> names;          // what its links can name
  std::set<std::string> startNames;     // the ids of its BODY and HTML elements
  MarkupParts body;                     // its body's links, those in chrome flagged
  std::vector<std::string> firstNames;  // its first names outside chrome
};

std::vector<std::string> CssUrls(std::string_view css) {
  std::vector<std::string> urls;
  for (std::size_t at = css.find("url("); at != std::string_view::npos; at = css.find("url(", at + 4)) {
    std::size_t start = at + 4;
    const std::size_t end = css.find(')', start);
    if (end == std::string_view::npos) break;
    std::string_view value = css.substr(start, end - start);
    if (!value.empty() && (value.front() == '"' || value.front() == '\'')) value = value.substr(1, value.size() - 2);
    urls.emplace_back(value);
  }
  return urls;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments;
  bool contentsFirst = false, keepChrome = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--contents-first")
      contentsFirst = true;
    else if (argument == "--keep-chrome")
      keepChrome = true;
    else
      arguments.push_back(argument);
  }
  if (arguments.size() < 2) {
    std::cerr << "usage: kestrane-link-measure MERGED.html [--contents-first] [--keep-chrome] "
                 "(--toc TOC.html | FILE.html...)\n";
    return 2;
  }
  const fs::path merged = fs::absolute(arguments[0]).lexically_normal();
  std::vector<fs::path> pagePaths;
  std::map<fs::path, std::size_t> pageIndex;
  auto addPage = [&](const fs::path& path) {
    if (pageIndex.emplace(path, pagePaths.size()).second) pagePaths.push_back(path);
  };
  if (arguments[1] == "--toc" && arguments.size() > 2) {
    const fs::path toc = fs::absolute(arguments[2]).lexically_normal();
    contentsFirst = true;
    addPage(toc);
    if (std::optional<HtmlDocument> document = Parse(toc)) {
      for (const auto& link : document->Links()) {
        if (IsNavigation(LinkText(link.outerHtml), link.outerHtml)) continue;
        const Address address = Resolve(toc.parent_path(), link.href);
        const std::string extension = address.file.extension().string();
        if (address.local && !address.file.empty() && (extension == ".html" || extension == ".htm") &&
            fs::is_regular_file(address.file))
          addPage(address.file);
      }
    }
  } else {
    for (std::size_t i = 1; i < arguments.size(); ++i) addPage(fs::absolute(arguments[i]).lexically_normal());
  }

  std::vector<SourcePage> pages;
  std::vector<html::BodyBlocks> blocks;
  std::vector<std::string> bodies;
  for (const fs::path& path : pagePaths) {
    SourcePage page{path, {}, {}, {}, {}};
    html::BodyBlocks pageBlocks;
    std::string body;
    if (std::optional<HtmlDocument> document = Parse(path)) {
      for (const NamedElement& element : document->NamedElements()) {
        // The merged file keeps the bodies, not the BODY and HTML elements: their ids name the page's start.
        if (element.tag == "body" || element.tag == "html") page.startNames.insert(element.name);
        page.names.insert(element.name);
      }
      html::BodyMarkupOptions options;
      options.blocks = &pageBlocks;
      body = document->BodyInnerHtml(nullptr, options);
    }
    pages.push_back(std::move(page));
    blocks.push_back(std::move(pageBlocks));
    bodies.push_back(std::move(body));
  }
  for (std::size_t p = 0; p < pages.size(); ++p) {
    pages[p].body = ReadMarkup(bodies[p], true);
    std::string().swap(bodies[p]);
  }
  // The chrome the merge takes out, as the README says it decides it over the same pages (a decision, not where
  // links land): what repeats, but for the blocks that hold an element a link outside the chrome jumps to.
  const std::size_t contents = contentsFirst ? 0 : static_cast<std::size_t>(-1);
  std::vector<std::vector<char>> pinned(pages.size());
  for (std::size_t p = 0; p < pages.size(); ++p) pinned[p].assign(blocks[p].blocks.size(), 0);
  kestrane::ChromeChoice chrome = kestrane::ChooseChrome(blocks, contents, keepChrome, &pinned);
  const auto removed = [&](std::size_t p, std::size_t block) {
    return block != SIZE_MAX && block < chrome.remove[p].size() && chrome.remove[p][block] != 0;
  };
  std::vector<std::map<std::string, std::size_t>> nameBlocks(pages.size());
  for (std::size_t p = 0; p < pages.size(); ++p)
    for (const MarkupName& name : pages[p].body.names) nameBlocks[p].try_emplace(name.name, name.block);
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t p = 0; p < pages.size(); ++p)
      for (const MarkupLink& link : pages[p].body.links) {
        if (removed(p, link.block)) continue;
        const Address address = Resolve(pages[p].path.parent_path(), link.href);
        if (!address.local || !address.hasFragment || address.fragment.empty()) continue;
        const std::size_t target =
            address.file.empty() ? p : (pageIndex.contains(address.file) ? pageIndex[address.file] : SIZE_MAX);
        if (target == SIZE_MAX) continue;
        auto at = nameBlocks[target].find(address.fragment);
        if (at == nameBlocks[target].end()) at = nameBlocks[target].find(Decode(address.fragment));
        if (at == nameBlocks[target].end() || !removed(target, at->second) || pinned[target][at->second]) continue;
        pinned[target][at->second] = 1;
        changed = true;
      }
    if (changed) chrome = kestrane::ChooseChrome(blocks, contents, keepChrome, &pinned);
  }
  for (std::size_t p = 0; p < pages.size(); ++p) {
    for (MarkupLink& link : pages[p].body.links) link.inChrome = removed(p, link.block);
    for (MarkupName& name : pages[p].body.names) {
      name.inChrome = removed(p, name.block);
      if (!name.inChrome && pages[p].firstNames.size() < 3) pages[p].firstNames.push_back(name.name);
    }
  }

  std::optional<HtmlDocument> output = Parse(merged);
  if (!output) {
    std::cerr << "cannot read " << merged << '\n';
    return 1;
  }
  const std::string outBody = output->BodyInnerHtml();
  const MarkupParts out = ReadMarkup(outBody);
  // A jump lands on the first element of its name, as a browser's does.
  std::unordered_map<std::string, std::size_t> firstOf;
  std::unordered_map<std::string, std::vector<std::size_t>> allOf;  // name -> indexes into out.names
  for (std::size_t i = 0; i < out.names.size(); ++i) {
    firstOf.try_emplace(out.names[i].name, out.names[i].at);
    allOf[out.names[i].name].push_back(i);
  }

  // Where a jump to `#fragment` lands, as a browser finds it: the URL parser percent-encodes space, '"', '<', '>'
  // and '`' in a fragment; the element whose id (or A name) is the fragment so encoded, else the one whose id is
  // it percent-decoded. SIZE_MAX for none.
  auto jumpTarget = [&](std::string_view fragment) -> std::size_t {
    std::string encoded;
    for (const char c : fragment) {
      if (c == ' ' || c == '"' || c == '<' || c == '>' || c == '`') {
        char escape[4];
        std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
        encoded += escape;
      } else {
        encoded += c;
      }
    }
    if (auto at = firstOf.find(encoded); at != firstOf.end()) return at->second;
    if (auto at = firstOf.find(Decode(encoded)); at != firstOf.end()) return at->second;
    return SIZE_MAX;
  };

  // Each page's part of the merged file: from its anchor to the next page's.
  const std::vector<std::string> anchors = PageAnchors(pagePaths);
  std::vector<std::size_t> anchorAt(pages.size(), SIZE_MAX);
  std::size_t repeated = 0;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    if (auto at = allOf.find(anchors[p]); at != allOf.end()) {
      anchorAt[p] = out.names[at->second.front()].at;
      repeated += at->second.size() - 1;
    }
  }
  std::vector<std::size_t> starts;
  for (const std::size_t at : anchorAt)
    if (at != SIZE_MAX) starts.push_back(at);
  std::sort(starts.begin(), starts.end());
  auto partEnd = [&](std::size_t p) {
    auto next = std::upper_bound(starts.begin(), starts.end(), anchorAt[p]);
    return next == starts.end() ? SIZE_MAX : *next;
  };
  // Where page `target`'s element `name` stands in the merged file: under its name as written or prefixed, within
  // the page's part, past its anchor (which is no element of the page); SIZE_MAX when it is not there.
  auto elementOf = [&](std::size_t target, const std::string& name) -> std::size_t {
    if (anchorAt[target] == SIZE_MAX) return SIZE_MAX;
    const std::size_t end = partEnd(target);
    for (const std::string& candidate : {name, anchors[target] + "--" + name})
      if (auto at = allOf.find(candidate); at != allOf.end())
        for (const std::size_t i : at->second)
          if (out.names[i].at > anchorAt[target] && out.names[i].at < end) return out.names[i].at;
    return SIZE_MAX;
  };

  // Pages in order: each page's anchor after the previous page's, its first names (outside chrome) in its part.
  std::size_t inOrder = 0, withNames = 0, last = 0, missing = 0;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    if (!pages[p].names.empty()) ++withNames;
    if (anchorAt[p] == SIZE_MAX) {
      ++missing;
      continue;
    }
    if (pages[p].names.empty() || anchorAt[p] < last) continue;
    bool found = pages[p].firstNames.empty();
    for (const std::string& name : pages[p].firstNames) found = found || elementOf(p, name) != SIZE_MAX;
    if (found) {
      ++inOrder;
      last = anchorAt[p];
    }
  }

  std::size_t corrupted = 0, dangling = 0;
  for (const MarkupLink& link : out.links) {
    if (link.href.find("##") != std::string::npos) ++corrupted;
    if (link.href.starts_with('#') && link.href.size() > 1 && jumpTarget(link.href.substr(1)) == SIZE_MAX) ++dangling;
  }
  // The merged file's links by page part and text, in document order, each used once.
  std::map<std::pair<std::size_t, std::string>, std::vector<std::pair<std::size_t, bool>>> jumps;
  {
    std::vector<std::pair<std::size_t, std::size_t>> byStart;  // anchor position, page
    for (std::size_t p = 0; p < pages.size(); ++p)
      if (anchorAt[p] != SIZE_MAX) byStart.push_back({anchorAt[p], p});
    std::sort(byStart.begin(), byStart.end());
    for (std::size_t i = 0; i < out.links.size(); ++i) {
      auto part = std::upper_bound(byStart.begin(), byStart.end(), std::make_pair(out.links[i].at, SIZE_MAX));
      const std::size_t page = part == byStart.begin() ? SIZE_MAX : std::prev(part)->second;
      jumps[{page, LinkText(out.links[i].markup)}].push_back({i, false});
    }
  }

  std::size_t internal = 0, landed = 0, wrong = 0, notFound = 0, brokenInSource = 0, navigation = 0, inChrome = 0;
  std::size_t targetGone = 0;
  std::vector<std::string> samples;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    for (const MarkupLink& link : pages[p].body.links) {
      const Address address = Resolve(pages[p].path.parent_path(), link.href);
      if (!address.local) continue;
      const std::size_t target =
          address.file.empty() ? p : (pageIndex.contains(address.file) ? pageIndex[address.file] : SIZE_MAX);
      if (target == SIZE_MAX) continue;
      const std::string text = LinkText(link.markup);
      if (IsNavigation(text, link.markup, true)) {
        ++navigation;
        continue;
      }
      const SourcePage& page = pages[target];
      // Where a reader should land: the element the link named, or the page's start.
      std::size_t expected = anchorAt[target];
      std::string name;
      if (address.hasFragment && !address.fragment.empty() && !page.startNames.contains(address.fragment)) {
        name = page.names.contains(address.fragment) ? address.fragment : Decode(address.fragment);
        if (!page.names.contains(name)) {
          ++brokenInSource;
          continue;
        }
      } else if (address.file.empty()) {
        continue;  // the page itself, no element named
      }
      if (link.inChrome) {
        ++inChrome;
        continue;
      }
      ++internal;
      if (!name.empty()) expected = elementOf(target, name);
      if (expected == SIZE_MAX) ++targetGone;
      auto landsRight = [&](const std::string& href) {
        if (!href.starts_with('#') || expected == SIZE_MAX) return false;
        const std::size_t at = jumpTarget(href.substr(1));
        if (at == expected) return true;
        // A link to a page's start may land on the block around its content, named after its BODY's id.
        if (!name.empty() || at == SIZE_MAX || at < anchorAt[target] || at >= partEnd(target)) return false;
        for (const std::string& start : page.startNames)
          if (elementOf(target, start) == at) return true;
        return false;
      };
      // Links with the same text in the page's part are told apart by where they land: the first unused one that
      // lands right, else the first unused one.
      auto candidates = jumps.find({p, text});
      std::size_t use = SIZE_MAX;
      if (candidates != jumps.end()) {
        for (auto& [index, used] : candidates->second)
          if (!used && landsRight(out.links[index].href)) {
            use = index;
            used = true;
            break;
          }
        if (use == SIZE_MAX)
          for (auto& [index, used] : candidates->second)
            if (!used) {
              use = index;
              used = true;
              break;
            }
      }
      if (use == SIZE_MAX) {
        ++notFound;
        if (samples.size() < 8) samples.push_back("not found: " + pages[p].path.string() + " " + link.href);
        continue;
      }
      if (landsRight(out.links[use].href)) {
        ++landed;
      } else {
        ++wrong;
        if (samples.size() < 8)
          samples.push_back("wrong: " + pages[p].path.string() + " " + link.href + " -> " + out.links[use].href +
                            (expected == SIZE_MAX ? " (its target is not in the page's part)" : ""));
      }
    }
  }

  // Resources, from the merged file's folder (and a linked CSS file's own folder).
  const fs::path outFolder = merged.parent_path();
  std::size_t images = 0, imagesLoad = 0, sheets = 0, sheetsLoad = 0, other = 0, otherLoad = 0;
  auto loads = [](const fs::path& folder, const std::string& href) {
    const Address address = Resolve(folder, href);
    return !address.local || address.file.empty() || fs::exists(address.file);
  };
  for (const std::string& src : output->AttributeValues("img", "src")) {
    ++images;
    imagesLoad += loads(outFolder, src);
  }
  for (const char* tag : {"script", "iframe", "embed", "source", "video", "audio"})
    for (const std::string& src : output->AttributeValues(tag, "src")) {
      ++other;
      otherLoad += loads(outFolder, src);
    }
  for (const std::string& href : output->AttributeValues("link", "href")) {
    ++sheets;
    sheetsLoad += loads(outFolder, href);
    const Address address = Resolve(outFolder, href);
    if (address.local && !address.file.empty())
      if (std::optional<std::string> css = Read(address.file))
        for (const std::string& url : CssUrls(*css)) {
          ++other;
          otherLoad += loads(address.file.parent_path(), url);
        }
  }
  // The merged head's STYLE blocks (a manual's text may speak of url() too).
  const std::string text = *Read(merged);
  for (std::size_t at = text.find("<STYLE"); at != std::string::npos; at = text.find("<STYLE", at + 1)) {
    const std::size_t end = text.find("</STYLE>", at);
    if (end == std::string::npos) break;
    for (const std::string& url : CssUrls(std::string_view(text).substr(at, end - at))) {
      ++other;
      otherLoad += loads(outFolder, url);
    }
  }

  const auto percent = [](std::size_t part, std::size_t whole) { return whole == 0 ? 100.0 : 100.0 * part / whole; };
  std::printf("pages %zu; with a named element %zu, found in order %zu; anchors missing %zu, repeated %zu\n",
              pages.size(), withNames, inOrder, missing, repeated);
  std::printf(
      "internal links %zu: landed %zu (%.2f %%), wrong %zu, not in the merged file %zu; navigation %zu; "
      "broken in the sources %zu; in removed chrome %zu; targets not in their page %zu\n",
      internal, landed, percent(landed, internal), wrong, notFound, navigation, brokenInSource, inChrome, targetGone);
  std::printf("merged file: corrupted hrefs %zu, jumps naming nothing %zu\n", corrupted, dangling);
  std::printf("images %zu/%zu load (%.1f %%), style sheets %zu/%zu, other resources %zu/%zu\n", imagesLoad, images,
              percent(imagesLoad, images), sheetsLoad, sheets, otherLoad, other);
  for (const std::string& sample : samples) std::printf("  %s\n", sample.c_str());
  return 0;
}
