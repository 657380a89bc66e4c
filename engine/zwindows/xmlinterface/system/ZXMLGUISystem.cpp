#include "engine/zwindows/xmlinterface/system/ZXMLGUISystem.h"

namespace vq {

VQ_ROUTINE_CLASS(ZXMLGUISystem, ZWINDOW, ZXMLGUISystem, 0, 0x130);

ZXMLGUISystem::ZXMLGUISystem() { for (std::int32_t& id : m_SavedFocus) id = -1; }
ZXMLGUISystem::~ZXMLGUISystem() = default;

void ZXMLGUISystem::OnInit() {}
void ZXMLGUISystem::OnStage1() {}
void ZXMLGUISystem::OnFrameUpdate() {}
int ZXMLGUISystem::OnGeomMessage(std::uint16_t, std::uint32_t) { return 0; }
bool ZXMLGUISystem::OnButtonPressed(std::int32_t) { return false; }
bool ZXMLGUISystem::OnAction(std::int32_t) { return false; }
bool ZXMLGUISystem::OnControlValue(ZGEOMREF, std::int32_t) { return false; }
void ZXMLGUISystem::OnActivate() {}
void ZXMLGUISystem::OpenMenu(const char*, bool) {}
void ZXMLGUISystem::OpenWindow(const char*, bool, bool) {}
void ZXMLGUISystem::CloseWindow(bool) {}
void ZXMLGUISystem::RollBackToWindow(const char*, const char*, bool) {}
void ZXMLGUISystem::HandleBack() {}
IWindowInterface* ZXMLGUISystem::GetTopWindow() const { return m_nWindows > 0 ? m_Stack[m_nWindows - 1] : nullptr; }
bool ZXMLGUISystem::IsWindowOpen(const char*) const { return false; }
std::int32_t ZXMLGUISystem::GetWindowLevel(IWindowInterface*) { return kLevelMenu; }
IGUIElement* ZXMLGUISystem::GetFocusedElement() const { return nullptr; }
bool ZXMLGUISystem::AddInputReceiver(IGUIElement*) { return false; }
void ZXMLGUISystem::RemoveInputReceiver(IGUIElement*) {}
bool ZXMLGUISystem::UpdateTopWindow() { return false; }
void ZXMLGUISystem::RefreshTopWindow() {}
void ZXMLGUISystem::SetBackgroundVisible(bool) {}
bool ZXMLGUISystem::IsBackgroundVisible() const { return false; }
ZCAMERA* ZXMLGUISystem::GetCamera(Camera) const { return nullptr; }

void OpenMenuWindow(const char*, bool, bool) {}
void CloseMenuWindow(bool) {}

}  // namespace vq
