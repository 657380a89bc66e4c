#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>
#include <cstring>
#include <cstdint>

#include "engine/drawing/_wintel/renderd3d/ZMaterialDrawContext.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderCommandList.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderDrawD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderEntryD3D.h"
#include "engine/drawing/entry/ZRenderEntryBones.h"
#include "engine/drawing/entry/ZRenderItem.h"
#include "engine/drawing/draw/ZRenderDraw.h"
#include "engine/drawing/entry/ZRenderEntryDeformer.h"
#include "engine/drawing/entry/ZRenderEntryFactory.h"
#include "engine/enginedata/resources/ZStaticShadowBlock.h"
#include "engine/enginedata/resources/ZStaticShadowWriter.h"
#include "engine/geomsextend/animation/bones/ZBones.h"
#include "engine/geomsextend/animation/controller/ZChannelPose.h"
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/animation/linked/ZLinkBase.h"
#include "engine/geomsextend/ik/ZIKLNKOBJ.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemContainer.h"
#include "engine/geomsextend/animation/tracks/AnimTrackEncoder.h"
#include "engine/geomsextend/animation/tracks/ZAnimBlockCache.h"
#include "tests/engine/drawing/entry/EntryTestSupport.h"
#include "tests/engine/drawing/lighting/StaticShadowTestBlock.h"
#include "tests/engine/geomsextend/animation/bones/LinkageTestEvent.h"
#include "tests/engine/geomsextend/animation/linked/LinkedTestScene.h"
#include "tests/support/VqCrouchAnimation.h"

namespace vq {
namespace {

class SkeletonUpdateTest : public test::LinkedTest {
 protected:
  SkeletonUpdateTest() {
    ZAnimResourceDesc d;
    d.animations.push_back(test::CrouchAnimation());
    LoadAnimations(d);
  }
  // The pelvis's world height as the entry holds it.
  static float PelvisHeight(ZLNKOBJ& object) {
    const float* records = object.GetRenderEntry()->GetBoneRecords();
    const int pelvis = object.GetSkeleton()->ChannelBone(0);
    ZMat3 rotation;
    ZVec3 position;
    object.GetWorldTransformOf(rotation, position);
    ZVec3 world;
    ZMat3::RotateVec(world, ZVec3{records[12 * pelvis + 9], records[12 * pelvis + 10], records[12 * pelvis + 11]},
                     rotation);
    return world.y + position.y;
  }
};

// Each drawn frame poses every skinned linked object; before its first one an entry shows the
// skeleton's default pose.
TEST_F(SkeletonUpdateTest, DrawnFramesPoseThePlayingObjects) {
  ZLNKOBJ* body = MakeCharacter();
  ASSERT_NE(body->GetRenderEntry(), nullptr);
  EXPECT_EQ(renderer->LiveEntries(), 1);
  EXPECT_FLOAT_EQ(PelvisHeight(*body), 84.0f);  // the standard skeleton's rest pelvis

  ASSERT_NE(body->PlayAnimationDefault(Anim(0), 0x4), nullptr);
  EXPECT_EQ(renderer->UpdateBones(0.04f, 41, 1), 1);
  const float legs = body->GetController()->m_fLegLength;
  EXPECT_NEAR(PelvisHeight(*body), 0.5f * legs, 0.01f * legs);
  // Bone 0 is left at the origin: the records are in object space.
  EXPECT_EQ(body->GetRenderEntry()->GetBoneRecords()[9], 0.0f);
}

// A drawn frame samples the playing animation through the database's block cache and starts
// by sweeping it: a block nobody sampled during a whole frame is let go.
TEST_F(SkeletonUpdateTest, DrawnFramesSweepTheBlockCache) {
  InstallBlockCache(db.get(), 4);
  ZAnimBlockCache* cache = db->GetBlockCache();
  ZLNKOBJ* body = MakeCharacter();
  ASSERT_NE(body->PlayAnimationDefault(Anim(0), 0x4), nullptr);
  cache->Sweep();  // what the character's set-up sampled
  ASSERT_EQ(renderer->UpdateBones(0.04f, 41, 1), 1);
  EXPECT_EQ(cache->GetUsed(), 1);
  ASSERT_EQ(renderer->UpdateBones(0.04f, 82, 2), 1);
  EXPECT_EQ(cache->GetHits(), 1);
  const float legs = body->GetController()->m_fLegLength;
  EXPECT_NEAR(PelvisHeight(*body), 0.5f * legs, 0.01f * legs);
  body->StopAnimations(false);
  renderer->UpdateBones(0.04f, 123, 3);  // the block was sampled in frame 2: kept
  EXPECT_EQ(cache->GetUsed(), 1);
  renderer->UpdateBones(0.04f, 164, 4);
  EXPECT_EQ(cache->GetUsed(), 0);
}

// Entries leave the draw object's skinned set when their objects go, and outlive a draw object
// that goes first.
TEST_F(SkeletonUpdateTest, EntriesComeAndGoWithTheirObjects) {
  ZLNKOBJ* body = MakeCharacter();
  ASSERT_NE(body->GetRenderEntry(), nullptr);
  body->DestroyRenderEntry();
  EXPECT_EQ(renderer->LiveEntries(), 0);
  EXPECT_EQ(renderer->UpdateBones(0.04f, 41, 1), 0);
  ASSERT_TRUE(body->CreateRenderEntry());
  EXPECT_EQ(renderer->LiveEntries(), 1);
  renderer.reset();
  body->DestroyRenderEntry();  // nothing left to unlist it from
}

// A point of the default pose, taken through the skinning matrix of its bone, lands where the
// bone's pose puts it: pose * inverse(default pose), for rigid transforms of every kind.
TEST(SkinningMatrices, TakeTheDefaultPoseToThePose) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> angle(-3.1f, 3.1f), offset(-100.0f, 100.0f);
  auto randomRecord = [&](float* r) {
    ZMat3 m;
    ZVec3 axis{offset(random), offset(random), offset(random)};
    ZVec3::Normalize(axis);
    ZMat3::SetAxisAngle(m, angle(random), axis);
    std::memcpy(r, &m, sizeof m);
    r[9] = offset(random), r[10] = offset(random), r[11] = offset(random);
  };
  constexpr int kBones = 16;
  std::vector<float> pose(kBones * 12), rest(kBones * 12), out(kBones * 12);
  for (int b = 0; b < kBones; ++b) {
    randomRecord(&pose[std::size_t(b) * 12]);
    randomRecord(&rest[std::size_t(b) * 12]);
  }
  // Bone 0 rests where it is posed: its matrix is the identity.
  std::copy(pose.begin(), pose.begin() + 12, rest.begin());
  ZRenderEntryBones::ComputeSkinningMatrices(pose.data(), rest.data(), kBones, out.data());
  for (int b = 0; b < kBones; ++b) {
    SCOPED_TRACE(b);
    const float* p = &pose[std::size_t(b) * 12];
    const float* d = &rest[std::size_t(b) * 12];
    const float* m = &out[std::size_t(b) * 12];
    ZMat3 pr, dr;
    std::memcpy(&pr, p, sizeof pr);
    std::memcpy(&dr, d, sizeof dr);
    for (const ZVec3 x : {ZVec3{0, 0, 0}, ZVec3{10, -20, 30}, ZVec3{d[9], d[10], d[11]}}) {
      // x in the bone's frame at rest, then out of the bone's frame as posed.
      ZVec3 local{x.x - d[9], x.y - d[10], x.z - d[11]};
      ZMat3::InvRotateVec(local, local, dr);
      ZVec3 want;
      ZMat3::RotateVec(want, local, pr);
      ZVec3::AddTo(want, ZVec3{p[9], p[10], p[11]});
      const float got[3] = {m[0] * x.x + m[1] * x.y + m[2] * x.z + m[3], m[4] * x.x + m[5] * x.y + m[6] * x.z + m[7],
                            m[8] * x.x + m[9] * x.y + m[10] * x.z + m[11]};
      EXPECT_NEAR(got[0], want.x, 1e-3f);
      EXPECT_NEAR(got[1], want.y, 1e-3f);
      EXPECT_NEAR(got[2], want.z, 1e-3f);
    }
    // Exactly what the ZMat3 steps give: transpose, rows rotated by the rest, rest position in.
    ZMat3 s;
    ZMat3::Transpose(s, pr);
    ZMat3::RotateRowsByMat3(s, dr);
    ZVec3 v;
    ZMat3::InvRotateVec(v, ZVec3{d[9], d[10], d[11]}, s);
    const float exact[12] = {s.row2.x, s.row2.y, s.row2.z, p[9] - v.x, s.row1.x, s.row1.y,
                             s.row1.z, p[10] - v.y, s.row0.x, s.row0.y, s.row0.z, p[11] - v.z};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(m[i], exact[i]) << i;
    if (b == 0) {
      for (int i = 0; i < 12; ++i) EXPECT_NEAR(m[i], (i == 0 || i == 5 || i == 10) ? 1.0f : 0.0f, 1e-5f) << i;
    }
  }
}

// A drawn frame fills the skinning matrices from the frame's pose: the crouching pelvis's
// matrix takes the pelvis's rest position to where it crouches.
TEST_F(SkeletonUpdateTest, DrawnFramesFillTheSkinningMatrices) {
  ZLNKOBJ* body = MakeCharacter();
  auto* entry = static_cast<ZRenderEntryBones*>(body->GetRenderEntry());
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(body->PlayAnimationDefault(Anim(0), 0x4), nullptr);
  ASSERT_EQ(renderer->UpdateBones(0.04f, 41, 1), 1);
  const int pelvis = body->GetSkeleton()->ChannelBone(0);
  const float* rest = entry->GetDefaultPose() + 12 * pelvis;
  const float* posed = entry->GetPoseMatrices() + 12 * pelvis;
  const float* m = entry->GetBoneMatrices() + 12 * pelvis;
  const float x = rest[9], y = rest[10], z = rest[11];
  EXPECT_NEAR(m[0] * x + m[1] * y + m[2] * z + m[3], posed[9], 1e-3f);
  EXPECT_NEAR(m[4] * x + m[5] * y + m[6] * z + m[7], posed[10], 1e-3f);
  EXPECT_NEAR(m[8] * x + m[9] * y + m[10] * z + m[11], posed[11], 1e-3f);
  EXPECT_LT(posed[10], rest[10] - 10.0f) << "the pelvis crouched";
  // A draw call hands the shader the skinning matrices, not the pose.
  ZEntryDrawCall call;
  ZLodRequest request;
  entry->FillDrawCall(call, request);
  EXPECT_EQ(call.m_pBoneMatrices, entry->GetBoneMatrices());
  EXPECT_EQ(call.m_pBoneSource, entry->GetBoneMatrixSource());
}

// The skeleton update gathers each character's lights into its entry's bone-matrix source
// through the light gatherer it was given (a device's draw object, which holds the light
// entries), and through its own draw object without one.
TEST_F(SkeletonUpdateTest, DrawnFramesGatherEachCharactersLightsThroughTheLightGatherer) {
  class Gatherer final : public ZRenderDraw {
   public:
    IView* CreateViewObject(ZRender*, int, int) override { return nullptr; }
    void GatherEntryLights(ZRenderEntry* entry, void* argument) override {
      asked.push_back(entry);
      static_cast<float*>(argument)[4] = 0.5f;  // the first light's red
    }
    std::vector<ZRenderEntry*> asked;
  } gatherer;
  ZLNKOBJ* body = MakeCharacter();
  auto* entry = static_cast<ZRenderEntryBones*>(body->GetRenderEntry());
  ASSERT_NE(entry, nullptr);
  renderer->UpdateBones(0.04f, 41, 1);
  EXPECT_EQ(entry->GetBoneMatrixSource()[4], 0.0f) << "a headless draw object gathers nothing";
  renderer->Draw().SetLightGatherer(&gatherer);
  renderer->UpdateBones(0.04f, 82, 2);
  renderer->Draw().SetLightGatherer(nullptr);
  EXPECT_EQ(gatherer.asked, std::vector<ZRenderEntry*>{entry});
  EXPECT_EQ(entry->GetBoneMatrixSource()[4], 0.5f);
}

// Characters are drawn through their entries in the draw table: each draw of a frame's command
// list carries its own character's transform and skinning matrices as the bone palette (two
// characters in two poses draw with two palettes), and a character removed from the scene
// leaves the table while the other still draws posed.
TEST_F(SkeletonUpdateTest, EachCharacterDrawsWithItsOwnBonePalette) {
  RegisterRenderEntriesD3D();
  ZLNKOBJ* crouching = MakeCharacter(5, "Crouching");
  ZLNKOBJ* standing = MakeCharacter(5, "Standing");
  standing->GetBaseGeom()->m_vPosition = ZVec3{100, 0, 0};
  ASSERT_NE(crouching->PlayAnimationDefault(Anim(0), 0x4), nullptr);
  renderer->UpdateBones(0.04f, 41, 1);
  auto* crouchingBones = static_cast<ZRenderEntryBones*>(crouching->GetRenderEntry());
  auto* standingBones = static_cast<ZRenderEntryBones*>(standing->GetRenderEntry());
  ASSERT_NE(crouchingBones, nullptr);
  ASSERT_NE(standingBones, nullptr);
  const int n = crouchingBones->GetBoneCount();
  ASSERT_EQ(standingBones->GetBoneCount(), n);
  ASSERT_NE(std::memcmp(crouchingBones->GetBoneMatrices(), standingBones->GetBoneMatrices(), 12 * n * sizeof(float)),
            0)
      << "two poses";

  test::TestEntryTable table;
  ZRenderEntry* entries[2] = {table.GetOrCreateEntry(crouching->GetBaseGeom(), nullptr),
                              table.GetOrCreateEntry(standing->GetBaseGeom(), nullptr)};
  ZRenderEntryBones* bones[2] = {crouchingBones, standingBones};
  ZRenderItem* items[3] = {};
  ZRenderObjectInstance* draws[3] = {};
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(entries[i], nullptr);
    ASSERT_TRUE(entries[i]->GetFlags() & entryflag::kHasBones);
    ZMat3 rotation;
    ZVec3 position;
    entries[i]->GetBaseGeom()->GetWorldTransform(rotation, position);
    entries[i]->SetTransform(rotation, position);
    ZRenderItem* item = table.CreateRenderObjectInstance(skeletonPrim, entries[i], entries[i]->GetBaseGeom(), true);
    ASSERT_NE(item, nullptr);
    items[i] = item;
    draws[i] = item->m_pInstance;
  }
  // An object without an entry of its own draws unposed.
  ZRenderItem* plain = table.CreateRenderObjectInstance(skeletonPrim, nullptr, nullptr, true);
  ASSERT_NE(plain, nullptr);
  items[2] = plain;
  draws[2] = plain->m_pInstance;

  ZRenderCommandList list;
  ASSERT_TRUE(list.Reset());
  ASSERT_TRUE(list.BeginDrawList(1));
  std::uint32_t capacity = 0;
  ZRenderObjectInstance** recorded = list.ReserveDrawItems(capacity);
  ASSERT_GE(capacity, 3u);
  for (int i = 0; i < 3; ++i) recorded[i] = draws[i];
  ASSERT_TRUE(list.CommitDrawItems(3));

  ZMaterialDrawContext context;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ZRenderDrawD3D::PrepareObjectFromEntry(*recorded[i], context);
    EXPECT_EQ(context.m_pBonePalette, bones[i]->GetBoneMatrices());
    EXPECT_EQ(context.m_lBonePaletteFloats, std::uint32_t(12 * n));
    EXPECT_EQ(context.m_pBoneLights, bones[i]->GetBoneMatrixSource()) << "the lights gathered for it";
    EXPECT_EQ(context.m_ObjectTransform.pos.x, i == 0 ? 0.0f : 100.0f) << "the character's own place";
  }
  ZRenderDrawD3D::PrepareObjectFromEntry(*recorded[2], context);
  EXPECT_EQ(context.m_pBonePalette, nullptr);
  EXPECT_EQ(context.m_pBoneLights, nullptr);
  EXPECT_EQ(context.m_ObjectTransform.pos.x, 0.0f);

  // The standing character goes: the draw object is told, and its entry is gone after the
  // frame, which collects only the other.
  table.ReleaseRenderObjectInstance(items[1]);
  table.RemoveEntryOfGeom(standing->GetBaseGeom());
  EXPECT_FALSE(standing->GetBaseGeom()->GetFlags() & entryrecord::kHasRenderEntry);
  ZGEOM::DeleteGeom(standing);
  entries[0]->SetFlagBits(entryflag::kCollected);
  table.PurgeUncollectedEntries();
  EXPECT_EQ(table.GetEntryCount(), 1u);
  EXPECT_EQ(table.GetEntryOfRecord(crouching->GetBaseGeom()), entries[0]);
  ZRenderDrawD3D::PrepareObjectFromEntry(*draws[0], context);
  EXPECT_EQ(context.m_pBonePalette, crouchingBones->GetBoneMatrices());
  table.ReleaseRenderObjectInstance(items[0]);
  table.ReleaseRenderObjectInstance(items[2]);
}

// Attached geoms are placed on their bones every drawn frame, animated or not: an attachment
// on a channel the skeleton maps to no bone hangs on bone 0, one whose geom is gone leaves the
// list and the attachment moved into its slot is placed in the same pass.
TEST_F(SkeletonUpdateTest, AttachmentsFollowTheirBonesAndStaleOnesGo) {
  ZLNKOBJ* body = MakeCharacter();
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  body->GetBaseGeom()->GetParent()->GetGeom()->SetMatrixAndPosition(identity, ZVec3{100.0f, 0.0f, 0.0f});
  test::TestGeom* gone = MakeChild("Gone", root);
  test::TestGeom* head = MakeChild("Hat", root);
  test::TestGeom* nowhere = MakeChild("Nowhere", root);
  const ZVec3 lift{0.0f, 5.0f, 0.0f};
  ASSERT_TRUE(body->AttachGeomToBone(Ref(gone), 7, nullptr, nullptr));
  ASSERT_TRUE(body->AttachGeomToBone(Ref(nowhere), 60, nullptr, nullptr));
  ASSERT_TRUE(body->AttachGeomToBone(Ref(head), 7, &lift, nullptr));  // the head's channel
  ASSERT_EQ(body->GetSkeleton()->BoneOfChannel(60), -1);
  ZGEOM::DeleteGeom(gone);
  renderer->UpdateBones(0.04f, 41, 1);  // nothing plays: the pose stays the rest pose
  EXPECT_EQ(body->GetBones()->GetAttachmentCount(), 2);
  ASSERT_EQ(head->hookCount, 1);
  ZMat3 boneRotation;
  ZVec3 bone;
  ASSERT_TRUE(body->GetChannelBoneTransform(7, boneRotation, bone));
  ZVec3 lifted;
  ZMat3::RotateVec(lifted, lift, boneRotation);
  EXPECT_NEAR(head->hookPosition.x, bone.x + lifted.x + 100.0f, 1e-3f);
  EXPECT_NEAR(head->hookPosition.y, bone.y + lifted.y, 1e-3f);
  EXPECT_NEAR(head->hookPosition.z, bone.z + lifted.z, 1e-3f);
  EXPECT_EQ(head->hookKey, 7);
  ASSERT_EQ(nowhere->hookCount, 1);
  EXPECT_NEAR(nowhere->hookPosition.x, 100.0f, 1e-3f) << "bone 0 sits at the object's origin";
  EXPECT_NEAR(nowhere->hookPosition.y, 0.0f, 1e-3f);
  renderer->UpdateBones(0.04f, 82, 2);
  EXPECT_EQ(head->hookCount, 2);
}

// Each drawn frame samples the static shadows where a character stands before its lights are
// gathered: its ambient byte follows the shadow, the light regions it stands in become its
// links, and links that faded out are dropped the frame after.
const ZStaticShadowBlock* s_pCharacterShadows = nullptr;
const ZStaticShadowBlock* CharacterShadows(const ZBaseGeom*) { return s_pCharacterShadows; }

TEST_F(SkeletonUpdateTest, DrawnFramesTakeTheStaticShadowsWhereACharacterStands) {
  auto block = [](std::uint8_t flags) {
    ZStaticShadowSource source;
    source.regions.push_back(ZStaticShadowSource::Region::Box({-100, -100, -100}, {100, 100, 100}, flags, 8, 8));
    return test::AttachStaticShadows(source);
  };
  const ZStaticShadowBlock shadow = block(staticshadow::kFlagConstantOn);
  const ZStaticShadowBlock light = block(staticshadow::kFlagLight | staticshadow::kFlagPayload);
  renderer->Draw().SetStaticShadowFinder(CharacterShadows);
  ZLNKOBJ* body = MakeCharacter();
  auto* entry = dynamic_cast<ZRenderEntryBones*>(body->GetRenderEntry());
  ASSERT_NE(entry, nullptr);
  s_pCharacterShadows = &shadow;
  renderer->UpdateBones(0.04f, 41, 1);
  EXPECT_EQ(entry->GetAmbient(), 0) << "the first frame in full shadow";
  s_pCharacterShadows = &light;
  renderer->UpdateBones(0.04f, 82, 2);
  ASSERT_EQ(entry->GetLightLinkCount(), 1);
  EXPECT_EQ(entry->GetLightLink(0), light.PayloadOffset(light.Region(0)));
  EXPECT_EQ(renderer->Draw().GetMostLightLinks(), 1);
  EXPECT_EQ(entry->GetAmbient(), 38) << "a light link lights it whole: 15 % of the way";
  s_pCharacterShadows = nullptr;
  renderer->UpdateBones(0.04f, 123, 3);
  EXPECT_EQ(entry->GetLightWeight(0), 0.0f) << "out of the light the link fades";
  renderer->UpdateBones(0.04f, 164, 4);
  EXPECT_EQ(entry->GetLightLinkCount(), 0);
  EXPECT_EQ(renderer->Draw().GetMostLightLinks(), 0);
  renderer->Draw().SetStaticShadowFinder(nullptr);
}

// Light links copy whole, up to the four an entry holds.
TEST(SkeletonUpdate, CopyLightLinksTakesTheSourcesLinks) {
  ZRenderEntryGeom source{ZRenderEntryRequest{}}, target{ZRenderEntryRequest{}};
  const std::uint32_t keys[] = {0x40, 0x9C, 0x1F8};
  ASSERT_TRUE(target.AddLightLink(0x2000, 0.5f));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(source.AddLightLink(keys[i], 0.25f * float(i + 1)));
  ZRenderDraw::CopyLightLinks(target, source);
  ASSERT_EQ(target.GetLightLinkCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(target.GetLightLink(i), keys[i]);
    EXPECT_EQ(target.GetLightWeight(i), 0.25f * float(i + 1));
  }
}

using test::LinkageEvent;
VQ_ROUTINE_CLASS(LinkageEvent, ZGEOM, TestFollowLinkage, 7, 0x20);

// Geom entries for every record, deformer entries for records named "Cloth".
ZRenderEntry* MakeTestEntry(const ZRenderEntryRequest& request) {
  if (!request.m_pRecord) return nullptr;
  if (std::string(request.m_pRecord->GetDisplayName()) == "Cloth") return new ZRenderEntryDeformer(request);
  auto* entry = new ZRenderEntryGeom(request);
  ZGEOM* geom = request.m_pRecord->GetGeom();
  if (geom && geom->IsKindOf<ZLNKOBJ>()) entry->SetFlagBits(entryflag::kHasBones);
  return entry;
}

// Characters with geoms drawn around them: records with a model and an entry in the draw
// object's table.
class SkeletonPlacementTest : public SkeletonUpdateTest {
 protected:
  SkeletonPlacementTest() : model(render.AddSkinned(nullptr)) { RegisterRenderEntryFactory(factory); }
  ~SkeletonPlacementTest() override {
    renderer->Draw().GetEntryTable().ReleaseAllEntries();
    UnregisterRenderEntryFactory(factory);
  }
  // The geom's record gets the model and an entry, moved to `at`.
  ZRenderEntry* Drawn(ZGEOM* geom, const ZVec3& at = ZVec3{0.0f, 0.0f, 0.0f}) {
    geom->m_pBaseGeom->m_RenderPrim = model;
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    geom->SetMatrixAndPosition(identity, at);
    ZRenderEntry* entry = renderer->Draw().GetEntryTable().GetOrCreateEntry(geom->m_pBaseGeom, nullptr);
    EXPECT_NE(entry, nullptr);
    return entry;
  }
  LinkageEvent* AddLinkage(ZGEOM* owner) {
    auto* event = static_cast<LinkageEvent*>(FindRoutClass(GetRoutClassRegistry(), "ZGEOM_TestFollowLinkage")->Create());
    EXPECT_TRUE(owner->AttachEvent(event));
    return event;
  }
  // A character standing at (100, 0, 0) whose entry has an ambient value, an environment and
  // two light links for the geoms around it to take.
  ZLNKOBJ* Character() {
    ZLNKOBJ* body = MakeCharacter();
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    body->GetBaseGeom()->GetParent()->GetGeom()->SetMatrixAndPosition(identity, ZVec3{100.0f, 0.0f, 0.0f});
    auto* entry = static_cast<ZRenderEntryBones*>(body->GetRenderEntry());
    entry->SetAmbient(255);
    entry->SetEnvironment(environment);
    EXPECT_TRUE(entry->AddLightLink(lights + 1, 0.5f));
    EXPECT_TRUE(entry->AddLightLink(lights + 2, 0.25f));
    return body;
  }
  static bool SameTransform(const ZMatPos& a, const ZMat3& rotation, const ZVec3& position) {
    const float* x = &a.rot.row0.x;
    const float* y = &rotation.row0.x;
    for (int i = 0; i < 9; ++i)
      if (std::fabs(x[i] - y[i]) > 1e-4f) return false;
    return std::fabs(a.pos.x - position.x) < 1e-3f && std::fabs(a.pos.y - position.y) < 1e-3f &&
           std::fabs(a.pos.z - position.z) < 1e-3f;
  }

  ZRenderEntryFactory factory{"test geoms", &MakeTestEntry};
  std::uint32_t model;
  // Light links are keys (offsets of projector records in the static-shadow block).
  const std::uint32_t lights = 0x1000u;
  ZBaseGeom* const environment = reinterpret_cast<ZBaseGeom*>(std::uintptr_t(0x2000));
};

// The levels of detail a character was drawn at this frame pick the bones it animates: the
// largest count the bone record gives them, never more than the skeleton has; a character not
// drawn this frame keeps the count it had.
TEST_F(SkeletonPlacementTest, TheLevelsInUsePickTheAnimatedBones) {
  ZLNKOBJ* body = MakeCharacter();
  auto* entry = static_cast<ZRenderEntryBones*>(body->GetRenderEntry());
  ZLnkAnimController& controller = entry->GetController();
  ASSERT_NE(controller.m_pChannelPose, nullptr);
  const int all = entry->GetBoneCount();
  // The character is drawn through its entry in the draw table.
  ZRenderEntry* drawn = renderer->Draw().GetEntryTable().GetOrCreateEntry(body->GetBaseGeom(), nullptr);
  ASSERT_NE(drawn, nullptr);
  ZPrimView record = render.prims.GetBoneRecord(skeletonPrim);
  auto levelCount = [&](int level, std::uint16_t bones) {
    record.SetU16(primdata::bones::kLodCounts + 2 * std::uint32_t(7 - level), bones);
  };
  levelCount(0, 20);
  levelCount(1, 8);
  levelCount(2, 500);
  struct Case {
    const char* what;
    std::uint8_t levels;
    bool drawn;
    int bones;
  } cases[] = {
      {"both levels: the finer one's count", 0x3, true, 20},
      {"the coarse level alone", 0x2, true, 8},
      {"not drawn this frame: unchanged", 0x1, false, 8},
      {"back to the finer level", 0x1, true, 20},
      {"a count past the skeleton's: all its bones", 0x4, true, all},
      {"a level the record gives no bones: unchanged", 0x8, true, all},
      {"the coarse level again", 0x2, true, 8},
  };
  int frame = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.drawn) {
      ZLodRequest request;
      request.m_lLevelMask = c.levels;
      drawn->PrepareItems(request);
      drawn->SetFlagBits(entryflag::kCollected);
    }
    renderer->UpdateBones(0.04f, 41 * frame, frame);
    ++frame;
    EXPECT_EQ(body->GetBones()->GetBoneCount(), c.bones);
    EXPECT_EQ(controller.m_nBones, c.bones);
    drawn->EndFrame();
  }
}

// The active bone count of a loaded game can name more bones than the character's skeleton
// has: the controller still animates only the bones the entry holds records for.
TEST_F(SkeletonUpdateTest, AnActiveCountPastTheSkeletonAnimatesItsBonesOnly) {
  ZLNKOBJ* body = MakeCharacter();
  auto* entry = static_cast<ZRenderEntryBones*>(body->GetRenderEntry());
  ASSERT_NE(entry, nullptr);
  body->GetBones()->SetActiveBoneCount(entry->GetBoneCount() + 40);
  ASSERT_NE(body->PlayAnimationDefault(Anim(0), 0x4), nullptr);
  EXPECT_EQ(renderer->UpdateBones(0.04f, 41, 1), 1);
  EXPECT_EQ(entry->GetController().m_nBones, entry->GetBoneCount());
  const float legs = body->GetController()->m_fLegLength;
  EXPECT_NEAR(PelvisHeight(*body), 0.5f * legs, 0.01f * legs);
}

// A passive character nothing animates keeps the pose it holds, finished: its constraints act
// on it each drawn frame. A link base is left as it is.
TEST_F(SkeletonPlacementTest, UnanimatedCharactersHaveTheirPoseFinished) {
  std::unique_ptr<ZSkeletonPrim> skeleton = test::SmallSkeleton(4);
  ZBoneConstraint aim;  // bone 1 turns its up row towards bone 3
  aim.bone = 1;
  aim.sourceCount = 1;
  aim.sources[0] = 3;
  aim.weights[0] = 1.0f;
  aim.firstRow = 3;
  aim.secondRow = 6;
  aim.aimBone = 0;
  skeleton->constraints.push_back(aim);
  const std::uint32_t prim = render.AddSkinned(std::move(skeleton));
  struct Case {
    const char* what;
    std::int32_t classConstant;
    bool finished;
  } cases[] = {{"a plain character", ZLNKOBJ::kClassConstant, true},
               {"a link base", ZLinkBase::kClassConstant, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZLNKOBJ* body = MakeCharacter(5, c.what, c.classConstant, prim);
    auto* entry = static_cast<ZRenderEntryBones*>(body->GetRenderEntry());
    ASSERT_NE(entry, nullptr);
    body->GetBones()->MakePassive(*body);
    entry->GetController().m_pChannelPose = nullptr;  // nothing for the bone pass to do
    float* pose = entry->GetPoseMatrices();
    pose[12 * 3 + 9] = 15.0f;  // bone 3 off to the side
    const std::vector<float> before(pose, pose + 12 * 4);
    std::vector<float> finished = before;
    body->GetBones()->FinishPose(finished.data(), *body->GetSkeleton(), body);
    ASSERT_NE(finished, before) << "the constraint turns bone 1";
    EXPECT_EQ(renderer->UpdateBones(0.04f, 41, 1), 0) << "no bone pass";
    EXPECT_EQ(std::vector<float>(pose, pose + 12 * 4), c.finished ? finished : before);
    body->DestroyRenderEntry();
  }
}

// A link base that notes the pose hooks it is called through, and the pelvis height of the
// model pose it is handed.
constexpr std::int32_t kPoseNotingLinkBase = 0x7E2000E1;
class PoseNotingLinkBase final : public ZLinkBase {
  VQ_GEOM_CLASS(PoseNotingLinkBase)
 public:
  void OnLocalPose(float*, int bones) override { calls.push_back("local pose of " + std::to_string(bones)); }
  void AfterLocalPose() override { calls.push_back("after local"); }
  void OnModelPose(float* records, int bones) override {
    calls.push_back("model pose of " + std::to_string(bones));
    const int pelvis = GetSkeleton()->ChannelBone(0);
    modelPelvisY = records[12 * pelvis + 10];
  }
  void AfterModelPose() override { calls.push_back("after model"); }
  std::vector<std::string> calls;
  float modelPelvisY = 0.0f;
};
ZGeomClassEntry s_PoseNotingLinkBase(kPoseNotingLinkBase,
                                     ZGeomClassInfo("PoseNotingLinkBase", sizeof(PoseNotingLinkBase), "ZLinkBase",
                                                    kPoseNotingLinkBase),
                                     &CreateGeomOfClass<PoseNotingLinkBase>);
ZGeomClassEntry& PoseNotingLinkBase::StaticClassEntry() { return s_PoseNotingLinkBase; }

// A link base finishes its own pose: an animated one is handed the local pose once sampled and
// the model pose once composed, an unanimated one the model pose alone, each followed by the
// link base's own hook.
TEST_F(SkeletonUpdateTest, ALinkBaseIsHandedItsLocalAndModelPoses) {
  auto* base = static_cast<PoseNotingLinkBase*>(MakeCharacter(5, "Base", kPoseNotingLinkBase));
  ASSERT_NE(base->GetRenderEntry(), nullptr);
  const int bones = static_cast<ZRenderEntryBones*>(base->GetRenderEntry())->GetController().m_nBones;
  const std::string count = std::to_string(bones);

  ASSERT_NE(base->PlayAnimationDefault(Anim(0), 0x4), nullptr);
  EXPECT_EQ(renderer->UpdateBones(0.04f, 41, 1), 1);
  EXPECT_EQ(base->calls, (std::vector<std::string>{"local pose of " + count, "after local",
                                                   "model pose of " + count, "after model"}));
  const float legs = base->GetController()->m_fLegLength;
  EXPECT_NEAR(base->modelPelvisY, 0.5f * legs, 0.01f * legs) << "the crouch, composed";

  base->DestroyRenderEntry();

  auto* idle = static_cast<PoseNotingLinkBase*>(MakeCharacter(5, "Idle", kPoseNotingLinkBase));
  ASSERT_NE(idle->GetRenderEntry(), nullptr);
  idle->GetBones()->MakePassive(*idle);
  static_cast<ZRenderEntryBones*>(idle->GetRenderEntry())->GetController().m_pChannelPose = nullptr;
  EXPECT_EQ(renderer->UpdateBones(0.04f, 42, 1), 0) << "no bone pass";
  EXPECT_EQ(idle->calls, (std::vector<std::string>{"model pose of " + count, "after model"}));
  idle->DestroyRenderEntry();
}

// Linked geoms follow the character: their physics linkage gets its position, a single geom's
// entry takes the geom's world transform, the character's ambient value, environment and light
// links (a deformer's the character as its owner); a group's drawn records take theirs and the
// ambient value and environment, but no light links, and its disabled records are left alone.
TEST_F(SkeletonPlacementTest, LinkedGeomsFollowTheCharacter) {
  ZLNKOBJ* body = Character();
  test::TestGeom* single = MakeChild("Single", root);
  ZGROUP* group = MakeGroup("Linked", root);
  test::TestGeom* member = MakeChild("Member", group);
  test::TestGeom* disabled = MakeChild("Disabled", group);
  test::TestGeom* cloth = MakeChild("Cloth", root);
  ZRenderEntry* clothEntry = Drawn(cloth);
  AddLinkage(cloth);
  ASSERT_TRUE(clothEntry);
  ZRenderEntry* singleEntry = Drawn(single, ZVec3{5.0f, 6.0f, 7.0f});
  ZRenderEntry* memberEntry = Drawn(member, ZVec3{1.0f, 2.0f, 3.0f});
  ZRenderEntry* disabledEntry = Drawn(disabled, ZVec3{9.0f, 9.0f, 9.0f});
  ASSERT_TRUE(singleEntry && memberEntry && disabledEntry);
  disabled->m_pBaseGeom->m_Flags |= 0x400u;
  LinkageEvent* singleLinkage = AddLinkage(single);
  AddLinkage(group);
  ASSERT_TRUE(body->GetBones()->AddLinkedGeom(Ref(single)));
  ASSERT_TRUE(body->GetBones()->AddLinkedGeom(Ref(group)));
  ASSERT_TRUE(body->GetBones()->AddLinkedGeom(Ref(cloth)));
  renderer->UpdateBones(0.04f, 41, 1);

  EXPECT_EQ(singleLinkage->moves, 1);
  EXPECT_NEAR(singleLinkage->last.x, 100.0f, 1e-4f) << "the character's position";
  for (auto [geom, entry] : {std::pair<ZGEOM*, ZRenderEntry*>{single, singleEntry}, {member, memberEntry}}) {
    SCOPED_TRACE(geom->m_pBaseGeom->GetDisplayName());
    ZMat3 rotation;
    ZVec3 position;
    geom->GetWorldTransform(rotation, position);
    EXPECT_TRUE(SameTransform(entry->GetTransform(), rotation, position));
    EXPECT_EQ(entry->GetAmbient(), 255);
    EXPECT_EQ(entry->GetEnvironment(), environment);
  }
  ASSERT_EQ(singleEntry->GetLightLinkCount(), 2);
  EXPECT_EQ(singleEntry->GetLightLink(1), lights + 2);
  EXPECT_EQ(memberEntry->GetLightLinkCount(), 0) << "group records keep their own links";
  EXPECT_EQ(static_cast<ZRenderEntryGeom*>(clothEntry)->GetOwnerRecord(), body->GetBaseGeom()) << "a deformer";
  EXPECT_EQ(static_cast<ZRenderEntryGeom*>(singleEntry)->GetOwnerRecord(), nullptr);
  EXPECT_EQ(disabledEntry->GetEnvironment(), nullptr);
  EXPECT_EQ(disabledEntry->GetTransform().pos.x, 0.0f) << "never placed";
}

// The records of a group hung on a bone are placed from their own local transform; a record
// held by an item in a container is placed in the container's frame, the item's transform
// applied first. A disabled record in the group is not placed; a character in the group draws
// with its carrier's matrices.
TEST_F(SkeletonPlacementTest, AttachedGroupsPlaceItemsInTheirContainersFrame) {
  ZLNKOBJ* body = Character();
  struct Case {
    const char* what;
    std::int32_t outer;
    std::int32_t inner;
    bool throughItem;
  } cases[] = {
      {"an item in a container", ZItemContainer::kClassConstant, ZItem::kClassConstant, true},
      {"an item in a plain group", test::kTestGroupConstant, ZItem::kClassConstant, false},
      {"a plain group in a container", ZItemContainer::kClassConstant, test::kTestGroupConstant, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZGROUP* outer = MakeGroup("Outer", root, c.outer);
    ZGROUP* inner = MakeGroup("Inner", outer, c.inner);
    test::TestGeom* held = MakeChild("Held", inner);
    test::TestGeom* off = MakeChild("Off", outer);
    ASSERT_TRUE(outer && inner && held && off);
    ZRenderEntry* heldEntry = Drawn(held, ZVec3{0.0f, 5.0f, 0.0f});
    ZRenderEntry* offEntry = Drawn(off, ZVec3{0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(heldEntry && offEntry);
    off->m_pBaseGeom->m_Flags |= 0x400u;
    ZMat3 turn;
    ZMat3::SetAxisAngle(turn, 1.5707964f, ZVec3{0.0f, 0.0f, 1.0f});
    inner->SetMatrixAndPosition(turn, ZVec3{10.0f, 0.0f, 0.0f});
    ASSERT_TRUE(body->AttachGeomToBone(Ref(outer), 7, nullptr, nullptr));
    // Attached records take the character's ambient byte as it stands while its skeleton is
    // posed, before this frame's static-shadow sampling moves it.
    const std::uint8_t ambient = static_cast<ZRenderEntryBones*>(body->GetRenderEntry())->GetAmbient();
    renderer->UpdateBones(0.04f, 41, 1);

    // Where the group hangs: the head bone, the character standing at (100, 0, 0) unturned.
    ZMat3 q;
    ZVec3 at;
    ASSERT_TRUE(body->GetChannelBoneTransform(7, q, at));
    ZVec3::AddTo(at, ZVec3{100.0f, 0.0f, 0.0f});
    ZMat3 local;
    ZVec3 offset{0.0f, 5.0f, 0.0f};
    ZMat3::SetIdentity(local);
    if (c.throughItem) {
      ZMat3 turned;
      ZMat3::MulRotateVec(turned, local, turn);
      local = turned;
      ZMat3::RotateVec(offset, offset, turn);
      ZVec3::AddTo(offset, ZVec3{10.0f, 0.0f, 0.0f});
    }
    ZMat3 rotation;
    ZMat3::MulRotateVec(rotation, local, q);
    ZVec3 position;
    ZMat3::RotateVec(position, offset, q);
    ZVec3::AddTo(position, at);
    EXPECT_TRUE(SameTransform(heldEntry->GetTransform(), rotation, position))
        << heldEntry->GetTransform().pos.x << " " << heldEntry->GetTransform().pos.y << " "
        << heldEntry->GetTransform().pos.z << " want " << position.x << " " << position.y << " " << position.z;
    EXPECT_EQ(heldEntry->GetAmbient(), ambient);
    EXPECT_EQ(heldEntry->GetLightLinkCount(), 2);
    EXPECT_EQ(offEntry->GetLightLinkCount(), 0) << "the disabled record is not placed";
    body->GetBones()->DetachGeom(*body, Ref(outer), 7);
  }
  // A character carried in an attached group draws with its carrier's skinning matrices.
  ZLNKOBJ* carried = MakeCharacter(5, "Carried");
  ZGEOM* carriedGroup = carried->GetBaseGeom()->GetParent()->GetGeom();
  ASSERT_NE(renderer->Draw().GetEntryTable().GetOrCreateEntry(carried->GetBaseGeom(), nullptr), nullptr);
  ASSERT_TRUE(body->AttachGeomToBone(Ref(carriedGroup), 7, nullptr, nullptr));
  renderer->UpdateBones(0.04f, 82, 2);
  EXPECT_EQ(static_cast<ZRenderEntryBones*>(carried->GetRenderEntry())->GetBoneMatrices(),
            static_cast<ZRenderEntryBones*>(body->GetRenderEntry())->GetBoneMatrices());
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

class SkinnedEntryTest : public test::LinkedTest {
 protected:
  // The table entry of `body`'s record, placed where the body stands.
  template <class Entry>
  std::unique_ptr<Entry> TableEntry(ZLNKOBJ& body) {
    auto entry = std::make_unique<Entry>(ZRenderEntryRequest{nullptr, body.GetBaseGeom(), 0, nullptr});
    ZMat3 rotation;
    ZVec3 position;
    body.GetWorldTransformOf(rotation, position);
    entry->SetTransform(rotation, position);
    return entry;
  }
  // The world centre of the first bone with a box.
  static bool BoneBoxCentre(ZLNKOBJ& body, const ZRenderEntry& entry, ZVec3& out) {
    for (int bone = 0; bone < body.GetBones()->GetBoneCount(); ++bone) {
      ZVec3 centre, half;
      if (!body.GetBoneBoxInObject(centre, half, bone)) continue;
      ZMat3::RotateVec(out, centre, entry.GetTransform().rot);
      ZVec3::AddTo(out, entry.GetTransform().pos);
      return true;
    }
    return false;
  }
  test::EntryPrims prims;
};

// A character seen at its finest level from inside one of its bone boxes (a camera in its
// head) is left out of that pass; anything else about it draws as usual.
TEST_F(SkinnedEntryTest, ACameraInsideACharactersBonesDoesNotDrawIt) {
  ZLNKOBJ* body = MakeCharacter(5, "Body", ZIKLNKOBJ::kClassConstant);
  ASSERT_NE(body, nullptr);
  ASSERT_TRUE(body->IsKindOf<ZIKLNKOBJ>());
  auto entry = TableEntry<ZRenderEntryBonesD3D>(*body);
  EXPECT_TRUE(entry->GetFlags() & entryflag::kIKObject);
  ZVec3 inside;
  ASSERT_TRUE(BoneBoxCentre(*body, *entry, inside));
  ZVec3 outside = entry->GetTransform().pos;
  outside.x += 500.0f;
  const struct {
    const char* name;
    ZVec3 view;
    std::uint8_t viewLayer;
    std::uint32_t mask;
  } cases[] = {
      {"inside a bone box", inside, 0, 0},
      {"outside every bone", outside, 0, 1},
      {"inside, drawn in the foreground", inside, kEntryForegroundLayer, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    entry->SetViewLayerOverride(c.viewLayer);
    ZLodRequest request;
    request.m_vViewPosition = c.view;
    entry->ComputeLod(request);
    EXPECT_EQ(request.m_lLevelMask, c.mask);
  }
  // A linked object that is no character is never tested against its bones.
  ZLNKOBJ* prop = MakeCharacter(5, "Prop");
  auto plain = TableEntry<ZRenderEntryBonesD3D>(*prop);
  EXPECT_FALSE(plain->GetFlags() & entryflag::kIKObject);
  ASSERT_TRUE(BoneBoxCentre(*prop, *plain, inside));
  ZLodRequest request;
  request.m_vViewPosition = inside;
  plain->ComputeLod(request);
  EXPECT_EQ(request.m_lLevelMask, 1u);
}

// With an instance block every draw call is one of its instances, at every level.
TEST_F(SkinnedEntryTest, AnInstanceBlockGivesEachDrawCallItsInstance) {
  ZLNKOBJ* body = MakeCharacter();
  auto entry = TableEntry<ZRenderEntryBonesD3D>(*body);
  EXPECT_EQ(entry->GetInstanceCount(0), 1u);
  const float matrices[2][12] = {};
  const int sources[2] = {};
  ZEntryInstance instances[2];
  for (int i = 0; i < 2; ++i) {
    ZMat3::SetIdentity(instances[i].transform.rot);
    instances[i].transform.pos = ZVec3{100.0f * float(i + 1), 0.0f, 0.0f};
    instances[i].boneMatrices = matrices[i];
    instances[i].boneSource = &sources[i];
  }
  const ZEntryInstanceBlock block{2, instances};
  entry->SetInstanceBlock(&block);
  EXPECT_EQ(entry->GetInstanceCount(0), 2u);
  ZLodRequest request;
  request.m_vViewPosition = ZVec3{5000.0f, 0.0f, 0.0f};
  entry->ComputeLod(request);
  EXPECT_EQ(request.m_lLevelMask, 0xFFu);
  EXPECT_EQ(request.m_fDistance, 0.0f);
  for (std::uint32_t i = 0; i < 2; ++i) {
    ZEntryDrawCall call;
    request.m_nInstance = i;
    entry->FillDrawCall(call, request);
    EXPECT_EQ(call.m_Transform.pos.x, 100.0f * float(i + 1));
    EXPECT_EQ(call.m_pBoneMatrices, matrices[i]);
    EXPECT_EQ(call.m_pBoneSource, &sources[i]);
  }
  entry->SetInstanceBlock(nullptr);
  EXPECT_EQ(entry->GetInstanceCount(0), 1u);
}

// A rigid mesh follows the bone its value at 60 names and is left out while that bone hides.
TEST_F(SkinnedEntryTest, RigidMeshesFollowAndHideWithTheirBones) {
  ZLNKOBJ* body = MakeCharacter();
  ASSERT_NE(body->GetRenderEntry(), nullptr);
  auto entry = TableEntry<ZRenderEntryBonesRigidD3D>(*body);
  constexpr std::uint32_t kBone = 5;
  const PrimRef mesh = prims.AddMesh({});
  std::memcpy(ResolvePrimRef(mesh) + primdata::mesh::kValue1, &kBone, 4);
  EXPECT_EQ(entry->GetMeshBoneMask(mesh), 1u << kBone);
  // Where a point of the mesh lands: the bone's pose, then the body's placement.
  ZEntryDrawCall call;
  call.m_lPrim = mesh;
  entry->FillDrawCall(call, ZLodRequest{});
  ZMatPos pose;
  std::memcpy(&pose, body->GetRenderEntry()->GetBoneRecords() + 12 * kBone, sizeof pose);
  const ZVec3 q{1.0f, 2.0f, 3.0f};
  ZVec3 inObject, expected, got;
  ZMat3::RotateVec(inObject, q, pose.rot);
  ZVec3::AddTo(inObject, pose.pos);
  ZMat3::RotateVec(expected, inObject, entry->GetTransform().rot);
  ZVec3::AddTo(expected, entry->GetTransform().pos);
  ZMat3::RotateVec(got, q, call.m_Transform.rot);
  ZVec3::AddTo(got, call.m_Transform.pos);
  EXPECT_NEAR(got.x, expected.x, 1e-3f);
  EXPECT_NEAR(got.y, expected.y, 1e-3f);
  EXPECT_NEAR(got.z, expected.z, 1e-3f);
  EXPECT_GT(std::fabs(pose.pos.y) + std::fabs(pose.pos.x) + std::fabs(pose.pos.z), 1.0f) << "a bone off the origin";
  // Hidden bones reach the entry with its update.
  EXPECT_EQ(entry->GetHiddenBoneMask(), 0u);
  ASSERT_TRUE(body->SetBoneHidden(int(kBone), true));
  entry->Update();
  EXPECT_EQ(entry->GetHiddenBoneMask(), 1u << kBone);
}

}  // namespace
}  // namespace vq
