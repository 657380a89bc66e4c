/*
 * Makes floor pools that grow in place. The slot value holds the seconds of spreading left;
 * AddStain starts it, OnFrameUpdate lowers it, and ApplyMarkGeometry turns it into the texture
 * scale. A load only fills the records, and the next frame update projects them again and resumes
 * each pool where its time stood.
 */
#include "engine/geomsbase/marks/ZBloodStains.h"

#include <algorithm>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/marks/ZBloodSplatters.h"
#include "engine/geomsbase/marks/ZMarksLinks.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/system/modules/ZDecalControlBase.h"
#include "engine/zstdlib/math/ZLineTest.h"

namespace vq {

ZGeomClassEntry& ZBloodStains::StaticClassEntry() { return geomclass::ZBloodStains; }

ZBloodStains::ZBloodStains() { Configure(32, 24, 1, 1); }

void ZBloodStains::Exchange(ISerializerStream* stream, bool writing) {
  ZSTDOBJ::Exchange(stream, writing);
  for (int i = 0; i < 32; ++i) {
    Record& r = m_Records[i];
    float xyz[3] = {r.m_vPos.x, r.m_vPos.y, r.m_vPos.z};
    stream->SerializeFloatArray(stream->GetKeyId("m_vPos"), xyz, 3);
    r.m_vPos = ZVec3{xyz[0], xyz[1], xyz[2]};
    if (stream->BeginField(stream->GetKeyId("m_lSourcePrim"), kFieldInt))
      stream->SerializeInt(r.m_lSourcePrim);
    stream->EndField(kFieldInt);
    if (stream->BeginField(stream->GetKeyId("m_fSize"), kFieldFloat)) stream->SerializeFloat(r.m_fSize);
    stream->EndField(kFieldFloat);
    // The slot's run time is what is saved.
    if (writing && m_Decals[i]) r.m_fRunFrameTime = m_SlotValues[i];
    if (stream->BeginField(stream->GetKeyId("m_fRunFrameTime"), kFieldFloat))
      stream->SerializeFloat(r.m_fRunFrameTime);
    stream->EndField(kFieldFloat);
    if (stream->BeginField(stream->GetKeyId("m_bOverrideVisibility"), kFieldBool))
      stream->SerializeBool(r.m_bOverrideVisibility);
    stream->EndField(kFieldBool);
  }
  if (!writing) RestoreAfterLoad();
}

int ZBloodStains::AddStain(const ZLineTest& hit, std::int32_t material, float size, bool quiet) {
  if (!IsBloodEnabled()) return 0;
  static const float kNoOffsets[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const int slot = AddMark(hit, material, size, size, kNoOffsets, 0);
  if (slot >= 0) {
    m_SlotValues[slot] = kSpreadSeconds;
    // Shrinks the pool at once: with all 15 seconds left the scale is 11, so it does not show at
    // full size before the first frame step.
    ReapplyGeometry(slot);
    m_Records[slot] = Record{hit.hitPoint, material, size, kSpreadSeconds, quiet};
  }
  // Reached even when no decal was made.
  if (!quiet) MaybeAnnounce(hit, kAnnounceBloodPool);
  return slot;
}

void ZBloodStains::OnFrameUpdate() {
  const float seconds = TakeFrameSeconds();
  ReprojectOnce("pools found no floor again", [&] {
    return ReprojectRecords(m_Records, [&](const Record& r) {
      ZLineTest test;
      if (!LineTestDown(test, r.m_vPos)) return false;
      const int slot = AddStain(test, r.m_lSourcePrim, r.m_fSize, true);
      if (slot < 0) return false;
      // AddStain restarted the spread at 15 seconds; the saved time replaces it, clamped so that
      // the scale stays between 1 and 11.
      m_SlotValues[slot] = std::clamp(r.m_fRunFrameTime, 0.0f, kSpreadSeconds);
      m_Records[slot].m_fRunFrameTime = m_SlotValues[slot];
      m_Records[slot].m_bOverrideVisibility = r.m_bOverrideVisibility;
      ReapplyGeometry(slot);
      return true;
    });
  });
  if (seconds > 0.0f) {
    for (int slot = 0; slot < m_nCapacity; ++slot) {
      if (!m_Decals[slot] || !(m_SlotValues[slot] > 0.0f)) continue;
      // Stops at exactly 0, so the last reapply gives scale 1 and the slot is skipped from then
      // on.
      m_SlotValues[slot] = std::max(0.0f, m_SlotValues[slot] - seconds);
      ReapplyGeometry(slot);
      m_Records[slot].m_fRunFrameTime = m_SlotValues[slot];
    }
  }
  ZProjectMarks::OnFrameUpdate();
}

void ZBloodStains::ApplyMarkGeometry(ZDecalGeometry& geometry, int slot) {
  const float t = m_SlotValues[slot] / kSpreadSeconds;
  const float scale = 1.0f + 10.0f * t * t * t * t;
  // Starts from the projected coordinates, not the current ones, so repeated calls do not add up.
  // At 7.5 seconds left t is 0.5, the scale 1.625, and a coordinate of 1 becomes 1.3125.
  for (int i = 0; i < 2 * geometry.vertexCount; ++i)
    geometry.current[i] = 0.5f + (geometry.projected[i] - 0.5f) * scale;
}

void ZBloodStains::FreeMark(int slot) {
  ZProjectMarks::FreeMark(slot);
  // Size 0 marks the record as empty, so a freed pool is not projected again after a load.
  m_Records[slot] = Record();
  m_SlotValues[slot] = 0.0f;
}

}  // namespace vq
