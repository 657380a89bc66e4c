// ZWQ3MenuFactory: the game's menu factory. It adds no window or element types of its own yet;
// it offers the game's list data sources by name ("Controls").
#pragma once

#include "engine/zwindows/xmlinterface/system/IMenuFactoryInterface.h"
#include "velmor3/gui/ZWQ3ControlsList.h"

namespace vq {

class ZWQ3MenuFactory final : public IMenuFactoryInterface {
 public:
  IGUIListInterface* GetListInterface(const char* name) override;
  IGUITableInterface* GetTableInterface(const char* /*name*/) override { return nullptr; }
  IWindowInterface* CreateWindow(const char* /*type*/, ZMenuElements* /*registry*/) override { return nullptr; }
  IGUIElement* CreateElement(const char* /*type*/) override { return nullptr; }

 private:
  ZWQ3ControlsList m_Controls;
};

}  // namespace vq
