// CCameraFog ("ZPICOBJ_CameraFog", "CameraFog"): every frame samples the colour of its picture
// object at the origin of the tracked geom (in world space) and publishes the level values
// "CameraFogBegin" = red / 255 and "CameraFogFull" = blue / 255 (floats). Nothing is written
// while "m_rTracked" does not resolve.
#pragma once

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/kinds/ZPICOBJ.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class CCameraFog final : public CBaseEvent<ZPICOBJ>, public IScenePropertyTarget {
 public:
  void OnFrameUpdate() override;
  bool SetSceneProperty(ISerializerStream&, const ZPackedItem&) override { return false; }
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;

  ZGEOMREF m_rTracked = 0;
};

void LinkCameraFog();

}  // namespace vq
