/*
 * Routes a window event to the one virtual operation for its kind, unpacking the two 64-bit data
 * fields into that operation's arguments. Codes and ids use only the low 32 bits, so 0xFFFFFFFF
 * arrives as -1.
 */
#include "engine/zwindows/xmlinterface/system/CWinEvent.h"

namespace vq {

bool IWinEventHandler::DispatchWindowEvent(ZWindowEvent& event) {
  const std::uint64_t a = event.data1, b = event.data2;
  bool handled = false;
  switch (event.kind) {
    case 1: handled = OnButtonPressed(std::int32_t(std::uint32_t(a))); break;
    case 2: handled = OnPointer(a, b); break;
    case 4: {
      const std::int32_t code = std::int32_t(std::uint32_t(a));
      // OnAction hears the code only when OnKey declined it.
      handled = OnKey(code) || OnAction(code);
      break;
    }
    case 8: handled = OnAction(std::int32_t(std::uint32_t(a))); break;
    case 16: handled = OnEvent16(a); break;
    case 32: handled = OnEvent32(a); break;
    case 64: handled = OnEvent64(a); break;
    case 128: handled = OnEvent128(a, b); break;
    case 256: handled = OnEvent256(a, b != 0); break;
    case 512: handled = OnEvent512(a, b != 0); break;
    case 0x10000: handled = OnControlValue(ZGEOMREF(a), std::int32_t(std::uint32_t(b))); break;
    case 0x100000: handled = OnEvent100000(a, b); break;
    default: break;
  }
  // The flag is only ever set here, so an event already marked handled stays so.
  if (handled) event.handled = true;
  return handled;
}

}  // namespace vq
