// ZStandardMenuFactory: the engine's own window and element types. Every registry creates one
// as its first factory; it has no list or table data sources (those are the game's).
#pragma once

#include "engine/zwindows/xmlinterface/system/IMenuFactoryInterface.h"

namespace vq {

class ZStandardMenuFactory : public IMenuFactoryInterface {
 public:
  IGUIListInterface* GetListInterface(const char* /*name*/) override { return nullptr; }
  IGUITableInterface* GetTableInterface(const char* /*name*/) override { return nullptr; }
  // Null for a type it does not know; type names compare exactly.
  IWindowInterface* CreateWindow(const char* type, ZMenuElements* registry) override;
  IGUIElement* CreateElement(const char* type) override;
};

}  // namespace vq
