// ZBloodStains, pools of blood on the floor: 32 slots, the newest 24 kept; saved with the
// scene state and projected again straight down from their stored point after a load. A new
// pool starts small and spreads to its full size over 15 seconds of game time (its texture
// coordinates scaled about the centre by 1 + 10 (t / 15)^4, t the seconds left). Published
// as the level value "rBloodStains". Nothing is added while blood is switched off.
#pragma once

#include "engine/geomsbase/marks/ZProjectMarks.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZBloodStains : public ZProjectMarks {
  VQ_GEOM_CLASS(ZBloodStains)

 public:
  static constexpr float kSpreadSeconds = 15.0f;

  // One saved pool; size 0 = none. The run time is the slot's seconds of spreading left.
  struct Record {
    ZVec3 m_vPos{0.0f, 0.0f, 0.0f};
    std::int32_t m_lSourcePrim = 0;
    float m_fSize = 0.0f;
    float m_fRunFrameTime = 0.0f;
    bool m_bOverrideVisibility = false;
  };

  ZBloodStains();
  void Exchange(ISerializerStream* stream, bool writing) override;
  void OnFrameUpdate() override;
  void ApplyMarkGeometry(ZDecalGeometry& geometry, int slot) override;
  void FreeMark(int slot) override;

  // 0 while blood is off; else the slot, or -1 when no decal was made.
  int AddStain(const ZLineTest& hit, std::int32_t material, float size, bool quiet);

  Record m_Records[32];

 protected:
  const char* LevelValueName() const override { return "rBloodStains"; }
};

}  // namespace vq
