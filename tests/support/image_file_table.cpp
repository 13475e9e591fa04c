/*
 * Builds the table of picked files, pairing the bytes of each with the verdict and a piece of the
 * reason expected for it. The text and the picture are judged as if they began with an image head,
 * so the product type in their reasons is made of four of their own bytes. The other cases come
 * from MakeSampleImage and vary the announced length, the product id or the body.
 */
#include "tests/support/image_file_table.h"

#include <string_view>

#include "image/sample_image.h"

namespace halvex::testing {
namespace {

std::vector<uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// The start of a 16 x 16 PNG: its signature, then the IHDR chunk, whose length (13, stored
// big-endian) and name fall where a head keeps fileContent and pid.
std::vector<uint8_t> Picture() {
  std::vector<uint8_t> png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00,
                              0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00,
                              0x00, 0x10, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0xF3, 0xFF, 0x61};
  png.resize(600, 0x78);
  return png;
}

std::vector<uint8_t> Image(uint32_t fileContent, uint32_t pid, uint32_t bodyBytes) {
  SampleImageSpec spec;
  spec.fileContent = fileContent;
  spec.pid = pid;
  spec.bodyBytes = bodyBytes;
  return MakeSampleImage(spec);
}

}  // namespace

std::vector<ImageFileCase> ImageFileCases() {
  // The product type is the little-endian value at offset 12. The text holds "e re" there, bytes
  // 65 20 72 65, which reads as 0x65722065; the PNG holds "IHDR", which reads as 0x52444849.
  return {
      {"TextFile",
       Bytes("These are the release notes of version 2.16.\nThe firmware fixes the rumble.\n"),
       true, "it is made for product type 0x65722065"},
      {"Picture", Picture(), true, "it is made for product type 0x52444849"},
      {"ForeignProductId", Image(0x5000, 0x201F, 0xFFFFFFFF), true,
       "it is made for product type 0x201f, not for this controller's 0x201e"},
      {"HugeLength", Image(0x7FFF0000, 0x201E, 0x3000), true,
       "its head announces a body of 2147418112 bytes, far beyond any controller's update area"},
      {"RealImageCutShort", Image(0x5000, 0x201E, 0x1000), false,
       "The image holds only 4096 of the 20480 body bytes"},
  };
}

}  // namespace halvex::testing
