/*
 * Checks the 28-byte image head and the sample images built around it. The head tests parse bytes
 * that count up from 1, so each expected number shows which offsets and which byte order it came
 * from, then write the fields back and compare. The sample tests build an image from a spec, parse
 * its first 28 bytes again, and check how length and content follow from the spec. The last two
 * write the same image to disk and compare it with the one in memory, so building from a spec has
 * to be repeatable.
 */
#include "image/firmware_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "image/sample_image.h"
#include "platform/file.h"
#include "tests/support/update_rig.h"

namespace halvex {
namespace {

// Every byte different, so a field read from the wrong offset or in the wrong order shows.
void CountingHead(uint8_t (&bytes)[kv_firmware_header::kSize]) {
  // Offset i holds i + 1, so offset 0 holds 1 and offset 27 holds 28; no value wraps or repeats.
  for (size_t i = 0; i < kv_firmware_header::kSize; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
}

TEST(FirmwareHeader, ParsesLittleEndianFieldsAtTheirOffsets) {
  uint8_t bytes[kv_firmware_header::kSize];
  CountingHead(bytes);
  const kv_firmware_header header = kv_firmware_header::Parse(bytes);
  // Offsets 0 and 1 hold 1 and 2; with the low byte first that reads 0x0201, while the opposite
  // order would give 0x0102.
  EXPECT_EQ(header.version, 0x0201);
  EXPECT_EQ(header.beta, 0x0403);
  EXPECT_EQ(header.reserved0, 0x08070605u);
  EXPECT_EQ(header.fileContent, 0x0C0B0A09u);
  EXPECT_EQ(header.pid, 0x100F0E0Du);
  EXPECT_EQ(header.reserved1[0], 17);
  // The last reserved byte sits at 16 + 11 = 27, the end of the 28-byte head.
  EXPECT_EQ(header.reserved1[11], 28);
}

TEST(FirmwareHeader, SerializeGivesBackTheParsedBytes) {
  uint8_t bytes[kv_firmware_header::kSize];
  CountingHead(bytes);
  uint8_t again[kv_firmware_header::kSize] = {};
  // Serialize must also write the two reserved fields, or their offsets would stay zero in the
  // result and the comparison would fail.
  kv_firmware_header::Parse(bytes).Serialize(again);
  EXPECT_TRUE(std::equal(std::begin(bytes), std::end(bytes), std::begin(again)));
}

TEST(FirmwareHeader, PidIsAWhole32BitValue) {
  uint8_t bytes[kv_firmware_header::kSize] = {};
  bytes[12] = 0x1E;
  bytes[13] = 0x20;
  bytes[14] = 0x01;
  const kv_firmware_header header = kv_firmware_header::Parse(bytes);
  // Bytes 1E 20 01 00 make 0x0001201E; a parser that kept only 16 bits would give 0x201E.
  EXPECT_EQ(header.pid, 0x1201Eu);
  EXPECT_NE(header.pid, gamepad_type);
}

TEST(SampleImage, HeadCarriesTheRequestedFieldsAndBodyFollowsAtOffset28) {
  SampleImageSpec spec;
  spec.pid = 0x201F;
  spec.fileContent = 0x2A00;
  spec.version = 0x0301;
  spec.beta = 7;
  const std::vector<uint8_t> image = MakeSampleImage(spec);
  ASSERT_EQ(image.size(), kImageHeadLength + 0x2A00);

  uint8_t head[kv_firmware_header::kSize];
  std::copy_n(image.begin(), kv_firmware_header::kSize, head);
  const kv_firmware_header header = kv_firmware_header::Parse(head);
  EXPECT_EQ(header.pid, 0x201Fu);
  EXPECT_EQ(header.fileContent, 0x2A00u);
  EXPECT_EQ(header.version, 0x0301);
  EXPECT_EQ(header.beta, 7);
}

TEST(SampleImage, LengthIsHeadPlusPresentBodyPlusTrailingBytes) {
  struct Case {
    uint32_t fileContent;
    uint32_t bodyBytes;
    uint32_t trailingBytes;
    size_t length;
  };
  // The body is the smaller of fileContent and bodyBytes, and the trailing bytes come on top: 100
  // announced and 500 asked for give 28 + 100, and an empty body with 3 trailing bytes gives 31.
  const Case cases[] = {
      {100, 0xFFFFFFFF, 0, 28 + 100},  // the whole body by default
      {100, 40, 0, 28 + 40},           // a body cut short of what the head announces
      {100, 500, 0, 28 + 100},         // never more body than announced
      {100, 0xFFFFFFFF, 45, 28 + 145}, {0, 0xFFFFFFFF, 3, 28 + 3},
  };
  for (const Case& c : cases) {
    SampleImageSpec spec;
    spec.fileContent = c.fileContent;
    spec.bodyBytes = c.bodyBytes;
    spec.trailingBytes = c.trailingBytes;
    EXPECT_EQ(MakeSampleImage(spec).size(), c.length)
        << c.fileContent << " " << c.bodyBytes << " " << c.trailingBytes;
  }
}

TEST(SampleImage, BodyIsDeterministicPerSeedAndNeverLooksErased) {
  SampleImageSpec spec;
  spec.fileContent = 0x3000;
  spec.trailingBytes = 64;
  const std::vector<uint8_t> first = MakeSampleImage(spec);
  EXPECT_EQ(MakeSampleImage(spec), first);

  // This range takes in the 64 trailing bytes as well as the body, so they too must be free of
  // 0xFF.
  const std::vector<uint8_t> body(first.begin() + kImageHeadLength, first.end());
  EXPECT_EQ(std::count(body.begin(), body.end(), 0xFF), 0);
  // Not a constant fill: a block compare must notice bytes that landed in the wrong place.
  EXPECT_GT(std::set<uint8_t>(body.begin(), body.end()).size(), 200u);

  // A seed may change only what follows the head. Zero is among the seeds because it too must give
  // a varied body without 0xFF.
  for (uint32_t seed : {0u, 2u}) {
    SampleImageSpec other = spec;
    other.seed = seed;
    const std::vector<uint8_t> image = MakeSampleImage(other);
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + kImageHeadLength, image.begin()));
    EXPECT_NE(image, first) << "seed " << seed;
    EXPECT_EQ(std::count(image.begin() + kImageHeadLength, image.end(), 0xFF), 0);
  }
}

TEST(SampleImage, WrittenFileHoldsExactlyTheImage) {
  halvex::testing::TempDir dir;
  const std::string path = dir.Path("sample.dat");
  SampleImageSpec spec;
  spec.fileContent = 5000;
  spec.trailingBytes = 17;
  ASSERT_TRUE(WriteSampleImage(path, spec));
  EXPECT_EQ(halvex::testing::ReadFileBytes(path), MakeSampleImage(spec));

  // The writer let go of the file: an unshared reader can open it.
  File reader;
  EXPECT_TRUE(reader.Open(path, File::Mode::kReadUnshared));
}

TEST(SampleImage, WriteFailsWhereNoFileCanBeCreated) {
  halvex::testing::TempDir dir;
  // The parent folder does not exist, and the writer must report failure rather than create it.
  EXPECT_FALSE(WriteSampleImage(dir.Path("missing/sample.dat"), SampleImageSpec{}));
}

}  // namespace
}  // namespace halvex
