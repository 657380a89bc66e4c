/*
 * Turns the picture's colour at the tracked geom's position into two fog level values, afresh on
 * each frame update. The scene supplies only the tracked geom; OnFrameUpdate looks up everything
 * else each time and keeps nothing between frames.
 */
#include "engine/eventsbase/routines/CCameraFog.h"

#include <iterator>

#include "engine/enginedata/package/ZSceneDefines.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/zstdlib/containers/CSharedCom.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(CCameraFog, ZPICOBJ, CameraFog, 0, 0x10, &CCameraFog::s_SceneValues);

void LinkCameraFog() {}

static constexpr ZSceneValue kCCameraFogValueRows[] = {{"m_rTracked", ZSceneValueType::kGeoms}};
const ZSceneValues CCameraFog::s_SceneValues{kCCameraFogValueRows, std::size(kCCameraFogValueRows)};

bool CCameraFog::SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) {
  return sceneprop::Is(stream, key, "m_rTracked") && eventvalues::AsGeomRef(elements, m_rTracked, "CameraFog");
}

void CCameraFog::OnFrameUpdate() {
  const ZGEOM* tracked = GetGeomFromRef(m_rTracked);
  ZPICOBJ* picture = GetOwnerGeom();
  CSharedCom* level = GetSceneServices().GetLevelValues();
  // The checks come before the first write, so this event leaves both level values alone when a
  // piece is absent.
  if (!tracked || !picture || !picture->IsKindOf<ZPICOBJ>() || !level) return;
  ZVec3 origin{};
  tracked->GetBaseGeom()->LocalToWorldPoint(origin);
  const std::uint32_t colour = picture->SampleAtWorldPoint(origin, nullptr);
  // Red is bits 16 to 23 and blue bits 0 to 7: 0x00FF0033 gives 1.0 for begin and 51 / 255 = 0.2
  // for full.
  const float begin = float((colour >> 16) & 0xFFu) / 255.0f;
  const float full = float(colour & 0xFFu) / 255.0f;
  level->SetFloatArrayTyped("CameraFogBegin", &begin, 1, kDefineFloats);
  level->SetFloatArrayTyped("CameraFogFull", &full, 1, kDefineFloats);
}

}  // namespace vq
