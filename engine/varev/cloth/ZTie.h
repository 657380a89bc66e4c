// ZTie: cloth a character wears. The character sets its two render hide flags each frame; a
// tie moved more than 100 units in one step keeps its particles where they are (the character
// teleported with it) instead of snapping to the rest shape.
#pragma once

#include "engine/varev/cloth/ZCloth.h"

namespace vq {

class ZTie : public ZCloth {
  VQ_GEOM_CLASS(ZTie)

 public:
  // Saved games (channel 1) keep the settings messages change and the motion state.
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  bool NeedsRenderFlag2() const override { return true; }
  // The first and second hide flag.
  bool RenderQuery58(std::uint32_t levelMask, std::uint32_t argument) override {
    (void)levelMask, (void)argument;
    return m_bFirstHide;
  }
  bool RenderQuery59(std::uint32_t levelMask) override {
    (void)levelMask;
    return m_bSecondHide;
  }
  void SetFirstHideFlag(bool on) { m_bFirstHide = on; }
  void SetSecondHideFlag(bool on) { m_bSecondHide = on; }

  bool m_bFirstHide = false;
  bool m_bSecondHide = false;
};

}  // namespace vq
