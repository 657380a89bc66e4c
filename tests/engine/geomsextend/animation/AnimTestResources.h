// Animation resources shared by the animation tests: a small description covering raw keys,
// events (named and keyed), an animation without events, facial names, the name table and an
// animation set, and its bytes through the resource writer.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"

namespace vq::test {

// Three animations: raw keys with the root bone listed, a plain one, one without events.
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
