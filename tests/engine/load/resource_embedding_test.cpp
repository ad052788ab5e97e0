#include "engine/load/resource_embedding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <sys/stat.h>

#include "engine/html/document.h"
#include "engine/markup/css_addresses.h"
#include "engine/run/merge_worker.h"
#include "tests/support/test_support.h"

namespace kestrane {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempDir;

std::string DecodeBase64(std::string_view text) {
  std::string bytes;
  std::uint32_t group = 0;
  int bits = 0;
  for (const char c : text) {
    int value;
    if (c >= 'A' && c <= 'Z')
      value = c - 'A';
    else if (c >= 'a' && c <= 'z')
      value = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      value = c - '0' + 52;
    else if (c == '+')
      value = 62;
    else if (c == '/')
      value = 63;
    else
      break;
    group = group << 6 | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((group >> bits) & 0xFF);
    }
  }
  return bytes;
}

struct DataUri {
  std::string type, bytes;
};

// Every base64 data: URI in the text, in order, decoded.
std::vector<DataUri> DataUris(std::string_view text) {
  std::vector<DataUri> found;
  for (std::size_t at = 0; (at = text.find("data:", at)) != std::string_view::npos; at += 5) {
    const std::size_t marker = text.find(";base64,", at);
    if (marker == std::string_view::npos) break;
    std::string type(text.substr(at + 5, marker - at - 5));
    if (type.find_first_of(" \"'()<>") != std::string::npos) continue;
    const std::size_t start = marker + 8;
    std::size_t end = start;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '+' ||
                                 text[end] == '/' || text[end] == '='))
      ++end;
    found.push_back({std::move(type), DecodeBase64(text.substr(start, end - start))});
  }
  return found;
}

std::size_t Count(std::string_view text, std::string_view piece) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = text.find(piece, at)) != std::string_view::npos; at += piece.size()) ++count;
  return count;
}

TEST(ResourceEmbeddingTest, Base64AndMediaTypes) {
  struct Case {
    std::string_view bytes, base64;
  };
  const Case cases[] = {{"", ""},
                        {"f", "Zg=="},
                        {"fo", "Zm8="},
                        {"foo", "Zm9v"},
                        {"foob", "Zm9vYg=="},
                        {"fooba", "Zm9vYmE="},
                        {"foobar", "Zm9vYmFy"},
                        {std::string_view("\xFF\xEF\0", 3), "/+8A"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::string out = "x";
    AppendBase64(c.bytes, out);
    EXPECT_EQ(out, "x" + std::string(c.base64));
  }
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  std::string encoded;
  AppendBase64(all, encoded);
  EXPECT_EQ(DecodeBase64(encoded), all);

  struct Type {
    std::string_view path, type;
  };
  const Type types[] = {
      {"/m/a.png", "image/png"},
      {"/m/a.JPG", "image/jpeg"},
      {"a.jpeg", "image/jpeg"},
      {"a.gif", "image/gif"},
      {"a.svg", "image/svg+xml"},
      {"a.webp", "image/webp"},
      {"a.ico", "image/x-icon"},
      {"a.bmp", "image/bmp"},
      {"f.woff", "font/woff"},
      {"f.woff2", "font/woff2"},
      {"f.ttf", "font/ttf"},
      {"f.otf", "font/otf"},
      {"f.eot", "application/vnd.ms-fontobject"},
      {"s.css", "text/css"},
      {"/m/png", "application/octet-stream"},
      {"/m.png/x", "application/octet-stream"},
      {"a.tar.gz", "application/octet-stream"},
  };
  for (const Type& t : types) {
    SCOPED_TRACE(t.path);
    EXPECT_EQ(MediaTypeForPath(t.path), t.type);
  }
}

TEST(ResourceEmbeddingTest, SheetAddressesInUrlsAndImportStrings) {
  const std::string_view css =
      "@import \"a.css\";@import url( 'b.css' ) print;@IMPORT 'c.css';\np{background:URL(x.png)}"
      "q{src:url(\"f.woff2?#iefix\")}@import url(d.css";
  std::vector<std::string> seen;
  const auto collect = [&](std::string_view address, std::string& replacement) {
    seen.emplace_back(address);
    replacement = "<" + std::string(address) + ">";
    return true;
  };
  EXPECT_EQ(RewriteCssAddresses(css, true, collect),
            "@import \"<a.css>\";@import url( '<b.css>' ) print;@IMPORT '<c.css>';\np{background:URL(<x.png>)}"
            "q{src:url(\"<f.woff2?#iefix>\")}@import url(d.css");
  EXPECT_EQ(seen, (std::vector<std::string>{"a.css", "b.css", "c.css", "x.png", "f.woff2?#iefix"}));
  seen.clear();
  RewriteCssAddresses(css, false, collect);  // the resolving merge's own rewriting leaves import strings alone
  EXPECT_EQ(seen, (std::vector<std::string>{"b.css", "x.png", "f.woff2?#iefix"}));
}

// A small manual: an icon on two pages (once through a symbolic link), a photo with a srcset, a missing image, an
// image on the web, a background attribute and style, a sheet with a font, an image and an imported sheet.
class EmbeddingMergeTest : public ::testing::Test {
 protected:
  TempDir site;
  std::string icon = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("icon\0bytes", 10);
  std::string photo = std::string("\xFF\xD8\xFF", 3) + "photo";
  std::string photo2x = "\xFF\xD8\xFF photo 2x";
  std::string background = "GIF89a background";
  std::string font = "wOF2 font bytes";
  std::string ruled = "PNG ruled";
  std::string figure = "<svg xmlns='http://www.w3.org/2000/svg'/>";

  void SetUp() override {
    site.Write("toc.html",
               "<html><head><title>Kestrels</title><link rel=stylesheet href=style/site.css></head><body>"
               "<a href=a.html>A</a> <a href=b.html>B</a></body></html>");
    site.Write("a.html",
               "<p><img src=img/icon.png alt=Note> <img src='img/photo.jpg' srcset='img/photo.jpg 1x, "
               "img/photo@2x.jpg 2x'> <img src=img/gone.png> <img src=https://example.org/x.png></p>"
               "<p style=\"background: url('img/bg.gif')\">styled</p>"
               "<a href=b.html><img src=img/next.png alt=Next></a>"
               "<object type=image/svg+xml data=img/figure.svg></object><object data=notes.txt></object>");
    site.Write("b.html",
               "<table background=img/bg.gif><tr><td><img src=img/alias.png alt=Note></td></tr></table>"
               "<a href=a.html><img src=img/next.png alt=Prev></a>");
    site.Write("img/icon.png", icon);
    fs::create_symlink("icon.png", site / "img/alias.png");
    site.Write("img/photo.jpg", photo);
    site.Write("img/photo@2x.jpg", photo2x);
    site.Write("img/bg.gif", background);
    site.Write("img/next.png", "PNG next");
    site.Write("img/ruled.png", ruled);
    site.Write("img/figure.svg", figure);
    site.Write("notes.txt", "notes");
    site.Write("fonts/k.woff2", font);
    site.Write("style/site.css",
               "@import \"more.css\";\n@font-face { font-family: K; src: url(../fonts/k.woff2) format(\"woff2\") }\n"
               "body { background: url(\"../img/bg.gif\") }\n");
    site.Write("style/more.css", "h1 { background: url(../img/ruled.png) }\n");
    fs::create_directories(site / "out");
  }

  MergeReport Merge(CssMode css = CssMode::Internal, const std::string& output = "out/book.html") {
    MergeJob job;
    job.request.mode = MergeMode::TableOfContents;
    job.request.contentsPath = site / "toc.html";
    job.request.outputPath = site / output;
    job.request.cssMode = css;
    job.request.embedResources = true;
    job.tuning.loaderThreads = 2;
    return RunMergeJob(job);
  }
};

TEST_F(EmbeddingMergeTest, EveryLocalFileGoesInOnceAndTheMissingOneIsReported) {
  const MergeReport report = Merge();
  ASSERT_TRUE(report.written) << report.writeError;
  const std::string output = ReadBytes(site / "out/book.html");

  // The icon, shown twice (once through a link to it), is stored once, in the head, and both IMGs show it.
  const std::size_t headEnd = output.find("</HEAD>");
  const std::string shared = SharedImageSource(1);
  const std::string rule = "img[src=\"" + shared + "\"]{content:url(data:image/png;base64,";
  ASSERT_EQ(Count(output, rule), 1u) << output;
  EXPECT_LT(output.find(rule), headEnd);
  EXPECT_EQ(Count(output, "<IMG src=\"" + shared + "\" alt=Note>"), 2u);
  std::map<std::string, int> copies;
  for (const DataUri& uri : DataUris(output)) ++copies[uri.type + " " + uri.bytes];
  EXPECT_EQ(copies["image/png " + icon], 1);
  EXPECT_EQ(copies["image/jpeg " + photo], 2);  // in place: src and srcset
  EXPECT_EQ(copies["image/jpeg " + photo2x], 1);
  EXPECT_EQ(copies["image/gif " + background], 3);  // the attribute, the style attribute and the sheet
  EXPECT_EQ(copies["font/woff2 " + font], 1);
  EXPECT_EQ(copies["image/png PNG next"], 0);  // navigation links go, with their images
  EXPECT_EQ(copies["image/svg+xml " + figure], 1);
  EXPECT_NE(output.find("<OBJECT data=notes.txt></OBJECT>"), std::string::npos);  // not an image: a link
  // The imported sheet is a sheet of its own, with its image in it.
  const auto imported = std::find_if(copies.begin(), copies.end(),
                                     [](const auto& entry) { return entry.first.starts_with("text/css "); });
  ASSERT_NE(imported, copies.end());
  const std::vector<DataUri> inner = DataUris(imported->first);
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(inner[0].type + inner[0].bytes, "image/png" + ruled);
  EXPECT_NE(output.find("@import \"data:text/css;base64,"), std::string::npos);

  // Nothing else names a file beside the merged one, except the image that is not there, and the web's.
  EXPECT_EQ(output.find("img/icon.png"), std::string::npos);
  EXPECT_EQ(output.find("bg.gif"), std::string::npos);
  EXPECT_NE(output.find("<IMG src=\"img/gone.png\">"), std::string::npos);
  EXPECT_NE(output.find("<IMG src=https://example.org/x.png>"), std::string::npos);
  EXPECT_EQ(output.find('\xFF'), std::string::npos);

  ASSERT_EQ(report.resourcesNotEmbedded.size(), 1u);
  EXPECT_EQ(report.resourcesNotEmbedded[0],
            (FileProblem{site / "img/gone.png", FileProblem::Kind::NotEmbedded, "No such file or directory"}));
  // The icon, the photos, the background, the figure, the font, the imported sheet and its image; the linked sheet
  // goes inline as in every merge.
  EXPECT_EQ(report.resourcesEmbedded, 8u);
  EXPECT_EQ(report.resourceBytesEmbedded, icon.size() + photo.size() + photo2x.size() + background.size() +
                                              figure.size() + font.size() + fs::file_size(site / "style/more.css") +
                                              ruled.size());
  EXPECT_EQ(report.bytesWritten, output.size());
}

TEST_F(EmbeddingMergeTest, ExternalSheetsGoInlineAndNoCssFileIsWritten) {
  const MergeReport report = Merge(CssMode::External);
  ASSERT_TRUE(report.written) << report.writeError;
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(site / "out")) written.push_back(entry.path().filename().string());
  EXPECT_EQ(written, std::vector<std::string>{"book.html"});
  const std::string output = ReadBytes(site / "out/book.html");
  EXPECT_EQ(output.find("<link"), std::string::npos);
  EXPECT_NE(output.find("font/woff2;base64,"), std::string::npos);
}

TEST_F(EmbeddingMergeTest, OneMergeAlwaysWritesTheSameFile) {
  site.Write("img/second.png", "PNG second");
  site.Write("c.html", "<img src=img/second.png><img src=img/second.png><img src=img/icon.png>");
  site.Write("toc.html", "<a href=a.html>A</a> <a href=b.html>B</a> <a href=c.html>C</a>");
  ASSERT_TRUE(Merge().written);
  const std::string first = ReadBytes(site / "out/book.html");
  EXPECT_LT(first.find(SharedImageSource(1) + "\"]{content:url(data:image/png;base64,"),
            first.find(SharedImageSource(2) + "\"]{content:url(data:image/png;base64,"));
  for (int run = 0; run < 5; ++run) {
    ASSERT_TRUE(Merge().written);
    EXPECT_EQ(ReadBytes(site / "out/book.html"), first);
  }
}

// The merged file replaces none of the files it puts in: one a page shows, or one an imported sheet names, found
// only as the file is written.
TEST_F(EmbeddingMergeTest, TheMergedFileIsNoneOfTheFilesItPutsIn) {
  for (const std::string_view output : {"img/icon.png", "img/alias.png", "img/ruled.png"}) {
    SCOPED_TRACE(output);
    const MergeReport report = Merge(CssMode::Internal, std::string(output));
    EXPECT_FALSE(report.written);
    EXPECT_TRUE(report.outputIsInput);
    EXPECT_EQ(ReadBytes(site / "img/icon.png"), icon);
    EXPECT_EQ(ReadBytes(site / "img/ruled.png"), ruled);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(site / "img")) ++files;
    EXPECT_EQ(files, 8u);  // no temporary file left
  }
}

// What cannot go in stays a link as the page wrote it, reported once with the reason, and the merge goes on.
TEST_F(EmbeddingMergeTest, FilesThatCannotGoInStayLinks) {
  fs::create_directories(site / "img/folder.png");
  ASSERT_EQ(::mkfifo((site / "img/pipe.png").c_str(), 0644), 0);
  { std::ofstream(site / "img/huge.png").put('x'); }
  fs::resize_file(site / "img/huge.png", kMaxEmbeddedBytes + 1);  // sparse: nothing is written to the disk
  site.Write("a.html",
             "<img src=img/folder.png><img src=img/pipe.png><img src=img/huge.png><img src=img/huge.png>"
             "<img src='img/a&amp;b.png'>");
  site.Write("b.html", "<img src=img/huge.png>");
  const MergeReport report = Merge();
  ASSERT_TRUE(report.written) << report.writeError;
  const std::string output = ReadBytes(site / "out/book.html");
  EXPECT_NE(output.find("<IMG src=\"img/folder.png\"><IMG src=\"img/pipe.png\"><IMG src=\"img/huge.png\">"
                        "<IMG src=\"img/huge.png\"><IMG src=\"img/a&amp;b.png\">"),
            std::string::npos)
      << output;
  EXPECT_EQ(Count(output, "<IMG src=\"img/huge.png\">"), 3u);
  EXPECT_EQ(output.find(SharedImageSource(1)), std::string::npos);
  std::vector<std::string> reasons;
  for (const FileProblem& problem : report.resourcesNotEmbedded)
    reasons.push_back(problem.path.substr(site.path().size()) + ": " + problem.reason);
  EXPECT_EQ(reasons,
            (std::vector<std::string>{"/img/huge.png: larger than 64 MB", "/img/folder.png: Is a directory",
                                      "/img/pipe.png: not a regular file", "/img/a&b.png: No such file or directory"}));
}

// Only files in the manual's folder go in: a page cannot put a file from elsewhere into a file that is sent on. A
// link that the manual itself holds may lead out.
TEST_F(EmbeddingMergeTest, FilesOutsideTheManualsFolderStayLinks) {
  TempDir elsewhere;
  elsewhere.Write("secret.png", "PNG the key");
  const std::string secret = elsewhere / "secret.png";
  const std::string relative = "../" + fs::path(elsewhere.path()).filename().string() + "/secret.png";
  auto keys = [](const std::string& output) {
    std::size_t count = 0;
    for (const DataUri& uri : DataUris(output)) count += uri.bytes == "PNG the key";
    return count;
  };

  site.Write("a.html", "<img src='" + secret + "'><img src='" + relative + "'>");
  site.Write("style/more.css", "h1 { background: url(" + relative + ") }\n");
  MergeReport report = Merge();
  ASSERT_TRUE(report.written) << report.writeError;
  EXPECT_EQ(keys(ReadBytes(site / "out/book.html")), 0u);
  auto outside = [&](const MergeReport& report) {
    std::vector<std::string> paths;
    for (const FileProblem& problem : report.resourcesNotEmbedded)
      if (problem.reason == "outside the manual") paths.push_back(problem.path);
    return paths;
  };
  EXPECT_EQ(outside(report), std::vector<std::string>{secret});

  // A symbolic link inside the manual that leads out of it is judged by where it leads.
  fs::create_symlink(secret, site / "img/linked.png");
  site.Write("a.html", "<img src=img/linked.png>");
  site.Write("style/more.css", "h1 { color: black }\n");
  report = Merge();
  ASSERT_TRUE(report.written) << report.writeError;
  EXPECT_EQ(keys(ReadBytes(site / "out/book.html")), 0u);
  EXPECT_EQ(outside(report), std::vector<std::string>{site / "img/linked.png"});
}

// Text of the pages and sheets cannot pass for a placeholder: the merged file is UTF-8, where a placeholder's byte
// cannot stand.
TEST_F(EmbeddingMergeTest, TextOfThePagesCannotPassForAPlaceholder) {
  site.Write("style/more.css", "h1::before { content: \"\xFF i0\xFF \xFF R\xFF\" }\n");
  site.Write("style/site.css", "@import \"more.css\";\nh2::before { content: \"\xFF c0\xFF\" }\n");
  site.Write("a.html", "<p title='\xFF a0\xFF'>\xFF i0\xFF</p><img src=img/icon.png>");
  ASSERT_TRUE(Merge().written);
  const std::string output = ReadBytes(site / "out/book.html");
  EXPECT_EQ(output.find('\xFF'), std::string::npos);
  EXPECT_NE(output.find("content: \"\xC3\xBF c0\xC3\xBF\""), std::string::npos) << output;
  EXPECT_NE(output.find("<P title=\"\xC3\xBF a0\xC3\xBF\">\xC3\xBF i0\xC3\xBF</P>"), std::string::npos) << output;
  bool importedAsWritten = false;
  for (const DataUri& uri : DataUris(output))
    importedAsWritten |= uri.bytes == "h1::before { content: \"\xC3\xBF i0\xC3\xBF \xC3\xBF R\xC3\xBF\" }\n";
  EXPECT_TRUE(importedAsWritten);
}

// Files given to one page's merge, with the data the merged file may hold for them.
class EmbeddingLimitsTest : public ::testing::Test {
 protected:
  TempDir site;

  MergeReport Merge(std::uint64_t maxDataBytes = kMaxEmbeddedDataBytes, bool embed = true) {
    MergeJob job;
    job.request.mode = MergeMode::MultiFile;
    job.request.inputFiles = {site / "book/page.html"};
    job.request.outputPath = site / "out/book.html";
    job.request.resolveLinks = true;
    job.request.embedResources = embed;
    job.tuning.loaderThreads = 2;
    job.tuning.maxEmbeddedDataBytes = maxDataBytes;
    fs::create_directories(site / "out");
    return RunMergeJob(job);
  }
  std::string Output() { return ReadBytes(site / "out/book.html"); }
};

// How often `piece` stands in the text and in every data: URI in it, sheets inside sheets too.
std::size_t CountInData(std::string_view text, std::string_view piece) {
  std::size_t count = Count(text, piece);
  for (const DataUri& uri : DataUris(text)) count += CountInData(uri.bytes, piece);
  return count;
}

// An IMG source shares its image whatever its query and fragment: a raster image is stored once, an SVG image once
// for each fragment, which picks one of its views.
TEST_F(EmbeddingLimitsTest, ImagesAddressedWithQueriesAndFragmentsAreStoredOnce) {
  struct Case {
    std::string_view name, file, bytes;
    std::vector<std::string> sources;
    std::size_t copies;                  ///< of the image's data in the merged file
    std::vector<std::string> fragments;  ///< the rules' fragments, in order
  };
  std::vector<std::string> fragments, queries, both, views;
  for (int i = 0; i < 40; ++i) {
    fragments.push_back("img.png#" + std::to_string(i));
    queries.push_back("img.png?" + std::to_string(i));
    both.push_back("img.png?v=" + std::to_string(i) + "#top");
    views.push_back(i % 2 == 0 ? "fig.svg#a" : "fig.svg#b%20c");
  }
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "the one image";
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg'><view id='a'/></svg>";
  const Case cases[] = {
      {"fragments", "img.png", png, fragments, 1, {}},
      {"queries", "img.png", png, queries, 1, {}},
      {"queries and fragments", "img.png", png, both, 1, {}},
      {"views of an SVG image", "fig.svg", svg, views, 2, {"#a", "#b%20c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    site.Write("book/" + std::string(c.file), c.bytes);
    std::string page;
    for (const std::string& source : c.sources) page += "<img src='" + source + "'>";
    site.Write("book/page.html", page);
    const MergeReport report = Merge();
    ASSERT_TRUE(report.written) << report.writeError;
    const std::string output = Output();
    std::size_t copies = 0;
    for (const DataUri& uri : DataUris(output)) copies += uri.bytes == c.bytes;
    EXPECT_EQ(copies, c.copies);
    // Every IMG shows a rule's image; each rule's data carries its fragment.
    const std::string body = output.substr(output.find("<BODY>"));
    EXPECT_EQ(Count(body, "<IMG src=\"data:image/gif;base64,"), c.sources.size()) << body.substr(0, 300);
    std::vector<std::string> ruleFragments;
    for (std::size_t at = 0; (at = output.find("{content:url(", at)) != std::string::npos; ++at) {
      const std::size_t end = output.find(")}", at);
      const std::size_t hash = output.find('#', at);
      if (hash < end) ruleFragments.push_back(output.substr(hash, end - hash));
    }
    EXPECT_EQ(ruleFragments, c.fragments);
    EXPECT_EQ(report.resourcesEmbedded, 1u);
    EXPECT_TRUE(report.resourcesNotEmbedded.empty());
  }
}

// Each imported sheet goes in once: a sheet imported again (here four times over, six sheets deep) or by itself on
// the way round becomes an empty sheet at the later imports, and is reported.
TEST_F(EmbeddingLimitsTest, EachImportedSheetGoesInOnce) {
  struct Case {
    std::string_view name;
    std::vector<std::pair<std::string, std::string>> sheets;  ///< name, text; the page links the first
    std::vector<std::string> cut;                             ///< the sheets reported, and why
    std::size_t emptyImports;
  };
  std::vector<std::pair<std::string, std::string>> chain = {{"top.css", "@import \"s1.css\";\n"}};
  std::vector<std::string> repeated;
  for (int k = 1; k <= 6; ++k) {
    std::string text;
    for (int i = 0; k < 6 && i < 4; ++i) text += "@import \"s" + std::to_string(k + 1) + ".css\";\n";
    chain.emplace_back("s" + std::to_string(k) + ".css", text + ".s" + std::to_string(k) + "-rule{}\n");
    if (k > 1)  // found deepest first
      repeated.insert(repeated.begin(),
                      "s" + std::to_string(k) +
                          ".css: the style sheet is imported again: it goes in once, where it is first imported");
  }
  const Case cases[] = {
      {"fourfold, six deep", chain, repeated, 5 * 3},
      {"a cycle",
       {{"top.css", "@import url(a.css);\n"},
        {"a.css", "@import 'b.css';\n.a-rule{}\n"},
        {"b.css", "@import \"a.css\" print;\n.b-rule{}\n"}},
       {"a.css: the style sheet imports itself: it goes in once"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(site / "book");
    for (const auto& [name, text] : c.sheets) site.Write("book/" + name, text);
    site.Write("book/page.html", "<link rel=stylesheet href=" + c.sheets.front().first + "><p>x</p>");
    const MergeReport report = Merge();
    ASSERT_TRUE(report.written) << report.writeError;
    const std::string output = Output();
    for (const auto& [name, text] : c.sheets) {
      const std::string rule = name.substr(0, name.size() - 4) + "-rule{}";
      if (text.find(rule) != std::string::npos) {
        EXPECT_EQ(CountInData(output, rule), 1u) << name;
      }
    }
    EXPECT_EQ(CountInData(output, "\"data:text/css,\""), c.emptyImports);
    std::vector<std::string> reported;
    for (const FileProblem& problem : report.resourcesNotEmbedded) {
      EXPECT_EQ(problem.kind, FileProblem::Kind::NotEmbedded);
      reported.push_back(fs::path(problem.path).filename().string() + ": " + problem.reason);
    }
    EXPECT_EQ(reported, c.cut);
  }
}

// The data one merged file holds stops at its limit, every copy counted as written: the files past it stay links,
// as the page wrote them, and are reported.
TEST_F(EmbeddingLimitsTest, TheDataStopsAtItsLimit) {
  struct Case {
    std::string_view name, page;
    std::vector<std::string> inPlace;  ///< the files whose data the merged file holds, each copy
    std::string_view kept;             ///< markup that stays as written
    std::vector<std::string> reported;
  };
  const Case cases[] = {
      {"one file shown again and again",
       "<img srcset='a.png 2x'><table background=a.png><tr><td>t</td></tr></table><video poster=a.png></video>",
       {"a", "a"},
       "<VIDEO poster=\"a.png\"></VIDEO>",
       {"a.png"}},
      {"files one after the other",
       "<img src=a.png srcset='b.png 2x'><input type=image src=c.png>",
       {"a", "b"},
       "<INPUT type=image src=\"c.png\">",
       {"c.png"}},
      {"a sheet that holds too much",
       "<link rel=stylesheet href=s.css><img src=a.png>",
       {"a"},
       "@import \"t.css\"",
       {"t.css"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each image is 1,500 bytes, 2,000 as base64: two fit under 4,500 bytes, and a sheet holding two does not.
    for (const char* name : {"a", "b", "c"}) site.Write("book/" + std::string(name) + ".png", std::string(1500, *name));
    site.Write("book/s.css", "@import \"t.css\";\n");
    site.Write("book/t.css", "p{background:url(b.png)}\nq{background:url(c.png)}\n");
    site.Write("book/page.html", std::string(c.page));
    const MergeReport report = Merge(4500);
    ASSERT_TRUE(report.written) << report.writeError;
    const std::string output = Output();
    std::vector<std::string> inPlace;
    for (const DataUri& uri : DataUris(output))
      if (uri.type == "image/png") inPlace.push_back(uri.bytes.substr(0, 1));
    EXPECT_EQ(inPlace, c.inPlace);
    EXPECT_NE(output.find(c.kept), std::string::npos) << output.substr(output.find("<BODY>"));
    std::vector<std::string> reported;
    for (const FileProblem& problem : report.resourcesNotEmbedded) {
      reported.push_back(fs::path(problem.path).filename().string());
      EXPECT_EQ(problem.reason, "the merged file holds 4500 bytes of embedded files, the limit");
    }
    EXPECT_EQ(reported, c.reported);
    EXPECT_EQ(report.localLinksKept, 1u);
  }
}

// A file that travels names no folder of the sender's: with embedding, links to local files it does not hold stay
// as the pages wrote them, and are counted; without, they load from the output folder as before.
TEST_F(EmbeddingLimitsTest, LinksToFilesOutsideTheMergedFileKeepThePagesText) {
  struct Case {
    std::string_view markup, embedded, resolved;
  };
  const Case cases[] = {
      {"<a href='../notes/other.html#s1'>other</a>", "<A href=../notes/other.html#s1>other</A>",
       "<A href=../notes/other.html#s1>other</A>"},
      {"<a href=./notes.txt>notes</a>", "<A href=./notes.txt>notes</A>", "<A href=../book/notes.txt>notes</A>"},
      {"<iframe src='frame.html?v=1'></iframe>", "<IFRAME src=\"frame.html?v=1\"></IFRAME>",
       "<IFRAME src=\"../book/frame.html?v=1\"></IFRAME>"},
      {"<object data=notes.txt></object>", "<OBJECT data=notes.txt></OBJECT>",
       "<OBJECT data=../book/notes.txt></OBJECT>"},
      {"<img src='../book/folder.png'>", "<IMG src=\"../book/folder.png\">", "<IMG src=../book/folder.png>"},
      {"<p style=\"background: url('folder.png#x')\">p</p>", "<P style=\"background: url('folder.png#x')\">p</P>",
       "<P style=\"background: url('../book/folder.png#x')\">p</P>"},
  };
  site.Write("notes/other.html", "<p>not merged");
  site.Write("book/notes.txt", "notes");
  site.Write("book/frame.html", "<p>a frame");
  fs::create_directories(site / "book/folder.png");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markup);
    site.Write("book/page.html", std::string(c.markup));
    MergeReport report = Merge();
    ASSERT_TRUE(report.written) << report.writeError;
    std::string body = Output().substr(Output().find("<BODY>"));
    EXPECT_NE(body.find(c.embedded), std::string::npos) << body;
    EXPECT_EQ(report.localLinksKept, 1u);
    EXPECT_TRUE(report.unresolvedLinks.empty());

    report = Merge(kMaxEmbeddedDataBytes, false);
    ASSERT_TRUE(report.written) << report.writeError;
    body = Output().substr(Output().find("<BODY>"));
    EXPECT_NE(body.find(c.resolved), std::string::npos) << body;
    EXPECT_EQ(report.localLinksKept, 0u);
  }
}

// A file that several style attributes show is stored once, in a custom property of the head that they name; one
// that a single attribute shows goes in where it stands, in the url() as written.
TEST_F(EmbeddingLimitsTest, StyleAttributesShowAFileThroughOneProperty) {
  struct Case {
    std::string_view name, page;
    std::size_t copies;  ///< of the image's data in the merged file
    std::vector<std::string_view> shown;
  };
  const Case cases[] = {
      {"three attributes",
       "<p style='background: url(a.png)'>1</p><p style='background:url( \"a.png?v=2\" ) no-repeat'>2</p>"
       "<p style=\"background: url('a.png#x')\">3</p>",
       1,
       {":root{--kr1:url(data:image/png;base64,", "<P style=\"background: var(--kr1)\">1</P>",
        "<P style=\"background:var(--kr1) no-repeat\">2</P>", "<P style=\"background: var(--kr1)\">3</P>"}},
      {"attributes and IMG elements",
       "<p style='background: url(a.png)'>1</p><img src=a.png><p style='background: url(a.png)'>2</p><img src=a.png>",
       1,
       {"\"]{content:var(--kr1)}", "<P style=\"background: var(--kr1)\">2</P>"}},
      {"one attribute",
       "<p style=\"background: url( 'a.png#x' )\">1</p><img src=a.png srcset='a.png 2x'>",
       3,
       {"<P style=\"background: url( 'data:image/png;base64,YWFh#x' )\">1</P>"}},
      {"views of an SVG image",
       "<p style='background: url(f.svg#v)'>1</p><p style='background: url(f.svg#v)'>2</p>"
       "<p style='background: url(f.svg#w)'>3</p><p style='background: url(f.svg#w)'>4</p>",
       2,
       {"#v)}", "#w)}", "<P style=\"background: var(--kr1)\">1</P>", "<P style=\"background: var(--kr2)\">4</P>"}},
  };
  site.Write("book/a.png", "aaa");
  site.Write("book/f.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    site.Write("book/page.html", std::string(c.page));
    const MergeReport report = Merge();
    ASSERT_TRUE(report.written) << report.writeError;
    const std::string output = Output();
    std::size_t copies = 0;
    for (const DataUri& uri : DataUris(output)) copies += uri.bytes == "aaa" || uri.type == "image/svg+xml";
    EXPECT_EQ(copies, c.copies);
    for (const std::string_view shown : c.shown)
      EXPECT_NE(output.find(shown), std::string::npos) << shown << "\n" << output;
    EXPECT_TRUE(report.resourcesNotEmbedded.empty());
  }
}

// Scripts go into the merged file as their text, which cannot end its block early; a script that waits (defer)
// keeps its src, as a data: URI; a disabled sheet stays a link whose data is put in. What lies outside the manual
// is not read and stays a link, as the page wrote it, and is reported.
TEST(ScriptEmbeddingTest, ScriptsGoInAsTheirTextAndThoseOutsideTheManualStayLinks) {
  TempDir site, elsewhere;
  const std::string secret = elsewhere.Write("secret.js", "var key = 'the key';");
  site.Write("a.html",
             "<html><head><script src=js/a.js></script><script src=js/w.js defer></script>"
             "<script src='" +
                 secret +
                 "'></script><link rel=stylesheet href=dark.css disabled></head>"
                 "<body><p>a</p></body></html>");
  site.Write("sub/b.html", "<head><script src=../js/a.js></script></head><p>b</p>");
  site.Write("js/a.js", "var s = \"</script><p>\"; var t = '</SCRIPT >';");
  site.Write("js/w.js", "w();");
  site.Write("dark.css", "body { color: white }\n");
  fs::create_directories(site / "out");
  MergeJob job;
  job.request.mode = MergeMode::MultiFile;
  job.request.inputFiles = {site / "a.html", site / "sub/b.html"};
  job.request.outputPath = site / "out/book.html";
  job.request.embedResources = true;
  const MergeReport report = RunMergeJob(job);
  ASSERT_TRUE(report.written) << report.writeError;
  const std::string output = ReadBytes(site / "out/book.html");
  const std::string head = output.substr(0, output.find("<BODY>"));
  EXPECT_EQ(Count(head, "<SCRIPT TYPE=\"\">\nvar s = \"<\\/script><p>\"; var t = '<\\/SCRIPT >';\n</SCRIPT>"), 1u)
      << head;
  EXPECT_EQ(Count(head, "<SCRIPT TYPE=\"\" SRC=\"data:text/javascript;base64,"), 1u) << head;
  EXPECT_EQ(Count(head, "<SCRIPT TYPE=\"\" SRC=\"" + secret + "\"></SCRIPT>"), 1u) << head;
  EXPECT_EQ(head.find("the key"), std::string::npos);
  EXPECT_EQ(Count(head, "<LINK REL=\"stylesheet\" HREF=\"data:text/css;base64,"), 1u) << head;
  std::vector<std::string> data;
  for (const DataUri& uri : DataUris(head)) data.push_back(uri.type + " " + uri.bytes);
  EXPECT_EQ(data, (std::vector<std::string>{"text/css body { color: white }\n", "text/javascript w();"}));
  ASSERT_EQ(report.resourcesNotEmbedded.size(), 1u);
  EXPECT_EQ(report.resourcesNotEmbedded[0].path, secret);
  EXPECT_EQ(report.resourcesNotEmbedded[0].reason, "outside the manual");

  // Read back, the head runs each script once, whole.
  html::ParseResult back = html::ParseHtmlText(output);
  ASSERT_TRUE(back.document);
  std::vector<std::string> texts;
  for (const html::ScriptElement& script : back.document->Scripts()) texts.push_back(script.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"\nvar s = \"<\\/script><p>\"; var t = '<\\/SCRIPT >';\n", "", ""}));
}

}  // namespace
}  // namespace kestrane
