/*
 * Turns host window messages into calls on the owner and the input system. PumpMessages drains the
 * queue and hands each message except Quit to WindowProc, which updates the active flag, sound
 * pause and device acquisition, then passes most messages on to the renderer or the default
 * procedure. Closing takes two steps: Destroy posts Quit, and the pump returns false when it takes
 * that Quit.
 */
#include "engine/system/_wintel/ZAppWindow.h"

#include "common/basic/ZAssert.h"
#include "engine/system/_wintel/ZSysInputWintel.h"

namespace vq {

using window::Message;
using window::MessageType;

ZAppWindow::ZAppWindow(std::unique_ptr<window::Window> host, ZAppWindowOwner& owner)
    : m_host(std::move(host)), m_owner(owner) {
  VQ_ASSERT(m_host != nullptr);
}

ZAppWindow::~ZAppWindow() { DestroyAppWindow(); }

bool ZAppWindow::CreateAppWindow() {
  if (!m_host->Create("Corvane", kWidth, kHeight)) VQ_FATAL("The application window could not be created");
  // A new window starts active, as the host activates a window when it is shown.
  m_iActive = 1;
  return true;
}

void ZAppWindow::DestroyAppWindow() {
  if (m_host && m_host->IsOpen()) m_host->Destroy();
}

bool ZAppWindow::PumpMessages() {
  // A handler may pump again while a message is being processed; the flag stops that nested call
  // from taking messages out of the outer loop.
  if (m_bInPump) return true;
  m_bInPump = true;
  Message message;
  while (m_host->PeekMessage()) {
    if (!m_host->GetMessage(message)) break;
    if (message.type == MessageType::Quit) {
      m_bInPump = false;
      return false;
    }
    WindowProc(message);
  }
  m_bInPump = false;
  return true;
}

int ZAppWindow::WindowProc(const Message& message) {
  switch (message.type) {
    case MessageType::Destroy:
      m_host->PostMessage({MessageType::Quit, 0});
      return 0;
    case MessageType::Activate:
      m_owner.OnWindowActivated();
      m_iActive = 1;
      if (m_owner.IsFullScreen()) {
        m_host->Raise();
        m_host->Restore();
      }
      break;
    case MessageType::Deactivate:
      m_iActive = 0;
      if (m_owner.IsFullScreen()) m_host->Lower();
      m_owner.OnSoundDeactivated();
      break;
    case MessageType::SetFocus:
      // Only a pause made by KillFocus is undone here. Sound that was already paused when focus
      // was lost never sets the flag, so it stays paused.
      if (m_owner.HasSound() && m_bSoundPausedByFocus) {
        m_bSoundPausedByFocus = false;
        m_owner.SetSoundPaused(false);
      }
      m_owner.OnWindowActivated();
      m_iActive = 1;
      if (m_pInput) m_pInput->AcquireAll();
      break;
    case MessageType::KillFocus:
      if (m_owner.HasSound() && !m_owner.IsSoundPaused()) {
        m_bSoundPausedByFocus = true;
        m_owner.SetSoundPaused(true);
      }
      m_iActive = 0;
      if (m_pInput) m_pInput->UnacquireAll();
      break;
    case MessageType::SysCommand:
      if (message.param == kSysCommandCensured) m_host->ShowMessageBox("", "Censured by tech");
      if (message.param == window::kSysCommandRestore) return 0;  // the restore command is swallowed
      break;
    default:
      break;
  }
  if (!m_owner.HasRenderWindow()) return m_host->DefaultProcedure(message);
  return m_owner.ForwardToRenderWindow(message);
}

}  // namespace vq
