#include "image/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace halvex {
namespace {

std::string DigestOf(const std::string& text, size_t piece) {
  Sha256 sha;
  for (size_t at = 0; at < text.size(); at += piece) {
    sha.Update(reinterpret_cast<const uint8_t*>(text.data()) + at,
               std::min(piece, text.size() - at));
  }
  return HexDigest(sha.Finish());
}

// The published test vectors, fed whole and in awkward pieces, so that a slip in the block
// buffering or in the padding at the 55/56/64-byte edges shows.
TEST(Sha256, KnownVectorsInAnyPieces) {
  const struct {
    std::string text;
    std::string digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
  };
  for (const auto& c : cases) {
    for (const size_t piece : {size_t{1}, size_t{7}, size_t{63}, size_t{64}, size_t{1000}}) {
      EXPECT_EQ(DigestOf(c.text, piece), c.digest) << c.text.size() << " bytes by " << piece;
    }
  }
}

}  // namespace
}  // namespace halvex
