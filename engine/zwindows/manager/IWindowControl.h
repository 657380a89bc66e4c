// What the window manager asks of a control while the pointer hovers, presses and releases it
// and while the focus moves on: the pointer operations of the controls (ZCONTROL implements
// them). The manager finds the control under the pointer by walking up from the picked window
// object to the first geom that offers this interface.
#pragma once

namespace vq {

class ZGEOM;

class IWindowControl {
 public:
  virtual ~IWindowControl() = default;
  // The pointer left the control, or was released elsewhere.
  virtual void OnCancel() = 0;
  // The pointer is over the control; `afterRelease` is set when it comes right after a click.
  virtual void OnHover(bool afterRelease) = 0;
  // The button went down on the control (`first`), or is held over it.
  virtual void OnPress(bool first) = 0;
  // The button was released over the pressed control.
  virtual void OnRelease() = 0;
  // The control the focus moves to from this one in a direction (0 any, 1..4 the links);
  // null when none.
  virtual ZGEOM* FindNextFocus(int direction) = 0;
};

}  // namespace vq
