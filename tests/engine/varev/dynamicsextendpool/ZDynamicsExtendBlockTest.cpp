/*
 * Checks the binary block that carries dynamics extensions, from its bytes to the pools filled
 * from it. Entries built by shared helpers go through Write, some bytes are then patched or cut
 * off, and the result goes either to Read, which reports a reason on refusal, or to
 * LoadDynamicsExtensions, which fills the pools. Offsets and sizes are spelled out by hand, so a
 * change of the layout has to be matched here. The load tests depend on a fixture whose pools must
 * exist before the loader is called.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/varev/dynamicsextendpool/ZDynamicsExtendBlock.h"
#include "engine/varev/dynamicsextendpool/ZDynamicsExtendPool.h"
#include "tests/engine/varev/VqDynamicsEntries.h"

namespace vq {
namespace {

// One entry of each kind, the vertex entry first, so both header counts are 1 and a test can patch
// either of them. The chain has 5 particles 20 apart, 2 bodies and 2 reserve particles per body.
std::vector<std::uint8_t> SampleBlock() {
  return ZDynamicsExtendBlock::Write({test::EmptyVertexEntry(3), test::ChainEntry(5, 20.0f, 2, 2, 1, 0.5f)});
}

// The size is worked out independently of Write, so a mistake made alike in Write and Read still
// shows up as a wrong length.
TEST(ZDynamicsExtendBlockTest, WrittenBlockReadsBackFieldByField) {
  ZDynamicsExtendEntry chain = test::ChainEntry(5, 20.0f, 2, 2, 1, 0.5f);
  chain.sleepEnergy = 12.5f;
  chain.mappers.boneMappers[1].children.push_back(3);  // 5 children in all: a filler follows
  const std::vector<std::uint8_t> bytes = ZDynamicsExtendBlock::Write({test::EmptyVertexEntry(3), chain});
  // Header, then the vertex entry: 4 + 8 + 32 + 2 particles, 1 group, 1 constraint, 1 body.
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_EQ(std::memcmp(bytes.data(), "FDX\x04", 4), 0);
  // The header counts bones first although the vertex entry was written first; the entries
  // themselves keep the order given to Write.
  EXPECT_EQ(LoadLE16(bytes.data() + 4), 1);  // bone extensions
  EXPECT_EQ(LoadLE16(bytes.data() + 6), 1);  // vertex extensions
  const std::size_t vertexEntry = 4 + 8 + 32 + 2 * 24 + 16 + 8 + 48;
  // A mapper takes 8 bytes and a child index 2, so 40 + 10 = 50, and the filler brings that to 52,
  // a multiple of 4 again for the data behind it.
  const std::size_t boneMappers = 5 * 8 + 5 * 2 + 2;
  const std::size_t boneEntry = 4 + boneMappers + 8 + 32 + 5 * 24 + 16 + 4 * 8 + 2 * 48;
  // 16 + 164 + 360 = 540 bytes.
  EXPECT_EQ(bytes.size(), 16 + vertexEntry + boneEntry);
  EXPECT_EQ(LoadLE16(bytes.data() + 16 + 2), 3);  // the vertex entry's mapper count

  ZDynamicsExtendBlock block;
  std::string error;
  ASSERT_TRUE(ZDynamicsExtendBlock::Read(bytes.data(), bytes.size(), block, error)) << error;
  EXPECT_EQ(block.boneCount, 1);
  EXPECT_EQ(block.vertexCount, 1);
  ASSERT_EQ(block.entries.size(), 2u);
  EXPECT_EQ(block.entries[0].kind, 1);
  EXPECT_EQ(block.entries[0].mappers.vertexMapperCount, 3);
  const ZDynamicsExtendEntry& read = block.entries[1];
  EXPECT_EQ(read.kind, 0);
  EXPECT_EQ(read.sleepEnergy, 12.5f);
  ASSERT_EQ(read.mappers.boneMappers.size(), 5u);
  // Child 2 is the chain's own next link; 3 is the one added above, which shows that an uneven
  // child list is read back whole.
  EXPECT_EQ(read.mappers.boneMappers[1].children, (std::vector<std::uint16_t>{2, 3}));
  EXPECT_EQ(read.mappers.boneMappers[4].bone, 5);
  EXPECT_EQ(read.mappers.boneMappers[4].parent, 3);
  const ZConstraintDesc& d = read.desc;
  EXPECT_EQ(d.gravity.y, -1500.0f);
  EXPECT_EQ(d.iterations, 8);
  EXPECT_EQ(d.velocityRetention, 0.98f);
  EXPECT_EQ(d.extraParticlesPerBody, 2u);
  ASSERT_EQ(d.particles.size(), 5u);
  EXPECT_EQ(d.particles[3].position.y, -60.0f);
  EXPECT_EQ(d.particles[0].pinned, 1);
  EXPECT_EQ(d.groups[0].stretchTolerance, 0.5f);
  EXPECT_EQ(d.constraints[3].b, 4);
  EXPECT_EQ(d.bodies[1].position.x, 100.0f);
  EXPECT_EQ(d.bodies[1].forward.z, 1.0f);
  // Written again, the same bytes.
  EXPECT_EQ(ZDynamicsExtendBlock::Write(block.entries), bytes);
}

// Cuts at each length from 0 up to one byte short, so the end falls inside the header and every
// list in turn. At length 0 the data pointer may be null. The same block object is reused
// throughout, and the full read at the end must still succeed after all the refusals.
TEST(ZDynamicsExtendBlockTest, EveryShortenedBlockIsRefused) {
  const std::vector<std::uint8_t> bytes = SampleBlock();
  ZDynamicsExtendBlock block;
  std::string error;
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
    EXPECT_FALSE(ZDynamicsExtendBlock::Read(cut.data(), cut.size(), block, error)) << n;
  }
  EXPECT_TRUE(ZDynamicsExtendBlock::Read(bytes.data(), bytes.size(), block, error)) << error;
}

TEST(ZDynamicsExtendBlockTest, BadHeadersKindsAndReservesAreRefusedWithAReason) {
  struct Case {
    const char* what;
    std::function<std::vector<std::uint8_t>()> make;
    const char* reason;
  };
  const Case cases[] = {
      {"another magic",
       [] {
         auto b = SampleBlock();
         b[0] = 'G';
         return b;
       },
       "\"FDX\""},
      {"version 3",
       [] {
         // The version is the fourth byte, right behind the magic. 3 and 5 are the neighbours of
         // the accepted 4, so the check has to be for equality and not for a minimum.
         auto b = SampleBlock();
         b[3] = 3;
         return b;
       },
       "version 3"},
      {"version 5",
       [] {
         auto b = SampleBlock();
         b[3] = 5;
         return b;
       },
       "version 5"},
      {"more bone entries than counted",
       [] {
         const ZDynamicsExtendEntry chain = test::ChainEntry(3, 10.0f, 1, 0);
         auto b = ZDynamicsExtendBlock::Write({chain, chain});
         // One bone and one vertex entry still add up to the two entries present. Only the count
         // per kind is wrong, so a check of the total alone would let this pass.
         StoreLE16(b.data() + 4, 1);
         StoreLE16(b.data() + 6, 1);
         return b;
       },
       "more bone extensions"},
      {"more vertex entries than counted",
       [] {
         auto b = ZDynamicsExtendBlock::Write({test::EmptyVertexEntry(1), test::EmptyVertexEntry(1)});
         StoreLE16(b.data() + 4, 1);
         StoreLE16(b.data() + 6, 1);
         return b;
       },
       "more vertex extensions"},
      {"entries counted that the block cannot hold",
       [] {
         auto b = SampleBlock();
         // 65535 bones and 1 vertex entry make 65536 entries, in a block of a few hundred bytes.
         StoreLE16(b.data() + 4, 0xFFFF);
         return b;
       },
       "do not fit"},
      {"a child list past the end",
       [] {
         ZDynamicsExtendEntry e = test::ChainEntry(3, 10.0f, 1, 0);
         auto b = ZDynamicsExtendBlock::Write({e});
         // 16 bytes of block header, 4 of entry header, then the fourth 16-bit field of the
         // mapper. 65535 children would need 131070 bytes.
         StoreLE16(b.data() + 16 + 4 + 6, 0xFFFF);  // the first mapper's child count
         return b;
       },
       "children run past"},
      {"a reserve of particles beyond the budget",
       [] {
         // 8 bodies with 40000 reserve particles each ask for 320000, though the block itself
         // stays small: the reserve is only a number in it.
         auto b = ZDynamicsExtendBlock::Write({test::ChainEntry(3, 10.0f, 8, 40000)});
         return b;
       },
       "reserve more than"},
      {"per-body pair copies beyond the budget",
       [] {
         // The reserve of one particle matters: a body with a reserve gets its own copy of the
         // pairs, without one it shares them. 20001 constraints at slot factor 3 give 60003 slots,
         // and 21 bodies make that 1260063 pairs.
         ZDynamicsExtendEntry e = test::ChainEntry(2, 10.0f, 1, 1, 0);
         e.desc.slotFactor = 3;
         for (int i = 0; i < 20000; ++i) e.desc.constraints.push_back({0, 0, 1});
         e.desc.constraintCount = std::uint16_t(e.desc.constraints.size());
         for (int i = 0; i < 20; ++i) e.desc.bodies.push_back({});
         e.desc.bodyCount = std::uint16_t(e.desc.bodies.size());
         return ZDynamicsExtendBlock::Write({e});
       },
       "own constraint pairs"},
      {"more projection rounds a step than the budget",
       [] {
         // 39 links projected 30000 times come to 1170000 projections for one step of a single
         // body.
         ZDynamicsExtendEntry e = test::ChainEntry(40, 1.0f, 1, 0);
         e.desc.iterations = 30000;
         return ZDynamicsExtendBlock::Write({e});
       },
       "exceed the work of a step"},
      {"empty vertex mappers beyond the budget",
       [] {
         // Each count fits its 16-bit field, but together they make 80000. Vertex mappers take no
         // bytes in the block, so its length cannot limit them and the sum over the entries has
         // to.
         return ZDynamicsExtendBlock::Write({test::EmptyVertexEntry(40000), test::EmptyVertexEntry(40000)});
       },
       "65535 mappers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> bytes = c.make();
    ZDynamicsExtendBlock block;
    std::string error;
    EXPECT_FALSE(ZDynamicsExtendBlock::Read(bytes.data(), bytes.size(), block, error));
    // Matching a fragment of the message makes sure that the intended check refused the block, and
    // not an earlier one that happened to fail too.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// The loader takes no pool argument and finds the pools through global access, which constructing
// these members sets up. Each test gets a fresh fixture and so starts with its own pools.
class ZDynamicsExtendLoadTest : public ::testing::Test {
 protected:
  ZBoneExtendPool bones;
  ZVertexExtendPool vertices;
};

TEST_F(ZDynamicsExtendLoadTest, ABlockFillsThePoolsAndTheNextReplacesThem) {
  ZDynamicsExtendEntry chain = test::ChainEntry(5, 20.0f, 2, 2, 1, 0.5f);
  chain.sleepEnergy = 3.0f;
  const auto bytes =
      ZDynamicsExtendBlock::Write({test::EmptyVertexEntry(3), chain, test::ChainEntry(3, 10.0f, 1, 0)});
  ASSERT_EQ(GetBoneExtendPool(), &bones);
  ASSERT_TRUE(LoadDynamicsExtensions(bytes.data(), bytes.size()));
  ASSERT_EQ(bones.GetCount(), 2);
  ASSERT_EQ(vertices.GetCount(), 1);
  // Indices count within one kind: the vertex entry ahead of the chains does not shift them, so
  // the bones are 0 and 1.
  EXPECT_EQ(bones.Get(2), nullptr);
  ZBoneExtend& first = *bones.Get(0);
  EXPECT_TRUE(first.IsInitialised());
  EXPECT_EQ(first.GetSleepEnergy(), 3.0f);
  EXPECT_EQ(first.GetMapperCount(), 5);
  EXPECT_EQ(first.GetBodyCount(), 2);
  // (5 template + 2 reserve particles) × 2 bodies.
  EXPECT_EQ(first.GetSystem().GetParticleTotal(), 14);
  ZVec3 p;
  first.GetSystem().GetBody(1).GetPosition(4, p);
  EXPECT_EQ(p.x, 100.0f);
  // The chain hangs along −Y: particle 4 lies 4 × 20 below its body, and body 1 is placed at X =
  // 100.
  EXPECT_EQ(p.y, -80.0f);
  ASSERT_NE(first.GetRuntime(), nullptr);
  EXPECT_EQ(first.GetRuntime()->bounds.size(), 2u);
  EXPECT_EQ(first.GetRuntime()->cacheBody, -1);
  EXPECT_EQ(bones.Get(1)->GetBodyCount(), 1);
  EXPECT_TRUE(vertices.Get(0)->IsInitialised());
  EXPECT_EQ(vertices.Get(0)->GetMappers().size(), 3u);
  EXPECT_FALSE(first.WakeBody(2));  // no such body

  // Without a vertex entry in the second block the vertex pool must end up empty, so a load
  // replaces and does not append. The reference taken above belongs to the replaced contents; go
  // through the pool again from here on.
  const auto next = ZDynamicsExtendBlock::Write({test::ChainEntry(4, 10.0f, 1, 0)});
  ASSERT_TRUE(LoadDynamicsExtensions(next.data(), next.size()));
  EXPECT_EQ(bones.GetCount(), 1);
  EXPECT_EQ(vertices.GetCount(), 0);
  EXPECT_EQ(bones.Get(0)->GetMapperCount(), 4);
}

// Write accepts these entries as they are; the load has to report the failure. The refused
// extension keeps its place in the pool, uninitialised and without bodies, so callers must check
// IsInitialised and not just the count. With 5 mappers and 5 particles the valid indices are 0 to
// 4, and the cases using 5 probe the first one beyond.
TEST_F(ZDynamicsExtendLoadTest, AnEntryWhoseExtensionRefusesItFailsTheLoad) {
  struct Case {
    const char* what;
    std::function<void(ZDynamicsExtendEntry&)> spoil;
  };
  const Case cases[] = {
      {"no bone mappers", [](ZDynamicsExtendEntry& e) { e.mappers.boneMappers.clear(); }},
      {"slot factor 0", [](ZDynamicsExtendEntry& e) { e.desc.slotFactor = 0; }},
      {"a mapper on a particle the template lacks",
       [](ZDynamicsExtendEntry& e) { e.mappers.boneMappers[2].particle = 9; }},
      {"a child beyond the mappers",
       [](ZDynamicsExtendEntry& e) { e.mappers.boneMappers[0].children[0] = 7; }},
      {"a parent beyond the mappers", [](ZDynamicsExtendEntry& e) { e.mappers.boneMappers[1].parent = 5; }},
      {"a constraint on a particle the template lacks",
       [](ZDynamicsExtendEntry& e) { e.desc.constraints[0].b = 5; }},
      {"a group index beyond 31 bits", [](ZDynamicsExtendEntry& e) { e.desc.constraints[0].group = -2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZDynamicsExtendEntry e = test::ChainEntry(5, 20.0f, 1, 0);
    c.spoil(e);
    const auto bytes = ZDynamicsExtendBlock::Write({e});
    EXPECT_FALSE(LoadDynamicsExtensions(bytes.data(), bytes.size()));
    ASSERT_EQ(bones.GetCount(), 1);
    EXPECT_FALSE(bones.Get(0)->IsInitialised());
    EXPECT_EQ(bones.Get(0)->GetBodyCount(), 0);
  }
  // Magic and version are right and the remaining bytes are zero, but 8 bytes cannot hold the
  // 16-byte header.
  const std::uint8_t shortBlock[8] = {'F', 'D', 'X', 4};
  EXPECT_FALSE(LoadDynamicsExtensions(shortBlock, sizeof shortBlock));
}

}  // namespace
}  // namespace vq
