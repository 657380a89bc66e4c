// CRegisterSceneValName ("ZGEOM_RegisterSceneValName", "RegisterSceneValName"): publishes its
// geom as the level value named by "m_sName" when the scene sets the name, and ends at init.
#pragma once

#include <string>

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class CRegisterSceneValName final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  void OnInit() override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;
  // Publishes the geom under `name` now, or at init when the event has no geom yet.
  void SetName(const std::string& name);

  std::string m_sName;

 private:
  bool m_bPublished = false;
};

void LinkRegisterSceneValName();

}  // namespace vq
