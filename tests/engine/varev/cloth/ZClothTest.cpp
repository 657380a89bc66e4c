/*
 * Steps cloth, tie and plant geoms through a small scene and checks where their particles end up,
 * alongside direct tests of the data block, the bend solver and the noise. The sheet tests write a
 * block, let MakeCloth bind, pin and initialise it, advance time with Frame or Frames, and read
 * the result with GetPositions. Cloths given the same block compete for its simulation rows, so
 * tests that compare two moving sheets give each its own. Sheet particles are numbered along x
 * first, so with pins the first kNx are the fixed edge and checks on free particles start at kNx.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/system/modules/ZPrimAccess.h"
#include "engine/varev/cloth/ZCloth.h"
#include "engine/varev/cloth/ZClothNoise.h"
#include "engine/varev/cloth/ZClothStep.h"
#include "engine/varev/cloth/ZPlant.h"
#include "engine/varev/cloth/ZTie.h"
#include "tests/engine/varev/cloth/ClothTestSupport.h"
#include "tests/support/VqTestSupport.h"

namespace vq::test {
namespace {

// A sheet of 25 particles, 40 units on a side. The depths, box positions and tolerances in the
// tests below are worked out from these numbers.
constexpr int kNx = 5, kNz = 5;
constexpr float kSpacing = 10.0f;

// A sheet pinned along its z = 0 edge by a box around that edge.
class PinnedSheetTest : public ClothTest {
 protected:
  // The block is a member so that it lasts as long as the test's cloths, which work in its bytes.
  // The pin box reaches z = 2 and the second row lies at z = 10, so exactly the first row is held.
  PinnedSheetTest() : block(WriteClothData(MakeClothSheet(kNx, kNz, kSpacing))) {
    pin = MakeBox(ZVec3{20.0f, 0.0f, 0.0f}, ZVec3{30.0f, 5.0f, 2.0f}, "pin");
  }
  // Repeated calls bind to the same block, so cloths made this way share its rows until one is
  // given other data.
  ZCloth* Make(std::int32_t cls = kClothClass) { return MakeCloth(block, {Ref(pin)}, cls); }
  std::vector<std::uint8_t> block;
  TestGeom* pin = nullptr;
};

TEST_F(PinnedSheetTest, PinnedEdgeStaysAndTheRestHangsBelowIt) {
  ZCloth* cloth = Make();
  // InitCloth has already applied the pins here, before any frame has run. An inverse mass of 0
  // marks a particle that the solver cannot move.
  EXPECT_EQ(cloth->Data().State(), std::uint32_t(ZClothData::kPinned));
  for (int i = 0; i < kNx; ++i) EXPECT_EQ(cloth->Data().InvMass(std::uint32_t(i)), 0.0f) << i;
  for (std::uint32_t i = kNx; i < std::uint32_t(kNx * kNz); ++i)
    EXPECT_EQ(cloth->Data().InvMass(i), 1.0f) << i;

  Frame({cloth});  // binds the row and settles it
  EXPECT_EQ(cloth->GetBoundRow(), 0u);
  Frames(cloth, 150);
  const std::vector<ZVec3> p = cloth->GetPositions();
  ASSERT_EQ(p.size(), std::size_t(kNx * kNz));
  for (int i = 0; i < kNx; ++i) {
    EXPECT_NEAR(p[std::size_t(i)].x, i * kSpacing, 0.2f);
    EXPECT_NEAR(p[std::size_t(i)].y, 0.0f, 0.2f);
    EXPECT_NEAR(p[std::size_t(i)].z, 0.0f, 0.2f);
  }
  // Every other row hangs below the one before it, about one spacing apart.
  for (int z = 1; z < kNz; ++z)
    for (int x = 0; x < kNx; ++x) {
      const ZVec3& above = p[std::size_t((z - 1) * kNx + x)];
      const ZVec3& here = p[std::size_t(z * kNx + x)];
      // Neighbouring rows are 10 units apart at rest, so the drop has to be at least 7 and the
      // distance between 8 and 12. Together they rule out a sheet that lies flat and one that has
      // stretched.
      EXPECT_LT(here.y, above.y - 0.7f * kSpacing) << x << "," << z;
      EXPECT_NEAR(ZVec3::Distance(here, above), kSpacing, 2.0f) << x << "," << z;
    }
}

TEST_F(PinnedSheetTest, WindMovesTheSheet) {
  ZCloth* still = Make();
  ZCloth* windy = Make();
  // Each takes its own row of a block of its own.
  std::vector<std::uint8_t> other = WriteClothData(MakeClothSheet(kNx, kNz, kSpacing));
  // Moving to another block needs a new InitCloth, as pins and state belong to the block's data
  // and not just to the cloth.
  windy->SetClothData(other.data(), std::uint32_t(other.size()));
  windy->InitCloth(false);
  windy->m_WindMode = ZCloth::kWindGusts;
  windy->m_vWind = ZVec3{0.0f, 0.0f, 400.0f};
  // Both cloths step in the same Frame, so they see the same times and the wind is the only
  // difference between them.
  for (int i = 0; i < 60; ++i) Frame({still, windy});
  const std::vector<ZVec3> a = still->GetPositions(), b = windy->GetPositions();
  ASSERT_EQ(a.size(), b.size());
  float moved = 0.0f;
  // The largest shift of a free particle is enough to show the wind acts; the check after it shows
  // that the pinned edge does not give way.
  for (std::size_t i = kNx; i < a.size(); ++i) moved = std::max(moved, ZVec3::Distance(a[i], b[i]));
  EXPECT_GT(moved, 5.0f);
  for (int i = 0; i < kNx; ++i) EXPECT_LT(ZVec3::Distance(a[std::size_t(i)], b[std::size_t(i)]), 0.5f);
}

TEST_F(PinnedSheetTest, ColliderBoxKeepsParticlesOnItsMidPlane) {
  // Without the box the sheet hangs 40 units deep; the box's plane is at y = -15.
  TestGeom* box = MakeBox(ZVec3{20.0f, -15.0f, 30.0f}, ZVec3{100.0f, 10.0f, 100.0f});
  // The box is centred at y = -15 with half height 10, so its top face is at -5. Particles are
  // lifted to the centre plane and not to that face, which is why the bound below is -15.
  ZCloth* cloth = Make();
  cloth->SetColliders({Ref(box)});
  EXPECT_EQ(cloth->GetColliderCount(), 1u);
  Frames(cloth, 80);
  const std::vector<ZVec3> p = cloth->GetPositions();
  ASSERT_FALSE(p.empty());
  for (std::size_t i = kNx; i < p.size(); ++i) EXPECT_GE(p[i].y, -15.0f - 1e-3f) << i;
}

TEST_F(PinnedSheetTest, ParticleInTwoBoxesRisesOntoTheShallowerOne) {
  ZCloth* cloth = Make();
  Frames(cloth, 80);  // hanging about 40 units deep
  TestGeom* deep = MakeBox(ZVec3{20.0f, -5.0f, 30.0f}, ZVec3{100.0f, 10.0f, 100.0f}, "deep");
  TestGeom* shallow = MakeBox(ZVec3{20.0f, -20.0f, 30.0f}, ZVec3{100.0f, 10.0f, 100.0f}, "shallow");
  // The colliders are added only once the sheet hangs, so a single step has to lift particles that
  // are already deep. One at y = -35 is 15 below the plane at -20 and 30 below the one at -5, so
  // it rises to -20. One at -12 is already above -20 and goes to -5.
  cloth->SetColliders({Ref(deep), Ref(shallow)});
  Frame({cloth}, 21);  // one step
  // Below -20 both boxes hold a particle and the nearer plane (-20) takes it; between -20 and
  // -5 only the first does.
  const std::vector<ZVec3> p = cloth->GetPositions();
  // Without this count the test would also pass if each particle had been lifted to -5.
  int onShallow = 0;
  for (std::size_t i = kNx; i < p.size(); ++i) {
    EXPECT_TRUE(std::fabs(p[i].y + 20.0f) < 1e-3f || p[i].y >= -5.0f - 1e-3f) << i << " at " << p[i].y;
    if (std::fabs(p[i].y + 20.0f) < 1e-3f) ++onShallow;
  }
  EXPECT_GT(onShallow, 0);
}

TEST_F(PinnedSheetTest, PlayerCapsulePushesParticlesOut) {
  ZCloth* cloth = Make();
  ZGROUP* body = MakeGroup("player", root);
  // The capsule is placed relative to the group: from y = -100 its axis runs from 35 above to 160
  // above. Its centre line passes through the middle of the sheet, so it has particles to push.
  body->m_pBaseGeom->SetPosition(ZVec3{20.0f, -100.0f, 20.0f});
  cloth->m_CollisionMode = ZCloth::kCollidePlayer;
  cloth->m_PlayerGroup = Ref(body);
  // Capturing starts before the first frame, since the message comes with the first push and is
  // not repeated.
  ScopedLogCapture log;
  Frames(cloth, 60);
  const std::vector<ZVec3> p = cloth->GetPositions();
  // The capsule's axis is vertical through (20, 20), from y = -65 to y = 60, radius 30.
  for (std::size_t i = kNx; i < p.size(); ++i) {
    const float dx = p[i].x - 20.0f, dz = p[i].z - 20.0f;
    // The distance to the axis is a valid measure only between the axis ends. Beyond them the
    // round caps decide, and those particles are not checked. The small tolerance absorbs float
    // rounding.
    if (p[i].y > -65.0f && p[i].y < 60.0f) { EXPECT_GE(std::sqrt(dx * dx + dz * dz), 30.0f - 1e-3f) << i; }
  }
  // The first push is logged, once.
  EXPECT_EQ(std::count(log.Lines().begin(), log.Lines().end(), "Cloth \"cloth\": first pushed by \"player\""), 1)
      << ::testing::PrintToString(log.Lines());
}

// A capsule that never reaches the sheet pushes nothing and nothing is logged.
TEST_F(PinnedSheetTest, CapsuleOutOfReachPushesNothing) {
  ZCloth* cloth = Make();
  ZGROUP* body = MakeGroup("player", root);
  // The sheet reaches z = 40 at most, so an axis at z = 200 stays 160 units away, far more than
  // the radius of 30.
  body->m_pBaseGeom->SetPosition(ZVec3{20.0f, -100.0f, 200.0f});
  cloth->m_CollisionMode = ZCloth::kCollidePlayer;
  cloth->m_PlayerGroup = Ref(body);
  ScopedLogCapture log;
  Frames(cloth, 60);
  EXPECT_FALSE(log.Contains("first pushed")) << ::testing::PrintToString(log.Lines());
}

// A move of 150 units within one step counts as a jump. A cloth answers by returning to its rest
// shape, while a tie keeps the shape it had, and the two classes run through the same steps here.
TEST_F(PinnedSheetTest, JumpSnapsClothToRestButTieKeepsItsShape) {
  struct Case {
    std::int32_t cls;
    bool snaps;
  };
  for (const Case c : {Case{kClothClass, true}, Case{kTieClass, false}}) {
    SCOPED_TRACE(c.cls);
    // Each case has a block of its own, so the second cloth does not start from a row the first
    // has moved or still holds.
    std::vector<std::uint8_t> own = WriteClothData(MakeClothSheet(kNx, kNz, kSpacing));
    ZCloth* cloth = MakeCloth(own, {Ref(pin)}, c.cls);
    EXPECT_EQ(cloth->IsTie(), !c.snaps);
    Frames(cloth, 40);
    // Pinned particles are kept at their rest positions in the cloth's frame: the edge moves with it.
    cloth->m_pBaseGeom->SetPosition(ZVec3{150.0f, 0.0f, 0.0f});
    Frame({cloth}, 21);  // one step
    const std::vector<ZVec3> p = cloth->GetPositions();
    float farthest = 0.0f;
    // Positions and rest positions are both in the cloth's own frame, so the move itself adds
    // nothing to the distance. A corner that has swung from (0, 0, 40) to about (0, -40, 0) is
    // some 57 units from rest, well over the 10 asked of the tie.
    for (std::size_t i = 0; i < p.size(); ++i)
      farthest = std::max(farthest, ZVec3::Distance(p[i], cloth->Data().Rest(std::uint32_t(i))));
    if (c.snaps)
      EXPECT_LT(farthest, 2.0f);
    else
      EXPECT_GT(farthest, 10.0f);
  }
}

TEST_F(PinnedSheetTest, SecondCallAtTheSameSceneTimeDoesNothing) {
  ZCloth* cloth = Make();
  Frames(cloth, 5);
  const std::vector<ZVec3> before = cloth->GetPositions();
  // Frame would advance the scene time, so the timer is set directly. This leaves a frame time
  // that would normally give two steps, and only the unchanged scene time can stop them.
  sys->Timer().m_lFrameTime = 41;  // same scene time, a frame time again
  ZMat3 r;
  ZVec3 p;
  cloth->m_pBaseGeom->GetWorldTransform(r, p);
  cloth->Simulate(r, p);
  const std::vector<ZVec3> after = cloth->GetPositions();
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(ZVec3::Equals(before[i], after[i])) << i;
  // A zero frame time does nothing either.
  SetTime(scene->now + 41, 0);
  // Now it is the other way round: the scene time is new and the frame time is 0, as in a paused
  // game.
  cloth->Simulate(r, p);
  const std::vector<ZVec3> paused = cloth->GetPositions();
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(ZVec3::Equals(before[i], paused[i])) << i;
}

TEST_F(ClothTest, RowsAreLentWhileDrawnAndGivenBackWhenNot) {
  // The last argument gives the block one row, so two cloths cannot both simulate.
  std::vector<std::uint8_t> block = WriteClothData(MakeClothSheet(3, 3, kSpacing, 1));
  ZCloth* a = MakeCloth(block);
  ZCloth* b = MakeCloth(block);
  Frame({a, b});
  EXPECT_EQ(a->GetBoundRow(), 0u);
  EXPECT_EQ(b->GetBoundRow(), ZCloth::kNoRow);  // no free row: drawn without simulating
  Frame({a, b});
  EXPECT_EQ(b->GetBoundRow(), ZCloth::kNoRow);
  // a is not drawn for a frame: its row goes to b at b's next look for one.
  Frame({b});
  // The first frame without a is not enough, because a was still drawn in the frame before it. By
  // the second, a has missed a whole frame and its row can be taken.
  Frame({b});
  EXPECT_EQ(b->GetBoundRow(), 0u);
  // a has not been stepped since it lost the row, so its answer must follow the owner kept in the
  // block and not an index it remembers.
  EXPECT_EQ(a->GetBoundRow(), ZCloth::kNoRow);
  // The owner is read through a although b took the row, which shows that both look at the same
  // block.
  EXPECT_EQ(a->Data().RowOwner(0), Ref(b));
}

TEST_F(ClothTest, RowOfADeletedClothIsFreeAtOnce) {
  std::vector<std::uint8_t> block = WriteClothData(MakeClothSheet(3, 3, kSpacing, 1));
  ZCloth* a = MakeCloth(block);
  ZCloth* b = MakeCloth(block);
  Frame({a});
  ASSERT_EQ(a->GetBoundRow(), 0u);
  a->m_pBaseGeom->Delete();
  // One frame is enough here, where a cloth that is merely not drawn keeps its row for a frame
  // longer: an owner that no longer exists does not hold a row.
  Frame({b});
  EXPECT_EQ(b->GetBoundRow(), 0u);
}

// m_fStiffness carries elasticity into InitCloth(true) and holds its complement afterwards.
// Elasticity is clamped to 0..1 first: 1.5 becomes 1 and gives stiffness 0, -1 becomes 0 and gives
// 1, and 0.25 gives 0.75. Damping is clamped to the same range but not turned round.
TEST_F(ClothTest, ElasticityAndDampingAreClamped) {
  struct Case {
    float elasticity, stiffness, damping, keptDamping;
  };
  for (const Case c :
       {Case{1.5f, 0.0f, 2.0f, 1.0f}, Case{-1.0f, 1.0f, -0.5f, 0.0f}, Case{0.25f, 0.75f, 0.5f, 0.5f}}) {
    std::vector<std::uint8_t> block = WriteClothData(MakeClothSheet(2, 2, kSpacing));
    ZCloth* cloth = MakeCloth(block);
    // MakeCloth has already run InitCloth(true) once, so the field holds a converted value. It has
    // to be given an elasticity again before the next call.
    cloth->m_fStiffness = c.elasticity;
    cloth->m_fDamping = c.damping;
    cloth->InitCloth(true);
    EXPECT_FLOAT_EQ(cloth->m_fStiffness, c.stiffness) << c.elasticity;
    EXPECT_FLOAT_EQ(cloth->m_fDamping, c.keptDamping) << c.damping;
  }
}

TEST_F(ClothTest, BlockWithoutPinsRepeatsItsSetUpAtEveryInit) {
  std::vector<std::uint8_t> block = WriteClothData(MakeClothSheet(2, 2, kSpacing));
  ZCloth* cloth = MakeCloth(block);
  EXPECT_EQ(cloth->Data().State(), std::uint32_t(ZClothData::kBound));
  const ZVec3 first = cloth->Data().Rest(3);
  // Particle 3 is the far corner of a 2 x 2 sheet, at (10, 0, 10). The set-up shifts its rest
  // position by 0.1, and as the state never leaves kBound without pins, the next InitCloth shifts
  // it again.
  EXPECT_NEAR(ZVec3::Distance(first, ZVec3{kSpacing, 0, kSpacing}), 0.1f, 1e-4f);
  cloth->InitCloth(false);
  EXPECT_EQ(cloth->Data().State(), std::uint32_t(ZClothData::kBound));
  EXPECT_FALSE(ZVec3::Equals(first, cloth->Data().Rest(3)));
}

// A mesh accessor that keeps what the cloth writes.
class RecordingMesh final : public ZPrimAccessMesh {
 public:
  // The editable flag decides whether the cloth may write to the mesh. The vertex count here only
  // feeds VertexCount(); SetVertexCount has to be called as well to put it in the view.
  explicit RecordingMesh(int vertices, bool editable)
      : ZPrimAccessMesh(0), m_nVertices(vertices), m_bEditable(editable) {}
  bool IsEditable() const override { return m_bEditable; }
  // Each call replaces what was kept, so the vector's size tells how many vertices the last write
  // covered. Writing without a lock fails the test.
  void SetPositions(int first, int n, const float* xyz) override {
    EXPECT_TRUE(IsLocked());
    positions.assign(xyz, xyz + 3 * n);
    (void)first;
  }
  void SetNormals(int first, int n, const float* xyz) override {
    normals.assign(xyz, xyz + 3 * n);
    (void)first;
  }
  int VertexCount() const { return m_nVertices; }
  // The overrides from here on do nothing: they return null or 0 and leave output buffers
  // untouched. A test must not read back through them.
  ZPrimAccessMesh* CreateEditableCopy(int, int) override { return nullptr; }
  ZPrimAccessMesh* Clone() override { return nullptr; }
  void GetPositions(int, int, float*) override {}
  void GetNormals(int, int, float*) override {}
  void GetColours(int, int, std::uint32_t*) override {}
  void SetColours(int, int, const std::uint32_t*) override {}
  void GetTexCoords(int, int, float*) override {}
  void SetTexCoords(int, int, const float*) override {}
  void GetRawVertices(int, int, void*) override {}
  void SetRawVertices(int, int, const void*) override {}
  void GetTrianglePositions(int, int, float*) override {}
  void GetIndices(int, int, std::uint16_t*) override {}
  void SetIndices(int, int, const std::uint16_t*) override {}
  int GetTrianglesInBox(int, int, float*, int, const float*, const float*) override { return 0; }
  int FindTrianglesInBox(std::uint32_t*, int, const float*, const float*) override { return 0; }
  void SetVertexCount(int n) {
    ZPrimMeshView view;
    // Only the count is filled in; the rest of the view keeps its defaults, as this mesh has no
    // vertex memory behind it.
    view.vertexCount = std::uint32_t(n);
    SetView(view);
  }
  std::vector<float> positions, normals;

 private:
  int m_nVertices;
  bool m_bEditable;
};

TEST_F(PinnedSheetTest, RenderMeshesTakePositionsAndUnitNormals) {
  ZCloth* cloth = Make();
  Frames(cloth, 10);
  RecordingMesh editable(kNx * kNz, true), shared(kNx * kNz, false), small(3, true);
  editable.SetVertexCount(kNx * kNz);
  shared.SetVertexCount(kNx * kNz);
  small.SetVertexCount(3);
  // The list holds one mesh to be written, a null entry, one that is not editable and one smaller
  // than the sheet. The null stands before the others so that stopping at it would leave the small
  // mesh empty.
  ZPrimAccessMesh* meshes[] = {&editable, nullptr, &shared, &small};
  cloth->UpdateRenderMeshes(meshes, 4);
  const std::vector<ZVec3> p = cloth->GetPositions();
  ASSERT_EQ(editable.positions.size(), 3 * p.size());
  for (std::size_t i = 0; i < p.size(); ++i) {
    // Positions are compared exactly, since they should be handed over unchanged. Normals are
    // computed, so their length gets a tolerance.
    EXPECT_EQ(editable.positions[3 * i + 1], p[i].y);
    const ZVec3 n{editable.normals[3 * i], editable.normals[3 * i + 1], editable.normals[3 * i + 2]};
    EXPECT_NEAR(ZVec3::Length(n), 1.0f, 1e-4f) << i;
  }
  EXPECT_FALSE(editable.IsLocked());
  EXPECT_TRUE(shared.positions.empty());  // not an editable copy
  // Three vertices of three floats each. Writing for 25 particles would run past the end of a real
  // mesh this small.
  EXPECT_EQ(small.positions.size(), 9u);  // only the vertices it has
}

TEST_F(ClothTest, PlantBendKeepsItsTipNearTheStem) {
  // a and b pinned, c hangs from nothing but the bend towards their midpoint.
  ZClothDataDesc stem;
  // The stem has no constraints or triangles, so the bend alone can hold the third particle up
  // against gravity.
  stem.rest = {ZVec3{0, 0, 0}, ZVec3{0, 20, 0}, ZVec3{0, 30, 0}};
  std::vector<std::uint8_t> block = WriteClothData(stem);
  // The box covers y from -2 to 22, so the particles at 0 and 20 are pinned and the one at 30
  // stays free.
  TestGeom* pin = MakeBox(ZVec3{0, 10, 0}, ZVec3{2, 12, 2}, "stem");
  auto* plant = static_cast<ZPlant*>(MakeCloth(block, {Ref(pin)}, kPlantClass));
  // The first three numbers are the particles a, b and c; the last two are the weights of a and b.
  // Negative and above-one weights are allowed, which lets the target lie beyond b.
  const std::vector<std::uint8_t> bends = WritePlantBends({ZPlantBend{0, 1, 2, 0, -0.5f, 1.5f}});
  ASSERT_TRUE(plant->SetBendData(bends.data(), std::uint32_t(bends.size())));
  plant->m_fMaxBend = 2.0f;
  Frames(plant, 50);
  const std::vector<ZVec3> p = plant->GetPositions();
  ASSERT_EQ(p.size(), 3u);
  // The target is a x -0.5 + b x 1.5 = (0, 30, 0).
  EXPECT_LT(ZVec3::Distance(p[2], ZVec3{0, 30, 0}), 2.0f + 0.6f);

  // Bends naming a particle the cloth does not have are refused.
  const std::vector<std::uint8_t> bad = WritePlantBends({ZPlantBend{0, 1, 3, 0, 0.5f, 0.5f}});
  // The stem has particles 0 to 2, so index 3 is the first one that does not exist.
  EXPECT_FALSE(plant->SetBendData(bad.data(), std::uint32_t(bad.size())));
  // A refused block also drops the bends set earlier, so the plant is left with none and not with
  // the old ones.
  EXPECT_TRUE(plant->m_Bends.empty());
  std::vector<std::uint8_t> cut =
      WritePlantBends(std::vector<ZPlantBend>(2, ZPlantBend{0, 1, 2, 0, 0.5f, 0.5f}));
  // One byte short of two bends: the data must hold the full number of records, and a partly
  // present last one is not skipped quietly.
  cut.pop_back();
  EXPECT_FALSE(plant->SetBendData(cut.data(), std::uint32_t(cut.size())));
  // Weights that are no numbers, or that put the point far from its stem, are refused.
  for (float w : {std::nanf(""), 1.5e23f, -17.0f}) {
    // Even a finite weight has a limit: -17 is refused, where the -0.5 and 1.5 used above are
    // taken.
    const std::vector<std::uint8_t> wild = WritePlantBends({ZPlantBend{0, 1, 2, 0, w, 0.5f}});
    EXPECT_FALSE(plant->SetBendData(wild.data(), std::uint32_t(wild.size()))) << w;
  }
}

// A bend whose only free particle weighs little in the point moves it no further than the
// bend is exceeded by (meeting the bend at once would throw it twenty times as far).
TEST(ClothStepTest, ABendMovesNoParticleFurtherThanItsExcess) {
  // Called on a bare particle row, so no gravity, damping or constraints blur the result. Only a
  // can move, as b and c have inverse mass 0.
  ZClothParticles row;
  row.pos = {ZVec3{0, 0, 0}, ZVec3{0, 10, 0}, ZVec3{0, 20, 0}};
  row.old = row.pos;
  row.rest = row.pos;
  row.invMass = {1.0f, 0.0f, 0.0f};
  // The point 0.05 a + 0.95 b lies at y 9.5, 10.5 below c.
  PlantSolveBends(row, {ZPlantBend{0, 1, 2, 0, 0.05f, 0.95f}}, 0.0f, ZPlant::kMinBendMobility);
  // With a bend limit of 0 the excess is the whole 10.5. Moving a by d moves the point by only
  // 0.05 d, so closing the gap at once would take 10.5 / 0.05 = 210 units. The mobility floor
  // passed in keeps the move to 10.5.
  EXPECT_NEAR(ZVec3::Distance(row.pos[0], ZVec3{0, 0, 0}), 10.5f, 1e-3f);
  EXPECT_GT(row.pos[0].y, 0.0f);  // towards c
}

// Each case damages one value in a valid block and expects Bind to refuse it with a message that
// names the fault. The offsets follow the block's layout: a 28-byte header, row table entries and
// constraints of 16 bytes each, and rest positions of 12 bytes starting at byte 36.
TEST(ClothDataTest, RefusesBlocksThatDoNotFit) {
  ZClothDataLayout layout;
  std::vector<std::uint8_t> good = WriteClothData(MakeClothSheet(3, 3, kSpacing, 2), &layout);
  // memcpy writes at any byte offset, where a cast pointer would need alignment.
  auto put32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    std::memcpy(&b[at], &v, 4);
  };
  // A stored owner word means nothing at run time.
  put32(good, layout.rowTable + 8, 0xDEADBEEFu);
  // Row table entries are 16 bytes apart with the owner at byte 8, so this is the owner of row 1.
  put32(good, layout.rowTable + 16 + 8, 0xDEADBEEFu);
  auto put16 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    std::memcpy(&b[at], &v, 2);
  };
  auto putF = [](std::vector<std::uint8_t>& b, std::size_t at, float v) { std::memcpy(&b[at], &v, 4); };
  const float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> corrupt;
    std::uint32_t rows;
    const char* message;
  };
  // Several values sit just past a limit: index 9 with particles 0 to 8, and 70000 particles with
  // 16-bit indices. The count 0x10000000 times 16 bytes is 2^32, which becomes 0 in 32 bits, so
  // the size check must not be done in that width. For constraint 1, k2 becomes 250, over twice
  // the squared spacing of 100.
  const Case cases[] = {
      {"header cut", [](auto& b) { b.resize(20); }, 2, "shorter than its header"},
      {"table cut", [](auto& b) { b.resize(b.size() - 1); }, 2, "runs past the block"},
      {"more rows than stored", [](auto&) {}, 3, "past the block"},
      {"too many rows", [](auto&) {}, 65, "rows"},
      {"unknown state", [&](auto& b) { put32(b, 0, 7); }, 2, "state"},
      {"particles past u16", [&](auto& b) { put32(b, 12, 70000); }, 2, "particles"},
      {"constraint count wraps", [&](auto& b) { put32(b, 16, 0x10000000); }, 2, "too short"},
      {"odd duplicates", [&](auto& b) { put32(b, 20, 1); }, 2, "odd"},
      {"constraint index", [&](auto& b) { put16(b, layout.constraints + 2, 9); }, 2, "constraint 0"},
      {"triangle index", [&](auto& b) { put16(b, layout.triangles + 4, 40000); }, 2, "triangle 0"},
      {"row offset", [&](auto& b) { put32(b, layout.rowTable + 16, 0xFFFFFF00u); }, 2, "row 1"},
      {"rest not a number", [&](auto& b) { put32(b, 28 + 8 + 4, 0x7FC00000u); }, 2, "rest position 0"},
      {"rest out of range", [&](auto& b) { putF(b, 28 + 8 + 12, 2e6f); }, 2, "rest position 1"},
      // The step's values: each of these turns the sheet to NaN within a few frames.
      {"weight not a number", [&](auto& b) { putF(b, layout.constraints + 4, std::nanf("")); }, 2, "constraint 0"},
      {"weight above 1", [&](auto& b) { putF(b, layout.constraints + 4, 1.5f); }, 2, "constraint 0"},
      {"k1 infinite", [&](auto& b) { putF(b, layout.constraints + 8, kInf); }, 2, "constraint 0"},
      {"k2 not a number", [&](auto& b) { putF(b, layout.constraints + 12, std::nanf("")); }, 2, "constraint 0"},
      {"k1 and k2 zero",
       [&](auto& b) { putF(b, layout.constraints + 8, 0.0f), putF(b, layout.constraints + 12, 0.0f); }, 2,
       "constraint 0"},
      {"k2 beyond twice k1", [&](auto& b) { putF(b, layout.constraints + 16 + 12, 2.5f * kSpacing * kSpacing); }, 2,
       "constraint 1"},
      {"inverse mass 2", [&](auto& b) { putF(b, 28 + 8 + 12 * 9 + 4 * 9 + 4 * 3, 2.0f); }, 2, "particle 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh copy, so damage does not carry over and only one fault can be
    // the cause.
    std::vector<std::uint8_t> bytes = good;
    c.corrupt(bytes);
    ZClothData data;
    std::string error;
    EXPECT_FALSE(data.Bind(bytes.data(), std::uint32_t(bytes.size()), c.rows, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // A refused block leaves the data unbound, so a caller cannot go on to use a half-read layout.
    EXPECT_FALSE(data.IsBound());
  }
  std::vector<std::uint8_t> bytes = good;
  ZClothData data;
  std::string error;
  // The undamaged block has to bind, or the refusals above would prove nothing.
  ASSERT_TRUE(data.Bind(bytes.data(), std::uint32_t(bytes.size()), 2, error)) << error;
  EXPECT_EQ(data.State(), std::uint32_t(ZClothData::kBound));
  EXPECT_EQ(data.RowOwner(0), 0u);  // the stored owner word is not taken for a geom
  EXPECT_EQ(data.RowOwner(1), 0u);
}

// A step that leaves the range numbers keep (here a gravity no scene may give) is not kept:
// the sheet stays where the last good step left it, the cloth sleeps, and the drawn mesh takes
// those positions.
TEST_F(PinnedSheetTest, AStepOutOfRangeIsNotKeptAndTheClothSleeps) {
  ZCloth* cloth = Make();
  Frames(cloth, 20);
  const std::vector<ZVec3> good = cloth->GetPositions();
  ASSERT_FALSE(good.empty());
  // The gravity is set directly on the running cloth, past the range check that scene properties
  // go through.
  cloth->m_fGravityScale = 1e12f;
  Frames(cloth, 3);
  EXPECT_TRUE(cloth->IsAsleep());
  const std::vector<ZVec3> kept = cloth->GetPositions();
  ASSERT_EQ(kept.size(), good.size());
  // The kept positions match those from before the change, so the first bad step is already thrown
  // away as a whole.
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_TRUE(ZVec3::Equals(kept[i], good[i])) << i;
  RecordingMesh mesh(kNx * kNz, true);
  mesh.SetVertexCount(kNx * kNz);
  ZPrimAccessMesh* meshes[] = {&mesh};
  // A sleeping cloth still writes its mesh. The finite checks matter because one NaN here would
  // reach the drawn vertices.
  cloth->UpdateRenderMeshes(meshes, 1);
  ASSERT_EQ(mesh.positions.size(), 3 * good.size());
  for (float f : mesh.positions) ASSERT_TRUE(std::isfinite(f));
  for (float f : mesh.normals) ASSERT_TRUE(std::isfinite(f));

  // Bound with such a gravity, the row hangs at rest from the start.
  std::vector<std::uint8_t> own = WriteClothData(MakeClothSheet(kNx, kNz, kSpacing));
  ZCloth* heavy = MakeCloth(own, {Ref(pin)}, kClothClass, 1e12f);
  Frames(heavy, 2);
  EXPECT_TRUE(heavy->IsAsleep());
  // The rest sheet lies at y = 0. Staying within 1 unit of it shows that the settling done when
  // the row is bound was dropped too, not just the later steps.
  for (const ZVec3& p : heavy->GetPositions()) EXPECT_LT(std::fabs(p.y), 1.0f);
}

TEST_F(ClothTest, RefusedBlockLeavesTheClothStill) {
  std::vector<std::uint8_t> block = WriteClothData(MakeClothSheet(3, 3, kSpacing));
  // 40 bytes hold the 28-byte header but not what it describes. The cloth is made by hand because
  // MakeCloth expects its block to be accepted.
  block.resize(40);
  auto* cloth = static_cast<ZCloth*>(MakeGeomOf(kClothClass, "cloth"));
  ASSERT_NE(cloth, nullptr);
  cloth->PostLoad();
  EXPECT_FALSE(cloth->SetClothData(block.data(), std::uint32_t(block.size())));
  // The calls go on after the refusal on purpose: initialising and stepping a cloth without data
  // must do nothing, and it must report no row.
  cloth->InitCloth(true);
  Frames(cloth, 3);
  EXPECT_TRUE(cloth->GetPositions().empty());
  EXPECT_EQ(cloth->GetBoundRow(), ZCloth::kNoRow);
}

TEST(ClothNoiseTest, IsSmoothAndBounded) {
  // There is no fixture here, so the test brings its own system and seeds its random numbers to
  // make the run repeatable.
  ClothSystem sys;
  sys.SetRandomSeed(99, __FILE__, __LINE__);
  float previous = ClothNoise(ZVec3{0.0f, 0.0f, 0.0f});
  float lo = 1e9f, hi = -1e9f;
  for (int i = 1; i < 2000; ++i) {
    const float v = ClothNoise(ZVec3{i * 0.01f, i * 0.003f, -i * 0.007f});
    // Each sample lies only about 0.013 units from the one before, so a jump of 0.1 would mean a
    // break in the noise, for example at a cell border.
    EXPECT_LT(std::fabs(v - previous), 0.1f) << i;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    previous = v;
  }
  EXPECT_LE(hi, 1.5f);
  EXPECT_GE(lo, -1.5f);
  // A function that returned 0 throughout would pass the checks above; this one asks for real
  // variation.
  EXPECT_GT(hi - lo, 0.05f);
  // Lattice points have value 0.
  EXPECT_FLOAT_EQ(ClothNoise(ZVec3{3.0f, 5.0f, 7.0f}), 0.0f);
}

// A collision world that answers every box query with the geoms it was given, and keeps the
// query it was asked.
class ListWorld final : public ZCollisionBase {
 public:
  // The box is ignored, so the cloth gets the listed geoms wherever they are. At most capacity
  // references are written, and the return value is the number written and not the number known.
  int FindObjectsInBox(ZGEOMREF* out, int capacity, int selector, const ZMat3&, const ZVec3& centre,
                       const ZVec3& halfSize, std::uint32_t filter, bool searchRooms, bool searchDynamic,
                       bool exact) override {
    ++calls;
    asked = {capacity, selector, filter, searchRooms, searchDynamic, exact};
    askedCentre = centre;
    askedHalf = halfSize;
    int n = 0;
    for (ZGEOMREF ref : geoms)
      if (n < capacity) out[n++] = ref;
    return n;
  }
  struct Query {
    int capacity, selector;
    std::uint32_t filter;
    bool rooms, dynamic, exact;
  } asked{};
  ZVec3 askedCentre{}, askedHalf{};
  std::vector<ZGEOMREF> geoms;
  int calls = 0;
};

TEST_F(PinnedSheetTest, WorldCollisionPushesParticlesOutOfGeomsItFinds) {
  ListWorld world;
  // The collision world is global and this one is a local, so the previous world is put back
  // before the test ends.
  ZCollisionBase* previous = SetCollisionWorld(&world);
  ZCloth* cloth = Make();
  // The radius sets the size of the query: 40 gives a box with half size 40 on each axis, as
  // checked below.
  cloth->m_pBaseGeom->SetRadius(40.0f);
  // The geom's small box plays no part in the push. It gets the same capsule as a player standing
  // at its position, again from y = -65 to 60 with radius 30.
  TestGeom* post = MakeBox(ZVec3{20.0f, -100.0f, 20.0f}, ZVec3{5.0f, 5.0f, 5.0f}, "post");
  ZGROUP* group = MakeGroup("not a standard object", root);
  // The group comes first, so the cloth has to pass over a geom that is no standard object and
  // still reach the post.
  world.geoms = {Ref(group), Ref(post)};
  cloth->m_CollisionMode = ZCloth::kCollideWorld;
  Frames(cloth, 60);
  SetCollisionWorld(previous);
  EXPECT_GT(world.calls, 0);
  EXPECT_EQ(world.asked.capacity, 4);
  EXPECT_EQ(world.asked.selector, 0);
  EXPECT_EQ(world.asked.filter, 2u);
  EXPECT_FALSE(world.asked.rooms);
  EXPECT_TRUE(world.asked.dynamic);
  EXPECT_TRUE(world.asked.exact);
  EXPECT_TRUE(ZVec3::Equals(world.askedHalf, ZVec3{40.0f, 40.0f, 40.0f}));
  const std::vector<ZVec3> p = cloth->GetPositions();
  for (std::size_t i = kNx; i < p.size(); ++i) {
    const float dx = p[i].x - 20.0f, dz = p[i].z - 20.0f;
    if (p[i].y > -65.0f && p[i].y < 60.0f) { EXPECT_GE(std::sqrt(dx * dx + dz * dz), 30.0f - 1e-3f) << i; }
  }
}

TEST_F(PinnedSheetTest, OwnMotionDrivesTheWindInMotionMode) {
  struct Case {
    float move, wind;
  };
  // Up to 15 units a step the motion counts a fifteenth; beyond, as a unit vector; past 100 it
  // is a jump and counts nothing.
  for (const Case c : {Case{10.0f, 10.0f / 15.0f * 0.125f}, Case{20.0f, 0.125f}, Case{150.0f, 0.0f}}) {
    SCOPED_TRACE(c.move);
    std::vector<std::uint8_t> own = WriteClothData(MakeClothSheet(kNx, kNz, kSpacing));
    ZCloth* cloth = MakeCloth(own, {Ref(pin)});
    cloth->m_WindMode = ZCloth::kWindMotion;
    // The cloth first runs where it stands, so the step being measured has an earlier position to
    // compare with and the whole move falls into it.
    Frames(cloth, 3);
    cloth->m_pBaseGeom->SetPosition(ZVec3{c.move, 0.0f, 0.0f});
    // With 41 ticks there would be two steps, and the second, without motion, would write over the
    // wind being checked.
    Frame({cloth}, 21);  // one step
    EXPECT_NEAR(cloth->m_vWind.x, c.wind, 1e-5f);
    EXPECT_EQ(cloth->m_vWind.y, 0.0f);
  }
}

TEST_F(PinnedSheetTest, NoiseWindMovesTheSheet) {
  ZCloth* still = Make();
  std::vector<std::uint8_t> other = WriteClothData(MakeClothSheet(kNx, kNz, kSpacing));
  // This cloth has its own block from the start, so it needs no second SetClothData or InitCloth.
  ZCloth* windy = MakeCloth(other, {Ref(pin)});
  windy->m_WindMode = ZCloth::kWindNoise;
  windy->m_vWind = ZVec3{0.0f, 0.0f, 30.0f};
  for (int i = 0; i < 30; ++i) Frame({still, windy});
  const std::vector<ZVec3> a = still->GetPositions(), b = windy->GetPositions();
  float moved = 0.0f;
  for (std::size_t i = kNx; i < a.size(); ++i) moved = std::max(moved, ZVec3::Distance(a[i], b[i]));
  EXPECT_GT(moved, 5.0f);
}

TEST_F(ClothTest, MessagesChangeWindElasticityAndCurvature) {
  ZMessageNameRegistry messages;
  // The registry is attached before the names are registered, so the numbers used below are the
  // ones the scene knows.
  scene->SetMessageRegistry(&messages);
  std::vector<std::uint8_t> block = WriteClothData(MakeClothSheet(2, 2, kSpacing));
  // A plant is used because it takes the curvature message as well as the wind and elasticity ones
  // of a plain cloth.
  auto* plant = static_cast<ZPlant*>(MakeCloth(block, {}, kPlantClass));
  const std::uint32_t wind = scene->RegisterMessageName("ChangeWindSpeed");
  const std::uint32_t elasticity = scene->RegisterMessageName("ChangeElasticity");
  const std::uint32_t curvature = scene->RegisterMessageName("ChangeCurvature");
  {
    // The payload lives in its own scope around the call, since the message carries only a handle
    // to it.
    ZMessagePayload<ZVec3> payload(ZVec3{1.0f, 2.0f, 3.0f});
    EXPECT_EQ(plant->OnMessage(wind, payload.Handle()), 0);
  }
  EXPECT_TRUE(ZVec3::Equals(plant->m_vWind, ZVec3{1.0f, 2.0f, 3.0f}));
  struct Case {
    float elasticity, stiffness;
  };
  // The message goes through the same clamp and complement as InitCloth, so 1.5 gives stiffness 0
  // and -1 gives 1.
  for (const Case c : {Case{0.25f, 0.75f}, Case{1.5f, 0.0f}, Case{-1.0f, 1.0f}}) {
    ZMessagePayload<float> payload(c.elasticity);
    plant->OnMessage(elasticity, payload.Handle());
    EXPECT_FLOAT_EQ(plant->m_fStiffness, c.stiffness) << c.elasticity;
  }
  {
    ZMessagePayload<float> payload(7.0f);
    plant->OnMessage(curvature, payload.Handle());
  }
  EXPECT_FLOAT_EQ(plant->m_fMaxBend, 7.0f);
  // A data word that is no payload of the right type changes nothing.
  plant->OnMessage(wind, 12345);
  EXPECT_TRUE(ZVec3::Equals(plant->m_vWind, ZVec3{1.0f, 2.0f, 3.0f}));
  // The registry is a local and the scene outlives it, so it is detached here.
  scene->SetMessageRegistry(nullptr);
}

TEST_F(ClothTest, SavedGameKeepsWindStiffnessAnchorAndHideFlags) {
  // Two rows, so the saved and the loaded tie could each have one from the same block.
  std::vector<std::uint8_t> block = WriteClothData(MakeClothSheet(2, 2, kSpacing, 2));
  auto* tie = static_cast<ZTie*>(MakeCloth(block, {}, kTieClass));
  tie->m_vWind = ZVec3{4.0f, 5.0f, 6.0f};
  // This is set after InitCloth and is therefore a stiffness. It has to come back as 0.3; being
  // turned round again on load would make it 0.7.
  tie->m_fStiffness = 0.3f;
  tie->m_vLastAnchor = ZVec3{7.0f, 8.0f, 9.0f};
  tie->m_bAnchorSet = true;
  tie->SetFirstHideFlag(true);
  const std::vector<std::uint8_t> saved = SaveObjectState(*tie);
  auto* loaded = static_cast<ZTie*>(MakeCloth(block, {}, kTieClass));
  ASSERT_TRUE(LoadObjectState(*loaded, saved));
  EXPECT_TRUE(ZVec3::Equals(loaded->m_vWind, tie->m_vWind));
  EXPECT_FLOAT_EQ(loaded->m_fStiffness, 0.3f);
  EXPECT_TRUE(ZVec3::Equals(loaded->m_vLastAnchor, tie->m_vLastAnchor));
  EXPECT_TRUE(loaded->m_bAnchorSet);
  // Only the first hide flag was set, so one query answers true and the other false. That would
  // catch a load that mixed up the two flags.
  EXPECT_TRUE(loaded->RenderQuery58(0, 0));
  EXPECT_FALSE(loaded->RenderQuery59(0));
  EXPECT_TRUE(loaded->NeedsRenderFlag2());
}

}  // namespace
}  // namespace vq::test
