// Writes compressed key-track streams (the layout of AnimTrackStream.h) from plain keys: the
// tool that builds animation resources, the tests and the fuzz seeds use it.
//
// For every element the encoder quantises the keys, stores an element that never changes as
// a constant, else a base, the narrowest start-offset width and per block the narrowest delta
// width; a rotation drops its largest component (the code), so the stored three stay within
// +-0.71. Decoded values are within half a quantisation step of the keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/zstdlib/math/ZQuat.h"

namespace vq::Animation {

struct TrackKeys {
  int id = 0;    // 0 .. 65534, ascending over the tracks of a stream
  int kind = 0;  // 0 .. 8
  int bits = 0;  // N: the bits of a value (kinds 0-2, the positions of 4-8) or of a
                 // rotation component (kind 3); 0 .. 15
  // Kind 2: the range the values are quantised in; both 0 = floor and ceil of the values.
  std::int16_t rangeMin = 0;
  std::int16_t rangeMax = 0;
  std::vector<ZQuat> rotations;  // kinds 3-8: one unit quaternion per frame
  std::vector<float> values;     // frame-major, TrackScalarCount(kind) per frame
};

// Appends the stream of `tracks` for an animation of `frameCount` frames (1 .. 32767) to
// *out, followed by two zero bytes so the decoders' 24-bit reads stay inside it. False, with
// the reason in *why (when not null) and *out unchanged, when a track is malformed (kind,
// bits, id order, key count), values fall outside the kind's range, or the stream would not
// fit its 16-bit sizes.
bool EncodeTrackStream(const std::vector<TrackKeys>& tracks, int frameCount, std::vector<std::uint8_t>* out,
                       std::string* why);

}  // namespace vq::Animation
