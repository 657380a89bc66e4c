// ZHFlowAnimCache: the program's one store of crowd bone palettes, shared by every crowd. It
// holds 64 palettes aligned to 16 bytes; entry 0 is the identity pose and is never handed out,
// so at most 63 poses and cross-fades are baked per frame for all crowds together.
//
// A palette is 10 bone matrices (rotation and position): matrix 0 the identity, matrices 1-9
// the clip's bones 0-8. A matrix takes a vertex of the template's bind pose to the posed
// character (the skinning transform).
//
// Entries are handed out in a generation: Reset (once per engine frame, by the first crowd that
// fills its instances) starts a new one, and every palette taken in an earlier generation is
// then free again, whichever crowd took it. Holders compare generations instead of being told.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/zstdlib/math/ZMat.h"

namespace vq {

struct alignas(16) ZHFlowPalette {
  static constexpr int kMatrices = 10;
  ZMatPos bones[kMatrices];

  void SetIdentity();
};

class ZHFlowAnimCache {
 public:
  static constexpr int kEntries = 64;

  // The program's cache; null until Create.
  static ZHFlowAnimCache* Get();
  // Makes the program's cache when there is none (the first crowd of a scene does).
  static ZHFlowAnimCache& Create();
  static void Destroy();

  ZHFlowAnimCache();
  ZHFlowAnimCache(const ZHFlowAnimCache&) = delete;
  ZHFlowAnimCache& operator=(const ZHFlowAnimCache&) = delete;

  // A new generation: every entry but the default is free. Once per engine frame: a second call
  // with the same frame number does nothing.
  void Reset(std::uint32_t frame);
  // Frees everything regardless of the frame.
  void ResetNow();
  // A free entry of this generation, or null when all 63 are in use.
  ZHFlowPalette* Take();
  bool IsFull() const { return m_nUsed >= kEntries; }
  int GetUsed() const { return m_nUsed; }
  std::uint32_t GetGeneration() const { return m_Generation; }
  const ZHFlowPalette* GetDefault() const { return &m_pEntries[0]; }
  ZHFlowPalette* GetEntry(int i) { return &m_pEntries[i]; }

 private:
  std::unique_ptr<ZHFlowPalette[]> m_pEntries;
  int m_nUsed = 1;                      // entry 0 is always taken
  std::uint32_t m_Generation = 1;       // 0 never names a live generation
  std::uint32_t m_LastFrame = 0xFFFFFFFFu;
};

}  // namespace vq
