/*
 * Turns hits into blood decals and keeps one record per slot, so that the marks can be saved and
 * made again. AddSplatter shapes the decal by the slope of the surface and fills the slot's data.
 * A load only arms the restore; the next OnFrameUpdate projects the records again, then steps the
 * slides through ReapplyGeometry and ApplyMarkGeometry, and last lets the base class age the ring.
 */
#include "engine/geomsbase/marks/ZBloodSplatters.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/marks/ZMarksLinks.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/system/modules/ZDecalControlBase.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/math/ZLineTest.h"

namespace vq {

bool IsBloodEnabled() { return !g_pSys || g_pSys->Options().bloodEnabled; }

ZGeomClassEntry& ZBloodSplatters::StaticClassEntry() { return geomclass::ZBloodSplatters; }

// The capacity must match the 32 entries of m_Records, which are indexed by slot.
ZBloodSplatters::ZBloodSplatters() { Configure(32, 16, 4, 1); }

template <class T, int Type>
static void Field(ISerializerStream* stream, const char* name, T& value) {
  if (stream->BeginField(stream->GetKeyId(name), Type)) {
    if constexpr (Type == kFieldFloat) stream->SerializeFloat(value);
    if constexpr (Type == kFieldInt) stream->SerializeInt(value);
    if constexpr (Type == kFieldBool) stream->SerializeBool(value);
  }
  stream->EndField(Type);
}

static void VectorField(ISerializerStream* stream, const char* name, ZVec3& v) {
  float xyz[3] = {v.x, v.y, v.z};
  stream->SerializeFloatArray(stream->GetKeyId(name), xyz, 3);
  v = ZVec3{xyz[0], xyz[1], xyz[2]};
}

void ZBloodSplatters::Exchange(ISerializerStream* stream, bool writing) {
  ZSTDOBJ::Exchange(stream, writing);
  for (Record& r : m_Records) {
    VectorField(stream, "m_vStartPos", r.m_vStartPos);
    VectorField(stream, "m_vDirAndLength", r.m_vDirAndLength);
    Field<std::int32_t, kFieldInt>(stream, "m_lSourcePrim", r.m_lSourcePrim);
    Field<float, kFieldFloat>(stream, "m_fSize", r.m_fSize);
    Field<float, kFieldFloat>(stream, "m_fSlideCount", r.m_fSlideCount);
    Field<bool, kFieldBool>(stream, "m_bFadeDown", r.m_bFadeDown);
    Field<bool, kFieldBool>(stream, "m_bSlide", r.m_bSlide);
    Field<bool, kFieldBool>(stream, "m_bOverrideVisibility", r.m_bOverrideVisibility);
  }
  if (!writing) RestoreAfterLoad();
}

int ZBloodSplatters::AddSplatter(const ZLineTest& hit, std::int32_t material, float size, bool fadeWithSize,
                                 bool slide, bool quiet) {
  if (!IsBloodEnabled()) return 0;
  size = std::max(size, 15.0f);
  ZVec3 normal;
  hit.GetTriangleNormal(normal);
  float width, height, slideCount = 0.0f;
  float offsets[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // The normal of a wall or steep slope has little height: size 40 gives a 24 by 60 decal there
  // and a 30 by 30 one elsewhere.
  if (std::fabs(normal.y) < 0.3f) {
    width = 0.6f * size;
    height = 1.5f * size;
    offsets[1] = 0.5f;
    if (slide) slideCount = 0.5f;
  } else {
    width = height = 0.75f * size;
  }
  if (!quiet) MaybeAnnounce(hit, kAnnounceBloodSplatter);
  const int slot = AddMark(hit, material, width, height, offsets, 0);
  if (slot < 0) return slot;
  // Written only now because AddMark may have recycled the oldest slot, and FreeMark clears that
  // slot's values and record.
  m_SlotValues[slot] = slideCount;
  Record& r = m_Records[slot];
  r.m_vStartPos = hit.start;
  r.m_vDirAndLength = hit.segment;
  r.m_lSourcePrim = std::int32_t(hit.result[1]);
  r.m_fSize = size;
  r.m_fSlideCount = slideCount;
  r.m_bFadeDown = fadeWithSize;
  r.m_bSlide = slide;
  r.m_bOverrideVisibility = quiet;
  if (fadeWithSize) {
    // Set before the call below, since SetMarkFade reads it for the starting fade.
    m_FadeSize[slot] = size;
    SetMarkFade(slot, 0.0f);
  } else {
    m_FadeSize[slot] = 0.0f;
  }
  return slot;
}

void ZBloodSplatters::OnFrameUpdate() {
  const float seconds = TakeFrameSeconds();
  ReprojectOnce("splatters found no surface again", [&] {
    return ReprojectRecords(m_Records, [&](const Record& r) {
      ZLineTest test;
      if (!LineTestScene(test, r.m_vStartPos, r.m_vDirAndLength)) return false;
      // The quiet argument keeps a loaded mark from being announced again. AddSplatter stores that
      // flag and a fresh slide count, so both are put back below.
      const int slot = AddSplatter(test, r.m_lSourcePrim, r.m_fSize, r.m_bFadeDown, r.m_bSlide, true);
      if (slot < 0) return false;
      m_SlotValues[slot] = r.m_fSlideCount;
      m_Records[slot].m_fSlideCount = r.m_fSlideCount;
      m_Records[slot].m_bOverrideVisibility = r.m_bOverrideVisibility;
      return true;
    });
  });
  // Raising to the elapsed frames makes the decay independent of the frame rate: 1/30 s gives 0.99
  // squared, about 0.98.
  m_fSlideFactor = std::pow(0.99f, seconds * 60.0f);
  if (seconds > 0.0f) {
    for (int slot = 0; slot < m_nCapacity; ++slot) {
      if (!m_Decals[slot] || !(m_SlotValues[slot] > 0.01f)) continue;
      m_fSlideFrom = m_SlotValues[slot];
      m_SlotValues[slot] *= m_fSlideFactor;
      m_Records[slot].m_fSlideCount = m_SlotValues[slot];
      ReapplyGeometry(slot);
    }
  }
  ZProjectMarks::OnFrameUpdate();
}

void ZBloodSplatters::ApplyMarkGeometry(ZDecalGeometry& geometry, int slot) {
  // Scales the coordinates already in place, so the steps multiply up: a count going from 0.5 to
  // 0.495 gives 1.495 / 1.5, about 0.997. A second call for the same step would scale twice.
  const float scale = (m_SlotValues[slot] + 1.0f) / (m_fSlideFrom + 1.0f);
  for (int i = 0; i < geometry.vertexCount; ++i) geometry.current[2 * i + 1] *= scale;
}

void ZBloodSplatters::SetMarkFade(int slot, float amount) {
  // Size 100 adds 40 * 0.025 * 0.5 = 0.5, so the mark starts half faded; from size 140 on it is
  // fully faded at once.
  if (m_FadeSize[slot] > 60.0f) amount = std::min(1.0f, amount + (m_FadeSize[slot] - 60.0f) * 0.025f * 0.5f);
  ZProjectMarks::SetMarkFade(slot, amount);
}

void ZBloodSplatters::FreeMark(int slot) {
  ZProjectMarks::FreeMark(slot);
  // The empty record has size 0, which the restore after a load skips.
  m_Records[slot] = Record();
  m_SlotValues[slot] = 0.0f;
  m_FadeSize[slot] = 0.0f;
}

}  // namespace vq
