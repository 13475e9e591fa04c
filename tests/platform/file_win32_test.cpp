/*
 * Checks the File class and the program folder against the Windows API itself. Files are made and
 * held through File, then probed with CreateFileW and GetFileAttributesW, so the answers come from
 * the system and not from the code under test. Paths travel as UTF-8 and are widened only for
 * those direct calls. A hold lasts as long as its File object, so the inner scopes decide when
 * others may open the file again.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/file.h"
#include "platform/module_path.h"
#include "platform/utf.h"
#include "tests/support/update_rig.h"

namespace halvex {
namespace {

std::wstring Wide(const std::string& utf8) {
  // wchar_t is 16 bits wide on Windows, so the UTF-16 units can be copied one for one, surrogate
  // pairs included.
  const std::u16string text = FromUtf8(utf8);
  return std::wstring(text.begin(), text.end());
}

// How any other program would try to open the file: asking for nothing exclusive.
bool OthersCanOpen(const std::string& path) {
  // Windows checks sharing in both directions. This opener permits reading, writing and deleting
  // by others, so a sharing refusal is due to the holder. OPEN_EXISTING neither creates nor
  // empties the file.
  HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}

std::string Contents(const std::string& path) {
  File file;
  // The marker text keeps a file that cannot be opened apart from one that is empty.
  if (!file.Open(path, File::Mode::kReadUnshared)) return "<cannot open>";
  std::string bytes(64, '\0');
  // Reads at most the first 64 bytes, which is enough for the short texts used here.
  bytes.resize(file.Read(bytes.data(), bytes.size()));
  return bytes;
}

class Win32FileTest : public ::testing::Test {
 protected:
  void WriteFileWith(const std::string& path, const std::string& bytes) {
    File file;
    ASSERT_TRUE(file.Open(path, File::Mode::kCreateUnshared));
    // The File is destroyed on return, which releases the path for the test that follows.
    ASSERT_TRUE(file.Write(bytes.data(), bytes.size()));
  }

  testing::TempDir dir;
  // The scratch folder's own path is plain ASCII, so it reads the same as UTF-8.
  std::string folder = dir.Path("");
};

TEST_F(Win32FileTest, WhileOpenNoOtherOpenerGetsInAndNothingIsEmptied) {
  const std::string path = folder + "image.dat";
  for (File::Mode held : {File::Mode::kReadUnshared, File::Mode::kCreateUnshared}) {
    SCOPED_TRACE(held == File::Mode::kReadUnshared ? "held for reading" : "held for writing");
    // Written anew each round, so both modes start from a file with content. The round held for
    // writing empties it.
    WriteFileWith(path, "image bytes");
    {
      File holder;
      ASSERT_TRUE(holder.Open(path, held));
      EXPECT_FALSE(OthersCanOpen(path));
      for (File::Mode second : {File::Mode::kReadUnshared, File::Mode::kCreateUnshared}) {
        File other;
        EXPECT_FALSE(other.Open(path, second));
        EXPECT_FALSE(other.IsOpen());
      }
    }
    EXPECT_TRUE(OthersCanOpen(path));
    // Only the holder's own creation empties the file; the refused creator must not.
    EXPECT_EQ(Contents(path), held == File::Mode::kReadUnshared ? "image bytes" : "");
  }
}

TEST_F(Win32FileTest, Utf8PathsNameTheSameFileForTheSystem) {
  const std::string name = "\xE5\x8D\x87\xE7\xBA\xA7\xE5\x9B\xBA\xE4\xBB\xB6.dat";  // 升级固件.dat
  WriteFileWith(folder + name, "0123456789");
  // The name is spelled here in UTF-16 and asked of the system directly; a path passed on as bytes
  // in the local code page would have created a file with another name.
  EXPECT_NE(GetFileAttributesW((Wide(folder) + L"\u5347\u7ea7\u56fa\u4ef6.dat").c_str()),
            INVALID_FILE_ATTRIBUTES);

  File file;
  ASSERT_TRUE(file.Open(folder + name, File::Mode::kReadUnshared));
  char bytes[16] = {};
  // Position 6 of 10 bytes leaves 4 to read, although the buffer has room for 16.
  ASSERT_TRUE(file.Seek(6));
  EXPECT_EQ(file.Read(bytes, sizeof(bytes)), 4u);  // stops at the end of the file
  EXPECT_EQ(std::string(bytes, 4), "6789");
  ASSERT_TRUE(file.Seek(0));
  EXPECT_EQ(file.Read(bytes, 3), 3u);
  EXPECT_EQ(std::string(bytes, 3), "012");
  ASSERT_TRUE(file.Seek(100));
  EXPECT_EQ(file.Read(bytes, sizeof(bytes)), 0u);
}

TEST_F(Win32FileTest, MissingFilesAndFoldersDoNotOpen) {
  File file;
  EXPECT_FALSE(file.Open(folder + "missing.dat", File::Mode::kReadUnshared));
  EXPECT_FALSE(file.Open(folder + "no folder\\1.txt", File::Mode::kCreateUnshared));
  // The path names the folder itself, which must not open as a file.
  EXPECT_FALSE(file.Open(dir.Path("."), File::Mode::kReadUnshared));
  EXPECT_FALSE(file.IsOpen());
}

TEST(Win32ModulePath, ExecutableFolderHoldsTheRunningProgram) {
  const std::string folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), PathSeparator());
  // The program's file name is fixed here, so renaming the test executable means changing this
  // line too.
  const std::string program = folder + PathSeparator() + "halvex_win32_tests.exe";
  EXPECT_NE(GetFileAttributesW(Wide(program).c_str()), INVALID_FILE_ATTRIBUTES) << program;
}

}  // namespace
}  // namespace halvex
