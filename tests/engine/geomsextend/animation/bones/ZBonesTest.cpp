#include "engine/geomsextend/animation/bones/ZBones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "engine/geomsextend/animation/skeleton/ZStandardSkeleton.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializable.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "engine/varev/ragdoll/ZRagdollPoolStandIn.h"

namespace vq {
namespace {

struct FakeObject : IBonesObject {
  const ZSkeletonPrim* skeleton = nullptr;
  std::vector<float> boneSet;  // empty: no render entry
  std::set<std::uint32_t> alive;
  int attached = 0, detached = 0, started = 0, stopped = 0, passive = 0, takenBack = 0, packed = 0;

  const ZSkeletonPrim* GetSkeleton() const override { return skeleton; }
  float* GetRenderBoneSet() override { return boneSet.empty() ? nullptr : boneSet.data(); }
  bool IsGeomAlive(std::uint32_t geom) const override { return alive.count(geom) != 0; }
  void OnGeomAttached(std::uint32_t, bool on) override { ++(on ? attached : detached); }
  void OnRagdollStarted() override { ++started; }
  void OnRagdollStopped() override { ++stopped; }
  void OnBonesPassive() override { ++passive; }
  void TakeBonesBack() override { ++takenBack; }
  void PackPose(const float*, int) override { ++packed; }
};

struct Standard {
  ZSkeletonPrim skeleton = MakeStandardSkeleton();
  FakeObject object;
  Standard() { object.skeleton = &skeleton; }
  // Records of the default pose as the renderer's bone set.
  void UseDefaultPoseAsBoneSet() {
    object.boneSet.assign(std::size_t(12 * skeleton.BoneCount()), 0.0f);
    ZBones::ComposeDefaultPose(skeleton, object.boneSet.data());
  }
};

TEST(ZBones, HiddenMaskUsesBoneModulo32) {
  ZBones bones(70);
  EXPECT_TRUE(bones.SetBoneHidden(3, true));
  EXPECT_FALSE(bones.SetBoneHidden(3, true));
  EXPECT_TRUE(bones.SetBoneHidden(3, false));
  EXPECT_FALSE(bones.IsBoneHidden(3));
  // The saved mask is 32 bits: bone 35 shares bone 3's bit.
  EXPECT_TRUE(bones.SetBoneHidden(35, true));
  EXPECT_TRUE(bones.IsBoneHidden(3));
  EXPECT_EQ(bones.GetHiddenMask(), 1u << 3);
  EXPECT_FALSE(bones.SetBoneHidden(3, true));
}

TEST(ZBones, BoneTransforms) {
  Standard s;
  ZBones bones(s.skeleton.BoneCount());
  const int head = s.skeleton.ChannelBone(5);
  ZMat3 m;
  ZVec3 p{9, 9, 9};
  // Past the bone count: false and untouched.
  EXPECT_FALSE(bones.GetBoneTransform(m, p, unsigned(s.skeleton.BoneCount()), s.object));
  EXPECT_EQ(p.y, 9.0f);
  // No bone set: the prim's default pose composed along the parents.
  ASSERT_TRUE(bones.GetBoneTransform(m, p, unsigned(head), s.object));
  EXPECT_FLOAT_EQ(p.y, 95.0f + 10.0f + 12.0f + 13.0f + 15.0f + 10.0f);
  // A given bone set wins, and the orientation matrix turns the rows.
  s.skeleton.orientations[std::size_t(head)] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
  std::vector<float> set(std::size_t(12 * s.skeleton.BoneCount()), 0.0f);
  ZBones::ComposeDefaultPose(s.skeleton, set.data());
  set[std::size_t(12 * head + 9)] = 42.0f;
  ASSERT_TRUE(bones.GetBoneTransform(m, p, unsigned(head), s.object, set.data()));
  EXPECT_EQ(p.x, 42.0f);
  ZMat3 expected;  // the record's rows (identity at rest) turned by the orientation
  ZMat3::SetIdentity(expected);
  ZMat3::RotateRowsByMat3(expected, s.skeleton.orientations[std::size_t(head)]);
  EXPECT_FLOAT_EQ(m.row0.x, expected.row0.x);
  EXPECT_FLOAT_EQ(m.row0.z, expected.row0.z);
  EXPECT_FLOAT_EQ(m.row2.x, expected.row2.x);
  EXPECT_FLOAT_EQ(m.row2.x, -1.0f);  // turned, not left at rest
  // A standard id the prim does not map: identity at the origin, false.
  p = {9, 9, 9};
  EXPECT_FALSE(bones.GetChannelBoneTransform(m, p, 57, s.object));
  EXPECT_EQ(p.x, 0.0f);
  EXPECT_EQ(m.row0.z, 1.0f);  // identity: forward is +z
  EXPECT_TRUE(bones.GetChannelBoneTransform(m, p, 5, s.object, set.data()));
  EXPECT_EQ(p.x, 42.0f);
}

TEST(ZBones, Attachments) {
  Standard s;
  ZBones bones(70);
  for (std::uint32_t g = 1; g <= 12; ++g) {
    EXPECT_TRUE(bones.AttachGeom(s.object, g, int(g), nullptr, nullptr)) << g;
    s.object.alive.insert(g);
  }
  EXPECT_FALSE(bones.AttachGeom(s.object, 13, 1, nullptr, nullptr));  // full
  bones.DetachGeom(s.object, 12, 12);
  EXPECT_FALSE(bones.AttachGeom(s.object, 5, 1, nullptr, nullptr));  // already attached
  EXPECT_EQ(bones.GetAttachedGeomBone(5), 5);
  EXPECT_EQ(bones.GetAttachedGeomBone(99), 0);
  bones.DetachGeom(s.object, 5, 4);  // wrong bone: stays
  EXPECT_EQ(bones.GetAttachedGeomBone(5), 5);
  bones.DetachGeom(s.object, 2, 2);  // the last entry fills the hole
  EXPECT_EQ(bones.GetAttachment(1).geom, 11u);
  EXPECT_EQ(s.object.attached, 12);
  EXPECT_EQ(s.object.detached, 2);
  // Dead geoms are dropped when collected.
  s.object.alive.erase(3);
  s.object.alive.erase(11);
  std::uint32_t out[ZBones::kMaxAttachments];
  const int n = bones.CollectAttachedGeoms(out, s.object);
  EXPECT_EQ(n, 8);
  EXPECT_EQ(std::set<std::uint32_t>(out, out + n), (std::set<std::uint32_t>{1, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(bones.GetAttachmentCount(), 8);
}

TEST(ZBones, AttachedGeomFollowsItsBoneWithTheOffset) {
  Standard s;
  s.UseDefaultPoseAsBoneSet();
  ZBones bones(s.skeleton.BoneCount());
  const int hand = s.skeleton.ChannelBone(17);
  // Turn the hand a quarter about the up axis so the offset visibly rotates.
  ZMat3 quarter;
  ZMat3::SetAxisAngle(quarter, 1.5707964f, ZVec3{0, 1, 0});
  std::memcpy(s.object.boneSet.data() + 12 * hand, &quarter, sizeof quarter);
  const ZVec3 offset{0, 0, 10};
  ASSERT_TRUE(bones.AttachGeom(s.object, 7, 17, nullptr, &offset));
  ZMat3 m;
  ZVec3 p;
  ASSERT_TRUE(bones.GetAttachedGeomTransform(m, p, 7, s.object));
  ZVec3 expect;
  ZMat3::RotateVec(expect, offset, quarter);
  const float* at = s.object.boneSet.data() + 12 * hand + 9;
  EXPECT_NEAR(p.x, at[0] + expect.x, 1e-4f);
  EXPECT_NEAR(p.z, at[2] + expect.z, 1e-4f);
  EXPECT_FALSE(bones.GetAttachedGeomTransform(m, p, 8, s.object));
}

TEST(ZBones, ContainsPointWithItsMargin) {
  Standard s;
  s.UseDefaultPoseAsBoneSet();
  ZBones bones(s.skeleton.BoneCount());
  bones.UpdateBounds(s.object.boneSet.data(), s.skeleton);
  // The chest box: centre half-way to the chest from the spine, half size 18 x 10 x 11.
  const int chest = s.skeleton.ChannelBone(3);
  const float* at = s.object.boneSet.data() + 12 * chest + 9;
  const ZBoneDefinition& d = s.skeleton.definitions[std::size_t(chest)];
  const ZVec3 centre{at[0] + d.boxOffset.x, at[1] + d.boxOffset.y, at[2] + d.boxOffset.z};
  struct Case {
    float forward;
    bool inside;
  };
  for (const Case& c : {Case{0.0f, true}, Case{4.0f, true}, Case{6.0f, false}}) {
    const ZVec3 point{centre.x, centre.y, centre.z + d.boxSize.z + c.forward};
    EXPECT_EQ(bones.ContainsPoint(point, s.object.boneSet.data(), s.skeleton), c.inside) << c.forward;
  }
  // The bounds hold every bone box: far outside them is outside at once.
  EXPECT_FALSE(bones.ContainsPoint({0, 1000, 0}, s.object.boneSet.data(), s.skeleton));
  EXPECT_GT(bones.GetBoundsHalfSize().y, 80.0f);
}

TEST(ZBones, GlobalScaleScalesRowsFromBoneOne) {
  Standard s;
  s.skeleton.constraints.clear();
  for (float scale : {1.0f, 2.0f}) {
    s.UseDefaultPoseAsBoneSet();
    const std::vector<float> before = s.object.boneSet;
    ZBones bones(s.skeleton.BoneCount());
    bones.SetGlobalScale(scale);
    bones.FinishPose(s.object.boneSet.data(), s.skeleton);
    for (int bone = 0; bone < s.skeleton.BoneCount(); ++bone)
      for (int f = 0; f < 12; ++f) {
        const float factor = (bone >= 1 && f < 9) ? scale : 1.0f;
        EXPECT_EQ(s.object.boneSet[std::size_t(12 * bone + f)], before[std::size_t(12 * bone + f)] * factor)
            << "scale " << scale << " bone " << bone << " float " << f;
      }
  }
}

// A constrained bone at the origin with its source at +z: each selector pair puts the
// direction to the source into its row (after the final exchange of rows 0 and 1), keeps the
// rows orthonormal and the position.
TEST(ZBones, ConstraintRows) {
  struct Case {
    std::uint8_t first, second;
    int row;      // row that ends up along the direction to the source
    float sign;   // +1 along, -1 against
  };
  const Case cases[] = {{0, 6, 1, 1.0f}, {0, 3, 1, 1.0f}, {3, 6, 0, 1.0f},
                        {3, 0, 0, 1.0f}, {6, 3, 2, 1.0f}, {6, 0, 2, 1.0f}};
  for (bool parallelReference : {false, true}) {
    for (const Case& c : cases) {
      std::vector<float> records(36, 0.0f);
      for (int bone = 0; bone < 3; ++bone) {
        ZMat3 id;
        ZMat3::SetIdentity(id);
        std::memcpy(records.data() + 12 * bone, &id, sizeof id);
      }
      records[12 * 1 + 11] = 10.0f;  // source bone 1 at (0, 0, 10)
      records[12 * 2 + 9] = 5.0f;     // aim bone 2 at (5, 0, 0)
      records[0 + 9] = 0.0f;
      ZBoneConstraint k;
      k.bone = 0;
      k.sourceCount = 1;
      k.sources[0] = 1;
      k.weights[0] = 2.0f;
      k.firstRow = c.first;
      k.secondRow = c.second;
      k.aimBone = 2;
      // The reference along the direction itself takes the fallback axis.
      if (parallelReference) records[12 * 2 + 9] = 0.0f, records[12 * 2 + 11] = 3.0f;
      ZBones::ApplyConstraint(records.data(), k);
      ZMat3 m;
      std::memcpy(&m, records.data(), sizeof m);
      const ZVec3* rows[3] = {&m.row0, &m.row1, &m.row2};
      const std::string what = std::to_string(c.first) + "/" + std::to_string(c.second) +
                               (parallelReference ? " parallel" : "");
      EXPECT_NEAR(rows[c.row]->z, c.sign, 1e-5f) << what;
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(ZVec3::Length(*rows[i]), 1.0f, 1e-5f) << what;
        for (int j = i + 1; j < 3; ++j) EXPECT_NEAR(ZVec3::Dot(*rows[i], *rows[j]), 0.0f, 1e-5f) << what;
      }
      EXPECT_EQ(records[9], 0.0f);
      EXPECT_EQ(records[11], 0.0f);
    }
  }
}

TEST(ZBones, PerpendicularAxisFallsBackOnTheSmallestComponent) {
  const ZVec3 x{0.0f, 0.0f, 1.0f};
  const ZVec3 v = ZBones::PerpendicularAxis({0.0f, 1.0f, 0.0f}, x);
  EXPECT_NEAR(v.y, 1.0f, 1e-6f);
  // v along x: the axis of x's smallest component (x, value 0, first of the ties) stands in.
  const ZVec3 w = ZBones::PerpendicularAxis({0.0f, 0.0f, 2.0f}, x);
  EXPECT_NEAR(w.x, 1.0f, 1e-6f);
  // By value, not magnitude: (-1, 0.5, 0.2) has its smallest component in x.
  const ZVec3 y = ZBones::PerpendicularAxis({-2.0f, 1.0f, 0.4f}, {-1.0f, 0.5f, 0.2f});
  EXPECT_NEAR(ZVec3::Dot(y, ZVec3{-1.0f, 0.5f, 0.2f}), 0.0f, 1e-5f);
  EXPECT_NEAR(ZVec3::Length(y), 1.0f, 1e-5f);
}

TEST(ZBones, RagdollLifecycle) {
  Standard s;
  s.UseDefaultPoseAsBoneSet();
  ZBones bones(s.skeleton.BoneCount());
  EXPECT_FALSE(bones.SetRagdoll(s.object, true, 1, false));  // no physics pool: none to be had
  ZRagdollPoolStandIn pool(2);
  IRagdollPool* previous = SetRagdollPool(&pool);
  EXPECT_EQ(bones.CountFreeRagdolls(12), 2);
  EXPECT_EQ(bones.CountFreeRagdolls(1), 1);
  ASSERT_TRUE(bones.SetRagdoll(s.object, true, 4, false));
  auto* ragdoll = static_cast<ZRagdollStandIn*>(bones.GetRagdoll());
  EXPECT_EQ(ragdoll->m_iMode, 4);
  EXPECT_FLOAT_EQ(ragdoll->m_fStiffness, 0.01f);
  EXPECT_EQ(s.object.started, 1);
  EXPECT_FALSE(bones.NeedsAnimation());
  EXPECT_EQ(bones.CountFreeRagdolls(12), 1);
  // One step per frame number; the stand-in settles on its third step.
  ZMat3 m;
  ZVec3 p;
  EXPECT_TRUE(bones.UpdateRagdoll(s.object, 1, 1024, m, p));
  EXPECT_FALSE(bones.UpdateRagdoll(s.object, 1, 1040, m, p));
  EXPECT_TRUE(bones.UpdateRagdoll(s.object, 2, 1050, m, p));
  EXPECT_EQ(ragdoll->m_nSteps, 2);
  EXPECT_FALSE(bones.UpdateRagdoll(s.object, 3, 1060, m, p));  // settled: the pose is held
  EXPECT_TRUE(bones.IsPassive());
  EXPECT_EQ(bones.GetRagdoll(), nullptr);
  EXPECT_EQ(s.object.packed, 1);
  EXPECT_EQ(s.object.passive, 1);
  EXPECT_EQ(bones.CountFreeRagdolls(12), 2);
  EXPECT_FALSE(bones.NeedsAnimation());
  // Switching off a passive skeleton tells the object and hands the bones back.
  EXPECT_TRUE(bones.SetRagdoll(s.object, false, 0, false));
  EXPECT_EQ(s.object.stopped, 1);
  EXPECT_EQ(s.object.takenBack, 1);
  EXPECT_TRUE(bones.NeedsAnimation());
  // A dragged body gets the stiffer setting.
  ASSERT_TRUE(bones.SetRagdoll(s.object, true, 0, true));
  EXPECT_TRUE(bones.GetRagdoll()->IsDragged());
  EXPECT_FLOAT_EQ(static_cast<ZRagdollStandIn*>(bones.GetRagdoll())->m_fStiffness, 0.15f);
  bones.ReleaseRagdoll();
  SetRagdollPool(previous);
}

// Wraps a skeleton as a saved object.
struct BonesState : ZSerializable {
  BonesState(ZBones& b, IBonesObject& o) : bones(b), object(o) {}
  void Serialize(ISerializerStream* stream) override { ok = bones.Serialize(*stream, stream->IsWriting(), object); }
  ZBones& bones;
  IBonesObject& object;
  bool ok = false;
};

TEST(ZBones, SaveAndLoadRestoreAttachmentsAndTheRagdollKind) {
  Standard s;
  s.UseDefaultPoseAsBoneSet();
  ZRagdollPoolStandIn pool(2);
  IRagdollPool* previous = SetRagdollPool(&pool);
  std::vector<std::uint8_t> bytes;
  {
    ZBones bones(s.skeleton.BoneCount());
    bones.m_bIsPlayer = true;
    bones.SetBoneHidden(4, true);
    bones.SetGlobalScale(1.5f);
    ZMat3 turn;
    ZMat3::SetAxisAngle(turn, 0.5f, ZVec3{0, 1, 0});
    const ZVec3 offset{1, 2, 3};
    ASSERT_TRUE(bones.AttachGeom(s.object, 21, 17, &turn, &offset));
    ASSERT_TRUE(bones.AttachGeom(s.object, 22, 23, nullptr, nullptr));
    ASSERT_TRUE(bones.SetRagdoll(s.object, true, 0, true));
    BonesState saved(bones, s.object);
    bytes = test::SaveObjectState(saved);
    ASSERT_TRUE(saved.ok);
  }
  ZBones loaded(1);
  BonesState state(loaded, s.object);
  ASSERT_TRUE(test::LoadObjectState(state, bytes));
  ASSERT_TRUE(state.ok);
  EXPECT_EQ(loaded.GetBoneCount(), s.skeleton.BoneCount());
  EXPECT_TRUE(loaded.m_bIsPlayer);
  EXPECT_EQ(loaded.GetHiddenMask(), 1u << 4);
  EXPECT_EQ(loaded.GetGlobalScale(), 1.5f);
  ASSERT_EQ(loaded.GetAttachmentCount(), 2);
  EXPECT_EQ(loaded.GetAttachment(0).geom, 21u);
  EXPECT_EQ(loaded.GetAttachment(0).bone, 17);
  EXPECT_EQ(loaded.GetAttachment(0).offsetPosition.z, 3.0f);
  ZMat3 turn;
  ZMat3::SetAxisAngle(turn, 0.5f, ZVec3{0, 1, 0});
  EXPECT_EQ(loaded.GetAttachment(0).offsetRotation.row0.x, turn.row0.x);
  EXPECT_EQ(loaded.GetAttachedGeomBone(22), 23);
  ASSERT_TRUE(loaded.IsRagdollActive());
  EXPECT_TRUE(loaded.GetRagdoll()->IsDragged());
  loaded.ReleaseRagdoll();
  SetRagdollPool(previous);
}

}  // namespace
}  // namespace vq
