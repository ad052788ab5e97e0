/*
 * Turns a command line into one merge run and an exit status. RunCli wraps Run, which parses the
 * arguments, turns away combinations that make no sense, fills a MergeRequest, hands it to a
 * MergeWorker and waits for its MergeReport. The Report helpers then turn that report into
 * warnings on the error stream, while the output stream carries only what was asked for there:
 * help, version, the merged file or the JSON object. Order matters throughout: checks come before
 * the engine starts, a merged file meant for standard output is copied out before success is
 * announced, and the JSON object comes last because it holds the final status.
 */
#include "cli/cli_command.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <ostream>
#include <sstream>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "cli/glob_match.h"
#include "cli/json_report.h"
#include "cli/progress_bar.h"
#include "engine/load/text_file.h"
#include "engine/platform/paths.h"
#include "engine/platform/same_file.h"
#include "engine/platform/temporary_files.h"
#include "engine/run/merge_worker.h"
#include "engine/run/path_checks.h"
#include "engine/version.h"

namespace kestrane::cli {

namespace {

constexpr const char* kProgramName = "kestrane-cli";

// The path is tidied as text, without following symbolic links: from /home/x, "a/../b.html"
// becomes "/home/x/b.html". When the system cannot make it absolute, the path comes back as it was
// given, so callers get no error to handle.
std::string Absolute(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return path;
  return absolute.lexically_normal().string();
}

// Two decimals, rounded: 1.236 becomes "1.24 s".
std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

// One line a file with its reason (and what went wrong, with `withKind`); past ten, a count of the rest unless every
// one is asked for.
void ListFiles(const std::vector<FileProblem>& files, bool withKind, bool verbose, std::ostream& err) {
  constexpr std::size_t kShown = 10;
  const std::size_t count = files.size();
  // With 13 files and no --verbose, ten are shown and the last line says "and 3 more"; with
  // exactly ten, or with --verbose, shown equals count and that line is left out.
  const std::size_t shown = verbose ? count : std::min(count, kShown);
  for (std::size_t i = 0; i < shown; ++i) {
    err << "  " << files[i].path;
    if (withKind) err << ": " << DescribeProblem(files[i].kind);
    if (!files[i].reason.empty()) err << " (" << files[i].reason << ")";
    err << '\n';
  }
  if (shown < count) err << "  and " << count - shown << " more (--verbose lists them all)\n";
}

// The heading gives the full count even when ListFiles cuts the list short. Nothing is printed for
// an empty list, so Run can call this without checking first.
void ReportProblems(const std::vector<FileProblem>& problems, bool verbose, std::ostream& err) {
  if (problems.empty()) return;
  const std::size_t count = problems.size();
  err << kProgramName << ": warning: " << count
      << (count == 1 ? " file was not merged as it is on disk:\n" : " files were not merged as they are on disk:\n");
  ListFiles(problems, true, verbose, err);
}

// Files of the user's where the CSS file would go: kept, and the sheets went inline.
void ReportCssFilesInTheWay(const MergeReport& report, std::ostream& err) {
  if (report.cssFilesInTheWay.empty()) return;
  err << kProgramName
      << ": warning: the style sheets went into the merged file: files that Kestrane did not write stand where its "
         "CSS file would go, and were kept:\n";
  for (const std::string& path : report.cssFilesInTheWay) err << "  " << path << '\n';
}

// A summary line; each link with --verbose.
void ReportUnresolvedLinks(const MergeReport& report, bool verbose, std::ostream& err) {
  if (report.unresolvedLinks.empty()) return;
  const std::size_t count = report.unresolvedLinks.size();
  err << kProgramName << ": warning: " << count
      << (count == 1 ? " link leads nowhere and was left as it is" : " links lead nowhere and were left as they are")
      << (verbose ? ":\n" : " (--verbose lists them)\n");
  if (!verbose) return;
  // Unlike ListFiles there is no cut at ten: links are listed in full or not at all.
  for (const UnresolvedLink& link : report.unresolvedLinks)
    err << "  " << link.page << ": " << link.href << ": " << link.reason << '\n';
}

// Following stopped short: the merged file may lack the manual's last pages.
void ReportFollowLimit(const MergeReport& report, std::ostream& err) {
  // Zero stands for a limit that was not reached; another value is the limit itself, printed as
  // the number of pages.
  if (report.followLimitReached == 0) return;
  err << kProgramName << ": warning: following stopped at the limit of " << report.followLimitReached
      << " pages; pages past it were not looked for\n";
}

// Files that stayed links.
void ReportNotEmbedded(const MergeReport& report, bool verbose, std::ostream& err) {
  const std::size_t count = report.resourcesNotEmbedded.size();
  if (count == 0) return;
  err << kProgramName << ": warning: " << count
      << (count == 1 ? " file could not be put into the merged file and stays a link:\n"
                     : " files could not be put into the merged file and stay links:\n");
  // The kind of problem is left out because the heading already says what happened to these files;
  // only the path and the reason follow.
  ListFiles(report.resourcesNotEmbedded, false, verbose, err);
}

// Links to local files the merged file does not hold stay as written, so they break once the file travels.
void ReportLocalLinksKept(const MergeReport& report, std::ostream& err) {
  const std::size_t count = report.localLinksKept;
  if (count == 0) return;
  err << kProgramName << ": warning: " << count
      << (count == 1 ? " link names a local file the merged file does not hold; it stays as the page wrote it\n"
                     : " links name local files the merged file does not hold; they stay as the pages wrote them\n");
}

// The plain contents merge leaves some links where they cannot land; the resolving merge makes them jumps. Said
// last, once, so that the way out is the line a user reads.
void ReportLinksOnlyResolvingLands(const MergeReport& report, std::ostream& err) {
  const std::size_t count = report.linksOnlyResolvingLands;
  if (count == 0) return;
  err << kProgramName << ": warning: " << count
      << (count == 1 ? " contents link may not land in the merged file"
                     : " contents links may not land in the merged file")
      << " (fragment links, pages in subfolders, pages not merged); --resolve-links makes them jumps\n";
}

// The lines of a --files-from list: blank lines and "#" comments skipped, a trailing CR dropped.
std::vector<std::string> ListedFiles(std::istream& in) {
  std::vector<std::string> files;
  std::string line;
  while (std::getline(in, line)) {
    // The CR goes before the test for a blank line, so an empty line from a file with CRLF endings
    // is skipped too and does not become a path of one CR.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Only a "#" in the first column makes a comment, and spaces are not trimmed: " # x" is taken
    // as a path.
    if (line.empty() || line.front() == '#') continue;
    files.push_back(line);
  }
  return files;
}

// --include and --exclude: a page is taken when it matches an --include (or none is given) and no --exclude, its
// path taken from the manual's folder.
struct PageGlobs {
  std::vector<std::string> include, exclude;
  // Has to be set before Takes is called, and absolute like the paths Takes is given, since the
  // two are compared as text.
  std::string folder;

  bool empty() const { return include.empty() && exclude.empty(); }
  bool Takes(const std::string& absolutePath) const {
    // With the folder /man, the page /man/a/b.html is matched as "a/b.html". A page outside the
    // folder gets a path that starts with "..", and the separators are forward slashes, as the
    // globs write them.
    const std::string path = std::filesystem::path(absolutePath).lexically_relative(folder).generic_string();
    const auto matches = [&path](const std::string& glob) { return GlobMatch(glob, path); };
    // The test for an empty include list is needed because any_of over nothing is false and would
    // turn every page away. None_of over nothing is true, so an empty exclude list needs no such
    // test. An --exclude wins over an --include that matches the same page.
    return (include.empty() || std::any_of(include.begin(), include.end(), matches)) &&
           std::none_of(exclude.begin(), exclude.end(), matches);
  }
};

// The merged file for standard output, written as any other and copied out once complete: the engine keeps its
// word that nothing half-written is reported as done. It lies hidden in the current folder, so that addresses
// are rebased from there as for a file written there; a signal removes it.
class StandardOutputFile {
 public:
  ~StandardOutputFile() {
    // Empty when Create was not called or failed: there is then nothing to remove.
    if (path_.empty()) return;
    ::unlink(path_.c_str());
    // Forgotten only after the unlink, so that a signal arriving between the two still finds the
    // name tracked.
    ForgetTemporaryFile(path_);
  }
  // The file's path, made empty and private; "" with the system's words in `error` when it cannot be.
  std::string Create(std::string& error) {
    // The name must end in six X's, which mkstemp overwrites in place with the characters it
    // picked; hence a string of its own and not a constant. Being absolute, the name does not
    // depend on the current folder later.
    std::string name = Absolute(".kestrane-stdout-XXXXXX");
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
      // Read at once, before another call can change errno. path_ is still empty here, so the
      // destructor leaves the disk alone.
      error = std::strerror(errno);
      return "";
    }
    ::close(fd);
    // Only the name is kept, not the descriptor: the engine writes to the path, and CopyTo opens
    // it anew.
    path_ = name;
    TrackTemporaryFile(path_);
    return path_;
  }
  // Copies the file to `out`; false when it could not be read or written whole.
  bool CopyTo(std::ostream& out) const {
    std::ifstream in(path_, std::ios::binary);
    if (!in) return false;
    char buffer[1 << 16];
    // The last block usually comes up short, which makes read fail though bytes arrived; gcount
    // catches those. A file of 70000 bytes goes out as 65536, then 4464, and the third read brings
    // 0 and ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
      if (!out.write(buffer, in.gcount())) return false;
    // Flushed before the state is tested, so that an error which shows only when buffered bytes
    // leave is counted too.
    out.flush();
    // The input has failed and reached its end by now, which is normal; only bad() tells a real
    // read error from that.
    return static_cast<bool>(out) && !in.bad();
  }

 private:
  std::string path_;
};

// Works in stages, each of which may return early: parse, reject misuse, gather the pages, build
// the request, check its paths, merge, report. Returns before the merge give their exit code
// directly; those after it go through finish, so that the JSON report is written as well.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Terminal& terminal,
        const MergeTuning& tuning) {
  CLI::App app{
      "Joins HTML pages into one HTML file: the files in the order given, or the pages a table of\n"
      "contents links, behind the contents.",
      kProgramName};
  // The options below are bound to these variables by reference and fill them during parse, so the
  // variables must live at least that long. An option that is not given leaves the starting value.
  std::string outputPath;
  std::string tocPath;
  std::string css = "internal";
  bool quiet = false;
  bool verbose = false;
  bool resolveLinks = false;
  bool pageBreaks = false;
  bool embed = false;
  bool keepChrome = false;
  std::vector<std::string> removeSelectors;
  std::string follow;
  std::string rootFolder;
  std::vector<std::string> inputFiles;
  std::string filesFrom;
  std::string jsonPath;
  bool strict = false;
  // Zero means that --threads was not given. The option's range starts at 1, so a user cannot type
  // the same value.
  unsigned threads = 0;
  PageGlobs globs;
  app.add_option("-o,--output", outputPath, "The merged HTML file to write; - writes it to standard output")
      ->required()
      ->option_text("OUT.html");
  app.add_option("--toc", tocPath, "Merge the pages this contents page links, behind it")->option_text("TOC.html");
  // The check accepts any case but leaves the text as typed, so "External" arrives with its
  // capital. Code that reads css has to lower it before comparing.
  app.add_option("--css", css,
                 "Style sheets: copied into the merged head (internal) or into one CSS file beside it "
                 "(external)")
      ->check(CLI::IsMember({"internal", "external"}, CLI::ignore_case))
      ->default_str("internal");
  app.add_flag("--resolve-links", resolveLinks,
               "Pages are files: links between them jump inside the merged file, ids are kept apart, images and "
               "other files are addressed from the output folder");
  app.add_option("--follow", follow,
                 "With --toc: merge the pages found from the contents page too, first and in reading order: along "
                 "its Next chain (next), or N levels of links deep within its folder (N); links are resolved")
      ->option_text("next|N");
  app.add_flag("--page-breaks", pageBreaks,
               "Start each merged page on a new printed page (the first aside); links are resolved");
  app.add_flag("--embed", embed,
               "Put the images, style sheets and fonts the pages show into the merged file, so that it stands "
               "alone; links are resolved, and with --css external the sheets go inline too: no CSS file is "
               "written");
  app.add_flag("--keep-chrome", keepChrome,
               "With links resolved: keep the site's chrome on every page (the bars, sidebars, search boxes and "
               "footers that repeat on most pages, or that a page declares navigation), and let its links decide "
               "pages");
  // One value for each --remove: without allow_extra_args(false) a list option goes on taking
  // arguments, and in "--remove nav a.html" the page would be read as a second selector.
  app.add_option("--remove", removeSelectors,
                 "Take the elements this selector names out of every page (tag, .class, #id, [attribute], "
                 "[attribute=value], and descendants: \"div.note p\"); repeatable; links are resolved")
      ->option_text("SELECTOR")
      ->allow_extra_args(false);
  app.add_option("--root", rootFolder,
                 "The manual's folder, when it is wider than the contents page's (or the listed files') folder: "
                 "pages, style sheets and files the pages show are read only from inside the manual")
      ->option_text("DIR");
  app.add_option("--files-from", filesFrom,
                 "Merge the files this list names, one path a line (- reads standard input), after any "
                 "FILE.html... given; blank lines and lines starting with # are skipped")
      ->option_text("LIST");
  app.add_option("--include", globs.include,
                 "Take only the pages --follow or --files-from finds whose path from the manual's folder matches "
                 "GLOB (*, ?, [...] within a folder, ** across folders); repeatable")
      ->option_text("GLOB");
  app.add_option("--exclude", globs.exclude,
                 "Leave out the pages --follow or --files-from finds whose path from the manual's folder matches "
                 "GLOB, and the pages only they lead to; repeatable")
      ->option_text("GLOB");
  app.add_option("--json", jsonPath, "Write what the run did as one JSON object to this file (- is standard output)")
      ->option_text("FILE");
  app.add_flag("--strict", strict,
               "Exit with 1, after writing, when a file could not be read, a link is left unresolved or a file "
               "is left as a link");
  app.add_option("--threads", threads, "Threads that load pages ahead, from 1 to 256 (one per core to start with)")
      ->check(CLI::Range(1u, 256u))
      ->option_text("N");
  app.add_flag("-q,--quiet", quiet, "No progress bar and no summary; warnings and errors still show");
  app.add_flag("-v,--verbose", verbose, "List every file that was not merged as it is, not only the first ten");
  app.add_option("files", inputFiles, "HTML files to merge, in order")->option_text("FILE.html...");
  app.set_version_flag("--version", std::string(kProgramName) + " " + kVersion);

  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes the arguments last to first
  // Help and version arrive as exceptions derived from ParseError, so their handlers must stand
  // before the general one; otherwise asking for help would be reported as a usage error.
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return kExitWritten;
  } catch (const CLI::CallForVersion& version) {
    out << version.what() << '\n';
    return kExitWritten;
  } catch (const CLI::ParseError& error) {
    // The usage text goes to the error stream here and to the output stream for --help, so a
    // script reading the output does not take an error for a result.
    err << kProgramName << ": " << error.what() << "\n\n" << app.help();
    return kExitUsage;
  }
  // Counts tell an option that was given empty from one that was not given: --toc "" still selects
  // this mode and is then refused for its empty path, with a message that names the option.
  const bool tocMode = app.count("--toc") != 0;
  const bool listed = app.count("--files-from") != 0;
  const bool toStandardOutput = outputPath == "-";
  // Holds the first misuse found. The tests form one chain, so a command line with several
  // mistakes gets one message, and the order of the tests decides which.
  std::string misuse;
  if (tocMode && (!inputFiles.empty() || listed))
    misuse = "give either FILE.html... (or --files-from) or --toc TOC.html, not both";
  else if (listed && filesFrom.empty())
    misuse = "--files-from needs the list of files";
  else if (toStandardOutput && CLI::detail::to_lower(css) == "external")
    misuse = "--css external writes a CSS file beside the merged file, which standard output has not";
  else if (toStandardOutput && jsonPath == "-")
    misuse = "--json - and -o - would both write to standard output";
  else if (app.count("--json") != 0 && jsonPath.empty())
    misuse = "--json needs a file (or -)";
  else if (tocMode && tocPath.empty())
    misuse = "--toc needs the contents page";
  else if (!tocMode && !listed && inputFiles.empty())
    misuse = "name the pages to merge: FILE.html..., --files-from LIST or --toc TOC.html";
  FollowOption followOption;
  // Looked at only when nothing was wrong so far, so that an earlier message is not overwritten.
  if (misuse.empty() && app.count("--follow") != 0) {
    if (!tocMode) {
      misuse = "--follow needs --toc TOC.html";
    } else if (CLI::detail::to_lower(follow) == "next") {
      followOption.mode = FollowMode::Next;
    } else if (!follow.empty() && follow.size() <= 6 && follow.find_first_not_of("0123456789") == std::string::npos &&
               std::stoul(follow) > 0) {
      // Only one to six digits with a value above zero get here. The length and digit tests run
      // before stoul, so it can neither throw nor overflow: "012" gives 12, while "0", "-3" and
      // "1000000" (seven digits) are refused.
      followOption = {FollowMode::Depth, static_cast<unsigned>(std::stoul(follow))};
    } else {
      misuse = "--follow takes next or a number of levels from 1 to 999999";
    }
  }
  // Without --follow or --files-from there are no found pages to choose among: files named on the
  // command line are not filtered.
  if (misuse.empty() && !globs.empty() && followOption.mode == FollowMode::None && !listed)
    misuse = "--include and --exclude choose among the pages --follow or --files-from finds";
  if (!misuse.empty()) {
    err << kProgramName << ": " << misuse << "\n\n" << app.help();
    return kExitUsage;
  }
  // Refused here because an empty rootFolder means "not given" from this point on.
  if (app.count("--root") != 0 && rootFolder.empty()) {
    err << kProgramName << ": --root needs the manual's folder\n\n" << app.help();
    return kExitUsage;
  }

  // The folder the globs count from: --root if given, else the contents page's folder, else the
  // current one. It must be settled before the list is filtered below and before globs is copied
  // into the page filter.
  globs.folder = !rootFolder.empty() ? Absolute(rootFolder) : tocMode ? FolderOf(Absolute(tocPath)) : Absolute(".");
  if (listed) {
    std::vector<std::string> lines;
    if (filesFrom == "-") {
      lines = ListedFiles(std::cin);
    } else {
      std::ifstream list(filesFrom);
      if (!list) {
        err << kProgramName << ": the list of files cannot be read: " << filesFrom << " (" << std::strerror(errno)
            << ")\n";
        return kExitUsage;
      }
      lines = ListedFiles(list);
    }
    // The globs see the absolute path, while the line is kept as written and made absolute with
    // the other inputs later. Relative lines count from the current folder, not from the list's
    // own. Listed pages follow the files given as arguments, and repeated lines are kept.
    for (const std::string& line : lines)
      if (globs.empty() || globs.Takes(Absolute(line))) inputFiles.push_back(line);
    // Reached only when no file was given as an argument either and no line of the list passed the
    // globs.
    if (inputFiles.empty()) {
      err << kProgramName << ": the list of files names no page to merge: " << filesFrom << '\n';
      return kExitUsage;
    }
  }
  // Lives until Run returns, so its destructor removes the hidden file on every way out, refusals
  // and failures included, and not before CopyTo has read it.
  StandardOutputFile standardOutput;
  if (toStandardOutput) {
    std::string error;
    // From here on the engine and the path checks see an ordinary file path; only toStandardOutput
    // remembers where the bytes are meant to go.
    outputPath = standardOutput.Create(error);
    if (outputPath.empty()) {
      err << kProgramName << ": the merged file for standard output cannot be made in the current folder (" << error
          << ")\n";
      return kExitNotWritten;
    }
  }
  // A copy, since the caller's tuning is const; without --threads its loader count stands.
  MergeTuning runTuning = tuning;
  if (threads != 0) runTuning.loaderThreads = threads;

  // What the run asks of the engine, in one place.
  MergeRequest request;
  request.mode = tocMode ? MergeMode::TableOfContents : MergeMode::MultiFile;
  request.outputPath = Absolute(outputPath);
  request.cssMode = CLI::detail::to_lower(css) == "external" ? CssMode::External : CssMode::Internal;
  request.resolveLinks = resolveLinks;
  request.embedResources = embed;
  request.follow = followOption;
  request.pageBreaks = pageBreaks;
  request.keepChrome = keepChrome;
  request.removeSelectors = removeSelectors;
  if (!rootFolder.empty()) request.rootFolder = Absolute(rootFolder);
  // Captures globs by value, so the filter stays usable wherever the request goes. Only a contents
  // merge needs it: listed pages have already been filtered above.
  if (tocMode && !globs.empty()) request.pageFilter = [globs](const std::string& path) { return globs.Takes(path); };
  if (tocMode) {
    request.contentsPath = Absolute(tocPath);
  } else {
    for (const std::string& file : inputFiles) request.inputFiles.push_back(Absolute(file));
  }

  std::optional<std::string> refusal = tocMode ? CheckTocPaths(request.contentsPath, request.outputPath)
                                               : CheckListPaths(request.inputFiles, request.outputPath);
  // Each check runs only when the one before found nothing, so a single refusal is printed.
  // Refusals are printed without a prefix, which is why the JSON message below adds the program
  // name itself.
  if (!refusal) refusal = CheckRootFolder(request.rootFolder);
  // The report is a file of its own: never the merged file, nor one the merge reads.
  const bool jsonToFile = !jsonPath.empty() && jsonPath != "-";
  if (!refusal && jsonToFile) {
    // The contents page or the input files, plus the output. Pages that only following will
    // discover are not known yet; finish checks those after the run.
    std::vector<std::string> taken = tocMode ? std::vector<std::string>{request.contentsPath} : request.inputFiles;
    taken.push_back(request.outputPath);
    if (CheckOutputIsNotInput(Absolute(jsonPath), taken))
      refusal = std::string(kProgramName) +
                ": the JSON report would replace a file the merge reads or writes: " + Absolute(jsonPath);
  }
  if (refusal) {
    err << *refusal << '\n';
    return kExitUsage;
  }

  std::unique_ptr<ProgressBar> progress;
  // No bar when the error stream is a file or a pipe, or with --quiet; the worker then gets a null
  // pointer. The bar is declared before the worker, so it is destroyed after it.
  if (terminal.errIsTerminal && !quiet) progress = std::make_unique<ProgressBar>(err, terminal.width);

  // The steady clock does not jump when the system time is changed, so the elapsed time cannot
  // come out negative.
  const auto started = std::chrono::steady_clock::now();
  MergeWorker worker(progress.get(), runTuning);
  worker.Start(request);
  // The report is taken only after the wait, when the run is over.
  worker.Wait();
  MergeReport report = worker.TakeReport();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;

  // The hidden file's path would mean nothing to the user, so messages speak of standard output
  // instead.
  const std::string outputName = toStandardOutput ? "standard output" : report.outputPath;
  // Every run that reached the engine ends here: the JSON object tells its exit status.
  const auto finish = [&](int code) {
    if (jsonPath.empty()) return code;
    const std::string json = ReportJson(report, {toStandardOutput ? "-" : report.outputPath, verbose, elapsed.count(),
                                                 code, keepChrome, removeSelectors});
    if (jsonPath == "-") {
      out << json << std::flush;
      return code;
    }
    // A page that only a link named is known once the run is over: the report replaces none of them either.
    std::vector<std::string> read;
    for (const MergedPage& page : report.mergedPages) read.push_back(page.path);
    // Preset for the first half of the test: when the path is among the merged pages,
    // WriteFileReplacing is not called and this text is printed. Otherwise the call gets the
    // string for its own reason.
    std::string error = "it is one of the pages merged";
    if (IsAmongFiles(Absolute(jsonPath), read) || !WriteFileReplacing(jsonPath, json, &error)) {
      err << kProgramName << ": the JSON report could not be written: " << jsonPath << " (" << error << ")\n";
      // A failed report turns success into failure, but an earlier failure keeps its own code.
      return code == kExitWritten ? kExitNotWritten : code;
    }
    return code;
  };

  // The warnings come first, as they may explain the failure, and the error itself is the last
  // line. An output that is also an input counts as misuse and not as a failed write, so it gets
  // the usage code.
  if (!report.written) {
    ReportFollowLimit(report, err);
    ReportProblems(report.problems, verbose, err);
    ReportUnresolvedLinks(report, verbose, err);
    if (report.outputIsInput) {
      err << kProgramName
          << ": the merged file would replace a file the merge reads, so nothing was written: " << request.outputPath
          << '\n';
      return finish(kExitUsage);
    }
    err << kProgramName << ": the merged file could not be written: " << outputName;
    if (!report.writeError.empty()) err << " (" << report.writeError << ")";
    err << '\n';
    return finish(kExitNotWritten);
  }
  if (toStandardOutput && !standardOutput.CopyTo(out)) {
    err << kProgramName << ": the merged file could not be written to standard output\n";
    // The engine did write its hidden file, but the user did not get it whole; the flag is
    // corrected before finish puts the report into JSON.
    report.written = false;
    return finish(kExitNotWritten);
  }
  // The summary goes to the error stream, so it cannot mix with a merged file or JSON on standard
  // output. Only these lines depend on --quiet; the warnings after them are printed either way.
  if (!quiet) {
    err << "Wrote " << outputName << " (" << report.bytesWritten << " bytes, " << report.pages
        << (report.pages == 1 ? " page" : " pages") << ") in " << Seconds(elapsed.count()) << '\n';
    if (report.linksWereResolved)
      err << "Links: " << report.linksResolved << " jump inside the file, " << report.resourcesRewritten
          << " addresses rewritten from the output folder, " << report.unresolvedLinks.size() << " unresolved\n";
    if (report.linksWereResolved && report.chromeBlocksRemoved != 0)
      err << "Chrome: " << report.chromeBlocksRemoved << (report.chromeBlocksRemoved == 1 ? " block" : " blocks")
          << " removed from the pages\n";
    if (embed)
      err << "Embedded: " << report.resourcesEmbedded << (report.resourcesEmbedded == 1 ? " file (" : " files (")
          << report.resourceBytesEmbedded << " bytes), " << report.resourcesNotEmbedded.size() << " left as links\n";
  }
  // A CSS file that was not written fails the run, though the merged file stands: it is said last, as the error.
  const FileProblem* cssFile = report.CssFileNotWritten();
  // The CSS file's entry is told apart by its address, not its path, so report.problems must not
  // be altered while cssFile is in use. With a null cssFile each problem is kept.
  std::vector<FileProblem> problems;
  for (const FileProblem& problem : report.problems)
    if (&problem != cssFile) problems.push_back(problem);
  ReportFollowLimit(report, err);
  ReportProblems(problems, verbose, err);
  ReportUnresolvedLinks(report, verbose, err);
  ReportNotEmbedded(report, verbose, err);
  ReportLocalLinksKept(report, err);
  ReportCssFilesInTheWay(report, err);
  // Held back when the CSS file failed, so that the error below stays the last line.
  if (cssFile == nullptr) ReportLinksOnlyResolvingLands(report, err);
  if (cssFile != nullptr) {
    err << kProgramName << ": the merged file was written, but its CSS file could not be written: " << cssFile->path;
    if (!cssFile->reason.empty()) err << " (" << cssFile->reason << ")";
    err << '\n';
    // Leaves before the tests for an empty merge and for --strict, so a run has one closing error.
    return finish(kExitNotWritten);
  }
  // The engine writes an empty document when no page could be read, as designed; a run that merged nothing failed.
  if (report.mergedPages.empty()) {
    err << kProgramName << ": no page could be merged\n";
    return finish(kExitNotWritten);
  }
  if (strict) {
    // Adds up three kinds of trouble: 2 problems, 1 unresolved link and 0 files left as links make
    // 3, and the run fails. The follow limit, local links kept and CSS files in the way are
    // warnings only and do not count. The merged file stays in place.
    const std::size_t broken = problems.size() + report.unresolvedLinks.size() + report.resourcesNotEmbedded.size();
    if (broken != 0) {
      err << kProgramName << ": --strict: " << problems.size() << " files not merged as they are, "
          << report.unresolvedLinks.size() << " links unresolved, " << report.resourcesNotEmbedded.size()
          << " files left as links\n";
      return finish(kExitNotWritten);
    }
  }
  return finish(kExitWritten);
}

}  // namespace

// The one entry point from outside. Running out of memory becomes an exit code here instead of
// leaving as an exception, and because it is caught, the stack unwinds and Run's locals are
// destroyed, the hidden output file's owner among them.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Terminal& terminal,
           const MergeTuning& tuning) {
  // The merge itself ends as out of memory on its own; this is for the arguments and the summary around it.
  try {
    return Run(args, out, err, terminal, tuning);
  } catch (const std::bad_alloc&) {
    err << kProgramName << ": the merge ran out of memory\n";
    return kExitNotWritten;
  }
}

}  // namespace kestrane::cli
