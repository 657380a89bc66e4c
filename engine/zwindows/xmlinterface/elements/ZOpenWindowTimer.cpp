#include "engine/zwindows/xmlinterface/elements/ZOpenWindowTimer.h"

namespace vq {

void ZOpenWindowTimer::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  ZOpenWindow::ReadAttributes(attributes, registry);
}

ZGUILayout* ZOpenWindowTimer::CreateViews(ZGUILayout* out, float /*x*/, float /*y*/, ZMenuViewBuilder* /*builder*/,
                                          ZWINGROUP* /*parent*/) {
  m_fElapsed = 0.0f;
  *out = ZGUILayout{};
  return out;
}

void ZOpenWindowTimer::Tick(bool /*flag*/) {}

}  // namespace vq
