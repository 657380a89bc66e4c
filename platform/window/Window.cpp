// What every window backend shares: the default answer to a message the engine leaves to
// the host.
#include "platform/window/PlatformWindow.h"

namespace vq::window {

int Window::DefaultProcedure(const Message& message) {
  switch (message.type) {
    case MessageType::Close:
      Destroy();
      return 0;
    case MessageType::SysCommand:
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
