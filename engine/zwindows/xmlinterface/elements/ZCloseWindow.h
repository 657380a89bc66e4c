// ZCloseWindow: a navigator button that closes the top menu window (or every window) when its
// activate action arrives; with Cancel the top window's elements first take back what changed
// since it opened. The two message variants close the same way: the text or voice message they
// are named after is not deleted here.
#pragma once

#include "engine/zwindows/xmlinterface/elements/ZNavigator.h"

namespace vq {

class ZCloseWindow : public ZNavigator {
 public:
  // "CloseAll", "Cancel" after the navigator's.
  void ReadAttributes(const char** attributes, ZMenuElements* registry) override;
  void HandleAction(std::int32_t action, std::int32_t subIndex, ZXMLGUISystem* system) override;

  bool m_bCloseAll = false;
  bool m_bCancel = false;
};

class ZCloseAndDeleteTextMessage : public ZCloseWindow {};
class ZCloseAndDeleteVoiceMessage : public ZCloseWindow {};

}  // namespace vq
