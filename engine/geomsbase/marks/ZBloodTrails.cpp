/*
 * Makes trail decals whose material is looked up from the surface hit, and keeps position, angle
 * and size in arrays indexed by slot. AddTrailMark fills them, Exchange saves them, and the first
 * OnFrameUpdate after a load rebuilds the marks from a copy. The base class then ages the ring,
 * and FreeMark clears a slot's entries and tells the links.
 */
#include "engine/geomsbase/marks/ZBloodTrails.h"

#include <algorithm>
#include <string>

#include "common/basic/ZAssert.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/marks/ZMarksLinks.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/zstdlib/math/ZLineTest.h"

namespace vq {

ZGeomClassEntry& ZBloodTrails::StaticClassEntry() { return geomclass::ZBloodTrails; }

std::int32_t HitMaterial(const ZLineTest& hit) { return hit.result[0] ? std::int32_t(hit.result[0]) : 1; }

ZBloodTrails::ZBloodTrails() { Configure(32, 24, 1, 0); }

void ZBloodTrails::Exchange(ISerializerStream* stream, bool writing) {
  ZSTDOBJ::Exchange(stream, writing);
  for (int i = 0; i < 32; ++i) {
    const std::string n = std::to_string(i);
    float xyz[3] = {m_vPositions[i].x, m_vPositions[i].y, m_vPositions[i].z};
    // The slot number is part of the key, as in "m_fTrailMarkAngle[3]", so each slot is saved
    // under names of its own.
    stream->SerializeFloatArray(stream->GetKeyId(("m_vTrailMarkPosition[" + n + "]").c_str()), xyz, 3);
    m_vPositions[i] = ZVec3{xyz[0], xyz[1], xyz[2]};
    if (stream->BeginField(stream->GetKeyId(("m_fTrailMarkAngle[" + n + "]").c_str()), kFieldFloat))
      stream->SerializeFloat(m_fAngles[i]);
    stream->EndField(kFieldFloat);
    if (stream->BeginField(stream->GetKeyId(("m_fTrailMarkSize[" + n + "]").c_str()), kFieldFloat))
      stream->SerializeFloat(m_fSizes[i]);
    stream->EndField(kFieldFloat);
  }
  if (!writing) RestoreAfterLoad();
}

int ZBloodTrails::AddTrailMark(const ZLineTest& hit, float size, float angle, std::uint32_t flag) {
  VQ_ASSERT_MSG(size > 0.0f, "ZBloodTrails: a trail mark of size 0 or below");
  const ZGEOMREF materialRef = GetMarksLinks().FindBloodTrailMaterial(HitMaterial(hit));
  const ZBaseGeom* materialRecord = materialRef ? GetBaseGeomFromRef(materialRef) : nullptr;
  // Leaves before AddMark, so a surface without trail material costs no older mark its slot.
  if (!materialRecord) return -1;
  static const float kOffsets[4] = {0.0f, -0.5f, -0.5f, 0.0f};
  const int slot = AddMark(hit, std::int32_t(materialRecord->m_RenderPrim), size, size, kOffsets, flag);
  if (slot < 0) return slot;
  m_SlotValues[slot] = 15.0f;
  m_vPositions[slot] = hit.hitPoint;
  m_fAngles[slot] = angle;
  m_fSizes[slot] = size;
  return slot;
}

void ZBloodTrails::OnFrameUpdate() {
  const float seconds = TakeFrameSeconds();
  ReprojectOnce("trail marks found no floor again", [&] {
    ZVec3 positions[32];
    float angles[32], sizes[32];
    // Works on copies, because AddTrailMark writes the same arrays under whatever slot it is given
    // while the loop is still reading. Clearing them first leaves size 0 in the slots that are not
    // refilled.
    std::copy(std::begin(m_vPositions), std::end(m_vPositions), positions);
    std::copy(std::begin(m_fAngles), std::end(m_fAngles), angles);
    std::copy(std::begin(m_fSizes), std::end(m_fSizes), sizes);
    std::fill(std::begin(m_vPositions), std::end(m_vPositions), ZVec3{0.0f, 0.0f, 0.0f});
    std::fill(std::begin(m_fAngles), std::end(m_fAngles), 0.0f);
    std::fill(std::begin(m_fSizes), std::end(m_fSizes), 0.0f);
    int lost = 0;
    for (int i = 0; i < 32; ++i) {
      if (!(sizes[i] > 0.0f)) continue;
      ZLineTest test;
      // A missed line test skips AddTrailMark, and either failure counts the mark as lost.
      if (!LineTestDown(test, positions[i]) || AddTrailMark(test, sizes[i], angles[i], 0) < 0) ++lost;
    }
    return lost;
  });
  if (seconds > 0.0f) {
    for (int slot = 0; slot < m_nCapacity; ++slot) {
      if (m_Decals[slot] && m_SlotValues[slot] > 0.0f)
        m_SlotValues[slot] = std::max(0.0f, m_SlotValues[slot] - seconds);
    }
  }
  ZProjectMarks::OnFrameUpdate();
}

void ZBloodTrails::FreeMark(int slot) {
  ZProjectMarks::FreeMark(slot);
  // Reached both when a mark expires and when the oldest one gives up its slot to a new one, so
  // the links hear of either.
  GetMarksLinks().OnTrailMarkFreed(slot);
  m_vPositions[slot] = ZVec3{0.0f, 0.0f, 0.0f};
  m_fAngles[slot] = 0.0f;
  m_fSizes[slot] = 0.0f;
  m_SlotValues[slot] = 0.0f;
}

}  // namespace vq
