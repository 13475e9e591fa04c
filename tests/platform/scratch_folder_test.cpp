#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/update_rig.h"

namespace halvex::testing {
namespace {

namespace fs = std::filesystem;

// Another test program's folder, there first under the same name, is left as it is with its
// files: the fresh folder is another one, empty.
TEST(ScratchFolder, LeavesAFolderThatIsThereAlone) {
  TempDir dir;
  const std::string base = dir.Path("scratch");
  const std::string taken = MakeFreshFolder(base);
  std::ofstream(fs::u8path(taken) / "other.txt") << "another program's";

  const std::string fresh = MakeFreshFolder(base);
  EXPECT_NE(fresh, taken);
  EXPECT_TRUE(fs::is_directory(fs::u8path(fresh)));
  EXPECT_TRUE(fs::is_empty(fs::u8path(fresh)));
  EXPECT_EQ(ReadFileBytes((fs::u8path(taken) / "other.txt").string()).size(), 17u);
}

// Two scratch folders of one test are two folders.
TEST(ScratchFolder, TwoOfOneTestAreApart) {
  TempDir first;
  TempDir second;
  EXPECT_NE(first.Path("1.txt"), second.Path("1.txt"));
}

}  // namespace
}  // namespace halvex::testing
