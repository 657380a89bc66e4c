// ZMoveTo ("ZGEOM_MoveTo", "MoveTo"): at init moves its geom into the group "m_rGroup" (when
// that resolves to a group) and ends.
#pragma once

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZMoveTo final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  void OnInit() override;
  bool SetSceneProperty(ISerializerStream&, const ZPackedItem&) override { return false; }
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;

  ZGEOMREF m_rGroup = 0;
};

void LinkMoveTo();

}  // namespace vq
