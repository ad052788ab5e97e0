#include <gtest/gtest.h>

#include "engine/document_assembly.h"
#include "engine/script_harvest.h"
#include "tests/support/test_support.h"

namespace kestrane {
namespace {

using testing::ReadBytes;
using testing::TempDir;

TEST(ScriptHarvestTest, InlineScriptsBecomeBlocksThatRun) {
  ScriptHarvest harvest;
  // The entry without text yields no block, so this call adds one harvest entry holding two
  // blocks. The empty call after it adds none, and the third call adds the second entry.
  HarvestScripts({{"var a = 1;", ""}, {"", "text/javascript"}, {"f(\"</p>\");", "text/javascript"}}, harvest);
  HarvestScripts({}, harvest);
  // The text repeats the first script under another type and must still be kept. The quote in that
  // type becomes &quot; in the attribute, where a bare one would end the value.
  HarvestScripts({{"var a = 1;", "module\"x"}}, harvest);
  ASSERT_EQ(harvest.scriptEntries.size(), 2u);
  EXPECT_EQ(ScriptPart(harvest),
            "\n<SCRIPT TYPE=\"\">\nvar a = 1;\n</SCRIPT>\n"
            "\n<SCRIPT TYPE=\"text/javascript\">\nf(\"</p>\");\n</SCRIPT>\n"
            "\n<SCRIPT TYPE=\"module&quot;x\">\nvar a = 1;\n</SCRIPT>\n");

  ScriptHarvest toc;
  toc.mode = MergeMode::TableOfContents;
  HarvestScripts({{"x();", ""}}, toc);
  HarvestScripts({{"y();", ""}}, toc);
  EXPECT_TRUE(toc.scriptEntries.empty());
  EXPECT_EQ(ScriptPart(toc), "\n<SCRIPT TYPE=\"\">\nx();\n</SCRIPT>\n\n<SCRIPT TYPE=\"\">\ny();\n</SCRIPT>\n");
}

TEST(AssembleDocumentTest, InternalLayout) {
  MergeJob job;
  job.cssMode = kCssInternal;
  StyleHarvest styles;
  styles.styleEntries = {"\n<STYLE ID=\"\" TYPE=\"\">\n<!--\np{}\n\n-->\n</STYLE>\n"};
  ScriptHarvest scripts;
  scripts.scriptEntries = {"\n<SCRIPT TYPE=\"\">\nx();\n</SCRIPT>\n"};
  EXPECT_EQ(AssembleDocument(job, "A < B & C", styles, scripts, "<P>one</P>\n<HR>", {}),
            "<HTML>\n<HEAD>\n<TITLE>A &lt; B & C</TITLE>\n"
            "\n<STYLE ID=\"\" TYPE=\"\">\n<!--\np{}\n\n-->\n</STYLE>\n\n"
            "\n<SCRIPT TYPE=\"\">\nx();\n</SCRIPT>\n"
            "\n</HEAD>\n<BODY><P>one</P>\n<HR></BODY>\n</HTML>");
  StyleHarvest none;
  EXPECT_EQ(AssembleDocument(job, "", none, ScriptHarvest{}, "", {}),
            "<HTML>\n<HEAD>\n<TITLE></TITLE>\n\n</HEAD>\n<BODY></BODY>\n</HTML>");
}

TEST(AssembleDocumentTest, ExternalLayoutWritesTheSheetAndLinksIt) {
  TempDir out;
  MergeJob job;
  job.cssMode = kCssExternal;
  StyleHarvest styles;
  DeriveCssFileName(styles, out / "my \"book\".html");
  styles.styleEntries = {"p{}\n\n"};
  EXPECT_EQ(AssembleDocument(job, "T", styles, ScriptHarvest{}, "", {}),
            "<HTML>\n<HEAD>\n<TITLE>T</TITLE>\n"
            "\n<link type=\"text/css\" rel=\"stylesheet\" href=\"my &quot;book&quot;.css\">\n"
            "\n</HEAD>\n<BODY></BODY>\n</HTML>");
  EXPECT_EQ(ReadBytes(out / "my \"book\".css"), "p{}\n\n\n");

  StyleHarvest unwritable;
  DeriveCssFileName(unwritable, out / "missing-folder/book.html");
  EXPECT_NE(AssembleDocument(job, "T", unwritable, ScriptHarvest{}, "", {}).find("href=\"book.css\""),
            std::string::npos);  // the link stays, also without its file
}

TEST(FinalCleanupTest, RemovesBarsEverywhere) {
  EXPECT_EQ(FinalCleanup("<TITLE>Intro | Setup</TITLE><SCRIPT>x = a | b;</SCRIPT>"),
            "<TITLE>IntroSetup</TITLE><SCRIPT>x = ab;</SCRIPT>");
}

}  // namespace
}  // namespace kestrane
