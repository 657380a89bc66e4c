#include "engine/zwindows/xmlinterface/elements/ZNavigator.h"

namespace vq {

void ZNavigator::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  IGUIElement::ReadAttributes(attributes, registry);
}

void ZNavigator::HandleAction(std::int32_t /*action*/, std::int32_t /*subIndex*/, ZXMLGUISystem* /*system*/) {}

ZGUILayout* ZNavigator::CreateViews(ZGUILayout* out, float /*x*/, float /*y*/, ZMenuViewBuilder* /*builder*/,
                                    ZWINGROUP* /*parent*/) {
  *out = ZGUILayout{};
  return out;
}

void ZNavigator::DestroyViews(ZMenuViewBuilder* /*builder*/) {}

bool ZNavigator::SetFocus(bool /*restore*/) { return false; }

void ZNavigator::UpdateText() {}

void ZNavigator::SetText(const char* text) { m_Text = text ? text : ""; }

std::string ResolveMenuText(const char* text) { return text ? text : ""; }

}  // namespace vq
