// A cut-sequence camera's "CUTS" track as the camera binds it: every key of every shot read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/eventsbase/cutsequence/ZCutSequenceTrack.h"
#include "fuzz/support/VqFuzz.h"

using namespace vq;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::QuietLog();
  // Copied so that a read past the track is a read past the allocation.
  const std::vector<std::uint8_t> bytes(data, data + size);
  ZCutSequenceTrack track;
  if (!track.Bind(bytes.empty() ? nullptr : bytes.data(), bytes.size(), "fuzz")) return 0;
  fuzz::NoteLoaded();
  float sink = 0.0f;
  for (int s = 0; s < track.GetShotCount(); ++s) {
    const ZCutSequenceShot& shot = track.GetShot(s);
    for (std::uint32_t k = 0; k < shot.keyCount; ++k) {
      const ZCutSequenceKey key = track.GetKey(s, k);
      sink += float(key.frame) + key.position.x + key.rotation.row2.z + key.fov;
    }
  }
  volatile float keep = sink;
  (void)keep;
  return 0;
}
