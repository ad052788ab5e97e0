#include "cli/cli_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "cli/progress_bar.h"
#include "engine/version.h"
#include "tests/support/test_support.h"

namespace kestrane::cli {
namespace {

namespace fs = std::filesystem;
using kestrane::testing::ReadBytes;
using kestrane::testing::TempDir;

struct CliRun {
  int code;
  std::string out, err;
};

CliRun RunWith(const std::vector<std::string>& args, Terminal terminal = {}) {
  std::ostringstream out, err;
  int code = RunCli(args, out, err, terminal);
  return {code, out.str(), err.str()};
}

// Runs a block with the given folder as the current one.
class InFolder {
 public:
  explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

TEST(CliTest, UsageErrorsExitWithTwoAndHelp) {
  TempDir dir;
  const std::string page = dir.Write("a.html", "a");
  const std::vector<std::string> cases[] = {
      {},
      {page},                                         // no output
      {"-o", dir / "out.html"},                       // no pages
      {"-o", dir / "out.html", "--toc", page, page},  // both ways at once
      {"-o", dir / "out.html", "--css", "inline", page},
      {
          "-o",
          dir / "out.html",
          "--toc",
          "",
      },
      {"-o", dir / "out.html", "--frobnicate", page},
      {"-o", dir / "out.html", "--follow", "next", page},  // following starts from a contents page
      {"-o", dir / "out.html", "--toc", page, "--follow", "0"},
      {"-o", dir / "out.html", "--toc", page, "--follow", "-2"},
      {"-o", dir / "out.html", "--toc", page, "--follow", "2x"},
      {"-o", dir / "out.html", "--toc", page, "--follow", "99999999999999999999"},
      {"-o", dir / "out.html", "--toc", page, "--follow", ""},
      {"-o", dir / "out.html", "--toc", page, "--root", ""},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const CliRun run = RunWith(args);
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_EQ(run.err.rfind("kestrane-cli: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("Usage:"), std::string::npos);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(fs::exists(dir / "out.html"));
}

TEST(CliTest, VersionAndHelp) {
  EXPECT_EQ(RunWith({"--version"}).out, std::string("kestrane-cli ") + kVersion + "\n");
  const CliRun help = RunWith({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--toc"), std::string::npos);
}

TEST(CliTest, PathChecksComeFirst) {
  TempDir dir;
  const CliRun inputFolder = RunWith({"-o", dir / "out.html", dir / "gone/a.html"});
  EXPECT_EQ(inputFolder.code, kExitUsage);
  EXPECT_EQ(inputFolder.err, "Cannot find the specified Output dir : " + dir / "gone" + "\n");
  const CliRun outputFolder = RunWith({"--toc", dir / "toc.html", "-o", dir / "gone/out.html"});
  EXPECT_EQ(outputFolder.err, "Cannot find the specified Output dir : " + dir / "gone" + "\n");
}

TEST(CliTest, RelativePathsAreTakenFromTheCurrentFolder) {
  TempDir dir;
  dir.Write("pages/a.html", "<title>A</title><p>a");
  dir.Write("pages/b.html", "<p>b");
  fs::create_directory(dir / "out");
  CliRun run;
  {
    InFolder here(dir / "pages");
    run = RunWith({"-o", "../out/book.html", "--quiet", "a.html", "b.html"});
  }
  EXPECT_EQ(run.code, kExitWritten);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadBytes(dir / "out/book.html"),
            "<HTML>\n<HEAD>\n<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
            "<TITLE>A</TITLE>\n\n</HEAD>\n<BODY><P>a\n</P>\n<HR><P>b\n</P>\n<HR></BODY>\n</HTML>");
}

TEST(CliTest, PageBreaksStartEachPageButTheFirstOnANewPrintedPageAndResolveLinks) {
  TempDir dir;
  dir.Write("a.html", "<p>a <a href=b.html>b</a></p>");
  dir.Write("b.html", "<p>b</p>");
  const CliRun run = RunWith({"-o", dir / "book.html", "--page-breaks", dir / "a.html", dir / "b.html"});
  EXPECT_EQ(run.code, kExitWritten) << run.err;
  EXPECT_NE(run.out.find("\nLinks: 1 jump inside the file"), std::string::npos) << run.out;
  const std::string merged = ReadBytes(dir / "book.html");
  EXPECT_NE(merged.find("<BODY><A id=\"a\"></A><P>a <A href=#b>b</A></P>\n\n<HR>\n"
                        "<DIV class=\"kestrane-page\" id=\"b\"></DIV><P>b</P>"),
            std::string::npos)
      << merged;
  EXPECT_NE(merged.find("@media print"), std::string::npos);
  // Without the flag the same pages merge as they always did.
  ASSERT_EQ(RunWith({"-o", dir / "plain.html", dir / "a.html", dir / "b.html"}).code, kExitWritten);
  EXPECT_EQ(ReadBytes(dir / "plain.html").find("kestrane-page"), std::string::npos);
  EXPECT_NE(RunWith({"--help"}).out.find("--page-breaks"), std::string::npos);
}

TEST(CliTest, SummaryWarningsAndFailure) {
  TempDir dir;
  dir.Write("a.html", "<p>a");
  const CliRun run = RunWith({"-o", dir / "book.html", dir / "a.html", dir / "missing.html"});
  EXPECT_EQ(run.code, kExitWritten);
  const std::string size = std::to_string(fs::file_size(dir / "book.html"));
  EXPECT_EQ(run.out.rfind("Wrote " + dir / "book.html" + " (" + size + " bytes, 2 pages) in ", 0), 0u) << run.out;
  EXPECT_EQ(run.err, "kestrane-cli: warning: 1 file was not merged as it is on disk:\n  " + dir / "missing.html" +
                         ": cannot be read (No such file or directory)\n");

  ASSERT_EQ(::chmod((dir / "book.html").c_str(), 0444), 0);
  const CliRun failed = RunWith({"-o", dir / "book.html", dir / "a.html"});
  EXPECT_EQ(failed.code, kExitNotWritten);
  EXPECT_EQ(failed.err,
            "kestrane-cli: the merged file could not be written: " + dir / "book.html" + " (the file is read-only)\n");
}

// --css external: the merged file stands without its CSS file, but the run failed; files of the user's where the
// CSS file would go send the sheets inline, which the run only warns about.
TEST(CliTest, ACssFileNotWrittenFailsTheRunAndFilesInItsWayAreKept) {
  TempDir dir;
  dir.Write("a.html", "<link rel=stylesheet href=site.css><p>a");
  dir.Write("site.css", "p{}");
  fs::create_directories(dir / "out/book.css");  // a folder stands where the CSS file would go
  const std::vector<std::string> args = {"-o", dir / "out/book.html", "--css", "external", dir / "a.html"};
  const CliRun failed = RunWith(args);
  EXPECT_EQ(failed.code, kExitNotWritten);
  EXPECT_EQ(failed.out.rfind("Wrote " + dir / "out/book.html", 0), 0u) << failed.out;
  EXPECT_EQ(failed.err, "kestrane-cli: the merged file was written, but its CSS file could not be written: " +
                            dir / "out/book.css" + " (Is a directory)\n");
  EXPECT_NE(ReadBytes(dir / "out/book.html").find("href=\"book.css\""), std::string::npos);

  fs::remove(dir / "out/book.css");
  dir.Write("out/book.css", "the user's own");
  const CliRun kept = RunWith(args);
  EXPECT_EQ(kept.code, kExitWritten);
  EXPECT_EQ(kept.err,
            "kestrane-cli: warning: the style sheets went into the merged file: files that Kestrane did not write "
            "stand where its CSS file would go, and were kept:\n  " +
                dir / "out/book.css" + "\n");
  EXPECT_EQ(ReadBytes(dir / "out/book.css"), "the user's own");
  EXPECT_NE(ReadBytes(dir / "out/book.html").find("<STYLE ID=\"\" TYPE=\"\">\n<!--\np{}\n"), std::string::npos);
}

// One line a file with its reason, ten at most unless --verbose asks for all.
TEST(CliTest, WarningsNameEachFileOnItsOwnLine) {
  TempDir dir;
  std::string toc;
  for (int i = 0; i < 12; ++i) toc += "<a href=p" + std::to_string(i) + ".png>" + std::to_string(i) + "</a>";
  dir.Write("toc.html", toc + "<a href=gone.html>gone</a>");
  const CliRun run = RunWith({"-o", dir / "book.html", "--toc", dir / "toc.html"});
  EXPECT_EQ(run.code, kExitWritten);
  std::string expected = "kestrane-cli: warning: 13 files were not merged as they are on disk:\n";
  for (int i = 0; i < 10; ++i)
    expected += "  " + dir / ("p" + std::to_string(i) + ".png") + ": not an HTML page, not read\n";
  EXPECT_EQ(run.err, expected + "  and 3 more (--verbose lists them all)\n");

  const CliRun verbose = RunWith({"-o", dir / "book.html", "--verbose", "--toc", dir / "toc.html"});
  EXPECT_NE(verbose.err.find("p11.png: not an HTML page, not read\n  " + dir / "gone.html" +
                             ": cannot be read (No such file or directory)\n"),
            std::string::npos)
      << verbose.err;
  EXPECT_EQ(verbose.err.find("more"), std::string::npos);
}

// --embed: a summary line of what went in, and the files that stay links like the files not merged.
TEST(CliTest, EmbedSaysWhatWentInAndListsTheFilesThatStayLinks) {
  TempDir dir;
  std::string page;
  for (int i = 0; i < 12; ++i) page += "<img src=gone" + std::to_string(i) + ".png>";
  dir.Write("toc.html", "<link rel=stylesheet href=site.css><a href=a.html>a</a>");
  dir.Write("site.css", "p { color: red }\n");
  dir.Write("a.html", page + "<img src=k.png><img src=k.png>");
  dir.Write("k.png", "png");
  fs::create_directory(dir / "out");
  const CliRun run = RunWith({"-o", dir / "out/book.html", "--toc", dir / "toc.html", "--css", "external", "--embed"});
  EXPECT_EQ(run.code, kExitWritten);
  EXPECT_NE(run.out.find("\nEmbedded: 1 file (3 bytes), 12 left as links\n"), std::string::npos) << run.out;
  std::string expected = "kestrane-cli: warning: 12 files could not be put into the merged file and stay links:\n";
  for (int i = 0; i < 10; ++i)
    expected += "  " + dir / ("gone" + std::to_string(i) + ".png") + " (No such file or directory)\n";
  EXPECT_EQ(run.err, expected +
                         "  and 2 more (--verbose lists them all)\n"
                         "kestrane-cli: warning: 12 links name local files the merged file does not hold; they stay "
                         "as the pages wrote them\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1);  // no CSS file
  EXPECT_NE(ReadBytes(dir / "out/book.html").find("p { color: red }"), std::string::npos);

  const CliRun verbose = RunWith({"-o", dir / "out/book.html", "--toc", dir / "toc.html", "--embed", "-v"});
  EXPECT_NE(verbose.err.find("gone11.png (No such file or directory)\n"), std::string::npos) << verbose.err;
  EXPECT_EQ(verbose.err.find("more"), std::string::npos);
  EXPECT_NE(RunWith({"--help"}).out.find("no CSS file"), std::string::npos);
}

// The merged file may not replace anything the merge reads, however the path is written.
TEST(CliTest, AnOutputThatIsAnInputIsRefused) {
  TempDir dir;
  const std::string toc = dir.Write("index.html", "<link rel=stylesheet href=style.css><a href=a.html>a</a>");
  const std::string page = dir.Write("a.html", "<p>a");
  dir.Write("style.css", "p{}");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"-o", toc, "--toc", toc}, "The Output File would replace the input file : " + toc + "\n"},
      {{"-o", dir / "./a.html", page}, "The Output File would replace the input file : " + page + "\n"},
      {{"-o", page, "--toc", toc},
       "kestrane-cli: the merged file would replace a file the merge reads, so nothing was written: " + page + "\n"},
      {{"-o", dir / "style.css", "--toc", toc},
       "kestrane-cli: the merged file would replace a file the merge reads, so nothing was written: " +
           dir / "style.css" + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const CliRun run = RunWith(c.args);
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_EQ(run.err, c.message);
  }
  EXPECT_EQ(ReadBytes(toc), "<link rel=stylesheet href=style.css><a href=a.html>a</a>");
  EXPECT_EQ(ReadBytes(page), "<p>a");
  EXPECT_EQ(ReadBytes(dir / "style.css"), "p{}");
}

TEST(CliTest, ProgressBarOnlyOnATerminal) {
  TempDir dir;
  dir.Write("chapter-one.html", "<p>a");
  dir.Write("chapter-two.html", "<p>b");
  const std::vector<std::string> args = {"-o", dir / "book.html", dir / "chapter-one.html", dir / "chapter-two.html"};
  const CliRun drawn = RunWith(args, Terminal{true, 80});
  EXPECT_EQ(drawn.err, "\r" + ProgressBar::Line(2, 0, "chapter-one.html", 80) + "\x1b[K" + "\r" +
                           ProgressBar::Line(2, 1, "chapter-two.html", 80) + "\x1b[K" + "\r\x1b[K");
  std::vector<std::string> quiet = args;
  quiet.push_back("--quiet");
  EXPECT_EQ(RunWith(quiet, Terminal{true, 80}).err, "");
  EXPECT_EQ(RunWith(args, Terminal{false, 80}).err, "");

  // Following counts the pages found before the steps begin.
  dir.Write("toc.html", "<head><link rel=next href=chapter-one.html></head><a href=chapter-two.html>2</a>");
  const CliRun following =
      RunWith({"-o", dir / "book.html", "--toc", dir / "toc.html", "--follow", "next"}, Terminal{true, 80});
  EXPECT_EQ(following.err, "\rfinding pages: 1 page\x1b[K\rfinding pages: 2 pages\x1b[K\r" +
                               ProgressBar::Line(3, 0, "toc.html", 80) + "\x1b[K\r" +
                               ProgressBar::Line(3, 1, "chapter-one.html", 80) + "\x1b[K\r" +
                               ProgressBar::Line(3, 2, "chapter-two.html", 80) + "\x1b[K\r\x1b[K");
}

TEST(CliTest, FollowingThatStopsAtThePageLimitWarnsAndStillWrites) {
  TempDir dir;
  dir.Write("toc.html", "<head><link rel=next href=a.html></head>");
  dir.Write("a.html", "<head><link rel=next href=b.html></head><p>a");
  dir.Write("b.html", "<head><link rel=next href=c.html></head><p>b");
  dir.Write("c.html", "<p>c");
  const std::vector<std::string> args = {"-o", dir / "book.html", "--toc", dir / "toc.html", "--follow", "next"};
  std::ostringstream out, err;
  MergeTuning tuning;
  tuning.maxFollowedPages = 2;
  ASSERT_EQ(RunCli(args, out, err, {}, tuning), kExitWritten) << err.str();
  EXPECT_EQ(err.str(),
            "kestrane-cli: warning: following stopped at the limit of 2 pages; pages past it were not "
            "looked for\n");
  EXPECT_NE(out.str().find(" bytes, 2 pages)"), std::string::npos) << out.str();
  // Under the limit, nothing to say.
  const CliRun all = RunWith(args);
  EXPECT_EQ(all.code, kExitWritten);
  EXPECT_EQ(all.err, "");
  EXPECT_NE(all.out.find(" bytes, 4 pages)"), std::string::npos) << all.out;
}

TEST(CliTest, HostileInputsAreReportedAndTheMergeGoesOn) {
  TempDir dir;
  std::string binary;
  std::uint32_t state = 12345;
  for (int i = 0; i < 1 << 20; ++i) binary.push_back(static_cast<char>((state = state * 1103515245 + 12345) >> 24));
  dir.Write("binary.html", binary);
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<div>";
  dir.Write("deep.html", deep);
  dir.Write("bad-utf8.html", "<p>\xC3\x28 \xED\xA0\x80 \xF8\x88\x80\x80\x80");
  fs::create_directory(dir / "folder.html");
  const CliRun run = RunWith(
      {"-o", dir / "book.html", dir / "binary.html", dir / "folder.html", dir / "deep.html", dir / "bad-utf8.html"});
  EXPECT_EQ(run.code, kExitWritten);
  EXPECT_EQ(run.err, "kestrane-cli: warning: 2 files were not merged as they are on disk:\n  " + dir / "folder.html" +
                         ": cannot be read (Is a directory)\n  " + dir / "deep.html" +
                         ": cannot be parsed (too deep to parse)\n");
  const std::string merged = ReadBytes(dir / "book.html");
  // The page is Windows-1252; its bytes come back, the no-break space as the serializer writes it.
  EXPECT_NE(merged.find("<P>\xC3( \xED&nbsp;\x80 \xF8\x88\x80\x80\x80\n</P>"), std::string::npos);
}

// A page that lies outside the manual is named, and --root takes a wider folder in on purpose.
TEST(CliTest, FilesOutsideTheManualAreNamedAndARootWidensIt) {
  TempDir dir;
  dir.Write("manual/en/index.html", "<a href=ch1.html>1</a> <a href=../shared/glossary.html>Glossary</a>");
  dir.Write("manual/en/ch1.html", "<p>one</p>");
  dir.Write("manual/shared/glossary.html", "<p>glossary</p>");
  const std::string out = dir / "book.html";
  CliRun run = RunWith({"-o", out, "--resolve-links", "--toc", dir / "manual/en/index.html"});
  EXPECT_EQ(run.code, kExitWritten);
  EXPECT_EQ(run.err, "kestrane-cli: warning: 1 file was not merged as it is on disk:\n  " +
                         dir / "manual/shared/glossary.html" + ": outside the manual, not read\n");
  EXPECT_EQ(ReadBytes(out).find("glossary</P>"), std::string::npos);

  for (const std::string& root : {dir / "none", dir / "manual/en/ch1.html"}) {
    run = RunWith({"-o", out, "--root", root, "--toc", dir / "manual/en/index.html"});
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_EQ(run.err, "Cannot find the specified Manual's folder : " + root + "\n");
  }
  run = RunWith({"-o", out, "--resolve-links", "--root", dir / "manual/", "--toc", dir / "manual/en/index.html"});
  EXPECT_EQ(run.code, kExitWritten);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(ReadBytes(out).find("glossary</P>"), std::string::npos);
}

// A sheet or contents page past the size limit is named with its size and the limit; the contents page's ends the
// run. Both are sparse: nothing of them is read.
TEST(CliTest, FilesPastTheSizeLimitAreNamedWithTheirSize) {
  TempDir dir;
  for (const char* name : {"big.css", "big-toc.html"}) {
    { std::ofstream create(dir / name); }
    fs::resize_file(dir / name, 6ull << 30);
  }
  const std::string page = dir.Write("a.html", "<link rel=stylesheet href=big.css><p>a");
  CliRun run = RunWith({"-q", "-o", dir / "book.html", page});
  EXPECT_EQ(run.code, kExitWritten);
  EXPECT_EQ(run.err, "kestrane-cli: warning: 1 file was not merged as it is on disk:\n  " + dir / "big.css" +
                         ": too large, not read (6 GB, more than the 64 MB a file may have)\n");
  run = RunWith({"-q", "-o", dir / "toc-book.html", "--toc", dir / "big-toc.html"});
  EXPECT_EQ(run.code, kExitNotWritten);
  EXPECT_NE(run.err.find(dir / "big-toc.html" + ": too large, not read (6 GB, more than the 64 MB a file may have)"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(dir / "toc-book.html"));
}

TEST(ProgressBarTest, Lines) {
  EXPECT_EQ(ProgressBar::Line(4, 0, "a.html", 80), "[........................] 1/4 a.html");
  EXPECT_EQ(ProgressBar::Line(4, 2, "", 80), "[############............] 3/4");
  EXPECT_EQ(ProgressBar::Line(4, 3, std::string(100, 'x'), 40).size(), 39u);
}

// Whole merges against the folders in tests/data: each holds `args` (one argument a line, $OUT standing for a
// fresh output folder, paths relative to the case folder), the input pages, and the expected output files named
// expected.<name> for each file written to $OUT. A mismatch writes actual.<name> beside the expected file. In the
// expected files "$DATA/" stands for tests/data as addressed from $OUT, which depends on where both are.
TEST(CliGoldenTest, WholeMerges) {
  const fs::path data = fs::path(KESTRANE_SOURCE_DIR) / "tests/data";
  std::vector<fs::path> cases;
  for (const auto& entry : fs::directory_iterator(data))
    if (fs::exists(entry.path() / "args")) cases.push_back(entry.path());
  std::sort(cases.begin(), cases.end());
  ASSERT_FALSE(cases.empty());

  for (const fs::path& folder : cases) {
    SCOPED_TRACE(folder.filename().string());
    TempDir out;
    std::vector<std::string> args;
    std::ifstream argsFile(folder / "args");
    for (std::string line; std::getline(argsFile, line);) {
      if (line.empty()) continue;
      if (std::size_t at = line.find("$OUT"); at != std::string::npos) line.replace(at, 4, out.path());
      args.push_back(line);
    }
    CliRun run;
    {
      InFolder here(folder);
      run = RunWith(args);
    }
    EXPECT_EQ(run.code, kExitWritten) << run.err;

    std::vector<std::string> expectedNames;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("expected.", 0) == 0) expectedNames.push_back(name.substr(9));
    }
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(out.List(), expectedNames);
    const std::string dataFromOut = fs::canonical(data).lexically_relative(out.path()).generic_string() + "/";
    for (const std::string& name : out.List()) {
      const std::string expected = ReadBytes((folder / ("expected." + name)).string());
      std::string actual = ReadBytes(out / name);
      for (std::size_t at = 0; (at = actual.find(dataFromOut, at)) != std::string::npos; at += 6)
        actual.replace(at, dataFromOut.size(), "$DATA/");
      EXPECT_EQ(actual, expected) << name;
      if (actual != expected) std::ofstream(folder / ("actual." + name), std::ios::binary) << actual;
    }
  }
}

}  // namespace
}  // namespace kestrane::cli
