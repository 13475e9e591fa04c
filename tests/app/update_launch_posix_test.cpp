#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/failure.h"
#include "app/update_launch.h"
#include "image/sample_image.h"
#include "platform/utf.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/update_rig.h"

namespace halvex {
namespace {

using testing::TempDir;

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Where the log cannot go, each place is told with the reason the system gave for it: one
// reason for all would send the user to fix the wrong place.
TEST(LaunchLogPlaces, EachPlaceTriedKeepsItsOwnReason) {
  const testing::ScopedUiLanguage english("en_US.UTF-8");
  TempDir dir;
  std::ofstream(dir.Path("blocker")) << "a plain file, so no folder can be made below it";
  std::filesystem::create_directories(dir.Path("logs/1.txt"));  // a folder where the log goes
  const std::vector<std::string> places = {dir.Path("blocker/1.txt"), dir.Path("logs/1.txt")};
  const std::string image = dir.Path("a.dat");
  WriteBytes(image, MakeSampleImage({}));

  RunState state;
  kv_firmware_header header;
  const LaunchOutcome outcome = PrepareUpdate(state, image, places, header);
  ASSERT_EQ(outcome.result, LaunchResult::kLogNotCreated);
  ASSERT_EQ(outcome.logAttempts.size(), 2u);
  EXPECT_EQ(outcome.logAttempts[0].error, FileError::kNotFound);
  EXPECT_EQ(outcome.logAttempts[1].error, FileError::kIsDirectory);
  EXPECT_EQ(LogNotCreated(outcome.logAttempts, u"advice").sentence,
            u"The update log cannot be created at " + FromUtf8(places[0]) +
                u" (the file or a folder on its path does not exist) or at " + FromUtf8(places[1]) +
                u" (it is a folder, not a file), and nothing was sent to the controller: "
                u"advice.");
}

// A folder for the log that cannot be made says why it cannot, rather than that it is
// missing: the kernel's own tree refuses new folders even to root.
TEST(LaunchLogPlaces, AFolderThatCannotBeMadeTellsWhyNotThatItIsMissing) {
  TempDir dir;
  const std::string image = dir.Path("a.dat");
  WriteBytes(image, MakeSampleImage({}));
  RunState state;
  kv_firmware_header header;
  const LaunchOutcome outcome =
      PrepareUpdate(state, image, {"/sys/halvex-update-test/1.txt"}, header);
  ASSERT_EQ(outcome.result, LaunchResult::kLogNotCreated);
  ASSERT_EQ(outcome.logAttempts.size(), 1u);
  EXPECT_NE(outcome.logAttempts[0].error, FileError::kNotFound);
  EXPECT_NE(outcome.logAttempts[0].error, FileError::kNone);
}

}  // namespace
}  // namespace halvex
