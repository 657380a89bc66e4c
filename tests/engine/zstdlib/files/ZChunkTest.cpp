/*
 * Tests the chunk tree in both of its forms: the editable CHUNK objects and the flat byte buffer
 * they are written to. The first tests pin the exact layout word by word, and later ones edit
 * blocks and links in memory. The random tests build a CHUNK tree next to a plain Model, serialise
 * it, and read the buffer back through the SerializedChunk functions. The last two damage a buffer
 * and check the validator, which has to accept a buffer before the readers may walk it.
 */
#include "engine/zstdlib/files/ZChunk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "common/basic/ZMemory.h"

namespace vq {
namespace {

// ComputeSize and Write must get the same oneBlock layout in mind: the size pass comes first and
// the cursor must then land exactly on the end. The 0xCD fill makes any byte that Write skips show
// up, such as padding that should be zero.
std::vector<std::uint8_t> Serialise(CHUNK& c, bool oneBlock) {
  std::uint32_t size = c.ComputeSize(oneBlock);
  std::vector<std::uint8_t> out(size, 0xCD);
  std::uint8_t* cursor = out.data();
  c.Write(cursor);
  EXPECT_EQ(cursor, out.data() + size);
  return out;
}

std::vector<std::uint32_t> Words(const std::vector<std::uint8_t>& bytes) {
  // Joins bytes into little-endian words whatever the host's own order; a tail shorter than four
  // bytes would be dropped.
  std::vector<std::uint32_t> w(bytes.size() / 4);
  for (std::size_t i = 0; i < w.size(); ++i)
    w[i] = bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 | std::uint32_t(bytes[4 * i + 3]) << 24;
  return w;
}

TEST(ZChunk, OneBlockOfFiveBytesIsSixteenBytesWithPadding) {
  CHUNK c(ChunkTag("TEST"));
  c.AddBlock("abcde", 5);
  auto bytes = Serialise(c, false);
  ASSERT_EQ(bytes.size(), 16u);
  auto w = Words(bytes);
  EXPECT_EQ(w[0], ChunkTag("TEST"));
  EXPECT_EQ(w[1], 16u);
  EXPECT_EQ(std::memcmp(&bytes[8], "abcde\0\0\0", 8), 0);

  EXPECT_EQ(SerializedChunkData(bytes.data()), bytes.data() + 8);
  EXPECT_EQ(SerializedChunkBlockCount(bytes.data()), 1u);
  // The search covers children only, so a chunk does not find itself by its own tag.
  EXPECT_EQ(SerializedChunkFindChild(bytes.data(), ChunkTag("TEST")), nullptr);
  EXPECT_TRUE(SerializedChunkValidate(bytes.data(), bytes.size()));
}

TEST(ZChunk, TwoBlocksListedOrJoined) {
  CHUNK c(7);
  c.AddBlock("1111", 4);
  c.AddBlock("2222", 4);

  auto listed = Serialise(c, false);
  ASSERT_EQ(listed.size(), 32u);
  auto w = Words(listed);
  // The size word also carries flag bits. Here 8 bytes of tag and size, 4 of data offset, 4 of
  // block count and two 4-byte sizes put the data at 24, and 8 data bytes bring the total to 32.
  EXPECT_EQ(w[1], 32u | kChunkBlockList);
  EXPECT_EQ(w[2], 24u);  // data offset
  EXPECT_EQ(w[3], 2u);   // block count
  EXPECT_EQ(w[4], 4u);
  EXPECT_EQ(w[5], 4u);
  EXPECT_EQ(std::memcmp(&listed[24], "11112222", 8), 0);
  EXPECT_EQ(SerializedChunkBlockCount(listed.data()), 2u);
  std::uint32_t offset = 0;
  EXPECT_EQ(SerializedChunkBlockSize(listed.data(), 1, &offset), 4u);
  EXPECT_EQ(offset, 4u);

  // Joined blocks need no size list, so the boundary between them is lost and the reader sees one
  // block of 8 bytes.
  auto joined = Serialise(c, true);
  ASSERT_EQ(joined.size(), 16u);
  EXPECT_EQ(Words(joined)[1], 16u);
  EXPECT_EQ(SerializedChunkBlockCount(joined.data()), 1u);
}

TEST(ZChunk, ChildWithoutBlocksAndEmptyRoot) {
  CHUNK root(ChunkTag("ROOT"));
  CHUNK* child = root.CreateChild(ChunkTag("KID1"));
  child->AddBlock("xy", 2);
  auto bytes = Serialise(root, false);
  auto w = Words(bytes);
  // The root's header is 16 bytes: tag, size, data offset and child count. The child takes 12: 8
  // of header and "xy" padded to 4. With no data of its own, the root's data offset equals its
  // total size, 28.
  EXPECT_EQ(w[1], (16u + 12u) | kChunkHasChildren);
  EXPECT_EQ(w[2], 16u + 12u);
  EXPECT_EQ(w[3], 1u);
  EXPECT_EQ(SerializedChunkFindChild(bytes.data(), ChunkTag("KID1")), bytes.data() + 16);
  EXPECT_EQ(SerializedChunkBlockCount(bytes.data()), 0u);

  CHUNK empty(ChunkTag("EMPT"));
  auto e = Serialise(empty, false);
  ASSERT_EQ(e.size(), 8u);
  EXPECT_EQ(e[0], 'T');  // first letter in the most significant byte
  EXPECT_EQ(e[3], 'E');
  EXPECT_EQ(SerializedChunkBlockCount(e.data()), 0u);
}

TEST(ZChunk, BlockAccessEditsAndOutOfRange) {
  CHUNK c(1);
  std::int32_t v = -42;
  double d = 2.5;
  c.AddBlock(&v, 4);
  c.AddBlock(&d, 8);
  c.AddText("name");
  EXPECT_EQ(c.GetBlockInt(0), -42);
  EXPECT_EQ(c.GetBlockDouble(1), 2.5);
  EXPECT_STREQ(c.GetBlockText(2), "name");
  EXPECT_EQ(c.GetBlockChar(2), 'n');
  EXPECT_EQ(c.GetBlockData(3), nullptr);
  EXPECT_EQ(c.GetBlockSize(3), 0u);
  EXPECT_EQ(c.GetBlockData(-1), nullptr);
  EXPECT_EQ(c.GetBlockDouble(0), 0.0);  // too short: no read past the block

  ASSERT_NE(c.InsertBlock(1, "ins", 3), nullptr);
  // An insert past the end is refused and adds nothing, so the count below is 4: the three first
  // blocks and "ins".
  EXPECT_EQ(c.InsertBlock(9, "x", 1), nullptr);
  EXPECT_EQ(c.GetBlockCount(), 4);
  EXPECT_EQ(c.GetBlockSize(1), 3u);
  EXPECT_TRUE(c.ReplaceBlock(1, "replaced", 8));
  EXPECT_EQ(std::memcmp(c.GetBlockData(1), "replaced", 8), 0);
  c.RemoveBlock(0);
  EXPECT_EQ(c.GetBlockSize(0), 8u);
  // Index -1 removes all the blocks, unlike GetBlockData(-1), which finds none.
  c.RemoveBlock(-1);
  EXPECT_EQ(c.GetBlockCount(), 0);
}

TEST(ZChunk, TreeLinksCopiesAndReparenting) {
  CHUNK root(1);
  CHUNK* a = root.CreateChild(10);
  CHUNK* b = root.AddChild(20);
  CHUNK* c = ZNEW CHUNK(30, &root, 1);  // between a and b
  EXPECT_EQ(root.GetChildCount(), 3);
  EXPECT_EQ(root.GetChild(1), c);
  EXPECT_EQ(root.IndexOfChild(b), 2);
  EXPECT_EQ(root.FindChild(20), b);
  EXPECT_EQ(root.GetChild(3), nullptr);
  a->AddText("A");

  // Reparenting also unlinks the chunk from its old parent; -1 puts it last among the new parent's
  // children, while 0 below puts it first.
  c->SetParent(a, -1);
  EXPECT_EQ(root.GetChildCount(), 2);
  EXPECT_EQ(a->GetChild(0), c);
  c->SetParent(&root, 0);
  EXPECT_EQ(root.GetChild(0), c);
  EXPECT_EQ(a->GetChildCount(), 0);

  CHUNK copy(99);
  copy.CopyFrom(root);
  EXPECT_EQ(copy.GetChildCount(), 3);
  // After the moves the root's children are c, a, b, so index 1 is the copy of a and holds its
  // text.
  EXPECT_STREQ(copy.GetChild(1)->GetBlockText(0), "A");
  EXPECT_EQ(Serialise(copy, false).size(), Serialise(root, false).size());

  CHUNK blocks(5);
  EXPECT_EQ(a->CopyBlocksTo(blocks), 1);
  EXPECT_EQ(copy.GetChild(1)->CopyBlocksFrom(blocks, 1), 0);
  EXPECT_EQ(blocks.GetBlockCount(), 1);
}

// Builds a random tree and keeps a model of what it holds.
struct Model {
  std::uint32_t tag;
  std::vector<std::vector<std::uint8_t>> blocks;
  std::vector<Model> children;
};

// Fills chunk and model from the same draws: up to three blocks of 0 to 12 bytes, empty ones
// included, and up to three children for each chunk above depth 4.
void Build(std::mt19937& rng, CHUNK& chunk, Model& model, int depth) {
  model.tag = chunk.GetTag();
  int blocks = int(rng() % 4);
  for (int i = 0; i < blocks; ++i) {
    std::vector<std::uint8_t> b(rng() % 13);
    for (auto& x : b) x = std::uint8_t(rng());
    chunk.AddBlock(b.data(), std::uint32_t(b.size()));
    model.blocks.push_back(b);
  }
  int children = depth < 4 ? int(rng() % 4) : 0;
  for (int i = 0; i < children; ++i) {
    model.children.emplace_back();
    // The reference to back() stays good during the recursion, because the deeper call grows only
    // the new model's own children.
    Build(rng, *chunk.CreateChild(rng()), model.children.back(), depth + 1);
  }
}

void Walk(const std::uint8_t* c, const Model& m, bool oneBlock) {
  ASSERT_EQ(SerializedChunkTag(c), m.tag);
  ASSERT_EQ(SerializedChunkChildCount(c), m.children.size());
  for (std::size_t i = 0; i < m.children.size(); ++i)
    Walk(SerializedChunkChild(c, std::uint32_t(i)), m.children[i], oneBlock);
  std::vector<std::uint8_t> all;
  for (auto& b : m.blocks) all.insert(all.end(), b.begin(), b.end());
  std::uint32_t dataSize = SerializedChunkDataSize(c);
  // Blocks are packed without gaps and only the end is padded to a multiple of 4: sizes 3, 5 and 2
  // start at 0, 3 and 8, and their 10 bytes take 12.
  ASSERT_EQ(dataSize, (all.size() + 3) & ~std::size_t(3));
  if (!all.empty()) {
    ASSERT_EQ(std::memcmp(SerializedChunkData(c), all.data(), all.size()), 0);
  }
  // When every block is empty the count is expected to be 0, even if several were added; the loop
  // below still asks for each of them and expects size 0 at offset 0.
  std::uint32_t expectedCount = all.empty() ? 0 : (!oneBlock && m.blocks.size() > 1) ? m.blocks.size() : 1;
  ASSERT_EQ(SerializedChunkBlockCount(c), expectedCount);
  if (!oneBlock && m.blocks.size() > 1) {
    std::uint32_t offset = 0;
    for (std::size_t i = 0; i < m.blocks.size(); ++i) {
      std::uint32_t at;
      ASSERT_EQ(SerializedChunkBlockSize(c, std::uint32_t(i), &at), m.blocks[i].size());
      ASSERT_EQ(at, offset);
      offset += std::uint32_t(m.blocks[i].size());
    }
  }
}

TEST(ZChunk, RandomTreesRoundTripThroughTheSerialisedForm) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 200; ++round) {
    CHUNK root(rng());
    Model model;
    Build(rng, root, model, 0);
    bool oneBlock = round & 1;
    auto bytes = Serialise(root, oneBlock);
    ASSERT_TRUE(SerializedChunkValidate(bytes.data(), bytes.size()));
    Walk(bytes.data(), model, oneBlock);
    // An ASSERT inside Walk leaves only that call, so the test has to stop itself here.
    if (HasFatalFailure()) return;
  }
}

TEST(ZChunk, ValidateRefusesSizesThatLeaveTheBuffer) {
  CHUNK root(1);
  root.CreateChild(2)->AddBlock("hello", 5);
  root.CreateChild(3)->AddBlock("abc", 3);
  root.AddBlock("x", 1);
  root.AddBlock("yz", 2);
  auto good = Serialise(root, false);
  ASSERT_TRUE(SerializedChunkValidate(good.data(), good.size()));
  EXPECT_FALSE(SerializedChunkValidate(good.data(), good.size() - 4));  // truncated

  struct Case {
    const char* what;
    std::size_t word;
    std::uint32_t value;
  };
  // The good buffer is 60 bytes. Words 0 to 6 are the root's tag, size, data offset, child count,
  // block count and two block sizes; the first child starts at word 7, so word 8 is its size. The
  // children take 16 and 12 bytes, which puts the root's data at 56.
  auto w = Words(good);
  const Case cases[] = {
      {"root size past the buffer", 1, (w[1] + 4)},
      {"data offset past the size", 2, 0x1000},
      {"data offset inside the header", 2, 8},
      {"child count beyond the children", 3, 5},
      {"block count beyond the size", 4, 0x10000000},
      {"block size beyond the data", 5, 0x100},
      {"child size beyond the parent", 8, 0x7FFFFFF0},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh good copy, so a refusal comes from that one changed word.
    auto bad = good;
    std::uint32_t v = c.value;
    std::memcpy(&bad[4 * c.word], &v, 4);
    EXPECT_FALSE(SerializedChunkValidate(bad.data(), bad.size())) << c.what;
  }
}

// Visits every word a reader may touch.
std::uint64_t WalkEverything(const std::uint8_t* c) {
  std::uint64_t sum = SerializedChunkTag(c) + SerializedChunkBlockCount(c);
  for (std::uint32_t i = 0; i < SerializedChunkBlockCount(c); ++i) {
    std::uint32_t offset = 0, size = SerializedChunkBlockSize(c, i, &offset);
    for (std::uint32_t k = 0; k < size; ++k) sum += SerializedChunkData(c)[offset + k];
  }
  for (std::uint32_t i = 0; i < SerializedChunkChildCount(c); ++i) sum += WalkEverything(SerializedChunkChild(c, i));
  sum += SerializedChunkFindChild(c, 0x12345678) != nullptr;
  return sum;
}

// Random damage: a tree that passes validation is walked whole without leaving its buffer
// (the sanitizer build checks that).
TEST(ZChunk, DamagedTreesThatValidateStayInsideTheirBuffer) {
  std::mt19937 rng(77);
  int accepted = 0;
  for (int round = 0; round < 2000; ++round) {
    CHUNK root(rng());
    Model model;
    Build(rng, root, model, 0);
    auto bytes = Serialise(root, round % 2);
    int flips = 1 + int(rng() % 3);
    for (int k = 0; k < flips; ++k) {
      std::size_t word = rng() % (bytes.size() / 4);
      // Half of the values are below 64, since small numbers are more likely to pass as counts,
      // sizes or offsets and so reach the deeper checks.
      std::uint32_t v = rng() % 2 ? std::uint32_t(rng()) : std::uint32_t(rng() % 64);
      std::memcpy(&bytes[4 * word], &v, 4);
    }
    std::size_t size = round % 5 == 0 ? bytes.size() - 4 * (rng() % (bytes.size() / 4)) : bytes.size();
    // A copy of exactly this length ends where the data ends, so a read past it leaves the
    // allocation and the sanitizer can see it. The cut keeps at least one word.
    std::vector<std::uint8_t> exact(bytes.begin(), bytes.begin() + std::ptrdiff_t(size));
    if (!SerializedChunkValidate(exact.data(), exact.size())) continue;
    ++accepted;
    ASSERT_LE(SerializedChunkSize(exact.data()), exact.size());
    WalkEverything(exact.data());
  }
  // Without this the test would also pass if the validator refused every buffer.
  EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace vq
