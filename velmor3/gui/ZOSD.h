// ZOSD: the HUD of a level. The least of it: the values the cameras and the player write (the
// scope flag, the displays switched on or off, the subtitle and information lines, the weapon
// and held item shown, the crosshair, the current-weapon value, the health bar, the auxiliary
// window); the HUD's drawing is not built yet. The ammunition display says each new pair it
// shows in the log, as the weapon display rewrites its text only when the pair changes.
#pragma once

#include <cstdint>
#include <string>

namespace vq {

class ZOSD {
 public:
  void SetHudEnabled(bool on) { m_bHudEnabled = on; }
  bool IsHudEnabled() const { return m_bHudEnabled; }
  // The information line (a localised text) and whether its sound plays.
  void ShowInformation(const char* text, bool sound) {
    m_Information = text ? text : "";
    m_bInformationSound = sound;
  }
  const std::string& GetInformation() const { return m_Information; }
  bool GetInformationSound() const { return m_bInformationSound; }
  void ShowSubtitle(const char* text) { m_Subtitle = text ? text : ""; }
  void ClearSubtitle() { m_Subtitle.clear(); }
  const std::string& GetSubtitle() const { return m_Subtitle; }

  // The weapon display: the item type shown; 0 none.
  void ShowWeapon(std::int32_t itemType) { m_nWeaponShown = itemType; }
  void HideWeapon() { m_nWeaponShown = 0; }
  std::int32_t GetWeaponShown() const { return m_nWeaponShown; }
  void ShowCrosshair(bool visible) { m_bCrosshair = visible; }
  bool IsCrosshairShown() const { return m_bCrosshair; }
  // The held-item display: the item's reference; 0 none. Hiding another item than the one
  // shown changes nothing.
  void ShowHeldItem(std::uint32_t item) { m_rHeldItem = item; }
  void HideHeldItem(std::uint32_t item) {
    if (item == m_rHeldItem) m_rHeldItem = 0;
  }
  std::uint32_t GetHeldItemShown() const { return m_rHeldItem; }

  // The health bar, in percent of the maximum (0 to 100).
  void SetHealth(float percent) { m_fHealthPercent = percent; }
  float GetHealth() const { return m_fHealthPercent; }
  // The auxiliary window (the item and map pages the menu mode opens beside the HUD).
  void ShowAuxWindow(bool shown) { m_bAuxWindow = shown; }
  bool IsAuxWindowShown() const { return m_bAuxWindow; }
  // The crosshair type (0 none, 1 free, 2 free for a wide weapon, 3 on a target, 4 on a target
  // for a wide weapon).
  void SetCrosshairType(std::int32_t type) { m_nCrosshairType = type; }
  std::int32_t GetCrosshairType() const { return m_nCrosshairType; }
  // The ammunition display: rounds in the magazine and clips carried (999 unlimited). A pair
  // other than the one shown is logged ("HUD: ammunition M/C").
  void SetAmmo(std::int32_t magazine, std::int32_t clips);
  std::int32_t GetAmmoMagazine() const { return m_nAmmoMagazine; }
  std::int32_t GetAmmoClips() const { return m_nAmmoClips; }

  // The exposure meter (0 .. 100): raised to a value when that is larger.
  void RaiseMeter(float value) {
    if (value > m_fMeter) m_fMeter = value;
  }
  float GetMeter() const { return m_fMeter; }
  void SetMeter(float value) { m_fMeter = value; }
  // The indicators of a player hidden in a hiding place and looking through a peek hole.
  bool m_bHiddenIndicator = false;
  bool m_bPeekIndicator = false;

  // The frame the HUD draws round the picture-in-picture window (x0, y0, x1, y1 in pixels);
  // x0 = -1: no frame.
  void SetPipFrame(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    m_aPipFrame[0] = x0;
    m_aPipFrame[1] = y0;
    m_aPipFrame[2] = x1;
    m_aPipFrame[3] = y1;
  }
  const std::int32_t* GetPipFrame() const { return m_aPipFrame; }
  // The notice that an event happened which the picture-in-picture window does not show.
  void ShowEventNotice() { ++m_nEventNotices; }
  std::int32_t GetEventNoticeCount() const { return m_nEventNotices; }

  bool m_bScopeFlag = false;  // the scope view is up: the HUD draws the scope's displays
  // Set on a HUD without its menus (the pickup, action and inventory menus): the player then
  // cycles his inventory and takes the offered action with the use key himself, as he does
  // without a HUD.
  bool m_bNoMenus = false;
  // The hostage mode (the HUD shows the human shield's displays) and the traversal flag (the
  // action prompt gives way while the player's movement holds the controls).
  void SetHostageMode(bool on) { m_bHostageMode = on; }
  bool IsHostageMode() const { return m_bHostageMode; }
  void SetTraversalFlag(bool on) { m_bTraversal = on; }
  bool GetTraversalFlag() const { return m_bTraversal; }

 private:
  bool m_bHudEnabled = true;
  bool m_bHostageMode = false;
  bool m_bTraversal = false;
  std::string m_Subtitle;
  std::string m_Information;
  bool m_bInformationSound = false;
  std::uint32_t m_rHeldItem = 0;
  std::int32_t m_nWeaponShown = 0;
  bool m_bCrosshair = false;
  float m_fHealthPercent = 100.0f;
  bool m_bAuxWindow = false;
  std::int32_t m_nCrosshairType = 0;
  std::int32_t m_nAmmoMagazine = 0;
  std::int32_t m_nAmmoClips = 0;
  bool m_bAmmoShown = false;  // a pair was shown: the first one is always logged
  float m_fMeter = 0.0f;
  std::int32_t m_aPipFrame[4] = {-1, 0, 0, 0};
  std::int32_t m_nEventNotices = 0;

 public:
  std::int32_t m_nCurrentWeapon = 0;  // the current-weapon value: the item type last put away
};

}  // namespace vq
