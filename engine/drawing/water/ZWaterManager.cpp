/*
 * Keeps a fixed pool of rectangular water patches and an array of ripples that spread and fade
 * over them. RegisterPatch hands out a blank patch, StartRipple adds ripples, and Update ages them
 * and then links the patches to the ripples that reach them. These links point into the ripple
 * array, so they are rebuilt on each Update. One shared manager is created on request and set as
 * the current water surfaces.
 */
#include "engine/drawing/water/ZWaterManager.h"

#include <algorithm>

namespace vq {

namespace water_manager {
constexpr float kRippleTwoPi = 6.2831855f;
std::unique_ptr<ZWaterManager> s_pManager;

// Tests the square around the ripple, not its circle: at (11,11) with radius 1.2 it counts as
// touching a patch that ends at (10,10).
bool Overlaps(const ZWaterRipple& r, const ZWaterPatch& p) {
  const float x1 = p.originX + float(p.columns) * p.cellX, z1 = p.originZ + float(p.rows) * p.cellZ;
  return r.x + r.radius >= p.originX && r.x - r.radius <= x1 && r.z + r.radius >= p.originZ &&
         r.z - r.radius <= z1;
}
}  // namespace water_manager

using namespace water_manager;

ZWaterManager::ZWaterManager(std::uint32_t capacity)
    : m_lCapacity(std::min(capacity, kMaxPatches)),
      m_pRecords(new ZWaterPatch[m_lCapacity ? m_lCapacity : 1]()),
      m_pPointers(new ZWaterPatch*[m_lCapacity ? m_lCapacity : 1]()) {
  // The pointers are only ever reordered, with those in use first. The records stay where they
  // are, so a patch keeps its address while registered.
  for (std::uint32_t i = 0; i < m_lCapacity; ++i) m_pPointers[i] = &m_pRecords[i];
}

ZWaterPatch* ZWaterManager::RegisterPatch(const void* owner) {
  if (m_lInUse >= m_lCapacity) return nullptr;
  ZWaterPatch* patch = m_pPointers[m_lInUse++];
  *patch = ZWaterPatch{};
  patch->owner = owner;
  return patch;
}

void ZWaterManager::UnregisterPatch(const void* owner) {
  for (std::uint32_t i = 0; i < m_lInUse; ++i) {
    if (m_pPointers[i]->owner != owner) continue;
    // Swapping keeps the freed record in the list, ready for the next RegisterPatch.
    std::swap(m_pPointers[i], m_pPointers[m_lInUse - 1]);
    --m_lInUse;
    return;
  }
}

// Borders are included, and where patches overlap the first in pointer order wins.
ZWaterPatch* ZWaterManager::FindPatchAt(float x, float z) const {
  for (std::uint32_t i = 0; i < m_lInUse; ++i) {
    ZWaterPatch* p = m_pPointers[i];
    if (x >= p->originX && x <= p->originX + float(p->columns) * p->cellX && z >= p->originZ &&
        z <= p->originZ + float(p->rows) * p->cellZ)
      return p;
  }
  return nullptr;
}

bool ZWaterManager::FindSurface(float x, float z, float& height, std::uint32_t& value) const {
  const ZWaterPatch* patch = FindPatchAt(x, z);
  if (!patch) return false;
  height = patch->originY;
  // The index of the record, not of its pointer, so it does not change when other patches are
  // unregistered.
  value = std::uint32_t(patch - m_pRecords.get());
  return true;
}

void ZWaterManager::StartRipple(float x, float y, float z, std::uint32_t user, bool strong) {
  if (m_nRipples >= kMaxRipples) return;
  ZWaterRipple& r = m_Ripples[m_nRipples++];
  r = ZWaterRipple{};
  r.x = x, r.y = y, r.z = z;
  r.amplitude = strong ? kStrongAmplitude : kWeakAmplitude;
  r.radius = kStartRadius;
  r.falloff = 1.0f / kStartRadius;
  r.waveLength = kWaveLength;
  r.waveNumber = kRippleTwoPi / kWaveLength;
  r.frequency = kFrequency;
  r.user = user;
  r.decay = kDecay;
  r.growth = kGrowth;
}

// Decay and growth apply once per call; seconds only sets the phase.
void ZWaterManager::Update(float seconds) {
  for (int i = 0; i < m_nRipples;) {
    ZWaterRipple& r = m_Ripples[i];
    r.amplitude -= r.decay;
    if (r.amplitude > 0.0f) {
      r.radius += r.growth;
      r.falloff = 1.0f / r.radius;
      r.phase = seconds * r.frequency * kRippleTwoPi;
      ++i;
      continue;
    }
    // The last ripple takes this slot and is aged next.
    r = m_Ripples[--m_nRipples];
  }
  // Linked after the ageing, which moves ripples between slots.
  for (std::uint32_t p = 0; p < m_lInUse; ++p) {
    ZWaterPatch& patch = *m_pPointers[p];
    patch.rippleCount = 0;
    for (int i = 0; i < m_nRipples && patch.rippleCount < ZWaterPatch::kMaxRipples; ++i)
      if (Overlaps(m_Ripples[i], patch)) patch.ripples[patch.rippleCount++] = &m_Ripples[i];
  }
}

ZWaterManager* GetWaterManager() { return s_pManager.get(); }

// The capacity matters only for the call that creates the manager.
ZWaterManager& CreateWaterManager(std::uint32_t capacity) {
  if (!s_pManager) {
    s_pManager = std::make_unique<ZWaterManager>(capacity);
    SetWaterSurfaces(s_pManager.get());
  }
  return *s_pManager;
}

void DestroyWaterManager() {
  // Unset before the manager is freed, and only if it is still the current one.
  if (s_pManager && GetWaterSurfaces() == s_pManager.get()) SetWaterSurfaces(nullptr);
  s_pManager.reset();
}

}  // namespace vq
