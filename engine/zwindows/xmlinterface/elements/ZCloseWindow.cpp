#include "engine/zwindows/xmlinterface/elements/ZCloseWindow.h"

namespace vq {

void ZCloseWindow::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  ZNavigator::ReadAttributes(attributes, registry);
}

void ZCloseWindow::HandleAction(std::int32_t action, std::int32_t subIndex, ZXMLGUISystem* system) {
  ZNavigator::HandleAction(action, subIndex, system);
}

}  // namespace vq
