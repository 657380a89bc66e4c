// The linked objects' renderer of a test or benchmark: a draw object whose skinned entries bind
// to a prim control's bone resources, installed while it lives (as a render module installs its
// own), with the frame's skeleton update at hand.
#pragma once

#include <cstdint>

#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3DDll.h"
#include "engine/system/modules/ZPrimControlBase.h"

namespace vq::test {

class LinkedRenderer {
 public:
  explicit LinkedRenderer(const ZPrimControlBase& prims) {
    m_Draw.SetBonePrims(&prims);
    m_pPrevious = SetLinkedRenderer(&m_Draw);
  }
  ~LinkedRenderer() { SetLinkedRenderer(m_pPrevious); }
  LinkedRenderer(const LinkedRenderer&) = delete;
  LinkedRenderer& operator=(const LinkedRenderer&) = delete;

  // One drawn frame's skeleton update; the characters whose bone pass ran.
  int UpdateBones(float frameTime, std::int32_t ticks, int frameNumber) {
    return m_Draw.UpdateLinkedObjects(frameTime, ticks, frameNumber);
  }
  int LiveEntries() const { return m_Draw.GetBonesEntryCount(); }
  ZRenderDraw& Draw() { return m_Draw; }

 private:
  ZRenderWintelD3DDll::LinkedObjectsDraw m_Draw;
  ZLinkedRenderer* m_pPrevious = nullptr;
};

}  // namespace vq::test
