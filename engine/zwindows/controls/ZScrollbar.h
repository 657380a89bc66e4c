// ZScrollbar: a control whose thumb (a child control) is dragged along one axis (0 x, 1 y)
// over a range of pixels. The offset 0..range is the thumb's distance from the bar's start;
// the thumb sits at offset - m_nBase on the axis (m_nBase is the thumb's half size there).
//
// Dragging: the bar listens to its thumb's state changes; while the thumb is pressed (state 2)
// it follows the pointer's drags, scrolls by what the pointer moved (clamped to the bar) and
// broadcasts the new fraction (event 0x80000, data 1 the bar, data 2 the fraction's bits).
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZVec.h"
#include "engine/zwindows/controls/ZCONTROL.h"

namespace vq {

class ZScrollbar : public ZCONTROL {
  VQ_GEOM_CLASS(ZScrollbar)

 public:
  static constexpr std::int32_t kClassConstant = 0x100040;

  // The thumb's state changes.
  bool OnStateEvent(std::uint32_t data1, std::uint32_t data2) override;
  // While dragging: scrolls by the pointer's move along the axis and broadcasts; handled.
  bool OnDrag(float x, float y) override;
  // SetThumb with the stored thumb, then ApplyScroll.
  void OnInitStage1() override;
  // The control's copy and the bar's members.
  void CopyFrom(ZGEOM* other) override;

  // The thumb's position on the axis = offset - base.
  virtual void ApplyScroll();
  // Ignores 0; the offset moves by delta, kept in [0, range].
  virtual void ScrollBy(float delta);
  virtual void SetRange(std::int32_t pixels) { m_nRange = pixels; }
  virtual void SetAxis(std::uint32_t axis) { m_nAxis = axis; }
  virtual std::uint32_t GetAxis() const { return m_nAxis; }
  // Records the thumb's half size on the axis as the base and listens to its state changes.
  virtual void SetThumb(ZGEOMREF thumb);
  // f kept in [0, 1]; offset = f x range.
  virtual void SetFraction(float f);
  // offset / range (0 for an empty range).
  virtual float GetFraction() const;

  std::uint32_t m_nAxis = 1;
  std::uint32_t m_nReserved1 = 0;
  std::uint32_t m_nReserved2 = 0;
  ZGEOMREF m_Thumb = 0;
  ZVec2 m_vDragOrigin{0.0f, 0.0f};
  float m_fOffset = 0.0f;
  std::int32_t m_nRange = 0;  // pixels
  std::int32_t m_nBase = 0;
  std::uint8_t m_bDragging = 0;
};

}  // namespace vq
