#include "engine/zwindows/xmlinterface/elements/ZQuitGame.h"

namespace vq {

void ZQuitGame::HandleAction(std::int32_t action, std::int32_t subIndex, ZXMLGUISystem* system) {
  ZNavigator::HandleAction(action, subIndex, system);
}

}  // namespace vq
