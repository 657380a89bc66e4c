// ZAdoptVisibility ("ZROOM_AdoptVisibility"): at init, the rooms inside the listed groups (the
// groups themselves and all their descendants) adopt the owner room: each takes the owner's
// reference into its first free adopted-room slot (a room with both taken keeps them). This
// happens only when the owner room stands untransformed in the world (rotation 1 where the
// identity has it, position exactly zero). The event then stops.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZROOM;

class ZAdoptVisibility final : public CBaseEvent<ZROOM>, public IScenePropertyTarget {
 public:
  void OnInit() override;
  bool SetSceneProperty(ISerializerStream&, const ZPackedItem&) override { return false; }
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;

  std::vector<ZGEOMREF> m_Groups;  // groups whose rooms adopt the owner
};

void LinkAdoptVisibility();

}  // namespace vq
