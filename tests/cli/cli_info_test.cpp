/*
 * Checks the tool's info and sample-image commands, which look at an image file and make one,
 * without any controller. The info cases write crafted bytes into a scratch folder and run the
 * tool twice on the same file, once for text and once for JSON, so that both forms must agree on
 * the exit code. The sample-image cases go the other way: the tool writes the file, and the test
 * compares it with SampleBytes() or gives it back to info. An image that an update would refuse,
 * or a file that cannot be used, ends with exit code 1.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/image_files.h"
#include "tests/cli/tool_process.h"
#include "tests/support/update_rig.h"

namespace halvex::testing {
namespace {

// One image with what info must say of it. The JSON pieces are matched separately, so a case lists
// just the keys it is about.
struct InfoCase {
  const char* name;
  std::vector<uint8_t> image;
  int exitCode;
  std::vector<std::string> json;  // pieces of the canonical JSON object
  std::string text;               // a piece of the human-readable output

  // Without this GoogleTest would print the parameter as raw bytes; the name is enough to find the
  // case.
  friend void PrintTo(const InfoCase& info, std::ostream* os) { *os << info.name; }
};

class CliInfo : public ::testing::TestWithParam<InfoCase> {
 protected:
  // GoogleTest builds a new fixture for each case, so the fixed name image.dat is not shared
  // between cases.
  TempDir dir;
};

TEST_P(CliInfo, TellsTheHeadAndWhatStopsAnUpdate) {
  const std::string path = WriteBytes(dir.Path("image.dat"), GetParam().image);

  const ProcessResult text = RunTool({"info", path});
  EXPECT_EQ(text.exitCode, GetParam().exitCode) << text.err;
  // The size is the file's real length, head included, even where the head announces a different
  // body.
  EXPECT_NE(text.out.find("File size:    " + std::to_string(GetParam().image.size()) + " bytes"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find(GetParam().text), std::string::npos) << text.out;

  const ProcessResult json = RunTool({"info", path, "--json"});
  EXPECT_EQ(json.exitCode, GetParam().exitCode) << json.err;
  const std::vector<std::string> objects = CanonicalJsonLines(json.out);
  // info prints a single object, not a stream of events as flash does, so a second line of JSON is
  // an error.
  ASSERT_EQ(objects.size(), 1u) << json.out;
  for (const std::string& piece : GetParam().json) {
    EXPECT_NE(objects[0].find(piece), std::string::npos) << piece << " in " << objects[0];
  }
}

// Sizes follow from the 28-byte head: 0x3000 body bytes are 12288, and the whole file is 12316.
// With 45 trailing bytes the body part is 12333, which is accepted, while 100 body bytes of 12288
// are not. 27 bytes is one short of a head, and SampleBytes(0) is a complete head with nothing
// after it. 0x1201E equals 0x201E in its low 16 bits, so a comparison cut to 16 bits would wrongly
// accept it.
INSTANTIATE_TEST_SUITE_P(
    Images, CliInfo,
    ::testing::Values(InfoCase{"Good",
                               SampleBytes(0x3000),
                               0,
                               {R"("ready":true)", R"("problems":[])", R"("pidAccepted":true)",
                                R"("pid":8222)", R"("fileContent":12288)", R"("bodyBytes":12288)",
                                R"("version":534)", R"("fileSize":12316)"},
                               "Nothing in the image stops an update."},
                      InfoCase{"TrailingBytesAreNoProblem",
                               SampleBytes(0x3000, 0x201E, 0xFFFFFFFF, 45),
                               0,
                               {R"("ready":true)", R"("bodyBytes":12333)"},
                               "fileContent:  12288 bytes (0x3000); the file holds 12333"},
                      InfoCase{"ForOtherProduct",
                               SampleBytes(0x3000, 0x201F),
                               1,
                               {R"("ready":false)", R"("pidAccepted":false)", R"("pid":8223)",
                                R"("outcome":"type-mismatch")", R"("exitCode":1)"},
                               "0x201f (not the accepted product type)"},
                      InfoCase{"ProductTypeComparedOnAll32Bits",
                               SampleBytes(0x3000, 0x1201E),
                               1,
                               {R"("pidAccepted":false)", R"("outcome":"type-mismatch")"},
                               "product type 0x1201e, not for this controller's 0x201e"},
                      InfoCase{"ShorterThanTheHead",
                               FirstBytes(SampleBytes(0x3000), 27),
                               1,
                               {R"("headComplete":false)", R"("outcome":"image-too-short")",
                                R"("title":"File does not match")"},
                               "shorter than the 28-byte image head"},
                      InfoCase{"HeadAloneAnnouncingNoBody",
                               SampleBytes(0),
                               1,
                               {R"("headComplete":true)", R"("fileContent":0)",
                                R"("outcome":"image-empty")"},
                               "announces an empty body"},
                      InfoCase{"BodyShorterThanAnnounced",
                               SampleBytes(0x3000, 0x201E, 100),
                               1,
                               {R"("bodyBytes":100)", R"("outcome":"image-truncated")"},
                               "holds only 100 of the 12288 body bytes"}),
    [](const ::testing::TestParamInfo<InfoCase>& info) { return std::string(info.param.name); });

// A file that cannot be opened still gives a JSON object, so a script can parse the answer in
// every case and find the reason under "problems".
TEST(CliInfoFile, ThatCannotBeOpenedIsNamed) {
  TempDir dir;
  const std::string path = dir.Path("missing.dat");
  const ProcessResult text = RunTool({"info", path});
  EXPECT_EQ(text.exitCode, 1);
  EXPECT_NE(text.err.find("The image " + path + " cannot be opened"), std::string::npos)
      << text.err;

  const ProcessResult json = RunTool({"info", path, "--json"});
  EXPECT_EQ(json.exitCode, 1);
  const std::vector<std::string> objects = CanonicalJsonLines(json.out);
  ASSERT_EQ(objects.size(), 1u) << json.out;
  // The documented object, with nothing known of the file but its name and its problem.
  EXPECT_NE(objects[0].find(R"({"fileSize":null,"headComplete":false,"path":")"), std::string::npos)
      << objects[0];
  // This piece starts with the quote that closes the path, and the one before stops where the path
  // begins. Together they show that no further key stands between path and problems, without the
  // test having to escape the path.
  EXPECT_NE(objects[0].find(R"(","problems":[{"exitCode":1,"message":"The image )"),
            std::string::npos)
      << objects[0];
  EXPECT_NE(
      objects[0].find(R"(cannot be opened: the file or a folder on its path does not exist.)"),
      std::string::npos)
      << objects[0];
  EXPECT_NE(objects[0].find(R"("outcome":"image-not-opened")"), std::string::npos) << objects[0];
  // The closing brace belongs to the piece: "ready" is the last key of the object.
  EXPECT_NE(objects[0].find(R"("ready":false})"), std::string::npos) << objects[0];
  // Looking at an image updates nothing, so no update failed.
  EXPECT_NE(objects[0].find(R"("title":"")"), std::string::npos) << objects[0];
}

// The size is given in hexadecimal and the product type in decimal, so both notations are covered:
// 8224 is 0x2020. Comparing every byte also holds the tool's generator and SampleBytes() to the
// same content.
TEST(CliSampleImage, WritesTheSampleImageOfTheGivenSizeAndProduct) {
  TempDir dir;
  const std::string path = dir.Path("sample.dat");
  const ProcessResult run = RunTool({"sample-image", path, "--size", "0x3000", "--pid", "8224"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(path), SampleBytes(0x3000, 0x2020));
}

// The size stays a string because it goes to the command line as written, in decimal or
// hexadecimal.
struct SampleSize {
  const char* size;
  bool made;  // flash takes an image with a body of this length

  friend void PrintTo(const SampleSize& size, std::ostream* os) { *os << size.size; }
};

class CliSampleImageSize : public ::testing::TestWithParam<SampleSize> {};

// sample-image makes only images whose body length flash takes; the rest are refused before
// anything is written, and what it makes passes info's checks.
TEST_P(CliSampleImageSize, IsOneThatFlashTakes) {
  TempDir dir;
  const std::string path = dir.Path("sample.dat");
  const ProcessResult run = RunTool({"sample-image", path, "--size", GetParam().size});
  if (GetParam().made) {
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Running info on the result ties the two commands together: a length that sample-image
    // accepts and info rejects would fail here.
    const ProcessResult info = RunTool({"info", path});
    EXPECT_EQ(info.exitCode, 0) << info.out;
    EXPECT_NE(info.out.find("Nothing in the image stops an update."), std::string::npos)
        << info.out;
  } else {
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(std::string("flash refuses an image with a body of that length; give "
                                       "a size from 1 to 16777216 bytes.")),
              std::string::npos)
        << run.err;
    // The refusal must come before any byte reaches the path.
    EXPECT_TRUE(ReadFileBytes(path).empty());
  }
}

// The values sit on both sides of each limit: 0 and 1 at the lower end, 0x1000000 (16777216) and
// one more at the upper. 0xFFFFFFFF is the largest 32-bit value, where adding the head's length in
// 32 bits would wrap round to a small number.
INSTANTIATE_TEST_SUITE_P(Sizes, CliSampleImageSize,
                         ::testing::Values(SampleSize{"0", false}, SampleSize{"1", true},
                                           SampleSize{"0x1000000", true},
                                           SampleSize{"0x1000001", false},
                                           SampleSize{"0xFFFFFFFF", false}),
                         [](const ::testing::TestParamInfo<SampleSize>& info) {
                           // GoogleTest allows only letters, digits and underscores here, which
                           // the sizes satisfy: "0x1" gives "Size0x1".
                           return std::string("Size") + info.param.size;
                         });

// sample-image does not create missing folders. Without --size it uses its own default, so the
// failure comes from the path alone.
TEST(CliSampleImage, ThatCannotBeWrittenFails) {
  TempDir dir;
  const ProcessResult run = RunTool({"sample-image", dir.Path("no/such/folder/s.dat")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("Cannot write " + dir.Path("no/such/folder/s.dat") +
                         ": the file or a folder on its path does not exist."),
            std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace halvex::testing
