// ZWINOBJSPRITEHOLDER: the scene-wide pool of sprite prims that window objects give back, so
// that texts changing every frame reuse prims instead of making new ones. One per scene; it
// publishes itself as the level value "rWINOBJSPRITEHOLDER" when it is made (a second holder
// is refused with a log line and keeps out of the way). Otherwise a plain list.
//
// The pool holds prim handles, each once; a handle that no longer names a live sprite prim
// (its scene's prims are gone) is dropped when met.
#pragma once

#include <cstdint>

#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/zstdlib/containers/ZRefTab.h"

namespace vq {

class ZWINOBJSPRITEHOLDER : public ZLIST {
  VQ_GEOM_CLASS(ZWINOBJSPRITEHOLDER)

 public:
  static constexpr std::int32_t kClassConstant = 0x8000049;
  static constexpr const char* kLevelName = "rWINOBJSPRITEHOLDER";

  // Registers the holder under kLevelName unless another holder is registered there.
  ZWINOBJSPRITEHOLDER();

  // Whether the pool holds the prim.
  bool HoldsPrim(std::uint32_t prim);
  // Adds the prim; false when the pool holds it already (the caller's error).
  bool AddFreePrim(std::uint32_t prim);
  // Takes the first pooled prim that is still a live sprite prim out of the pool (dropping
  // dead ones on the way); 0 when none.
  std::uint32_t TakeFreePrim();
  int GetFreeCount() const;

  REFTAB32 m_FreePrims;  // prim handles free for reuse
};

}  // namespace vq
