// ZBloodTrails, the marks of a bleeding character's trail: 32 slots, the newest 24 kept; saved
// with the scene state (position, angle, size) and projected again straight down after a
// load. A mark's material comes from the level's material description table: the
// "BloodTrails" value of the surface hit names a geom whose render prim is the decal's
// material; without one no mark is made. Freeing a mark tells the game data. Published as
// the level value "rBloodTrails".
#pragma once

#include "engine/geomsbase/marks/ZProjectMarks.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZBloodTrails : public ZProjectMarks {
  VQ_GEOM_CLASS(ZBloodTrails)

 public:
  ZBloodTrails();
  void Exchange(ISerializerStream* stream, bool writing) override;
  void OnFrameUpdate() override;
  void FreeMark(int slot) override;

  // The size must be above 0 (a programming error otherwise). The slot, or -1 when the
  // surface has no trail material or no decal was made.
  int AddTrailMark(const ZLineTest& hit, float size, float angle, std::uint32_t flag);

  ZVec3 m_vPositions[32]{};
  float m_fAngles[32] = {};
  float m_fSizes[32] = {};

 protected:
  const char* LevelValueName() const override { return "rBloodTrails"; }
};

// The surface material a segment test hit: the collision world's first result word, 1 when
// it names none.
std::int32_t HitMaterial(const ZLineTest& hit);

}  // namespace vq
