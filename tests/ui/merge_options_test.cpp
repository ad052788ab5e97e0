/*
 * Checks what RequestFor makes of the window's raw fields: a MergeRequest or a refusal text. One
 * table of cases runs against one scratch folder and one set of options, so the cases differ only
 * in mode, paths and file list. A refused case ends once its text is found non-empty; an accepted
 * one is compared field by field.
 */
#include "ui/merge_options.h"

#include <gtest/gtest.h>

#include <QDir>

#include <string>
#include <variant>

#include "tests/support/test_support.h"

namespace kestrane::ui {
namespace {

using kestrane::testing::TempDir;

// Merge's request: paths made absolute from the folder the window started in, the options as a run takes them, or
// the refusal the run's own checks give.
TEST(RequestForTest, MakesThePathsAbsoluteAndRefusesWhatARunWouldRefuse) {
  MergeOptions options;
  options.follow = {FollowMode::Next, 1};
  options.resolveLinks = true;
  // The double comma leaves an empty piece, and blanks stand round some selectors. The four
  // expected below want the empty piece dropped and the outer blanks trimmed, but the blank before
  // p kept.
  options.removeSelectors = R"( .sidebar , nav, [title="a, b"] p ,,[data-x='c,d'])";
  TempDir manual;
  manual.Write("toc.html", "<a href=b.html>b</a>");
  manual.Write("b.html", "<p>b</p>");
  manual.Write("out/.keep", "");
  const QString folder = QString::fromStdString(manual.path());
  struct Case {
    const char* name;
    MergeMode mode;
    QString contents, output;
    QStringList files;
    bool refused;
  };
  // "./toc.html" differs from "toc.html" as text yet names the same file, so comparing the two
  // strings as typed would miss that refusal.
  const Case cases[] = {
      {"a contents merge", MergeMode::TableOfContents, "toc.html", "out/book.html", {}, false},
      {"a list of files", MergeMode::MultiFile, "", "out/book.html", {"b.html", folder + "/toc.html"}, false},
      {"a contents page that would be replaced", MergeMode::TableOfContents, "toc.html", "./toc.html", {}, true},
      {"a listed file that would be replaced", MergeMode::MultiFile, "", "b.html", {"b.html"}, true},
      {"no output", MergeMode::TableOfContents, "toc.html", "", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::variant<MergeRequest, std::string> made =
        RequestFor(c.mode, c.contents, c.output, c.files, options, folder);
    if (c.refused) {
      ASSERT_TRUE(std::holds_alternative<std::string>(made));
      EXPECT_FALSE(std::get<std::string>(made).empty());
      continue;
    }
    // The streamed text is evaluated only when the assertion fails; with a request in the variant,
    // std::get<std::string> would throw.
    ASSERT_TRUE(std::holds_alternative<MergeRequest>(made)) << std::get<std::string>(made);
    const MergeRequest& request = std::get<MergeRequest>(made);
    EXPECT_EQ(request.mode, c.mode);
    EXPECT_EQ(request.outputPath, QDir(folder).absoluteFilePath(c.output).toStdString());
    // An empty contents field must stay empty: made absolute like the others, it would name the
    // folder itself.
    EXPECT_EQ(request.contentsPath, c.contents.isEmpty() ? "" : manual / "toc.html");
    ASSERT_EQ(request.inputFiles.size(), static_cast<std::size_t>(c.files.size()));
    for (qsizetype i = 0; i < c.files.size(); ++i)
      EXPECT_EQ(request.inputFiles[i], QDir(folder).absoluteFilePath(c.files[i]).toStdString());
    EXPECT_TRUE(request.resolveLinks);
    // Only a contents merge follows.
    EXPECT_EQ(request.follow.mode, c.mode == MergeMode::TableOfContents ? FollowMode::Next : FollowMode::None);
    // Split at the commas between selectors, not at those inside a bracket or quotes.
    EXPECT_EQ(request.removeSelectors,
              (std::vector<std::string>{".sidebar", "nav", "[title=\"a, b\"] p", "[data-x='c,d']"}));
  }
}

}  // namespace
}  // namespace kestrane::ui
