/*
 * Keeps a small pool of trail slots and works out how finely a geom's latest movement is divided.
 * AddTrailSample asks FindSlot for the slot of this object's own record, measures the distance
 * from the stored position, then overwrites the stored pose. FindSlot reorders the pointers in
 * m_pSlotTable, not the slots, and the first m_nUsedSlots pointers are the ones in use.
 */
#include "engine/geomsbase/kinds/ZMotionBlur.h"

#include <algorithm>
#include <cmath>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

namespace {

std::int32_t BlurFrameCount() { return g_pSys ? g_pSys->Timer().m_lFrameCount : 0; }

}  // namespace

ZGeomClassEntry& ZMotionBlur::StaticClassEntry() { return geomclass::ZMotionBlur; }

ZMotionBlur::ZMotionBlur() {
  for (int i = 0; i < kSlots; ++i) m_pSlotTable[i] = &m_Slots[i];
}

void ZMotionBlur::OnInitStage0() { m_pBaseGeom->SetExcluded(true); }

ZMotionBlurSlot* ZMotionBlur::FindSlot(ZGEOMREF geom, std::int32_t key) {
  const std::int32_t now = BlurFrameCount();
  ZMotionBlurSlot* found = nullptr;
  int i = 0;
  while (i < m_nUsedSlots) {
    ZMotionBlurSlot* slot = m_pSlotTable[i];
    // A slot last used at frame 100 survives frame 356 and is freed at 357. The index stays put
    // afterwards, because the slot swapped in is still unchecked.
    if (now - slot->m_lLastUsed > kSlotFrames) {
      // The last used slot moves into the gap; the freed one goes behind the used ones.
      --m_nUsedSlots;
      std::swap(m_pSlotTable[i], m_pSlotTable[m_nUsedSlots]);
      continue;
    }
    if (!found && slot->m_rGeom == geom && slot->m_lKey == key) found = slot;
    ++i;
  }
  if (!found) {
    if (m_nUsedSlots >= kSlots) return nullptr;
    found = m_pSlotTable[m_nUsedSlots++];
    *found = ZMotionBlurSlot{};
    found->m_rGeom = geom;
    found->m_lKey = key;
    found->m_bNew = true;
  }
  found->m_lLastUsed = now;
  return found;
}

int ZMotionBlur::AddTrailSample(const void* gate, const ZMat3& rotation, const ZVec3& position,
                                float* fractions) {
  if (!gate) return 0;
  ZMotionBlurSlot* slot = FindSlot(GetRefFromGeom(this), 0);
  if (!slot) return 0;
  int stepped = 0;
  if (!slot->m_bNew) {
    const float moved = ZVec3::Distance(position, slot->m_vLastPosition);
    // Moving 10 units gives floor(3.5) = 3 divisions and the fractions 1, 2/3 and 1/3. Moving 100
    // units gives 26 divisions but stops after 16 steps, at 11/26.
    const float divisions = std::floor(moved / 4.0f + 1.0f);
    const int count = divisions < float(kMaxInterpolation) ? int(divisions) : kMaxInterpolation;
    const float step = 1.0f / divisions;
    float t = 1.0f;
    for (; stepped < count; ++stepped, t -= step) {
      if (fractions) fractions[stepped] = t;
    }
  }
  slot->m_bNew = false;
  slot->m_mLastRotation = rotation;
  slot->m_vLastPosition = position;
  return stepped;
}

}  // namespace vq
