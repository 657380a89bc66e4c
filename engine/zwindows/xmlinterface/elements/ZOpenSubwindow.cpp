#include "engine/zwindows/xmlinterface/elements/ZOpenSubwindow.h"

namespace vq {

void ZOpenSubwindow::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  ZNavigator::ReadAttributes(attributes, registry);
}

void ZOpenSubwindow::HandleAction(std::int32_t action, std::int32_t subIndex, ZXMLGUISystem* system) {
  ZNavigator::HandleAction(action, subIndex, system);
}

void ZOpenSubwindow::Tick(bool /*shown*/) {}

}  // namespace vq
