/*
 * Ties the game's own rules to the engine for as long as a scene's game data lives. LinkGameData
 * hands over the functions that make and delete the object; its constructor puts its menu
 * elements, menu links and menu sounds in the global slots, and the destructor gives the slots
 * back. In between, OnSceneStart sets the noise ranges, starts the music, loads the menus and
 * fills in a level control or HUD the level asks for but lacks, and OnEndFrame drives the menus.
 * The noise table is shared with the sound engine by pointer. The free functions at the end answer
 * null while there is no game data.
 */
#include "velmor3/velmor3/ZWQ3GameData.h"

#include <algorithm>
#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundTrigger.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/gamedata/ZGameStats.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/startup/ZGameDataFactory.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/text/ZString.h"
#include "engine/zwindows/xmlinterface/system/ZOpenMenu.h"
#include "engine/zwindows/xmlinterface/system/ZXMLGUISystem.h"
#include "velmor3/gui/ZGui.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/gui/ZWQ3MenuControl.h"
#include "velmor3/gui/ZWQ3MenuElements.h"
#include "velmor3/items/ZWQ3ItemTypes.h"
#include "velmor3/levelcontrol/ZMusicController.h"
#include "velmor3/levelcontrol/ZProfileData.h"
#include "velmor3/levelcontrol/ZWQ3LevelStandInControl.h"
#include "velmor3/velmor3/ZWQ3MenuLinks.h"

namespace vq {

namespace {

// The game's noise kinds: {kind, name, range in metres, hearing flags, the value the NPCs read}.
// Row 3 repeats the name of row 2 with a shorter range.
constexpr ZSoundEventType kNoiseEvents[ZWQ3GameData::kNoiseEventCount] = {
    {0, "", 0.0f, 0, 0},
    {1, "Shot", 20.0f, 3, 10},
    {2, "ShotSilenced", 7.0f, 0, 10},
    {3, "ShotSilenced", 3.0f, 0, 10},
    {4, "Pain", 7.0f, 0, 10},
    {5, "Die", 7.0f, 0, 10},
    {6, "Strangulate", 5.0f, 0, 10},
    {7, "CutThroat", 5.0f, 0, 10},
    {8, "FootStep", 5.0f, 0, 1},
    {9, "WeaponDrawn", 3.0f, 0, 5},
    {10, "Weapon_Reload", 3.0f, 0, 4},
    {11, "BulletImpact", 4.0f, 0, 5},
    {12, "Alarm_local", 30.0f, 3, 10},
    {13, "Alarm_global", 30.0f, 3, 10},
    {14, "Explosion", 50.0f, 3, 10},
    {15, "HelpRequest", 5.0f, 3, 8},
    {16, "DOOR", 4.0f, 0, 3},
    {17, "DISTRACTION", 6.0f, 0, 3},
    {18, "Moaning", 3.0f, 0, 4},
    {19, "VelmorSuspicious", 5.0f, 0, 4},
    {20, "VelmorThreatening", 10.0f, 0, 4},
    {21, "ShotLowVelAmmo", 10.0f, 0, 10},
};

}  // namespace

// Each Set call returns what was registered before, and that value is kept so the destructor can
// put it back.
ZWQ3GameData::ZWQ3GameData()
    : m_pPreviousMenuSounds(SetMenuSounds(this)),
      m_pMenus(std::make_unique<ZWQ3MenuElements>()),
      m_pMenuLinks(std::make_unique<ZWQ3MenuLinks>(*this)),
      m_pMenuControl(std::make_unique<ZWQ3MenuControl>()),
      m_pOwnGui(std::make_unique<ZGui>()) {
  // The table holds the default ranges until OnSceneStart applies those of the difficulty.
  std::copy(std::begin(kNoiseEvents), std::end(kNoiseEvents), m_aNoiseEvents);
  m_pOwnGui->m_bNoItemMenu = true;
  m_pGui = m_pOwnGui.get();
  // Before the scene's events are made: the menu system takes the registry when it is made.
  m_pPreviousMenus = SetMenuElements(m_pMenus.get());
  m_pPreviousMenuLinks = SetMenuSystemLinks(m_pMenuLinks.get());
}

ZWQ3GameData::~ZWQ3GameData() {
  // A slot is given back only while it still holds this object's entry; if something else has
  // registered since, restoring the old pointer would throw that out.
  if (FindMenuElements() == m_pMenus.get()) SetMenuElements(m_pPreviousMenus);
  if (FindMenuSystemLinks() == m_pMenuLinks.get()) SetMenuSystemLinks(m_pPreviousMenuLinks);
  if (FindMenuSounds() == this) SetMenuSounds(m_pPreviousMenuSounds);
  // The engine outlives the scene: it must not keep a table that goes with us.
  if (ZDllSound* engine = GetSoundEngine(); engine && engine->GetSoundEventTypes() == m_aNoiseEvents)
    engine->SetSoundEventTypes(nullptr, 0, nullptr, 0);
}

void ZWQ3GameData::OnSceneStart() {
  ZGameData::OnSceneStart();
  ApplyDifficultyHearingRanges();
  // The controller is made even without a database; then no level music is started.
  m_pMusic = std::make_unique<ZMusicController>(GetSoundEngine());
  auto* database = g_pSys ? dynamic_cast<ZEngineDataBase*>(g_pSys->GetEngineDataBase()) : nullptr;
  if (database) m_pMusic->StartLevelMusic(*database);
  m_pMenus->LoadMenuFilesForScene(GetSceneName());
  std::int32_t bulletCamera = 0;
  if (ZSceneServices* scene = FindSceneServices(); scene && !m_pLevelControl && scene->FindLevelInt("BulletCamera", bulletCamera) &&
                                                    bulletCamera != 0) {
    m_pStandInControl = std::make_unique<ZWQ3LevelStandInControl>(true);
    // m_pLevelControl only points at the control; m_pStandInControl owns it. The HUD below is
    // split the same way between m_pOSD and m_pOwnOSD.
    m_pLevelControl = m_pStandInControl.get();
  }
  std::int32_t hud = 0;
  if (ZSceneServices* scene = FindSceneServices(); scene && !m_pOSD && scene->FindLevelInt("HUD", hud) && hud != 0) {
    m_pOwnOSD = std::make_unique<ZOSD>();
    m_pOwnOSD->m_bNoMenus = true;
    m_pOSD = m_pOwnOSD.get();
    Log("GameData: the level's HUD is the stand-in, without menus");
  }
}

void ZWQ3GameData::OnEndFrame() {
  ZGameData::OnEndFrame();
  m_pMenuControl->OnFrame(*m_pMenus);
}

ZMenuElements* ZWQ3GameData::GetMenuElements() const { return m_pMenus.get(); }

std::int32_t ZWQ3GameData::GetItemTypeByName(const char* name) const { return ItemTypeByName(name); }

// Starts from the defaults on every call, so ranges set earlier don't linger. Pain and Die share
// the scream range: with scream at 12, rows 4 and 5 both become 12, while the silenced shots keep
// their 7 and 3 metres.
void ZWQ3GameData::MakeNoiseEventTable(ZSoundEventType (&table)[kNoiseEventCount], const ZHearingRanges& ranges) {
  std::copy(std::begin(kNoiseEvents), std::end(kNoiseEvents), table);
  table[kNoiseShot].loudness = ranges.shot;
  table[4].loudness = ranges.scream;
  table[5].loudness = ranges.scream;
  table[kNoiseFootStep].loudness = ranges.footstepsBehind;
}

// Rewrites the member table in place and then hands it to the engine. Without a sound engine the
// table still changes, but nobody is told.
void ZWQ3GameData::ApplyDifficultyHearingRanges(const ZHearingRanges& ranges) {
  MakeNoiseEventTable(m_aNoiseEvents, ranges);
  // The rooms carry noises as far as the table says: the game gives no per-room factors.
  if (ZDllSound* engine = GetSoundEngine())
    engine->SetSoundEventTypes(m_aNoiseEvents, kNoiseEventCount, nullptr, 0);
}

void ZWQ3GameData::SetMainCamera(ZGEOM* camera) { m_rMainCamera = GetRefFromGeom(camera); }

ZGEOM* ZWQ3GameData::GetMainCamera() const { return GetGeomFromRef(m_rMainCamera); }

// Refuses a car that has no reference, and one already in the list, so each car is listed once.
bool ZWQ3GameData::RegisterElevator(ZGEOM* car) {
  const ZGEOMREF ref = GetRefFromGeom(car);
  if (!ref) return false;
  if (std::find(m_Elevators.begin(), m_Elevators.end(), ref) != m_Elevators.end()) {
    Log("GameData: the elevator \"%s\" is registered already; refused", car->GetName() ? car->GetName() : "");
    return false;
  }
  m_Elevators.push_back(ref);
  return true;
}

void ZWQ3GameData::UnregisterElevator(ZGEOM* car) {
  const ZGEOMREF ref = GetRefFromGeom(car);
  m_Elevators.erase(std::remove(m_Elevators.begin(), m_Elevators.end(), ref), m_Elevators.end());
}

// Answers 0 when the starting geom is missing or no car lies within maxDistance, the limit itself
// included. With a limit of 500 and cars at 300, 200 and 600, the first is taken, the second
// replaces it and the third is too far. At equal distance the car registered first stays. The
// search also drops cars that no longer exist, so it can change the list.
ZGEOMREF ZWQ3GameData::FindNearestElevator(ZGEOMREF from, float maxDistance) {
  ZGEOM* geom = from ? GetGeomFromRef(from) : nullptr;
  if (!geom) return 0;
  ZVec3 at;
  geom->GetWorldPosition(at);
  ZGEOMREF nearest = 0;
  float best = 0.0f;
  for (auto it = m_Elevators.begin(); it != m_Elevators.end();) {
    ZGEOM* car = GetGeomFromRef(*it);
    if (!car) {
      Log("GameData: a registered elevator has gone; dropped from the list");
      // erase returns the following entry, so the loop goes on without stepping; another step
      // would skip a car.
      it = m_Elevators.erase(it);
      continue;
    }
    ZVec3 origin;
    car->GetWorldPosition(origin);
    const float distance = ZVec3::Distance(at, origin);
    // While nothing is found yet, the first car in range is taken whatever best holds, so its
    // starting 0 does no harm.
    if (distance <= maxDistance && (!nearest || distance < best)) {
      best = distance;
      nearest = *it;
    }
    ++it;
  }
  return nearest;
}

// An index out of range is ignored here and answers null in the getter. Setting null empties a
// place, and PlayMenuSound then stays silent.
void ZWQ3GameData::SetInterfaceSoundList(int n, ZSoundTrigger* list) {
  if (n >= 0 && n < kInterfaceSoundListCount) m_apInterfaceSoundLists[n] = list;
}

ZSoundTrigger* ZWQ3GameData::GetInterfaceSoundList(int n) const {
  return n >= 0 && n < kInterfaceSoundListCount ? m_apInterfaceSoundLists[n] : nullptr;
}

void ZWQ3GameData::PlayMenuSound(int variation) {
  if (ZSoundTrigger* list = m_apInterfaceSoundLists[kMenuSoundList]) list->Play(variation);
}

void LinkGameData() {
  // The menu classes the game's scenes name.
  LinkXMLGUISystem();
  LinkOpenMenu();
  SetGameDataConstructor([]() -> ZGameData* { return new ZWQ3GameData(); },
                         [](ZGameData* data) { delete data; });
}

// Selects equipment by mission and place. In the hideout all seven standard items are selected
// whatever the mission; elsewhere mission 0 gets the first three, mission 12 nothing at all, and
// the others all seven.
void ZWQ3GameData::SelectStandardEquipment() {
  constexpr int kTutorialMission = 0;
  constexpr int kLastMission = 12;
  // The fibre wire, the binoculars and the coins; then both syringes, the bomb and its remote.
  constexpr std::int32_t kStandard[] = {38, 266, 300, 51, 54, 8, 9};
  // Counts from the front of kStandard, so the order of that list matters.
  constexpr int kShortList = 3;
  // Items the mission takes when an upgrade of theirs is equipped: the painkillers, the
  // adrenaline and the kevlar vest.
  struct UpgradeRule {
    std::int32_t type;
    std::uint64_t bits;
  };
  constexpr UpgradeRule kByUpgrade[] = {{265, 1u << 0}, {267, 1u << 5}, {174, 1u << 3 | 1u << 7 | 1u << 10}};

  const ZSceneServices* scene = FindSceneServices();
  const char* path = scene ? scene->GetOpenScenePath() : "";
  // WildcardCompare answers 0 for a match. With no scene or no path the text is empty, which
  // counts as not the hideout.
  const bool hideout = WildcardCompare(path ? path : "", "*Hideout*") == 0;
  const int mission = ZProfileData::GetCurrentMission();
  // Leaves before the upgrade rules too, so they select nothing here either.
  if (mission == kLastMission && !hideout) return;
  const int listed = mission == kTutorialMission && !hideout ? kShortList : int(std::size(kStandard));
  for (int i = 0; i < listed; ++i) ZProfileData::SelectItem(kStandard[i]);
  for (const UpgradeRule& rule : kByUpgrade) {
    ZProfileData::InventoryEntry entry;
    if (!ZProfileData::FindItem(rule.type, &entry)) continue;
    // Joins the two upgrade words into one mask, the second as bits 32 and up; it is widened first
    // because a shift by 32 needs a 64-bit value. One matching bit is enough: for type 174, a
    // first word of 128 has bit 7 and selects the item.
    const std::uint64_t equipped = std::uint64_t(entry.upgrades[0]) | std::uint64_t(entry.upgrades[1]) << 32;
    if (equipped & rule.bits) ZProfileData::SelectItem(rule.type);
  }
}

ZWQ3LevelControl* CurrentLevelControl() {
  ZWQ3GameData* data = ZWQ3GameData::Get();
  return data ? data->m_pLevelControl : nullptr;
}

ZOSD* CurrentHud() {
  ZWQ3GameData* data = ZWQ3GameData::Get();
  return data ? data->m_pOSD : nullptr;
}

ZOSD* CurrentHudWithMenus() {
  ZOSD* hud = CurrentHud();
  return hud && !hud->m_bNoMenus ? hud : nullptr;
}

}  // namespace vq
