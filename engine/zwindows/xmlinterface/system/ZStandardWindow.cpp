#include "engine/zwindows/xmlinterface/system/ZStandardWindow.h"

namespace vq {

void ZStandardWindow::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  IWindowInterface::ReadAttributes(attributes, registry);
}

void ZStandardWindow::ReadChild(const char* /*tag*/, ZGUIBase* /*child*/) {}

void ZStandardWindow::CreateViews(ZMenuViewBuilder* builder, bool /*firstOpen*/, ZWINGROUP* parent,
                                  bool /*setDefaultFocus*/) {
  CreateBackgroundViews(builder, parent);
  m_Active.Clear();
}

void ZStandardWindow::DestroyViews(ZMenuViewBuilder* builder, bool /*closing*/) {
  DestroyBackgroundViews(builder);
  m_Active.Clear();
}

bool ZStandardWindow::OnFrame(std::int32_t /*focusId*/) { return false; }

void ZStandardWindow::UpdateElements() {}

void ZStandardWindow::Refresh() {}

void ZStandardWindow::SetDefaultFocus() {}

}  // namespace vq
