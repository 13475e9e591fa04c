#include "image/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/update_rig.h"

namespace halvex {
namespace {

std::string Hex(const std::array<uint8_t, 32>& digest) {
  std::string hex;
  // Two hex digits and the terminating zero that snprintf writes.
  char digits[3];
  for (const uint8_t byte : digest) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    hex += digits;
  }
  return hex;
}

// The published test vectors, fed in pieces of every awkward size around the 64-byte block
// and the 56-byte mark where the length no longer fits behind the padding.
TEST(Sha256Test, KnownDigestsWhateverThePiecesTheDataComesIn) {
  const struct {
    std::string data;
    std::string digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
  };
  // The 55-byte message just fits one block with its padding: 55 + 1 marker byte + 8 length bytes
  // = 64. The 56-byte one needs a second block.
  for (const auto& c : cases) {
    for (const size_t piece : {size_t{1}, size_t{55}, size_t{64}, size_t{65}, c.data.size()}) {
      SCOPED_TRACE(std::to_string(c.data.size()) + " bytes in pieces of " + std::to_string(piece));
      Sha256 hash;
      // For the empty message the last piece size is 0, but the loop body does not run then, so
      // the zero step cannot loop for ever.
      for (size_t at = 0; at < c.data.size(); at += piece) {
        const size_t length = std::min(piece, c.data.size() - at);
        hash.Add(reinterpret_cast<const uint8_t*>(c.data.data()) + at, length);
      }
      EXPECT_EQ(Hex(hash.Finish()), c.digest);
    }
  }
}

TEST(Sha256Test, AFileIsHashedAsItsBytesAndAMissingOneGivesNothing) {
  testing::TempDir dir;
  const std::string path = dir.Path("image.dat");
  std::ofstream(path, std::ios::binary) << "abc";
  EXPECT_EQ(FileSha256Hex(path),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(FileSha256Hex(dir.Path("missing.dat")), "");

  // An open file is hashed from its start, wherever an earlier read left it.
  File file;
  ASSERT_TRUE(file.Open(path, File::Mode::kReadUnshared));
  char skipped[2];
  ASSERT_EQ(file.Read(skipped, sizeof skipped), 2u);
  EXPECT_EQ(FileSha256Hex(file),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace halvex
