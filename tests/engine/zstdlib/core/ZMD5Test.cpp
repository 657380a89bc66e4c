/*
 * Checks MD5 three ways: against known digests, against itself with the input fed in two pieces,
 * and against the system's md5sum tool. The one-shot MD5Of is the reference for the split run, and
 * Hex turns its result into text for the other two. The last test needs popen and an md5sum on the
 * path.
 */
#include "engine/zstdlib/core/ZMD5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/engine/zstdlib/streams/StreamTestUtil.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

std::string Hex(const void* data, std::size_t size) {
  const ZMD5Digest d = MD5Of(data, size);
  // Room for 32 hex digits and the terminator; the return copies them into a string before the
  // array goes.
  char hex[33];
  MD5ToHex(d.bytes, hex);
  return hex;
}

TEST(MD5, Rfc1321Suite) {
  const struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(c.text, std::strlen(c.text)), c.digest) << c.text;
}

TEST(MD5, SplitUpdatesEqualOneUpdate) {
  const auto data = test::RandomBytes(300, 11);
  // The splits sit around the 64-byte block and the 56-byte mark where the padding's length field
  // starts. 0 makes the first update empty and 299 leaves one byte for the second.
  for (std::size_t split : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 128u, 299u}) {
    MD5_CTX ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, data.data(), split);
    MD5Update(&ctx, data.data() + split, data.size() - split);
    ZMD5Digest d;
    MD5Final(&ctx, d.bytes);
    const ZMD5Digest whole = MD5Of(data.data(), data.size());
    EXPECT_EQ(0, std::memcmp(d.bytes, whole.bytes, 16)) << split;
  }
}

TEST(MD5, MatchesMd5sumOnRandomBuffers) {
  test::TempDir dir;
  for (std::size_t size : {1u, 55u, 56u, 64u, 1000u, 65537u, 300001u}) {
    const auto data = test::RandomBytes(size, static_cast<std::uint32_t>(size));
    const std::string path = dir.File("buf" + std::to_string(size));
    // The temporary stream closes at the end of this statement, so the file is complete before
    // md5sum reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
    std::string cmd = "md5sum '" + path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[128] = {};
    ASSERT_NE(fgets(line, sizeof(line), p), nullptr);
    pclose(p);
    EXPECT_EQ(std::string(line, 32), Hex(data.data(), data.size())) << size;
  }
}

}  // namespace
}  // namespace vq
