// What the input system needs of the menu system when a game controller is lost: the
// name of the menu on top, opening a named menu, and handing a scene value to the menu
// geom. The menu system installs itself through g_pMenuSystemLink; null means the program
// runs without menus, and controller loss then does nothing.
#pragma once

#include <cstdint>

namespace vq {

class ZMenuSystemLink {
 public:
  virtual ~ZMenuSystemLink() = default;
  // Name of the menu window on top of the open-menu stack, or null when no menu is open.
  virtual const char* GetTopWindowName() = 0;
  // Opens the named menu over the open menus.
  virtual void OpenWindow(const char* name, int arg1, int arg2) = 0;
  // Enters the menu system at the named menu.
  virtual void OpenMenu(const char* name, int arg1) = 0;
  // The scene's named value; false when the scene has none by that name.
  virtual bool GetSceneValue(const char* name, std::int32_t& value) = 0;
  // Hands a value to the menu-window geom with the given id.
  virtual void SendToMenuGeom(std::int32_t geomId, std::int32_t value) = 0;
};

extern ZMenuSystemLink* g_pMenuSystemLink;

}  // namespace vq
