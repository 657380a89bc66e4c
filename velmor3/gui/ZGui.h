// ZGui: the GUI's player menus. The least of it: the scope-view flag the cameras write and the
// lock of the player menus; the menus themselves are not built yet.
#pragma once

#include <cstdint>

namespace vq {

class ZGui {
 public:
  // `keepActionMenu`: the action menu stays usable while the others are locked.
  void LockPlayerMenus(bool keepActionMenu) {
    m_bMenusLocked = true;
    m_bKeepActionMenu = keepActionMenu;
  }
  void UnlockPlayerMenus() {
    m_bMenusLocked = false;
    m_bKeepActionMenu = false;
  }
  bool AreMenusLocked() const { return m_bMenusLocked; }

  // Mode flags; kModeMenu while a player menu holds the game (the drag leash is longer then).
  static constexpr std::uint32_t kModeMenu = 8;
  bool IsInMenuMode() const { return (m_nModeFlags & kModeMenu) != 0; }
  std::uint32_t m_nModeFlags = 0;

  // Set while the scope or the binoculars are up, and for a moment after they were left, so
  // that the input that closed them is not taken as a menu action.
  bool m_bScopeView = false;
  // The GUI's input read "ScopeHolster" (put the scope or binoculars away); the camera clears
  // it when it takes it, and when those views are left.
  bool m_bScopeHolster = false;
  // The item menu's answer to a use-item question: set when the player confirmed it; the
  // player clears it when he takes the answer.
  bool m_bItemMenuConfirmed = false;
  // No item menu to ask (the game's GUI until its menus are built): a use-item question counts
  // as confirmed as soon as it is asked.
  bool m_bNoItemMenu = false;
  bool IsItemUseConfirmed() const { return m_bItemMenuConfirmed || m_bNoItemMenu; }
  // A player menu is open: the player's weapons rest.
  bool m_bPlayerMenuOpen = false;

 private:
  bool m_bMenusLocked = false;
  bool m_bKeepActionMenu = false;
};

}  // namespace vq
