#include "engine/load/text_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/platform/temporary_files.h"
#include "tests/support/test_support.h"

namespace kestrane {
namespace {

using namespace std::string_literals;
using testing::ReadBytes;
using testing::TempDir;

TEST(ReadTextFileTest, LineEnds) {
  struct Case {
    std::string_view bytes, expected;
  };
  const Case cases[] = {
      {"", ""},
      {"one", "one\n"},
      {"one\r\ntwo\r\n", "one\ntwo\n"},
      {"one\ntwo", "one\ntwo\n"},
      {"a\rb\r\n", "a\rb\n"},    // a lone CR stays
      {"a\r\r\nb", "a\r\nb\n"},  // only the CR next to the LF belongs to the line end
      {"\n\n", "\n\n"},          // empty lines stay
      {"end\r", "end\r\n"},
      {std::string_view("a\0b", 3), std::string_view("a\0b\n", 4)},
  };
  TempDir dir;
  std::string reused = "a longer text read before\r\n, whose bytes must not stay behind\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
    const std::string path = dir.Write("page.html", c.bytes);
    std::optional<std::string> text = ReadTextFile(path);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, c.expected);
    ASSERT_TRUE(ReadTextFileInto(path, reused));
    EXPECT_EQ(reused, c.expected);
  }
}

TEST(ReadTextFileTest, Utf16FilesBecomeUtf8BeforeLinesAreSplit) {
  TempDir dir;
  // "<p>\u0D0A</p>" then CR LF, little endian: the character's bytes 0A 0D must not be taken for a line end.
  const std::string little = "\xFF\xFE<\0p\0>\0\x0A\x0D<\0/\0p\0>\0\r\0\n\0"s;
  EXPECT_EQ(ReadTextFile(dir.Write("le.html", little)), "<p>\xE0\xB4\x8A</p>\n");
  const std::string big = "\xFE\xFF\0<\0a\0\r\0\n"s;
  EXPECT_EQ(ReadTextFile(dir.Write("be.html", big)), "<a\n");
}

TEST(ReadTextFileTest, OnlyRegularFilesAreRead) {
  TempDir dir;
  EXPECT_EQ(ReadTextFile(dir / "missing.html"), std::nullopt);
  EXPECT_EQ(ReadTextFile(dir.path()), std::nullopt);
  ASSERT_EQ(::mkfifo((dir / "pipe.html").c_str(), 0600), 0);
  EXPECT_EQ(ReadTextFile(dir / "pipe.html"), std::nullopt);  // returns at once instead of waiting for a writer
  EXPECT_EQ(ReadTextFile("/dev/zero"), std::nullopt);
}

// A file past the limit is turned away by its size before a byte of it is read (a sparse file of gigabytes takes
// no time), and one whose size the system does not tell (or that grows while it is read) once the read passes it.
TEST(ReadTextFileTest, FilesPastTheLimitAreNotReadAndSaySo) {
  TempDir dir;
  const std::string sparse = dir / "sparse.css";
  { std::ofstream create(sparse); }
  std::filesystem::resize_file(sparse, 6ull << 30);
  const std::string small = dir.Write("small.css", "0123456789");
  struct Case {
    std::string path;
    std::uint64_t maxBytes;
    bool read;
    std::string reason;
  };
  const Case cases[] = {
      {sparse, kMaxTextFileBytes, false, "6 GB, more than the 64 MB a file may have"},
      {small, 9, false, "10 bytes, more than the 9 bytes a file may have"},
      {small, 10, true, ""},
      {small, 1536, true, ""},
#ifdef __linux__
      // Sized 0 by the system, but text comes.
      {"/proc/self/maps", 16, false, "grew past the 16 bytes a file may have while it was read"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.maxBytes));
    ReadFailure failure;
    EXPECT_EQ(ReadTextFile(c.path, &failure, c.maxBytes).has_value(), c.read);
    EXPECT_EQ(failure.tooLarge, !c.read);
    EXPECT_EQ(failure.reason, c.reason);
    ReadFailure bytesFailure;
    EXPECT_EQ(ReadFileBytes(c.path, c.maxBytes, &bytesFailure).has_value(), c.read);
    EXPECT_EQ(bytesFailure.tooLarge, !c.read);
  }
  ReadFailure missing;
  EXPECT_EQ(ReadTextFile(dir / "missing.css", &missing), std::nullopt);
  EXPECT_FALSE(missing.tooLarge);
  EXPECT_EQ(missing.reason, "No such file or directory");
}

TEST(WriteFileReplacingTest, WritesAndReplacesWhole) {
  TempDir dir;
  const std::string path = dir / "out.html";
  ASSERT_TRUE(WriteFileReplacing(path, "a longer first text\n"));
  ASSERT_TRUE(WriteFileReplacing(path, "short"));
  EXPECT_EQ(ReadBytes(path), "short");
  EXPECT_EQ(dir.List(), std::vector<std::string>{"out.html"});  // no temporary file stays behind
}

TEST(WriteFileReplacingTest, KeepsPermissionBitsOfTheFileItReplaces) {
  TempDir dir;
  const std::string path = dir.Write("out.html", "old");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(WriteFileReplacing(path, "new"));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// The file takes the place of the old one whole: its owner and group stay (when we may give them, as root may).
TEST(WriteFileReplacingTest, KeepsOwnerAndGroupOfTheFileItReplaces) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  TempDir dir;
  const std::string path = dir.Write("out.html", "old");
  ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
  ASSERT_TRUE(WriteFileReplacing(path, "new"));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 4321u);
  EXPECT_EQ(info.st_gid, 4322u);
  EXPECT_EQ(ReadBytes(path), "new");
}

// A name at the file system's limit still gets a temporary name it can create.
TEST(WriteFileReplacingTest, WritesANameOfTheLongestLength) {
  TempDir dir;
  std::string accented;
  for (int i = 0; i < 124; ++i) accented += "\xC3\xA9";  // the cut must fall between two-byte characters
  for (const std::string& name : {std::string(250, 'a') + ".html", accented + ".htm"}) {
    ASSERT_LE(name.size(), 255u);
    const std::string path = dir / name;
    ASSERT_TRUE(WriteFileReplacing(path, "x")) << name.size();
    ASSERT_TRUE(WriteFileReplacing(path, "y"));
    EXPECT_EQ(ReadBytes(path), "y");
  }
  EXPECT_EQ(dir.List().size(), 2u);
}

// Ctrl+C, kill or a closed terminal during a write: the program ends as the signal says, without its hidden
// temporary file, and the output stays as it was.
TEST(ReplacingFileTest, ASignalEndingTheProgramTakesItsTemporaryFileAlong) {
  TempDir dir;
  const std::string output = dir.Write("out.html", "old");
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      RemoveTemporaryFilesOnSignals();
      ReplacingFile file;
      if (!file.Open(output) || !file.Write(std::string(1 << 20, 'x'))) ::_exit(1);
      ::raise(signal);
      ::_exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"out.html"});
    EXPECT_EQ(ReadBytes(output), "old");
  }
}

TEST(WriteFileReplacingTest, LeavesAloneWhatItMustNotReplace) {
  TempDir dir;
  const std::string readOnly = dir.Write("read-only.html", "keep me");
  ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
  EXPECT_FALSE(WriteFileReplacing(readOnly, "new"));
  EXPECT_EQ(ReadBytes(readOnly), "keep me");

  std::filesystem::create_directory(dir / "folder");
  EXPECT_FALSE(WriteFileReplacing(dir / "folder", "new"));
  EXPECT_FALSE(WriteFileReplacing(dir / "no-such-folder/out.html", "new"));
  EXPECT_FALSE(WriteFileReplacing("", "new"));
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"folder", "read-only.html"}));
}

TEST(WriteFileReplacingTest, WritesThroughASymbolicLink) {
  TempDir dir;
  const std::string target = dir.Write("real.html", "old");
  std::filesystem::create_symlink(target, dir / "link.html");
  ASSERT_TRUE(WriteFileReplacing(dir / "link.html", "new"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.html"));
  EXPECT_EQ(ReadBytes(target), "new");
}

}  // namespace
}  // namespace kestrane
