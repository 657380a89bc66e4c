// ZBulletMarks, the scene's bullet holes: 64 slots of which the newest 32 never fade; not
// saved with the scene state. Published as the level value "rBulletMarks".
#pragma once

#include "engine/geomsbase/marks/ZProjectMarks.h"

namespace vq {

class ZBulletMarks : public ZProjectMarks {
  VQ_GEOM_CLASS(ZBulletMarks)

 public:
  ZBulletMarks();
  // A size × size hole at the hit; announced as a bullet mark (when announcing and the
  // interval has passed). The slot, or -1 when no decal was made.
  int AddBulletMark(const ZLineTest& hit, std::int32_t material, float size, std::uint32_t flag);

 protected:
  const char* LevelValueName() const override { return "rBulletMarks"; }
};

}  // namespace vq
