// ZOpenSubwindow: a browser button of a component window. Activated, it shows its sub-window
// (Window) beside the browser; while that sub-window is shown its button stays selected.
#pragma once

#include "engine/zwindows/xmlinterface/elements/ZNavigator.h"

namespace vq {

class ZOpenSubwindow : public ZNavigator {
 public:
  // "Window" (at most 63 characters), "ResetStack" after the navigator's.
  void ReadAttributes(const char** attributes, ZMenuElements* registry) override;
  // On ActivateButton: the top window's OpenSubwindow (Window, this, focus, ResetStack).
  void HandleAction(std::int32_t action, std::int32_t subIndex, ZXMLGUISystem* system) override;
  // shown: the button enters state 2 (selected); otherwise a selected button returns to 1.
  void Tick(bool shown) override;
  const char* GetLinkName() override { return m_Window; }

  char m_Window[kNameSize] = {};
  bool m_bResetStack = false;
};

}  // namespace vq
