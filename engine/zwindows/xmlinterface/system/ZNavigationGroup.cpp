#include "engine/zwindows/xmlinterface/system/ZNavigationGroup.h"

namespace vq {

ZGUILayout LayoutNavigationGroup(const ZNavigationGroupParams& /*params*/, IGUIElement* const* /*elements*/,
                                 int /*count*/, float* /*startX*/, float* /*startY*/, const ZGUILayout* previous) {
  return previous ? *previous : ZGUILayout{};
}

}  // namespace vq
