/*
 * Checks the message that CompletionText builds after a merge, mostly against whole expected
 * strings, so wording, blank lines and the order of the parts all count. Written and NotWritten
 * give the two basic reports, and With alters a copy of one for a single case. The first test
 * passes each report with a contents page and a fixed time. The second varies only the length of
 * one list and checks how the message ends and how many lines it has.
 */
#include "ui/completion_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kestrane::ui {
namespace {

using Kind = FileProblem::Kind;

MergeReport Written() {
  MergeReport report;
  report.written = true;
  report.outputPath = "/out/book.html";
  return report;
}

// Leaves written at its default, which the cases below need to be false. An empty writeError
// stands for a failure without a known reason.
MergeReport NotWritten(std::string writeError) {
  MergeReport report;
  report.outputPath = "/out/book.html";
  report.writeError = std::move(writeError);
  return report;
}

// Takes the report by value and returns it, so a case can be built inside the table's initializer
// and no change reaches another case.
template <typename Change>
MergeReport With(MergeReport report, Change change) {
  change(report);
  return report;
}

// Every kind of line, one case each: the report, the contents page of the run, and the whole message.
TEST(CompletionTextTest, EachKindOfLineReadsAsTheWindowShowsIt) {
  struct Case {
    const char* name;
    MergeReport report;
    std::string contentsPage;
    const char* expected;
  };
  // The contents page is empty for a merge without one. When it is set, a problem with the same
  // path is told apart from the problems of ordinary pages. An empty reason must leave out its
  // parentheses as well.
  const Case cases[] = {
      {"written", Written(), "", "Done!\n\nTotal time: 3 sec(s)"},
      {"not written, with the reason", NotWritten("the file is read-only"), "",
       "The merged file could not be written:\n/out/book.html\n(the file is read-only)\n\nTotal time: 3 sec(s)"},
      {"not written, no reason", NotWritten(""), "",
       "The merged file could not be written:\n/out/book.html\n\nTotal time: 3 sec(s)"},
      {"the CSS file not written, named once",
       With(Written(),
            [](MergeReport& r) {
              // With the merged file written, a CSS file that failed replaces "Done!" and must not
              // be repeated in the list of files.
              r.problems = {{"/out/site.css", Kind::CannotWrite, "Is a directory"}};
            }),
       "",
       "The merged file was written, but its CSS file could not be written:\n/out/site.css\n(Is a directory)\n\n"
       "Total time: 3 sec(s)"},
      {"the CSS file not written, no reason",
       With(Written(),
            [](MergeReport& r) {
              r.problems = {{"/out/site.css", Kind::CannotWrite, ""}};
            }),
       "",
       "The merged file was written, but its CSS file could not be written:\n/out/site.css\n\nTotal time: 3 sec(s)"},
      {"a CSS file the unwritten merge would have linked is listed",
       With(NotWritten(""),
            [](MergeReport& r) {
              // Here the merged file failed too, so that failure leads, and the CSS file falls
              // back into the general list with its own wording, "cannot be written".
              r.problems = {{"/out/site.css", Kind::CannotWrite, ""}};
            }),
       "",
       "The merged file could not be written:\n/out/book.html\n\nTotal time: 3 sec(s)\n\n"
       "Files that could not be read:\n/out/site.css: cannot be written"},
      {"the contents page leads, and its failure is the reason",
       With(NotWritten("no pages"),
            [](MergeReport& r) {
              // The second problem has the contents page's path, so it moves to the top and leaves
              // the list, where only a.html remains. Neither its "Permission denied" nor the write
              // error "no pages" is expected in the message.
              r.problems = {{"/m/a.html", Kind::CannotParse, ""},
                            {"/m/toc.html", Kind::CannotOpen, "Permission denied"}};
            }),
       "/m/toc.html",
       "The contents page could not be read:\n/m/toc.html\n\nThe merged file could not be written:\n/out/book.html\n\n"
       "Total time: 3 sec(s)\n\nFiles that could not be read:\n/m/a.html: cannot be parsed"},
      {"a contents page too large, with its reason",
       With(NotWritten("no pages"),
            [](MergeReport& r) {
              // For a page that is too large the reason is shown, on the same line as the path.
              r.problems = {{"/m/toc.html", Kind::TooLarge, "3 GB, the most is 1 GB"}};
            }),
       "/m/toc.html",
       "The contents page is too large to read:\n/m/toc.html (3 GB, the most is 1 GB)\n\n"
       "The merged file could not be written:\n/out/book.html\n\nTotal time: 3 sec(s)"},
      {"a contents page that cannot be parsed",
       With(NotWritten(""),
            [](MergeReport& r) {
              // The reason "too deep" is given but is not expected in the message.
              r.problems = {{"/m/toc.html", Kind::CannotParse, "too deep"}};
            }),
       "/m/toc.html",
       "The contents page could not be parsed:\n/m/toc.html\n\nThe merged file could not be "
       "written:\n/out/book.html\n\n"
       "Total time: 3 sec(s)"},
      {"the same file in a list merge is one of the files not read",
       With(Written(),
            [](MergeReport& r) {
              // The same path as in the cases above, but the contents page is empty, so the
              // problem is listed like that of an ordinary file, with its reason.
              r.problems = {{"/m/toc.html", Kind::CannotOpen, "Permission denied"}};
            }),
       "",
       "Done!\n\nTotal time: 3 sec(s)\n\nFiles that could not be read:\n/m/toc.html: cannot be read (Permission "
       "denied)"},
      {"the follow limit", With(Written(), [](MergeReport& r) { r.followLimitReached = 7; }), "/m/toc.html",
       "Done!\n\nTotal time: 3 sec(s)\n\nFollowing stopped at the limit of 7 pages: pages past it were not looked "
       "for."},
      {"links leading nowhere",
       With(Written(),
            [](MergeReport& r) {
              // Each entry holds the page, the link as written and the reason; the second has no
              // reason and ends after the link.
              r.unresolvedLinks = {{"/m/a.html", "gone.html", "no such file"}, {"/m/a.html", "#top", ""}};
            }),
       "",
       "Done!\n\nTotal time: 3 sec(s)\n\nLinks that lead nowhere, left as they are:\n/m/a.html: gone.html (no such "
       "file)\n/m/a.html: #top"},
      {"files not embedded",
       With(Written(),
            [](MergeReport& r) {
              r.resourcesNotEmbedded = {{"/m/gone.png", Kind::NotEmbedded, "No such file or directory"},
                                        {"/m/big.png", Kind::NotEmbedded, ""}};
            }),
       "",
       "Done!\n\nTotal time: 3 sec(s)\n\nFiles not put into the merged file, left as links:\n/m/gone.png (No such "
       "file or directory)\n/m/big.png"},
      {"files where the CSS file would go",
       With(Written(),
            [](MergeReport& r) {
              r.cssFilesInTheWay = {"/out/site.css", "/out/book.css"};
            }),
       "",
       "Done!\n\nTotal time: 3 sec(s)\n\nThe style sheets went into the merged file: files that Kestrane did not "
       "write stand where its CSS file would go, and were kept:\n/out/site.css\n/out/book.css"},
      {"every list, in the message's order",
       With(Written(),
            [](MergeReport& r) {
              // The fields are set in another order than the message shows them, which is fixed:
              // follow limit, files not read, links, files not embedded, CSS files in the way.
              r.followLimitReached = 2;
              r.cssFilesInTheWay = {"/out/site.css"};
              r.resourcesNotEmbedded = {{"/m/k.png", Kind::NotEmbedded, ""}};
              r.unresolvedLinks = {{"/m/a.html", "b.html", ""}};
              r.problems = {{"/m/c.html", Kind::OutsideManual, ""}};
            }),
       "",
       "Done!\n\nTotal time: 3 sec(s)\n\nFollowing stopped at the limit of 2 pages: pages past it were not looked "
       "for.\n\nFiles that could not be read:\n/m/c.html: outside the manual, not read\n\nLinks that lead nowhere, "
       "left as they are:\n/m/a.html: b.html\n\nFiles not put into the merged file, left as links:\n/m/k.png\n\nThe "
       "style sheets went into the merged file: files that Kestrane did not write stand where its CSS file would "
       "go, and were kept:\n/out/site.css"},
      {"the default merge names the check box that lands its links",
       With(Written(), [](MergeReport& r) { r.linksOnlyResolvingLands = 13; }), "/m/toc.html",
       "Done!\n\nTotal time: 3 sec(s)\n\n13 contents links may not land in the merged file (fragment links, pages "
       "in subfolders, pages not merged): \"Resolve links between pages\" on the Options page makes them jumps."},
      {"one link, after the lists",
       With(Written(),
            [](MergeReport& r) {
              // A count of one takes the singular "link", and the note comes after the list of
              // files. The last case shows that the note is dropped when nothing was written.
              r.linksOnlyResolvingLands = 1;
              r.problems = {{"/m/c.html", Kind::CannotOpen, ""}};
            }),
       "/m/toc.html",
       "Done!\n\nTotal time: 3 sec(s)\n\nFiles that could not be read:\n/m/c.html: cannot be read\n\n1 contents "
       "link may not land in the merged file (fragment links, pages in subfolders, pages not merged): \"Resolve "
       "links between pages\" on the Options page makes them jumps."},
      {"nothing written, nothing said of links",
       With(NotWritten(""), [](MergeReport& r) { r.linksOnlyResolvingLands = 4; }), "",
       "The merged file could not be written:\n/out/book.html\n\nTotal time: 3 sec(s)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CompletionText(c.report, 3, c.contentsPage).toStdString(), c.expected);
  }
}

// A list shows its first ten items and counts the rest.
TEST(CompletionTextTest, ALongListShowsTenAndCountsTheRest) {
  struct Case {
    int items;
    const char* tail;
  };
  // Files are numbered from 0, so 9.html is the tenth and last one shown. Ten items need no
  // closing line; 250 leave 250 - 10 = 240 to count.
  const Case cases[] = {{10, "/m/9.html: cannot be read"},
                        {11, "/m/9.html: cannot be read\nand 1 more"},
                        {250, "/m/9.html: cannot be read\nand 240 more"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    MergeReport report = Written();
    for (int i = 0; i < c.items; ++i)
      report.problems.push_back({"/m/" + std::to_string(i) + ".html", Kind::CannotOpen, ""});
    const std::string text = CompletionText(report, 0, "").toStdString();
    EXPECT_TRUE(text.ends_with(c.tail)) << text;
    // 10.html would be the eleventh item, the first that must be left out.
    EXPECT_EQ(text.find("/m/10.html"), std::string::npos) << text;
    // Two line breaks follow "Done!" and two follow the time, which makes 4. Each of the ten items
    // shown is preceded by one, the first of them ending the heading, and the closing count adds
    // one more: 14 for ten items, 15 for 11 or 250.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4 + 10 + (c.items > 10 ? 1 : 0)) << text;
  }
}

}  // namespace
}  // namespace kestrane::ui
