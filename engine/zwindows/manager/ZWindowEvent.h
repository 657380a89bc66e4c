// The window event: what the window manager hands to its listeners and, bubbling upwards, to
// the target control's window groups, as the window input message (0x8000).
//
// Rules:
// - The record travels by message payload handle (never a pointer in the 32-bit data word);
//   a receiver resolves the word with ResolveWindowEvent and may set `handled`, which stops the
//   dispatch.
// - The data slots are 64 bits wide: besides float bits and geom references, some events carry
//   a control itself.
// - The focus-changed broadcast (kWinEventFocusChanged) goes to listeners only, never to a
//   target.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/geomsbase/buffers/ZSceneRefs.h"

namespace vq {

class ZGEOM;

// The message id of window input.
constexpr std::uint32_t kWindowInputMessage = 0x8000;

// Event kinds; each is one bit, so a listener's mask selects several.
enum ZWindowEventKind : std::uint32_t {
  kWinEventDrag = 2,                  // pointer moved while pressed: x, y float bits
  kWinEventKeyDown = 4,               // key code, 0
  kWinEventKeyUp = 16,                // key code, 0
  kWinEventFocusGained = 32,          // previous focus reference, 0
  kWinEventFocusLost = 64,            // new focus reference (0 none), 0
  kWinEventClick = 128,               // x, y float bits
  kWinEventWindowActivated = 256,     // window covered or uncovered, 1 pushed / 0 uncovered
  kWinEventWindowDeactivated = 512,   // window taking over, 0 covered / 1 closed
  kWinEventFocusChanged = 0x100000,   // broadcast: old focus reference, new focus reference
};

// Kinds above this never bubble to a target: they are broadcasts.
constexpr std::uint32_t kWinEventLastTargeted = 0xFFFF;

struct ZWindowEvent {
  ZGEOMREF target = 0;     // the control or window the event is about; 0 for a broadcast
  std::uint32_t kind = 0;  // one ZWindowEventKind
  std::uint64_t data1 = 0;
  std::uint64_t data2 = 0;
  bool handled = false;

  static std::uint64_t FromFloat(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
  }
  static float ToFloat(std::uint64_t slot) {
    const std::uint32_t bits = std::uint32_t(slot);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
};

// The event named by a window input message's data word, or null for a word that names none
// (0, another payload type, a payload gone out of scope).
ZWindowEvent* ResolveWindowEvent(std::uint32_t data);

// Sends the window input message with the event to the geom (its OnMessage, then its events)
// and returns event.handled afterwards. False, with nothing sent, for a null geom or when no
// payload handle is free.
bool SendWindowEvent(ZGEOM* geom, ZWindowEvent& event);

}  // namespace vq
