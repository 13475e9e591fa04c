#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/image_files.h"
#include "tests/cli/tool_process.h"
#include "tests/support/update_rig.h"

namespace halvex::testing {
namespace {

// Paths are the user's: quotes, backslashes and control characters, and on Linux bytes that
// are not UTF-8 at all (replaced), must not break the JSON.
TEST(CliInfoFile, JsonCarriesAnyFileName) {
  const struct {
    std::string name;
    std::string inJson;  // as the canonical JSON shows it
  } names[] = {{"odd \"name\"\\\t.dat", R"(odd \"name\"\\\t.dat")"},
               {"image-\xff.dat", "image-\xEF\xBF\xBD.dat"}};
  for (const auto& [name, inJson] : names) {
    TempDir dir;
    const std::string path = WriteBytes(dir.Path(name), SampleBytes(0x3000));
    const ProcessResult json = RunTool({"info", path, "--json"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    const std::vector<std::string> objects = CanonicalJsonLines(json.out);
    ASSERT_EQ(objects.size(), 1u) << json.out;
    EXPECT_NE(objects[0].find(inJson), std::string::npos) << objects[0];
  }
}

}  // namespace
}  // namespace halvex::testing
