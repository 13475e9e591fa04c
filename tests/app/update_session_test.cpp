/*
 * Builds images that are whole, cut short, empty or made for another product, and checks the
 * refusal that UpdateImage gives for each, first read from a file and then handed over as bytes.
 * Problem() answers for what Open or Use took in last, and an empty result lets the image go on. A
 * file that does not open is tested apart, having no bytes to compare.
 */
#include "app/update_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/image_check.h"
#include "tests/support/update_rig.h"

namespace halvex {
namespace {

using testing::TempDir;

// A head announcing `fileContent` body bytes for product `pid`, followed by `bodyBytes` bytes.
std::vector<uint8_t> Image(uint32_t fileContent, size_t bodyBytes, uint16_t pid = gamepad_type) {
  std::vector<uint8_t> bytes(kImageHeadLength + bodyBytes, 0x5A);
  kv_firmware_header head;
  head.fileContent = fileContent;
  head.pid = pid;
  uint8_t headBytes[kv_firmware_header::kSize];
  head.Serialize(headBytes);
  std::copy(std::begin(headBytes), std::end(headBytes), bytes.begin());
  return bytes;
}

// The one image rule judges a file and the same bytes held in memory alike, by the name that
// the command line tells (none for an image that may go on).
TEST(UpdateImageTest, AFileAndItsBytesInMemoryAreJudgedAlike) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string refusal;
  };
  // Some images break two rules, which fixes the order of the checks: the text file also lacks
  // most of its announced body, yet the product type is told, and the oversized body is told as no
  // firmware image rather than as truncated.
  const Case cases[] = {
      {"a whole image", Image(0x3000, 0x3000), ""},
      {"a head cut short", std::vector<uint8_t>(27, 0x5A), "image-too-short"},
      {"a body cut short", Image(0x3000, 0x2FFF), "image-truncated"},
      {"an empty body", Image(0, 0), "image-empty"},
      {"a whole image for another product", Image(0x3000, 0x3000, 0x2030), "type-mismatch"},
      {"a text file read as a head", Image(0x74786574, 0x100, 0x6568), "type-mismatch"},
      {"a body beyond any update area", Image(kMaxImageBody + 1, 0x100), "not-firmware-image"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string path = dir.Path("image.dat");
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(c.bytes.data()),
               static_cast<std::streamsize>(c.bytes.size()));
    RunState state;
    UpdateImage image(state);
    image.Open(path);
    const std::optional<Failure> fromFile = image.Problem();
    EXPECT_EQ(fromFile ? fromFile->name : "", c.refusal) << c.what;

    // The same object is used again, so the verdict on the file must not linger. The bytes carry
    // the bare file name because the two sentences are compared whole below, and a folder told in
    // one would part them.
    image.Use(std::make_shared<const std::vector<uint8_t>>(c.bytes), "image.dat");
    const std::optional<Failure> fromBytes = image.Problem();
    EXPECT_EQ(fromBytes ? fromBytes->name : "", c.refusal) << c.what;
    if (fromFile && fromBytes) {
      EXPECT_EQ(fromBytes->sentence, fromFile->sentence) << c.what;
    }
  }
}

TEST(UpdateImageTest, AFileThatDoesNotOpenIsToldByItsName) {
  TempDir dir;
  RunState state;
  UpdateImage image(state);
  image.Open(dir.Path("missing.dat"));
  const std::optional<Failure> refusal = image.Problem();
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->name, "image-not-opened");
  EXPECT_NE(refusal->sentence.find(u"missing.dat"), std::u16string::npos);
}

}  // namespace
}  // namespace halvex
