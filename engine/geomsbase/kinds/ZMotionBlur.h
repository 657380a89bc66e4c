// ZMotionBlur: keeps the trail of moving geoms for the motion-blur drawing. A trail slot
// belongs to a (geom, key) pair and remembers its last rotation and position; a slot unused
// for more than 256 frames is given back on the next search, and at most 16 slots are in use.
// Each new sample of a slot that already has one is stepped through interpolation fractions
// from 1 down, one per 4 units moved (at most 16). The object excludes its own record at init
// stage 0, so it never draws or bounds anything itself.
#pragma once

#include <cstdint>

#include "engine/geomsbase/geoms/ZSTDOBJ.h"

namespace vq {

struct ZMotionBlurSlot {
  ZGEOMREF m_rGeom = 0;
  std::int32_t m_lKey = 0;
  ZVec3 m_vLastPosition{0.0f, 0.0f, 0.0f};
  ZMat3 m_mLastRotation{};
  std::int32_t m_lLastUsed = 0;  // frame count of the last search that found or took it
  bool m_bNew = false;           // taken, no sample yet
};

class ZMotionBlur : public ZSTDOBJ {
  VQ_GEOM_CLASS(ZMotionBlur)

 public:
  static constexpr int kSlots = 16;
  static constexpr std::int32_t kSlotFrames = 256;  // unused longer than this: free again
  static constexpr int kMaxInterpolation = 16;

  ZMotionBlur();
  void OnInitStage0() override;
  // The slot of (geom, key), taken when there is none (marked new); null when all 16 are in
  // use. Slots unused for more than 256 frames are freed on the way; the slot found or taken
  // is stamped with the current frame.
  ZMotionBlurSlot* FindSlot(ZGEOMREF geom, std::int32_t key);
  // With a non-null gate: the slot of this object's record (key 0) takes the sample. Returns
  // the number of interpolation fractions stepped (0 for a slot's first sample or no gate);
  // `fractions`, when given, receives them (kMaxInterpolation room).
  int AddTrailSample(const void* gate, const ZMat3& rotation, const ZVec3& position,
                     float* fractions = nullptr);
  int GetUsedSlots() const { return m_nUsedSlots; }

  ZMotionBlurSlot m_Slots[kSlots];
  ZMotionBlurSlot* m_pSlotTable[kSlots];  // the used slots first, m_nUsedSlots of them
  std::int32_t m_nUsedSlots = 0;
};

}  // namespace vq
