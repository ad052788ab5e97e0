#pragma once

/// Removes what does not belong in one document: navigation links, horizontal rules, and the separators left behind.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/html/document.h"
#include "engine/store/chunked_text.h"

namespace kestrane {

/// What the final clean-up removes from the whole document, in this order: the centred navigation bar once its
/// links and their separators are gone.
inline constexpr std::array<std::string_view, 2> kFinalCleanupPatterns = {"<DIV class=center><SMALL>  </SMALL></DIV>",
                                                                          "<DIV class=center><SMALL></SMALL></DIV>"};

/// Removes the final clean-up patterns, each in one pass over the whole text.
std::string FinalCleanup(std::string text);

/// Written after every merged page; never removed.
inline constexpr std::string_view PageSeparator = "\n<HR>";

/// Two lists of markers as one.
template <std::size_t A, std::size_t B>
constexpr std::array<std::string_view, A + B> JoinMarkers(const std::array<std::string_view, A>& first,
                                                          const std::array<std::string_view, B>& second) {
  std::array<std::string_view, A + B> joined{};
  for (std::size_t i = 0; i < A; ++i) joined[i] = first[i];
  for (std::size_t i = 0; i < B; ++i) joined[A + i] = second[i];
  return joined;
}

/// Link texts that mark a navigation link on the links of a contents page, lower case with spaces dropped.
inline constexpr std::array<std::string_view, 5> TocNavigationMarkers = {">next<", ">previous<", ">back<", ">contents<",
                                                                         ">framed<"};

/// The same on a merged page, where "Table of Contents" leads back to the contents rather than to a page.
inline constexpr auto NavigationMarkers =
    JoinMarkers(TocNavigationMarkers, std::array<std::string_view, 1>{">tableofcontents<"});

/// The resolving merge knows more navigation: links labelled Prev, Up or Home, besides the markers above.
inline constexpr std::array<std::string_view, 3> kResolvingOnlyMarkers = {">prev<", ">up<", ">home<"};
inline constexpr auto ResolvingNavigationMarkers = JoinMarkers(NavigationMarkers, kResolvingOnlyMarkers);
inline constexpr auto ResolvingTocNavigationMarkers = JoinMarkers(TocNavigationMarkers, kResolvingOnlyMarkers);

/// True when the link's whole visible text is a marker's word (">next<": the text "next"), ASCII letters lowered
/// and spaces dropped (byte 32, and "&nbsp;"): inline tags around the word count, while a link that holds other
/// text or a block (a heading, a paragraph, a table, ...) is content. `linkMarkup` is the link as the serializer
/// writes it.
bool IsNavigationLink(std::string_view linkMarkup, std::span<const std::string_view> markers);

/// True for a link whose only content is images, one of them with an alt text that is a marker's word ("Next",
/// "Prev", "Up", "Home", ...; letter case and spaces aside), and no block: the navigation bars drawn with icons.
bool IsNavigationImageLink(std::string_view linkMarkup, std::span<const std::string_view> markers);

/// True for a navigation link of either kind, its text or its images: the resolving merge's test, and the Next
/// chain's.
bool IsTextOrImageNavigationLink(std::string_view linkMarkup, std::span<const std::string_view> markers);

/// Stands where a navigation link was removed until the separators around it are cleaned. No page text holds it:
/// the parser never writes a NUL byte.
inline constexpr std::string_view kRemovedLinkMark{"\0", 1};

/// Replaces every occurrence of the markup of each navigation link among `links` in `target` with kRemovedLinkMark.
void RemoveNavigationLinks(const std::vector<html::LinkElement>& links, std::string& target,
                           std::span<const std::string_view> markers);

/// The same with the resolving merge's markers and image links; brackets around a removed link ("[Contents]")
/// go with it.
void RemoveResolvingNavigationLinks(const std::vector<html::LinkElement>& links, std::string& target,
                                    std::span<const std::string_view> markers);

/// Deletes the plain rules a page draws for itself: the tags "<HR>", "<hr>" and "<Hr>" in the body's markup as the
/// serializer writes it. The same bytes inside an attribute value, a comment, a CDATA section or the text of an
/// element written raw (STYLE, SCRIPT, XMP, IFRAME, NOEMBED, NOFRAMES, PLAINTEXT) are no rule and stay.
void RemoveRules(std::string& pageBody);

/// What the bars between removed links leave behind, removed in this order from a run of spaces and bars that held
/// a removed link.
inline constexpr std::array<std::string_view, 3> kEmptySeparators = {"|  |", " |  ", " | "};

/// Cleans every run of spaces, bars and removal marks that holds a mark: the marks go, then the empty separators
/// inside the run, each in one pass. Bars anywhere else are content and stay.
void RemoveEmptySeparators(std::string& mergedBody);

/// RemoveEmptySeparators over a text given in pieces, writing the result to `out` as it goes.
class SeparatorCleaner final {
 public:
  void Feed(std::string_view text, std::string& out);
  void Finish(std::string& out);

 private:
  void FlushRun(std::string& out);
  std::string run_;
  bool runHasMark_ = false;
};

}  // namespace kestrane
