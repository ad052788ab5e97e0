#include "engine/page_cleanup.h"

#include <gtest/gtest.h>

#include "engine/document_assembly.h"

namespace kestrane {
namespace {

TEST(IsNavigationLinkTest, RecognisesTheLinkTextAlone) {
  struct Case {
    std::string_view markup;
    bool merged;  // with the markers for merged pages
    bool toc;     // with the markers for the contents page
  };
  const Case cases[] = {
      {"<A href=b.htm>Next</A>", true, true},
      {"<A href=b.htm> NEXT </A>", true, true},
      {"<A href=b.htm>Pre vious</A>", true, true},  // spaces are dropped, wherever they are
      {"<A href=toc.htm>Table of Contents</A>", true, false},
      {"<A href=a.htm>Back</A>", true, true},
      {"<A href=a.htm><B>Next</B></A>", true, true},
      {"<A href=f.htm>Framed</A>", true, true},
      {"<A href=b.htm>Next page</A>", false, false},
      {"<A href=toc.htm>Contents:</A>", false, false},
      {"<A href=b.htm>Next&gt;</A>", false, false},
      {"<A href=b.htm><IMG alt=Next src=n.gif></A>", false, false},
      {"<A href=b.htm>Next\tpage</A>", false, false},
      {"<A href=toc.htm>Table\nof Contents</A>", false, false},  // only spaces are dropped
      {"<A href=toc.htm>Table&nbsp;of Contents</A>", false, false},
      {"<A href=x.htm>Nextä</A>", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markup);
    EXPECT_EQ(IsNavigationLink(c.markup, NavigationMarkers), c.merged);
    EXPECT_EQ(IsNavigationLink(c.markup, TocNavigationMarkers), c.toc);
  }
}

TEST(RemoveNavigationLinksTest, RemovesEveryCopyOfANavigationLinkOnly) {
  const std::vector<html::LinkElement> links = {
      {"<A href=a.htm>Previous</A>", "a.htm"},
      {"<A href=c.htm>Next</A>", "c.htm"},
      {"<A href=c.htm>Next page</A>", "c.htm"},
  };
  std::string body =
      "<A href=a.htm>Previous</A> | <A href=c.htm>Next</A>\n<P>Text <A href=c.htm>Next page</A></P>\n"
      "<A href=c.htm>Next</A>";
  RemoveNavigationLinks(links, body, NavigationMarkers);
  EXPECT_EQ(body, " | \n<P>Text <A href=c.htm>Next page</A></P>\n");
}

TEST(RemoveRulesTest, RemovesThePlainFormsOnly) {
  std::string body = "<HR><hr><Hr><hR><HR class=x>\n<!-- <HR> -->";
  RemoveRules(body);
  EXPECT_EQ(body, "<hR><HR class=x>\n<!--  -->");
}

// A bar of three links, all removed, leaves nothing at all once the separators and the emptied bar are gone.
TEST(PageCleanupTest, AnEmptiedNavigationBarVanishes) {
  struct Case {
    std::string_view body, expected;
  };
  const Case cases[] = {
      {"<DIV class=center><SMALL> |  | </SMALL></DIV>", ""},
      {"<DIV class=center><SMALL> | </SMALL></DIV>", ""},
      {"<DIV class=center><SMALL></SMALL></DIV>", ""},
      {"a |  | b", "a  b"},
      {"<div class=center><small> |  | </small></div>", "<div class=center><small>  </small></div>"},
      {"<DIV class=\"center\"><SMALL>  </SMALL></DIV>", "<DIV class=\"center\"><SMALL>  </SMALL></DIV>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::string body(c.body);
    RemoveEmptySeparators(body);
    EXPECT_EQ(FinalCleanup(body), c.expected);
  }
}

}  // namespace
}  // namespace kestrane
