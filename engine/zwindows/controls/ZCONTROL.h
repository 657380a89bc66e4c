// ZCONTROL: a window group that takes focus and input. It is in one state at a time (1 normal,
// 2 pressed, 4 no built-in use, 8 focused, 16 toggled on, 32 disabled, ZControlStates.h) and
// shows it through its direct window-object children: in visibility mode a child is shown
// only while its state mask holds the state (a mask of 0x80 is always shown); in colour mode
// (m_bColorMode) the text children are recoloured with the state's colour instead.
//
// Rules:
// - The state changes only through SetState, which broadcasts every change (event 0x200000,
//   data 1 the control's reference, data 2 the state) before showing it.
// - A disabled control (state 32) ignores hover, press, release and activation; disabling the
//   focused control hands the focus on (the window manager walks FindNextFocus).
// - The four focus links (1 left, 2 right, 3 up, 4 down) are geom references; the walk along
//   them passes disabled controls and ends on a closed loop of them (ZFocusWalk.h).
// - m_nCtrlFlags: bit 0 visible, bit 1 disabled; they are what the control's first init stage
//   and saved games restore the state from.
//
// The window manager delivers events (message 0x8000) to HandleInput, which dispatches them
// by kind to the handlers below.
#pragma once

#include <cstdint>

#include "engine/zwindows/controls/ZControlStates.h"
#include "engine/zwindows/objects/ZWINGROUP.h"

namespace vq {

class ZCAMERA;

class ZCONTROL : public ZWINGROUP {
  VQ_GEOM_CLASS(ZCONTROL)

 public:
  static constexpr std::int32_t kClassConstant = std::int32_t(0x80100032u);
  // m_nCtrlFlags bits.
  static constexpr std::uint32_t kCtrlVisible = 1;
  static constexpr std::uint32_t kCtrlDisabled = 2;

  ZCONTROL() = default;

  // Parent, reserved word, command, flags, state, states present, the four links, focusable,
  // colour mode, the six colours, then the disabled and visible bits as accessors.
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  bool HandleInput(ZWindowEvent& record) override;
  // Hiding hands the focus on and clears the visible bit; showing sets it.
  void SetHidden(bool on) override;
  void SetHiddenRecursive(bool on) override;
  // Records the parent reference (the parent must be a window group).
  void OnInitStage0() override;
  // ORs the children's state masks, shows or hides the control by its visible bit, enables or
  // disables it by its disabled bit and shows its stored state again (with its event).
  void OnInitStage1() override;
  // The group's copy; from another control also its flags, state and links.
  void CopyFrom(ZGEOM* other) override;

  // --- The control's own operations (in their slot order)
  // Only from state 32: clears the disabled bit and enters state 1.
  void Enable() override;
  // Unless in state 32: sets the disabled bit, enters state 32 and hands the focus on.
  void Disable() override;
  virtual bool IsFocusable() const { return m_bFocusable != 0; }
  virtual void SetFocusable(std::uint8_t focusable) { m_bFocusable = focusable; }
  virtual void SetParentRef(ZGEOMREF parent) { m_ParentRef = parent; }
  // No change: nothing. Else the state event, then the state is stored and shown (state 1 is
  // shown when no child shows this one).
  virtual void SetState(std::uint32_t state);
  virtual std::uint32_t GetState() const { return m_nState; }
  // Nothing while the control is neither visible nor disabled (flags 0).
  virtual void ShowState(std::uint32_t state);
  virtual void SetStatesPresent(std::uint32_t mask) { m_nStatesPresent = mask; }
  virtual void OnCancel() {}
  // Unless disabled: takes the focus, then state 8.
  virtual void OnHover(bool on);
  // Unless disabled: state 2, takes the focus, state 8.
  virtual void OnPress(bool on);
  // Unless disabled: state 1.
  virtual void OnRelease();
  // Unless disabled: event 1 (data 1 the command, data 2 0) to the parent group.
  virtual void Activate();
  virtual void SetCommand(std::int32_t command) { m_nCommand = command; }
  virtual std::int32_t GetCommand() const { return m_nCommand; }
  // The window manager's focus (nothing without one).
  virtual void TakeFocus();
  // The control the focus goes to in a direction (0: down, right, up, left in turn); null
  // when none.
  virtual ZCONTROL* FindNextFocus(int direction);
  // Direction 1 to 4; other directions are ignored.
  virtual void SetLink(ZCONTROL* control, int direction);
  virtual bool OnCommand(std::uint32_t data) {
    (void)data;
    return false;
  }
  virtual bool OnDrag(float x, float y) {
    (void)x, (void)y;
    return false;
  }
  virtual bool OnKeyUp(std::int32_t code) {
    (void)code;
    return false;
  }
  // 127 (select) activates the control.
  virtual bool OnKeyDown(std::int32_t code);
  // The arrow keys 123 to 126 move the focus along the links, with the menu's move sound when
  // a control is found; false (the key goes on).
  virtual bool Navigate(std::int32_t code);
  virtual bool OnKeyEvent8(std::int32_t code) {
    (void)code;
    return false;
  }
  // Unless disabled: state 8 / state 1. Both false.
  virtual bool OnFocusGained();
  virtual bool OnFocusLost();
  // Activates the control.
  virtual bool OnClick(float x, float y);
  // Handlers of the broadcasts 0x10000 (a value), 0x80000 (a scroll), 0x100000 (the focus
  // changed) and 0x200000 (a control's state).
  virtual bool OnValueEvent(std::uint32_t data1, std::uint32_t data2) {
    (void)data1, (void)data2;
    return false;
  }
  virtual bool OnScrollEvent(std::uint32_t data1, std::uint32_t data2) {
    (void)data1, (void)data2;
    return false;
  }
  virtual bool OnFocusChangedEvent(std::uint32_t data1, std::uint32_t data2) {
    (void)data1, (void)data2;
    return false;
  }
  virtual bool OnStateEvent(std::uint32_t data1, std::uint32_t data2) {
    (void)data1, (void)data2;
    return false;
  }

  bool IsDisabled() const { return m_nState == kControlDisabled; }
  bool IsVisible() const { return (m_nCtrlFlags & kCtrlVisible) != 0; }
  // The linked control of a direction (1 to 4), or null.
  ZCONTROL* GetLink(int direction) const;
  // The sum of the positions of the control and its window-group ancestors (pixels).
  ZVec3 ScreenPosition() const;
  // The control a geom is, or null.
  static ZCONTROL* AsControl(ZGEOM* geom);

  ZGEOMREF m_ParentRef = 0;
  std::uint32_t m_nReserved = 0;
  std::int32_t m_nCommand = 0;
  std::uint32_t m_nCtrlFlags = 0;
  std::uint32_t m_nState = kControlNormal;
  std::uint32_t m_nStatesPresent = 0;
  ZGEOMREF m_Links[kFocusLinkCount] = {};  // left, right, up, down
  std::uint8_t m_bFocusable = 1;
  std::uint8_t m_bColorMode = 0;
  ZControlStateColors m_StateColors;

 protected:
  // What the control asks of its window manager; each does nothing without one.
  // Hands the focus on from this control when it has it (moveNext: to FindNextFocus (0)).
  void ReleaseFocus(bool moveNext);
  // Sends the event to the listeners of its kind (a broadcast).
  void Broadcast(std::uint32_t kind, std::uint32_t data1, std::uint32_t data2);
  // Sends an event to a geom, bubbling up from it; true when handled.
  bool SendEventTo(ZGEOM* target, std::uint32_t kind, std::uint32_t data1, std::uint32_t data2);
  // Listens to (or stops listening to) events of `mask` with `key` (key filter on or off).
  void Listen(std::uint32_t mask, std::int32_t key, float priority, bool keyFilter);
  void StopListening(std::uint32_t mask, std::int32_t key);
  // Whether the window manager's focus is the geom.
  bool IsFocus(const ZGEOM* geom);
  // The window manager's pointer (pixels); false, with 0, 0, without one.
  bool PointerPosition(float& x, float& y);
  // The window manager's camera; null without one.
  ZCAMERA* GetWindowCamera();
  // Adds the camera to (or removes it from) the window manager's pick cameras.
  void SetPickCamera(ZCAMERA* camera, bool on);
  // The screen the window manager draws on (pixels); false when there is none.
  bool GetScreenSize(float& width, float& height);
  // The window manager's horizontal scale (1 without one).
  float GetWidthScale();
};

}  // namespace vq
