// ZWQ3MenuFactory: the game's menu factory. It adds no window types of its own yet; its element
// types are the options window's closing button ("CloseWindowOptions") and the page of tagged
// text ("TextPage", ZWQ3TextPage), and it offers the game's list data sources by name
// ("Controls").
#pragma once

#include "engine/zwindows/xmlinterface/system/IMenuFactoryInterface.h"
#include "velmor3/gui/ZWQ3ControlsList.h"

namespace vq {

class ZWQ3MenuFactory final : public IMenuFactoryInterface {
 public:
  IGUIListInterface* GetListInterface(const char* name) override;
  IGUITableInterface* GetTableInterface(const char* /*name*/) override { return nullptr; }
  IWindowInterface* CreateWindow(const char* /*type*/, ZMenuElements* /*registry*/) override { return nullptr; }
  // Null for a type the game does not add.
  IGUIElement* CreateElement(const char* type) override;

 private:
  ZWQ3ControlsList m_Controls;
};

}  // namespace vq
