// The window system's input keys: the 18 named "ZW_" input actions, polled once a frame into
// key events, and the keyboard device's key events while text entry wants them.
//
// Key codes: code = 123 + slot, in the slot order of kActionNames (123 "ZW_DOWN" ... 140
// "ZW_MWHEELDOWN"). A key event is 32 bits: the code in the low 16 bits, flags in the high 16
// (kKeyPressed set while pressed). The default bindings are the input layer's registered script
// "ZWINDOWSKEYS_1"; actions it leaves unbound get theirs from other scripts.
//
// Rules:
// - A slot queues an event only when its action's active state differs from the state it
//   last saw, so a held key gives one key-down and, on release, one key-up.
// - The queue holds 5 events; further events of the same frame are dropped.
#pragma once

#include <cstdint>

#include "engine/system/input/ZActionHandle.h"

namespace vq {

class ZWINDOWS;

struct ZWindowsKeyQueue {
  static constexpr int kCapacity = 5;

  // False (the event dropped) when the queue is full.
  bool Push(int code, std::uint32_t flags) {
    if (m_nCount >= kCapacity) return false;
    m_nEvents[m_nCount++] = (std::uint32_t(code) & 0xFFFFu) | (flags << 16);
    return true;
  }
  void Clear() { m_nCount = 0; }
  int Count() const { return m_nCount; }
  std::uint32_t At(int i) const { return m_nEvents[i]; }
  static int Code(std::uint32_t event) { return int(event & 0xFFFFu); }
  static std::uint32_t Flags(std::uint32_t event) { return event >> 16; }

  std::uint32_t m_nEvents[kCapacity] = {};
  int m_nCount = 0;
};

class ZWindowsKeys {
 public:
  static constexpr int kActionCount = 18;
  static constexpr int kFirstCode = 123;
  static constexpr int kLastCode = kFirstCode + kActionCount - 1;
  static constexpr std::uint32_t kKeyPressed = 0x200;
  // Key codes of the actions (code = kFirstCode + slot).
  enum : int {
    kDown = 123, kUp, kLeft, kRight, kSelect, kSelect2, kSelect3, kSelect4, kStart, kL1, kR1,
    kCancel, kMisc1, kLButton, kRButton, kMButton, kWheelUp, kWheelDown
  };

  explicit ZWindowsKeys(ZWINDOWS* owner);
  // Removes the keyboard callback when it is registered.
  ~ZWindowsKeys();
  ZWindowsKeys(const ZWindowsKeys&) = delete;
  ZWindowsKeys& operator=(const ZWindowsKeys&) = delete;

  // The action name of a key code, or null outside 123..140.
  static const char* ActionName(int code);

  // Reads every action's active state and queues the changes.
  void Poll(ZWindowsKeyQueue& queue);
  // 1 active, 0 inactive, -1 when the code is outside 123..140 or the action has no node (no
  // action manager, or no such action in its map).
  int GetKeyState(int code);

  // With `wanted`, registers the keyboard device's event callback (once), which queues the
  // device's key events into `queue` as (character, modifiers); without, removes it. The
  // callback stays registered only while a keyboard device exists; false when it is wanted and
  // could not be registered.
  bool SetKeyboardCallback(bool wanted, ZWindowsKeyQueue* queue);
  bool IsKeyboardCallbackRegistered() const { return m_bCallbackRegistered; }
  bool HasPolled() const { return m_bFirstPollDone; }
  ZWINDOWS* GetOwner() const { return m_pOwner; }

 private:
  struct Slot {
    ZActionHandle handle;
    bool lastState = false;
  };
  static int OnKeyboardEvent(int code, int flags, void* queue);

  ZWINDOWS* m_pOwner;
  Slot m_Slots[kActionCount];
  bool m_bFirstPollDone = false;
  bool m_bCallbackRegistered = false;
  int m_nCallbackDevice = -1;  // the input system's keyboard index while registered
};

}  // namespace vq
