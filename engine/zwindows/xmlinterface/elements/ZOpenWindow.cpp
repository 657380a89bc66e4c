#include "engine/zwindows/xmlinterface/elements/ZOpenWindow.h"

namespace vq {

void ZOpenWindow::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  ZNavigator::ReadAttributes(attributes, registry);
}

void ZOpenWindow::HandleAction(std::int32_t action, std::int32_t subIndex, ZXMLGUISystem* system) {
  ZNavigator::HandleAction(action, subIndex, system);
}

void ZOpenWindow::Activate(ZXMLGUISystem* /*system*/) {}

}  // namespace vq
