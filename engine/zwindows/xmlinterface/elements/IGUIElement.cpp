#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"

namespace vq {

void IGUIElement::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  ZGUIBase::ReadAttributes(attributes, registry);
}

ZXMLGUISystem* IGUIElement::GetElementSystem() const { return nullptr; }

ZGUILayout* IGUIElement::CreateViews(ZGUILayout* out, float /*x*/, float /*y*/, ZMenuViewBuilder* /*builder*/,
                                     ZWINGROUP* /*parent*/) {
  *out = ZGUILayout{};
  return out;
}

}  // namespace vq
