// ZBloodSplatters, blood splattered onto walls and floors: 32 slots, the newest 16 kept;
// saved with the scene state and projected again along their stored segment after a load.
// On a steep surface (|normal y| < 0.3) a splatter is a tall decal that may slide: its slide
// count dies away by 0.99 per 60 Hz frame while its texture stretches. Published as the level
// value "rBloodSplatters". Nothing is added while blood is switched off ("NoBlood").
#pragma once

#include "engine/geomsbase/marks/ZProjectMarks.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZBloodSplatters : public ZProjectMarks {
  VQ_GEOM_CLASS(ZBloodSplatters)

 public:
  // One saved splatter; size 0 = none.
  struct Record {
    ZVec3 m_vStartPos{0.0f, 0.0f, 0.0f};
    ZVec3 m_vDirAndLength{0.0f, 0.0f, 0.0f};
    std::int32_t m_lSourcePrim = 0;
    float m_fSize = 0.0f;
    float m_fSlideCount = 0.0f;
    bool m_bFadeDown = false;
    bool m_bSlide = false;
    bool m_bOverrideVisibility = false;
  };

  ZBloodSplatters();
  // The 32 records after the geom's own fields; loading restores them at the next frame.
  void Exchange(ISerializerStream* stream, bool writing) override;
  void OnFrameUpdate() override;
  // Stretches the decal's second texture coordinate by the slide of this frame.
  void ApplyMarkGeometry(ZDecalGeometry& geometry, int slot) override;
  // A splatter that fades with its size fades further the larger it is beyond 60.
  void SetMarkFade(int slot, float amount) override;
  void FreeMark(int slot) override;

  // 0 while blood is off; else the slot, or -1 when no decal was made. Sizes below 15 count
  // as 15; `quiet` marks are not announced.
  int AddSplatter(const ZLineTest& hit, std::int32_t material, float size, bool fadeWithSize, bool slide,
                  bool quiet);

  Record m_Records[32];
  float m_FadeSize[kMaxMarkSlots] = {};
  float m_fSlideFactor = 1.0f;

 protected:
  const char* LevelValueName() const override { return "rBloodSplatters"; }

 private:
  float m_fSlideFrom = 0.0f;  // the slot's slide count before this frame's step
};

// True unless the ini option "NoBlood" is set.
bool IsBloodEnabled();

}  // namespace vq
