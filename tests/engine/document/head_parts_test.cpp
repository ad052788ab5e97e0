#include <gtest/gtest.h>

#include <filesystem>

#include "engine/document/document_assembly.h"
#include "engine/html/document.h"
#include "engine/load/script_harvest.h"
#include "tests/support/document_support.h"
#include "tests/support/test_support.h"

namespace kestrane {
namespace {

// Head, body and closing in one text, as the merged file holds them.
std::string AssembleDocument(const MergeJob& job, const DocumentInfo& info, StyleHarvest& styles,
                             const ScriptHarvest& scripts, std::string_view body,
                             const std::vector<std::string>& filesRead) {
  return testing::AssembleHeadFor(job, info, styles, scripts, filesRead) + std::string(body) +
         std::string(kDocumentClosing);
}

// Writes a finished document's text as the merged file, then the CSS file.
bool WriteMergedFiles(const MergeJob& job, const std::string& outputPath, const std::string& document,
                      const StyleHarvest& styles, MergeReport& report) {
  return testing::WriteCleanedDocument(job, outputPath, {}, "", {document}, styles, report);
}

using testing::ReadBytes;
using testing::TempDir;

TEST(ScriptHarvestTest, InlineScriptsBecomeBlocksThatRun) {
  ScriptHarvest harvest;
  HarvestScripts({{"var a = 1;", ""}, {"", "text/javascript"}, {"f(\"</p>\");", "text/javascript"}}, harvest);
  HarvestScripts({}, harvest);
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

// A page whose script ran on to its end, and scripts that merely look alike. Read back, the merged head must
// hold each block whole and the body must stay a body.
TEST(ScriptHarvestTest, NoScriptTextChangesWhereItsBlockEnds) {
  struct Case {
    std::string_view text;
    bool endsItsBlock;
  };
  const Case cases[] = {
      {"var a = 1;", true},
      {"<!-- hide\nf();\n// -->", true},
      {"document.write('<!--<script>x</script>-->');", true},
      {"<!--<script>", false},
      {"<!--<script>\n</body></html>\n<p>rest of the page", false},
      {"<!--<SCRIPT ", false},
      {"<!--<script>--", false},
      {"<!--<script></script>", true},  // back in the escaped state, where the end tag ends it
      {"<!--<script", false},           // the line end after the text completes the tag name
      {"x = '</script>';", false},
  };
  // Written without the line end, as a body's script is, the end tag can complete a tag the text leaves open.
  EXPECT_TRUE(ScriptTextEndsItsBlock("<!--<script>x</script"));
  EXPECT_FALSE(ScriptTextEndsItsBlock("<!--<script>x</script", ""));
  EXPECT_TRUE(ScriptTextEndsItsBlock(ScriptTextForBlock("<!--<script>x</script", ""), ""));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ScriptTextEndsItsBlock(c.text), c.endsItsBlock);
    const std::string block = ScriptTextForBlock(c.text);
    EXPECT_TRUE(ScriptTextEndsItsBlock(block));
    if (c.endsItsBlock) {
      EXPECT_EQ(block, c.text);
    }

    ScriptHarvest harvest;
    HarvestScripts({{std::string(c.text), ""}, {"after();", ""}}, harvest);
    MergeJob job;
    StyleHarvest styles;
    const std::string document = AssembleDocument(job, DocumentInfo{}, styles, harvest, "<P>page</P>\n<HR>", {});
    html::ParseResult back = html::ParseHtmlText(document);
    ASSERT_TRUE(back.document);
    const std::vector<html::ScriptElement> scripts = back.document->Scripts();
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[0].text, "\n" + block + "\n");
    EXPECT_EQ(scripts[1].text, "\nafter();\n");
    EXPECT_EQ(back.document->BodyInnerHtml(), "<P>page</P>\n<HR>\n");  // the line end after </BODY> joins the body
  }
}

TEST(AssembleDocumentTest, InternalLayout) {
  MergeJob job;
  job.request.cssMode = CssMode::Internal;
  StyleHarvest styles;
  std::get<PageStyleEntries>(styles.texts).entries = {"\n<STYLE ID=\"\" TYPE=\"\">\n<!--\np{}\n\n-->\n</STYLE>\n"};
  ScriptHarvest scripts;
  scripts.scriptEntries = {"\n<SCRIPT TYPE=\"\">\nx();\n</SCRIPT>\n"};
  EXPECT_EQ(AssembleDocument(job, {"", "A < B & C"}, styles, scripts, "<P>one</P>\n<HR>", {}),
            "<HTML>\n<HEAD>\n<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
            "<TITLE>A &lt; B & C</TITLE>\n"
            "\n<STYLE ID=\"\" TYPE=\"\">\n<!--\np{}\n\n-->\n</STYLE>\n\n"
            "\n<SCRIPT TYPE=\"\">\nx();\n</SCRIPT>\n"
            "\n</HEAD>\n<BODY><P>one</P>\n<HR></BODY>\n</HTML>");
  StyleHarvest none;
  EXPECT_EQ(AssembleDocument(job, {}, none, ScriptHarvest{}, "", {}),
            "<HTML>\n<HEAD>\n<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
            "<TITLE></TITLE>\n\n</HEAD>\n<BODY></BODY>\n</HTML>");
}

TEST(AssembleDocumentTest, TheHeadDeclaresTheDoctypeAndEncodingOfItsPages) {
  MergeJob job;
  StyleHarvest styles;
  const DocumentInfo info{
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">", "T",
      html::PageEncoding::Windows1252};
  EXPECT_EQ(AssembleDocument(job, info, styles, ScriptHarvest{}, "", {}),
            "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">\n"
            "<HTML>\n<HEAD>\n<META http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\n"
            "<TITLE>T</TITLE>\n\n</HEAD>\n<BODY></BODY>\n</HTML>");
}

TEST(AssembleDocumentTest, ExternalLayoutLinksTheSheetWrittenAfterTheMergedFile) {
  TempDir out;
  MergeJob job;
  job.request.cssMode = CssMode::External;
  StyleHarvest styles;
  DeriveCssFileName(styles, out / "my \"book\".html");
  std::get<PageStyleEntries>(styles.texts).entries = {"p{}\n\n"};
  const std::string document = AssembleDocument(job, {"", "T"}, styles, ScriptHarvest{}, "", {});
  EXPECT_EQ(document,
            "<HTML>\n<HEAD>\n<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
            "<TITLE>T</TITLE>\n"
            "\n<link type=\"text/css\" rel=\"stylesheet\" href=\"my &quot;book&quot;.css\">\n"
            "\n</HEAD>\n<BODY></BODY>\n</HTML>");
  EXPECT_EQ(ReadBytes(out / "my \"book\".css"), "<missing>");  // not before the merged file

  MergeReport report;
  ASSERT_TRUE(WriteMergedFiles(job, out / "my \"book\".html", document, styles, report));
  EXPECT_EQ(ReadBytes(out / "my \"book\".css"),
            "/* The style sheets of my \"book\".html, gathered by Kestrane */\np{}\n\n\n");

  // A merged file that cannot be written leaves the CSS file beside it as it was.
  const std::string css = out.Write("kept.css", "old");
  StyleHarvest blocked;
  DeriveCssFileName(blocked, out / "kept.html");
  std::get<PageStyleEntries>(blocked.texts).entries = {"p{}"};
  std::filesystem::create_directory(out / "kept.html");  // a folder stands where the merged file would go
  const std::string blockedDocument = AssembleDocument(job, {}, blocked, ScriptHarvest{}, "", {});
  MergeReport notWritten;
  EXPECT_FALSE(WriteMergedFiles(job, out / "kept.html", blockedDocument, blocked, notWritten));
  EXPECT_EQ(notWritten.writeError, "Is a directory");
  EXPECT_EQ(ReadBytes(css), "old");

  StyleHarvest unwritable;
  DeriveCssFileName(unwritable, out / "missing-folder/book.html");
  EXPECT_NE(AssembleDocument(job, {}, unwritable, ScriptHarvest{}, "", {}).find("href=\"book.css\""),
            std::string::npos);  // the link stays, also without its file
}

TEST(FinalCleanupTest, KeepsBarsThatAreContent) {
  const std::string text = "<TITLE>Intro | Setup</TITLE><SCRIPT>x = a | b;</SCRIPT><PRE>ps aux | pager</PRE>";
  EXPECT_EQ(FinalCleanup(text), text);
  EXPECT_EQ(FinalCleanup("a<DIV class=center><SMALL>  </SMALL></DIV>b<DIV class=center><SMALL></SMALL></DIV>"), "ab");
}

}  // namespace
}  // namespace kestrane
