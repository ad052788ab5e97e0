#pragma once

/// Removes what does not belong in one document: navigation links, horizontal rules, and the separators left behind.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/chunked_text.h"
#include "engine/html/document.h"

namespace kestrane {

/// Written after every merged page; never removed.
inline constexpr std::string_view PageSeparator = "\n<HR>";

/// Link texts that mark a navigation link on a merged page, lower case with spaces dropped.
inline constexpr std::array<std::string_view, 6> NavigationMarkers = {
    ">next<", ">previous<", ">tableofcontents<", ">back<", ">contents<", ">framed<"};

/// The same for the links of a contents page, where "Table of Contents" leads to a page.
inline constexpr std::array<std::string_view, 5> TocNavigationMarkers = {
    ">next<", ">previous<", ">back<", ">contents<", ">framed<"};

/// True when the link's markup, ASCII letters lowered and spaces (byte 32 only) dropped, holds one of the markers.
bool IsNavigationLink(std::string_view linkMarkup, std::span<const std::string_view> markers);

/// Deletes every occurrence of the markup of each navigation link among `links` from `target`.
void RemoveNavigationLinks(const std::vector<html::LinkElement>& links, std::string& target,
                           std::span<const std::string_view> markers);

/// Deletes "<HR>", then "<hr>", then "<Hr>": the plain rules a page draws for itself.
void RemoveRules(std::string& pageBody);

/// What the bars between removed links leave behind, removed in this order.
inline constexpr std::array<std::string_view, 2> kEmptySeparators = {"|  |", " |  "};

/// Deletes the empty separators, each in one pass over the whole body.
void RemoveEmptySeparators(std::string& mergedBody);
void RemoveEmptySeparators(ChunkedText& mergedBody);

}  // namespace kestrane
