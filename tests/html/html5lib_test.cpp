// Runs the html5lib tree-construction inputs through the parser and the serializer: every page must parse, its
// depth estimate must not exceed its real depth, and the markup written for it must parse back into the same tree.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/html/document.h"
#include "engine/html/internal/depth_scan.h"

namespace kestrane::html {
namespace {

namespace fs = std::filesystem;

struct Html5libInput {
  std::string file;
  int index = 0;  // the test's position in its file, counting from 0
  std::string data;
  bool fragment = false;
};

bool IsSectionHeading(std::string_view line) {
  static constexpr std::string_view kHeadings[] = {"#data",       "#errors",    "#new-errors", "#document-fragment",
                                                   "#script-off", "#script-on", "#document"};
  return std::find(std::begin(kHeadings), std::end(kHeadings), line) != std::end(kHeadings);
}

std::vector<Html5libInput> ReadInputs(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  std::vector<Html5libInput> inputs;
  std::string section;
  std::vector<std::string> dataLines;
  std::istringstream lines(content.str());
  for (std::string line; std::getline(lines, line);) {
    if (IsSectionHeading(line)) {
      if (section == "#data") {
        // The input ends before the newline that precedes the next heading.
        std::string data;
        for (std::size_t i = 0; i < dataLines.size(); ++i) {
          if (i > 0) data += '\n';
          data += dataLines[i];
        }
        inputs.back().data = std::move(data);
      }
      section = line;
      if (line == "#data") {
        inputs.push_back({file.filename().string(), static_cast<int>(inputs.size()), "", false});
        dataLines.clear();
      } else if (line == "#document-fragment" && !inputs.empty()) {
        inputs.back().fragment = true;
      }
    } else if (section == "#data") {
      dataLines.push_back(line);
    }
  }
  return inputs;
}

std::vector<Html5libInput> ReadAllDocumentInputs() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(KESTRANE_HTML5LIB_DIR)) {
    if (entry.path().extension() == ".dat") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<Html5libInput> inputs;
  for (const fs::path& file : files) {
    for (Html5libInput& input : ReadInputs(file)) {
      if (!input.fragment) inputs.push_back(std::move(input));
    }
  }
  return inputs;
}

/// The lines of a tree dump below the body element, without the body's own attributes.
std::string BodySection(const std::string& dump) {
  std::istringstream lines(dump);
  std::string section;
  bool inBody = false;
  for (std::string line; std::getline(lines, line);) {
    if (!inBody) {
      inBody = line == "|   <body>";
      continue;
    }
    if (line.rfind("|     ", 0) != 0) break;
    const bool bodyLevel = line.size() > 6 && line[6] != ' ';
    if (bodyLevel && line[6] != '<' && line[6] != '"' && line.compare(6, 7, "content") != 0) continue;
    section += line;
    section += '\n';
  }
  return section;
}

HtmlDocument Parse(std::string_view text) {
  ParseResult result = ParseHtmlText(text);
  EXPECT_EQ(result.status, ParseStatus::Ok);
  if (!result.document) return std::move(*ParseHtmlText("").document);
  return std::move(*result.document);
}

/// What re-parsing needs besides the body's markup: the doctype, which decides the quirks mode, and a body start
/// tag, so that leading elements such as META stay in the body.
std::string BodyPrefix(const HtmlDocument& document) {
  const std::string markup = document.DocumentMarkup();
  std::string prefix;
  if (markup.rfind("<!DOCTYPE", 0) == 0) prefix = markup.substr(0, markup.find('>') + 1);
  return prefix + "<BODY>";
}

struct KnownException {
  std::string_view file;
  std::vector<int> indexes;
  std::string_view reason;
  bool settles = true;  // false when each round adds to the page again, so no tree is ever reproduced
};

// Trees that no serializer can write so that they parse back the same; each was checked by hand.
const KnownException kKnownExceptions[] = {
    {"tests18.dat",
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16, 19, 22},
     "nothing ends a PLAINTEXT element, so its end tag and all that follows come back as its text",
     false},
    {"tests19.dat", {5, 101}, "PLAINTEXT cannot be ended", false},
    {"tests2.dat", {12, 13}, "PLAINTEXT cannot be ended", false},
    {"tests20.dat", {34}, "PLAINTEXT cannot be ended", false},
    {"webkit02.dat", {19, 21}, "PLAINTEXT cannot be ended", false},
    {"plain-text-unsafe.dat", {9}, "PLAINTEXT cannot be ended", false},
    {"tests16.dat",
     {31, 32, 33, 34, 35, 36, 37, 48, 49, 50, 51, 52, 53, 130, 131, 132, 133, 134, 135, 136, 147, 148, 149, 150},
     "the script text stops inside '<!--<script', where an end tag no longer ends the script",
     false},
    {"tests16.dat",
     {196},
     "a FORM inside a TABLE inside a FORM: the second form start tag is ignored while one is open"},
    {"tests1.dat",
     {30, 77, 90, 101},
     "an A fostered out of a table lands inside the open A; a second A start tag closes it"},
    {"template.dat", {107}, "the same A inside A, in template contents"},
    {"adoption02.dat",
     {2},
     "the NOBR inside NOBR was left by a MARQUEE's marker; written out, the MARQUEE end tag clears it"},
    {"tests26.dat", {2}, "NOBR inside NOBR from misnested B, I and NOBR; a NOBR start tag closes an open NOBR"},
    {"tests20.dat", {41}, "P inside P (a quirks-mode TABLE keeps the P open, then </p> opens another); P closes P"},
    {"tests26.dat",
     {16, 17, 18, 19},
     "an HTML P or BR made from an end tag inside SVG or MathML; as a start tag it leaves the foreign element"},
    {"entities01.dat",
     {64, 66},
     "a reference to a noncharacter gives that character, but gumbo reads the character itself, standing in the "
     "page, as U+FFFD"},
    {"plain-text-unsafe.dat", {0}, "a reference to CR gives a CR, but a literal CR in the page reads as LF"},
    {"quirks01.dat",
     {1},
     "the doctype is written with its name only, so the SYSTEM identifier that set quirks mode is lost"},
};

const KnownException* FindException(const Html5libInput& input) {
  for (const KnownException& exception : kKnownExceptions) {
    if (exception.file == input.file &&
        std::find(exception.indexes.begin(), exception.indexes.end(), input.index) != exception.indexes.end()) {
      return &exception;
    }
  }
  return nullptr;
}

// On a developer's machine the inputs may be missing; CI always has them, and must not pass without them.
bool HaveInputs() {
  if (fs::is_directory(KESTRANE_HTML5LIB_DIR)) return true;
  const char* ci = std::getenv("CI");
  if (ci != nullptr && std::string(ci) == "true") ADD_FAILURE() << "no html5lib-tests at " << KESTRANE_HTML5LIB_DIR;
  return false;
}

TEST(Html5libTest, MarkupParsesBackToTheSameTree) {
  if (!HaveInputs()) GTEST_SKIP() << "no html5lib-tests at " << KESTRANE_HTML5LIB_DIR;
  const std::vector<Html5libInput> inputs = ReadAllDocumentInputs();
  ASSERT_GT(inputs.size(), 1000u);

  for (const Html5libInput& input : inputs) {
    SCOPED_TRACE(input.file + " #" + std::to_string(input.index) + ": " + input.data);
    const HtmlDocument document = Parse(input.data);
    EXPECT_LE(EstimateTreeDepth(DecodePage(input.data).utf8), document.TreeDepth());
    const std::string dump = document.TreeDump();
    const std::string markup = document.DocumentMarkup();
    const HtmlDocument reparsed = Parse(markup);

    bool bodyRoundTrips = true;
    if (document.HasBody()) {
      const HtmlDocument body = Parse(BodyPrefix(document) + document.BodyInnerHtml());
      bodyRoundTrips = BodySection(body.TreeDump()) == BodySection(dump);
    }
    const bool documentRoundTrips = reparsed.TreeDump() == dump;

    if (const KnownException* exception = FindException(input)) {
      EXPECT_FALSE(documentRoundTrips && bodyRoundTrips) << "listed as an exception, but it round-trips";
      // The tree that came back is one the serializer can reproduce.
      if (exception->settles) {
        EXPECT_EQ(Parse(reparsed.DocumentMarkup()).DocumentMarkup(), reparsed.DocumentMarkup()) << exception->reason;
      }
      continue;
    }
    EXPECT_EQ(reparsed.TreeDump(), dump) << "markup: " << markup;
    EXPECT_TRUE(bodyRoundTrips) << "body: " << document.BodyInnerHtml();
  }
}

/// The page with an href on every A and AREA start tag, so that its awkward A elements count as links.
std::string WithHrefs(std::string_view data) {
  std::string out;
  for (std::size_t at = 0; at < data.size(); ++at) {
    out += data[at];
    if (data[at] != '<') continue;
    for (std::string_view name : {std::string_view("area"), std::string_view("a")}) {
      const std::size_t end = at + 1 + name.size();
      if (end >= data.size() || (data[end] != '>' && data[end] != ' ' && data[end] != '/')) continue;
      bool same = true;
      for (std::size_t i = 0; i < name.size(); ++i) same = same && std::tolower(data[at + 1 + i]) == name[i];
      if (!same) continue;
      out += data.substr(at + 1, name.size());
      out += " href=u ";
      at = end - 1;
      break;
    }
  }
  return out;
}

// The links a loader cuts from the body's markup as it writes it are the ones a walk of the whole tree finds, with
// the same bytes, on pages where links land in templates, tables, foreign content and after the body.
TEST(Html5libTest, LinksCutFromTheBodyAreTheDocumentsLinks) {
  if (!HaveInputs()) GTEST_SKIP() << "no html5lib-tests at " << KESTRANE_HTML5LIB_DIR;
  const std::vector<Html5libInput> inputs = ReadAllDocumentInputs();
  ASSERT_GT(inputs.size(), 1000u);
  std::size_t links = 0;
  for (const Html5libInput& input : inputs) {
    const std::string data = WithHrefs(input.data);
    SCOPED_TRACE(input.file + " #" + std::to_string(input.index) + ": " + data);
    const HtmlDocument document = Parse(data);
    if (!document.HasBody()) continue;
    PartsWanted wanted;
    wanted.links = true;
    const std::vector<LinkElement> walked = document.Parts(wanted).links;
    std::vector<LinkElement> cut;
    EXPECT_EQ(document.BodyInnerHtml(nullptr, cut), document.BodyInnerHtml());
    ASSERT_EQ(cut.size(), walked.size());
    for (std::size_t i = 0; i < cut.size(); ++i) {
      EXPECT_EQ(cut[i].outerHtml, walked[i].outerHtml);
      EXPECT_EQ(cut[i].href, walked[i].href);
    }
    links += cut.size();
  }
  EXPECT_GT(links, 50u);
}

}  // namespace
}  // namespace kestrane::html
