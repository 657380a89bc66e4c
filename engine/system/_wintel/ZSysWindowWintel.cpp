// The system interface's side of the application window: it opens the window (headless
// without a display), pumps its messages and answers the window procedure's questions.
// A headless run has no window to close, so SIGINT and SIGTERM stand for the quit message
// and an interrupted run still shuts the engine down in order.
#include "common/basic/ZLog.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/system/modules/ZSoundModule.h"
#include "engine/system/input/ZSysInput.h"
#include "engine/system/_wintel/ZSysInputWintel.h"
#include "engine/system/_wintel/ZSysInterfaceWintel.h"
#include "platform/os/OsProcess.h"
#include "platform/window/PlatformWindow.h"

namespace vq {

bool ZSysInterfaceWintel::CreateAppWindow() {
  std::unique_ptr<window::Window> host = window::CreateWindowBackend();
  if (!host) host = std::make_unique<window::HeadlessWindow>();
  m_pAppWindow = std::make_unique<ZAppWindow>(std::move(host), *this);
  bool ok = m_pAppWindow->CreateAppWindow();
  // A newly shown window is the active one; the host says so only when focus changes.
  m_pAppWindow->GetHost().PostMessage(window::Message{window::MessageType::Activate, 0});
  return ok;
}

void ZSysInterfaceWintel::DestroyAppWindow() {
  if (m_pAppWindow) m_pAppWindow->DestroyAppWindow();
  m_pAppWindow.reset();
}

bool ZSysInterfaceWintel::PumpMessages(void*) {
  if (os::QuitSignalReceived()) return false;
  if (!m_pAppWindow) return true;
  m_pAppWindow->SetInput(dynamic_cast<ZSysInputWintel*>(g_pSysInput));
  bool alive = m_pAppWindow->PumpMessages();
  m_iActive = m_pAppWindow->IsActive() ? 1 : 0;
  return alive;
}

bool ZSysInterfaceWintel::IsSoundPaused() const { return m_pSoundEngine && m_pSoundEngine->IsPaused(); }

void ZSysInterfaceWintel::SetSoundPaused(bool paused) {
  if (m_pSoundEngine) m_pSoundEngine->SetPaused(paused, true);
}

void ZSysInterfaceWintel::OnSoundDeactivated() {
  if (m_pSoundEngine) m_pSoundEngine->OnDeactivated();
}

int ZSysInterfaceWintel::ForwardToRenderWindow(const window::Message& message) {
  return m_pRenderTop ? m_pRenderTop->HandleWindowMessage(message) : 0;
}

}  // namespace vq
