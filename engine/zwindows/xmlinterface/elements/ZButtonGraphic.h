// ZButtonGraphic: the pictures and frames composed around a button (its parts, at most
// kMaxParts, each showing in some button states), where the button's text goes, and the
// button's size. Elements refer to a button graphic by name.
#pragma once

#include <cstdint>

#include "engine/zwindows/xmlinterface/system/ZGUIBase.h"

namespace vq {

class ZButtonGraphicPart;

class ZButtonGraphic : public ZGUIBase {
 public:
  static constexpr int kMaxParts = 8;
  enum TextAlignment : std::int32_t { kAlignRight = 0, kAlignLeft = 1, kAlignCenter = 2 };

  // "GraphicsOnly", "TextAlignment" ("Left", "Right", "Center"), "TextOffsetX",
  // "TextOffsetY", "W", "H".
  void ReadAttributes(const char** attributes, ZMenuElements* registry) override;
  // "GraphicElement" children are the parts; those past kMaxParts are dropped and logged.
  void ReadChild(const char* tag, ZGUIBase* child) override;

  ZButtonGraphicPart* m_apParts[kMaxParts] = {};  // borrowed from the registry
  std::int32_t m_nPartCount = 0;
  float m_TextOffsetX = 0.0f;
  float m_TextOffsetY = 0.0f;
  float m_W = 0.0f;
  float m_H = 0.0f;
  std::int32_t m_nTextAlignment = kAlignLeft;
  std::int32_t m_nState = 2;
  bool m_bGraphicsOnly = false;
};

}  // namespace vq
