#include "engine/geomsextend/animation/bones/ZBones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "engine/geomsextend/animation/skeleton/ZStandardSkeleton.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializable.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/engine/geomsextend/animation/bones/LinkageTestEvent.h"
#include "tests/support/VqTestSupport.h"
#include "tests/support/VqRecordingRagdoll.h"

namespace vq {
namespace {

struct FakeObject : IBonesObject {
  const ZSkeletonPrim* skeleton = nullptr;
  std::vector<float> boneSet;  // empty: no render entry
  std::set<std::uint32_t> alive;
  int attached = 0, detached = 0, started = 0, stopped = 0, passive = 0, takenBack = 0, packed = 0;
  int restored = 0;
  bool controllerSetUp = true;
  ZVec3 worldPosition{0, 0, 0};
  // Attached geoms the object gives a world transform for (at their position, unturned), and
  // the boxes of geoms.
  std::map<std::uint32_t, ZVec3> attachedAt;
  std::map<std::uint32_t, ZVec3> boxes;  // half sizes, centred

  const ZSkeletonPrim* GetSkeleton() const override { return skeleton; }
  float* GetRenderBoneSet() override { return boneSet.empty() ? nullptr : boneSet.data(); }
  bool IsGeomAlive(std::uint32_t geom) const override { return alive.count(geom) != 0; }
  void OnGeomAttached(std::uint32_t, bool on) override { ++(on ? attached : detached); }
  void OnRagdollStarted() override { ++started; }
  void OnRagdollStopped() override { ++stopped; }
  void OnBonesPassive() override { ++passive; }
  void TakeBonesBack() override { ++takenBack; }
  void PackPose(const float*, int) override { ++packed; }
  void GetWorldTransform(ZMat3& m, ZVec3& p) const override {
    ZMat3::SetIdentity(m);
    p = worldPosition;
  }
  bool IsControllerSetUp() const override { return controllerSetUp; }
  bool GetAttachedGeomTransform(std::uint32_t geom, ZMat3& m, ZVec3& p) override {
    if (!attachedAt.count(geom)) return false;
    ZMat3::SetIdentity(m);
    p = attachedAt[geom];
    return true;
  }
  bool GetGeomBox(std::uint32_t geom, ZVec3& centre, ZVec3& half) const override {
    if (!boxes.count(geom)) return false;
    centre = {0, 0, 0};
    half = boxes.at(geom);
    return true;
  }
  void RestorePreviousPose(float*, int) override { ++restored; }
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
  // The default pose's positions with every bone's rows left unturned (the identity).
  void UseUnturnedPoseAsBoneSet() {
    UseDefaultPoseAsBoneSet();
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    for (int bone = 0; bone < skeleton.BoneCount(); ++bone)
      std::memcpy(object.boneSet.data() + 12 * bone, &identity, sizeof identity);
  }
};

TEST(ZBones, HiddenMaskHoldsTheFirst32Bones) {
  ZBones bones(70);
  EXPECT_TRUE(bones.SetBoneHidden(3, true));
  EXPECT_FALSE(bones.SetBoneHidden(3, true));
  EXPECT_TRUE(bones.SetBoneHidden(3, false));
  EXPECT_FALSE(bones.IsBoneHidden(3));
  EXPECT_TRUE(bones.SetBoneHidden(31, true));
  EXPECT_TRUE(bones.IsBoneHidden(31));
  // The saved mask is 32 bits: bones from 32 on cannot be hidden, and hiding one leaves the
  // bone that shares its bit modulo 32 shown.
  for (unsigned late : {32u, 35u, 69u, 1000u}) {
    EXPECT_FALSE(bones.SetBoneHidden(late, true)) << late;
    EXPECT_FALSE(bones.IsBoneHidden(late)) << late;
  }
  EXPECT_FALSE(bones.IsBoneHidden(3));
  EXPECT_EQ(bones.GetHiddenMask(), 1u << 31);
  EXPECT_FALSE(bones.SetBoneHidden(35, false));
  EXPECT_TRUE(bones.IsBoneHidden(31));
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
  EXPECT_FLOAT_EQ(p.y, 84.0f + 10.0f + 10.0f + 10.0f + 14.0f + 10.0f);
  // A given bone set wins, and the orientation matrix turns the rows.
  s.skeleton.orientations[std::size_t(head)] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
  std::vector<float> set(std::size_t(12 * s.skeleton.BoneCount()), 0.0f);
  ZBones::ComposeDefaultPose(s.skeleton, set.data());
  set[std::size_t(12 * head + 9)] = 42.0f;
  ASSERT_TRUE(bones.GetBoneTransform(m, p, unsigned(head), s.object, set.data()));
  EXPECT_EQ(p.x, 42.0f);
  ZMat3 rest, expected;  // the record's rows turned by the orientation
  std::memcpy(&rest, set.data() + 12 * head, sizeof rest);
  expected = rest;
  ZMat3::RotateRowsByMat3(expected, s.skeleton.orientations[std::size_t(head)]);
  EXPECT_FLOAT_EQ(m.row0.x, expected.row0.x);
  EXPECT_FLOAT_EQ(m.row0.z, expected.row0.z);
  EXPECT_FLOAT_EQ(m.row2.x, expected.row2.x);
  float moved = 0.0f;  // turned, not left at rest
  for (const auto& [a, r] : {std::pair{m.row0, rest.row0}, std::pair{m.row1, rest.row1}, std::pair{m.row2, rest.row2}})
    moved += std::fabs(a.x - r.x) + std::fabs(a.y - r.y) + std::fabs(a.z - r.z);
  EXPECT_GT(moved, 0.5f);
  // A channel without a bone (the ponytail has no standard id) or beyond the channels:
  // identity at the origin, false. The head is channel 7.
  for (const int channel : {8, 57}) {
    p = {9, 9, 9};
    EXPECT_FALSE(bones.GetChannelBoneTransform(m, p, channel, s.object));
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(m.row0.z, 1.0f);  // identity: forward is +z
  }
  EXPECT_TRUE(bones.GetChannelBoneTransform(m, p, 7, s.object, set.data()));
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
  ASSERT_TRUE(bones.AttachGeom(s.object, 7, 20, nullptr, &offset));  // the left hand's channel
  ZMat3 m;
  ZVec3 p;
  ASSERT_TRUE(bones.GetAttachedGeomTransform(m, p, 7, s.object));
  ZVec3 expect;  // the bone's rows turned by its orientation matrix carry the offset
  ZMat3 turned = quarter;
  ZMat3::RotateRowsByMat3(turned, s.skeleton.orientations[std::size_t(hand)]);
  ZMat3::RotateVec(expect, offset, turned);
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
    const ZVec3 point{centre.x, centre.y, centre.z - d.boxSize.z - c.forward};  // in front: -z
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
  test::RecordingRagdollPool pool(2);
  IRagdollPool* previous = SetRagdollPool(&pool);
  EXPECT_EQ(bones.CountFreeRagdolls(12), 2);
  EXPECT_EQ(bones.CountFreeRagdolls(1), 1);
  ASSERT_TRUE(bones.SetRagdoll(s.object, true, 4, false));
  auto* ragdoll = static_cast<test::RecordingRagdoll*>(bones.GetRagdoll());
  EXPECT_EQ(ragdoll->m_iMode, 4);
  EXPECT_FLOAT_EQ(ragdoll->m_fStiffness, 0.01f);
  EXPECT_EQ(s.object.started, 1);
  EXPECT_FALSE(bones.NeedsAnimation());
  EXPECT_EQ(bones.CountFreeRagdolls(12), 1);
  // One step per frame number; the recording ragdoll settles on its third step. The root
  // outputs are the ragdoll's.
  ZMat3 m;
  ZVec3 p;
  ragdoll->m_RootOffset = {0.0f, 0.0f, 7.0f};
  EXPECT_TRUE(bones.UpdateRagdoll(s.object, 1, 1024, m, p));
  EXPECT_EQ(p.z, 7.0f);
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
  auto* dragged = static_cast<test::RecordingRagdoll*>(bones.GetRagdoll());
  EXPECT_FLOAT_EQ(dragged->m_fStiffness, 0.15f);
  // The pool taking the ragdoll back for another body: the pose stays in the bones, passive.
  ASSERT_EQ(dragged->m_pUser, &bones);
  const int packed = s.object.packed;
  dragged->m_pUser->StopRagdoll(*dragged);
  EXPECT_EQ(bones.GetRagdoll(), nullptr);
  EXPECT_TRUE(bones.IsPassive());
  EXPECT_EQ(s.object.packed, packed + 1);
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
  test::RecordingRagdollPool pool(2);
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
    ASSERT_TRUE(bones.SetRagdoll(s.object, true, 7, true));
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
  // The ragdoll read its own state after it was made.
  EXPECT_EQ(static_cast<test::RecordingRagdoll*>(loaded.GetRagdoll())->m_iMode, 7);
  EXPECT_FLOAT_EQ(static_cast<test::RecordingRagdoll*>(loaded.GetRagdoll())->m_fStiffness, 0.15f);
  loaded.ReleaseRagdoll();
  SetRagdollPool(previous);
}

// An offset saved elsewhere in the object: its quaternion and position under their keys.
TEST(ZBones, OffsetRoundTrip) {
  struct Offset : ZSerializable {
    ZQuat q{0.1f, 0.2f, 0.3f, 0.9f};
    ZVec3 p{4, 5, 6};
    bool ok = false;
    void Serialize(ISerializerStream* stream) override { ok = ZBones::SerializeOffset(*stream, q, p); }
  } saved, loaded;
  loaded.q = {0, 0, 0, 1};
  loaded.p = {0, 0, 0};
  const std::vector<std::uint8_t> bytes = test::SaveObjectState(saved);
  ASSERT_TRUE(test::LoadObjectState(loaded, bytes));
  EXPECT_TRUE(loaded.ok);
  EXPECT_EQ(loaded.q.z, 0.3f);
  EXPECT_EQ(loaded.q.w, 0.9f);
  EXPECT_EQ(loaded.p.y, 5.0f);
}

TEST(ZBones, BoneMatricesComeFromTheBoneSetElseTheDefaultPose) {
  Standard s;
  ZBones bones(s.skeleton.BoneCount());
  // The reader composes the default pose once, as ComposeDefaultPose does.
  ZSkeletonPrim read;
  std::string error;
  const std::vector<std::uint8_t> block = WriteSkeletonBlock(s.skeleton);
  ASSERT_TRUE(ReadSkeletonBlock(block.data(), block.size(), read, error)) << error;
  std::vector<float> composed(std::size_t(12 * s.skeleton.BoneCount()), -1.0f);
  ZBones::ComposeDefaultPose(s.skeleton, composed.data());
  ASSERT_NE(read.DefaultRecords(), nullptr);
  EXPECT_EQ(0, std::memcmp(read.DefaultRecords(), composed.data(), composed.size() * sizeof(float)));

  EXPECT_EQ(ZBones::GetBoneMatrices(&bones, s.object), s.skeleton.DefaultRecords());
  s.UseDefaultPoseAsBoneSet();
  EXPECT_EQ(ZBones::GetBoneMatrices(&bones, s.object), s.object.boneSet.data());
  {
    test::ScopedAssertThrow asserts;
    s.object.controllerSetUp = false;
    EXPECT_THROW(ZBones::GetBoneMatrices(&bones, s.object), test::AssertionFailure);
  }
  FakeObject none;
  EXPECT_EQ(ZBones::GetBoneMatrices(nullptr, none), nullptr);
}

// With every bone's rows the identity a bone's box is its position plus the box offset, with
// the box size as half size.
TEST(ZBones, BoneBoxesInWorldSpace) {
  Standard s;
  s.skeleton.definitions[0].boxSize = {500, 500, 500};  // bone 0 is the object: left out of the union
  s.UseUnturnedPoseAsBoneSet();
  s.object.worldPosition = {100, 0, -50};
  ZBones bones(s.skeleton.BoneCount());
  const int chest = s.skeleton.ChannelBone(3);
  const float* at = s.object.boneSet.data() + 12 * chest + 9;
  const ZBoneDefinition& d = s.skeleton.definitions[std::size_t(chest)];
  ZVec3 c, h;
  ASSERT_TRUE(bones.GetBoneBox(c, h, s.object, unsigned(chest)));
  EXPECT_NEAR(c.x, 100 + at[0] + d.boxOffset.x, 1e-4f);
  EXPECT_NEAR(c.y, at[1] + d.boxOffset.y, 1e-4f);
  EXPECT_NEAR(c.z, -50 + at[2] + d.boxOffset.z, 1e-4f);
  EXPECT_NEAR(h.x, d.boxSize.x, 1e-4f);
  EXPECT_NEAR(h.z, d.boxSize.z, 1e-4f);
  EXPECT_FALSE(bones.GetBoneBox(c, h, s.object, unsigned(s.skeleton.BoneCount())));

  float top = -1e30f, bottom = 1e30f;
  for (int bone = 1; bone < s.skeleton.BoneCount(); ++bone) {
    const ZBoneDefinition& b = s.skeleton.definitions[std::size_t(bone)];
    const float y = s.object.boneSet[std::size_t(12 * bone + 10)] + b.boxOffset.y;
    top = std::max(top, y + b.boxSize.y);
    bottom = std::min(bottom, y - b.boxSize.y);
  }
  ASSERT_TRUE(bones.GetBonesBox(c, h, s.object));
  EXPECT_NEAR(c.y + h.y, top, 1e-3f);
  EXPECT_NEAR(c.y - h.y, bottom, 1e-3f);
  EXPECT_LT(h.x, 500.0f);
  FakeObject none;
  EXPECT_FALSE(bones.GetBonesBox(c, h, none));
}

TEST(ZBones, ScreenExtentProjectsTheBodyAndItsAttachments) {
  Standard s;
  s.UseUnturnedPoseAsBoneSet();
  ZBones bones(s.skeleton.BoneCount());
  ZMat3 view;
  ZMat3::SetIdentity(view);  // looking along +z
  const ZVec3 eye{0, 100, -400};
  // The oracle: the corners of the listed bones' boxes (unturned) seen from the eye.
  float expect[4] = {1e38f, -1e38f, 1e38f, -1e38f};
  for (int channel : ZBones::kScreenExtentIds) {
    const int bone = s.skeleton.BoneOfChannel(channel);
    const ZBoneDefinition& d = s.skeleton.definitions[std::size_t(bone)];
    const float* at = s.object.boneSet.data() + 12 * bone + 9;
    for (int corner = 0; corner < 8; ++corner) {
      const float x = at[0] + d.boxOffset.x + ((corner & 1) ? d.boxSize.x : -d.boxSize.x) - eye.x;
      const float y = at[1] + d.boxOffset.y + ((corner & 2) ? d.boxSize.y : -d.boxSize.y) - eye.y;
      const float z = at[2] + d.boxOffset.z + ((corner & 4) ? d.boxSize.z : -d.boxSize.z) - eye.z;
      expect[0] = std::min(expect[0], x / z);
      expect[1] = std::max(expect[1], x / z);
      expect[2] = std::min(expect[2], y / z);
      expect[3] = std::max(expect[3], y / z);
    }
  }
  float rect[4];
  ASSERT_TRUE(bones.GetScreenExtent(s.object, rect, view, eye));
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(rect[i], (i % 2 == 0) ? std::min(expect[i], 0.0f) : std::max(expect[i], 0.0f), 1e-5f) << i;

  // A live attached geom the object places far to the right widens the extent; a dead one
  // does not count.
  s.object.alive = {5};
  ASSERT_TRUE(bones.AttachGeom(s.object, 5, 25, nullptr, nullptr));
  ASSERT_TRUE(bones.AttachGeom(s.object, 6, 25, nullptr, nullptr));
  s.object.attachedAt = {{5, ZVec3{300, 100, 0}}, {6, ZVec3{-900, 100, 0}}};
  s.object.boxes = {{5, ZVec3{10, 10, 10}}, {6, ZVec3{10, 10, 10}}};
  ASSERT_TRUE(bones.GetScreenExtent(s.object, rect, view, eye));
  EXPECT_NEAR(rect[1], 310.0f / 390.0f, 1e-5f);
  EXPECT_NEAR(rect[0], std::min(expect[0], 0.0f), 1e-5f);

  // Turned away, nothing lies in front: the rectangle shrinks to the point 0.
  ZMat3 away;
  ZMat3::SetAxisAngle(away, 3.14159265f, ZVec3{0, 1, 0});
  ASSERT_TRUE(bones.GetScreenExtent(s.object, rect, away, eye));
  for (float v : rect) EXPECT_EQ(v, 0.0f);
  FakeObject none;
  EXPECT_FALSE(bones.GetScreenExtent(none, rect, view, eye));

  // A skeleton from a package that maps none of the listed bones still answers: only the
  // attached geom is boxed.
  for (int channel : ZBones::kScreenExtentIds) s.skeleton.channelTable[std::size_t(StandardIdOfChannel(channel))] = 255;
  ASSERT_TRUE(bones.GetScreenExtent(s.object, rect, view, eye));
  EXPECT_NEAR(rect[1], 310.0f / 390.0f, 1e-5f);
  EXPECT_NEAR(rect[0], 0.0f, 1e-6f);
}

// Without a render entry a held item on bone 25 aims from chest height at the aim point.
TEST(ZBones, AimOverrideFramesTheHeldItem) {
  Standard s;
  ZBones bones(s.skeleton.BoneCount());
  ASSERT_TRUE(bones.AttachGeom(s.object, 9, 25, nullptr, nullptr));
  ASSERT_TRUE(bones.AttachGeom(s.object, 10, 17, nullptr, nullptr));
  ZMat3 m;
  ZVec3 rest, held, p;
  ASSERT_TRUE(bones.GetAttachedGeomTransform(m, rest, 9, s.object));
  ASSERT_TRUE(bones.GetAttachedGeomTransform(m, held, 10, s.object));
  bones.SetAimOverride(1.0f, {0, 160, 100});
  ASSERT_TRUE(bones.GetAttachedGeomTransform(m, p, 9, s.object));
  EXPECT_NEAR(p.x, 0.0f, 1e-5f);
  EXPECT_NEAR(p.y, 160.0f, 1e-5f);
  EXPECT_NEAR(p.z, 20.0f, 1e-5f);
  EXPECT_NEAR(m.row0.z, 1.0f, 1e-5f);   // forward: towards the aim point
  EXPECT_NEAR(m.row1.y, -1.0f, 1e-5f);  // up: (0, -1, 0)
  // Another bone keeps its pose; with a render entry the bone rules again.
  ASSERT_TRUE(bones.GetAttachedGeomTransform(m, p, 10, s.object));
  EXPECT_EQ(p.y, held.y);
  s.UseDefaultPoseAsBoneSet();
  ASSERT_TRUE(bones.GetAttachedGeomTransform(m, p, 9, s.object));
  EXPECT_NEAR(p.y, rest.y, 1e-4f);
  EXPECT_NEAR(p.x, rest.x, 1e-4f);
}

struct FakeLinkage : IPhysicsLinkage {
  bool active = true, finishes = false;
  int steps = 0, updates = 0;
  bool IsEntryActive() const override { return active; }
  bool Step(float) override {
    ++steps;
    return finishes;
  }
  void UpdateBones(float*, int) override { ++updates; }
};

TEST(ZBones, LinkageDrivesTheBonesInsteadOfAnimation) {
  Standard s;
  s.UseDefaultPoseAsBoneSet();
  ZBones bones(s.skeleton.BoneCount());
  FakeLinkage linkage;
  bones.SetLinkage(&linkage);
  EXPECT_FALSE(bones.NeedsAnimation());
  bones.FinishPose(s.object.boneSet.data(), s.skeleton, &s.object);
  EXPECT_EQ(s.object.restored, 1);  // from the controller's previous pose ...
  EXPECT_EQ(linkage.updates, 1);     // ... then moved by the linkage
  linkage.active = false;
  bones.FinishPose(s.object.boneSet.data(), s.skeleton, &s.object);
  EXPECT_EQ(linkage.updates, 1);
  // A finished linkage leaves the pose held.
  ZMat3 m;
  ZVec3 p;
  EXPECT_TRUE(bones.UpdateRagdoll(s.object, 1, 100, m, p));
  EXPECT_FALSE(bones.IsPassive());
  linkage.finishes = true;
  EXPECT_TRUE(bones.UpdateRagdoll(s.object, 2, 200, m, p));
  EXPECT_TRUE(bones.IsPassive());
  EXPECT_EQ(s.object.packed, 1);
  EXPECT_EQ(s.object.passive, 1);
  bones.SetLinkage(nullptr);
}

TEST(ZBones, RagdollForwards) {
  Standard s;  // no render entry: the ragdoll starts from the prim's default pose
  ZBones bones(s.skeleton.BoneCount());
  ZVec3 p{7, 7, 7};
  EXPECT_FALSE(bones.PinRagdollParticle(0, p));
  EXPECT_EQ(bones.UnpinRagdollParticle(0), nullptr);
  EXPECT_FALSE(bones.GetRagdollParticlePosition(p, 0));
  EXPECT_FALSE(bones.GetRagdollParticleVelocity(p, 0));
  EXPECT_FALSE(bones.RagdollHit(ZVec3{0, 0, 0}, {1, 0, 0}, 2.0f));
  EXPECT_EQ(bones.GetRagdollState(), 0);
  EXPECT_EQ(bones.IsRagdollSettled(), 0);
  bones.SetRagdollJoint(0, 1, 2, 0.5f);
  EXPECT_FALSE(ZBones::IsDragRagdollMoving());  // no physics at all

  test::RecordingRagdollPool pool(1);
  IRagdollPool* previous = SetRagdollPool(&pool);
  EXPECT_TRUE(ZBones::IsDragRagdollMoving());
  ASSERT_TRUE(bones.SetRagdoll(s.object, true, 0, false));
  auto* ragdoll = static_cast<test::RecordingRagdoll*>(bones.GetRagdoll());
  ragdoll->m_nStepsToSettle = 100;
  const int head = s.skeleton.ChannelBone(5);
  ASSERT_TRUE(bones.GetRagdollParticlePosition(p, head));
  EXPECT_EQ(p.y, s.skeleton.defaultRecords[std::size_t(12 * head + 10)]);
  EXPECT_EQ(bones.GetRagdollState(), 1);

  EXPECT_TRUE(bones.RagdollHit(ZVec3{4, 5, 6}, {1, 0, 0}, 3.0f));
  EXPECT_EQ(ragdoll->m_nHits, 1);
  EXPECT_EQ(ragdoll->m_LastHitPoint.y, 5.0f);
  EXPECT_EQ(ragdoll->m_LastPush.x, 3.0f);

  // A pin whose particle stays more than 50 units off is dropped on the 20th check; one
  // within reach stays.
  ZVec3 far, near;
  ASSERT_TRUE(bones.GetRagdollParticlePosition(far, 2));
  far.y += 51.0f;
  near = p;
  near.y += 49.0f;
  ASSERT_TRUE(bones.PinRagdollParticle(head, near));
  ASSERT_TRUE(bones.PinRagdollParticle(2, far));
  EXPECT_FALSE(bones.PinRagdollParticle(s.skeleton.BoneCount(), far));
  EXPECT_EQ(ragdoll->m_nActivePins, 2);
  for (int i = 0; i < 19; ++i) ragdoll->Step(0.01f);
  EXPECT_EQ(ragdoll->m_nActivePins, 2);
  ragdoll->Step(0.01f);
  EXPECT_EQ(ragdoll->m_nActivePins, 1);
  // Unpinning an active pin lowers the count and gives its target; a dropped pin gives its
  // target without touching the count; then the particle has none.
  const ZVec3* target = bones.UnpinRagdollParticle(head);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->y, near.y);
  EXPECT_EQ(ragdoll->m_nActivePins, 0);
  target = bones.UnpinRagdollParticle(2);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->y, far.y);
  EXPECT_EQ(ragdoll->m_nActivePins, 0);
  EXPECT_EQ(bones.UnpinRagdollParticle(2), nullptr);

  bones.SetRagdollJoint(3, 1, 2, 0.5f);
  EXPECT_EQ(ragdoll->m_Joints[3].value, 0.5f);
  bones.SetRagdollJoint(test::RecordingRagdoll::kJoints, 1, 2, 9.0f);
  bones.SetRagdollJoint(-1, 1, 2, 9.0f);
  for (const auto& joint : ragdoll->m_Joints) EXPECT_NE(joint.value, 9.0f);

  std::vector<float> records(std::size_t(12 * s.skeleton.BoneCount()), 0.0f);
  bones.ApplyRagdollToBones(records.data(), s.skeleton.BoneCount());
  EXPECT_EQ(records[std::size_t(12 * head + 10)], p.y);
  ragdoll->m_nBones = 5;
  bones.SetBoneCountFromPrim(s.skeleton);
  EXPECT_EQ(ragdoll->m_nBones, s.skeleton.BoneCount());

  ragdoll->m_nStepsToSettle = ragdoll->m_nSteps;
  EXPECT_EQ(bones.IsRagdollSettled(), 1);
  EXPECT_EQ(bones.GetRagdollState(), 2);
  for (int i = 0; i < 3; ++i) pool.Dragged().Step(0.01f);
  EXPECT_FALSE(ZBones::IsDragRagdollMoving());
  bones.ReleaseRagdoll();

  // A passive pose is held for at most 256 bones: a larger skeleton gets no ragdoll, also not
  // from a saved state.
  ZBones large(ZBones::kMaxPassiveBones + 1);
  EXPECT_FALSE(large.SetRagdoll(s.object, true, 0, false));
  EXPECT_FALSE(large.CreateRagdoll(s.object, false));
  EXPECT_EQ(large.GetRagdoll(), nullptr);
  SetRagdollPool(previous);
}

using test::LinkageEvent;
VQ_ROUTINE_CLASS(LinkageEvent, ZGEOM, TestPhysicsLinkage, 7, 0x20);

class BonesSceneTest : public test::SceneTest {
 protected:
  LinkageEvent* AddLinkage(ZGEOM* owner) {
    auto* event = static_cast<LinkageEvent*>(FindRoutClass(GetRoutClassRegistry(), "ZGEOM_TestPhysicsLinkage")->Create());
    EXPECT_TRUE(owner->AttachEvent(event));
    return event;
  }
  // The object of a skeleton whose attachments live in this scene.
  struct SceneObject : FakeObject {
    bool IsGeomAlive(std::uint32_t geom) const override { return GetGeomFromRef(geom) != nullptr; }
  };
};

TEST_F(BonesSceneTest, DrawnAttachmentsLeaveOutHiddenGeomsAndOpenGroups) {
  ZGROUP* root = MakeRoot();
  test::TestGeom* sword = MakeChild("sword", root);
  test::TestGeom* cloak = MakeChild("cloak", root);
  cloak->m_pBaseGeom->SetHidden(true);
  ZGROUP* stash = MakeGroup("stash", root);
  test::TestGeom* coin = MakeChild("coin", stash);
  stash->m_pBaseGeom->SetHidden(true);
  ZGROUP* gear = MakeGroup("gear", root);
  test::TestGeom* belt = MakeChild("belt", gear);
  test::TestGeom* pouch = MakeChild("pouch", gear);
  pouch->m_pBaseGeom->SetHidden(true);
  ZGROUP* inner = MakeGroup("inner", gear);
  test::TestGeom* key = MakeChild("key", inner);
  test::TestGeom* gone = MakeChild("gone", root);

  SceneObject object;
  ZBones bones(70);
  for (ZGEOM* g : std::initializer_list<ZGEOM*>{sword, cloak, coin, gear, gone})
    ASSERT_TRUE(bones.AttachGeom(object, Ref(g), 25, nullptr, nullptr));
  ZGEOM::DeleteGeom(gone);
  std::uint32_t out[ZBones::kMaxAttachments];
  const int n = bones.CollectDrawnAttachments(out, object);
  EXPECT_EQ(std::set<std::uint32_t>(out, out + n), (std::set<std::uint32_t>{Ref(sword), Ref(belt), Ref(key)}));
  EXPECT_EQ(n, 3);
  EXPECT_EQ(bones.GetAttachmentCount(), 4);  // the dead entry went
}

TEST_F(BonesSceneTest, LinkedGeomsFollowTheSkeleton) {
  ZGROUP* root = MakeRoot();
  std::vector<ZGEOM*> linked;
  std::vector<LinkageEvent*> events;
  for (const char* name : {"a", "b", "c", "d", "e"}) {
    linked.push_back(MakeChild(name, root));
    events.push_back(AddLinkage(linked.back()));
  }
  test::TestGeom* plain = MakeChild("plain", root);
  MakeEvent(plain);  // an event, but no physics linkage

  ZBones bones(70);
  EXPECT_FALSE(bones.AddLinkedGeom(Ref(plain)));
  EXPECT_TRUE(bones.AddLinkedGeom(Ref(linked[0])));
  EXPECT_FALSE(bones.AddLinkedGeom(Ref(linked[0])));
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(bones.AddLinkedGeom(Ref(linked[std::size_t(i)]))) << i;
  EXPECT_FALSE(bones.AddLinkedGeom(Ref(linked[4])));  // four at most
  EXPECT_EQ(bones.GetLinkedGeomCount(), 4);

  bones.UpdateLinkedGeoms({1, 2, 3});
  for (int i = 0; i < 4; ++i) EXPECT_EQ(events[std::size_t(i)]->moves, 1) << i;
  EXPECT_EQ(events[0]->last.z, 3.0f);
  EXPECT_EQ(events[4]->moves, 0);

  bones.RemoveLinkedGeom(Ref(linked[1]));
  EXPECT_EQ(bones.GetLinkedGeomCount(), 3);
  ZGEOM::DeleteGeom(linked[2]);
  bones.UpdateLinkedGeoms({4, 5, 6});  // the deleted geom is skipped
  EXPECT_EQ(events[0]->moves, 2);
  EXPECT_EQ(events[1]->moves, 1);
  EXPECT_EQ(events[3]->moves, 2);
  EXPECT_EQ(events[3]->last.x, 4.0f);
  EXPECT_TRUE(bones.AddLinkedGeom(Ref(linked[4])));
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

// The standard skeleton's rest records with the chest turned by `chestTurn` from the spine.
std::vector<float> FpsRestRecords(const ZSkeletonPrim& standard, const ZQuat& chestTurn) {
  ZSkeletonPrim turned = standard;
  turned.defaultPose[std::size_t(standard.ChannelBone(3))].rotation = chestTurn;
  std::vector<float> records(std::size_t(12 * standard.BoneCount()));
  turned.ComposeDefaultPose(records.data());
  return records;
}
ZVec3 FpsAt(const std::vector<float>& r, int bone) { return {r[12 * bone + 9], r[12 * bone + 10], r[12 * bone + 11]}; }
ZMat3 FpsRows(const std::vector<float>& r, int bone) {
  ZMat3 m;
  std::memcpy(&m, &r[std::size_t(12 * bone)], sizeof m);
  return m;
}
void FpsExpectNear(const ZVec3& a, const ZVec3& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}
// The chest's turn relative to its parent, as the angle of that turn.
float FpsChestAngle(const std::vector<float>& r, const ZSkeletonPrim& s) {
  ZMat3 chest = FpsRows(r, s.ChannelBone(3));
  ZMat3::InvRotateRowsByMat3(chest, FpsRows(r, s.ChannelBone(2)));
  ZQuat q;
  ZMat3::ToQuat(q, chest);
  return 2.0f * std::acos(std::min(1.0f, std::fabs(q.w)));
}

// Mode 0 straightens the chest onto the spine, puts the first spine bone between pelvis and
// chest and carries the chest and all it holds up to the spine point of the channel pose;
// mode 1 puts the chest's turn and the spine back and carries the upper body to the
// root-override point. Only the player in first-person camera is corrected.
TEST(ZBones, FirstPersonSpineStraightensThePlayersChest) {
  const ZSkeletonPrim s = MakeStandardSkeleton();
  const int pelvis = s.ChannelBone(0), spine1 = s.ChannelBone(1), spine2 = s.ChannelBone(2), chest = s.ChannelBone(3),
            head = s.ChannelBone(5), thigh = s.ChannelBone(6), hand = s.ChannelBone(17);
  const float angle = 0.8f;  // well away from the spine's line
  const ZQuat turn{std::sin(0.5f * angle), 0.0f, 0.0f, std::cos(0.5f * angle)};
  const std::vector<float> before = FpsRestRecords(s, turn);
  const ZVec3 chestChannels{30.0f, 4.0f, -6.0f}, overrideAt{5.0f, 100.0f, 7.0f};

  struct Case {
    bool player, firstPerson;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    ZBones bones(s.BoneCount());
    bones.m_bIsPlayer = c.player;
    std::vector<float> r = before;
    bones.ResetFirstPersonSpine(r.data(), s, c.firstPerson, chestChannels, overrideAt);
    EXPECT_EQ(ZBones::GetFirstPersonSpineMode(), -1);
    EXPECT_EQ(r, before) << "only the player in first person is corrected";
    bones.SetFirstPersonSpine(1, r.data(), s);
    EXPECT_EQ(r, before) << "a request while off does nothing";
  }

  ZBones bones(s.BoneCount());
  bones.m_bIsPlayer = true;
  std::vector<float> r = before;
  ASSERT_NEAR(FpsChestAngle(r, s), angle, 1e-3f);
  bones.ResetFirstPersonSpine(r.data(), s, true, chestChannels, overrideAt);
  EXPECT_EQ(ZBones::GetFirstPersonSpineMode(), 0);
  EXPECT_NEAR(FpsChestAngle(r, s), 0.0f, 2e-3f);
  // The pelvis turns the channels' first axis up, its second to +x and its third to -z.
  const ZVec3 p = FpsAt(before, pelvis), spinePoint{p.x + 4.0f, p.y + 30.0f, p.z + 6.0f};
  FpsExpectNear(FpsAt(r, spine2), spinePoint, "the second spine bone at the spine point");
  FpsExpectNear(FpsAt(r, chest), spinePoint, "the chest carried to the spine point");
  const ZVec3 c0 = FpsAt(before, chest);
  FpsExpectNear(FpsAt(r, spine1), {0.8f * p.x + 0.2f * c0.x, 0.8f * p.y + 0.2f * c0.y, 0.8f * p.z + 0.2f * c0.z},
                "the first spine bone between pelvis and chest");
  // Neck and head sit straight over the chest now: 24 units along the spine's (up) axis.
  FpsExpectNear(FpsAt(r, head), {spinePoint.x, spinePoint.y + 24.0f, spinePoint.z}, "the head over the chest");
  FpsExpectNear(FpsAt(r, thigh), FpsAt(before, thigh), "the legs stay");
  FpsExpectNear(FpsAt(r, pelvis), p, "the pelvis stays");
  const std::vector<float> straightened = r;
  bones.SetFirstPersonSpine(0, r.data(), s);
  EXPECT_EQ(r, straightened) << "a request for the current mode does nothing";

  bones.SetFirstPersonSpine(1, r.data(), s);
  EXPECT_EQ(ZBones::GetFirstPersonSpineMode(), 1);
  EXPECT_NEAR(FpsChestAngle(r, s), angle, 2e-3f);
  FpsExpectNear(FpsAt(r, spine1), FpsAt(before, spine1), "the first spine bone put back");
  FpsExpectNear(FpsAt(r, chest), overrideAt, "the chest at the root-override point");
  ZVec3 handFromChest = FpsAt(before, hand), now = FpsAt(r, hand);
  ZVec3::SubFrom(handFromChest, c0);
  ZVec3::SubFrom(now, overrideAt);
  FpsExpectNear(now, handFromChest, "the arms follow the chest with its turn");

  // A chest nearly in line keeps part of its turn: |w| = 0.995 keeps half of it.
  const float small = 2.0f * std::acos(0.995f);
  std::vector<float> nearly = FpsRestRecords(s, {0.0f, std::sin(0.5f * small), 0.0f, 0.995f});
  bones.ResetFirstPersonSpine(nearly.data(), s, true, chestChannels, overrideAt);
  EXPECT_NEAR(FpsChestAngle(nearly, s), 0.5f * small, 2e-3f);
}

// Placing a held item asks for the second mode first, so that, for the player in first person,
// the item hangs from the hands' own pose; for anyone else the spine is left as it is.
TEST(ZBones, AHeldItemOfThePlayerInFirstPersonHangsFromTheSecondMode) {
  const ZVec3 chestChannels{30.0f, 4.0f, -6.0f}, overrideAt{5.0f, 100.0f, 7.0f};
  for (const bool player : {false, true}) {
    SCOPED_TRACE(player ? "player" : "not the player");
    Standard st;
    st.UseDefaultPoseAsBoneSet();
    ZBones bones(st.skeleton.BoneCount());
    bones.m_bIsPlayer = player;
    ASSERT_TRUE(bones.AttachGeom(st.object, 7, 20, nullptr, nullptr));  // the left hand's channel
    bones.ResetFirstPersonSpine(st.object.boneSet.data(), st.skeleton, true, chestChannels, overrideAt);
    ASSERT_EQ(ZBones::GetFirstPersonSpineMode(), player ? 0 : -1);
    ZMat3 m;
    ZVec3 p;
    ASSERT_TRUE(bones.GetAttachedGeomTransform(m, p, 7, st.object));
    EXPECT_EQ(ZBones::GetFirstPersonSpineMode(), player ? 1 : -1);
    const int chest = st.skeleton.ChannelBone(3);
    if (player) {
      FpsExpectNear(FpsAt(st.object.boneSet, chest), overrideAt, "the chest at the root-override point");
    }
    const int hand = st.skeleton.BoneOfChannel(20);
    ASSERT_GE(hand, 0);
    FpsExpectNear(p, FpsAt(st.object.boneSet, hand), "the item at the hand as the records now have it");
  }
}

}  // namespace
}  // namespace vq
