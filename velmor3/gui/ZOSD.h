// ZOSD: the HUD of a level. The least of it: the values the cameras and the player write (the
// scope flag, the displays switched on or off, the subtitle and information lines, the held
// item shown); the HUD's drawing is not built yet.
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
  // The held-item display: the item's reference; 0 none.
  void ShowHeldItem(std::uint32_t item) { m_rHeldItem = item; }
  std::uint32_t GetHeldItemShown() const { return m_rHeldItem; }
  void ShowSubtitle(const char* text) { m_Subtitle = text ? text : ""; }
  void ClearSubtitle() { m_Subtitle.clear(); }
  const std::string& GetSubtitle() const { return m_Subtitle; }

  bool m_bScopeFlag = false;  // the scope view is up: the HUD draws the scope's displays

 private:
  bool m_bHudEnabled = true;
  std::string m_Subtitle;
  std::string m_Information;
  bool m_bInformationSound = false;
  std::uint32_t m_rHeldItem = 0;
};

}  // namespace vq
