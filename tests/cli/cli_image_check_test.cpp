/*
 * Writes each file of a shared table of unusable images to disk, gives it to `info` and to
 * `flash`, and compares how both refuse it. A table entry holds the bytes, the expected reason and
 * which of two kinds of refusal applies.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/cli/image_files.h"
#include "tests/cli/tool_process.h"
#include "tests/support/image_file_table.h"
#include "tests/support/update_rig.h"

namespace halvex::testing {
namespace {

// `info` tells what stops an update, and `flash` refuses exactly that, in the same words,
// before it looks for a controller: it writes no log.
TEST(CliImageCheck, InfoAndFlashTellTheSameAboutEveryFile) {
  for (const ImageFileCase& file : ImageFileCases()) {
    SCOPED_TRACE(file.name);
    TempDir dir;
    const std::string image = WriteBytes(dir.Path("chosen.dat"), file.bytes);
    const std::string log = dir.Path("1.txt");

    const ProcessResult info = RunTool({"info", image});
    // This virtual controller could be updated, so only the file itself can cause the exit code 1.
    const ProcessResult flash = RunTool({"flash", image, "--device", "virtual", "--log", log});
    EXPECT_EQ(info.exitCode, 1) << info.out;
    EXPECT_EQ(flash.exitCode, 1) << flash.err;
    EXPECT_FALSE(std::filesystem::exists(log)) << "flash went on to the controller";

    // Both the particular reason and the general wording of its kind must appear.
    for (const std::string& piece :
         {file.because, std::string(file.notFirmware ? kNotFirmwareImage : kCutShort)}) {
      EXPECT_NE(info.out.find("Stops an update: "), std::string::npos) << info.out;
      EXPECT_NE(info.out.find(piece), std::string::npos) << piece << " in " << info.out;
      EXPECT_NE(flash.err.find(piece), std::string::npos) << piece << " in " << flash.err;
    }
    // The other kind's wording must be absent, so a cut-short file is not also called no firmware.
    const std::string wrongWord = file.notFirmware ? kCutShort : kNotFirmwareImage;
    EXPECT_EQ(info.out.find(wrongWord), std::string::npos) << info.out;
    EXPECT_EQ(flash.err.find(wrongWord), std::string::npos) << flash.err;
  }
}

}  // namespace
}  // namespace halvex::testing
