// Measures a merged manual against its sources: of the links that led inside the manual in the sources, how many
// land on the element they named in the merged file; how many jumps name nothing; how many images, style sheets
// and other resources load from the merged file's folder; whether every page is there, in order.
//
//   kestrane-link-measure MERGED.html --toc TOC.html
//   kestrane-link-measure MERGED.html FILE.html...
//
// It reads the files through the engine's HTML layer but resolves addresses on its own, so that it does not take
// the merge's word for where a link leads.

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

namespace {

namespace fs = std::filesystem;
using kestrane::html::HtmlDocument;
using kestrane::html::NamedElement;

std::optional<std::string> Read(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// `withoutHeaderBars`: Texinfo's header bars (`<div class="header">`, which hold no other DIV) are taken out first,
// as the resolving merge takes them out, so that the text of a section that starts with one compares.
std::optional<HtmlDocument> Parse(const fs::path& path, bool withoutHeaderBars = false) {
  std::optional<std::string> text = Read(path);
  if (!text) return std::nullopt;
  for (std::size_t at; withoutHeaderBars && (at = text->find("<div class=\"header\">")) != std::string::npos;) {
    const std::size_t end = text->find("</div>", at);
    if (end == std::string::npos) break;
    text->erase(at, end + 6 - at);
  }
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

std::string LinkText(std::string_view markup) {
  std::string text;
  bool inTag = false, space = false;
  for (const char c : markup) {
    if (c == '<') inTag = true;
    if (!inTag) {
      if (std::isspace(static_cast<unsigned char>(c))) {
        space = !text.empty();
      } else {
        if (space) text += ' ';
        space = false;
        text += c;
      }
    }
    if (c == '>') inTag = false;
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

// An element's tag and the start of its text, letters and digits only, without the navigation words the merge
// may have taken out of it ("[Contents]" in a section's header).
std::string Signature(const NamedElement& element) {
  std::string loose;
  for (const char c : element.text)
    if (std::isalnum(static_cast<unsigned char>(c)))
      loose += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const std::string_view word : {"contents", "previous", "prev", "next", "home"})
    for (std::size_t at; (at = loose.find(word)) != std::string::npos;) loose.erase(at, word.size());
  return element.tag + "|" + loose.substr(0, 25);
}

struct SourcePage {
  fs::path path;
  std::vector<NamedElement> named;
  std::unordered_map<std::string, std::size_t> byName;
  std::set<std::string> startNames;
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
  if (argc < 3) {
    std::cerr << "usage: kestrane-link-measure MERGED.html (--toc TOC.html | FILE.html...)\n";
    return 2;
  }
  const fs::path merged = fs::absolute(argv[1]).lexically_normal();
  std::vector<fs::path> pagePaths;
  std::map<fs::path, std::size_t> pageIndex;
  auto addPage = [&](const fs::path& path) {
    if (pageIndex.emplace(path, pagePaths.size()).second) pagePaths.push_back(path);
  };
  if (std::string(argv[2]) == "--toc" && argc > 3) {
    const fs::path toc = fs::absolute(argv[3]).lexically_normal();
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
    for (int i = 2; i < argc; ++i) addPage(fs::absolute(argv[i]).lexically_normal());
  }

  std::vector<SourcePage> pages;
  for (const fs::path& path : pagePaths) {
    SourcePage page{path, {}, {}, {}};
    if (std::optional<HtmlDocument> document = Parse(path, true)) page.named = document->NamedElements();
    // The merged file keeps the bodies, not the BODY and HTML elements: their ids name the page's start.
    std::erase_if(page.named, [&](const NamedElement& element) {
      // The head's elements (a script with an id) never reach the merged body.
      if (element.tag == "script" || element.tag == "style" || element.tag == "link" || element.tag == "meta")
        return true;
      if (element.tag != "body" && element.tag != "html") return false;
      page.startNames.insert(element.name);
      return true;
    });
    for (std::size_t i = 0; i < page.named.size(); ++i) page.byName.try_emplace(page.named[i].name, i);
    pages.push_back(std::move(page));
  }

  std::optional<HtmlDocument> output = Parse(merged);
  if (!output) {
    std::cerr << "cannot read " << merged << '\n';
    return 1;
  }
  const std::vector<NamedElement> named = output->NamedElements();
  std::unordered_map<std::string, std::size_t> byName;
  for (std::size_t i = 0; i < named.size(); ++i) byName.try_emplace(named[i].name, i);

  // The merged file's jumps, by link text, in document order.
  std::map<std::string, std::vector<std::pair<std::string, std::size_t>>> jumpsByText;  // text -> (href, next use)
  std::map<std::string, std::size_t> nextJump;
  std::size_t corrupted = 0, dangling = 0;
  for (const auto& link : output->Links()) {
    if (link.href.find("##") != std::string::npos) ++corrupted;
    if (link.href.starts_with('#') && link.href.size() > 1 && !byName.contains(Decode(link.href.substr(1))) &&
        !byName.contains(link.href.substr(1)))
      ++dangling;
    jumpsByText[LinkText(link.outerHtml)].push_back({link.href, 0});
  }

  std::size_t internal = 0, landed = 0, wrong = 0, notFound = 0, brokenInSource = 0, navigation = 0;
  std::vector<std::string> samples;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    std::optional<HtmlDocument> document = Parse(pages[p].path);
    if (!document) continue;
    for (const auto& link : document->Links()) {
      const Address address = Resolve(pages[p].path.parent_path(), link.href);
      if (!address.local) continue;
      const std::size_t target =
          address.file.empty() ? p : (pageIndex.contains(address.file) ? pageIndex[address.file] : SIZE_MAX);
      if (target == SIZE_MAX) continue;
      const std::string text = LinkText(link.outerHtml);
      if (IsNavigation(text, link.outerHtml, true)) {
        ++navigation;
        continue;
      }
      std::string expected;
      const SourcePage& page = pages[target];
      if (address.hasFragment && !address.fragment.empty() && !page.startNames.contains(address.fragment)) {
        auto at = page.byName.find(address.fragment);
        if (at == page.byName.end()) at = page.byName.find(Decode(address.fragment));
        if (at == page.byName.end()) {
          ++brokenInSource;
          continue;
        }
        expected = Signature(page.named[at->second]);
      } else if (address.file.empty()) {
        continue;  // the page itself, no element named
      }
      ++internal;
      // Links with the same text are told apart by where they land: the first unused one that lands right.
      auto& candidates = jumpsByText[text];
      std::size_t& next = nextJump[text];
      while (next < candidates.size() && candidates[next].second != 0) ++next;
      if (next >= candidates.size()) {
        ++notFound;
        if (samples.size() < 8) samples.push_back("not found: " + pages[p].path.string() + " " + link.href);
        continue;
      }
      auto landsRight = [&](const std::string& href) {
        auto at = href.starts_with('#') ? byName.find(href.substr(1)) : byName.end();
        if (at == byName.end() && href.starts_with('#')) at = byName.find(Decode(href.substr(1)));
        if (at == byName.end()) return false;
        if (!expected.empty()) return Signature(named[at->second]) == expected;
        // A page's start: the anchor is followed by the page's first named element (or the page has none).
        if (page.named.empty()) return true;
        for (std::size_t k = at->second; k < std::min(named.size(), at->second + 8); ++k)
          for (std::size_t first = 0; first < std::min<std::size_t>(3, page.named.size()); ++first)
            if (Signature(named[k]) == Signature(page.named[first])) return true;
        return false;
      };
      std::size_t use = next;
      for (std::size_t k = next; k < std::min(candidates.size(), next + 4096); ++k)
        if (candidates[k].second == 0 && landsRight(candidates[k].first)) {
          use = k;
          break;
        }
      candidates[use].second = 1;
      const std::string href = candidates[use].first;
      const bool right = landsRight(href);
      if (right) {
        ++landed;
      } else {
        ++wrong;
        if (samples.size() < 8) samples.push_back("wrong: " + pages[p].path.string() + " " + link.href + " -> " + href);
      }
    }
  }

  // Pages in order: each page's first named element found after the previous page's.
  std::size_t inOrder = 0, withNames = 0, from = 0;
  for (const SourcePage& page : pages) {
    if (page.named.empty()) continue;
    ++withNames;
    // Its first named elements, past the previous page's (one may have gone with a navigation bar).
    std::size_t found = SIZE_MAX;
    for (std::size_t first = 0; first < std::min<std::size_t>(3, page.named.size()) && found == SIZE_MAX; ++first)
      for (std::size_t k = from; k < std::min(named.size(), from + 4000); ++k)
        if (Signature(named[k]) == Signature(page.named[first])) {
          found = k;
          break;
        }
    if (found != SIZE_MAX) {
      ++inOrder;
      from = found + 1;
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
  std::printf("pages %zu; with a named element %zu, found in order %zu\n", pages.size(), withNames, inOrder);
  std::printf(
      "internal links %zu: landed %zu (%.2f %%), wrong %zu, not in the merged file %zu; navigation %zu; "
      "broken in the sources %zu\n",
      internal, landed, percent(landed, internal), wrong, notFound, navigation, brokenInSource);
  std::printf("merged file: corrupted hrefs %zu, jumps naming nothing %zu\n", corrupted, dangling);
  std::printf("images %zu/%zu load (%.1f %%), style sheets %zu/%zu, other resources %zu/%zu\n", imagesLoad, images,
              percent(imagesLoad, images), sheetsLoad, sheets, otherLoad, other);
  for (const std::string& sample : samples) std::printf("  %s\n", sample.c_str());
  return 0;
}
