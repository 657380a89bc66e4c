// ZBOUND: a bound volume, never drawn, that groups use for their fine hit tests through their
// bound tables. After loading it leaves the rooms' draw lists (record flag 0x2000) and drops
// the category bits 0x1 and 0x2.
#pragma once

#include "engine/geomsbase/geoms/ZSTDOBJ.h"

namespace vq {

class ZBOUND : public ZSTDOBJ {
  VQ_GEOM_CLASS(ZBOUND)

 public:
  bool PostLoad(ISerializerStream* stream) override;
  int GetRenderNodeType() const override { return -1; }
};

}  // namespace vq
