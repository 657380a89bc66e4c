// The player's animation set in the game's animation data (the demo's description, built as
// the scene build builds it): every path the player's tables ask for resolves in the player's
// set, the actions find the frame counts and event keys they read, the locomotion cycles carry
// the root as far as their speed records say, and on the standard skeleton the stepping cycles
// alternate the feet, keep a planted foot put, swing the arms against the legs and crouch low.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/geomsextend/animation/controller/ZChannelPose.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/database/ZAnimNameTable.h"
#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"
#include "engine/geomsextend/animation/database/ZAnimSetTable.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/player/ZMovementAnim.h"
#include "engine/geomsextend/player/ZMovementFlags.h"
#include "tests/engine/geomsextend/animation/controller/StandardPoseRig.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/anim/VqAnimDescription.h"
#include "velmor3/characters/zvelmor3/ZVelmor3AnimationSet.h"

namespace vq {
namespace {

using namespace pose_math;

// The game's animation data, loaded once, with the name table and the player's set bound.
class PlayerAnimationSet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string path = test::SourceDir() + "/demo/scenes/demo.anim";
    std::string error;
    ZAnimResourceDesc desc;
    ASSERT_TRUE(tool::ParseAnimDescription(test::ReadFileText(path), path, desc, error)) << error;
    s_Resource = std::make_unique<std::vector<std::uint8_t>>();
    ASSERT_TRUE(WriteAnimResource(desc, s_Resource.get(), &error)) << error;
    s_Db = std::make_unique<ZAnimDataBase>();
    ASSERT_TRUE(s_Db->LoadResource(s_Resource->data(), s_Resource->size(), &error)) << error;
    ASSERT_TRUE(s_Names.Locate());
    std::uint32_t size = 0;
    const std::uint8_t* set = ZLNKOBJ::FindAnimationSet(kVelmor3AnimationSetName, &size);
    ASSERT_NE(set, nullptr) << kVelmor3AnimationSetName;
    ASSERT_TRUE(s_Set.Bind(set, size));
  }
  static void TearDownTestSuite() {
    s_Set.Unbind();
    s_Names.Unbind();
    s_Db.reset();
    s_Resource.reset();
  }

  // The animation the player's set gives for a name, as the player's look-up finds it.
  static const Animation::Header* Find(const char* name) {
    short id = -1;
    if (!s_Names.Find(&id, name)) return nullptr;
    const std::uint8_t* list = s_Set.GetVariantList(id);
    if (!list) return nullptr;
    const std::int32_t index = ZAnimSetTable::PickVariant(list, 0, 0.0f, ZLNKOBJ::kMaxVariantCandidates);
    return index >= 0 && index < s_Db->GetHeaderCount() ? s_Db->GetHeader(index) : nullptr;
  }
  static const Animation::Header& Get(const char* name) {
    const Animation::Header* h = Find(name);
    EXPECT_NE(h, nullptr) << name;
    static const Animation::Header kNone{};
    return h ? *h : kNone;
  }
  // Frames of the events with `key`, in table order.
  static std::vector<int> EventFrames(const Animation::Header& h, int key) {
    std::vector<int> frames;
    int iterator = 0;
    while (iterator >= 0) {
      const int frame = s_Db->FindEvent(h.m_EventOffset, key, &iterator);
      if (frame >= 0) frames.push_back(frame);
    }
    return frames;
  }

  static std::unique_ptr<std::vector<std::uint8_t>> s_Resource;
  static std::unique_ptr<ZAnimDataBase> s_Db;
  static ZAnimNameTable s_Names;
  static ZAnimSetTable s_Set;
};
std::unique_ptr<std::vector<std::uint8_t>> PlayerAnimationSet::s_Resource;
std::unique_ptr<ZAnimDataBase> PlayerAnimationSet::s_Db;
ZAnimNameTable PlayerAnimationSet::s_Names;
ZAnimSetTable PlayerAnimationSet::s_Set;

TEST_F(PlayerAnimationSet, EveryPathThePlayerAsksForResolves) {
  std::vector<std::string> missing;
  auto need = [&](const char* path) {
    if (path && !Find(path)) missing.push_back(path);
  };
  for (int i = 0; i < kVelmor3AnimMemberCount; ++i) {
    need(kVelmor3AnimMembers[i].path);
    need(kVelmor3AnimMembers[i].fallback);
  }
  for (const char* path : kVelmor3AnimIdPaths) need(path);
  for (const char* path : kVelmor3HitAnimPaths) need(path);
  for (const char* path : kVelmor3CarryAnimPaths)
    if (!path || std::find(std::begin(kVelmor3UnresolvedNames), std::end(kVelmor3UnresolvedNames),
                           std::string(path)) == std::end(kVelmor3UnresolvedNames))
      need(path);
  for (int i = 0; i < kVelmor3MovementAnimCount; ++i) need(kVelmor3MovementAnimPaths[i]);
  for (int i = 0; i < kVelmor3ActionAnimCount; ++i) need(kVelmor3ActionAnimPaths[i]);
  EXPECT_TRUE(missing.empty()) << missing.size() << " missing, the first: " << (missing.empty() ? "" : missing[0]);
  // The short names stay empty: the data has no animation for them.
  for (const char* name : kVelmor3UnresolvedNames) EXPECT_EQ(Find(name), nullptr) << name;
  // The data's own spellings are the names.
  for (const char* name : {"/CloseCombat/UB_Tighten_Scredriver", "/CloseCombat/UB_Thighten_Shovel",
                           "/_Special/Burger_Plade_Down"})
    EXPECT_NE(Find(name), nullptr) << name;
  EXPECT_EQ(Find("/CloseCombat/UB_Tighten_Screwdriver"), nullptr);
}

// What the actions read of their animations: how far they play them and the events they act
// at (key 1 the start of the span, 5 the act, 0 a late act, 9 the victim's line-up, 18 the
// suitcase set down).
TEST_F(PlayerAnimationSet, FrameCountsAndEventKeysTheActionsRead) {
  struct Case {
    const char* path;
    int minFrames;
    int key;
    int count;  // events of the key at least
  };
  const Case cases[] = {
      {"/Hero_Generic/Swipe_KeyCard", 46, 1, 1},        {"/Weapon/Unpack_Flightcase", 173, 5, 1},
      {"/Weapon/Unpack_Flightcase", 173, 0, 1},         {"/CloseCombat/Push", 51, 5, 1},
      {"/Weapon/UB_Throw_Item_Release_Straight", 2, 5, 2}, {"/Weapon/UB_Throw_Item_Release_Down", 2, 5, 2},
      {"/Hero_Generic/PutDown_Suitcase", 13, 18, 1},    {"/Die/Knife_01", 2, 9, 1},
      {"/Die/Die", 36, 1, 1},                           {"/Climb/LedgeUp", 2, 6, 1},
  };
  for (const Case& c : cases) {
    const Animation::Header& h = Get(c.path);
    EXPECT_GE(h.m_nFrames, c.minFrames) << c.path;
    const std::vector<int> frames = EventFrames(h, c.key);
    EXPECT_GE(int(frames.size()), c.count) << c.path << " key " << c.key;
    for (int f : frames) EXPECT_LT(f, h.m_nFrames) << c.path;
  }
  // Every action and member animation that acts at all spans from key 1 to a later key 5.
  for (const char* path : {"/Climb/LedgeUp", "/Climb/Wall230_Up", "/CloseCombat/Stab_01", "/Drag/PickUpBody",
                           "/Weapon/UB_Throw_Item_Release_Straight"}) {
    const Animation::Header& h = Get(path);
    const std::vector<int> one = EventFrames(h, 1), five = EventFrames(h, 5);
    ASSERT_FALSE(one.empty() || five.empty()) << path;
    EXPECT_GT(five.front(), one.front()) << path;
  }
}

// The speed a movement entry reads off an animation (units a tick) is its displacement over
// its cycle; the root track must carry the body exactly that far, along the heading.
TEST_F(PlayerAnimationSet, LocomotionRootMotionMatchesTheSpeedRecords) {
  struct Case {
    const char* path;
    float unitsPerSecond;
    float headingDegrees;  // from ahead towards the right
  };
  const Case cases[] = {
      {"/Movement/Walk/Forward", 160.0f, 0.0f},    {"/Movement/Walk/Backwards", 160.0f, 180.0f},
      {"/Movement/Walk/Left", 160.0f, -90.0f},     {"/Movement/Walk/ForwardRight", 160.0f, 45.0f},
      {"/Movement/Run/Forward", 420.0f, 0.0f},     {"/Movement/Run/Backward45Left", 420.0f, -135.0f},
      {"/Sneak/Forward", 110.0f, 0.0f},            {"/Crouch/Forward", 80.0f, 0.0f},
      {"/Crouch/Right", 80.0f, 90.0f},             {"/Drag/Forward", 70.0f, 0.0f},
  };
  for (const Case& c : cases) {
    const Animation::Header& h = Get(c.path);
    ASSERT_GT(h.m_nFrames, 1) << c.path;
    EXPECT_TRUE(h.m_Flags & Animation::kFlagRootMotion) << c.path;
    ZMovementAnim entry;
    entry.m_pAnimation = &h;
    entry.UpdateMotion();
    EXPECT_NEAR(entry.m_fSpeed, c.unitsPerSecond / 60.0f, 0.01f) << c.path;
    const float cycle = entry.m_fSpeed * float(entry.m_nLastFrame) * movement::kTicksPerAnimFrame;
    const float heading = c.headingDegrees * 3.14159265f / 180.0f;
    const ZVec3 along = {-std::sin(heading), 0.0f, -std::cos(heading)};
    for (int f : {0, entry.m_nLastFrame / 2, entry.m_nLastFrame}) {
      ZQuat q;
      ZVec3 at;
      h.SampleRootTrack(s_Db.get(), float(f), &q, &at, false);
      const float share = float(f) / float(entry.m_nLastFrame);
      EXPECT_TRUE(test::SamePoint(at, Scaled(along, cycle * share), 0.5f)) << c.path << " frame " << f;
    }
  }
}

// Object-space frame of a bone from the solved parent-relative records.
struct SolvedFrame {
  ZQuat rot;
  ZVec3 pos;
};
SolvedFrame SolvedObjectFrame(const test::StandardPoseRig& rig, int bone) {
  if (bone == 0) return {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
  const SolvedFrame parent = SolvedObjectFrame(rig, rig.skeleton.parents[std::size_t(bone)]);
  return {Mul(parent.rot, rig.Rotation(bone)), Add(parent.pos, Rotate(parent.rot, rig.Position(bone)))};
}

// One frame of a cycle on the standard skeleton: the feet, hands and pelvis in object space.
struct BodyFrame {
  ZVec3 foot[2], hand[2], pelvis, root;
};
std::vector<BodyFrame> PoseCycle(const Animation::Header& h, const ZAnimDataBase& db) {
  std::vector<BodyFrame> frames;
  test::StandardPoseRig rig;
  // Standard ids: pelvis 0, feet 8 and 12, hands 17 and 23.
  const int feet[2] = {rig.Bone(8), rig.Bone(12)}, hands[2] = {rig.Bone(17), rig.Bone(23)};
  for (int f = 0; f < h.m_nFrames; ++f) {
    ZChannelPose& pose = rig.Pose();
    ZChannelPose::Reset(pose);
    h.SampleChannelTrack(ZChannelPose::ChannelRemap(), pose.Floats(), float(f), &db, Animation::kChannelIdLimitAll);
    rig.controller.SolveBones();
    BodyFrame b;
    for (int side = 0; side < 2; ++side) {
      b.foot[side] = SolvedObjectFrame(rig, feet[side]).pos;
      b.hand[side] = SolvedObjectFrame(rig, hands[side]).pos;
    }
    b.pelvis = SolvedObjectFrame(rig, rig.Bone(0)).pos;
    ZQuat q;
    h.SampleRootTrack(&db, float(f), &q, &b.root, false);
    frames.push_back(b);
  }
  return frames;
}

TEST_F(PlayerAnimationSet, SteppingCyclesMoveTheBodyAsAPersonWalks) {
  float lowestUpright = 1e9f, highestCrouched = -1e9f;
  for (const char* path : {"/Movement/Walk/Forward", "/Movement/Run/Forward", "/Sneak/Forward", "/Crouch/Forward"}) {
    SCOPED_TRACE(path);
    const Animation::Header& h = Get(path);
    ASSERT_GT(h.m_nFrames, 8);
    const std::vector<BodyFrame> cycle = PoseCycle(h, *s_Db);
    const int last = h.m_nFrames - 1;
    // The feet alternate: where one is highest the other is near the ground, half a cycle
    // apart.
    int top[2] = {0, 0};
    for (int side = 0; side < 2; ++side)
      for (int f = 0; f < last; ++f)
        if (cycle[f].foot[side].y > cycle[top[side]].foot[side].y) top[side] = f;
    const float ground = std::min(cycle[0].foot[0].y, cycle[0].foot[1].y);
    for (int side = 0; side < 2; ++side) {
      const BodyFrame& b = cycle[top[side]];
      EXPECT_GT(b.foot[side].y - ground, 6.0f) << "side " << side << " never lifts";
      EXPECT_LT(b.foot[1 - side].y - ground, 2.0f) << "side " << 1 - side << " is off the ground as well";
    }
    const int apart = std::abs(top[0] - top[1]);
    EXPECT_NEAR(float(apart), float(last) / 2.0f, 2.0f);
    // A planted foot stays where it was set down while the root carries the body on.
    for (int side = 0; side < 2; ++side) {
      float lo = 1e9f, hi = -1e9f;
      for (int f = 0; f <= last; ++f) {
        if (cycle[f].foot[side].y - ground > 0.5f) continue;
        const float world = cycle[f].foot[side].z + cycle[f].root.z;
        if (f == 0 || cycle[f - 1].foot[side].y - ground > 0.5f) lo = hi = world;  // set down afresh
        lo = std::min(lo, world);
        hi = std::max(hi, world);
        EXPECT_LT(hi - lo, 3.0f) << "side " << side << " slides at frame " << f;
      }
    }
    // The arms swing against the legs: with the left foot farthest ahead (-z), the left hand
    // is behind the right one, and the other way round.
    int ahead[2] = {0, 0};
    for (int side = 0; side < 2; ++side)
      for (int f = 0; f < last; ++f)
        if (cycle[f].foot[side].z < cycle[ahead[side]].foot[side].z) ahead[side] = f;
    EXPECT_GT(cycle[ahead[0]].hand[0].z, cycle[ahead[0]].hand[1].z);
    EXPECT_GT(cycle[ahead[1]].hand[1].z, cycle[ahead[1]].hand[0].z);
    for (const BodyFrame& b : cycle) {
      if (std::string(path) == "/Crouch/Forward") highestCrouched = std::max(highestCrouched, b.pelvis.y);
      else if (std::string(path) == "/Movement/Walk/Forward") lowestUpright = std::min(lowestUpright, b.pelvis.y);
    }
  }
  // Crouching lowers the hips well below a walk's.
  EXPECT_LT(highestCrouched, 0.75f * lowestUpright);
}

}  // namespace
}  // namespace vq
