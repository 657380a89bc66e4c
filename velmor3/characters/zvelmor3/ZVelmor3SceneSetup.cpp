// ZVelmor3's scene set-up: what the init stages look up in the level for the player to keep.
#include <cstdint>
#include <string_view>

#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

namespace velmor3setup {

// The level's named value `name` as a geom reference; 0 when the level has none.
ZGEOMREF LevelRef(const ZSceneServices* scene, const char* name) {
  std::int32_t value = 0;
  return scene && scene->FindLevelInt(name, value) ? ZGEOMREF(value) : 0;
}

}  // namespace velmor3setup

void ZVelmor3::FindDefaultOutfit() {
  m_rDefaultOutfit = m_rCurrentOutfit = 0;
  ZGROUP* parent = m_pBaseGeom->GetParentGroup();
  ZGROUP* grandparent = parent ? parent->GetBaseGeom()->GetParentGroup() : nullptr;
  if (!grandparent) return;
  for (ZBaseGeom* child = grandparent->GetFirstChild(); child; child = child->GetNextSibling()) {
    ZGEOM* geom = child->GetGeom();
    if (geom && geom->IsKindOf<ZGROUP>() && std::string_view(child->GetDisplayName()) == "VelmorTemplate") {
      m_rDefaultOutfit = m_rCurrentOutfit = GetRefFromGeom(geom);
      return;
    }
  }
}

void ZVelmor3::OnInitStage1() {
  ZPlayer::OnInitStage1();
  if (IsLeavingAfterInitStage()) return;
  const ZSceneServices* scene = FindSceneServices();
  using velmor3setup::LevelRef;
  m_rZoneControl = LevelRef(scene, "ZoneControl");
  m_rBloodTrails = LevelRef(scene, "rBloodTrails");
  m_rFootPrints = LevelRef(scene, "rFootPrints");
  m_rUnpackSniper = LevelRef(scene, "VelmorUnpackSniper");
  m_rPackSniper = LevelRef(scene, "VelmorPackSniper");
  m_rPackFlightCase = LevelRef(scene, "PackFlightCase");
  m_rUnpackFlightCase = LevelRef(scene, "UnPackFlightCase");
  m_rDieSequence = LevelRef(scene, "HeroDieSequenceIngame");
  ZEventBase* postFilter = GetEventByName("PostFilterAnim");
  m_rPostFilterAnim = postFilter ? postFilter->GetRef() : 0;
  ZWQ3Inventory::Init();
  BuildTexts();
}

}  // namespace vq
