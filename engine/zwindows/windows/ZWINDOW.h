// ZWINDOW: a window of the window system, a window group that lives on the window manager's
// window stack and hands the focus to its default control when it shows.
//
// Its window manager is m_WindowsRef, or when that is 0 the scene's "rWindows". A window is
// activated (event 256: it shows) and deactivated (event 512: the focus, when it lies inside the
// window, is dropped and the window hides) by the manager's window stack. Hiding the window
// moves a focus inside it to the next control outside; showing it gives its default focus the
// focus. A window that finds no manager at its second init stage deletes itself; one whose
// parent is not a window group joins the manager as its child.
#pragma once

#include <cstdint>

#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/zwindows/objects/ZWINGROUP.h"

namespace vq {

class ZWINDOW : public ZWINGROUP, public IScenePropertyTarget {
  VQ_GEOM_CLASS(ZWINDOW)

 public:
  static constexpr std::int32_t kClassConstant = 0x100031;

  // Scene channel: the default focus and the window manager (references).
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  // Scene values: "m_DefaultFocus" and "m_WindowsRef" (one geom each).
  static const ZSceneValues s_SceneValues;
  bool SetSceneProperty(ISerializerStream&, const ZPackedItem&) override { return false; }
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  // From m_WindowsRef, else "rWindows"; null when neither resolves to a window manager.
  ZWINDOWS* GetWindowManager() override;
  // Event 256: OnActivated; event 512: OnDeactivated (data 1, data 2 != 0); others: false.
  bool HandleInput(ZWindowEvent& event) override;
  void SetHidden(bool on) override;
  void OnInitStage1() override;

  // --- The window's own operations (in their slot order)
  // Shows the window; not handled (false).
  virtual bool OnActivated(std::uint64_t other, bool fromStack);
  // Drops a focus inside the window, hides it; not handled (false).
  virtual bool OnDeactivated(std::uint64_t other, bool fromStack);
  virtual ZGEOM* GetDefaultFocus() const;
  virtual void SetDefaultFocus(ZGEOM* control);

  // Whether `geom` is this window or lies below it.
  bool Contains(const ZGEOM* geom) const;

  ZGEOMREF m_DefaultFocus = 0;  // the control that takes the focus when the window shows
  ZGEOMREF m_WindowsRef = 0;    // the window manager; 0: "rWindows"
};

}  // namespace vq
