#include "engine/zwindows/xmlinterface/system/ZComponentWindow.h"

namespace vq {

void ZComponentWindow::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  IWindowInterface::ReadAttributes(attributes, registry);
}

void ZComponentWindow::ReadChild(const char* /*tag*/, ZGUIBase* /*child*/) {}

void ZComponentWindow::CreateViews(ZMenuViewBuilder* builder, bool /*firstOpen*/, ZWINGROUP* parent,
                                   bool /*setDefaultFocus*/) {
  CreateBackgroundViews(builder, parent);
}

void ZComponentWindow::DestroyViews(ZMenuViewBuilder* builder, bool /*closing*/) { DestroyBackgroundViews(builder); }

void ZComponentWindow::OpenSubwindow(const char* /*name*/, IGUIElement* /*element*/, bool /*focus*/,
                                     bool /*reset*/) {}

bool ZComponentWindow::HandleBack() { return false; }

bool ZComponentWindow::OnFrame(std::int32_t /*focusId*/) { return true; }

IWindowInterface* ZComponentWindow::GetActiveSubwindow() {
  return m_nSubwindows > 0 ? m_Subwindows[m_nSubwindows - 1] : nullptr;
}

IWindowInterface* ZComponentWindow::GetFirstSubwindow() { return m_nSubwindows > 0 ? m_Subwindows[0] : nullptr; }

void ZComponentWindow::UpdateElements() {}

void ZComponentWindow::Refresh() {}

void ZComponentWindow::SetDefaultFocus() {}

}  // namespace vq
