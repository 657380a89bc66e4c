// Writes a cut-sequence camera's track (the "CUTS" chunk payload that ZCutSequenceTrack reads)
// from shots described by their camera settings and keys. Each shot's record is written with
// the key count of its keys and a zero in the old key-address word.
//
// A shot's keys may be written as given (rising frames) or filled: one key for every frame
// from the first given key's frame to the last's, positions and fields of view blended
// linearly and rotations along the shorter arc between the given keys around each frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/eventsbase/cutsequence/ZCutSequenceTrack.h"

namespace vq {

struct ZCutSequenceShotDesc {
  ZCutSequenceShot shot;  // its key count is the number of keys written
  std::vector<ZCutSequenceKey> keys;
  bool fill = false;  // one key a frame between the given keys
};

// False, with the reason in `error`, for a shot of fewer than two keys, of frames that do not
// rise, or filled over 90,000 frames or more. The result binds with ZCutSequenceTrack::Bind.
bool WriteCutSequenceTrack(const std::vector<ZCutSequenceShotDesc>& shots, std::vector<std::uint8_t>& out,
                           std::string& error);

// One key a frame from keys[0].frame to keys.back().frame; `keys` rise and number two or more.
std::vector<ZCutSequenceKey> FillCutSequenceKeys(const std::vector<ZCutSequenceKey>& keys);

}  // namespace vq
