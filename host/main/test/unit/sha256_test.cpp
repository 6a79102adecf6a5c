/*
 * Checks the SHA-256 code against fixed digests and against itself. One test hashes whole inputs
 * through Sha256Hex; the other feeds one input to a Sha256 object in two pieces and expects the
 * digest that Sha256Hex gives for the whole.
 */
#include "main/portable/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace zelta::startup {
namespace {

struct Vector {
  std::string input;
  const char* digest;
};

TEST(Sha256, KnownVectors) {
  const Vector cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
       "lmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      // 55, 56 and 64 bytes: the padding fits in the last block, just spills over, fills one.
      {std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
      {std::string(56, 'x'), "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e"},
      {std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
  };
  for (const Vector& v : cases) {
    // The added text names the length, which tells the cases apart when one fails.
    EXPECT_EQ(Sha256Hex(v.input), v.digest) << "input of " << v.input.size() << " bytes";
  }
}

TEST(Sha256, PiecewiseUpdatesGiveTheWholeDigest) {
  std::string data;
  // 7 and 256 share no factor, so the first 256 bytes run through all byte values, zero and those
  // above 0x7F included; 300 bytes also span several 64-byte blocks.
  for (int i = 0; i < 300; ++i) data.push_back(char(i * 7 + 3));
  const std::string whole = Sha256Hex(data);
  // Cuts 0 and 300 leave one piece empty, so an Update without bytes must change nothing; the cuts
  // between them fall inside blocks and on the edges 64, 128, 192 and 256.
  for (std::size_t cut = 0; cut <= data.size(); ++cut) {
    Sha256 h;
    h.Update(std::string_view(data).substr(0, cut));
    h.Update(std::string_view(data).substr(cut));
    ASSERT_EQ(HexLower(h.Finish()), whole) << "split at " << cut;
  }
}

}  // namespace
}  // namespace zelta::startup
