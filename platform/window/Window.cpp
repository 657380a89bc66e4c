// What every window backend shares: the window classes, creation in a class, dispatch to
// the class procedure and the default answer to a message the engine leaves to the host.
#include "platform/window/PlatformWindow.h"

#include <cstdio>
#include <string>
#include <vector>

namespace vq::window {

namespace {

// Registered on the main thread only, as the windows themselves are made there.
std::vector<WindowClass>& Classes() {
  // Built on the first call, so a class can be registered even during static initialisation.
  static std::vector<WindowClass> classes;
  return classes;
}

}  // namespace

bool RegisterWindowClass(const WindowClass& windowClass) {
  // Names are unique: a second registration under the same name is refused and the first one
  // stands.
  if (windowClass.name.empty() || !windowClass.procedure || FindWindowClass(windowClass.name.c_str())) return false;
  Classes().push_back(windowClass);
  return true;
}

bool UnregisterWindowClass(const char* name) {
  std::vector<WindowClass>& classes = Classes();
  for (auto it = classes.begin(); it != classes.end(); ++it) {
    if (name && it->name == name) {
      // Windows already created in the class are unaffected, as CreateInClass copied the procedure
      // and name into them.
      classes.erase(it);
      return true;
    }
  }
  return false;
}

// The pointer refers into the vector, so it holds only until the next registration or removal.
const WindowClass* FindWindowClass(const char* name) {
  if (!name) return nullptr;
  for (const WindowClass& c : Classes())
    if (c.name == name) return &c;
  return nullptr;
}

bool IsWindowClassRegistered(const char* name) { return FindWindowClass(name) != nullptr; }

bool Window::CreateInClass(const WindowCreateInfo& info) {
  const WindowClass* windowClass = FindWindowClass(info.className);
  if (!windowClass) {
    std::fprintf(stderr, "window: no window class \"%s\" is registered\n", info.className ? info.className : "");
    return false;
  }
  if (IsOpen() || info.client.Width() <= 0 || info.client.Height() <= 0) return false;
  // Set before the window is created and taken back if creation fails.
  m_procedure = windowClass->procedure;
  m_className = windowClass->name;
  m_style = info.style;
  m_exStyle = info.exStyle;
  m_pParent = info.parent;
  if (!CreateStyled(info)) {
    m_procedure = nullptr;
    m_className.clear();
    return false;
  }
  // Dispatched directly instead of queued, so the procedure sees Create before any message that
  // DispatchMessages hands it. Its result is ignored.
  Dispatch(Message{MessageType::Create, 0});
  return true;
}

bool Window::CreateStyled(const WindowCreateInfo& info) {
  if (!Create(info.caption, info.client.Width(), info.client.Height())) return false;
  // Create takes only a size, so the position needs this second step. SdlWindow overrides the
  // whole method and applies the styles as well.
  SetPlacement(info.client.left, info.client.top, info.client.Width(), info.client.Height(), false);
  return true;
}

int Window::Dispatch(const Message& message) {
  // A class procedure receives every message in place of the default; one that wants the default
  // answer has to call DefaultProcedure itself.
  if (m_procedure) return m_procedure(*this, message);
  return DefaultProcedure(message);
}

bool Window::DispatchMessages() {
  Message message;
  while (PeekMessage()) {
    if (!GetMessage(message)) break;
    // Quit ends the loop without being dispatched, and messages behind it stay queued for a later
    // call.
    if (message.type == MessageType::Quit) return false;
    Dispatch(message);
  }
  return true;
}

int Window::DefaultProcedure(const Message& message) {
  switch (message.type) {
    case MessageType::Close:
      Destroy();
      return 0;
    case MessageType::SysCommand:
      // The mask drops the low four bits and everything above bit 15 before comparing: 0x1234 is
      // compared as 0x1230.
      switch (message.param & 0xFFF0u) {
        case kSysCommandClose:
          Destroy();
          break;
        case kSysCommandMinimize:
          Minimize();
          break;
        case kSysCommandMaximize:
          Maximize();
          break;
        case kSysCommandRestore:
          Restore();
          break;
        default:
          break;
      }
      return 0;
    default:
      return 0;
  }
}

}  // namespace vq::window
