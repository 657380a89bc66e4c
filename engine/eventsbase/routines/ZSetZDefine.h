// ZSetZDefine ("ZGEOM_ZSetZDefine", "ZSetZDefine"): at init publishes a geom as a level value
// and ends. The geom is its own, or with "m_bUseParent" its parent group; the name is
// "m_sName", or when that is empty its own geom's name ("<NONAME>" for an unnamed geom).
#pragma once

#include <string>

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZSetZDefine final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  void OnInit() override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;

  bool m_bUseParent = false;
  std::string m_sName;
};

void LinkSetZDefine();

}  // namespace vq
