// ZScrollArea: a clipped, scrollable view. The area's own group is always hidden from the
// window manager's camera; its content is drawn by a camera of its own whose viewport is the
// area's rectangle on the screen and which looks at the area moved down by the scroll.
//
// The scroll is whole pixels, 0 to (content height - area height). A scroll bar, when the area
// has one, shows only while the content is at least as tall as the area and the camera exists;
// it follows the scroll, and its drags (its scroll event) scroll the area.
#pragma once

#include <cstdint>

#include "engine/zwindows/controls/ZCONTROL.h"

namespace vq {

class ZCAMERA;
class ZScrollbar;

class ZScrollArea : public ZCONTROL {
  VQ_GEOM_CLASS(ZScrollArea)

 public:
  static constexpr std::int32_t kClassConstant = 0x10003B;
  static constexpr std::int32_t kDefaultCameraPriority = 3000;
  // The flag the area's camera carries.
  static constexpr std::uint32_t kAreaCameraFlag = 0x8000;

  // Deletes the camera (without asking the window manager, which may be going too).
  ~ZScrollArea() override;

  // Showing makes the camera (when there is none) and activates it; hiding deactivates it. The
  // area's group stays hidden either way.
  void SetHidden(bool on) override;
  // The area's group stays hidden.
  void OnInitStage0() override;
  // SetScrollbar with the stored scroll bar.
  void OnInitStage1() override;
  // From the area's scroll bar: scroll = (content - height) x fraction, with notification.
  bool OnScrollEvent(std::uint32_t data1, std::uint32_t data2) override;

  // The camera follows the area moved down by the scroll; with notify, the scroll bar follows.
  virtual void ApplyScroll(bool notify);
  // A clone of the window manager's camera named "<area name>_Camera"; false without one.
  virtual bool CreateCamera();
  // Adds the camera to the renderer with the area's priority and to the window manager's pick
  // cameras, applies the scroll and updates the scroll bar.
  void Activate() override;
  virtual void Deactivate();
  virtual void DeleteCamera();
  // Viewport from the area's screen rectangle, render root the area, the area's priority,
  // flag 0x8000; then Activate. The camera becomes the area's when it has none.
  virtual void SetupCamera(ZCAMERA* camera);
  virtual void UpdateScrollbarVisibility();
  // Rounded up to whole pixels; only a change applies.
  virtual void SetScroll(float y, bool notify);
  virtual void SetHeight(float pixels);
  virtual void SetWidth(float pixels);
  virtual void SetSize(float width, float height);
  // The scroll bar must be a ZScrollbar (null: none).
  virtual void SetScrollbar(ZScrollbar* bar);
  // floor(2 x the group's half height) after realigning.
  virtual float GetContentHeight();
  virtual void SetCameraPriority(std::int32_t priority) { m_nCameraPriority = priority; }

  ZScrollbar* GetScrollbar() const;
  ZCAMERA* GetCamera() const;

  ZGEOMREF m_Scrollbar = 0;
  ZGEOMREF m_ViewCamera = 0;  // owned
  std::int32_t m_nCameraPriority = kDefaultCameraPriority;
  float m_fWidth = 1.0f;   // pixels, at least 1
  float m_fHeight = 1.0f;
  float m_fScroll = 0.0f;  // whole pixels
  std::uint8_t m_bActive = 0;
};

}  // namespace vq
