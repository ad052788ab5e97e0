#include "engine/document/merged_document.h"

#include "engine/load/page_cleanup.h"
#include "engine/platform/paths.h"

namespace kestrane {

MergedDocument::MergedDocument(const MergeJob& job, const MergePlan& plan)
    : job_(job),
      head_(plan.head),
      passes_(plan.body == BodyKind::IndexedText),
      scope_(*plan.scope),
      body_(job.tuning.chunkBytes),
      writeEarly_(plan.writeAsPagesCome && plan.body == BodyKind::CleanedPages) {
  styles_.mode = head_.harvest;
  styles_.scope = &scope_;
  scripts_.mode = head_.harvest;
  styles_.keepDerivedName = head_.rewriteSheetAddresses;
  DeriveCssFileName(styles_, job.request.outputPath);
  report_.outputPath = job.request.outputPath;
  report_.linksWereResolved = plan.resolveLinks;
}

bool MergedDocument::AddPage(LoadedPage& page, const std::string& path, const PageUse& use) {
  // A contents page can name one file under many spellings: it is read each time, but what the merged text may
  // grow to is held to what the manual holds.
  if (!page.identity || countedFiles_.emplace(page.identity->device, page.identity->inode).second)
    bytesRead_ += page.bytesRead;
  if (page.skipped) {
    report_.problems.push_back(
        {path, page.outsideManual ? FileProblem::Kind::OutsideManual : FileProblem::Kind::NotHtmlPage, ""});
  } else {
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

  if (encoding_.Meet(page.encoding)) {
    const bool gathered1252 = encoding_.gatheredWindows1252();
    if (gathered1252) {
      StopWritingEarly();
      ConvertToUtf8(body_);
      for (std::string& body : pageBodies_) ConvertToUtf8(body);
      ConvertToUtf8(info_.title);
      ConvertToUtf8(info_.doctype);
      ConvertToUtf8(scripts_);
      if (onTurnToUtf8_) onTurnToUtf8_();
    }
    ConvertToUtf8(styles_, gathered1252);
  }
  // A body prepared for the indexed text goes in as it came, unless it must change first.
  if (page.preparedBody && (!passes_ || encoding_.MustConvert(page.encoding))) {
    page.body = std::string(page.preparedBody->text());
    page.preparedBody.reset();
  }
  if (encoding_.MustConvert(page.encoding)) ConvertToUtf8(page);

  if (use.title) {
    info_.title = std::move(page.title);
    info_.doctype = std::move(page.doctype);
  }
  if (use.headParts) {
    HarvestStyleSheets(page.styleSheets, pageFolder_, head_.cssMode, styles_, encoding_.mixed() || head_.sheetsInUtf8,
                       page.sheetFiles);
    HarvestScripts(page.scripts, scripts_);
  }
  if (page.hasBody && embedded_ != nullptr) embedded_->CountImageUses(page.imageUses);
  if (page.hasBody && page.preparedBody) {
    body_.Append(std::move(*page.preparedBody));
    if (use.separator) body_.Append(PageSeparator);
  } else if (page.hasBody) {
    if (use.separator) page.body += PageSeparator;
    Append(std::move(page.body));
  }
  if (writeEarly_) WriteEarly();
  return true;
}

void MergedDocument::WriteEarly() {
  if (embedded_ != nullptr) return StopWritingEarly();
  if (!early_) {
    DocumentInfo info = info_;
    info.encoding = encoding_.encoding();
    early_ = std::make_unique<EarlyOutput>();
    early_->head = AssembleHead(head_, info, styles_, scripts_, {});
    const std::string head = FinalCleanup(early_->head);
    // Nothing went into it yet: the end writes the file whole, and reports what went wrong.
    if (!early_->file.Open(job_.request.outputPath) || !early_->file.Write(head)) return StopWritingEarly();
    early_->headBytes = early_->bytes = head.size();
  }
  if (!early_->error.empty()) return;
  // A body written is no longer held: the file holds it.
  for (std::string& body : pageBodies_) {
    if (!early_->file.Write(body)) {
      early_->error = early_->file.error();
      return;
    }
    early_->bytes += body.size();
    ++early_->bodies;
  }
  pageBodies_.clear();
}

void MergedDocument::StopWritingEarly() {
  writeEarly_ = false;
  if (early_ && early_->bodies > 0 && early_->error.empty()) {
    // The bodies written come back, to be converted with the rest.
    std::string written;
    if (early_->file.ReadBack(early_->headBytes, [&](std::string_view piece) {
          written.append(piece);
          return true;
        })) {
      pageBodies_.insert(pageBodies_.begin(), std::move(written));
    } else {
      early_->error = early_->file.error();
      return;  // kept, for the end to report
    }
  }
  if (early_ && early_->error.empty()) early_.reset();  // its temporary file goes; the end writes the file whole
}

void MergedDocument::ResolveStyleSheets(std::function<std::string(std::string_view, const std::string&)> rewriteCss) {
  styles_.rewriteCss = std::move(rewriteCss);
}

void MergedDocument::Append(std::string text) {
  if (passes_)
    body_.Append(text);
  else
    pageBodies_.push_back(std::move(text));
}

void MergedDocument::NoteOutsideManual(const std::string& path) {
  if (outsideNoted_.insert(path).second) report_.problems.push_back({path, FileProblem::Kind::OutsideManual, ""});
}

MergeReport MergedDocument::Abandon(std::string reason) {
  writeEarly_ = false;
  early_.reset();
  report_.written = false;
  report_.writeError = std::move(reason);
  return std::move(report_);
}

MergeReport MergedDocument::Finish() {
  info_.encoding = encoding_.encoding();
  const std::string& outputPath = job_.request.outputPath;
  std::vector<std::string> inputs = filesRead_;
  inputs.insert(inputs.end(), styles_.sheetFilesRead.begin(), styles_.sheetFilesRead.end());
  if (embedded_ != nullptr) {
    const std::vector<std::string> shown = embedded_->Paths();
    inputs.insert(inputs.end(), shown.begin(), shown.end());
  }
  std::vector<std::string> notToReplace = inputs;
  notToReplace.push_back(outputPath);
  std::string head = AssembleHead(head_, info_, styles_, scripts_, notToReplace,
                                  embedded_ != nullptr ? EmbeddedResources::SharedImagesPlaceholder() : "");
  report_.problems.insert(report_.problems.end(), styles_.problems.begin(), styles_.problems.end());
  // One writer for both bodies: the indexed one is cleaned on its way out, the pages came cleaned.
  const IndexedBody indexed(body_, job_.tuning);
  const CleanedBodies cleaned(pageBodies_);
  WriteMergedDocument(head_.cssMode, outputPath, inputs, std::move(head),
                      passes_ ? static_cast<const MergedBody&>(indexed) : cleaned, styles_, report_, embedded_,
                      early_.get(), readIdentities_);
  early_.reset();
  if (embedded_ != nullptr) embedded_->Report(report_);
  return std::move(report_);
}

}  // namespace kestrane
