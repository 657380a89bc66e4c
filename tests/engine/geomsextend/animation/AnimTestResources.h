// Animation resources shared by the animation tests: a small description covering raw keys,
// events (named and keyed), an animation without events, facial names, the name table and an
// animation set, and its bytes through the resource writer.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"
#include "tests/support/VqAnimTrackKeys.h"

namespace vq::test {

// An encoded stream of smooth tracks, one per (id, kind, bits), for `frames` frames.
inline std::vector<std::uint8_t> EncodeAnimStream(const std::vector<std::array<int, 3>>& tracks, int frames,
                                                  unsigned seed = 1) {
  std::mt19937 rng(seed);
  std::vector<Animation::TrackKeys> keys;
  for (const auto& t : tracks) keys.push_back(MakeAnimTrackKeys(rng, t[0], t[1], t[2], frames));
  std::vector<std::uint8_t> out;
  std::string why;
  EXPECT_TRUE(Animation::EncodeTrackStream(keys, frames, &out, &why)) << why;
  return out;
}

// Five animations: raw keys with the root bone listed, a plain one, one without events, one
// with channel, root and facial tracks, one with compressed bone tracks only.
inline ZAnimResourceDesc SmallAnimDescription() {
  ZAnimResourceDesc d;
  ZAnimResourceDesc::Animation raw;
  raw.name = "Walk";
  raw.frames = 16;
  raw.sourceRate = 30;
  raw.flags = Animation::kFlagAim;
  raw.flags2 = Animation::kFlag2UpperBody;
  raw.blendIn = 4.5f;
  raw.rootDisplacement[0] = 1.0f;
  raw.rootDisplacement[2] = -2.5f;
  raw.rawBones = {3, 56};
  for (int i = 0; i < 2 * raw.frames; ++i) raw.rawKeys.insert(raw.rawKeys.end(), {0, 0, 0, 1, float(i), 0, 0});
  raw.events = {{4, 7, 11, ""}, {5, 1024, 0, "Foot_L"}, {9, 7, 12, ""}, {12, 1024, 3, "Foot_R"}, {13, 7, 0, ""}};
  d.animations.push_back(raw);
  ZAnimResourceDesc::Animation idle;
  idle.name = "Idle";
  idle.frames = 10;
  idle.events = {{2, 1024, 0, "Foot_L"}};
  d.animations.push_back(idle);
  ZAnimResourceDesc::Animation quiet;
  quiet.name = "walk";
  quiet.frames = 2;
  quiet.hasEvents = false;
  d.animations.push_back(quiet);
  ZAnimResourceDesc::Animation aim;
  aim.name = "Aim";
  aim.frames = 20;
  aim.bodyGroupMask = 0x1ff;
  aim.channelStream = EncodeAnimStream({{0, 3, 10}, {1, 3, 12}, {10, 1, 8}, {40, 2, 9}, {73, 0, 7}}, 20);
  aim.rootStream = EncodeAnimStream({{56, 5, 0}}, 20, 2);
  aim.facialStream = EncodeAnimStream({{0, 1, 6}, {2, 1, 6}}, 20, 3);
  aim.events = {{0, 7, 1, ""}};
  d.animations.push_back(aim);
  ZAnimResourceDesc::Animation pose;
  pose.name = "Pose";
  pose.frames = 9;
  pose.boneStream = EncodeAnimStream({{3, 4, 9}, {57, 3, 11}}, 9, 4);
  d.animations.push_back(pose);
  d.facialNames = {"JawOpen", "BrowUp", "Blink"};
  d.nameTable = {{"Walk", 3}, {"Idle", 1}, {"walk", 7}, {"Run", -2}};
  ZAnimResourceDesc::AnimationSet set;
  set.name = "Sets\\Guard";
  set.slots = {{1, {{0x8, 0}, {0, 1}}}, {3, {{0, 2}}}};
  d.sets.push_back(set);
  return d;
}

inline std::vector<std::uint8_t> WriteAnim(const ZAnimResourceDesc& d) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(WriteAnimResource(d, &bytes, &error)) << error;
  return bytes;
}

}  // namespace vq::test
