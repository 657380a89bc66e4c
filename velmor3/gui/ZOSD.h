// ZOSD: the HUD of a level. The least of it: the values the cameras write (the scope flag, the
// displays switched on or off, the subtitle line); the HUD's drawing is not built yet.
#pragma once

#include <string>

namespace vq {

class ZOSD {
 public:
  void SetHudEnabled(bool on) { m_bHudEnabled = on; }
  bool IsHudEnabled() const { return m_bHudEnabled; }
  void ShowSubtitle(const char* text) { m_Subtitle = text ? text : ""; }
  void ClearSubtitle() { m_Subtitle.clear(); }
  const std::string& GetSubtitle() const { return m_Subtitle; }

  bool m_bScopeFlag = false;  // the scope view is up: the HUD draws the scope's displays

 private:
  bool m_bHudEnabled = true;
  std::string m_Subtitle;
};

}  // namespace vq
