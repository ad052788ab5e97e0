/*
 * Gathers loaded pages one after another into a body, a title, head parts and a report, then hands
 * the whole to the writer. AddPage settles encodings before it takes anything from the page, so
 * what is gathered stays in one encoding even when a later page turns the run to UTF-8. The body
 * lives either in body_, for passes over its full text, or as pieces in pageBodies_, which the
 * writer may drain while pages still arrive. Finish or Abandon ends the run and moves the report
 * out, so the object is spent after either.
 */
#include "engine/document/merged_document.h"

#include "engine/load/page_cleanup.h"
#include "engine/platform/paths.h"

namespace kestrane {

// The plan's write policy counts just for cleaned pages; an indexed body is written at the end,
// since its passes may still change text anywhere in it. head_ and scope_ refer into the plan, and
// styles_.scope points at that same scope object, not at a copy.
MergedDocument::MergedDocument(const MergeJob& job, const MergePlan& plan)
    : job_(job),
      head_(plan.head),
      passes_(plan.body == BodyKind::IndexedText),
      scope_(*plan.scope),
      body_(job.tuning.chunkBytes),
      writer_(plan.body == BodyKind::CleanedPages ? plan.write : WritePolicy::AtEnd, job.request.outputPath) {
  SetHarvestMode(styles_, head_.harvest);
  styles_.scope = &scope_;
  scripts_.mode = head_.harvest;
  if (head_.distinctParts) styles_.distinct.emplace();
  scripts_.distinct = head_.distinctParts;
  DeriveCssFileName(styles_, job.request.outputPath);
  report_.outputPath = job.request.outputPath;
  report_.linksWereResolved = plan.resolveLinks;
}

// Consumes the page: its title, doctype and body are moved out. A page with no identity can't be
// recognised again, so its bytes are added each time.
bool MergedDocument::AddPage(LoadedPage& page, const std::string& path, const PageUse& use) {
  // A contents page can name one file under many spellings: it is read each time, but what the merged text may
  // grow to is held to what the manual holds.
  if (!page.identity || countedFiles_.emplace(page.identity->device, page.identity->inode).second)
    bytesRead_ += page.bytesRead;
  if (page.skipped) {
    report_.problems.push_back(
        {path, page.outsideManual ? FileProblem::Kind::OutsideManual : FileProblem::Kind::NotHtmlPage, ""});
  } else {
    // Pushed together so that both lists match by index; Finish relies on it. This comes before
    // the parse check, so a page that fails to parse is still protected from being overwritten by
    // the output.
    filesRead_.push_back(path);
    readIdentities_.push_back(page.identity);
    if (!page.opened)
      report_.problems.push_back(
          {path, page.tooLarge ? FileProblem::Kind::TooLarge : FileProblem::Kind::CannotOpen, page.readError});
  }
  if (path.find(kPathSeparator) != std::string::npos) pageFolder_ = FolderOf(path);
  if (!page.parsed) {
    if (page.opened)
      report_.problems.push_back({path, FileProblem::Kind::CannotParse, html::DescribeParseStatus(page.parseStatus)});
    return false;
  }
  // A file that could not be read was parsed as an empty page: it did not reach the body.
  if (page.opened) report_.mergedPages.push_back({path, page.bytesRead});

  if (!page.undecodedCharset.empty())
    report_.problems.push_back({path, FileProblem::Kind::UndecodableCharset, page.undecodedCharset});
  // True at most once per run, on the first page whose encoding differs from the earlier ones. For
  // two Windows-1252 pages and then a UTF-8 one, the third call converts what the first two left.
  if (encoding_.Meet(page.encoding)) {
    const html::PageEncoding gathered = encoding_.gathered();
    if (gathered != html::PageEncoding::Utf8) {
      // Has to come before the loop over pageBodies_: it brings back bodies already in the file,
      // which would otherwise keep their old bytes.
      writer_.WriteAtEnd(pageBodies_);
      ConvertToUtf8(body_, gathered);
      for (std::string& body : pageBodies_) ConvertToUtf8(body, gathered);
      ConvertToUtf8(info_.title, gathered);
      ConvertToUtf8(info_.doctype, gathered);
      ConvertToUtf8(scripts_, gathered);
      if (onTurnToUtf8_) onTurnToUtf8_(gathered);
    }
    // Runs even when the gathered text is UTF-8 already, since sheets read from files carry an
    // encoding of their own.
    ConvertToUtf8(styles_, gathered);
  }
  // A body prepared for the indexed text goes in as it came, unless it must change first.
  if (page.preparedBody && (!passes_ || encoding_.MustConvert(page.encoding))) {
    // Converting a page works on page.body, so the prepared form is turned back into plain text
    // first and dropped, which also sends it down the other branch below.
    page.body = std::string(page.preparedBody->text());
    page.preparedBody.reset();
  }
  if (encoding_.MustConvert(page.encoding)) ConvertToUtf8(page);

  if (use.title) {
    info_.title = std::move(page.title);
    info_.doctype = std::move(page.doctype);
  }
  if (use.headParts) {
    styles_.pageEncoding = page.textEncoding;
    // Once the run is mixed, new sheets are asked for in UTF-8, because the conversion above won't
    // run again for them.
    HarvestStyleSheets(page.styleSheets, pageFolder_, head_.cssMode, styles_, encoding_.mixed() || head_.sheetsInUtf8,
                       page.sheetFiles);
    HarvestScripts(page.scripts, scripts_, pageFolder_);
  }
  if (page.hasBody && embedded_ != nullptr) embedded_->CountImageUses(page.imageUses);
  if (page.hasBody && page.preparedBody) {
    body_.Append(std::move(*page.preparedBody));
    if (use.separator) body_.Append(PageSeparator);
  } else if (page.hasBody) {
    // The separator joins the body's own string, so a page adds one piece and piece indexes aren't
    // shifted by separators.
    if (use.separator) page.body += PageSeparator;
    Append(std::move(page.body));
  }
  writer_.PagesCame(
      [this] {
        // A copy, so that the head can be built with the encoding known so far while info_ gets
        // its own in Finish, when the run is settled.
        DocumentInfo info = info_;
        info.encoding = encoding_.encoding();
        return AssembleHead(head_, info, styles_, scripts_, {});
      },
      pageBodies_);
  return true;
}

// Call it before the first AddPage: pages added while embedded_ is null don't have their images
// counted.
void MergedDocument::EmbedResources(EmbeddedResources* resources) {
  embedded_ = resources;
  // The resources' data go in as the file is written, from what the whole run showed.
  if (embedded_ != nullptr) writer_.WriteAtEnd(pageBodies_);
}

void MergedDocument::ResolveStyleSheets(std::function<std::string(std::string_view, const std::string&)> rewriteCss) {
  if (!styles_.distinct) styles_.distinct.emplace();
  styles_.distinct->rewriteCss = std::move(rewriteCss);
}

void MergedDocument::ResolveHeadAddresses(std::function<std::string(std::string_view, const std::string&)> rebase,
                                          std::function<std::optional<std::string>(const std::string&)> scriptText) {
  if (!styles_.distinct) styles_.distinct.emplace();
  // Copied here because the next line moves the same function into scripts_.
  styles_.distinct->rebaseHref = rebase;
  scripts_.rebaseSrc = std::move(rebase);
  scripts_.fileText = std::move(scriptText);
}

void MergedDocument::RewriteStyleSheets(const std::function<std::string(std::string_view)>& rewrite) {
  RewriteSheetTexts(styles_, rewrite);
  if (embedded_ != nullptr) embedded_->RewriteSheets(rewrite);
}

void MergedDocument::RewritePageSheets(
    const std::function<std::string(const std::vector<std::size_t>& pages, std::string_view)>& rewrite) {
  RewriteEachSheetText(
      styles_, [&](std::size_t sheet, std::string_view css) { return rewrite(styles_.sheetTexts[sheet].pages, css); });
}

void MergedDocument::Append(std::string text) {
  if (passes_)
    body_.Append(text);
  else
    pageBodies_.push_back(std::move(text));
}

void MergedDocument::NoteOutsideManual(const std::string& path) {
  // Paths are compared as spelled, so one name noted twice gives one problem.
  if (outsideNoted_.insert(path).second) report_.problems.push_back({path, FileProblem::Kind::OutsideManual, ""});
}

MergeReport MergedDocument::Abandon(std::string reason) {
  writer_.Abandon();
  report_.written = false;
  report_.writeError = std::move(reason);
  return std::move(report_);
}

MergeReport MergedDocument::Finish() {
  info_.encoding = encoding_.encoding();
  const std::string& outputPath = job_.request.outputPath;
  // The page files stay first, in the order of readIdentities_, which covers just that leading
  // part of the list.
  std::vector<std::string> inputs = filesRead_;
  inputs.insert(inputs.end(), styles_.sheetFilesRead.begin(), styles_.sheetFilesRead.end());
  inputs.insert(inputs.end(), scripts_.filesRead.begin(), scripts_.filesRead.end());
  if (embedded_ != nullptr) {
    const std::vector<std::string> shown = embedded_->Paths();
    inputs.insert(inputs.end(), shown.begin(), shown.end());
  }
  // The output path is added so that the CSS file can't be given the merged file's own name.
  std::vector<std::string> notToReplace = inputs;
  notToReplace.push_back(outputPath);
  std::string head = AssembleHead(head_, info_, styles_, scripts_, notToReplace,
                                  embedded_ != nullptr ? EmbeddedResources::SharedImagesPlaceholder() : "");
  // The attributes go in before the last character: "<BODY>" with " class=x" becomes "<BODY
  // class=x>". The head used to begin the file early lacks them, so setting any makes the two
  // heads differ.
  if (!bodyAttributes_.empty() && head.ends_with('>')) head.insert(head.size() - 1, bodyAttributes_);
  report_.problems.insert(report_.problems.end(), styles_.problems.begin(), styles_.problems.end());
  // One writer for both bodies: the indexed one is cleaned on its way out, the pages came cleaned.
  const IndexedBody indexed(body_, job_.tuning);
  // Holds the pieces not yet written; the writer puts those already in its file before them.
  const CleanedBodies cleaned(pageBodies_);
  writer_.Finish(head_.cssMode, inputs, std::move(head), passes_ ? static_cast<const MergedBody&>(indexed) : cleaned,
                 styles_, report_, embedded_, readIdentities_);
  if (embedded_ != nullptr) embedded_->Report(report_);
  return std::move(report_);
}

}  // namespace kestrane
