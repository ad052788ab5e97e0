#include "engine/job/provisional_pages.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_support.h"

namespace kestrane {
namespace {

using testing::TempDir;

LinkTarget File(const std::string& path) { return {LinkTarget::Kind::File, path, false, "", false, ""}; }

// The questions a page loaded early asked, each answered as a plan holding every HTML file there is would, then
// checked against the plan as it turned out: a page it holds (under either path), a file it does not hold (which
// the page's links can still be written for), and a file guessed no page that the plan holds after all.
TEST(ProvisionalPagesTest, AnswersAsEveryPageWereTakenAndChecksTheAnswersAgainstThePlan) {
  TempDir site;
  site.Write("a.html", "a");
  site.Write("b.html", "b");
  site.Write("c.html", "c");
  site.Write("notes.txt", "n");
  site.Write("sub/index.html", "s");
  std::filesystem::create_symlink(site / "b.html", site / "alias.html");
  ResolvePlan plan(site / "out");
  ProvisionalPages numbers(plan, [&plan](const std::string& path) {
    return path.ends_with(".html") && plan.files().Of(path) == FileKinds::Kind::File;
  });
  std::vector<std::size_t> asked;
  const std::size_t own = numbers.Own(site / "a.html", asked);
  const std::size_t b = numbers.PageOf(File(site / "b.html"), asked);
  const std::size_t alias = numbers.PageOf(File(site / "alias.html"), asked);
  const std::size_t sub = numbers.PageOf(File(site / "sub"), asked);
  const std::size_t c = numbers.PageOf(File(site / "c.html"), asked);
  EXPECT_EQ(numbers.PageOf(File(site / "notes.txt"), asked), ProvisionalPages::kNoPage);
  EXPECT_EQ(numbers.PageOf({LinkTarget::Kind::External, "", false, "", false, ""}, asked), ProvisionalPages::kNoPage);
  std::vector<std::size_t> missing;
  EXPECT_EQ(numbers.PageOf(File(site / "missing.html"), missing), ProvisionalPages::kNoPage);
  EXPECT_EQ(alias, b);                                         // one file under two paths: one page
  EXPECT_EQ(numbers.PageOf(File(site / "b.html"), asked), b);  // asked again, answered alike
  EXPECT_EQ(asked.size(), 7u);                                 // the external link asked nothing

  // The plan takes the pages in another order, holds no c.html, and holds the missing page (as a contents page's
  // link to a file that is not there would).
  plan.AddPage(site / "sub/index.html");
  plan.AddPage(site / "a.html");
  plan.AddPage(site / "b.html");
  plan.AddPage(site / "missing.html");
  plan.AssignPrefixes();
  const ProvisionalPages::Settled settled = numbers.Settle();
  EXPECT_EQ(settled.PageOf(own), 1u);
  EXPECT_EQ(settled.PageOf(b), 2u);
  EXPECT_EQ(settled.PageOf(sub), 0u);
  EXPECT_EQ(settled.PageOf(c), ProvisionalPages::kNoPage);
  EXPECT_TRUE(settled.Holds(asked));
  EXPECT_FALSE(settled.Holds(missing));
}

}  // namespace
}  // namespace kestrane
