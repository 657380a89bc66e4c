// Test support for the channel-pose and bone-pass tests: animations with channel tracks that
// hold given values (constant over their frames), in a small database, and a controller bound
// to the standard skeleton through the CPU render entry.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/drawing/prim/ZRenderBoneResources.h"
#include "engine/drawing/entry/ZRenderEntryBones.h"
#include "engine/geomsextend/animation/controller/ZChannelPose.h"
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/animation/skeleton/ZStandardSkeleton.h"
#include "engine/geomsextend/animation/tracks/AnimTrackEncoder.h"
#include "tests/engine/geomsextend/animation/controller/AnimTestGeoms.h"

namespace vq::test {

// One animation: its frame count, body-group mask, header flags (the channel-track flag is
// added) and tracks. Channel values lie in -1 .. 1 (kind 1, quantised to about 5e-4).
struct ChannelAnim {
  using Values = std::vector<std::pair<int, float>>;
  using Rotations = std::vector<std::pair<int, ZQuat>>;
  ChannelAnim(int frames_, unsigned mask_, std::uint32_t flags_ = 0, Values channels_ = {}, Rotations rotations_ = {},
              Values facial_ = {}, Rotations bones_ = {})
      : frames(frames_), mask(mask_), flags(flags_), channels(std::move(channels_)),
        rotations(std::move(rotations_)), facial(std::move(facial_)), bones(std::move(bones_)) {}

  int frames;
  unsigned mask;
  std::uint32_t flags;
  Values channels;     // channel, value
  Rotations rotations; // rotation index, value
  Values facial;       // facial name index, weight (0 .. 1)
  Rotations bones;     // bone-track id (standard id), rotation
};

inline Animation::TrackKeys ConstScalarTrack(int id, float value, int frames) {
  Animation::TrackKeys t;
  t.id = id;
  t.kind = 1;
  t.bits = 14;
  t.values.assign(std::size_t(frames), value);
  return t;
}

inline Animation::TrackKeys ConstRotationTrack(int id, ZQuat q, int frames) {
  Animation::TrackKeys t;
  t.id = id;
  t.kind = 3;
  t.bits = 14;
  t.rotations.assign(std::size_t(frames), q);
  return t;
}

inline void AppendStream(std::vector<Animation::TrackKeys> tracks, int frames, std::vector<std::uint8_t>& keys,
                         std::int32_t& offset) {
  std::sort(tracks.begin(), tracks.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  while (keys.size() % 4) keys.push_back(0);
  offset = std::int32_t(keys.size());
  std::string why;
  EXPECT_TRUE(Animation::EncodeTrackStream(tracks, frames, &keys, &why)) << why;
}

// A database of the animations, in order; owned in place (the database reads its block there).
inline std::unique_ptr<SmallAnimDataBase> MakeChannelAnims(const std::vector<ChannelAnim>& anims) {
  std::vector<Animation::Header> headers;
  std::vector<std::uint8_t> keys;
  for (const ChannelAnim& a : anims) {
    Animation::Header h{};
    h.m_nFrames = std::int16_t(a.frames);
    h.m_nSourceRate = 25;
    h.m_BodyGroupMask = std::uint16_t(a.mask);
    h.m_Flags = a.flags;
    h.m_Offset16 = h.m_Offset20 = h.m_RootTrackOffset = h.m_FacialTrackOffset = -1;
    std::vector<Animation::TrackKeys> tracks;
    for (const auto& [r, q] : a.rotations) tracks.push_back(ConstRotationTrack(r, q, a.frames));
    for (const auto& [c, v] : a.channels) tracks.push_back(ConstScalarTrack(10 + c, v, a.frames));
    if (!tracks.empty()) {
      h.m_Flags |= Animation::kFlagChannelTrack;
      AppendStream(tracks, a.frames, keys, h.m_Offset16);
    }
    if (!a.facial.empty()) {
      std::vector<Animation::TrackKeys> facial;
      for (const auto& [id, v] : a.facial) facial.push_back(ConstScalarTrack(id, v, a.frames));
      h.m_Flags |= Animation::kFlagFacialTrack;
      AppendStream(facial, a.frames, keys, h.m_FacialTrackOffset);
    }
    if (!a.bones.empty()) {
      std::vector<Animation::TrackKeys> bones;
      for (const auto& [id, q] : a.bones) bones.push_back(ConstRotationTrack(id, q, a.frames));
      h.m_Flags |= Animation::kFlagBoneTracks;
      AppendStream(bones, a.frames, keys, h.m_Offset20);
    }
    headers.push_back(h);
  }
  return std::make_unique<SmallAnimDataBase>(headers, keys);
}

// The standard skeleton cut to its first `bones` bones, with the facial offsets of the bones cut
// off dropped (at 70 bones a body gets no look-at or lean).
inline ZSkeletonPrim StandardSkeletonCutTo(int bones) {
  ZSkeletonPrim s = MakeStandardSkeleton();
  const std::size_t n = std::size_t(bones);
  s.definitions.resize(n);
  s.restTransforms.resize(n);
  s.defaultPose.resize(n);
  s.parents.resize(n);
  s.orientations.resize(n);
  for (auto& offsets : s.facial.channels)
    offsets.erase(std::remove_if(offsets.begin(), offsets.end(),
                                 [&](const ZFacialBoneOffset& o) { return o.bone >= bones; }),
                  offsets.end());
  return s;
}

// A controller bound to the standard skeleton (facial set; or the given one) with a
// channel pose; bone 0 holds the identity world transform at the origin.
struct StandardRig {
  ZRenderBoneResources resources;
  ZLnkAnimController controller;
  std::unique_ptr<ZRenderEntryBones> entry;

  explicit StandardRig(bool channelPose = true, const ZSkeletonPrim& skeleton = MakeStandardSkeleton())
      : resources(ZRenderBoneResources::FromSkeleton(skeleton, 1)) {
    entry = std::make_unique<ZRenderEntryBones>(controller, resources, ZRenderEntryBones::Ids{1, 1, 1, 1, 1},
                                                channelPose, skeleton.BoneCount());
    SetWorld(ZVec3{0.0f, 0.0f, 0.0f});
  }
  void SetWorld(const ZVec3& position) {
    float* bone0 = controller.m_pBoneRecords;
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    std::memcpy(bone0, &identity, sizeof identity);
    bone0[9] = position.x;
    bone0[10] = position.y;
    bone0[11] = position.z;
  }
  // Plays `header` on channel i in `mode` (state and flags), frame 2, blend in frames.
  Animation::ActiveAnimation& Play(int i, const Animation::Header* header, std::uint32_t mode, int playId,
                                   float blend = 0.0f, float frame = 2.0f) {
    Animation::ActiveAnimation& ch = controller.m_Channels[i];
    ch.m_pHeader = header;
    ch.m_Mode = mode;
    ch.m_iPlayId = playId;
    ch.m_fBlend = blend;
    ch.m_fFrame = frame;
    controller.SortChannels();
    return ch;
  }
  const ZChannelPose& Pose() const { return *controller.m_pChannelPose; }
  const ZBodyGroupBlend& Record(int group) const { return controller.m_pBodyGroupBlends[group]; }
};

}  // namespace vq::test
