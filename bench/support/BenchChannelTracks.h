// Channel tracks of a body in motion for the benchmarks that pose characters: every rotation
// of the channel pose turns a little about a fixed axis around the rest pose, every channel
// swings inside -1 .. 1 (angles in radians, positions as the rest pose keeps them). `seed`
// shifts the phases, so that animations made with different seeds differ.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/geomsextend/animation/controller/ZChannelPose.h"
#include "engine/geomsextend/animation/tracks/AnimTrackEncoder.h"

namespace vq::benchtracks {

inline std::vector<std::uint8_t> ChannelStream(int frames, int seed) {
  ZChannelPose rest;
  ZChannelPose::Reset(rest);
  std::vector<Animation::TrackKeys> tracks;
  for (int r = 0; r < ZChannelPose::kRotations; ++r) {
    Animation::TrackKeys t;
    t.id = r;
    t.kind = 3;
    t.bits = 12;
    for (int f = 0; f < frames; ++f) {
      const float a = 0.15f * std::sin(0.2f * float(f + seed + r));
      const ZQuat turn{std::sin(a), 0.0f, 0.0f, std::cos(a)};
      ZQuat q;
      ZQuat::Mul(q, rest.m_Rotations[r], turn);
      t.rotations.push_back(q);
    }
    tracks.push_back(t);
  }
  for (int c = 0; c < ZChannelPose::kChannels; ++c) {
    Animation::TrackKeys t;
    t.id = 10 + c;
    t.kind = 1;
    t.bits = 10;
    const float base = c == 3 ? 0.3f : (std::fabs(rest.m_Channels[c]) <= 1.0f ? rest.m_Channels[c] : 0.0f);
    for (int f = 0; f < frames; ++f) {
      const float v = base + 0.1f * std::sin(0.15f * float(f + 3 * c + seed));
      t.values.push_back(v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v));
    }
    tracks.push_back(t);
  }
  std::vector<std::uint8_t> out;
  std::string why;
  if (!Animation::EncodeTrackStream(tracks, frames, &out, &why)) std::abort();
  return out;
}

}  // namespace vq::benchtracks
