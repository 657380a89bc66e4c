// ZQuitGame: a navigator button that asks the scene database to quit the game when its
// activate action arrives.
#pragma once

#include "engine/zwindows/xmlinterface/elements/ZNavigator.h"

namespace vq {

class ZQuitGame : public ZNavigator {
 public:
  void HandleAction(std::int32_t action, std::int32_t subIndex, ZXMLGUISystem* system) override;
};

}  // namespace vq
