#include "engine/job/manual_scope.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/job/merge_job.h"
#include "engine/run/merge_worker.h"
#include "tests/support/test_support.h"

namespace kestrane {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempDir;
using Use = ManualScope::Use;

constexpr std::string_view kSecret = "SECRET-7f3a9c";

// A user's home with a manual in it, and private files beside the manual that its pages and links point at.
class HostileManualTest : public ::testing::Test {
 protected:
  TempDir home;
  std::string manual = home / "docs/manual";

  void SetUp() override {
    home.Write("private/bank.html", "<html><body><p>" + std::string(kSecret) + " bank</p></body></html>");
    home.Write("private/id_rsa", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(kSecret));
    home.Write("private/s.css", "p { content: \"" + std::string(kSecret) + "\" }\n");
    home.Write("docs/manual/img/logo.png", std::string("\x89PNG\r\n\x1a\n", 8) + "logo");
    fs::create_symlink("../../private/id_rsa", manual + "/key.png");
    fs::create_symlink("logo.png", manual + "/img/alias.png");
    fs::create_symlink("/proc/self/environ", manual + "/env.png");
    fs::create_symlink("../../private", manual + "/sub");
    fs::create_symlink("../../private/bank.html", manual + "/bank.html");
    home.Write("docs/manual/index.html",
               "<html><head><title>Manual</title><link rel=stylesheet href=../../private/s.css>"
               "<link rel=stylesheet href=sub/s.css><link rel=next href=ch1.html></head><body>"
               "<a href=ch1.html>One</a> <a href=../../private/bank.html>Bank</a> <a href=bank.html>Linked</a> "
               "<a href=sub/bank.html>Sub</a></body></html>");
    home.Write("docs/manual/ch1.html",
               "<html><head><link rel=next href=../../private/bank.html></head><body><h1>One</h1>"
               "<img src=img/logo.png><img src=img/alias.png><img src=key.png><img src=env.png>"
               "<img src=../../private/id_rsa><img src=/etc/passwd><img src=/proc/self/environ>"
               "<p style=\"background: url(key.png)\">styled</p><a href=sub/bank.html>more</a></body></html>");
    fs::create_directories(home / "out");
  }

  MergeJob Job() const {
    MergeJob job;
    job.request.mode = MergeMode::TableOfContents;
    job.request.contentsPath = manual + "/index.html";
    job.request.outputPath = home / "out/book.html";
    job.tuning.loaderThreads = 2;
    return job;
  }
};

std::vector<std::string> OutsidePaths(const MergeReport& report) {
  std::vector<std::string> paths;
  for (const FileProblem& problem : report.problems)
    if (problem.kind == FileProblem::Kind::OutsideManual) paths.push_back(problem.path);
  for (const FileProblem& problem : report.resourcesNotEmbedded)
    if (problem.reason == kOutsideManual) paths.push_back(problem.path);
  return paths;
}

bool Holds(const std::vector<std::string>& paths, const std::string& path) {
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

TEST_F(HostileManualTest, ReadsOnlyWhereTheManualReallyLies) {
  const ManualScope scope({manual});
  struct Case {
    std::string path;
    Use use;
    bool expected;
  };
  const std::vector<Case> cases = {
      {manual + "/index.html", Use::Page, true},
      {manual + "/img/logo.png", Use::Resource, true},
      {manual + "/img/alias.png", Use::Resource, true},    // a link that stays inside
      {manual + "/img/missing.png", Use::Resource, true},  // its read fails with the system's reason
      {manual + "/key.png", Use::Resource, false},         // a link out of the manual
      {manual + "/env.png", Use::Resource, false},
      {manual + "/sub/bank.html", Use::Page, false},  // through a linked folder
      {manual + "/sub/s.css", Use::StyleSheet, false},
      {manual + "/bank.html", Use::Page, false},
      {home / "private/bank.html", Use::Page, false},
      {home / "private/missing.html", Use::Page, false},
      {"/etc/passwd", Use::Resource, false},
      {"/proc/self/environ", Use::Resource, false},
      {"/proc/self/cwd/x.png", Use::Resource, false},
      {"/dev/zero", Use::Resource, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(scope.MayRead(c.path, c.use), c.expected);
  }
  // A folder named as the manual's through a link is the folder it leads to.
  fs::create_symlink(manual, home / "alias");
  const ManualScope linked({home / "alias"});
  EXPECT_TRUE(linked.MayRead(manual + "/img/logo.png", Use::Resource));
  EXPECT_FALSE(linked.MayRead(home / "alias/key.png", Use::Resource));
}

// Debian's documentation packages link shared scripts, images and fonts out of their manuals into /usr/share.
TEST(ManualScopeTest, PublicFilesOfTheSystemArePagesResourcesOnly) {
  // Any PNG image the system's packages installed.
  std::string image;
  for (const char* folder : {"/usr/share/icons", "/usr/share/pixmaps", "/usr/share/doc"}) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
      if (it->is_regular_file(error) && !it->is_symlink(error) && it->path().extension() == ".png") {
        image = it->path().string();
        break;
      }
    if (!image.empty()) break;
  }
  const ManualScope scope({"/nowhere/manual"});
  if (!image.empty()) {
    EXPECT_TRUE(scope.MayRead(image, Use::Resource)) << image;
    EXPECT_FALSE(scope.MayRead(image, Use::Page)) << image;
    EXPECT_FALSE(scope.MayRead(image, Use::StyleSheet)) << image;
  }
  // Text that is no image, font, sheet or script stays out, though the system installed it for all to read.
  for (const char* text : {"/usr/share/common-licenses/GPL-3", "/usr/share/dict/words", "/usr/lib/os-release"})
    if (fs::is_regular_file(text)) {
      EXPECT_FALSE(scope.MayRead(text, Use::Resource)) << text;
    }
  // A file a user owns is no public file, wherever it stands.
  TempDir mine;
  const std::string own = mine.Write("own.png", std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_FALSE(IsPublicSystemFile(own, Use::Resource));
  EXPECT_FALSE(scope.MayRead("/etc/ssl/certs/ca-certificates.crt", Use::Resource));
}

TEST(ManualScopeTest, ImagesAndFontsAreToldByTheirFirstBytes) {
  struct Case {
    std::string_view head;
    bool expected;
  };
  const std::vector<Case> cases = {
      {std::string_view("\x89PNG\r\n\x1a\n....", 12), true},
      {"GIF89a....", true},
      {"\xFF\xD8\xFF\xE0", true},
      {std::string_view("RIFF\x10\0\0\0WEBPVP8 ", 16), true},
      {std::string_view("\0\0\0\x1c"
                        "ftypavif",
                        12),
       true},
      {"wOF2....", true},
      {"OTTO....", true},
      {std::string_view("\0\1\0\0\0\x0f", 6), true},
      {"<?xml version='1.0'?>\n<svg xmlns='http://www.w3.org/2000/svg'/>", true},
      {"\xEF\xBB\xBF  <svg/>", true},
      {"-----BEGIN OPENSSH PRIVATE KEY-----", false},
      {"root:x:0:0:root:/root:/bin/bash", false},
      {"<html><body>", false},
      {"PNG but not one", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.head));
    EXPECT_EQ(HasImageOrFontSignature(c.head), c.expected);
  }
}

TEST(ManualScopeTest, TheManualsFoldersComeFromTheRequest) {
  MergeRequest toc;
  toc.mode = MergeMode::TableOfContents;
  toc.contentsPath = "/srv/manual/en/./index.html";
  EXPECT_EQ(ManualFolders(toc), std::vector<std::string>{"/srv/manual/en"});
  toc.rootFolder = "/srv/manual/";
  EXPECT_EQ(ManualFolders(toc), (std::vector<std::string>{"/srv/manual/en", "/srv/manual"}));

  MergeRequest files;
  files.inputFiles = {"/a/one.html", "/b/two.html", "/a/three.html"};
  EXPECT_EQ(ManualFolders(files), (std::vector<std::string>{"/a", "/b"}));
}

// Every mode: no byte of the private files reaches the merged file, and each file that was not read is named.
TEST_F(HostileManualTest, NoModeTakesAPrivateFileAlong) {
  struct Case {
    std::string name;
    bool files;
    bool resolve;
    FollowOption follow;
    bool embed;
    CssMode css;
  };
  constexpr FollowOption kNone{FollowMode::None, 1};
  const std::vector<Case> cases = {
      {"contents", false, false, kNone, false, CssMode::Internal},
      {"contents, external sheets", false, false, kNone, false, CssMode::External},
      {"contents, resolving", false, true, kNone, false, CssMode::Internal},
      {"following next", false, true, {FollowMode::Next, 1}, false, CssMode::Internal},
      {"following 2 levels", false, true, {FollowMode::Depth, 2}, false, CssMode::External},
      {"embedding", false, true, kNone, true, CssMode::Internal},
      {"embedding, following next", false, true, {FollowMode::Next, 1}, true, CssMode::Internal},
      {"files", true, false, kNone, false, CssMode::External},
      {"files, resolving", true, true, kNone, false, CssMode::Internal},
      {"files, embedding", true, true, kNone, true, CssMode::Internal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MergeJob job = Job();
    if (c.files) {
      job.request.mode = MergeMode::MultiFile;
      job.request.inputFiles = {manual + "/index.html", manual + "/ch1.html"};
    }
    job.request.resolveLinks = c.resolve;
    job.request.follow = c.follow;
    job.request.embedResources = c.embed;
    job.request.cssMode = c.css;
    const MergeReport report = RunMergeJob(job);
    ASSERT_TRUE(report.written) << report.writeError;
    for (const char* name : {"book.html", "book.css", "s.css"}) {
      const std::string written = ReadBytes(home / ("out/" + std::string(name)));
      EXPECT_EQ(written.find(kSecret), std::string::npos) << name;
    }
    const std::vector<std::string> outside = OutsidePaths(report);
    EXPECT_TRUE(Holds(outside, home / "docs/manual/../../private/s.css") || Holds(outside, home / "private/s.css"))
        << ::testing::PrintToString(outside);
    if (!c.files) {
      EXPECT_TRUE(Holds(outside, home / "private/bank.html") || Holds(outside, manual + "/../../private/bank.html"))
          << ::testing::PrintToString(outside);
    }
    if (c.embed) {
      EXPECT_TRUE(Holds(outside, manual + "/key.png")) << ::testing::PrintToString(outside);
      EXPECT_TRUE(Holds(outside, "/etc/passwd")) << ::testing::PrintToString(outside);
      EXPECT_NE(ReadBytes(home / "out/book.html").find("data:image/png;base64,"), std::string::npos);
    }
  }
}

// A file: URL is the local file it names, wherever links are read, and under the same rule of what may be read.
TEST_F(HostileManualTest, AFileUrlIsTheFileItNames) {
  home.Write("docs/manual/s.css", "h1 { color: #0a0b0c }\n");
  home.Write("docs/manual/u.html", "<html><head><title>U</title><link rel=stylesheet href=\"file://" + manual +
                                       "/s.css\"><link rel=stylesheet href=\"file:///" + home.path().substr(1) +
                                       "/private/s.css\"><link rel=next href=\"file:ch1.html\"></head><body><h1>U</h1>"
                                       "<img src=\"file://localhost" +
                                       manual + "/img/logo.png\"></body></html>");
  struct Case {
    std::string name;
    bool files, resolve;
    FollowOption follow;
    bool embed;
  };
  const std::vector<Case> cases = {
      {"contents", false, false, {FollowMode::None, 1}, false},
      {"following next", false, true, {FollowMode::Next, 1}, false},
      {"embedding", false, true, {FollowMode::None, 1}, true},
      {"files", true, false, {FollowMode::None, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MergeJob job = Job();
    job.request.contentsPath = manual + "/u.html";
    if (c.files) {
      job.request.mode = MergeMode::MultiFile;
      job.request.inputFiles = {manual + "/u.html"};
    }
    job.request.resolveLinks = c.resolve;
    job.request.follow = c.follow;
    job.request.embedResources = c.embed;
    const MergeReport report = RunMergeJob(job);
    ASSERT_TRUE(report.written) << report.writeError;
    const std::string output = ReadBytes(home / "out/book.html");
    EXPECT_NE(output.find("#0a0b0c"), std::string::npos) << output;
    EXPECT_EQ(output.find(kSecret), std::string::npos);
    EXPECT_TRUE(Holds(OutsidePaths(report), home / "private/s.css")) << ::testing::PrintToString(OutsidePaths(report));
    if (c.follow.mode == FollowMode::Next) {
      EXPECT_NE(output.find("<H1>One</H1>"), std::string::npos) << output;
    }
    if (c.embed) {
      EXPECT_NE(output.find("data:image/png;base64,"), std::string::npos) << output;
    }
  }
}

// The default contents merge keeps the outside page's anchor, with nothing behind it; the resolving merge keeps the
// link a link.
TEST_F(HostileManualTest, AnOutsidePageKeepsItsPlaceAsALink) {
  MergeJob job = Job();
  ASSERT_TRUE(RunMergeJob(job).written);
  std::string output = ReadBytes(home / "out/book.html");
  EXPECT_NE(output.find("<a name=\"bank.html\"></a>\n<HR>"), std::string::npos) << output;
  EXPECT_NE(output.find("<a name=\"sub/bank.html\"></a>\n<HR>"), std::string::npos) << output;
  EXPECT_EQ(output.find(kSecret), std::string::npos);

  job.request.resolveLinks = true;
  ASSERT_TRUE(RunMergeJob(job).written);
  output = ReadBytes(home / "out/book.html");
  EXPECT_NE(output.find("<A href=../private/bank.html>Bank</A>"), std::string::npos) << output;
}

// A contents page in a subfolder of its manual names the manual's folder on purpose.
TEST_F(HostileManualTest, ARootFolderNamedOnPurposeWidensTheManual) {
  MergeJob job = Job();
  job.request.rootFolder = home.path();
  job.request.resolveLinks = true;
  job.request.embedResources = true;
  const MergeReport report = RunMergeJob(job);
  ASSERT_TRUE(report.written) << report.writeError;
  const std::string output = ReadBytes(home / "out/book.html");
  EXPECT_NE(output.find(std::string(kSecret) + " bank"), std::string::npos);
  // The system's own views stay out whatever folder is named.
  const std::vector<std::string> outside = OutsidePaths(report);
  EXPECT_TRUE(Holds(outside, "/etc/passwd")) << ::testing::PrintToString(outside);
  EXPECT_TRUE(Holds(outside, "/proc/self/environ")) << ::testing::PrintToString(outside);
}

}  // namespace
}  // namespace kestrane
