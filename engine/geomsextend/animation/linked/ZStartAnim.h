// ZStartAnim ("ZLNKOBJ_StartAnim"): a controller of a linked object that, when it starts up,
// places the object's parent group at a target geom (when one is given) and starts a named
// animation looping (play flags 0x5: it stops the playing animations of its kind first), then
// stops itself.
//
// Scene values: "m_rTarget" (geoms: the one geom to stand at; none keeps the group where it
// is), "m_AnimName" (the animation's name), "m_bLookupByName" (true: the name goes through
// the object's animation-name table and set; false: through the class's own second look-up,
// which the base linked object answers with none), "m_fSpeed" (the speed handed to the start,
// 1.0 the animation's own).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/zstdlib/text/ZInternString.h"

namespace vq {

class ZLNKOBJ;

class ZStartAnim final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  void OnInit() override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;

  ZGEOMREF m_rTarget = 0;
  ZInternString m_AnimName;
  std::uint8_t m_bLookupByName = 0;
  float m_fSpeed = 1.0f;
};

void LinkStartAnim();

}  // namespace vq
