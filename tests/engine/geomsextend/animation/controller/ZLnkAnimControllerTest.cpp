/*
 * Exercises the animation controller around set-up rather than during playback: channel ordering,
 * release of pose channels, workspace layout, and what set-up leaves behind. Constructing a
 * ZRenderEntryBones runs the controller's set-up and owns the workspace, so the controller's
 * pointers are read only while that entry is in scope. MakeResources files each kind of resource
 * under a different key, so a lookup with the wrong key shows up as a wrong pointer. The last two
 * tests also encode a small track stream and check that set-up samples the last full-body
 * animation at its final frame, but only when no full-body channel is playing.
 */
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/drawing/prim/ZRenderBoneResources.h"
#include "engine/drawing/entry/ZRenderEntryBones.h"
#include "engine/geomsextend/animation/controller/ZChannelPose.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/animation/tracks/AnimTrackEncoder.h"
#include "engine/zstdlib/math/ZMat.h"
#include "tests/engine/geomsextend/animation/controller/AnimTestGeoms.h"

namespace vq {
namespace {

using Animation::ActiveAnimation;

// Comparing bit patterns tells 0.0f from -0.0f, which compare equal as floats, and pins markers
// such as 0xc0000000 (the bits of -2.0f) exactly.
std::uint32_t Bits(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

TEST(ZLnkAnimController, ConstructorState) {
  ZLnkAnimController c;
  for (const ActiveAnimation* ch : {&c.m_Channels[0], &c.m_Channels[1], &c.m_Channels[2], &c.m_Channels[3],
                                    &c.m_ExtraChannels[0], &c.m_ExtraChannels[1]}) {
    EXPECT_EQ(ch->m_Mode, Animation::kModeNeverUsed);
    EXPECT_EQ(ch->m_fRemCallBackFrame, -1.0f);
    EXPECT_EQ(ch->m_iPlayId, 0);
    EXPECT_EQ(ch->m_pOwner, nullptr);
    EXPECT_EQ(ch->GetCallbacks(), nullptr);
  }
  EXPECT_EQ(c.m_LastFullBody, 0x7fffu);
  EXPECT_EQ(c.m_LastUpperBody, 0x7fffu);
  for (const auto& record : c.m_Records)
    for (float w : record) EXPECT_EQ(Bits(w), 0u);
  EXPECT_FALSE(c.m_bSetUp || c.m_bPlayedThisUpdate || c.m_bFacialSampled);
  EXPECT_EQ(c.m_iFacialSetId, 0);
  // The pointers stay null until set-up has a workspace and resources to point them at.
  EXPECT_EQ(c.m_pPreviousPose, nullptr);
  EXPECT_EQ(c.m_pChannelPose, nullptr);
  EXPECT_EQ(c.m_pBoneRecords, nullptr);
}

constexpr std::uint32_t kFull = Animation::kModeFullBody;
constexpr std::uint32_t kPair = Animation::kModePairedWithNext;
constexpr std::uint32_t kLoop = Animation::kStateLoop;
constexpr std::uint32_t Prio(int p) { return std::uint32_t(p) << Animation::kModePriorityShift; }

// SortChannels compares a mixed key rather than plain priority. Full-body at priority 1 still
// comes before upper-body at priority 0, giving {2, 1, 0} in the fourth case, while upper-body at
// priorities 1 and 2 comes before full-body at 7. Equal keys keep index order.
TEST(ZLnkAnimController, ChannelOrder) {
  struct Case {
    const char* what;
    std::uint32_t modes[4];
    std::vector<int> order;
  };
  // A channel counts as playing only through its state bits. In the first case, modes with other
  // bits set but no state give an empty order, and in the last a stale pair bit on a free channel
  // does not hide its neighbour.
  const Case cases[] = {
      {"all free", {0x4000, 0, kPair, 0}, {}},
      {"equal full-body keep index order", {0, kLoop | kFull, 0, kLoop | kFull}, {1, 3}},
      {"full-body before upper-body at one priority", {kLoop, kLoop | kFull, 0, 0}, {1, 0}},
      {"upper-body priority 0 after full-body priority 1",
       {kLoop, kLoop | kFull | Prio(1), kLoop | kFull, 0},
       {2, 1, 0}},
      {"priority orders upper-body channels", {kLoop | Prio(2), kLoop | Prio(1), 0, kLoop | kFull | Prio(7)}, {1, 0, 3}},
      {"pair bit hides the next channel", {0, kLoop | kPair | kFull, kLoop | kFull, Animation::kStatePose}, {1, 3}},
      {"pair bit of a free channel hides nothing", {kPair, Animation::kStateOnce, 0, 0}, {1}},
  };
  for (const Case& t : cases) {
    ZLnkAnimController c;
    for (int i = 0; i < 4; ++i) c.m_Channels[i].m_Mode = t.modes[i];
    c.SortChannels();
    // Only the first m_nOrderedChannels entries are compared, since those past the count carry no
    // meaning.
    EXPECT_EQ(std::vector<int>(c.m_ChannelOrder, c.m_ChannelOrder + c.m_nOrderedChannels), t.order) << t.what;
  }
}

TEST(ZLnkAnimController, ReleasePoseChannelsFreesOnlyUnkeptPoses) {
  ZLnkAnimController c;
  c.m_Channels[0].m_Mode = Animation::kStatePose | kFull | Animation::kModeMirrored;
  c.m_Channels[1].m_Mode = Animation::kStatePose | Animation::kModeKeepPose;
  c.m_Channels[2].m_Mode = kLoop;
  c.ReleasePoseChannels(0.04f);
  // Releasing clears just the pose state, which frees the channel; the full-body and mirrored bits
  // stay in the mode word.
  EXPECT_EQ(c.m_Channels[0].m_Mode, kFull | Animation::kModeMirrored);
  EXPECT_EQ(c.m_Channels[1].m_Mode, Animation::kStatePose | Animation::kModeKeepPose);
  EXPECT_EQ(c.m_Channels[2].m_Mode, kLoop);
}

ZRenderBoneResources MakeResources(int boneCount) {
  ZRenderBoneResources r;
  for (int b = 0; b < boneCount; ++b) {
    // The value of s stays at or below 0.49, so the root is real and (s, 0, 0, w) is a unit
    // quaternion. Each bind entry is seven floats: rotation x, y, z, w, then position.
    const float s = 0.01f * float(b % 50);
    r.bindPose.insert(r.bindPose.end(), {s, 0.0f, 0.0f, std::sqrt(1.0f - s * s), 3.0f * float(b), 4.0f * float(b), 0.5f});
  }
  ZRenderBoneResources::BoneMap map;
  // 255 lies above every bone count used in these tests, so an id that is not set below maps to no
  // bone.
  map.fill(255);
  // Arms: standard ids 14-17 and 20-23 on bones 1-8; legs: 7, 8, 11, 12 on bones 6-9 (bones 6
  // and 7 serve both); id 16 maps past the bone count and does not count.
  const int arms[] = {14, 15, 16, 17, 20, 21, 22, 23};
  for (int i = 0; i < 8; ++i) map[arms[i]] = std::uint8_t(1 + i);
  // This overwrites the entry for bone 3, so the arms are left with bones 1, 2 and 4 to 8. Bones
  // 6, 7 and 8 are then counted in both the arm and the leg length.
  map[16] = 200;
  map[7] = 6;
  map[8] = 7;
  map[11] = 8;
  map[12] = 9;
  r.boneMaps[1] = map;
  r.channelSkeletons[2] = {1, 2, 3, 4};
  r.boneRemaps[3] = std::vector<std::int16_t>(Animation::kBoneIdCount, -1);
  // Every parent entry is 0, so all bones hang directly from bone 0 unless a test changes an
  // entry.
  r.boneParents[4] = std::vector<std::uint8_t>(std::size_t(boneCount), 0);
  r.facialChannelCounts[5] = 7;
  return r;
}

// Every misalignment of the workspace start keeps the layout inside the size asked for, with
// the previous pose and channel pose on 64-byte boundaries.
TEST(ZLnkAnimController, WorkspaceLayoutFitsItsSize) {
  for (int bones : {1, 3, 30, 70}) {
    const ZRenderBoneResources r = MakeResources(bones);
    for (int facial : {0, 5}) {
      for (bool pose : {false, true}) {
        ZLnkAnimController c;
        // Asking for the size also stores the facial set id and the channel skeleton on the
        // controller. Key 9 has no skeleton in MakeResources, so the pose is left out although the
        // flag asks for it.
        const std::size_t size = c.GetWorkspaceSize(r, facial, pose ? 2 : 9, true, bones);
        const int channels = facial ? 7 : 0;
        // Each bone takes 48 bytes (twelve floats) and each facial channel 4. The 616 is the 544
        // bytes from the channel pose to the body group blends plus 72 for the blends themselves.
        EXPECT_GE(size, 96 + 48 * std::size_t(bones) + 4 * std::size_t(channels) + (pose ? 616 : 0));
        EXPECT_EQ(c.m_iFacialSetId, facial);
        EXPECT_EQ(c.m_pChannelSkeleton != nullptr, pose);
        // The size is asked for before the address is known, so it has to cover the worst padding.
        // The 64 shifts from a multiple of 64 try every remainder, and the layout is pure
        // arithmetic, so the made-up address is never read.
        for (std::uintptr_t shift = 0; shift < 64; ++shift) {
          const std::uintptr_t base = 0x10000 + shift;
          const auto l = ZLnkAnimController::ComputeWorkspaceLayout(base, bones, channels, pose);
          SCOPED_TRACE(::testing::Message() << bones << " bones, facial " << facial << ", pose " << pose
                                            << ", shift " << shift);
          EXPECT_EQ((base + std::uintptr_t(l.previousPose)) % 64, 0u);
          EXPECT_LE(l.end, std::ptrdiff_t(size));
          // With 3 bones and 7 channels the weights start 144 + 96 = 240 bytes after the previous
          // pose and end at 268, so the first aligned place for the channel pose is at 320.
          EXPECT_EQ(l.facialWeights, channels ? l.previousPose + 48 * bones + 96 : -1);
          if (pose) {
            EXPECT_EQ((base + std::uintptr_t(l.channelPose)) % 64, 0u);
            EXPECT_GE(l.channelPose, l.previousPose + 48 * bones + 96 + 4 * channels);
            EXPECT_EQ(l.bodyGroupBlends, l.channelPose + 544);
          } else {
            EXPECT_EQ(l.channelPose, -1);
          }
        }
      }
    }
  }
}

TEST(ZLnkAnimController, SetupFillsTheWorkspace) {
  const int bones = 30;
  const ZRenderBoneResources r = MakeResources(bones);
  ZLnkAnimController c;
  // The keys run facial set, bone map, channel skeleton, bone remap, bone parents, matching the
  // keys 5, 1, 2, 3 and 4 that MakeResources fills.
  const ZRenderEntryBones entry(c, r, {5, 1, 2, 3, 4}, true, bones, 40);
  unsigned char* ws = entry.GetWorkspace();
  auto inside = [&](const void* p, std::size_t bytes) {
    auto* b = static_cast<const unsigned char*>(p);
    return b >= ws && b + bytes <= ws + entry.GetWorkspaceSize();
  };

  EXPECT_TRUE(c.m_bSetUp);
  EXPECT_EQ(c.m_nBones, bones);
  EXPECT_EQ(c.m_pBoneRecords, entry.GetBoneRecords());
  EXPECT_EQ(c.m_pBindPose, r.bindPose.data());
  EXPECT_EQ(c.m_pBoneMap, r.boneMaps.at(1).data());
  EXPECT_EQ(c.m_pBoneRemap, r.boneRemaps.at(3).data());
  EXPECT_EQ(c.m_pBoneParents, r.boneParents.at(4).data());
  // The x components hold -2.0f, which no component of a unit quaternion can reach, so an unset
  // override rotation cannot be mistaken for a real one.
  EXPECT_EQ(Bits(c.m_RootOverrideRotation.x), 0xc0000000u);
  EXPECT_EQ(Bits(c.m_RootOverridePosition.x), 0xc0000000u);
  EXPECT_EQ(Bits(c.m_AimOrigin.x), 0xc0000000u);
  EXPECT_EQ(c.m_RootOverrideRotation.w, 1.0f);
  EXPECT_EQ(c.m_fRootOverrideWeight, 0.0f);

  // An assertion rather than an expectation, because the loop below reads through this pointer.
  ASSERT_TRUE(inside(c.m_pPreviousPose, 48 * bones));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(c.m_pPreviousPose) % 64, 0u);
  for (int b = 0; b < bones; ++b) {
    const float* p = c.GetPreviousBone(b);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(p[i], r.bindPose[std::size_t(b * 7 + i)]) << "bone " << b;
    EXPECT_EQ(p[7], 0.0f);
    std::int32_t id;
    // Slot 8 of the twelve-float record holds an integer, so its bytes are copied out instead of
    // converting the float.
    std::memcpy(&id, p + 8, sizeof id);
    EXPECT_EQ(id, -1);
  }
  ASSERT_TRUE(inside(c.m_pFacialWeights, 4 * 7));
  for (int i = 0; i < 7; ++i) EXPECT_EQ(c.m_pFacialWeights[i], 0.0f);
  ASSERT_TRUE(inside(c.m_pChannelPose, sizeof(ZChannelPose)));
  ASSERT_TRUE(inside(c.m_pBodyGroupBlends, 9 * sizeof(ZBodyGroupBlend)));
  EXPECT_EQ(reinterpret_cast<unsigned char*>(c.m_pBodyGroupBlends) - reinterpret_cast<unsigned char*>(c.m_pChannelPose),
            544);
  for (int g = 0; g < 9; ++g) {
    EXPECT_EQ(c.m_pBodyGroupBlends[g].m_iPackedId, -1);
    EXPECT_EQ(c.m_pBodyGroupBlends[g].m_fFrames, 0.0f);
  }
  const ZChannelPose& pose = *c.m_pChannelPose;
  EXPECT_EQ(pose.m_Rotations[0].x, 0.70710677f);
  EXPECT_EQ(pose.m_Rotations[5].y, -0.70710677f);
  EXPECT_EQ(pose.m_Rotations[8].y, 1.0f);
  EXPECT_EQ(pose.m_Rotations[9].w, 1.0f);
  EXPECT_EQ(pose.m_Channels[1], 1.0f);
  EXPECT_EQ(pose.m_Channels[3], 30.0f);
  EXPECT_EQ(pose.m_Channels[22], -0.3f);
  EXPECT_EQ(pose.m_Channels[2], 0.0f);

  // Bone b sits at (3b, 4b, 0.5): length sqrt(25 b^2 + 0.25). Arms: bones 1-8 without bone 3
  // (id 16 points past the bone count); legs: bones 6-9.
  auto len = [](int b) { return std::sqrt(25.0f * float(b * b) + 0.25f); };
  const float arms = len(1) + len(2) + len(4) + len(5) + len(6) + len(7) + len(8);
  const float legs = len(6) + len(7) + len(8) + len(9);
  // The lengths of both sides are summed and halved. The bone missing from one arm lowers the sum,
  // but the divisor stays 2.
  EXPECT_FLOAT_EQ(c.m_fArmLength, arms / 2.0f);
  EXPECT_FLOAT_EQ(c.m_fLegLength, legs / 2.0f);
}

TEST(ZLnkAnimController, SetupWithoutChannelPoseOrFacialSet) {
  const ZRenderBoneResources r = MakeResources(4);
  ZLnkAnimController c;
  // Set beforehand so that the check below proves set-up clears it.
  c.m_bPlayedThisUpdate = true;
  const ZRenderEntryBones entry(c, r, {0, 1, 2, 3, 4}, false, 4, 7);
  EXPECT_EQ(c.m_pChannelPose, nullptr);
  EXPECT_EQ(c.m_pBodyGroupBlends, nullptr);
  EXPECT_EQ(c.m_pFacialWeights, nullptr);
  EXPECT_FALSE(c.m_bPlayedThisUpdate);
  // Float 4 of a bone is its x position, and bone 3 sits at 3 * 3 = 9.
  EXPECT_EQ(c.GetPreviousBone(3)[4], 9.0f);

  EXPECT_EQ(ZLnkAnimController::CreateChannelPose(nullptr), nullptr);
}

// The last full-body animation's channel track at its last frame lands in the channel pose at
// set-up, unless a full-body channel is playing.
TEST(ZLnkAnimController, SetupSamplesTheLastFullBodyAnimation) {
  Animation::TrackKeys pelvisY;  // channel 1
  pelvisY.id = 11;
  pelvisY.kind = 1;
  pelvisY.bits = 12;
  // The three frames differ, so the expected -0.5 can only come from the last one; the first would
  // give 0 and the second 0.25.
  pelvisY.values = {0.0f, 0.25f, -0.5f};
  std::vector<std::uint8_t> keys;
  std::string why;
  ASSERT_TRUE(Animation::EncodeTrackStream({pelvisY}, 3, &keys, &why)) << why;
  std::vector<Animation::Header> headers(1);
  headers[0].m_nFrames = 3;
  headers[0].m_nSourceRate = 25;
  headers[0].m_Flags = Animation::kFlagChannelTrack;
  headers[0].m_Offset16 = 0;
  // An offset of -1 marks a stream the animation does not have; the channel stream starts at byte
  // 0 of the keys.
  headers[0].m_Offset20 = headers[0].m_RootTrackOffset = headers[0].m_FacialTrackOffset = -1;
  // The database is passed to neither the controller nor the entry, yet set-up samples from it, so
  // it has to stay alive throughout the loop.
  test::SmallAnimDataBase anims(headers, keys);
  const ZRenderBoneResources r = MakeResources(4);

  for (bool fullBodyPlaying : {false, true}) {
    ZLnkAnimController c;
    c.m_LastFullBody = 0;
    if (fullBodyPlaying) c.m_Channels[2].m_Mode = Animation::kStateOnce | kFull;
    const ZRenderEntryBones entry(c, r, {0, 1, 2, 3, 4}, true, 4);
    ASSERT_NE(c.m_pChannelPose, nullptr);
    if (fullBodyPlaying) {
      EXPECT_EQ(c.m_pChannelPose->m_Channels[1], 1.0f);
    } else {
      // The track is stored in 12 bits, hence the tolerance; the untouched default in the other
      // branch is compared exactly.
      EXPECT_NEAR(c.m_pChannelPose->m_Channels[1], -0.5f, 1e-3f);
    }
    EXPECT_EQ(c.m_pChannelPose->m_Channels[3], 30.0f);  // not in the track
  }
}

// Without a channel pose the last full-body animation's bone tracks at its last frame become
// the bone records and, for the bones they drive, the previous pose.
TEST(ZLnkAnimController, SetupSamplesTheLastFullBodyBones) {
  Animation::TrackKeys arm;  // standard id 14: bone 1 in MakeResources
  arm.id = 14;
  arm.kind = 3;
  arm.bits = 14;
  const float h = 0.70710677f;
  // The sine and cosine of 45 degrees are both h, so the second key is a turn of 90 degrees about
  // x.
  arm.rotations = {{0.0f, 0.0f, 0.0f, 1.0f}, {h, 0.0f, 0.0f, h}};
  std::vector<std::uint8_t> keys;
  std::string why;
  ASSERT_TRUE(Animation::EncodeTrackStream({arm}, 2, &keys, &why)) << why;
  std::vector<Animation::Header> headers(1);
  headers[0].m_nFrames = 2;
  headers[0].m_nSourceRate = 25;
  headers[0].m_Flags = Animation::kFlagBoneTracks;
  headers[0].m_Offset20 = 0;
  headers[0].m_Offset16 = headers[0].m_RootTrackOffset = headers[0].m_FacialTrackOffset = -1;
  test::SmallAnimDataBase anims(headers, keys);
  ZRenderBoneResources r = MakeResources(4);
  // 12 is the float index at which bone 1's record starts, twelve floats after bone 0's.
  r.boneRemaps[3][14] = 12;
  r.boneParents[4][2] = 1;

  for (bool fullBodyPlaying : {false, true}) {
    SCOPED_TRACE(fullBodyPlaying ? "full-body playing" : "nothing playing");
    ZLnkAnimController c;
    c.m_LastFullBody = 0;
    if (fullBodyPlaying) c.m_Channels[0].m_Mode = Animation::kStateLoop | kFull;
    const ZRenderEntryBones entry(c, r, {0, 1, 2, 3, 4}, false, 4);
    const float* bone1 = c.GetPreviousBone(1);
    if (fullBodyPlaying) {
      for (int i = 0; i < 7; ++i) EXPECT_EQ(bone1[i], r.bindPose[std::size_t(7 + i)]);
      continue;
    }
    EXPECT_NEAR(bone1[0], h, 1e-3f);
    EXPECT_NEAR(bone1[3], h, 1e-3f);
    const float* bone2 = c.GetPreviousBone(2);
    // Bone 2 has no track, so its previous pose must match the bind pose exactly even though its
    // parent moved: the previous pose is local, not composed.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(bone2[i], r.bindPose[std::size_t(14 + i)]);

    // The records are composed: bone 0 the identity at the origin, bone 1 the sampled rotation
    // as a matrix at its bind position, bone 2 (bone 1's child) carried round by bone 1.
    const float* records = entry.GetBoneRecords();
    // A record is nine matrix floats followed by three of position. Bone 0's bind position is (0,
    // 0, 0.5), yet its record must sit at the origin, which is why bone 1's record can be compared
    // with its local values directly.
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(records[i], identity[i]) << "bone 0, float " << i;
    const ZQuat q1{bone1[0], bone1[1], bone1[2], bone1[3]};
    ZMat3 m1;
    ZMat3::FromQuat(m1, q1);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(records[12 + i], m1.Floats()[i], 1e-5f) << "bone 1, float " << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(records[12 + 9 + i], r.bindPose[std::size_t(7 + 4 + i)]);
    // Bone 2 sits at (6, 8, 0.5) under bone 1, which stands at (3, 4, 0.5) turned a quarter
    // round x: (6, -0.5, 8) + (3, 4, 0.5).
    EXPECT_NEAR(records[24 + 9], 9.0f, 0.02f);
    EXPECT_NEAR(records[24 + 10], 3.5f, 0.02f);
    EXPECT_NEAR(records[24 + 11], 8.5f, 0.02f);
  }
}

}  // namespace
}  // namespace vq
