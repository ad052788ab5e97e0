/*
 * Builds a manual as strings and writes it to disk: a style sheet, a contents page, then the
 * chapters, which get a navigation bar at both ends and blocks of random text until they are large
 * enough. The random draws come from one generator, seeded from the spec and shared by reference,
 * so their order decides the bytes: adding, removing or moving a draw changes the text after it.
 * WriteFile adds the size of what it writes to the total in the returned Manual.
 */
#include "tests/support/manual_generator.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>

namespace kestrane::testing {

namespace {

const char* const kWords[] = {"the",    "kestrel", "hovers",  "above",  "a",      "field", "and",     "watches",
                              "for",    "voles",   "wind",    "grass",  "wing",   "tail",  "feather", "hunts",
                              "over",   "open",    "country", "small",  "falcon", "nest",  "ledge",   "egg",
                              "spring", "summer",  "verge",   "road",   "beetle", "worm",  "still",   "air",
                              "sharp",  "eye",     "brown",   "barred", "grey",   "head",  "long",    "pointed"};

// Takes a 0-based index and names chapters from 1: index 0 gives chapter0001.html. Four digits are
// a minimum, so index 9999 gives chapter10000.html.
std::string ChapterName(std::size_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "chapter%04zu.html", index + 1);
  return name;
}

void WriteFile(const std::string& path, const std::string& text, std::uint64_t& bytes) {
  // Binary mode writes the text byte for byte, so text.size() is also the size on disk.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
  bytes += text.size();
}

class PageWriter {
 public:
  PageWriter(std::mt19937& random, std::size_t pages) : random_(random), pages_(pages) {}

  std::string Sentence() {
    std::string text;
    // Pick(12) gives 0 to 11, so a sentence has 6 to 17 words.
    const std::size_t words = 6 + Pick(12);
    for (std::size_t w = 0; w < words; ++w) {
      if (w > 0) text += ' ';
      text += kWords[Pick(std::size(kWords))];
    }
    return text + '.';
  }

  std::string Paragraph(std::size_t self) {
    std::string text = "<p>";
    const std::size_t sentences = 2 + Pick(4);
    for (std::size_t s = 0; s < sentences; ++s) {
      if (s > 0) text += ' ';
      text += Sentence();
      if (Pick(4) == 0) {  // a cross reference, forward or back
        const std::size_t target = Pick(pages_);
        // A draw that hits the page itself is dropped, not repeated, so a manual of one page has
        // no cross references.
        if (target != self)
          text += " See <a href=\"" + ChapterName(target) + "\">chapter " + std::to_string(target + 1) + "</a>.";
      }
      if (Pick(6) == 0) text += " <em>" + std::string(kWords[Pick(std::size(kWords))]) + "</em> &amp; more";
    }
    return text + "</p>\n";
  }

  // Draws from 0 to n - 1 inclusive. n must be at least 1, since n - 1 would wrap around for 0.
  // The C++ standard leaves the distribution's method open, so the same seed may give other values
  // with another standard library.
  std::size_t Pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

 private:
  std::mt19937& random_;
  std::size_t pages_;
};

// Each optional link brings its own separator, so the first chapter's bar starts with Contents and
// the last one's ends with it.
std::string NavigationBar(std::size_t index, std::size_t pages) {
  std::string bar = "<div class=\"center\"><small>";
  if (index > 0) bar += "<a href=\"" + ChapterName(index - 1) + "\">Previous</a> | ";
  bar += "<a href=\"index.html\">Contents</a>";
  if (index + 1 < pages) bar += " | <a href=\"" + ChapterName(index + 1) + "\">Next</a>";
  return bar + "</small></div>\n";
}

// The head's link to chapter `next` (0-based), when the manual names it there and there is one.
std::string NextInHead(const ManualSpec& spec, std::size_t next) {
  // The last chapter asks for the index after its own, which equals spec.pages, and gets no link.
  if (!spec.nextInHead || next >= spec.pages) return "";
  return "<link rel=\"next\" href=\"" + ChapterName(next) + "\">\n";
}

}  // namespace

Manual WriteManual(const std::string& folder, const ManualSpec& spec) {
  std::mt19937 random(spec.seed);
  PageWriter writer(random, spec.pages);
  Manual manual;
  manual.contentsPath = folder + "/index.html";

  WriteFile(folder + "/style.css",
            "body { font-family: serif; max-width: 42em; margin: auto; }\n.center { text-align: center; }\n"
            "pre { background: #eee; }\n",
            manual.bytes);

  std::string contents =
      "<!DOCTYPE html>\n<html>\n<head>\n<title>Synthetic Manual</title>\n"
      "<link rel=\"stylesheet\" href=\"style.css\">\n" +
      NextInHead(spec, 0) +
      "<style>\nul.toc { list-style: none; }\n</style>\n"
      "<script>function noop() {}</script>\n</head>\n<body>\n<h1>Synthetic Manual</h1>\n<hr>\n<ul class=\"toc\">\n";
  // The step is at least 1, or a contentsEvery of 0 would loop without end. With 10, chapters 1,
  // 11, 21 and so on are listed.
  for (std::size_t i = 0; i < spec.pages; i += std::max<std::size_t>(spec.contentsEvery, 1))
    contents +=
        "<li><a href=\"" + ChapterName(i) + "\">" + std::to_string(i + 1) + ". " + writer.Sentence() + "</a></li>\n";
  contents += "</ul>\n<hr>\n<div class=\"center\"><small><a href=\"" + ChapterName(0) +
              "\">Next</a></small></div>\n"
              "</body>\n</html>\n";
  WriteFile(manual.contentsPath, contents, manual.bytes);

  for (std::size_t i = 0; i < spec.pages; ++i) {
    std::string page = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Chapter " +
                       std::to_string(i + 1) + "</title>\n<link rel=\"stylesheet\" href=\"style.css\">\n" +
                       NextInHead(spec, i + 1) + "</head>\n<body>\n" + NavigationBar(i, spec.pages) + "<hr>\n<h2>" +
                       std::to_string(i + 1) + ". " + writer.Sentence() + "</h2>\n";
    // A pass adds a whole block, so a page ends at or past pageBytes, and the closing rule and bar
    // come on top of that.
    while (page.size() < spec.pageBytes) {
      switch (writer.Pick(10)) {
        case 0:
          page += "<h3>" + writer.Sentence() + "</h3>\n";
          break;
        case 1:
          page += "<pre>\n" + writer.Sentence() + "\n  " + writer.Sentence() + "\n</pre>\n";
          break;
        case 2:
          page += "<table>\n<tr><th>" + writer.Sentence() + "</th><td>" + std::to_string(writer.Pick(1000)) +
                  "</td></tr>\n</table>\n";
          break;
        default:
          page += writer.Paragraph(i);
      }
    }
    page += "<hr>\n" + NavigationBar(i, spec.pages) + "</body>\n</html>\n";
    manual.pagePaths.push_back(folder + "/" + ChapterName(i));
    WriteFile(manual.pagePaths.back(), page, manual.bytes);
  }
  return manual;
}

}  // namespace kestrane::testing
