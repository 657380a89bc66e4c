// ZOpenWindow: a navigator button that opens a menu window, or rolls the window stack back to
// one, when its activate action arrives.
#pragma once

#include <string>

#include "engine/zwindows/xmlinterface/elements/ZNavigator.h"

namespace vq {

class ZOpenWindow : public ZNavigator {
 public:
  // "PushOnStack", "ResetStack", "RollBack", "KeepRollbackWindow", "Window", "PushWindow".
  void ReadAttributes(const char** attributes, ZMenuElements* registry) override;
  // The navigator's handling, then Activate on ActivateButton.
  void HandleAction(std::int32_t action, std::int32_t subIndex, ZXMLGUISystem* system) override;

  // --- Own operation
  // RollBack: back to Window (pushing PushWindow when given); else opens Window.
  virtual void Activate(ZXMLGUISystem* system);

  bool m_bPushOnStack = true;
  bool m_bResetStack = false;
  bool m_bRollBack = false;
  std::string m_Window;
  std::string m_PushWindow;
  bool m_bKeepRollbackWindow = false;
};

}  // namespace vq
