#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/drawing/standin/ZLinkedRenderStandIn.h"
#include "engine/geomsextend/animation/controller/ZChannelPose.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/animation/tracks/AnimTrackEncoder.h"
#include "engine/geomsextend/animation/tracks/ZAnimBlockCache.h"
#include "tests/engine/geomsextend/animation/linked/LinkedTestScene.h"

namespace vq {
namespace {

// A pelvis lowered to half its rest height ("Pelvis y" 0.5), over 10 frames.
ZAnimResourceDesc::Animation Crouch() {
  ZAnimResourceDesc::Animation a;
  a.name = "Crouch";
  a.frames = 10;
  a.bodyGroupMask = ZChannelPose::kTorso;
  Animation::TrackKeys pelvisY;
  pelvisY.id = 11;
  pelvisY.kind = 1;
  pelvisY.bits = 14;
  pelvisY.values.assign(10, 0.5f);
  std::string why;
  EXPECT_TRUE(Animation::EncodeTrackStream({pelvisY}, 10, &a.channelStream, &why)) << why;
  return a;
}

class LinkedRenderStandInTest : public test::LinkedTest {
 protected:
  LinkedRenderStandInTest() {
    ZAnimResourceDesc d;
    d.animations.push_back(Crouch());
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
TEST_F(LinkedRenderStandInTest, DrawnFramesPoseThePlayingObjects) {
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
TEST_F(LinkedRenderStandInTest, DrawnFramesSweepTheBlockCache) {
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

// Entries leave the stand-in's list when their objects go, and outlive a stand-in that goes
// first.
TEST_F(LinkedRenderStandInTest, EntriesComeAndGoWithTheirObjects) {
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

}  // namespace
}  // namespace vq
