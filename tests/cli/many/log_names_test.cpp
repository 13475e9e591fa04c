#include "cli/many/log_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/cli/image_files.h"
#include "tests/support/update_rig.h"

namespace halvex::testing {
namespace {

struct FolderCase {
  std::vector<std::string> files;    // in the folder before the run
  std::set<std::string> takenByRun;  // names this run already gave out
  std::string wanted;                // the name asked for
  std::string given;                 // the free name
  uint32_t firstNumber;              // the station's first number in that folder

  friend void PrintTo(const FolderCase& c, std::ostream* os) {
    for (const std::string& file : c.files) *os << file << ",";
    for (const std::string& name : c.takenByRun) *os << "run:" << name << ",";
    *os << c.wanted;
  }
};

class LogNames : public ::testing::TestWithParam<FolderCase> {};

// A log never replaces a file: the name asked for when it is free, else the next free
// numbered one; a station numbers on from the highest N-NAME.txt in the folder, whatever
// else the folder holds.
TEST_P(LogNames, NeverReplaceAFileAndNumberOnFromTheFolder) {
  const FolderCase& c = GetParam();
  TempDir dir;
  const std::string folder = dir.Path("logs");
  MakeLogFolder(folder);
  for (const std::string& file : c.files) WriteBytes(folder + "/" + file, {'x'});
  std::set<std::string> taken;
  for (const std::string& name : c.takenByRun) taken.insert(folder + "/" + name);

  EXPECT_EQ(FreeLogPath(folder + "/" + c.wanted, taken), folder + "/" + c.given);
  EXPECT_TRUE(taken.contains(folder + "/" + c.given));
  EXPECT_EQ(FirstFreeLogNumber(folder), c.firstNumber);
  for (const std::string& file : c.files) {
    EXPECT_EQ(ReadFileBytes(folder + "/" + file), std::vector<uint8_t>{'x'}) << file;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, LogNames,
    ::testing::Values(FolderCase{{}, {}, "pad.txt", "pad.txt", 1},
                      FolderCase{{"pad.txt"}, {}, "pad.txt", "pad-2.txt", 1},
                      FolderCase{{"pad.txt", "pad-2.txt"}, {}, "pad.txt", "pad-3.txt", 1},
                      FolderCase{{"pad.txt"}, {"pad-2.txt"}, "pad.txt", "pad-3.txt", 1},
                      FolderCase{{}, {"pad.txt"}, "pad.txt", "pad-2.txt", 1},
                      FolderCase{{"3-pad.txt"}, {}, "4-pad.txt", "4-pad.txt", 4},
                      FolderCase{
                          {"3-pad.txt", "12-pad.txt", "2-pad.txt"}, {}, "x.txt", "x.txt", 13},
                      FolderCase{{"pad-7.txt", "7a-pad.txt", "9-pad.log", "-5.txt", "notes.txt"},
                                 {},
                                 "pad.txt",
                                 "pad.txt",
                                 1}));

// The current folder is the one when none is named.
TEST(LogNames, TheCurrentFolderWhenNoneIsNamed) {
  EXPECT_EQ(LogPathFor({}, "2-", "pad"), "2-pad.txt");
  EXPECT_EQ(LogFolderName({}), "the current folder");
  EXPECT_EQ(LogFolderName("logs"), "logs");
}

}  // namespace
}  // namespace halvex::testing
