/*
 * Hands out palettes by moving one index up the array; nothing is given back singly, since a new
 * generation just puts the index back to 1. The cache sits behind a function-local static pointer,
 * filled by the first Create and emptied by Destroy.
 */
#include "velmor3/background/crowds/animation/ZHFlowAnimCache.h"

namespace vq {

namespace {

// The one cache of the program; crowds borrow it.
std::unique_ptr<ZHFlowAnimCache>& ProgramCache() {
  static std::unique_ptr<ZHFlowAnimCache> cache;
  return cache;
}

}  // namespace

void ZHFlowPalette::SetIdentity() {
  for (ZMatPos& m : bones) {
    ZMat3::SetIdentity(m.rot);
    m.pos = ZVec3{0.0f, 0.0f, 0.0f};
  }
}

ZHFlowAnimCache* ZHFlowAnimCache::Get() { return ProgramCache().get(); }

ZHFlowAnimCache& ZHFlowAnimCache::Create() {
  if (!ProgramCache()) ProgramCache() = std::make_unique<ZHFlowAnimCache>();
  return *ProgramCache();
}

void ZHFlowAnimCache::Destroy() { ProgramCache().reset(); }

ZHFlowAnimCache::ZHFlowAnimCache() : m_pEntries(new ZHFlowPalette[kEntries]) {
  for (int i = 0; i < kEntries; ++i) m_pEntries[i].SetIdentity();
}

void ZHFlowAnimCache::Reset(std::uint32_t frame) {
  if (frame == m_LastFrame) return;
  m_LastFrame = frame;
  ResetNow();
}

void ZHFlowAnimCache::ResetNow() {
  m_nUsed = 1;
  // After 0xFFFFFFFF the increment gives 0, which is skipped so that 0 stays free to mean no
  // generation.
  if (++m_Generation == 0) m_Generation = 1;
}

ZHFlowPalette* ZHFlowAnimCache::Take() {
  if (m_nUsed >= kEntries) return nullptr;
  return &m_pEntries[m_nUsed++];
}

}  // namespace vq
