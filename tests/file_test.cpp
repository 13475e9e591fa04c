/*
 * Exercises File on real files, a folder, a FIFO and device nodes, then checks the executable
 * folder lookup and the debug text output. The fixture supplies a temporary folder and one path in
 * it, and tests prepare or inspect contents by other means than File where they need an
 * independent view. Much of the suite rests on one rule: an open File excludes other File objects
 * from its path until it is closed, reopened on another path or destroyed.
 */
#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/module_path.h"
#include "tests/support/update_rig.h"

namespace halvex {
namespace {

using halvex::testing::ReadFileBytes;

class FileTest : public ::testing::Test {
 protected:
  void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // Shrinks the string to the count that Read returns, so a short read shows up as a shorter
  // string: asking for 28 bytes of a 27-byte file gives size 27.
  std::string ReadAll(File& file, size_t length) {
    std::string bytes(length, '\0');
    bytes.resize(file.Read(bytes.data(), length));
    return bytes;
  }

  // Must stay above path, whose initializer calls it; members are initialized in the order of
  // declaration.
  halvex::testing::TempDir dir;
  std::string path = dir.Path("a.dat");
};

TEST_F(FileTest, WrittenBytesReadBackAtAnyPosition) {
  std::string bytes(1 << 20, '\0');
  // i * 7 alone repeats every 256 bytes. Adding i >> 12 shifts each 4096-byte block by one, so
  // byte 0 is 0 and byte 4096 is 1, and a read from the wrong block cannot match.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + (i >> 12));
  {
    // The writer has a scope of its own because it holds the path unshared; the reader below could
    // not open the file while it lived.
    File file;
    ASSERT_TRUE(file.Open(path, File::Mode::kCreateUnshared));
    ASSERT_TRUE(file.Write(bytes.data(), 1000));
    ASSERT_TRUE(file.Write(bytes.data() + 1000, bytes.size() - 1000));
    // Writing nothing counts as success and must not add to the file, which the full comparison
    // below relies on.
    EXPECT_TRUE(file.Write(bytes.data(), 0));
  }
  File file;
  ASSERT_TRUE(file.Open(path, File::Mode::kReadUnshared));
  EXPECT_EQ(ReadAll(file, bytes.size()), bytes);
  ASSERT_TRUE(file.Seek(0x501C));
  EXPECT_EQ(ReadAll(file, 46), bytes.substr(0x501C, 46));
  ASSERT_TRUE(file.Seek(0));
  EXPECT_EQ(ReadAll(file, 28), bytes.substr(0, 28));
}

TEST_F(FileTest, ReadStopsAtTheEndOfTheFile) {
  WriteBytes(path, std::string(27, 'h'));
  File file;
  ASSERT_TRUE(file.Open(path, File::Mode::kReadUnshared));
  EXPECT_EQ(ReadAll(file, 28).size(), 27u);
  EXPECT_EQ(ReadAll(file, 28).size(), 0u);
  // Past the end is a valid position that simply has nothing to read.
  ASSERT_TRUE(file.Seek(4096));
  EXPECT_EQ(ReadAll(file, 46).size(), 0u);
}

TEST_F(FileTest, CreateEmptiesAnExistingFile) {
  WriteBytes(path, "previous log");
  File file;
  ASSERT_TRUE(file.Open(path, File::Mode::kCreateUnshared));
  ASSERT_TRUE(file.Write("ab", 2));
  // The file is still open here, so written bytes have to be visible to other readers without
  // waiting for Close.
  EXPECT_EQ(ReadFileBytes(path), (std::vector<uint8_t>{'a', 'b'}));
}

TEST_F(FileTest, CreatedFileIsReadableByEveryone) {
  File file;
  ASSERT_TRUE(file.Open(path, File::Mode::kCreateUnshared));
  file.Close();
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // umask can only be read by setting it, so it is set to 0 and put back at once. A mask of 022
  // leaves 0644 as it is, while 077 reduces it to 0600.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0644u & ~mask);
}

TEST_F(FileTest, AnOpenFileKeepsEveryOtherOpenerOut) {
  WriteBytes(path, "image bytes");
  for (File::Mode held : {File::Mode::kReadUnshared, File::Mode::kCreateUnshared}) {
    File holder;
    ASSERT_TRUE(holder.Open(path, held));
    if (held == File::Mode::kCreateUnshared) {
      ASSERT_TRUE(holder.Write("kept", 4));
    }
    // Taken while the holder is open: "image bytes" in the first round, and "kept" in the second,
    // where creating has emptied the file first.
    const std::vector<uint8_t> contents = ReadFileBytes(path);
    for (File::Mode second : {File::Mode::kReadUnshared, File::Mode::kCreateUnshared}) {
      File other;
      EXPECT_FALSE(other.Open(path, second));
      EXPECT_FALSE(other.IsOpen());
    }
    // The refused creator must not have emptied the holder's file.
    EXPECT_EQ(ReadFileBytes(path), contents);
    holder.Close();
    File after;
    EXPECT_TRUE(after.Open(path, File::Mode::kReadUnshared));
  }
}

TEST_F(FileTest, ReopeningAFileObjectReleasesWhatItHeld) {
  const std::string second = dir.Path("b.dat");
  WriteBytes(path, "x");
  WriteBytes(second, "y");
  File file;
  ASSERT_TRUE(file.Open(path, File::Mode::kReadUnshared));
  // There is no Close between the two opens. Open itself has to let go of the first file, or the
  // last open in this test would be refused.
  ASSERT_TRUE(file.Open(second, File::Mode::kReadUnshared));
  File other;
  EXPECT_TRUE(other.Open(path, File::Mode::kReadUnshared));
}

TEST_F(FileTest, WhatCannotBeOpenedStaysClosed) {
  const std::string folder = dir.Path("folder");
  std::filesystem::create_directory(folder);
  // Nobody opens the other end: an open that waited for it would never return.
  const std::string fifo = dir.Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // The path travels with the mode because both modes must refuse a folder and a FIFO, whereas a
  // missing file is a failure only for reading.
  struct Case {
    std::string path;
    File::Mode mode;
  };
  const Case cases[] = {
      {dir.Path("missing.dat"), File::Mode::kReadUnshared},
      {dir.Path("no/such/folder/1.txt"), File::Mode::kCreateUnshared},
      {folder, File::Mode::kReadUnshared},
      {folder, File::Mode::kCreateUnshared},
      {fifo, File::Mode::kReadUnshared},
      {fifo, File::Mode::kCreateUnshared},
      {"/dev/zero", File::Mode::kReadUnshared},
  };
  for (const Case& c : cases) {
    File file;
    EXPECT_FALSE(file.Open(c.path, c.mode)) << c.path;
    EXPECT_FALSE(file.IsOpen()) << c.path;
  }
}

TEST_F(FileTest, ClosedFileRefusesEveryOperation) {
  File file;
  char byte = 0;
  EXPECT_FALSE(file.Seek(0));
  // Zero is also the result at the end of a file, so the count alone does not tell a closed file
  // from an exhausted one.
  EXPECT_EQ(file.Read(&byte, 1), 0u);
  EXPECT_FALSE(file.Write(&byte, 1));
  file.Close();  // closing twice is harmless
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(FileTest, WriteToAFullDeviceFails) {
  File file;
  // This device can be opened but fails writes as if the disk were full. The failed write leaves
  // the File open, so closing remains up to its owner.
  ASSERT_TRUE(file.Open("/dev/full", File::Mode::kCreateUnshared));
  EXPECT_FALSE(file.Write("x", 1));
  EXPECT_TRUE(file.IsOpen());
}

TEST(ExecutableFolder, IsTheFolderHoldingTheRunningProgram) {
  const std::string folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), PathSeparator());
  struct stat self;
  // stat follows the link to the program itself. Inode numbers are unique only within one file
  // system, so the loop compares the device as well.
  ASSERT_EQ(stat("/proc/self/exe", &self), 0);
  bool found = false;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    struct stat info;
    if (stat(entry.path().c_str(), &info) == 0 && info.st_ino == self.st_ino &&
        info.st_dev == self.st_dev)
      found = true;
  }
  EXPECT_TRUE(found) << folder;
}

TEST(OutputDebugText, ReachesStandardErrorOnlyWhenAsked) {
  // Cleared first so that a value inherited from the environment cannot decide the result.
  unsetenv("HALVEX_DEBUG");
  ::testing::internal::CaptureStderr();
  OutputDebugText(u"hidden");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  setenv("HALVEX_DEBUG", "1", 1);
  ::testing::internal::CaptureStderr();
  OutputDebugText(u"Halvex Update v2.16 \u624b\u67c4");
  const std::string shown = ::testing::internal::GetCapturedStderr();
  unsetenv("HALVEX_DEBUG");
  // The UTF-16 text arrives as UTF-8 with a newline added: U+624B becomes the three bytes E6 89
  // 8B.
  EXPECT_EQ(shown, "Halvex Update v2.16 \xE6\x89\x8B\xE6\x9F\x84\n");
}

}  // namespace
}  // namespace halvex
