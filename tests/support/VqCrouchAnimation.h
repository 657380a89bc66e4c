// A crouch of the standard skeleton for tests: the pelvis lowered to half its rest height
// ("Pelvis y" 0.5) over 10 frames, on the torso's body group. Header-only; the user links
// vq_engine_geomsextend.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/geomsextend/animation/controller/ZChannelPose.h"
#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"
#include "engine/geomsextend/animation/tracks/AnimTrackEncoder.h"

namespace vq::test {

inline ZAnimResourceDesc::Animation CrouchAnimation() {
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

}  // namespace vq::test
