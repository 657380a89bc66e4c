// CWinEvent<Owner>: an event that hears the window system's input. The window manager delivers
// window events to a window group as the geom message 0x8000 (kWindowInputMessage); an event on
// that group with geom messages requested receives it in OnMessage. CWinEvent resolves the
// event record and hands it, by kind, to one operation per kind; an operation that answers true
// marks the record handled, which stops the manager's bubbling.
//
// Kinds: 1 button pressed (command id), 2 pointer (x, y), 4 key (first OnKey, then OnAction
// with the same code), 8 action (code), 16, 32, 64 single-argument events, 128 two-argument
// event, 256 and 512 (argument, flag), 0x10000 control value changed (control reference,
// value), 0x100000 (argument, value). Every operation does nothing and answers false unless a
// derived class overrides it.
#pragma once

#include <cstdint>

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/zwindows/manager/ZWindowEvent.h"

namespace vq {

// The window-event operations, apart from the owner type so that callers need no template.
class IWinEventHandler {
 public:
  virtual bool OnButtonPressed(std::int32_t /*id*/) { return false; }
  virtual bool OnPointer(std::uint64_t /*a*/, std::uint64_t /*b*/) { return false; }
  virtual bool OnKey(std::int32_t /*code*/) { return false; }
  virtual bool OnAction(std::int32_t /*action*/) { return false; }
  virtual bool OnEvent16(std::uint64_t /*a*/) { return false; }
  virtual bool OnEvent32(std::uint64_t /*a*/) { return false; }
  virtual bool OnEvent64(std::uint64_t /*a*/) { return false; }
  virtual bool OnEvent128(std::uint64_t /*a*/, std::uint64_t /*b*/) { return false; }
  virtual bool OnEvent256(std::uint64_t /*a*/, bool /*flag*/) { return false; }
  virtual bool OnEvent512(std::uint64_t /*a*/, bool /*flag*/) { return false; }
  // A control's value changed: the control's geom reference and the new value.
  virtual bool OnControlValue(ZGEOMREF /*control*/, std::int32_t /*value*/) { return false; }
  virtual bool OnEvent100000(std::uint64_t /*a*/, std::uint64_t /*b*/) { return false; }
  // The window became the active one.
  virtual void OnActivate() {}
  // Other screens keep the menu's pointer and cameras alive while they hold it (counted).
  virtual void AddMenuHold(std::int32_t /*delta*/) {}

  // Routes one window event to its operation; true when the operation handled it (the record's
  // handled flag is set then too).
  bool DispatchWindowEvent(ZWindowEvent& event);

 protected:
  ~IWinEventHandler() = default;
};

template <class Owner>
class CWinEvent : public CBaseEvent<Owner>, public IWinEventHandler {
 public:
  // The window input message goes to DispatchWindowEvent; other messages to OnGeomMessage.
  int OnMessage(std::uint16_t message, std::uint32_t data) override {
    if (message == kWindowInputMessage) {
      if (ZWindowEvent* event = ResolveWindowEvent(data)) DispatchWindowEvent(*event);
      return 0;
    }
    return OnGeomMessage(message, data);
  }
  virtual int OnGeomMessage(std::uint16_t /*message*/, std::uint32_t /*data*/) { return 0; }
};

}  // namespace vq
