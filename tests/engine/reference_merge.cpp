/*
 * Merges a list of HTML files, or the pages a contents page links to, into one document by running
 * one pass after another over whole strings. Both entry points first read the pages to learn
 * whether they share one encoding, then gather bodies, style sheets and scripts in page order, and
 * leave the cleaning, the head and the writing to Finish. The encoding has to be settled before
 * the first body is added, because in a mixed run the Windows-1252 pages are converted to UTF-8 as
 * they are merged. Problems with single files go into the report and the merge carries on with the
 * rest.
 */
#include "tests/engine/reference_merge.h"

#include <unordered_set>

#include "engine/markup/ascii_case.h"

#include "engine/document/document_assembly.h"
#include "engine/html/document.h"
#include "engine/load/page_cleanup.h"
#include "engine/load/script_harvest.h"
#include "engine/load/style_harvest.h"
#include "engine/load/text_file.h"
#include "engine/markup/text_pass.h"
#include "engine/plan/page_discovery.h"
#include "engine/platform/paths.h"
#include "engine/run/toc_merge.h"
#include "tests/support/document_support.h"

// The merges done the plain way: one document at a time, every pass over one string. Slow on large manuals, and
// easy to check against the rules; the engine's drivers must write the very same bytes.

namespace kestrane::testing {

namespace {

constexpr std::string_view kBlankPrefix = "about:blank";

// Pages follow each other: a PLAINTEXT must end.
const html::BodyMarkupOptions kMergedPage{true};

// Takes off a leading prefix only: "about:blankch1.html" gives "ch1.html", and a bare
// "about:blank" gives an empty name.
std::string PageNameOf(const std::string& href) {
  if (href.starts_with(kBlankPrefix)) return href.substr(kBlankPrefix.size());
  return href;
}

// The cast matters where char is signed: a byte such as 0xE9 would be negative there and pass for
// ASCII. Empty text counts as ASCII.
bool IsAsciiText(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Adds one page to what is known of the run. The first page with a non-ASCII byte sets
// runEncoding, a later one that differs sets mixed, and nothing here clears it again. ASCII pages
// are passed over because their bytes mean the same in both encodings. An ASCII, a Windows-1252
// and a UTF-8 page in turn leave runEncoding at Windows-1252 and mixed true.
void Meet(std::string_view text, std::optional<html::PageEncoding>& runEncoding, bool& mixed) {
  if (IsAsciiText(text)) return;
  const html::PageEncoding page = html::DecodePage(text).encoding;
  if (!runEncoding)
    runEncoding = page;
  else if (*runEncoding != page)
    mixed = true;
}

// The page's style sheets and scripts into the harvests, converted from Windows-1252 when `convert` says so.
void HarvestHead(const html::HtmlDocument& page, const std::string& folder, const MergeJob& job, bool convert,
                 bool mixed, StyleHarvest& styles, ScriptHarvest& scripts) {
  const auto text = [&](const std::string& s) { return convert ? html::Windows1252ToUtf8(s) : s; };
  // The conversion works on a copy of the list, so the page keeps its strings in its own encoding.
  std::vector<html::StyleSheetRef> sheets = page.StyleSheets();
  for (html::StyleSheetRef& sheet : sheets) {
    sheet.href = text(sheet.href);
    sheet.id = text(sheet.id);
    sheet.type = text(sheet.type);
    sheet.cssText = text(sheet.cssText);
  }
  HarvestSheetsFor(sheets, folder, job, styles, mixed);
  std::vector<html::ScriptElement> pageScripts = page.Scripts();
  for (html::ScriptElement& script : pageScripts) {
    script.text = text(script.text);
    script.type = text(script.type);
  }
  HarvestScripts(pageScripts, scripts);
}

// The separators, the head, and the files written, as the end of either mode.
void Finish(const MergeJob& job, const DocumentInfo& info, StyleHarvest& styles, const ScriptHarvest& scripts,
            std::string mergedBody, std::vector<std::string> filesRead, MergeReport& report) {
  RemoveEmptySeparators(mergedBody);
  filesRead.insert(filesRead.end(), styles.sheetFilesRead.begin(), styles.sheetFilesRead.end());
  // The output path is added to this copy alone. It must be kept from being replaced like the
  // files read, but it is not one of them, and filesRead goes on to the writing step without it.
  std::vector<std::string> notToReplace = filesRead;
  notToReplace.push_back(job.request.outputPath);
  std::string head = testing::AssembleHeadFor(job, info, styles, scripts, notToReplace);
  // Copied over after the head is assembled, so that the report has the harvest's problems as they
  // stand by then.
  report.problems.insert(report.problems.end(), styles.problems.begin(), styles.problems.end());
  testing::WriteCleanedDocument(job, job.request.outputPath, filesRead, std::move(head), {FinalCleanup(mergedBody)},
                                styles, report);
}

}  // namespace

// Byte by byte through the serializer's markup: text, tags (name, attribute names, values), comments, CDATA
// sections and the text of the elements written raw. A rule is a plain tag met as text goes.
void RemoveRulesPlainly(std::string& body) {
  // Copies the body to out piece by piece and leaves out the rules. In each round end is set one
  // past the piece that starts at i; a piece that is never closed runs to the end of the body.
  // Whole tags, comments and raw texts are copied without a look inside, so the value in <IMG
  // ALT="<HR>"> stays.
  const std::size_t n = body.size();
  auto at = [&](std::size_t i, std::string_view s) { return body.compare(i, s.size(), s) == 0; };
  std::string out;
  std::size_t i = 0;
  while (i < n) {
    if (body[i] != '<') {
      out += body[i++];
      continue;
    }
    // Just these three spellings are rules, each four characters long. <HR SIZE="1"> matches none
    // of them and is copied like any other tag.
    if (at(i, "<HR>") || at(i, "<hr>") || at(i, "<Hr>")) {
      i += 4;
      continue;
    }
    std::size_t end = n;  // one past what starts at i
    if (at(i, "<!--") || at(i, "<![CDATA[")) {
      // The search starts past the opening mark, 4 or 9 characters long, so that the dashes of
      // "<!-->" do not close the comment they open. Both closing marks are 3 long.
      const bool comment = at(i, "<!--");
      const std::size_t close = body.find(comment ? "-->" : "]]>", i + (comment ? 4 : 9));
      if (close != std::string::npos) end = close + 3;
    } else if (i + 1 < n && (IsAsciiAlpha(body[i + 1]) || body[i + 1] == '/')) {
      // A > ends the tag in every state but Quoted, so <A HREF="a>b"> is one tag up to its last
      // character. Only a double quote opens a quoted value; a single quote merely begins an
      // unquoted one.
      enum { Name, AttributeFirst, AttributeName, ValueStart, Quoted, AfterQuoted, Unquoted, Rest } state = Name;
      std::string name;
      std::size_t j = i + 1;
      // The end is set within the loop body, while j still stands on the closing >. After the loop
      // j is already one further.
      for (bool closed = false; j < n && !closed; ++j) {
        const char c = body[j];
        switch (state) {
          case Name:
            if (c == ' ')
              state = AttributeFirst;
            else if (c == '>')
              closed = true;
            else
              name += c;
            break;
          // The first character after a space belongs to the name whatever it is, so an = found
          // here does not start a value.
          case AttributeFirst:
            if (c == '>')
              closed = true;
            else
              state = AttributeName;
            break;
          case AttributeName:
            if (c == '=')
              state = ValueStart;
            else if (c == '>')
              closed = true;
            break;
          case ValueStart:
            if (c == '"')
              state = Quoted;
            else if (c == ' ')
              state = AttributeFirst;
            else if (c == '>')
              closed = true;
            else
              state = Unquoted;
            break;
          case Quoted:
            if (c == '"') state = AfterQuoted;
            break;
          // Anything but a space or > right after a closing quote leads to Rest, where quotes no
          // longer count: <A B="c"d="e>f"> ends at its first >.
          case AfterQuoted:
            if (c == ' ')
              state = AttributeFirst;
            else if (c == '>')
              closed = true;
            else
              state = Rest;
            break;
          case Unquoted:
            if (c == ' ')
              state = AttributeFirst;
            else if (c == '>')
              closed = true;
            break;
          case Rest:
            if (c == '>') closed = true;
            break;
        }
        if (closed) end = j + 1;
      }
      // The text of these elements is no markup, so an <HR> written in a script has to stay. Names
      // are compared as they stand, in capitals; after a lower-case <script> the walk goes on
      // through the text as usual.
      const bool raw = name == "STYLE" || name == "SCRIPT" || name == "XMP" || name == "IFRAME" || name == "NOEMBED" ||
                       name == "NOFRAMES" || name == "PLAINTEXT";
      if (body[i + 1] != '/' && raw && end < n) {
        const std::size_t textStart = end;
        end = n;
        // PLAINTEXT has no end tag, so end stays at n and the rest of the body is kept untouched.
        // For the others end is set on the end tag, not past it, and the next round copies that
        // tag as an ordinary one.
        if (name != "PLAINTEXT") {
          // A script's end tag is the first the text before it leaves to end it; the first of all when none is.
          const std::string endTag = "</" + name + ">";
          const std::size_t first = body.find(endTag, textStart);
          end = first == std::string::npos ? n : first;
          if (name == "SCRIPT")
            for (std::size_t tag = first; tag != std::string::npos; tag = body.find(endTag, tag + 1))
              if (ScriptTextEndsItsBlock(std::string_view(body).substr(textStart, tag - textStart))) {
                end = tag;
                break;
              }
        }
      }
    } else {
      // A < that opens nothing, as in "a < b", is plain text.
      out += body[i++];
      continue;
    }
    out.append(body, i, end - i);
    i = end;
  }
  body = std::move(out);
}

MergeReport ReferenceMergeFileList(const MergeJob& job) {
  const std::string& outputPath = job.request.outputPath;
  MergeReport report;
  report.outputPath = outputPath;

  StyleHarvest styles;
  SetHarvestMode(styles, MergeMode::MultiFile);
  DeriveCssFileName(styles, outputPath);
  ScriptHarvest scripts;
  scripts.mode = MergeMode::MultiFile;

  // The merged file is UTF-8 when the pages differ; a plain-ASCII page fits either.
  std::vector<std::string> pageTexts;
  std::optional<html::PageEncoding> runEncoding;
  bool mixed = false;
  for (const std::string& path : job.request.inputFiles) {
    ReadFailure error;
    std::optional<std::string> text = ReadTextFile(path, &error);
    // The empty text keeps pageTexts in step with inputFiles, because the merging loop reads both
    // with the same index.
    if (!text) {
      report.problems.push_back(
          {path, error.tooLarge ? FileProblem::Kind::TooLarge : FileProblem::Kind::CannotOpen, error.reason});
      text.emplace();
    }
    // A page that does not parse adds nothing to the merged body, so it has no say in the encoding
    // either.
    if (html::ParseHtmlText(*text).document) Meet(*text, runEncoding, mixed);
    pageTexts.push_back(std::move(*text));
  }

  std::string mergedBody;
  DocumentInfo info;
  std::string pageFolder;
  const std::size_t total = job.request.inputFiles.size();
  for (std::size_t i = 0; i < total; ++i) {
    const std::string& path = job.request.inputFiles[i];
    ReportStep(job, i, total, path);
    // A path without a separator keeps the folder of the page before it: after "book/a.html", a
    // plain "b.html" still uses the folder of the former.
    if (path.find(kPathSeparator) != std::string::npos) pageFolder = FolderOf(path);

    html::ParseResult parsed = html::ParseHtmlText(pageTexts[i]);
    if (!parsed.document) {
      report.problems.push_back({path, FileProblem::Kind::CannotParse, html::DescribeParseStatus(parsed.status)});
      continue;
    }
    const html::HtmlDocument& page = *parsed.document;
    // When the pages agree on Windows-1252 nothing is converted, and the merged file stays in that
    // encoding.
    const bool convert = mixed && page.encoding() == html::PageEncoding::Windows1252;
    const auto text = [&](const std::string& s) { return convert ? html::Windows1252ToUtf8(s) : s; };
    // Title and doctype come from the first file alone. If that one does not parse, the loop has
    // moved on before this point and no later page stands in for it.
    if (i == 0) {
      info.title = text(page.Title());
      info.doctype = text(page.Doctype());
    }
    HarvestHead(page, pageFolder, job, convert, mixed, styles, scripts);
    if (page.HasBody()) {
      std::string pageBody = page.BodyInnerHtml(nullptr, kMergedPage);
      // The link markup is looked for while links and body are both still in the page's own
      // encoding. Converting the body first could keep the two from matching.
      RemoveNavigationLinks(page.Links(), pageBody, NavigationMarkers);
      RemoveRulesPlainly(pageBody);
      // The separator is added once the rules are gone, so that their removal cannot touch it.
      pageBody += PageSeparator;
      mergedBody += text(pageBody);
    }
  }
  // Both counts are of the files asked for, including those that could not be read or parsed.
  report.steps = total;
  report.pages = total;
  // With nothing but ASCII pages runEncoding is empty, and UTF-8 is named because ASCII text is
  // valid in it.
  info.encoding = mixed ? html::PageEncoding::Utf8 : runEncoding.value_or(html::PageEncoding::Utf8);
  Finish(job, info, styles, scripts, std::move(mergedBody), job.request.inputFiles, report);
  return report;
}

MergeReport ReferenceMergeFromToc(const MergeJob& job) {
  const std::string& tocPath = job.request.contentsPath;
  const std::string& outputPath = job.request.outputPath;
  MergeReport report;
  report.outputPath = outputPath;

  StyleHarvest styles;
  SetHarvestMode(styles, MergeMode::TableOfContents);
  DeriveCssFileName(styles, outputPath);
  ScriptHarvest scripts;
  scripts.mode = MergeMode::TableOfContents;

  ReadFailure readError;
  std::optional<std::string> tocText = ReadTextFile(tocPath, &readError);
  if (!tocText) {
    report.problems.push_back(
        {tocPath, readError.tooLarge ? FileProblem::Kind::TooLarge : FileProblem::Kind::CannotOpen, readError.reason});
    // This is the one early return: nothing has been handed to Finish, so no merged document is
    // written.
    report.writeError = "the contents page cannot be read";
    return report;
  }
  const std::string tocFolder = FolderOf(tocPath);
  std::vector<std::string> filesRead = {tocPath};

  DocumentInfo info;
  std::string mergedBody;
  std::optional<html::PageEncoding> runEncoding;
  bool mixed = false;
  Meet(*tocText, runEncoding, mixed);
  html::ParseResult toc = html::ParseHtmlText(*tocText);
  if (!toc.document) {
    // Unlike an unreadable contents page, one that does not parse still goes on to Finish, with an
    // empty body and this entry in the report.
    report.problems.push_back({tocPath, FileProblem::Kind::CannotParse, html::DescribeParseStatus(toc.status)});
  } else {
    const html::HtmlDocument& tocPage = *toc.document;
    const std::vector<html::LinkElement> links = tocPage.HasBody() ? tocPage.Links() : std::vector<html::LinkElement>{};

    // Every page the links take is read first, to know whether the pages share one encoding.
    std::unordered_set<std::string> taken;
    // Holds one entry for each page taken, in the order of first mention. The merging loop walks
    // it with pageIndex, so both loops have to pass over the same links. An empty entry means a
    // name that is no HTML page or a file that could not be read.
    std::vector<std::optional<std::string>> pageTexts;
    for (const html::LinkElement& link : links) {
      std::string pageName = PageNameOf(link.href);
      // The marker test stands first, so a navigation link does not mark its page as taken, and a
      // later ordinary link to that page still counts.
      if (IsNavigationLink(link.outerHtml, TocNavigationMarkers) || !taken.insert(pageName).second) continue;
      const std::string pagePath = JoinPath(tocFolder, pageName);
      std::optional<std::string> pageText;
      if (IsHtmlPagePath(pagePath)) pageText = ReadTextFile(pagePath);
      if (pageText && html::ParseHtmlText(*pageText).document) Meet(*pageText, runEncoding, mixed);
      pageTexts.push_back(std::move(pageText));
    }
    const bool convertToc = mixed && !IsAsciiText(*tocText) && tocPage.encoding() == html::PageEncoding::Windows1252;
    const auto tocString = [&](const std::string& s) { return convertToc ? html::Windows1252ToUtf8(s) : s; };

    info.title = tocString(tocPage.Title());
    info.doctype = tocString(tocPage.Doctype());
    HarvestHead(tocPage, tocFolder, job, convertToc, mixed, styles, scripts);
    if (tocPage.HasBody()) {
      mergedBody = tocString(tocPage.BodyInnerHtml(nullptr, kMergedPage));
      std::unordered_set<std::string> pageNames;
      std::size_t pageIndex = 0;
      for (std::size_t i = 0; i < links.size(); ++i) {
        ReportStep(job, i, links.size(), {});
        // Converted in the same way as the body, or ReplaceAll would not find the link there.
        const std::string linkMarkup = tocString(links[i].outerHtml);
        // Two forms of the name are kept: the raw one finds the file on disk and tells repeated
        // links apart, the converted one is what the merged text contains.
        const std::string rawPageName = PageNameOf(links[i].href);
        const std::string pageName = tocString(rawPageName);
        if (IsNavigationLink(linkMarkup, TocNavigationMarkers)) {
          ReplaceAll(mergedBody, linkMarkup, kRemovedLinkMark);
          // The link may already point at an anchor, when its page was taken by an earlier link.
          std::string rewritten = linkMarkup;
          ReplaceAll(rewritten, pageName, "#" + pageName);
          ReplaceAll(mergedBody, rewritten, kRemovedLinkMark);
          continue;
        }
        // A second round for the same page would add its body again and turn "#ch1.html" into
        // "##ch1.html".
        if (!pageNames.insert(rawPageName).second) continue;

        // This reaches the whole body merged so far, so links in pages added earlier lead to the
        // new anchor too. The anchor itself is added afterwards, as its name would otherwise get
        // the # as well.
        ReplaceAll(mergedBody, pageName, "#" + pageName);
        mergedBody += "\n<a name=\"";
        mergedBody += EscapeDoubleQuotes(pageName);
        mergedBody += "\"></a>";

        const std::string pagePath = JoinPath(tocFolder, rawPageName);
        std::optional<std::string>& pageText = pageTexts[pageIndex++];
        if (!IsHtmlPagePath(pagePath)) {
          report.problems.push_back({pagePath, FileProblem::Kind::NotHtmlPage, ""});
          pageText.emplace();
        } else if (pageText) {
          filesRead.push_back(pagePath);
        } else {
          // The first read kept no reason for its failure, so the file is read again to obtain one
          // for the report.
          ReadTextFile(pagePath, &readError);
          report.problems.push_back({pagePath,
                                     readError.tooLarge ? FileProblem::Kind::TooLarge : FileProblem::Kind::CannotOpen,
                                     readError.reason});
          pageText.emplace();
        }
        html::ParseResult parsed = html::ParseHtmlText(*pageText);
        if (!parsed.document) {
          report.problems.push_back(
              {pagePath, FileProblem::Kind::CannotParse, html::DescribeParseStatus(parsed.status)});
          continue;
        }
        const html::HtmlDocument& page = *parsed.document;
        if (!page.HasBody()) continue;
        const bool convert = mixed && page.encoding() == html::PageEncoding::Windows1252;
        const auto text = [&](const std::string& s) { return convert ? html::Windows1252ToUtf8(s) : s; };
        std::string pageBody = page.BodyInnerHtml(nullptr, kMergedPage);
        RemoveRulesPlainly(pageBody);
        mergedBody += text(pageBody);
        mergedBody += PageSeparator;
        // The page's navigation links are taken out of the whole merged body after the page has
        // joined it, so equal markup in earlier pages goes too. The markup is converted first, to
        // match the text that was added.
        for (const html::LinkElement& link : page.Links())
          if (IsNavigationLink(link.outerHtml, NavigationMarkers))
            ReplaceAll(mergedBody, text(link.outerHtml), kRemovedLinkMark);
      }
      report.steps = links.size();
      // Counts the distinct names linked, including pages that could not be read or parsed, while
      // steps counts all links of the contents page.
      report.pages = pageNames.size();
    }
  }
  info.encoding = mixed ? html::PageEncoding::Utf8 : runEncoding.value_or(html::PageEncoding::Utf8);
  Finish(job, info, styles, scripts, std::move(mergedBody), std::move(filesRead), report);
  return report;
}

}  // namespace kestrane::testing
