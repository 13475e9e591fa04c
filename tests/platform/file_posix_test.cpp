/*
 * Checks the file, program folder and debug output code against what a POSIX system, and in places
 * Linux itself, provides. Devices under /dev and a named pipe stand in for conditions that
 * ordinary files do not give, and /proc/self/exe tells which program is really running. The debug
 * output test switches an environment variable inside nested scopes and captures standard error
 * around each call.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/file.h"
#include "platform/module_path.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/update_rig.h"

namespace halvex {
namespace {

using testing::ScopedEnvironmentVariable;
using testing::TempDir;

TEST(PosixFile, CreatedFileIsReadableByEveryone) {
  TempDir dir;
  const std::string path = dir.Path("1.txt");
  File file;
  ASSERT_TRUE(file.Open(path, File::Mode::kCreateUnshared));
  file.Close();
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The mask can only be read by setting it, so it is set to 0 and put back at once.
  const mode_t mask = umask(0);
  umask(mask);
  // With a mask of 022 the file keeps 0644; with 077 it ends up as 0600.
  EXPECT_EQ(info.st_mode & 0777, 0644u & ~mask);
}

TEST(PosixFile, SpecialFilesAreNeverOpened) {
  TempDir dir;
  // Nobody opens the other end: an open that waited for it would never return.
  const std::string fifo = dir.Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  for (File::Mode mode : {File::Mode::kReadUnshared, File::Mode::kCreateUnshared}) {
    File file;
    EXPECT_FALSE(file.Open(fifo, mode));
    EXPECT_FALSE(file.IsOpen());
  }
  File zero;
  EXPECT_FALSE(zero.Open("/dev/zero", File::Mode::kReadUnshared));
  EXPECT_FALSE(zero.IsOpen());
}

TEST(PosixFile, WriteToAFullDeviceFails) {
  File file;
  // This device accepts the open and fails writes for lack of space, so the error has to come out
  // of Write itself. A failed write leaves the file open.
  ASSERT_TRUE(file.Open("/dev/full", File::Mode::kCreateUnshared));
  EXPECT_FALSE(file.Write("x", 1));
  EXPECT_TRUE(file.IsOpen());
}

TEST(ExecutableFolder, IsTheFolderHoldingTheRunningProgram) {
  const std::string folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), PathSeparator());
  struct stat self;
  ASSERT_EQ(stat("/proc/self/exe", &self), 0);
  bool found = false;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    struct stat info;
    // Inode and device together identify the file, so the check holds whatever the program is
    // called.
    if (stat(entry.path().c_str(), &info) == 0 && info.st_ino == self.st_ino &&
        info.st_dev == self.st_dev)
      found = true;
  }
  EXPECT_TRUE(found) << folder;
}

TEST(OutputDebugText, ReachesStandardErrorOnlyWhenAsked) {
  {
    const ScopedEnvironmentVariable quiet("HALVEX_DEBUG", std::nullopt);
    ::testing::internal::CaptureStderr();
    OutputDebugText(u"hidden");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
  const ScopedEnvironmentVariable debug("HALVEX_DEBUG", "1");
  ::testing::internal::CaptureStderr();
  // The text goes out as UTF-8 with a line end added: U+624B becomes the bytes E6 89 8B.
  OutputDebugText(u"Halvex Update v2.16 \u624b\u67c4");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Halvex Update v2.16 \xE6\x89\x8B\xE6\x9F\x84\n");
}

}  // namespace
}  // namespace halvex
