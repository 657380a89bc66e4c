// ZGameData, the engine's base of the game's global data object (g_pGameData, made and
// destroyed by the game-data factory). The scene database calls it at fixed points of loading,
// every frame and when saving; the game derives its own class and overrides the hooks. The
// base keeps the players (up to four), the game statistics, the scene's particle templates,
// the boid manager, the interface sound list, and the text helpers that turn input bindings
// into button names and font glyphs.
//
// Texts are UTF-8. A token in curly braces ("{FireWeapon}") names an action whose button text
// replaces it (ExpandTextTokens) or is left out (StripTextTokens); an opening brace without a
// closing one is plain text. The button glyphs are code points of the game font's private area
// (U+E004 circle to U+E009 start).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "engine/enginedata/gamedata/ZGameDataLinks.h"
#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/containers/ZRefTab.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

class ZGEOM;

class ISerializerStream;
class ZGameStats;
class ZMenuElements;
class ZSoundTrigger;

class ZGameData {
 public:
  static constexpr int kMaxPlayers = 4;
  static constexpr int kAimChannels = 8;
  static constexpr std::size_t kLocalisedTextBytes = 32;

  ZGameData() = default;
  // Deletes the particle-template list, the boid manager and the game statistics.
  virtual ~ZGameData();
  ZGameData(const ZGameData&) = delete;
  ZGameData& operator=(const ZGameData&) = delete;

  // --- calls from the scene database ---
  // The reading state follows the stream's direction.
  virtual void OnSerialize(ISerializerStream& stream, bool saving);
  // The scene hook's start; the input system's scene-start hook; the aim channels looked up
  // in the animation database.
  virtual void OnSceneStart();
  virtual void OnSceneStage2() {}
  virtual void OnGeomIds(const ZGEOMREF* ids, int count) {
    (void)ids;
    (void)count;
  }
  // The scene hook's end, then the input system forgets its states.
  virtual void OnSceneEnd();
  virtual void OnSceneLoaded() {}
  virtual void OnLoadFinished() {}
  // Before the event walk: the boid manager steps.
  virtual void OnBeginFrame();
  // After the event walk.
  virtual void OnEndFrame() {}
  // True: the input system's scene-start hook gets -1 rather than its second option word.
  virtual bool PassesNoInputOption() const { return true; }
  // Created on first use.
  virtual ZGameStats* GetGameStats();
  // The current mission's level controller; null outside missions (and in the base).
  virtual IGameLevelControl* GetLevelControl() const { return nullptr; }
  // The level block and weapon tables of the scene data are kept by the game.
  virtual void SetLevelBlock(const void* block) { (void)block; }
  virtual const void* GetLevelBlock() const { return nullptr; }
  virtual void SetWeaponTables(const void* block) { (void)block; }
  // Table 0 to 2: its record count and records (none in the base).
  virtual int GetWeaponTableCount(int table) const {
    (void)table;
    return 0;
  }
  virtual const void* GetWeaponTable(int table) const {
    (void)table;
    return nullptr;
  }
  // A blood-trail mark's slot was freed.
  virtual void OnTrailMarkFreed(int slot) { (void)slot; }
  // The scene database's scene path ("" without a host).
  virtual const char* GetSceneName() const;
  // Appends the localised GetButtonText of the key when there is one.
  virtual void AppendText(MYSTR& out, const char* key);
  // An item came into the world (the game keeps its list of world items); the base keeps none.
  virtual void AddWorldItem(ZGEOM* item) { (void)item; }
  // An item left the world (held, or gone); the base keeps none.
  virtual void RemoveWorldItem(ZGEOM* item) { (void)item; }
  // The geom references a level script's box collection walks (BoxCollectFromGameList); the
  // game keeps them, the base has none.
  virtual REFTAB* GetScriptCollectList() { return nullptr; }
  // The game's global animation-name set: the names the game's scenes share, which a linked
  // object's own table may lack. The scene's game-data block (gms word 17) lists them: a 32-bit
  // little-endian count, then per name a length byte (0 to 127) and its characters. The names
  // are added to the set; false when the list runs past `size` bytes or a length is above 127
  // (the names before the damage stand).
  bool LoadGlobalAnimationNames(const void* block, std::size_t size);
  // Whether the set holds the name (compared as animation names are: case-sensitive); false for
  // null.
  virtual bool HasGlobalAnimationName(const char* name) const;
  // The game's item-type id of an item template's name; -1 (no type) in the base.
  virtual std::int32_t GetItemTypeByName(const char* name) const {
    (void)name;
    return -1;
  }

  // The game's menu registry: the windows and elements of its menu files, which the menu system
  // opens by name. Owned by the game's data; null in the base and while the game has none.
  virtual ZMenuElements* GetMenuElements() const { return nullptr; }

  // --- players, sounds, links ---
  // Index 0 to 3, player not null (programming errors otherwise); an empty slot takes the
  // player, and the first player becomes the owner of the sound listener.
  void SetPlayer(IGamePlayer* player, int index);
  // Empties every slot that holds the player, which is going away; nothing for another.
  void RemovePlayer(const IGamePlayer* player);
  IGamePlayer* GetPlayer(int index) const {
    return index >= 0 && index < kMaxPlayers ? m_pPlayers[index] : nullptr;
  }
  // The first player's game camera (borrowed; null while there is none). The camera sets
  // itself when it becomes the player's and takes itself away before it goes; clearing with
  // a camera that is not the one held changes nothing.
  void SetPlayerCamera(IGamePlayerCamera* camera) { m_pPlayerCamera = camera; }
  void ClearPlayerCamera(const IGamePlayerCamera* camera) {
    if (m_pPlayerCamera == camera) m_pPlayerCamera = nullptr;
  }
  IGamePlayerCamera* GetPlayerCamera() const { return m_pPlayerCamera; }
  // The game's picture-in-picture view (borrowed; null while there is none), held as the
  // player camera is.
  void SetPictureInPicture(IGamePictureInPicture* view) { m_pPictureInPicture = view; }
  void ClearPictureInPicture(const IGamePictureInPicture* view) {
    if (m_pPictureInPicture == view) m_pPictureInPicture = nullptr;
  }
  IGamePictureInPicture* GetPictureInPicture() const { return m_pPictureInPicture; }
  // The current interface sound list, enabled.
  void SetActiveSoundList(IInterfaceSoundList* list);
  IInterfaceSoundList* GetActiveSoundList() const { return m_pSoundList; }
  // The level's global sound list, whose numbered sounds the player and the actors play
  // (held by the level's sound definitions; null when the level gives none).
  void SetGlobalSoundList(ZSoundTrigger* list) { m_pGlobalSoundList = list; }
  ZSoundTrigger* GetGlobalSoundList() const { return m_pGlobalSoundList; }
  void SetHost(IGameDataHost* host) { m_pHost = host; }
  void SetSceneHook(IGameSceneHook* hook) { m_pSceneHook = hook; }
  void SetBoidManager(std::unique_ptr<IBoidManager> boids);
  IBoidManager* GetBoidManager() const { return m_pBoidManager.get(); }
  // The ZGEOMREFs of the scene's particle templates, in the order they were made.
  void AddParticleTemplate(ZGEOMREF ref) { m_ParticleTemplates.Add(ref); }
  REFTAB& GetParticleTemplates() { return m_ParticleTemplates; }
  bool IsReadingState() const { return m_bReading; }
  // After OnSceneStart: the eight aim channel ids, and whether all of them exist.
  int GetAimChannel(int n) const { return m_AimChannels[n]; }
  bool HasAimChannels() const { return m_bAimChannels; }

  // --- texts ---
  // The button text of an action: its binding's control name (the action name when it has
  // none), localised when asked and short enough; on a game controller the pad's button name
  // or font glyph. Null when the controller has no name for it. Valid until the next call.
  const char* GetButtonText(const char* action, bool translate);
  // The text with every {token} replaced by what AppendText appends for it.
  void ExpandTextTokens(MYSTR& out, const char* text);
  // The text without its {tokens}.
  static void StripTextTokens(MYSTR& out, const char* text);
  // The text in capitals: ASCII letters, and the accented small letters the game font has in
  // capitals (à á ä ç é ñ ó ô ö ü); every other character unchanged.
  static void ToUpperUTF8(MYSTR& out, const char* text);
  // 0 for bytes up to 34, 1 for 35 to 74, 2 from 75.
  static int ClassifyGlyphByte(std::uint8_t byte);

 private:
  std::unique_ptr<IBoidManager> m_pBoidManager;
  REFTAB m_ParticleTemplates{16, 0};
  IGameSceneHook* m_pSceneHook = nullptr;
  IGamePlayer* m_pPlayers[kMaxPlayers] = {};
  IGamePlayerCamera* m_pPlayerCamera = nullptr;
  IGamePictureInPicture* m_pPictureInPicture = nullptr;
  std::unique_ptr<ZGameStats> m_pGameStats;
  IInterfaceSoundList* m_pSoundList = nullptr;
  ZSoundTrigger* m_pGlobalSoundList = nullptr;
  bool m_bReading = false;
  IGameDataHost* m_pHost = nullptr;
  std::uint8_t m_AimChannels[kAimChannels] = {};
  bool m_bAimChannels = false;
  std::set<std::string, std::less<>> m_GlobalAnimationNames;
  std::string m_BindingText;  // GetButtonText's answer
  char m_LocalisedText[kLocalisedTextBytes] = {};
  char m_Glyph[4] = {};
};

}  // namespace vq
