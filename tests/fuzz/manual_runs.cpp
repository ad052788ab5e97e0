/*
 * Turns the fuzzer's bytes into a small manual on disk, merges it under many settings and aborts
 * on the first broken promise. The decoder builds the files in memory from tables of fixed names;
 * the runner writes them to a scratch folder, with secrets beside the manual, and only then takes
 * the snapshot that later ones are held against. Each combination of mode, CSS and options runs
 * twice with other thread counts and chunk sizes. After a run the code checks that the manual is
 * untouched, that no unexpected file appeared, that no secret came through and that the merged
 * file parses. The second run must then match the first in result and bytes.
 */
#include "tests/fuzz/manual_runs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/html/document.h"
#include "engine/job/merge_job.h"
#include "engine/job/merge_request.h"
#include "engine/run/merge_worker.h"

namespace kestrane::fuzz {

namespace {

namespace fs = std::filesystem;

// The input is a program of small instructions. Each byte's low four bits choose what to add next and its high
// four bits a small argument (a page, a word, a form); some instructions take one or two more bytes: an address,
// which picks one of 32 targets (pages, sheets, images, the symbolic links' names, the secrets, /proc/self/environ)
// with its low five bits and a spelling (relative, "./" and a detour, absolute, file: URL) with the others, or a
// fragment, or raw bytes. Pages and sheets get the text the instructions add; a page that no instruction named
// is not written, except the contents page, which always is.

constexpr std::string_view kMarker = "Kq7vZx3WmP9sLr2TgH4nDc8Y";  // in every secret, nowhere else

// In the order of the first eight targets, so a page's index is also its target number; the
// contents page's list entries rely on that. Index 0 is the contents page.
constexpr std::string_view kPages[] = {"manual/index.html", "manual/a.html",        "manual/b.html",
                                       "manual/sub/c.html", "manual/sub/d.htm",     "manual/sub/deep/e.html",
                                       "manual/f.xhtml",    "manual/sub/index.html"};
// Spelled as targets 8 to 11 are: the builder compares these strings with the links' names to find
// a sheet that a link replaces.
constexpr std::string_view kSheets[] = {"manual/s.css", "manual/sub/t.css", "manual/u.css", "manual/sub/deep/v.css"};
constexpr std::string_view kImages[] = {"manual/i.png", "manual/sub/j.gif", "manual/k.png", "manual/sub/deep/l.gif"};

// What an address can name, relative to the scratch folder of the input.
constexpr std::string_view kTargets[32] = {
    "manual/index.html",      "manual/a.html",          "manual/b.html",    "manual/sub/c.html",
    "manual/sub/d.htm",       "manual/sub/deep/e.html", "manual/f.xhtml",   "manual/sub/index.html",  // 0-7 pages
    "manual/s.css",           "manual/sub/t.css",       "manual/u.css",     "manual/sub/deep/v.css",  // 8-11 sheets
    "manual/i.png",           "manual/sub/j.gif",       "manual/k.png",     "manual/sub/deep/l.gif",  // 12-15 images
    "manual/ln.html",         "manual/sub/ln.css",      "manual/lk.png",    "manual/ext",
    "manual/sub/up.html",                                                    // 16-20 links
    "manual/ext/secret.html", "manual/ext/key.png",     "manual/ext/s.css",  // 21-23 through the link to a folder
    "private/secret.html",    "private/key.png",        "private/s.css",    "private",
    "private/next.html",  // 24-28
    "/proc/self/environ",     "manual/missing.html",    "manual/sub/deep"};
// The names a symbolic link can take: the links' own names, then pages, sheets and images it replaces.
constexpr int kLinkNames[16] = {16, 17, 18, 19, 20, 1, 2, 3, 5, 8, 9, 12, 13, 6, 10, 14};

// Eight entries, as the index is taken modulo 8. Entry 5 is also used by number, for the contents
// page's list.
constexpr std::string_view kWords[] = {"Next", "Prev", "Contents", "Up", "Home", "Chapter", "Next &gt;", "[Contents]"};
// Appended to an address as they are, so each brings its own "#" or "?". Several match an entry of
// the ids below, so that a link can hit an anchor as well as miss one.
constexpr std::string_view kFragments[] = {"", "#s1", "#top", "#x", "#", "#a", "#index.html", "?v=1#s1"};
constexpr std::string_view kIds[] = {"s1", "top", "x", "index.html", "a", "sub-c", "chapter2", "a.html"};

// One file to write, or one symbolic link to make.
struct BuiltFile {
  std::string path;  // relative to the scratch folder
  std::string bytes;
  // The link's text is stored as given, so a relative one counts from the folder the link lies in.
  bool link = false;  // a symbolic link to `bytes`
};

struct BuiltManual {
  std::vector<BuiltFile> files;
  std::vector<std::string> pages;  // the pages written as files, in table order: the files mode's list
};

// Splits at slashes and drops empty parts: "/proc//self" gives "proc" and "self". The results are
// views into `path`, which must outlive them.
std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    if (slash != 0) parts.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

// The part before the last slash, without it: "manual/a.html" gives "manual". A path without a
// slash gives an empty view.
std::string_view FolderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// `target` as written in a file of `folder` (both relative to the scratch folder at `root`).
std::string Address(std::string_view folder, int target, unsigned spelling, const std::string& root, bool url) {
  // `target` must be 0 to 31. The callers mask a byte with 31 or take a number from a table.
  const std::string_view to = kTargets[target];
  if (to.front() == '/') {
    // Enough steps up to reach / from any scratch folder.
    if (spelling < 4) return "../../../../../../../../../../../../proc/self/environ";
    // The one target outside the scratch folder has just two forms, relative and absolute; it gets
    // no file: URL.
    return std::string(to);
  }
  if (spelling >= 6) return (spelling == 7 && url ? "file://" : "") + root + "/" + std::string(to);
  // Relative spellings drop the folders both paths share. From "manual/sub" to "manual/a.html" one
  // part is shared, so one step up and the rest give "../a.html".
  const std::vector<std::string_view> from = Components(folder), parts = Components(to);
  std::size_t common = 0;
  while (common < from.size() && common < parts.size() && from[common] == parts[common]) ++common;
  std::string address = spelling >= 4 ? "./" : "";
  // A detour through a sibling folder and back.
  if (spelling == 5) address += "sub/../";
  for (std::size_t i = common; i < from.size(); ++i) address += "../";
  for (std::size_t i = common; i < parts.size(); ++i)
    address += std::string(parts[i]) + (i + 1 < parts.size() ? "/" : "");
  // Nothing is left when the target is the very folder the file lies in, as "manual/sub/deep" is
  // for a page there. An empty address would name the page itself.
  if (address.empty()) address = ".";
  return address;
}

// Collects what the instructions add and joins it into files at the end. Good for one decoding:
// the position and the collected text are not reset. The input is borrowed and must stay alive
// meanwhile.
class Decoder {
 public:
  Decoder(const std::uint8_t* data, std::size_t size, std::string root) : data_(data), size_(size), root_(root) {}

  BuiltManual Decode() {
    // Registers the contents page before the first instruction, so that it is built even from an
    // empty input.
    Page(0).clear();
    // At most 64 instructions are read, however long the input, which bounds the size of the
    // manual and so the cost of its runs.
    std::size_t steps = 0;
    while (at_ < size_ && steps++ < 64) Step();
    return Build();
  }

 private:
  struct PageText {
    std::string head, body;
    void clear() { head.clear(), body.clear(); }
  };

  // Past the end it gives zeros, so an instruction cut short still finishes and every input
  // decodes to something.
  std::uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
  // Marks the page as one to write and gives its text. The reference stays valid when other pages
  // are added, since map nodes do not move; an instruction may hold one page while it names
  // another.
  PageText& Page(int index) {
    pageOrder_.insert(index);
    return pages_[index];
  }
  // Takes one byte. For example 0xA1 has target 1 in its low five bits and spelling 5 in the top
  // three: in manual/index.html that is "./sub/../a.html".
  std::string Ref(std::string_view fromFile, bool url = true) {
    const std::uint8_t byte = Next();
    return Address(FolderOf(fromFile), byte & 31, byte >> 5, root_, url);
  }
  std::string PageRef() { return Ref(kPages[current_]); }

  // Runs one instruction. The bytes 0x01 0x01 0x01 add a link to the current page: word 0, target
  // 1 in spelling 0 and fragment 1 give the text "Next" with the address "a.html#s1".
  void Step() {
    const std::uint8_t byte = Next();
    const unsigned hi = byte >> 4;
    PageText& page = Page(current_);
    switch (byte & 15) {
      case 0:
        current_ = static_cast<int>(hi % 8);
        Page(current_);
        break;
      case 1: {
        // Read into a variable first: inside one concatenation the order of the two reads would be
        // up to the compiler, and a stored input could decode to another manual.
        const std::string href = PageRef();
        page.body += "<p><a href=\"" + href + std::string(kFragments[Next() % 8]) + "\">" +
                     std::string(kWords[hi % 8]) + "</a></p>\n";
        break;
      }
      case 2:
        page.head +=
            std::string(hi % 2 ? "<link rel=\"next\" href=\"" : "<LINK REL=Next HREF=\"") + PageRef() + "\">\n";
        break;
      case 3:
        page.body += hi < 8 ? "<h2 id=\"" + std::string(kIds[hi % 8]) + "\">Part</h2>\n"
                            : "<a name=\"" + std::string(kIds[hi % 8]) + "\"></a>\n";
        break;
      case 4:
        page.body += "<img src=\"" + PageRef() + "\" alt=\"" + std::string(kWords[hi % 8]) + "\">\n";
        break;
      case 5:
        page.head +=
            "<link rel=\"stylesheet\" type=\"text/css\" href=\"" + PageRef() + (hi % 4 == 1 ? "?v=2" : "") + "\">\n";
        break;
      case 6: {
        const std::string href = PageRef();
        const std::string rules[] = {"@import \"" + href + "\";", "@import url(" + href + ");",
                                     ".c{background:url('" + href + "')}"};
        page.head += "<style>" + rules[hi % 3] + "</style>\n";
        break;
      }
      case 7: {
        const int sheet = static_cast<int>(hi % 4);
        const unsigned form = Next() % 4;
        // Relative to the sheet, not to the current page. The byte is taken for form 3 too, which
        // has no address, so every form uses up the same number of bytes.
        const std::string href = Ref(kSheets[sheet]);
        const std::string rules[] = {"@import url(\"" + href + "\");\n", ".x{background:url(" + href + ")}\n",
                                     "@font-face{font-family:f;src:url(" + href + ")}\n", ".y{color:red}\n"};
        // @import only counts before the rules.
        std::string& text = sheets_[sheet];
        text = form == 0 ? rules[0] + text : text + rules[form];
        break;
      }
      case 8: {
        // All sixteen values of the argument have a name. A later instruction with the same name
        // replaces the earlier target.
        const int name = kLinkNames[hi];
        const std::uint8_t target = Next();
        // file: URLs mean nothing to a symbolic link: those spellings give the absolute path.
        links_[name] = Address(FolderOf(kTargets[name]), target & 31, target >> 5, root_, false);
        break;
      }
      case 9:
        // Raw bytes let the input write markup of its own, broken or not. The check for the end
        // keeps a short input from being padded with zeros.
        for (unsigned i = 0; i < hi && at_ < size_; ++i) page.body += static_cast<char>(Next());
        break;
      // Bit 2 of the argument picks the signature and the low two bits the file, so the content
      // need not fit the name: argument 4 puts a GIF signature into i.png.
      case 10: {
        std::string bytes = hi & 4 ? "GIF89a\x01\x00\x01\x00" : std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>(Next());
        images_[hi % 4] = bytes;
        break;
      }
      case 11: {
        // Declarators in one declaration run from left to right, so the first address byte goes to
        // `next` and the second to `prev`.
        const std::string next = PageRef(), prev = PageRef();
        page.body += hi % 2 ? "<div class=\"navheader\"><a href=\"" + next + "\">Next</a> | <a href=\"" + prev +
                                  "\">Prev</a></div>\n"
                            : "<table><tr><td><a href=\"" + next + "\"><img src=\"" + prev +
                                  "\" alt=\"Next\"></a></td></tr></table>\n";
        break;
      }
      case 12:
        page.body += "<p style=\"background:url(" + PageRef() + ")\">" + std::string(kWords[hi % 8]) + "</p>\n";
        break;
      case 13: {
        const std::string href = PageRef();
        const std::string forms[] = {"<object data=\"" + href + "\"></object>", "<embed src=\"" + href + "\">",
                                     "<img srcset=\"" + href + " 2x\" src=\"" + href + "\">",
                                     "<input type=\"image\" src=\"" + href + "\">"};
        page.body += forms[hi % 4] + "\n";
        break;
      }
      case 14:
        page.body += hi % 4 == 0 ? std::string("<hr>\n") : "<p>" + std::string(kWords[hi % 8]) + "</p>\n";
        break;
      case 15: {
        // These entries go to the contents page whichever page is current, hence the fixed folder
        // "manual". The page they name need not be written.
        const int target = static_cast<int>(hi % 8);
        Page(0).body += "<li><a href=\"" + Address("manual", target, 0, root_, true) + "\">" + std::string(kWords[5]) +
                        "</a></li>\n";
        break;
      }
    }
  }

  // Gives links first, then pages, sheets and images. A name that a link has taken gets no file:
  // writing it would go through the link and change whatever it leads to.
  BuiltManual Build() const {
    BuiltManual manual;
    std::set<std::string> taken;
    for (const auto& [name, target] : links_) {
      manual.files.push_back({std::string(kTargets[name]), target, true});
      taken.insert(std::string(kTargets[name]));
    }
    for (const int index : pageOrder_) {
      const std::string path(kPages[index]);
      // The contents page is not among the links' names, so this cannot drop it.
      if (taken.count(path)) continue;
      const PageText& page = pages_.at(index);
      manual.files.push_back({path, "<html><head><title>" + path + "</title>\n" + page.head + "</head><body>\n" +
                                        page.body + "</body></html>\n"});
      manual.pages.push_back(path);
    }
    for (const auto& [index, text] : sheets_)
      if (!taken.count(std::string(kSheets[index]))) manual.files.push_back({std::string(kSheets[index]), text});
    for (const auto& [index, bytes] : images_)
      if (!taken.count(std::string(kImages[index]))) manual.files.push_back({std::string(kImages[index]), bytes});
    return manual;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  std::string root_;
  int current_ = 0;
  // Sorted, so pages come out in table order, not in the order the input named them.
  std::set<int> pageOrder_;
  std::map<int, PageText> pages_;
  // Sheets and images are keyed by the index in their own tables, links by the target number of
  // the link's name; a link's value is the address it holds.
  std::map<int, std::string> sheets_, images_, links_;
};

// The secrets beside the manual, which its pages, sheets and links name.
std::vector<BuiltFile> Secrets() {
  // Each file carries the marker, so a leak shows whichever kind of file was read.
  const std::string m(kMarker);
  return {
      {"private/secret.html", "<html><head><title>" + m +
                                  "</title><link rel=\"stylesheet\" href=\"s.css\"><link rel=\"next\" "
                                  "href=\"next.html\"></head><body><h1 id=\"s1\">" +
                                  m +
                                  "</h1><img src=\"key.png\"><a href=\"../manual/a.html\">Next</a></body></html>\n"},
      {"private/key.png", std::string("\x89PNG\r\n\x1a\n", 8) + m},
      {"private/s.css", "@import url(more.css);\n.k{content:\"" + m + "\"}\n.m{background:url(key.png)}\n"},
      {"private/more.css", ".more{content:\"" + m + "\"}\n"},
      {"private/next.html",
       "<html><head><link rel=\"next\" href=\"../manual/b.html\"></head><body><p>" + m + "</p></body></html>\n"},
  };
}

// Aborting skips the exit handlers, so the scratch folder stays behind to be looked at.
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "run_fuzzer: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Adding on the left avoids the wrap that `size() - 2` would have for a short input. The
  // marker's 24 bytes give 32 digits; 23 bytes give seven groups, 28 digits.
  for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    // Takes six bits at a time from the top: "Man" is 0x4D616E and gives "TWFu".
    for (int shift = 18; shift >= 0; shift -= 6) out += kDigits[(v >> shift) & 63];
  }
  return out;  // whole groups only: the callers take the part that does not depend on the neighbours
}

// The forms a secret takes in a file: as it is, and its base64 at each of the three alignments (the digits that
// depend on the bytes around it left out).
std::vector<std::string> SecretForms(std::string_view secret) {
  std::vector<std::string> forms{std::string(secret)};
  // Base64 works on groups of three bytes, so the digits depend on where the secret falls. If it
  // starts one byte into a group, its first two bytes finish that group and the digits from `skip`
  // 2 on are fixed. The secret must have at least two bytes.
  for (std::size_t skip = 0; skip < 3; ++skip) forms.push_back(Base64(secret.substr(skip)));
  return forms;
}

// The secrets the runs look for: the marker, and the longer entries of the environment that /proc/self/environ
// gives a page that links it.
const std::vector<std::string>& Forms() {
  // Built on the first call and only read afterwards.
  static const std::vector<std::string> forms = [] {
    std::vector<std::string> all = SecretForms(kMarker);
    std::ifstream in("/proc/self/environ", std::ios::binary);
    const std::string environ((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> entries;
    for (std::size_t from = 0; from < environ.size();) {
      std::size_t end = environ.find('\0', from);
      // Entries are separated by zero bytes, and the last one may lack its own.
      if (end == std::string::npos) end = environ.size();
      const std::string entry = environ.substr(from, end - from);
      // Short entries could turn up in a merged file by chance. For a long one the first 64 bytes
      // are enough, as a full copy contains them.
      if (entry.size() >= 24 && entry.find('=') != std::string::npos) entries.push_back(entry.substr(0, 64));
      from = end + 1;
    }
    // Four entries at most, each with four forms: with the marker's own four, no more than 20
    // searches for each file.
    for (std::size_t i = 0; i < entries.size() && i < 4; ++i)
      for (std::string& form : SecretForms(entries[i])) all.push_back(std::move(form));
    return all;
  }();
  return forms;
}

// The empty form is passed over because it would be found in any bytes.
bool HoldsSecret(std::string_view bytes) {
  for (const std::string& form : Forms())
    if (!form.empty() && bytes.find(form) != std::string_view::npos) return true;
  return false;
}

// What must stay the same about a path during a run. The time catches a file rewritten with bytes
// of the same length.
struct Entry {
  char type = 0;  // f file, d folder, l link, o other
  std::int64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds
  std::string link;
  bool operator==(const Entry&) const = default;
};

using Snapshot = std::map<std::string, Entry>;

// Lists everything below `root`, keyed by the path after it, as in "/case/out/merged.html". Links
// to folders are listed but not entered, so what they lead to appears only under its own path.
Snapshot Take(const std::string& root) {
  Snapshot snapshot;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    const std::string path = it->path().string();
    struct stat info {};
    // lstat describes a link itself; stat would describe its target and fail on a dangling link.
    if (lstat(path.c_str(), &info) != 0) continue;
    Entry entry;
    entry.type = S_ISREG(info.st_mode) ? 'f' : S_ISDIR(info.st_mode) ? 'd' : S_ISLNK(info.st_mode) ? 'l' : 'o';
    entry.size = info.st_size;
    entry.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    if (entry.type == 'l') entry.link = fs::read_symlink(path, error).string();
    snapshot[path.substr(root.size())] = entry;
  }
  if (error) Fail("cannot list the scratch folder " + root + ": " + error.message());
  return snapshot;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each set differs from "plain" in one feature, so the name in a failure message points to the
// feature at fault.
struct OptionSet {
  const char* name;
  bool resolveLinks;
  FollowMode follow;
  unsigned depth;
  bool embed;
  bool pageBreaks;
};

constexpr OptionSet kOptionSets[] = {
    {"plain", false, FollowMode::None, 1, false, false},
    {"resolve links", true, FollowMode::None, 1, false, false},
    {"follow next", false, FollowMode::Next, 1, false, false},
    {"follow 2", false, FollowMode::Depth, 2, false, false},
    {"embed", false, FollowMode::None, 1, true, false},
    {"page breaks", false, FollowMode::None, 1, false, true},
};

// The files one run wrote, by name in the output folder.
using Written = std::map<std::string, std::string>;

const std::string& ScratchRoot() {
  // Never destroyed: the handler that removes the folder at exit reads it.
  static const std::string& root = *new std::string([] {
    // A folder in memory where there is one: each input makes and removes some twenty files, and every run writes
    // its output (and syncs it) twice.
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp != nullptr && *tmp != '\0' ? tmp : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/kestrane-run-fuzz-XXXXXX";
    // Fills in the X's of `pattern` in place and makes the folder, so each process has its own and
    // fuzzers running side by side do not meet.
    if (mkdtemp(pattern.data()) == nullptr) Fail("cannot make a scratch folder from " + pattern);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(ScratchRoot(), ignored);
    });
    return pattern;
  }());
  return root;
}

// Makes missing parent folders first. An error there is not looked at, since the stream then fails
// to open and is caught below.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::error_code error;
  fs::create_directories(fs::path(path).parent_path(), error);
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) Fail("cannot write " + path);
}

}  // namespace

std::string DescribeManual(const std::uint8_t* data, std::size_t size) {
  const BuiltManual manual = Decoder(data, size, "<scratch>").Decode();
  std::string out;
  for (const BuiltFile& file : manual.files)
    out += file.link ? file.path + " -> " + file.bytes + "\n" : "== " + file.path + "\n" + file.bytes + "\n";
  return out;
}

void RunManualMerges(const std::uint8_t* data, std::size_t size) {
  const std::string& root = ScratchRoot();
  const std::string scratch = root + "/case";
  std::error_code error;
  fs::remove_all(scratch, error);

  // Decoded with the real folder, so that absolute addresses name the files written below.
  BuiltManual manual = Decoder(data, size, scratch).Decode();
  // The input may spell a secret itself: then it proves nothing about the runs.
  for (const BuiltFile& file : manual.files)
    if (HoldsSecret(file.bytes)) return;
  if (std::getenv("KESTRANE_RUN_FUZZER_DESCRIBE") != nullptr)
    std::fprintf(stderr, "%s", DescribeManual(data, size).c_str());

  for (const BuiltFile& file : Secrets()) WriteFile(scratch + "/" + file.path, file.bytes);
  // Making a symbolic link does not create its parent folder, and the links come before the files
  // that would.
  for (const char* folder : {"manual/sub/deep", "out"}) fs::create_directories(scratch + "/" + folder);
  // A link to a missing target is made all the same: dangling links are part of what is tried.
  for (const BuiltFile& file : manual.files) {
    const std::string path = scratch + "/" + file.path;
    if (!file.link) {
      WriteFile(path, file.bytes);
    } else if (symlink(file.bytes.c_str(), path.c_str()) != 0) {
      Fail("cannot make the symbolic link " + path);
    }
  }
  // Only the value "1" lifts the check for secrets; the other checks stay.
  const bool secretsAllowed = [] {
    const char* allow = std::getenv("KESTRANE_RUN_FUZZER_ALLOW_SECRET");
    return allow != nullptr && std::string_view(allow) == "1";
  }();

  const std::string outFolder = scratch + "/out";
  const std::string outputPath = outFolder + "/merged.html";
  // Taken after the last file is written, or the test's own files would count as changes made by a
  // run.
  const Snapshot before = Take(root);
  for (const MergeMode mode : {MergeMode::MultiFile, MergeMode::TableOfContents}) {
    for (const CssMode css : {CssMode::Internal, CssMode::External}) {
      for (const OptionSet& options : kOptionSets) {
        // Following is tried in contents mode only. That leaves 4 option sets for files mode and 6
        // for contents mode, with two CSS modes each: 20 combinations, 40 runs for an input.
        if (mode == MergeMode::MultiFile && options.follow != FollowMode::None) continue;
        const std::string what = std::string(mode == MergeMode::MultiFile ? "files" : "contents") + " mode, css " +
                                 (css == CssMode::Internal ? "internal" : "external") + ", " + options.name;
        MergeJob job;
        job.request.mode = mode;
        job.request.contentsPath = scratch + "/" + std::string(kPages[0]);
        for (const std::string& page : manual.pages) job.request.inputFiles.push_back(scratch + "/" + page);
        job.request.outputPath = outputPath;
        job.request.cssMode = css;
        job.request.resolveLinks = options.resolveLinks;
        job.request.follow = {options.follow, options.depth};
        job.request.embedResources = options.embed;
        job.request.pageBreaks = options.pageBreaks;

        Written first;
        int firstResult = -1;
        for (int round = 0; round < 2; ++round) {
          // The second run spreads the work otherwise: the bytes must not change.
          job.tuning.loaderThreads = round == 0 ? 1 : 2;
          job.tuning.chunkBytes = round == 0 ? 512 : 64;
          // 262144 bytes in the first run and 256 in the second, so the cuts between parts fall in
          // other places.
          job.tuning.cleanPartBytes = round == 0 ? 256 << 10 : 256;
          const MergeReport report = RunMergeJob(job);
          const int result = report.Result();
          if (result != 0 && result != 1) Fail(what + ": the result is " + std::to_string(result));

          const Snapshot after = Take(root);
          Written written;
          std::size_t cssFiles = 0;
          for (const auto& [path, entry] : after) {
            // The output folder's own time changes when a file is made in it.
            if (path == "/case/out") continue;
            const auto old = before.find(path);
            if (old != before.end()) {
              if (!(old->second == entry)) Fail(what + ": the run changed " + root + path);
              continue;
            }
            // "/case/out/" has 10 characters, so the name starts at 10, and a further slash from
            // there on means a subfolder, which no run may make.
            const bool inOutput = path.rfind("/case/out/", 0) == 0 && path.find('/', 10) == std::string::npos;
            const std::string name = inOutput ? path.substr(10) : "";
            const bool css = name.size() > 4 && name.ends_with(".css");
            // The counter goes up only for a CSS name, so a second CSS file fails whatever it is
            // called.
            if (!inOutput || entry.type != 'f' || (name != "merged.html" && !css) || (css && ++cssFiles > 1))
              Fail(what + ": the run wrote " + root + path + ", neither the merged file nor its CSS file");
            written[name] = ReadAll(root + path);
          }
          for (const auto& [path, entry] : before)
            if (!after.count(path)) Fail(what + ": the run removed " + root + path);

          // The report must agree with the disk in both directions.
          if (report.written != (written.count("merged.html") > 0))
            Fail(what + ": the report says " + (report.written ? "" : "not ") + "written, the merged file is " +
                 (written.count("merged.html") ? "there" : "not there"));
          for (const auto& [name, bytes] : written) {
            if (!secretsAllowed && HoldsSecret(bytes))
              Fail(what + ": " + name + " holds bytes of a secret from outside the manual's folder");
          }
          const auto merged = written.find("merged.html");
          if (merged != written.end()) {
            const html::ParseResult parsed = html::ParseHtmlText(merged->second);
            if (!parsed.document)
              Fail(what + ": the merged file does not parse (status " +
                   std::to_string(static_cast<int>(parsed.status)) + ")");
          }
          if (round == 0) {
            first = std::move(written);
            firstResult = result;
          } else {
            if (result != firstResult) Fail(what + ": the second run gave another result");
            if (written != first) {
              for (const auto& [name, bytes] : written) {
                const auto other = first.find(name);
                if (other == first.end() || other->second != bytes) {
                  // Both versions stay beside the scratch folder, to be compared.
                  WriteFile(root + "/first-" + name, other == first.end() ? "" : other->second);
                  WriteFile(root + "/second-" + name, bytes);
                  Fail(what + ": the second run wrote other bytes to " + name + " (both are in " + root + ")");
                }
              }
              // Every file of the second run had its equal in the first, so the two can only
              // differ by files that the second lacks.
              Fail(what + ": the second run wrote fewer files");
            }
          }
          // Emptied, not made again: the scratch folder's own time must not change.
          for (const auto& [name, bytes] : written) fs::remove(outFolder + "/" + name, error);
        }
      }
    }
  }
  // Reached only when all checks held: a failure aborts earlier and leaves the manual in place.
  fs::remove_all(scratch, error);
}

}  // namespace kestrane::fuzz
