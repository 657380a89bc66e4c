#include "engine/drawing/standin/ZPrimControlStandIn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/standin/ZRenderEntryBones.h"
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "engine/geomsextend/animation/skeleton/ZStandardSkeleton.h"

namespace vq {
namespace {

std::vector<std::uint8_t> StandardBlock() { return WriteSkeletonBlock(MakeStandardSkeleton()); }

TEST(ZPrimControlStandIn, LoadsSkeletonsAndLeavesADamagedOneInert) {
  std::vector<std::uint8_t> damaged = StandardBlock();
  // The word at byte 8 of a skeleton block is its bone count.
  StoreLE32(damaged.data() + 8, 0);  // no bones
  const std::vector<std::uint8_t> file = ZPrimControlStandIn::WritePrimFile({StandardBlock(), damaged, StandardBlock()});
  ZPrimControlStandIn prims;
  // The damaged block is still stepped over by its stored size, so the whole file counts as read
  // and the third skeleton stays prim 3.
  EXPECT_EQ(prims.LoadPrimitives(file.data(), file.size(), "Demo"), file.size());
  ASSERT_EQ(prims.PrimCount(), 3);
  for (std::uint32_t prim : {1u, 3u}) {
    const ZSkeletonPrim* bones = prims.GetBonePrim(prim);
    ASSERT_NE(bones, nullptr) << prim;
    EXPECT_EQ(bones->BoneCount(), kStandardSkeletonBones);
    EXPECT_NE(prims.GetBoneResources(prim), nullptr);
  }
  EXPECT_EQ(prims.GetPrimType(2), kPrimTypeSkinned);
  EXPECT_EQ(prims.GetBonePrim(2), nullptr);
  EXPECT_EQ(prims.GetBoneResources(2), nullptr);
  ASSERT_EQ(prims.Messages().size(), 1u);
  EXPECT_NE(prims.Messages()[0].find("scene \"Demo\""), std::string::npos);
  EXPECT_NE(prims.Messages()[0].find("prim 2: skeleton block: has 0 bones"), std::string::npos) << prims.Messages()[0];

  // A file cut inside its second prim keeps the first.
  ZPrimControlStandIn cut;
  // The first prim ends after 8 bytes of file header, 8 bytes of prim header and its block. The 20
  // bytes more hold the second prim's header and only 12 bytes of its block, so that prim claims
  // more than is left.
  const std::size_t firstEnd = 8 + 8 + StandardBlock().size();
  EXPECT_EQ(cut.LoadPrimitives(file.data(), firstEnd + 20, "Demo"), firstEnd);
  EXPECT_EQ(cut.PrimCount(), 1);
  EXPECT_NE(cut.Messages().at(0).find("prim 2 claims"), std::string::npos);
  // An empty file means no prims and no message; a file of another kind is noted.
  EXPECT_EQ(cut.LoadPrimitives(nullptr, 0, "Demo"), 0u);
  // Each load starts afresh: the prim and the message from the cut file are both gone.
  EXPECT_EQ(cut.PrimCount(), 0);
  EXPECT_TRUE(cut.Messages().empty());
  const std::uint8_t junk[12] = {1, 2, 3};
  EXPECT_EQ(cut.LoadPrimitives(junk, sizeof junk, "Demo"), 0u);
  EXPECT_EQ(cut.Messages().size(), 1u);
}

// The controller's Setup reads its bind pose, bone map, parents, remap and facial set from the
// prim's skeleton through the skinned render entry.
TEST(ZPrimControlStandIn, RenderEntryBindsTheControllerToTheSkeleton) {
  ZPrimControlStandIn prims;
  const std::uint32_t prim = prims.AddSkinned(std::make_unique<ZSkeletonPrim>(MakeStandardSkeleton()));
  const ZSkeletonPrim& s = *prims.GetBonePrim(prim);
  ZLnkAnimController c;
  // Constructing the entry is what sets the controller up. It is declared after the prims and the
  // controller it is given, so it is destroyed before them.
  ZRenderEntryBones entry(c, *prims.GetBoneResources(prim), ZPrimControlStandIn::EntryIds(), true, s.BoneCount());
  ASSERT_TRUE(c.m_bSetUp);
  for (int id : {0, 5, 17, 56, 59}) EXPECT_EQ(c.m_pBoneMap[id], s.channelTable[std::size_t(id)]) << id;
  EXPECT_EQ(c.m_pBoneParents[6], 5);
  const int head = s.ChannelBone(5);
  // A bind pose takes 7 floats a bone, with the position starting at index 4.
  EXPECT_EQ(c.m_pBindPose[head * 7 + 4], 10.0f);  // head sits 10 along the neck's first axis
  // Remap entries are float offsets into bone records of 12 floats, not bone numbers, and -1 marks
  // an id that has no bone.
  EXPECT_EQ(c.m_pBoneRemap[5], 12 * head);
  EXPECT_EQ(c.m_pBoneRemap[200], -1);  // widened to every bone-track id
  EXPECT_NE(c.m_pChannelPose, nullptr);
  EXPECT_NE(c.m_pFacialWeights, nullptr);
  EXPECT_FLOAT_EQ(c.m_fLegLength, 84.0f);  // (shin + foot) x 2 legs / 2
  // The arm adds up bone lengths, the last one the length of an offset with sides 4 and 12: 14 +
  // 28 + 26 + 12.65 is about 80.65.
  EXPECT_FLOAT_EQ(c.m_fArmLength, 14.0f + 28.0f + 26.0f + std::sqrt(16.0f + 144.0f));
  // Right after setup the previous pose must already equal the default pose, bone by bone.
  for (int bone = 0; bone < s.BoneCount(); ++bone)
    EXPECT_EQ(c.GetPreviousBone(bone)[4], s.defaultPose[std::size_t(bone)].position.x);
}

// A bent ladder: a run along x that turns up into a climb; the last knot's control points
// belong to no segment and lie far off.
const std::vector<ZSplineKnot> kBentLadder = {
    {{60, 105, 0}, {90, 105, 0}, {100, 125, 0}},
    {{100, 165, 0}, {100, 245, 0}, {100, 325, 0}},
    {{100, 405, 0}, {-900, -900, 900}, {900, 900, -900}},
};

TEST(ZPrimControlStandIn, SplinePrimsServeTheirKnotsAndBounds) {
  const std::vector<std::uint8_t> file = ZPrimControlStandIn::WritePrims(
      {{std::uint32_t(kPrimTypeSkinned), StandardBlock()},
       {std::uint32_t(ZPrimControlStandIn::kPrimTypeSpline), ZPrimControlStandIn::WriteSplineBlock(kBentLadder)}});
  ZPrimControlStandIn prims;
  EXPECT_EQ(prims.LoadPrimitives(file.data(), file.size(), "Yard"), file.size());
  EXPECT_TRUE(prims.Messages().empty());
  ASSERT_EQ(prims.PrimCount(), 2);
  EXPECT_EQ(prims.GetPrimType(2), ZPrimControlStandIn::kPrimTypeSpline);
  // Starting at -1 shows that the call writes the count itself; for a prim that is no spline it
  // must write 0.
  int count = -1;
  const ZSplineKnot* knots = prims.GetSplineKnots(2, count);
  ASSERT_EQ(count, 3);
  ASSERT_NE(knots, nullptr);
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(std::memcmp(&knots[i], &kBentLadder[std::size_t(i)], sizeof(ZSplineKnot)), 0) << i;
  }
  // The box of the segments' points, without the last knot's loose control points.
  ZVec3 centre, half;
  // The box is given as centre and half size. Here x runs from 60 to 100 and y from 105 to 405,
  // giving 80 and 20, and 255 and 150; taking in the loose control points would stretch it to 900
  // and beyond.
  ASSERT_TRUE(prims.GetPrimBounds(2, centre, half));
  EXPECT_EQ(centre.x, 80.0f);
  EXPECT_EQ(centre.y, 255.0f);
  EXPECT_EQ(centre.z, 0.0f);
  EXPECT_EQ(half.x, 20.0f);
  EXPECT_EQ(half.y, 150.0f);
  EXPECT_EQ(half.z, 0.0f);
  // The skinned prim is no spline and has no bounds here.
  EXPECT_EQ(prims.GetSplineKnots(1, count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(prims.GetPrimBounds(1, centre, half));
  EXPECT_FALSE(prims.GetPrimBounds(3, centre, half));
}

TEST(ZPrimControlStandIn, DamagedSplineBlocksAreRefusedAndTheRestLoads) {
  const std::vector<std::uint8_t> good = ZPrimControlStandIn::WriteSplineBlock(kBentLadder);
  // Each case changes its own copy of the good block, so damage does not add up. The parameter is
  // a plain function pointer, so the lambdas passed in cannot capture anything.
  auto with = [&good](void (*change)(std::vector<std::uint8_t>&)) {
    std::vector<std::uint8_t> bytes = good;
    change(bytes);
    return bytes;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> block;
    const char* said;
  };
  // A good block is a 4-byte count and 36 bytes a knot, 112 bytes for three, and the size must
  // match exactly: a count of 4 would need 148, and one byte extra is refused too. The huge count
  // would wrap if multiplied by 36 in 32 bits. Byte 56 lies in the second knot and byte 76 starts
  // the third; the patterns put there are a NaN and negative infinity, both reported as not a
  // number.
  const Case cases[] = {
      {"no count", {1, 0}, "has no knot count"},
      {"no knots", with([](std::vector<std::uint8_t>& b) { b.resize(4); StoreLE32(b.data(), 0); }),
       "has no knots"},
      {"count past the bytes", with([](std::vector<std::uint8_t>& b) { StoreLE32(b.data(), 4); }),
       "does not hold its 4 knots"},
      {"huge count", with([](std::vector<std::uint8_t>& b) { StoreLE32(b.data(), 0xffffffffu); }),
       "does not hold its 4294967295 knots"},
      {"bytes beyond the knots", with([](std::vector<std::uint8_t>& b) { b.push_back(0); }),
       "does not hold its 3 knots"},
      {"a value that is no number",
       with([](std::vector<std::uint8_t>& b) { StoreLE32(b.data() + 4 + 36 + 16, 0x7fc00000u); }),
       "knot 2 holds a value that is not a number"},
      {"an endless value",
       with([](std::vector<std::uint8_t>& b) { StoreLE32(b.data() + 4 + 72, 0xff800000u); }),
       "knot 3 holds a value that is not a number"},
  };
  for (const Case& c : cases) {
    // The damaged spline comes first, so the good one behind it proves that loading carries on and
    // that it is still prim 2.
    const std::vector<std::uint8_t> file =
        ZPrimControlStandIn::WritePrims({{std::uint32_t(ZPrimControlStandIn::kPrimTypeSpline), c.block},
                                         {std::uint32_t(ZPrimControlStandIn::kPrimTypeSpline), good}});
    ZPrimControlStandIn prims;
    EXPECT_EQ(prims.LoadPrimitives(file.data(), file.size(), "Yard"), file.size()) << c.what;
    ASSERT_EQ(prims.PrimCount(), 2) << c.what;
    int count = -1;
    EXPECT_EQ(prims.GetSplineKnots(1, count), nullptr) << c.what;
    EXPECT_EQ(count, 0) << c.what;
    ZVec3 centre, half;
    EXPECT_FALSE(prims.GetPrimBounds(1, centre, half)) << c.what;
    EXPECT_NE(prims.GetSplineKnots(2, count), nullptr) << c.what;
    EXPECT_EQ(count, 3) << c.what;
    ASSERT_EQ(prims.Messages().size(), 1u) << c.what;
    const std::string& said = prims.Messages()[0];
    EXPECT_NE(said.find("scene \"Yard\", kind prm: prim 1: "), std::string::npos) << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << c.what << ": " << said;
    EXPECT_NE(said.find("its shapes have no curves"), std::string::npos) << said;
  }
}

TEST(ZPrimQueries, BonePrimAndSubPrimBones) {
  ZPrimControlStandIn prims;
  const std::uint32_t withBones = prims.AddSkinned(std::make_unique<ZSkeletonPrim>(MakeStandardSkeleton()));
  const std::uint32_t without = prims.AddSkinned(nullptr);
  const std::uint8_t white[3] = {255, 255, 255};
  const std::uint32_t light = prims.AddLight(0, 1.0f, 1.0f, 1.0f, white);
  const std::uint32_t a = prims.AddTriangles({}, 3);
  const std::uint32_t b = prims.AddTriangles({}, 9);
  // The bones asked about are those the sub-prims carry, 3 and 9, not those of a skeleton. Bone 4
  // lies between them and must not match, and the prim that does have a skeleton but no sub-prims
  // answers 0 as its highest bone.
  prims.SetSubPrims(without, {a, b});
  struct Case {
    std::uint32_t prim;
    bool bonePrim;
    int bone;
    bool hasBone;
    int maxBone;
  };
  const Case cases[] = {{withBones, true, 3, false, 0}, {without, false, 3, true, 9}, {without, false, 4, false, 9},
                        {without, false, 9, true, 9},   {light, false, 3, false, 0},  {0, false, 0, false, 0},
                        {99, false, 3, false, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(prims.GetBonePrim(c.prim) != nullptr, c.bonePrim) << c.prim;
    EXPECT_EQ(prims.HasBoneSubPrim(c.prim, c.bone), c.hasBone) << c.prim << " bone " << c.bone;
    EXPECT_EQ(prims.GetMaxSubPrimBone(c.prim), c.maxBone) << c.prim;
  }
}

// A unit cube of planes (outward normals, d = -1), chained to a second set that cuts at
// x = 0.5, and a skinned prim whose triangle sub-prim faces +y at y = 1.
struct InsideFixture {
  ZPrimControlStandIn prims;
  std::uint32_t cube, chain, skinned;
  InsideFixture() {
    // Four floats make a plane, the normal and then d, and a point p is behind it when n·p + d is
    // negative. With d = -1 the cube reaches from -1 to 1 on each axis.
    const std::vector<float> cubePlanes = {1, 0, 0, -1, -1, 0, 0, -1, 0, 1, 0, -1, 0, -1, 0, -1, 0, 0, 1, -1, 0, 0, -1, -1};
    cube = prims.AddPlaneSet(cubePlanes);
    chain = prims.AddPlaneSet(cubePlanes);
    // The second set is reached only through the chain link, so a query that stopped at the first
    // prim would miss the cut at x = 0.5.
    prims.SetNext(chain, prims.AddPlaneSet({1, 0, 0, -0.5f}));
    // (c - a) x (b - a) points up for a = (0,1,0), b = (1,1,0), c = (0,1,1).
    const std::uint32_t tri = prims.AddTriangles({{0, 1, 0}, {1, 1, 0}, {0, 1, 1}});
    skinned = prims.AddSkinned(nullptr);
    prims.SetSubPrims(skinned, {tri});
  }
};

TEST(ZPrimQueries, SphereInside) {
  InsideFixture f;
  struct Case {
    const char* what;
    std::uint32_t prim;
    ZVec3 centre;
    float radius;
    bool inside;
  };
  const Case cases[] = {
      {"centred", f.cube, {0, 0, 0}, 0.5f, true},
      {"touching a plane from inside", f.cube, {0.5f, 0, 0}, 0.5f, true},
      {"poking out", f.cube, {0.5f, 0, 0}, 0.51f, false},
      {"outside", f.cube, {3, 0, 0}, 0.1f, false},
      {"second prim of the chain refuses", f.chain, {0.2f, 0, 0}, 0.4f, false},
      {"second prim of the chain holds", f.chain, {-0.2f, 0, 0}, 0.2f, true},
      {"below the triangle", f.skinned, {0, 0, 0}, 0.1f, true},
      {"above the triangle within the radius", f.skinned, {0, 1.5f, 0}, 0.5f, true},
      {"above the triangle past the radius", f.skinned, {0, 1.6f, 0}, 0.5f, false},
      {"no prim", 0, {0, 0, 0}, 1.0f, true},
  };
  for (const Case& c : cases) EXPECT_EQ(f.prims.IsSphereInside(c.prim, c.centre, c.radius), c.inside) << c.what;
}

TEST(ZPrimQueries, BoxInside) {
  InsideFixture f;
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  ZMat3 turned;  // a quarter turn about the up axis: the long local x runs along z
  ZMat3::SetAxisAngle(turned, 1.5707964f, ZVec3{0, 1, 0});
  struct Case {
    const char* what;
    std::uint32_t prim;
    const ZMat3* rotation;
    ZVec3 centre, half;
    bool inside;
  };
  const Case cases[] = {
      {"centred", f.cube, &identity, {0, 0, 0}, {0.5f, 0.5f, 0.5f}, true},
      {"centre in front by less than the smallest half", f.cube, &identity, {1.4f, 0, 0}, {0.5f, 0.5f, 0.5f}, true},
      {"centre in front by more", f.cube, &identity, {1.6f, 0, 0}, {0.5f, 0.5f, 0.5f}, false},
      {"long box, thin side out", f.cube, &identity, {1.05f, 0, 0}, {3.0f, 0.1f, 0.1f}, true},
      {"long box turned", f.cube, &turned, {1.15f, 0, 0}, {3.0f, 0.1f, 0.1f}, false},
      {"triangle above", f.skinned, &identity, {0, 1.3f, 0}, {0.2f, 0.2f, 0.2f}, false},
      {"triangle below", f.skinned, &identity, {0, 0.5f, 0}, {0.2f, 0.2f, 0.2f}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(f.prims.IsBoxInside(c.prim, *c.rotation, c.centre, c.half), c.inside) << c.what;
}

TEST(ZPrimQueries, LightStrength) {
  ZPrimControlStandIn prims;
  const std::uint8_t colour[3] = {1, 2, 3};  // sum 6
  struct Case {
    std::uint8_t kind;
    float distance;
    float strength;
  };
  // Strength 2, reach start 10, reach factor 0.5: full strength at 8 or nearer.
  const Case cases[] = {{0, 12.0f, 0.0f}, {0, 10.0f, 0.0f}, {1, 9.0f, 6.0f}, {2, 8.0f, 12.0f},
                        {0, 0.0f, 12.0f}, {3, 50.0f, 12.0f}, {4, 0.0f, 12.0f}, {7, 5.0f, 30.0f}};
  // Full strength is the colour sum times the strength, 6 x 2 = 12, scaled by (10 - distance) x
  // 0.5. At distance 9 that factor is 0.5, giving 6; at 10 and beyond the result is 0. Kinds 0 to
  // 2 cap the factor at 1, kind 3 still gives 12 at distance 50, and kind 7 has no cap: at
  // distance 5 the factor is 2.5, giving 30.
  for (const Case& c : cases) {
    const std::uint32_t light = prims.AddLight(c.kind, 2.0f, 10.0f, 0.5f, colour);
    EXPECT_FLOAT_EQ(prims.GetLightStrength(light, c.distance), c.strength) << int(c.kind) << " at " << c.distance;
  }
}

TEST(ZPrimQueries, RayHitTakenIntoTheFrame) {
  struct Hitting : ZPrimControlBase {
    bool GetLightBlock(std::uint32_t, std::uint32_t*, int) override { return false; }
    bool SetLightBlock(std::uint32_t, const std::uint32_t*, int) override { return false; }
    bool IsSharedStaticPrim(std::uint32_t) const override { return false; }
    std::uint32_t MakePrimUnique(std::uint32_t) override { return 0; }
    bool GetPrimDataWord(std::uint32_t, int, std::uint32_t&) override { return false; }
    bool SetPrimDataWord(std::uint32_t, int, std::uint32_t) override { return false; }
    // The ray is ignored and the same hit is written each time, so what the test sees comes from
    // the transform step alone. Prim 1 is the only one reported as hit.
    bool RayTest(std::uint32_t prim, const ZVec3&, const ZVec3&, ZVec3& hit, ZVec3& normal) override {
      hit = {0, 0, 2};
      normal = {-0.70710677f, 0, -0.70710677f};
      return prim == 1;
    }
  } prims;
  ZMatPos frame;
  ZMat3::SetAxisAngle(frame.rot, 1.5707964f, ZVec3{0, 1, 0});
  frame.pos = {10, 0, 0};
  ZVec3 hit{}, normal{};
  EXPECT_FALSE(prims.RayTestTransformed(2, {0, 0, 0}, {0, 0, 5}, hit, normal, frame));
  ASSERT_TRUE(prims.RayTestTransformed(1, {0, 0, 0}, {0, 0, 5}, hit, normal, frame));
  // The expected values use the same rotation helper as the frame, so the test need not fix which
  // way a quarter turn goes. The hit is turned and then moved by the frame's position; the normal
  // is a direction and is only turned.
  ZVec3 expectHit{0, 0, 2}, expectNormal{-0.70710677f, 0, -0.70710677f};
  ZVec3::RotateByMat3(expectHit, frame.rot);
  ZVec3::AddTo(expectHit, frame.pos);
  ZVec3::RotateByMat3(expectNormal, frame.rot);
  EXPECT_NEAR(hit.x, expectHit.x, 1e-5f);
  EXPECT_NEAR(hit.z, expectHit.z, 1e-5f);
  EXPECT_NEAR(ZVec3::Length(normal), 1.0f, 1e-5f);
  // The normal keeps its direction; with its signs dropped it would be off by a right angle.
  EXPECT_GT(ZVec3::Dot(normal, expectNormal), 0.99f);
}

}  // namespace
}  // namespace vq
