// ZAnimation: a frame-by-frame picture of a menu window. Its view is the "Graphic" template
// named by the element's name; each child whose name holds '#' followed by a number N is frame
// N, the others are no frames. One frame is shown at a time, advancing FramesPerSecond times a
// second and wrapping to frame 0.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"

namespace vq {

class ZWINOBJ;

class ZAnimation : public IGUIElement {
 public:
  static constexpr std::int32_t kDefaultFramesPerSecond = 15;

  // "FramesPerSecond" after the element's.
  void ReadAttributes(const char** attributes, ZMenuElements* registry) override;
  // A missing template, a child that is no window object, or a frame number not below the
  // child count are refused (logged: nothing shown, or the bad child is no frame).
  ZGUILayout* CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent) override;
  void DestroyViews(ZMenuViewBuilder* builder) override;
  // Advances by the frame time of the engine's clock.
  void Tick(bool flag) override;

  // Adds `seconds` to the elapsed time and shows the frame it reaches (missing frames are
  // skipped). A rate of 0 or below stays on its frame.
  void Advance(float seconds);

  ZWINGROUP* GetGraphicView() const { return m_pGraphicView; }
  std::int32_t GetCurrentFrame() const { return m_nCurrentFrame; }
  std::int32_t GetFrameCount() const { return static_cast<std::int32_t>(m_Frames.size()); }
  // The window object of frame i, or null (no such frame).
  ZWINOBJ* GetFrame(std::int32_t i) const;

  ZWINGROUP* m_pGraphicView = nullptr;  // lent by the view builder; null while not shown
  std::vector<ZWINOBJ*> m_Frames;       // one entry per child of the view; null: no frame
  std::int32_t m_nCurrentFrame = 0;
  float m_fElapsed = 0.0f;  // seconds since the current frame was reached
  std::int32_t m_nFramesPerSecond = kDefaultFramesPerSecond;
};

}  // namespace vq
