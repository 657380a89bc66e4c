#include "engine/zwindows/xmlinterface/system/IWindowInterface.h"

namespace vq {

void IWindowInterface::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  ZGUIBase::ReadAttributes(attributes, registry);
}

void IWindowInterface::ComputePosition(float w, float h, float* x, float* y) const {
  *x = m_X + w / 2 - m_W / 2;
  *y = m_Y + h / 2 - m_H / 2;
}

void IWindowInterface::CreateBackgroundViews(ZMenuViewBuilder* /*builder*/, ZWINGROUP* /*parent*/) {
  m_bViewsBuilt = true;
}

void IWindowInterface::DestroyBackgroundViews(ZMenuViewBuilder* /*builder*/) { m_bViewsBuilt = false; }

}  // namespace vq
