/*
 * Checks File on real files in a temporary directory: reading and writing at given positions,
 * short reads at the end, exclusive opening, and refusal once closed. Two File objects in one
 * process act as rival openers, so the exclusion must hold between objects and not just between
 * processes. The last test runs the same seeks and reads on bytes in memory and on the same bytes
 * on disk and expects no difference.
 */
#include "platform/file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/update_rig.h"

namespace halvex {
namespace {

using halvex::testing::ReadFileBytes;

class FileTest : public ::testing::Test {
 protected:
  void WriteBytes(const std::string& path, const std::string& bytes) {
    // The paths are UTF-8, which u8path keeps true on Windows as well. The stream is a temporary,
    // so the file is written and closed by the end of this statement, before a File opens it.
    std::ofstream(std::filesystem::u8path(path), std::ios::binary) << bytes;
  }
  std::string ReadAll(File& file, size_t length) {
    std::string bytes(length, '\0');
    // Cut to what Read delivered, so a short read shows as a shorter string.
    bytes.resize(file.Read(bytes.data(), length));
    return bytes;
  }

  halvex::testing::TempDir dir;
  std::string path = dir.Path("a.dat");
};

TEST_F(FileTest, WrittenBytesReadBackAtAnyPosition) {
  std::string bytes(1 << 20, '\0');
  // i * 7 alone repeats every 256 bytes; adding i >> 12 makes each 4096-byte page differ from the
  // next. Byte 0x1C holds 196, byte 0x501C holds 201, so a seek to the wrong page is noticed.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + (i >> 12));
  {
    // The inner scope destroys the writer, which releases the file. Otherwise the unshared Open
    // below would be refused.
    File file;
    ASSERT_TRUE(file.Open(path, File::Mode::kCreateUnshared));
    ASSERT_TRUE(file.Write(bytes.data(), 1000));
    ASSERT_TRUE(file.Write(bytes.data() + 1000, bytes.size() - 1000));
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
  // Asking for 28 bytes of a 27-byte file is no error: the short count marks the end, and the next
  // read gives 0.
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
  // Closed first, so that the comparison sees the finished file.
  file.Close();
  EXPECT_EQ(ReadFileBytes(path), (std::vector<uint8_t>{'a', 'b'}));
}

TEST_F(FileTest, AnOpenFileKeepsEveryOtherOpenerOut) {
  WriteBytes(path, "image bytes");
  // The two loops try all four pairs of modes, since a reader must shut out a second reader as
  // well as a creator.
  for (File::Mode held : {File::Mode::kReadUnshared, File::Mode::kCreateUnshared}) {
    File holder;
    ASSERT_TRUE(holder.Open(path, held));
    if (held == File::Mode::kCreateUnshared) {
      ASSERT_TRUE(holder.Write("kept", 4));
    }
    const std::vector<uint8_t> contents = ReadFileBytes(path);
    for (File::Mode second : {File::Mode::kReadUnshared, File::Mode::kCreateUnshared}) {
      File other;
      // A creator may empty the file only after it has won exclusive access. Emptying it as part
      // of the opening call would destroy the holder's bytes even though the open is then refused.
      EXPECT_FALSE(other.Open(path, second));
      EXPECT_FALSE(other.IsOpen());
    }
    // The refused creator must not have emptied the holder's file.
    EXPECT_EQ(ReadFileBytes(path), contents);
    // The holder object is still alive below, so it is Close that must release the file, not just
    // the destructor.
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
  // Opening again must let the first file go. The other object can then take it while this one
  // still holds the second.
  ASSERT_TRUE(file.Open(second, File::Mode::kReadUnshared));
  File other;
  EXPECT_TRUE(other.Open(path, File::Mode::kReadUnshared));
}

TEST_F(FileTest, WhatCannotBeOpenedStaysClosed) {
  const std::string folder = dir.Path("folder");
  std::filesystem::create_directory(std::filesystem::u8path(folder));
  struct Case {
    std::string path;
    File::Mode mode;
  };
  // Creating a file does not create its missing folders. A folder itself must be refused in both
  // modes, although Linux lets a plain open for reading succeed on one.
  const Case cases[] = {
      {dir.Path("missing.dat"), File::Mode::kReadUnshared},
      {dir.Path("no/such/folder/1.txt"), File::Mode::kCreateUnshared},
      {folder, File::Mode::kReadUnshared},
      {folder, File::Mode::kCreateUnshared},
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
  // A closed file reads 0 bytes, just as at the end of an open one; IsOpen tells the two apart.
  EXPECT_EQ(file.Read(&byte, 1), 0u);
  EXPECT_FALSE(file.Write(&byte, 1));
  file.Close();  // closing twice is harmless
  EXPECT_FALSE(file.IsOpen());
}

// Bytes held in memory read as the same bytes in a file would, seek for seek, and keep what
// they are: nothing writes to them.
TEST_F(FileTest, BytesInMemoryReadAsTheSameFileWould) {
  std::string bytes(10000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + (i >> 8));
  WriteBytes(path, bytes);
  File inMemory;
  // The object first holds a real file, so that OpenBytes has something to release.
  ASSERT_TRUE(inMemory.Open(path, File::Mode::kReadUnshared));
  inMemory.OpenBytes(std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end()));
  // The system's file that the object had opened was let go: another opener gets it.
  File onDisk;
  ASSERT_TRUE(onDisk.Open(path, File::Mode::kReadUnshared));
  EXPECT_TRUE(inMemory.IsOpen());
  EXPECT_EQ(inMemory.Error(), FileError::kNone);
  EXPECT_EQ(inMemory.Size(), onDisk.Size());

  struct Step {
    uint64_t seek;
    size_t length;
  };
  // The steps cover the start, a read that crosses the end (9990 plus 46, of which 10 bytes
  // exist), the exact end at 10000, a position beyond it, and a full 4096-byte block.
  const Step steps[] = {{0, 28}, {0x1C, 46}, {9990, 46}, {10000, 4}, {20000, 4}, {4096, 4096}};
  for (const Step& step : steps) {
    ASSERT_TRUE(onDisk.Seek(step.seek));
    ASSERT_TRUE(inMemory.Seek(step.seek));
    EXPECT_EQ(ReadAll(inMemory, step.length), ReadAll(onDisk, step.length)) << step.seek;
    // A read goes on from where the last one stopped.
    EXPECT_EQ(ReadAll(inMemory, 7), ReadAll(onDisk, 7)) << step.seek;
  }
  char byte = 'x';
  EXPECT_FALSE(inMemory.Write(&byte, 1));

  inMemory.Close();
  EXPECT_FALSE(inMemory.IsOpen());
  // Close must drop the bytes in memory too, so that nothing more can be read from them.
  EXPECT_EQ(ReadAll(inMemory, 1).size(), 0u);
}

}  // namespace
}  // namespace halvex
