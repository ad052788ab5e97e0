/*
 * Runs the command line inside the test process through RunCli, with string streams in place of
 * the real ones, and checks the exit status, the messages and the files written. RunWith makes a
 * run and passes it to SplitSummary, which parts the summary lines from the rest of standard error
 * so that tests can compare the warnings whole. The tests that merge write into a TempDir, and
 * InFolder changes the current folder where relative paths matter. Tables for JsonString,
 * GlobMatch and ProgressBar::Line come after them, and last a test that runs whole merges kept as
 * folders on disk.
 */
#include "cli/cli_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "cli/glob_match.h"
#include "cli/json_report.h"
#include "cli/progress_bar.h"
#include "engine/version.h"
#include "tests/support/test_support.h"

namespace kestrane::cli {
namespace {

namespace fs = std::filesystem;
using kestrane::testing::ReadBytes;
using kestrane::testing::TempDir;

// What one run gave back. RunWith fills the members by position, so their order here has to match
// its initializer. `err` stays whole beside its two parts, for checks on lines next to each other
// and for the message of a failed check.
struct CliRun {
  int code;
  std::string out, err;
  std::string summary;   ///< the lines of `err` that say what was written: Wrote, Links, Embedded
  std::string warnings;  ///< `err` without them
};

// Splits the summary lines, whose times vary, from the rest of standard error.
void SplitSummary(CliRun& run) {
  // Matches from one of the three openings to the end of that line. Other lines, such as "Chrome:
  // 6 blocks removed from the pages", do not match and stay in `warnings`. Being static, the
  // expression is compiled once for all runs.
  static const std::regex summaryLine("(Wrote |Links: |Embedded: )[^\n]*\n");
  run.warnings.clear();
  run.summary.clear();
  // `from` is the end of the last summary line found. For "w1\nWrote x\nw2\n" the loop moves
  // "w1\n" to the warnings and "Wrote x\n" to the summary, and leaves `from` at the start of
  // "w2\n".
  std::size_t from = 0;
  for (auto it = std::sregex_iterator(run.err.begin(), run.err.end(), summaryLine); it != std::sregex_iterator();
       ++it) {
    run.warnings.append(run.err, from, static_cast<std::size_t>(it->position()) - from);
    run.summary += it->str();
    from = static_cast<std::size_t>(it->position() + it->length());
  }
  // The text after the last summary line, or all of `err` when there was none. When `from` is the
  // length of `err`, this appends nothing.
  run.warnings.append(run.err, from);
}

// The defaults give a run with a value-initialized Terminal and the standard tuning; only the
// tests of the progress bar and of the page limit pass their own.
CliRun RunWith(const std::vector<std::string>& args, Terminal terminal = {}, const MergeTuning& tuning = {}) {
  std::ostringstream out, err;
  int code = RunCli(args, out, err, terminal, tuning);
  // The last two members start empty and are set by SplitSummary, which reads only `err`.
  CliRun run{code, out.str(), err.str(), "", ""};
  SplitSummary(run);
  return run;
}

// Runs a block with the given folder as the current one.
class InFolder {
 public:
  // The old folder is saved in the initializer, before the body leaves it. The current folder
  // belongs to the whole process, so relative paths anywhere in it change meaning until the
  // destructor goes back, also when an ASSERT leaves the test early.
  explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(previous_); }

 private:
  // The folder to go back to. With nested objects, the inner one goes back first, to the folder
  // the outer one had set.
  fs::path previous_;
};

// Each of these command lines has to be refused before any work: usage exit status, a message with
// the program's name, the usage text on standard error, and nothing on standard output.
TEST(CliTest, UsageErrorsExitWithTwoAndHelp) {
  TempDir dir;
  const std::string page = dir.Write("a.html", "a");
  // The values for --follow cover zero, a negative number, digits followed by a letter, an empty
  // string, and twenty nines, which is more than 64 bits hold (about 1.8 * 10^19).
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
    // rfind with position 0 can only match at the very start, so a result of 0 means "begins
    // with". The same form is used for prefixes throughout these tests.
    EXPECT_EQ(run.err.rfind("kestrane-cli: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("Usage:"), std::string::npos);
    EXPECT_EQ(run.out, "");
  }
  // Checked once after the loop: if any of the refused runs had written its output, the file would
  // still be here.
  EXPECT_FALSE(fs::exists(dir / "out.html"));
}

// The version goes to standard output as a single line, and so does the help when it is asked for,
// unlike the usage text after an error, which goes to standard error.
TEST(CliTest, VersionAndHelp) {
  EXPECT_EQ(RunWith({"--version"}).out, std::string("kestrane-cli ") + kVersion + "\n");
  const CliRun help = RunWith({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--toc"), std::string::npos);
}

TEST(CliTest, PathChecksComeFirst) {
  TempDir dir;
  // The output folder exists here and the input's folder does not. The message is the same one a
  // missing output folder gets, so only the path in it tells the two apart.
  const CliRun inputFolder = RunWith({"-o", dir / "out.html", dir / "gone/a.html"});
  EXPECT_EQ(inputFolder.code, kExitUsage);
  // `/` binds tighter than `+`, so the path is joined first and then put between the strings. The
  // many expected messages below rely on this.
  EXPECT_EQ(inputFolder.warnings, "Cannot find the specified Output dir : " + dir / "gone" + "\n");
  // toc.html does not exist either, yet the whole message is about the output folder: the folders
  // are checked before the contents page is read.
  const CliRun outputFolder = RunWith({"--toc", dir / "toc.html", "-o", dir / "gone/out.html"});
  EXPECT_EQ(outputFolder.warnings, "Cannot find the specified Output dir : " + dir / "gone" + "\n");
}

TEST(CliTest, RelativePathsAreTakenFromTheCurrentFolder) {
  TempDir dir;
  dir.Write("pages/a.html", "<title>A</title><p>a");
  dir.Write("pages/b.html", "<p>b");
  // A missing output folder is refused, as the test above shows, so it has to be made before the
  // run.
  fs::create_directory(dir / "out");
  // Declared outside the block so that the result outlives InFolder, and the checks run after the
  // old folder is back.
  CliRun run;
  {
    InFolder here(dir / "pages");
    run = RunWith({"-o", "../out/book.html", "--quiet", "a.html", "b.html"});
  }
  EXPECT_EQ(run.code, kExitWritten);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.warnings, "");
  // The line break before each "</P>" is the one the reader puts after the last line of a page;
  // the paragraph, left open in the source, closes after it. The title comes from the first page,
  // and b.html has none.
  EXPECT_EQ(ReadBytes(dir / "out/book.html"),
            "<HTML>\n<HEAD>\n<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
            "<TITLE>A</TITLE>\n\n</HEAD>\n<BODY><P>a\n</P>\n<HR><P>b\n</P>\n<HR></BODY>\n</HTML>");
}

TEST(CliTest, PageBreaksStartEachPageButTheFirstOnANewPrintedPageAndResolveLinks) {
  TempDir dir;
  // The link is written without quotes and names the second page, so it can become a jump only
  // when both pages are in the merge.
  dir.Write("a.html", "<p>a <a href=b.html>b</a></p>");
  dir.Write("b.html", "<p>b</p>");
  const CliRun run = RunWith({"-o", dir / "book.html", "--page-breaks", dir / "a.html", dir / "b.html"});
  EXPECT_EQ(run.code, kExitWritten) << run.err;
  EXPECT_NE(run.summary.find("\nLinks: 1 jump inside the file"), std::string::npos) << run.err;
  const std::string merged = ReadBytes(dir / "book.html");
  // The first page gets a bare anchor, and only the second gets the DIV that the print rule acts
  // on, so printing does not begin with an empty sheet. The ids are the file names without
  // ".html", and the link to b.html becomes "#b".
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

TEST(CliTest, APageWhoseCharsetCannotBeDecodedIsTold) {
  TempDir dir;
  // The byte E9 alone is not valid UTF-8, so of the two fallbacks in the message Windows-1252 is
  // the one that applies, where E9 is a letter. The check on the merged file below wants that same
  // byte back.
  dir.Write("a.html", "<meta charset=x-no-such-charset><p>caf\xE9");
  const CliRun run = RunWith({"-o", dir / "book.html", dir / "a.html"});
  EXPECT_EQ(run.code, kExitWritten);
  EXPECT_EQ(run.warnings, "kestrane-cli: warning: 1 file was not merged as it is on disk:\n  " + dir / "a.html" +
                              ": its declared charset cannot be decoded, read as UTF-8 or else Windows-1252 "
                              "(x-no-such-charset)\n");
  EXPECT_NE(ReadBytes(dir / "book.html").find("<P>caf\xE9"), std::string::npos);  // no byte lost
}

TEST(CliTest, SummaryWarningsAndFailure) {
  TempDir dir;
  dir.Write("a.html", "<p>a");
  const CliRun run = RunWith({"-o", dir / "book.html", dir / "a.html", dir / "missing.html"});
  EXPECT_EQ(run.code, kExitWritten);
  // The size is taken from the file on disk, so the figure in the summary is held against what was
  // really written.
  const std::string size = std::to_string(fs::file_size(dir / "book.html"));
  // Only the start is compared, as far as " in ", because the time after it differs from run to
  // run. The count is of the pages asked for: 2, although one of them could not be read.
  EXPECT_EQ(run.summary.rfind("Wrote " + dir / "book.html" + " (" + size + " bytes, 2 pages) in ", 0), 0u) << run.err;
  EXPECT_EQ(run.out, "");  // standard output is left to the merged file
  EXPECT_EQ(run.warnings, "kestrane-cli: warning: 1 file was not merged as it is on disk:\n  " + dir / "missing.html" +
                              ": cannot be read (No such file or directory)\n");

  // The mode takes the write permission from everyone. Renaming a new file over the old one needs
  // rights on the folder only and would go through, so the refusal has to come from a check of the
  // file's own mode.
  ASSERT_EQ(::chmod((dir / "book.html").c_str(), 0444), 0);
  const CliRun failed = RunWith({"-o", dir / "book.html", dir / "a.html"});
  EXPECT_EQ(failed.code, kExitNotWritten);
  // The whole text is compared, so a run that fails to write must not add any other message to
  // this one.
  EXPECT_EQ(failed.warnings,
            "kestrane-cli: the merged file could not be written: " + dir / "book.html" + " (the file is read-only)\n");
}

// --css external: the merged file stands without its CSS file, but the run failed; files of the user's where the
// CSS file would go send the sheets inline, which the run only warns about.
TEST(CliTest, ACssFileNotWrittenFailsTheRunAndFilesInItsWayAreKept) {
  TempDir dir;
  dir.Write("a.html", "<link rel=stylesheet href=site.css><p>a");
  dir.Write("site.css", "p{}");
  fs::create_directories(dir / "out/book.css");  // a folder stands where the CSS file would go
  // Both runs below use the same arguments; only what stands at out/book.css differs between them.
  const std::vector<std::string> args = {"-o", dir / "out/book.html", "--css", "external", dir / "a.html"};
  const CliRun failed = RunWith(args);
  EXPECT_EQ(failed.code, kExitNotWritten);
  // The merged file is complete and announced as written even though the exit status says the run
  // failed.
  EXPECT_EQ(failed.summary.rfind("Wrote " + dir / "out/book.html", 0), 0u) << failed.err;
  EXPECT_EQ(failed.warnings, "kestrane-cli: the merged file was written, but its CSS file could not be written: " +
                                 dir / "out/book.css" + " (Is a directory)\n");
  // The page still links to book.css, so the link leads to the folder that was in the way until
  // the sheet can be written.
  EXPECT_NE(ReadBytes(dir / "out/book.html").find("href=\"book.css\""), std::string::npos);

  // The folder is empty, so remove can delete it. A file with text that is not Kestrane's own
  // takes its place for the second run.
  fs::remove(dir / "out/book.css");
  dir.Write("out/book.css", "the user's own");
  const CliRun kept = RunWith(args);
  EXPECT_EQ(kept.code, kExitWritten);
  EXPECT_EQ(kept.warnings,
            "kestrane-cli: warning: the style sheets went into the merged file: files that Kestrane did not write "
            "stand where its CSS file would go, and were kept:\n  " +
                dir / "out/book.css" + "\n");
  // The user's file keeps its bytes, and the check after this one finds the rule "p{}" in a STYLE
  // element of the merged file instead.
  EXPECT_EQ(ReadBytes(dir / "out/book.css"), "the user's own");
  EXPECT_NE(ReadBytes(dir / "out/book.html").find("<STYLE ID=\"\" TYPE=\"\">\n<!--\np{}\n"), std::string::npos);
}

// One line a file with its reason, ten at most unless --verbose asks for all.
TEST(CliTest, WarningsNameEachFileOnItsOwnLine) {
  TempDir dir;
  std::string toc;
  // Twelve links to images and then one to a missing page make thirteen files with a problem,
  // enough to pass the ten lines shown without --verbose.
  for (int i = 0; i < 12; ++i) toc += "<a href=p" + std::to_string(i) + ".png>" + std::to_string(i) + "</a>";
  dir.Write("toc.html", toc + "<a href=gone.html>gone</a>");
  const CliRun run = RunWith({"-o", dir / "book.html", "--toc", dir / "toc.html"});
  EXPECT_EQ(run.code, kExitWritten);
  // The expected text is built in the order of the links: p0.png to p9.png are named, and the
  // remaining three, p10.png, p11.png and gone.html, appear only as a number.
  std::string expected = "kestrane-cli: warning: 13 files were not merged as they are on disk:\n";
  for (int i = 0; i < 10; ++i)
    expected += "  " + dir / ("p" + std::to_string(i) + ".png") + ": not an HTML page, not read\n";
  // The twelve images are contents links to files that are no pages, which the last line counts.
  EXPECT_EQ(run.warnings, expected + "  and 3 more (--verbose lists them all)\n"
                                     "kestrane-cli: warning: 12 contents links may not land in the merged file "
                                     "(fragment links, pages in subfolders, pages not merged); --resolve-links "
                                     "makes them jumps\n");

  const CliRun verbose = RunWith({"-o", dir / "book.html", "--verbose", "--toc", dir / "toc.html"});
  // The last image and the missing page have to follow each other directly, which shows that the
  // list keeps its order to the end and gives each file its own reason.
  EXPECT_NE(verbose.err.find("p11.png: not an HTML page, not read\n  " + dir / "gone.html" +
                             ": cannot be read (No such file or directory)\n"),
            std::string::npos)
      << verbose.err;
  // With every file named, the closing line with the number left out has to be gone.
  EXPECT_EQ(verbose.err.find("more"), std::string::npos);
}

// --embed: a summary line of what went in, and the files that stay links like the files not merged.
TEST(CliTest, EmbedSaysWhatWentInAndListsTheFilesThatStayLinks) {
  TempDir dir;
  std::string page;
  // Twelve images that do not exist, again two more than the list shows by default.
  for (int i = 0; i < 12; ++i) page += "<img src=gone" + std::to_string(i) + ".png>";
  dir.Write("toc.html", "<link rel=stylesheet href=site.css><a href=a.html>a</a>");
  dir.Write("site.css", "p { color: red }\n");
  dir.Write("a.html", page + "<img src=k.png><img src=k.png>");
  dir.Write("k.png", "png");
  fs::create_directory(dir / "out");
  const CliRun run = RunWith({"-o", dir / "out/book.html", "--toc", dir / "toc.html", "--css", "external", "--embed"});
  EXPECT_EQ(run.code, kExitWritten);
  // k.png is used twice but counts as one file of 3 bytes, the length of the text "png". The
  // twelve missing images are the ones left as links.
  EXPECT_NE(run.summary.find("\nEmbedded: 1 file (3 bytes), 12 left as links\n"), std::string::npos) << run.err;
  std::string expected = "kestrane-cli: warning: 12 files could not be put into the merged file and stay links:\n";
  for (int i = 0; i < 10; ++i)
    expected += "  " + dir / ("gone" + std::to_string(i) + ".png") + " (No such file or directory)\n";
  EXPECT_EQ(run.warnings,
            expected +
                "  and 2 more (--verbose lists them all)\n"
                "kestrane-cli: warning: 12 links name local files the merged file does not hold; they stay "
                "as the pages wrote them\n");
  // The run asked for an external sheet, but --embed puts the sheet into the page as well, so the
  // output folder holds the merged file and nothing else. The next check looks for the sheet's
  // rule in it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1);  // no CSS file
  EXPECT_NE(ReadBytes(dir / "out/book.html").find("p { color: red }"), std::string::npos);

  // Without --css external and with -v, the list runs to the last missing image and the line with
  // the number left out does not appear.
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
  // The first two outputs match a path given as an argument, the second of them through a
  // different spelling with "./". The last two match files that only the contents page names, a
  // linked page and a style sheet, and these get a message of their own.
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
    // Index 1 is the output path in each case, and it is enough to tell the cases apart in a
    // failure.
    SCOPED_TRACE(c.args[1]);
    const CliRun run = RunWith(c.args);
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_EQ(run.warnings, c.message);
  }
  // A refusal counts only if the inputs survive it, so all three are compared with what was
  // written at the start.
  EXPECT_EQ(ReadBytes(toc), "<link rel=stylesheet href=style.css><a href=a.html>a</a>");
  EXPECT_EQ(ReadBytes(page), "<p>a");
  EXPECT_EQ(ReadBytes(dir / "style.css"), "p{}");
}

TEST(CliTest, ProgressBarOnlyOnATerminal) {
  TempDir dir;
  dir.Write("chapter-one.html", "<p>a");
  dir.Write("chapter-two.html", "<p>b");
  const std::vector<std::string> args = {"-o", dir / "book.html", dir / "chapter-one.html", dir / "chapter-two.html"};
  // Standard error is taken to be a terminal 80 columns wide.
  const CliRun drawn = RunWith(args, Terminal{true, 80});
  // Each drawing starts with a carriage return and ends with the escape sequence that erases to
  // the end of the line, so a shorter name leaves nothing of a longer one behind. The last pair
  // wipes the bar before the summary. Steps are numbered from 0 here, so 0 and 1 are the two
  // pages.
  EXPECT_EQ(drawn.warnings, "\r" + ProgressBar::Line(2, 0, "chapter-one.html", 80) + "\x1b[K" + "\r" +
                                ProgressBar::Line(2, 1, "chapter-two.html", 80) + "\x1b[K" + "\r\x1b[K");
  std::vector<std::string> quiet = args;
  quiet.push_back("--quiet");
  EXPECT_EQ(RunWith(quiet, Terminal{true, 80}).warnings, "");
  // The same command away from a terminal writes no control characters, which would only litter a
  // log.
  EXPECT_EQ(RunWith(args, Terminal{false, 80}).warnings, "");

  // Following counts the pages found before the steps begin.
  dir.Write("toc.html", "<head><link rel=next href=chapter-one.html></head><a href=chapter-two.html>2</a>");
  const CliRun following =
      RunWith({"-o", dir / "book.html", "--toc", dir / "toc.html", "--follow", "next"}, Terminal{true, 80});
  // The search counts the two pages found besides the contents page. The bar then has three steps,
  // because the contents page is one of them.
  EXPECT_EQ(following.warnings, "\rfinding pages: 1 page\x1b[K\rfinding pages: 2 pages\x1b[K\r" +
                                    ProgressBar::Line(3, 0, "toc.html", 80) + "\x1b[K\r" +
                                    ProgressBar::Line(3, 1, "chapter-one.html", 80) + "\x1b[K\r" +
                                    ProgressBar::Line(3, 2, "chapter-two.html", 80) + "\x1b[K\r\x1b[K");
}

TEST(CliTest, FollowingThatStopsAtThePageLimitWarnsAndStillWrites) {
  TempDir dir;
  // The pages form a chain, toc to a to b to c, so following it to the end gives four pages with
  // the contents page counted.
  dir.Write("toc.html", "<head><link rel=next href=a.html></head>");
  dir.Write("a.html", "<head><link rel=next href=b.html></head><p>a");
  dir.Write("b.html", "<head><link rel=next href=c.html></head><p>b");
  dir.Write("c.html", "<p>c");
  const std::vector<std::string> args = {"-o", dir / "book.html", "--toc", dir / "toc.html", "--follow", "next"};
  MergeTuning tuning;
  // Two is less than the four pages of the chain, so the run has to stop early, warn about it, and
  // still write what it has.
  tuning.maxFollowedPages = 2;
  const CliRun limited = RunWith(args, {}, tuning);
  ASSERT_EQ(limited.code, kExitWritten) << limited.err;
  EXPECT_EQ(limited.warnings,
            "kestrane-cli: warning: following stopped at the limit of 2 pages; pages past it were not "
            "looked for\n");
  EXPECT_NE(limited.summary.find(" bytes, 2 pages)"), std::string::npos) << limited.summary;
  // Under the limit, nothing to say.
  const CliRun all = RunWith(args);
  EXPECT_EQ(all.code, kExitWritten);
  EXPECT_EQ(all.warnings, "");
  EXPECT_NE(all.summary.find(" bytes, 4 pages)"), std::string::npos) << all.summary;
}

TEST(CliTest, HostileInputsAreReportedAndTheMergeGoesOn) {
  TempDir dir;
  std::string binary;
  std::uint32_t state = 12345;
  // A linear congruential generator with a fixed seed: the unsigned arithmetic wraps at 2^32, so
  // every run makes the same 1048576 bytes. Each byte is the top one of the state, since the low
  // bits of such a generator repeat after short periods.
  for (int i = 0; i < 1 << 20; ++i) binary.push_back(static_cast<char>((state = state * 1103515245 + 12345) >> 24));
  dir.Write("binary.html", binary);
  std::string deep;
  // A hundred thousand open elements inside each other, to exceed the depth the parser accepts.
  for (int i = 0; i < 100000; ++i) deep += "<div>";
  dir.Write("deep.html", deep);
  // Three kinds of invalid UTF-8: a lead byte without its continuation byte, an encoded surrogate,
  // and a sequence opened by F8, which UTF-8 never uses.
  dir.Write("bad-utf8.html", "<p>\xC3\x28 \xED\xA0\x80 \xF8\x88\x80\x80\x80");
  // A folder whose name ends like a page's, so the name alone does not give it away.
  fs::create_directory(dir / "folder.html");
  const CliRun run = RunWith(
      {"-o", dir / "book.html", dir / "binary.html", dir / "folder.html", dir / "deep.html", dir / "bad-utf8.html"});
  EXPECT_EQ(run.code, kExitWritten);
  // Two of the four inputs are named. The random bytes and the page with invalid UTF-8 are merged
  // without a warning, since neither declares a charset that fails.
  EXPECT_EQ(run.warnings, "kestrane-cli: warning: 2 files were not merged as they are on disk:\n  " +
                              dir / "folder.html" + ": cannot be read (Is a directory)\n  " + dir / "deep.html" +
                              ": cannot be parsed (too deep to parse)\n");
  const std::string merged = ReadBytes(dir / "book.html");
  // The page is Windows-1252; its bytes come back, the no-break space as the serializer writes it.
  EXPECT_NE(merged.find("<P>\xC3( \xED&nbsp;\x80 \xF8\x88\x80\x80\x80\n</P>"), std::string::npos);
}

// A page that lies outside the manual is named, and --root takes a wider folder in on purpose.
TEST(CliTest, FilesOutsideTheManualAreNamedAndARootWidensIt) {
  TempDir dir;
  // The glossary lies beside the contents page's folder, not below it. Without --root the manual
  // ends at that folder, so the link leads out of it.
  dir.Write("manual/en/index.html", "<a href=ch1.html>1</a> <a href=../shared/glossary.html>Glossary</a>");
  dir.Write("manual/en/ch1.html", "<p>one</p>");
  dir.Write("manual/shared/glossary.html", "<p>glossary</p>");
  const std::string out = dir / "book.html";
  CliRun run = RunWith({"-o", out, "--resolve-links", "--toc", dir / "manual/en/index.html"});
  EXPECT_EQ(run.code, kExitWritten);
  EXPECT_EQ(run.warnings, "kestrane-cli: warning: 1 file was not merged as it is on disk:\n  " +
                              dir / "manual/shared/glossary.html" + ": outside the manual, not read\n");
  // The warning alone would not prove that the page was left out, so its text is looked for in the
  // merged file too.
  EXPECT_EQ(ReadBytes(out).find("glossary</P>"), std::string::npos);

  // A path that does not exist and a path to a file rather than a folder are refused with the same
  // message.
  for (const std::string& root : {dir / "none", dir / "manual/en/ch1.html"}) {
    run = RunWith({"-o", out, "--root", root, "--toc", dir / "manual/en/index.html"});
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_EQ(run.warnings, "Cannot find the specified Manual's folder : " + root + "\n");
  }
  // The wider folder is given with a slash at its end, which has to be accepted. With it the
  // glossary is inside the manual, and the warning is gone.
  run = RunWith({"-o", out, "--resolve-links", "--root", dir / "manual/", "--toc", dir / "manual/en/index.html"});
  EXPECT_EQ(run.code, kExitWritten);
  EXPECT_EQ(run.warnings, "");
  EXPECT_NE(ReadBytes(out).find("glossary</P>"), std::string::npos);
}

// A sheet or contents page past the size limit is named with its size and the limit; the contents page's ends the
// run. Both are sparse: nothing of them is read.
TEST(CliTest, FilesPastTheSizeLimitAreNamedWithTheirSize) {
  TempDir dir;
  for (const char* name : {"big.css", "big-toc.html"}) {
    { std::ofstream create(dir / name); }
    // 6 << 30 bytes is the "6 GB" in the messages, far over the limit of 64 MB. The stream above
    // is closed by its own block first, so the file exists and is empty when it grows.
    fs::resize_file(dir / name, 6ull << 30);
  }
  const std::string page = dir.Write("a.html", "<link rel=stylesheet href=big.css><p>a");
  // A style sheet that is too large costs only the sheet: the page is merged and the run succeeds,
  // with the warning shown even under -q.
  CliRun run = RunWith({"-q", "-o", dir / "book.html", page});
  EXPECT_EQ(run.code, kExitWritten);
  EXPECT_EQ(run.warnings, "kestrane-cli: warning: 1 file was not merged as it is on disk:\n  " + dir / "big.css" +
                              ": too large, not read (6 GB, more than the 64 MB a file may have)\n");
  run = RunWith({"-q", "-o", dir / "toc-book.html", "--toc", dir / "big-toc.html"});
  EXPECT_EQ(run.code, kExitNotWritten);
  EXPECT_NE(run.err.find(dir / "big-toc.html" + ": too large, not read (6 GB, more than the 64 MB a file may have)"),
            std::string::npos)
      << run.err;
  // Without its contents page the merge has nothing to go on, so no output may appear.
  EXPECT_FALSE(fs::exists(dir / "toc-book.html"));
}

TEST(CliTest, StandardOutputTakesTheMergedFileAsAFileWouldHoldIt) {
  TempDir dir;
  dir.Write("m/toc.html", "<title>T</title><a href=a.html>a</a> <img src=pic.png>");
  dir.Write("m/a.html", "<head><link rel=stylesheet href=s.css></head><p>a <img src=pic.png>");
  dir.Write("m/s.css", "p{color:red}");
  dir.Write("m/pic.png", "png");
  struct Case {
    std::string_view name;
    std::vector<std::string> options;
  };
  // The options change how addresses and images in the output are written, which is where standard
  // output and a file could come to differ.
  const Case cases[] = {
      {"plain", {}},
      {"following, addresses rebased", {"--follow", "1"}},
      {"embedded", {"--follow", "1", "--embed"}},
  };
  // Declared after `dir`, so it is destroyed first and the process has left the folder by the time
  // the TempDir goes.
  InFolder here(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> toFile = {"--toc", "m/toc.html", "-o", "book.html"};
    toFile.insert(toFile.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(RunWith(toFile).code, kExitWritten);
    std::vector<std::string> toOut = toFile;
    // Index 3 is the value of -o in the list built above. An option put in front of it there would
    // move it.
    toOut[3] = "-";
    const CliRun run = RunWith(toOut);
    EXPECT_EQ(run.code, kExitWritten) << run.err;
    // The comparison is byte for byte with the file that the same arguments produced just before.
    EXPECT_EQ(run.out, ReadBytes(dir / "book.html"));
    EXPECT_EQ(run.summary.rfind("Wrote standard output (" + std::to_string(run.out.size()) + " bytes", 0), 0u)
        << run.err;
    // "-" must not be taken for a file name, which would leave a file called "-" in the current
    // folder.
    EXPECT_FALSE(fs::exists(dir / "-"));
  }
  // Nothing is left beside it, and a CSS file, which standard output cannot hold, is refused.
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().rfind(".kestrane", 0), std::string::npos) << entry.path();
  const CliRun external = RunWith({"--toc", "m/toc.html", "-o", "-", "--css", "external"});
  EXPECT_EQ(external.code, kExitUsage);
  EXPECT_NE(external.err.find("--css external writes a CSS file beside the merged file"), std::string::npos);
  EXPECT_EQ(external.out, "");
  // The merged file and the JSON report cannot both go to standard output, where neither could be
  // told from the other.
  EXPECT_EQ(RunWith({"--toc", "m/toc.html", "-o", "-", "--json", "-"}).code, kExitUsage);
}

TEST(CliTest, FilesFromListsThePagesAfterTheArguments) {
  TempDir dir;
  dir.Write("a.html", "<p>a");
  dir.Write("b.html", "<p>b");
  dir.Write("c.html", "<p>c");
  // The list mixes CR LF and LF, has two lines that start with "#" and one empty line, and ends
  // without a line break. That leaves three names: b.html, a line of two spaces, and c.html.
  dir.Write("list.txt", "# the manual\r\nb.html\r\n\r\n  \n#c.html\nc.html");
  InFolder here(dir.path());
  const CliRun run = RunWith({"-o", "book.html", "--quiet", "a.html", "--files-from", "list.txt"});
  EXPECT_EQ(run.code, kExitWritten) << run.err;
  const std::string merged = ReadBytes(dir / "book.html");
  const std::size_t a = merged.find("<P>a"), b = merged.find("<P>b"), c = merged.find("<P>c");
  // npos is the largest value of its type, so when c was found, the two comparisons prove that a
  // and b were found as well. The argument a.html comes before the pages of the list.
  EXPECT_TRUE(a < b && b < c && c != std::string::npos) << merged;
  // "  " is a path like any other: a file that is not there, reported.
  EXPECT_NE(run.warnings.find(dir / "  " + ": cannot be read"), std::string::npos) << run.warnings;
  struct Case {
    std::string_view name;
    std::vector<std::string> args;
  };
  // The list stands for page arguments, so it does not go with a contents page. A list that cannot
  // be read stops the run, unlike a page that cannot.
  const Case refused[] = {
      {"with a contents page", {"-o", "x.html", "--toc", "a.html", "--files-from", "list.txt"}},
      {"a list that is not there", {"-o", "x.html", "--files-from", "gone.txt"}},
      {"an empty name", {"-o", "x.html", "--files-from", ""}},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunWith(c.args).code, kExitUsage);
  }
  EXPECT_FALSE(fs::exists(dir / "x.html"));
}

TEST(CliTest, NoPageMergedAndStrictFailTheRunAfterWriting) {
  TempDir dir;
  dir.Write("a.html", "<p>a <a href=gone.html>g</a>");
  dir.Write("b.html", "<p>b");
  struct Case {
    std::string_view name;
    std::vector<std::string> args;
    int code;
    std::string_view said;
  };
  // Missing pages alone fail the run only when none is left: with b.html merged, the second case
  // succeeds, and the third fails on the same files because of --strict. A case with an empty
  // `said` checks only the status and the file.
  const Case cases[] = {
      {"no page read", {dir / "gone1.html", dir / "gone2.html"}, kExitNotWritten, "no page could be merged"},
      {"a page missing", {dir / "b.html", dir / "gone.html"}, kExitWritten, ""},
      {"a page missing, strict", {"--strict", dir / "b.html", dir / "gone.html"}, kExitNotWritten, "--strict: 1 files"},
      {"a link unresolved, strict",
       {"--strict", "--resolve-links", dir / "a.html"},
       kExitNotWritten,
       "1 links unresolved"},
      {"all well, strict", {"--strict", "--resolve-links", dir / "b.html"}, kExitWritten, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file of the case before would satisfy the check below, so it goes first.
    fs::remove(dir / "book.html");
    std::vector<std::string> args = {"-o", dir / "book.html"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliRun run = RunWith(args);
    EXPECT_EQ(run.code, c.code) << run.err;
    // The merged file is there in every case: a failing status here tells about the contents, not
    // about a file that is absent.
    EXPECT_TRUE(fs::exists(dir / "book.html"));
    if (!c.said.empty()) {
      EXPECT_NE(run.warnings.find(c.said), std::string::npos) << run.warnings;
    }
  }
}

TEST(CliTest, ThreadsTakeOneToTwoHundredFiftySix) {
  TempDir dir;
  dir.Write("a.html", "<p>a");
  // The values just outside the range on both sides, and one that is not a number. The second loop
  // takes the two ends themselves.
  for (const std::string_view threads : {"0", "257", "x"}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(RunWith({"-o", dir / "book.html", "--threads", std::string(threads), dir / "a.html"}).code, kExitUsage);
  }
  for (const std::string_view threads : {"1", "256"}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(RunWith({"-o", dir / "book.html", "--threads", std::string(threads), dir / "a.html"}).code, kExitWritten);
  }
}

TEST(CliTest, IncludeAndExcludeChooseThePagesFollowedAndListed) {
  TempDir dir;
  // The links lead from toc to ch1, ch2 and ch3 in a row. old/x is named by the contents page and
  // old/y only by ch1, so a filter can cut the graph at different places.
  dir.Write("m/toc.html", "<a href=ch1.html>1</a> <a href=old/x.html>x</a>");
  dir.Write("m/ch1.html", "<p>ch1 <a href=ch2.html>2</a> <a href=old/y.html>y</a>");
  dir.Write("m/ch2.html", "<p>ch2 <a href=ch3.html>3</a>");
  dir.Write("m/ch3.html", "<p>ch3");
  dir.Write("m/old/x.html", "<p>oldx");
  dir.Write("m/old/y.html", "<p>oldy");
  struct Case {
    std::string_view name;
    std::vector<std::string> globs;
    std::vector<std::string_view> merged, left;
  };
  const Case cases[] = {
      {"no filter", {}, {"ch1", "ch2", "ch3", "oldx", "oldy"}, {}},
      {"exclude a folder", {"--exclude", "old/**"}, {"ch1", "ch2", "ch3"}, {"oldx", "oldy"}},
      {"exclude a page and what only it leads to", {"--exclude", "ch2.html"}, {"ch1", "oldx", "oldy"}, {"ch2", "ch3"}},
      {"include", {"--include", "ch[12].html", "--include", "**/x.html"}, {"ch1", "ch2", "oldx"}, {"ch3", "oldy"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Nine levels are more than the three this manual has, so only the globs decide what is left
    // out.
    std::vector<std::string> args = {"-o", dir / "book.html", "--toc", dir / "m/toc.html", "--follow", "9"};
    args.insert(args.end(), c.globs.begin(), c.globs.end());
    const CliRun run = RunWith(args);
    ASSERT_EQ(run.code, kExitWritten) << run.err;
    const std::string merged = ReadBytes(dir / "book.html");
    // Each page starts its paragraph with its own name, so "<P>ch2" shows that the page itself
    // went in and not just a link to it.
    for (std::string_view page : c.merged) EXPECT_NE(merged.find("<P>" + std::string(page)), std::string::npos) << page;
    for (std::string_view page : c.left) EXPECT_EQ(merged.find("<P>" + std::string(page)), std::string::npos) << page;
  }
  // A list is filtered from the current folder; the arguments are not filtered.
  dir.Write("m/list.txt", "ch2.html\nold/x.html\nch3.html\n");
  {
    InFolder here(dir / "m");
    ASSERT_EQ(RunWith({"-o", "../book.html", "ch1.html", "--files-from", "list.txt", "--exclude", "*/*", "--exclude",
                       "ch1.html"})
                  .code,
              kExitWritten);
  }
  const std::string listed = ReadBytes(dir / "book.html");
  EXPECT_NE(listed.find("<P>ch1"), std::string::npos);
  EXPECT_NE(listed.find("<P>ch3"), std::string::npos);
  EXPECT_EQ(listed.find("<P>oldx"), std::string::npos);
  // Without following or a list there is nothing to choose among.
  EXPECT_EQ(RunWith({"-o", dir / "x.html", "--exclude", "*", dir / "m/ch1.html"}).code, kExitUsage);
}

TEST(CliTest, ChromeOptionsReachTheRunAndItsReport) {
  TempDir dir;
  std::vector<std::string> args = {"-o", dir / "book.html", "--json", "-", "--keep-chrome", "--remove", ".side",
                                   "--remove", "aside b"};
  for (const char* name : {"a", "b", "c"}) {
    // Each page has one block for ".side" and one for "aside b". The navigation bar and the rest
    // of the aside match neither selector and show what is to be kept.
    dir.Write(std::string(name) + ".html", std::string("<div class=side>Side</div><aside><b>Bold</b> kept</aside>"
                                                       "<nav>Bar</nav><p>Page ") + name + "</p>");
    args.push_back(dir / (std::string(name) + ".html"));
  }
  const CliRun run = RunWith(args);
  ASSERT_EQ(run.code, kExitWritten) << run.err;
  // Two blocks on each of three pages make the 6 in the report, and the summary line on standard
  // error has to give the same number.
  EXPECT_NE(run.out.find("\"chrome\":{\"kept\":true,\"remove\":[\".side\",\"aside b\"],\"blocksRemoved\":6}"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.err.find("Chrome: 6 blocks removed from the pages\n"), std::string::npos) << run.err;
  const std::string merged = ReadBytes(dir / "book.html");
  EXPECT_EQ(merged.find("Side"), std::string::npos);
  EXPECT_EQ(merged.find("Bold"), std::string::npos);
  EXPECT_NE(merged.find("<NAV>Bar</NAV>"), std::string::npos);  // kept, as asked
  EXPECT_NE(merged.find("kept</ASIDE>"), std::string::npos);
  // A selector it cannot read stops the run before anything is written.
  const CliRun bad = RunWith({"-o", dir / "bad.html", "--remove", "div > p", dir / "a.html"});
  // Compared with the status of success only, so the test does not settle which failure status a
  // selector gets.
  EXPECT_NE(bad.code, kExitWritten);
  EXPECT_NE(bad.err.find("cannot be read"), std::string::npos) << bad.err;
  EXPECT_FALSE(fs::exists(dir / "bad.html"));
}

TEST(CliTest, JsonTellsWhatTheRunDid) {
  TempDir dir;
  // Pages ending in a line break, whose text as read is as long as the file.
  dir.Write("a.html", "<p>a <a href=b.html>b</a> <a href=gone.html>g</a>\n");
  dir.Write("b.html", "<p>b\n");
  // The third page does not exist, and its name has a quote in it, so the report has to escape a
  // path and list a problem. Of the two links in a.html one lands on b.html and the other leads
  // nowhere.
  const CliRun run = RunWith({"-o", dir / "book.html", "--resolve-links", "--verbose", "--json", "-", dir / "a.html",
                              dir / "b.html", dir / "c\".html"});
  ASSERT_EQ(run.code, kExitWritten) << run.err;
  const std::string size = std::to_string(fs::file_size(dir / "book.html"));
  // Everything up to the running time, which cannot be known beforehand. The order of the keys is
  // part of what is checked, and the end of the object is looked for separately.
  const std::string expected =
      "{\"output\":\"" + dir / "book.html" + "\",\"written\":true,\"bytes\":" + size + ",\"pages\":[{\"path\":\"" +
      dir / "a.html" + "\",\"bytes\":" + std::to_string(fs::file_size(dir / "a.html")) + "},{\"path\":\"" +
      dir / "b.html" + "\",\"bytes\":" + std::to_string(fs::file_size(dir / "b.html")) +
      "}],\"problems\":[{\"path\":\"" + dir / "c\\\".html" +
      "\",\"kind\":\"cannot-open\",\"reason\":\"No such file or directory\"}],\"links\":{\"jumped\":1,\"rebased\":0,"
      "\"unresolved\":1,\"localKept\":0,\"onlyResolvingLands\":0,\"unresolvedLinks\":[{\"page\":\"" +
      dir / "a.html" +
      "\",\"href\":\"gone.html\",\"reason\":\"no such file\"}]},\"embedded\":{\"files\":0,\"bytes\":0,"
      "\"leftAsLinks\":[]},\"following\":{\"pagesFound\":0,\"limitReached\":false},\"chrome\":{\"kept\":false,"
      "\"remove\":[],\"blocksRemoved\":0},\"seconds\":";
  // substr cuts the output to the expected length, and a shorter output simply compares unequal.
  // The whole text is printed on failure.
  EXPECT_EQ(run.out.substr(0, expected.size()), expected) << run.out;
  EXPECT_NE(run.out.find(",\"exitStatus\":0}\n"), std::string::npos) << run.out;
  // To a file, with the exit status of a run that failed.
  const CliRun failed = RunWith({"-o", dir / "none.html", "--json", dir / "run.json", dir / "gone.html"});
  // A run in which no page could be read still writes its report, with an empty list of pages and
  // the failing status in it.
  EXPECT_EQ(failed.code, kExitNotWritten);
  const std::string json = ReadBytes(dir / "run.json");
  EXPECT_NE(json.find("\"pages\":[],"), std::string::npos) << json;
  EXPECT_NE(json.find(",\"exitStatus\":1}\n"), std::string::npos) << json;
}

// The plain contents merge says, last and once, how many contents links only the resolving merge makes land.
TEST(CliTest, TheDefaultContentsMergeCountsTheLinksOnlyResolvingLands) {
  TempDir dir;
  // Seven links of different kinds: a page named twice, a place inside that page, a place in the
  // contents page itself, a page in a subfolder, a text file, and a page that does not exist.
  dir.Write("toc.html",
            "<h1 id=top>Manual</h1><a href=a.html>A</a> <a href=a.html#s2>A, part 2</a> <a href=#top>Top</a> "
            "<a href=sub/b.html>B</a> <a href=notes.txt>Notes</a> <a href=a.html>A again</a> <a href=b.html>Next</a>");
  dir.Write("a.html", "<p id=s2>a");
  dir.Write("sub/b.html", "<p>b <img src=pic.png>");
  const CliRun run = RunWith({"-o", dir / "book.html", "--json", dir / "run.json", "--toc", dir / "toc.html"});
  EXPECT_EQ(run.code, kExitWritten) << run.err;
  const std::string warning =
      "kestrane-cli: warning: 4 contents links may not land in the merged file (fragment links, pages in "
      "subfolders, pages not merged); --resolve-links makes them jumps\n";
  // Without this check the subtraction below would wrap for a shorter text, and substr would throw
  // instead of failing with a message.
  ASSERT_GE(run.warnings.size(), warning.size()) << run.warnings;
  EXPECT_EQ(run.warnings.substr(run.warnings.size() - warning.size()), warning) << run.warnings;
  // find returns the first occurrence. When that is also where the text's last characters begin,
  // the warning is there once and nothing follows it.
  EXPECT_EQ(run.warnings.find(warning), run.warnings.size() - warning.size());
  EXPECT_NE(ReadBytes(dir / "run.json").find("\"onlyResolvingLands\":4}"), std::string::npos);
  // The merged file is what it was, and the resolving merge has nothing to say of them.
  const std::string merged = ReadBytes(dir / "book.html");
  // -q has to change neither the merged file nor this warning, so the output is compared with the
  // first run's.
  const CliRun quiet = RunWith({"-q", "-o", dir / "again.html", "--toc", dir / "toc.html"});
  EXPECT_EQ(ReadBytes(dir / "again.html"), merged);
  EXPECT_NE(quiet.warnings.find(warning), std::string::npos);
  const CliRun resolved = RunWith({"-o", dir / "resolved.html", "--resolve-links", "--toc", dir / "toc.html"});
  EXPECT_EQ(resolved.code, kExitWritten);
  EXPECT_EQ(resolved.warnings.find("--resolve-links makes them jumps"), std::string::npos) << resolved.warnings;
}

// The report never takes the place of a file the merge reads or writes: the contents page, a listed page, the
// merged file, or a page only a link named.
TEST(CliTest, JsonReplacesNoFileOfTheMerge) {
  TempDir dir;
  const std::string toc = dir.Write("toc.html", "<a href=a.html>A</a>");
  const std::string page = dir.Write("a.html", "<p>a");
  // Both paths are known from the arguments, so the run is refused before it starts, and this
  // message is all there is on standard error.
  for (const std::string& json : {toc, dir / "book.html"}) {
    SCOPED_TRACE(json);
    const CliRun run = RunWith({"-o", dir / "book.html", "--json", json, "--toc", toc});
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_EQ(run.err, "kestrane-cli: the JSON report would replace a file the merge reads or writes: " + json + "\n");
  }
  // a.html is named only by a link, so the clash shows up once the contents page has been read. By
  // then it is the report that fails, not the command line, hence the other status and message.
  CliRun run = RunWith({"-o", dir / "book.html", "--json", page, "--toc", toc});
  EXPECT_EQ(run.code, kExitNotWritten);
  EXPECT_NE(run.err.find("the JSON report could not be written: " + page + " (it is one of the pages merged)"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadBytes(toc), "<a href=a.html>A</a>");
  EXPECT_EQ(ReadBytes(page), "<p>a");
}

TEST(JsonReportTest, StringsAreEscapedAndInvalidUtf8BecomesTheReplacementCharacter) {
  struct Case {
    std::string_view name, text, json;
  };
  // Bytes that do not form valid UTF-8 become one replacement character each: the two bytes of a
  // cut sequence give two, a surrogate's three bytes give three. The length given with the control
  // characters is needed because the text has a zero byte, where a plain literal would end.
  const Case cases[] = {
      {"plain", "a/b.html", "\"a/b.html\""},
      {"quotes and backslashes", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"named controls", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {"other controls", std::string_view("\x01\x1f\0", 3), "\"\\u0001\\u001f\\u0000\""},
      {"delete and slash as they are", "\x7f/", "\"\x7f/\""},
      {"valid UTF-8 kept", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"a Latin-1 byte", "caf\xe9.html", "\"caf\\ufffd.html\""},
      {"a cut sequence", "\xe2\x82", "\"\\ufffd\\ufffd\""},
      {"overlong", "\xc0\xaf", "\"\\ufffd\\ufffd\""},
      {"a surrogate", "\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JsonString(c.text), c.json);
  }
}

TEST(GlobMatchTest, Patterns) {
  struct Case {
    std::string_view pattern, path;
    bool matches;
  };
  const Case cases[] = {
      {"*.html", "a.html", true},
      {"*.html", "sub/a.html", false},
      {"**/*.html", "a.html", true},
      {"**/*.html", "x/y/a.html", true},
      {"old/**", "old/a/b.html", true},
      {"old/**", "older/a.html", false},
      {"a?c.html", "abc.html", true},
      {"a?c.html", "a/c.html", false},
      {"ch[0-9].html", "ch7.html", true},
      {"ch[!0-9].html", "ch7.html", false},
      {"ch[!0-9].html", "chx.html", true},
      {"[ab]/x", "b/x", true},
      {"a[/]b", "a/b", false},
      {"x/**/y", "x/y", true},
      {"x/**/y", "x/p/q/y", true},
      {"\\*.html", "*.html", true},
      {"\\*.html", "a.html", false},
      {"[a", "[a", true},
      {"*", "", true},
      {"a*b*c*d*e*f*g", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " " + std::string(c.path));
    EXPECT_EQ(GlobMatch(c.pattern, c.path), c.matches);
  }
}

TEST(ProgressBarTest, Lines) {
  // The step is counted from 0 and shown from 1, while the bar shows the steps already finished:
  // none of four is an empty bar, and two of four fill 12 of its 24 cells.
  EXPECT_EQ(ProgressBar::Line(4, 0, "a.html", 80), "[........................] 1/4 a.html");
  EXPECT_EQ(ProgressBar::Line(4, 2, "", 80), "[############............] 3/4");
  // A name too long for the width is cut so that the line takes 39 of 40 columns. The last column
  // stays free, since writing into it can make a terminal wrap.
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
  // The order in which a folder is listed is not defined, so sorting keeps the order of the cases
  // the same from run to run.
  std::sort(cases.begin(), cases.end());
  // Without this check, a wrong source path or missing data would let the test pass with no case
  // run.
  ASSERT_FALSE(cases.empty());

  for (const fs::path& folder : cases) {
    SCOPED_TRACE(folder.filename().string());
    TempDir out;
    std::vector<std::string> args;
    std::ifstream argsFile(folder / "args");
    for (std::string line; std::getline(argsFile, line);) {
      if (line.empty()) continue;
      // The first "$OUT" in a line, four characters long, becomes the output folder's path. Empty
      // lines are skipped above, so a case cannot pass an empty argument.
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
      // "expected." has 9 characters, and what follows is the name of the output file. Files
      // called actual.<name> from a failed run do not start this way and are passed over.
      if (name.rfind("expected.", 0) == 0) expectedNames.push_back(name.substr(9));
    }
    std::sort(expectedNames.begin(), expectedNames.end());
    // Comparing the lists of names catches a file that is missing and also one that should not
    // have been written.
    EXPECT_EQ(out.List(), expectedNames);
    const std::string dataFromOut = fs::canonical(data).lexically_relative(out.path()).generic_string() + "/";
    for (const std::string& name : out.List()) {
      const std::string expected = ReadBytes((folder / ("expected." + name)).string());
      std::string actual = ReadBytes(out / name);
      // "$DATA/" has 6 characters, so the search goes on just behind the text put in.
      for (std::size_t at = 0; (at = actual.find(dataFromOut, at)) != std::string::npos; at += 6)
        actual.replace(at, dataFromOut.size(), "$DATA/");
      EXPECT_EQ(actual, expected) << name;
      if (actual != expected) std::ofstream(folder / ("actual." + name), std::ios::binary) << actual;
    }
  }
}

}  // namespace
}  // namespace kestrane::cli
