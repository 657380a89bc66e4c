// Key tracks ("KEYS") and parameter channels (0x80004) in a geom's extra init data, as the
// key and parameter animation events read them. The input is a scene data block whose first
// word gives where the extra init data starts; a root that is a chunk tree (as the scene load
// checks) has its track bound and played at a spread of times and frame ranges, and its
// parameter channels played and read.
#include <cstdint>
#include <cstring>

#include "engine/eventsbase/keyanim/ZAnimEventCommon.h"
#include "engine/eventsbase/keyanim/ZParamAnim.h"
#include "engine/zstdlib/files/ZChunk.h"
#include "engine/zstdlib/math/ZAnimTrack.h"
#include "engine/zstdlib/math/ZRunParamAnim.h"
#include "fuzz/support/VqFuzz.h"

using namespace vq;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::QuietLog();
  if (size < 12) return 0;
  std::uint32_t rootAt = 0;
  std::memcpy(&rootAt, data, 4);
  rootAt = 4 + rootAt % std::uint32_t(size - 4);
  const std::uint8_t* root = data + rootAt;
  if (!SerializedChunkValidate(root, size - rootAt)) return 0;
  static const std::int32_t kTimes[] = {0, 1, 1000, 40000, 1 << 30, INT32_MAX, -5000, INT32_MIN};
  static const float kFrames[] = {0.0f, 3.0f, -1.0f, 1.0e9f};
  float sink = 0.0f;

  ZMatPosAnimData keys;
  const bool keysBound = BindExtraInitKeys(data, size, root, keys);
  if (keysBound) {
    for (bool loop : {true, false}) {
      for (float fps : {25.0f, -7.0f, 1.0e6f}) {
        ZRunMatPosAnim run;
        run.Init(&keys, 0, loop, fps);
        for (float start : kFrames) {
          run.SetStartFrame(start);
          run.SetEndFrame(start + 5.0f);
          for (std::int32_t t : kTimes) {
            ZMat3 r;
            ZVec3 p;
            sink += run.Evaluate(t, r, p) + p.x + r.row0.z;
          }
        }
      }
    }
  }
  std::size_t available = 0;
  const std::uint8_t* chunk = FindExtraInitChunk(root, kParamChunkTag, available);
  if (keysBound || chunk) fuzz::NoteLoaded();
  if (chunk) {
    for (bool loop : {true, false}) {
      ZRunParamAnim params;
      params.Init(chunk, available, loop, 25.0f);
      for (std::int32_t t : kTimes) {
        sink += params.Evaluate(t);
        float value = 0.0f;
        if (params.GetParam(kParamChannelTagA, &value)) sink += value;
        if (params.GetParam(kParamChannelTagB, &value)) sink += value;
      }
    }
  }
  volatile float keep = sink;
  (void)keep;
  return 0;
}
