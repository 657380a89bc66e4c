// ZWQ3ClothBundle ("ZWQ3ClothBundle"): a bundle of clothes lying in the level, standing for
// an outfit (its owner, a ZWQ3WqAs) somebody took off. A bundle with no owner is free; the
// outfit's pool hands free ones out (ZWQ3WqAs::GetFreeClothBundle).
//
// This is the least of the level objects' cloth bundle the player needs: the owner, the
// in-use byte, the hidden state handed on with the outfit and the attachments the clothes
// carried, Place and Remove. Its pick-up action, elevators and saving are not here.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"

namespace vq {

class ZWQ3ClothBundle : public ZSTDOBJ {
  VQ_GEOM_CLASS(ZWQ3ClothBundle)

 public:
  static constexpr std::int32_t kClassConstant = 0x200447;
  static constexpr int kMaxAttachments = 3;

  struct Attachment {
    ZGEOMREF geom = 0;
    std::int32_t bone = 0;
  };

  // Lies at the world transform, shown and enabled, in use.
  void Place(const ZMat3& rotation, const ZVec3& position);
  // Taken away: hidden and disabled, no longer in use, owner cleared.
  void Remove();

  ZGEOMREF m_rOwner = 0;         // the outfit it stands for; 0 free
  std::uint8_t m_bInUse = 0;
  std::uint32_t m_nHiddenState = 0;  // handed to the wearer as the outfit's source value
  Attachment m_aAttachments[kMaxAttachments];
};

}  // namespace vq
