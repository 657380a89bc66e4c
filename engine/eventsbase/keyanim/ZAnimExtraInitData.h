// Writes the extra init data the animation events read: a chunk tree whose children are a
// "KEYS" track (read by ZMatPosAnim) and a 0x80004 parameter chunk (read by ZParamAnim).
//
// A "KEYS" payload holds ten words: sample count, first frame, last frame, frame step, then
// for rotation and for position the offsets of a sample-to-key table, a key-to-sample table
// and the keys (see ZAnimTrack.h). The offsets count from the start of the scene data block,
// so the writer also lists where they sit: whoever places the bytes at offset 'at' of the
// block adds 'at' to each listed word (ZScenePackageWriter does this for a geom's event data).
// The tables and keys are the root chunk's own data, so they lie inside the extra init data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/zstdlib/math/ZQuat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

struct ZKeyTrackDesc {
  std::int32_t firstFrame = 0;
  std::int32_t lastFrame = 0;
  std::int32_t frameStep = 1;  // frames per sample
  // Keys at samples (ascending, the first at sample 0); samples = (last - first) / step + 1.
  std::vector<std::uint32_t> rotationSamples;
  std::vector<ZQuat> rotations;
  std::vector<std::uint32_t> positionSamples;
  std::vector<ZVec3> positions;
};

struct ZParamChannelDesc {
  std::uint32_t tag = 0;  // 0x100001 or 0x100002
  struct Key {
    std::int32_t frame;
    float value;
  };
  std::vector<Key> keys;  // by frame
};

struct ZParamTrackDesc {
  std::int32_t startFrame = 0;
  std::int32_t endFrame = 0;  // the run's frame count
  std::vector<ZParamChannelDesc> channels;
};

// Another child chunk of the extra init data, written as it is (a camera's "CUTS" track).
struct ZExtraInitChunk {
  std::uint32_t tag = 0;
  std::vector<std::uint8_t> bytes;
};

struct ZAnimExtraInitData {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint32_t> relocations;  // byte positions of words that count from 'bytes'
};

// False, with the reason in 'error', when a track is inconsistent (no keys, keys not at
// ascending samples starting at 0, a sample past the end, frames reversed, a step below 1).
// `others` follow the tracks as further children of the root chunk.
bool BuildAnimExtraInitData(const ZKeyTrackDesc* keys, const ZParamTrackDesc* params, ZAnimExtraInitData& out,
                            std::string& error, const std::vector<ZExtraInitChunk>& others = {});
// Adds 'at' to every relocated word of bytes placed at offset 'at' of a block.
void RelocateAnimExtraInitData(std::vector<std::uint8_t>& bytes, const std::vector<std::uint32_t>& relocations,
                               std::uint32_t at);

}  // namespace vq
