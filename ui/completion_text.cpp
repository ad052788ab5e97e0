/*
 * Builds the message that ends a run from its MergeReport, with the cause of a failure first and
 * the long lists near the end. CompletionText works on a copy of the report's problems and takes
 * out those that lead the message, so that they do not come again in the list of unread files. The
 * helpers share no state: each returns a piece of text or appends to the one passed in, so the
 * order of the calls is the order on the screen. Line breaks belong to the pieces, and moving one
 * means checking the breaks around it.
 */
#include "ui/completion_text.h"

#include <algorithm>
#include <vector>

namespace kestrane::ui {

namespace {

// The limit holds for each list by itself, so the four lists together can show forty items.
constexpr std::size_t kListedProblems = 10;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A heading, then the first kListedProblems items a line each, then how many more there are.
template <typename Item, typename Line>
void AppendListed(QString& text, const QString& heading, const std::vector<Item>& items, Line line) {
  if (items.empty()) return;
  // Breaks come before the heading and before each item, and none after the last, so the next
  // list's two breaks leave exactly one blank line.
  text += QStringLiteral("\n\n") + heading;
  const std::size_t listed = std::min(kListedProblems, items.size());
  for (std::size_t i = 0; i < listed; ++i) text += '\n' + line(items[i]);
  // Twelve items give ten lines and "and 2 more"; exactly ten give no such line.
  if (items.size() > listed) text += QStringLiteral("\nand %1 more").arg(items.size() - listed);
}

QString WithReason(QString line, const std::string& reason) {
  // Paths and reasons are joined with + instead of going through arg(), so a file name that
  // contains %1 is shown unchanged.
  if (!reason.empty()) line += QStringLiteral(" (") + Q(reason) + ')';
  return line;
}

QString ContentsPageLine(const FileProblem& contents) {
  const QString heading =
      contents.kind == FileProblem::Kind::CannotOpen ? QStringLiteral("The contents page could not be read:\n")
      : contents.kind == FileProblem::Kind::TooLarge ? QStringLiteral("The contents page is too large to read:\n")
                                                     : QStringLiteral("The contents page could not be parsed:\n");
  QString path = Q(contents.path);
  // Only the too-large case adds the reason; for the other kinds the heading and the path are the
  // whole message.
  if (contents.kind == FileProblem::Kind::TooLarge) path = WithReason(path, contents.reason);
  return heading + path + QStringLiteral("\n\n");
}

// What became of the merged file, and of the CSS file it links.
QString OutcomeLine(const MergeReport& report, const FileProblem* cssFile, bool contentsFailed) {
  // Every outcome ends in one line break, and the time line starts with another, which makes the
  // blank line between them.
  if (report.Result() == 0) return QStringLiteral("Done!\n");
  QString text;
  // The caller passes a CSS problem only when report.written is set, which is why this text can
  // say that the merged file was written.
  if (cssFile != nullptr) {
    text = QStringLiteral("The merged file was written, but its CSS file could not be written:\n") + Q(cssFile->path) +
           '\n';
    if (!cssFile->reason.empty()) text += '(' + Q(cssFile->reason) + QStringLiteral(")\n");
    return text;
  }
  text = QStringLiteral("The merged file could not be written:\n") + Q(report.outputPath) + '\n';
  // A contents page that could not be read already says why.
  if (!report.writeError.empty() && !contentsFailed) text += '(' + Q(report.writeError) + QStringLiteral(")\n");
  return text;
}

// The problems come from the caller's reduced copy, not from report.problems; the other three
// lists are taken from the report as they are.
void AppendLists(QString& text, const MergeReport& report, const std::vector<FileProblem>& problems) {
  AppendListed(text, QStringLiteral("Files that could not be read:"), problems, [](const FileProblem& problem) {
    return WithReason(Q(problem.path) + QStringLiteral(": ") + DescribeProblem(problem.kind), problem.reason);
  });
  AppendListed(text, QStringLiteral("Links that lead nowhere, left as they are:"), report.unresolvedLinks,
               [](const UnresolvedLink& link) {
                 return WithReason(Q(link.page) + QStringLiteral(": ") + Q(link.href), link.reason);
               });
  AppendListed(text, QStringLiteral("Files not put into the merged file, left as links:"), report.resourcesNotEmbedded,
               [](const FileProblem& file) { return WithReason(Q(file.path), file.reason); });
  AppendListed(text,
               QStringLiteral("The style sheets went into the merged file: files that Kestrane did not write stand "
                              "where its CSS file would go, and were kept:"),
               report.cssFilesInTheWay, [](const std::string& path) { return Q(path); });
}

}  // namespace

QString CompletionText(const MergeReport& report, qint64 seconds, const std::string& contentsPage) {
  // A CSS file that was not written leads the message, as the merged file would; it is not listed again.
  const FileProblem* cssFile = report.written ? report.CssFileNotWritten() : nullptr;
  std::vector<FileProblem> problems;
  // The CSS problem is recognised by its address, so the loop must go by reference: a copy would
  // never match, and the file would be named twice.
  for (const FileProblem& problem : report.problems)
    if (&problem != cssFile) problems.push_back(problem);

  // The message leads with the cause: a contents page that could not be read explains everything after it.
  QString text;
  // Paths are compared as text, so contentsPage must be spelled as the report spells it.
  const auto contents = std::find_if(problems.begin(), problems.end(), [&](const FileProblem& problem) {
    // A contents page read in another charset than it declares was still read.
    return !contentsPage.empty() && problem.path == contentsPage &&
           problem.kind != FileProblem::Kind::UndecodableCharset;
  });
  // Kept as a bool because erase() below invalidates the iterator; for the same reason the
  // contents line is built before the erase.
  const bool contentsFailed = contents != problems.end();
  if (contentsFailed) {
    text = ContentsPageLine(*contents);
    problems.erase(contents);
  }
  text += OutcomeLine(report, cssFile, contentsFailed);
  text += QStringLiteral("\nTotal time: ") + QString::number(seconds) + QStringLiteral(" sec(s)");
  if (report.written && report.chromeBlocksRemoved != 0)
    text += QStringLiteral("\n%1 %2 of the site's chrome removed from the pages.")
                .arg(report.chromeBlocksRemoved)
                .arg(report.chromeBlocksRemoved == 1 ? QStringLiteral("block") : QStringLiteral("blocks"));
  // The count is the limit itself, and 0 means it was not reached. Unlike the chrome count, this
  // is shown even when no merged file was written.
  if (report.followLimitReached != 0)
    text += QStringLiteral("\n\nFollowing stopped at the limit of %1 pages: pages past it were not looked for.")
                .arg(report.followLimitReached);
  AppendLists(text, report, problems);
  if (report.written && report.linksOnlyResolvingLands != 0)
    text += QStringLiteral(
                "\n\n%1 contents %2 may not land in the merged file (fragment links, pages in "
                "subfolders, pages not merged): \"Resolve links between pages\" on the Options page "
                "makes them jumps.")
                .arg(report.linksOnlyResolvingLands)
                .arg(report.linksOnlyResolvingLands == 1 ? QStringLiteral("link") : QStringLiteral("links"));
  return text;
}

}  // namespace kestrane::ui
