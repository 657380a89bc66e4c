// IMenuFactoryInterface: makes the windows and GUI elements of the menu files by type name,
// and offers the data sources of lists and tables by name. The registry asks its factories
// from the last added to the first, so a game's factory is asked before the engine's standard
// one and can replace any of its types. Objects handed out become the registry's.
#pragma once

namespace vq {

class IGUIElement;
class IGUIListInterface;
class IGUITableInterface;
class IWindowInterface;
class ZMenuElements;

class IMenuFactoryInterface {
 public:
  virtual ~IMenuFactoryInterface() = default;

  // The data source of a list or table element, or null when this factory has none by that name.
  virtual IGUIListInterface* GetListInterface(const char* name) = 0;
  virtual IGUITableInterface* GetTableInterface(const char* name) = 0;
  // A new window or element of the type, or null when this factory does not know the type.
  virtual IWindowInterface* CreateWindow(const char* type, ZMenuElements* registry) = 0;
  virtual IGUIElement* CreateElement(const char* type) = 0;
};

}  // namespace vq
