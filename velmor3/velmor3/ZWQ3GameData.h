// ZWQ3GameData: the game's global data object, one per loaded scene (the game-data factory
// makes it when a scene opens and deletes it when the scene unloads). So far it holds what the
// characters' hearing needs: the noise-event table, the kinds of noise the game makes with
// their range in metres, which it hands to the sound engine once the difficulty's hearing
// ranges are written into it; the level's main camera geom, which the camera geoms register
// as they are made; what the game camera reaches through it: the HUD, the GUI and the
// picture-in-picture camera, each borrowed and null while the game has none; and the level's
// music controller, which starts the level's music when the scene starts; and the game's menus:
// its menu registry, which reads the scene's menu files when the scene starts, the pause-menu
// key, and the links through which the menu system pauses the world and the sound. The
// profile, rule files and briefing are not here. The game data plays the window system's menu
// sounds from its interface sound list 5 (borrowed from the level's sound definitions; none
// until set): it installs itself as the menu sound player while it lives, and its registry
// and menu links as the menu system's while it lives.
//
// The table is the game data's own: while the sound engine holds it, the game data keeps it,
// and takes it back from the engine when it goes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/soundengine/ISoundHearer.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/zwindows/controls/ZMenuSounds.h"
#include "engine/zwindows/xmlinterface/system/IMenuSystemLinks.h"
#include "velmor3/velmor3/ZDifficultySettings.h"

namespace vq {

class ZOSD;
class ZGui;
class ZBloodPoolRegistry;
class ZWQ3CameraEventCameraClass;
class ZWQ3LevelControl;
class ZMusicController;
class ZSoundTrigger;
class ZWQ3MenuControl;
class ZWQ3MenuElements;
class ZWQ3MenuLinks;

// The difficulty's hearing ranges, in metres.
struct ZHearingRanges {
  float shot = 20.0f;            // "Shot"
  float scream = 7.0f;           // "Pain" and "Die"
  float footstepsBehind = 2.0f;  // "FootStep"
};

class ZWQ3GameData : public ZGameData, public IMenuSounds {
 public:
  static constexpr int kNoiseEventCount = 22;
  // Noise kinds (rows of the noise-event table).
  static constexpr std::int32_t kNoiseShot = 1;
  static constexpr std::int32_t kNoiseFootStep = 8;
  static constexpr std::int32_t kNoiseExplosion = 14;
  // The interface sound lists; the window system's menu sounds play from list 5.
  static constexpr int kInterfaceSoundListCount = 8;
  static constexpr int kMenuSoundList = 5;

  // Installs itself as the menu sound player, its registry and its menu links.
  ZWQ3GameData();
  // The installed game data when it is the game's; null otherwise.
  static ZWQ3GameData* Get() { return dynamic_cast<ZWQ3GameData*>(g_pGameData); }
  // Takes the table back from the sound engine when the engine holds it; gives the menu sound
  // player, the registry and the menu links back.
  ~ZWQ3GameData() override;

  // The base's scene start, then the hearing ranges of the difficulty are applied, the level's
  // music starts (the mission controller's set-up does both in a mission; a level without one
  // gets them here) and the registry reads the scene's menu files. A level without a mission
  // controller whose value "BulletCamera" is set gets the stand-in controller.
  void OnSceneStart() override;
  // After the event walk (also while the world is paused): the pause-menu key, and the log of
  // what the menus show.
  void OnEndFrame() override;
  ZMenuElements* GetMenuElements() const override;
  // The item type of a template name (the game's item kinds).
  std::int32_t GetItemTypeByName(const char* name) const override;
  // The level's music controller, made at scene start; null before.
  ZMusicController* GetMusicController() const { return m_pMusic.get(); }

  // Writes the ranges into the rows "Shot", "Pain", "Die" and "FootStep" and hands the table
  // to the sound engine when there is one.
  void ApplyDifficultyHearingRanges(const ZHearingRanges& ranges = ZHearingRanges{});
  // The game's noise-event table with the ranges written into it, as the game data hands it to
  // the sound engine (for a program that plays a scene without the game's data).
  static void MakeNoiseEventTable(ZSoundEventType (&table)[kNoiseEventCount],
                                  const ZHearingRanges& ranges = ZHearingRanges{});
  const ZSoundEventType* GetNoiseEventTable() const { return m_aNoiseEvents; }

  // The level's main camera (null clears it); null when none, or when its geom is gone.
  void SetMainCamera(ZGEOM* camera);
  ZGEOM* GetMainCamera() const;

  // The level's elevator cars, which register themselves as they start. A car already listed
  // is refused (false); one that has gone is dropped from the list, with a log line, when
  // the list is next searched.
  bool RegisterElevator(ZGEOM* car);
  void UnregisterElevator(ZGEOM* car);
  // The listed car whose world origin lies nearest the geom's, when no farther than
  // `maxDistance`; 0 when none does or the geom does not resolve.
  ZGEOMREF FindNearestElevator(ZGEOMREF from, float maxDistance);
  int GetElevatorCount() const { return int(m_Elevators.size()); }

  // Interface sound list n (0 to kInterfaceSoundListCount - 1), borrowed: its owner clears it
  // (null) before it goes.
  // Other indexes are ignored (and read as none).
  void SetInterfaceSoundList(int n, ZSoundTrigger* list);
  ZSoundTrigger* GetInterfaceSoundList(int n) const;
  // Variation `variation` of list kMenuSoundList, when it is set.
  void PlayMenuSound(int variation) override;

  ZOSD* m_pOSD = nullptr;                               // the HUD
  // The GUI's player menus: the game data's own stand-in until the GUI is built (it has no
  // item menu, so a use-item question counts as confirmed when it is asked).
  ZGui* m_pGui = nullptr;
  ZWQ3CameraEventCameraClass* m_pPipCamera = nullptr;  // the picture-in-picture camera
  ZWQ3LevelControl* m_pLevelControl = nullptr;         // the level's mission controller (borrowed)
  ZBloodPoolRegistry* m_pBloodPools = nullptr;          // the level's blood pools and trails (borrowed)
  // How alarmed the level is (0 calm .. 100); the NPCs raise it.
  std::int32_t m_nAlertValue = 0;
  // The actors that target the player (the NPCs list themselves while they do); their threat
  // values add up to the threat toward the player.
  std::vector<ZGEOMREF> m_PlayerTargeters;

  // Selects the mission's standard equipment among the items the profile holds: nothing in
  // mission 12 outside the hideout (a scene whose path holds "Hideout"); in mission 0 outside
  // the hideout the fibre wire, the binoculars and the coins; otherwise those, both syringes,
  // the remote bomb and its remote. Then the painkillers with upgrade bit 0 equipped, the
  // adrenaline with bit 5, the kevlar vest with bit 3, 7 or 10.
  void SelectStandardEquipment();

  // The current difficulty's values for the player.
  void GetDifficultySettings(ZDifficultySettings& out) const { out = m_Difficulty; }
  ZDifficultySettings m_Difficulty;
  // The sound of the player's last stand (a definition id; 0 none): the level's mission
  // controller sets it.
  std::uint32_t m_uNearDeathSound = 0;

 private:
  ZSoundEventType m_aNoiseEvents[kNoiseEventCount];
  ZGEOMREF m_rMainCamera = 0;
  std::vector<ZGEOMREF> m_Elevators;  // the registered cars, in the order they came
  ZSoundTrigger* m_apInterfaceSoundLists[kInterfaceSoundListCount] = {};
  IMenuSounds* m_pPreviousMenuSounds = nullptr;
  std::unique_ptr<ZMusicController> m_pMusic;  // goes with the scene, before the sound engine
  std::unique_ptr<ZWQ3MenuElements> m_pMenus;
  std::unique_ptr<ZWQ3MenuLinks> m_pMenuLinks;
  std::unique_ptr<ZWQ3MenuControl> m_pMenuControl;
  std::unique_ptr<ZGui> m_pOwnGui;
  std::unique_ptr<ZOSD> m_pOwnOSD;  // the level's HUD stand-in, when the level asks for one
  std::unique_ptr<ZWQ3LevelControl> m_pStandInControl;  // the level's controller while it has none
  ZMenuElements* m_pPreviousMenus = nullptr;
  IMenuSystemLinks* m_pPreviousMenuLinks = nullptr;
};

// The running game's level controller and HUD (borrowed); nullptr without game data or while
// none is set.
ZWQ3LevelControl* CurrentLevelControl();
ZOSD* CurrentHud();
// The running game's HUD when its menus take the player's offered actions and cycle his
// inventory; nullptr without one, or when the HUD has no menus (the player does both himself).
ZOSD* CurrentHudWithMenus();

// Has the game-data factory make a ZWQ3GameData for every scene, and links the menu classes the
// scenes name (the game's entry calls it before the engine starts).
void LinkGameData();

}  // namespace vq
