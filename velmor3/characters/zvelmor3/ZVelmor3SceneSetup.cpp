// ZVelmor3's scene set-up: what the init stages look up in the level for the player to keep.
#include <cctype>
#include <cstdint>
#include <string_view>

#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/system/modules/ZRenderModule.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

namespace velmor3setup {

// The level's named value `name` as a geom reference; 0 when the level has none.
ZGEOMREF LevelRef(const ZSceneServices* scene, const char* name) {
  std::int32_t value = 0;
  // A missing scene, a missing name and a stored value of 0 all give 0, so a caller cannot tell
  // them apart.
  return scene && scene->FindLevelInt(name, value) ? ZGEOMREF(value) : 0;
}

// Whether `name` holds `part` (lower case), in any case.
bool ContainsCaseBlind(std::string_view name, std::string_view part) {
  if (part.size() > name.size()) return false;
  // Tries each start that leaves room for the whole part: for "OldBackdrop" (11) and "backdrop"
  // (8), i runs from 0 to 3 and matches at 3. Only the name is lowered, so a capital in the part
  // would never match. An empty part matches every name.
  for (std::size_t i = 0; i + part.size() <= name.size(); ++i) {
    std::size_t k = 0;
    while (k < part.size() && std::tolower(static_cast<unsigned char>(name[i + k])) == part[k]) ++k;
    if (k == part.size()) return true;
  }
  return false;
}

}  // namespace velmor3setup

// Climbs two groups up from the player's record and scans that group's direct children; deeper
// levels are not searched.
void ZVelmor3::FindDefaultOutfit() {
  // Cleared before the search, so a missing grandparent or template leaves both at 0 and no
  // earlier reference stays.
  m_rDefaultOutfit = m_rCurrentOutfit = 0;
  ZGROUP* parent = m_pBaseGeom->GetParentGroup();
  ZGROUP* grandparent = parent ? parent->GetBaseGeom()->GetParentGroup() : nullptr;
  if (!grandparent) return;
  for (ZBaseGeom* child = grandparent->GetFirstChild(); child; child = child->GetNextSibling()) {
    ZGEOM* geom = child->GetGeom();
    // The name must match whole and in case, and the first such group wins.
    if (geom && geom->IsKindOf<ZGROUP>() && std::string_view(child->GetDisplayName()) == "VelmorTemplate") {
      m_rDefaultOutfit = m_rCurrentOutfit = GetRefFromGeom(geom);
      return;
    }
  }
}

const ZBaseGeom* ZVelmor3::GetRoomListHolder() const {
  // A character moves through the rooms with his group: the group holds the room list unless
  // his own record roams by itself.
  const ZBaseGeom* holder = m_pBaseGeom->IsDynamicOrOwned() || !m_pBaseGeom->m_pParent ? m_pBaseGeom : m_pBaseGeom->m_pParent;
  // One owner step is followed at most; without an owner the holder chosen above stays.
  if (holder->m_Flags & kGeomDynamicOwned)
    if (const ZBaseGeom* owner = holder->GetDynamicOwner()) holder = owner;
  return holder;
}

void ZVelmor3::FindBackdropRoom() {
  m_pBackdropRoom = nullptr;
  ZROOM* rooms[ZBaseGeomRoomList::kMaxRooms] = {};
  const int count = ZROOM::GetRoomsOf(GetRoomListHolder(), rooms, ZBaseGeomRoomList::kMaxRooms);
  for (int i = 0; i < count; ++i) {
    if (!rooms[i]) continue;
    // The loop does not stop at a match, so with several backdrop rooms the last one listed is
    // kept.
    if (velmor3setup::ContainsCaseBlind(rooms[i]->GetBaseGeom()->GetDisplayName(), "backdrop")) m_pBackdropRoom = rooms[i];
  }
}

void ZVelmor3::ShareViewWithSoundEngine() {
  if (!g_pRenderModule || !g_pRenderModule->GetRenderDevice()) return;
  if (ZDllSound* sound = GetSoundEngine()) sound->BindCamera2();
}

void ZVelmor3::OnInitStage1() {
  ZPlayer::OnInitStage1();
  // The base stage runs first and may end with him leaving; nothing is then looked up.
  if (IsLeavingAfterInitStage()) return;
  // May be null: each LevelRef below then gives 0 and the stage still runs to its end.
  const ZSceneServices* scene = FindSceneServices();
  using velmor3setup::LevelRef;
  m_rZoneControl = LevelRef(scene, "ZoneControl");
  ApplyDifficultySettings();
  m_nGrabBone = GetHeadBone();
  m_GrabRequest.strength = 50.0f;
  m_rBloodTrails = LevelRef(scene, "rBloodTrails");
  m_rFootPrints = LevelRef(scene, "rFootPrints");
  m_rUnpackSniper = LevelRef(scene, "VelmorUnpackSniper");
  m_rPackSniper = LevelRef(scene, "VelmorPackSniper");
  m_rPackFlightCase = LevelRef(scene, "PackFlightCase");
  m_rUnpackFlightCase = LevelRef(scene, "UnPackFlightCase");
  m_rDieSequence = LevelRef(scene, "HeroDieSequenceIngame");
  // Found by event name, not through the level's named values.
  ZEventBase* postFilter = GetEventByName("PostFilterAnim");
  m_rPostFilterAnim = postFilter ? postFilter->GetRef() : 0;
  ZWQ3Inventory::Init();
  BuildTexts();
}

}  // namespace vq
