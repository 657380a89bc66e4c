// The pieces of a button graphic. ZButtonGraphicPart is one picture (from the "ButtonGraphic"
// pool) or one frame (from the "Frames" pool) named by the part's name and placed at its X and
// Y; it shows in the button states of its type flags, the OR of its "Type" children, each a
// ZButtonGraphicPartType. A part with a status shows only while a check box is in that status.
#pragma once

#include <cstdint>

#include "engine/zwindows/xmlinterface/system/ZGUIBase.h"

namespace vq {

class ZButtonGraphicPartType : public ZGUIBase {
 public:
  // Button states a part can show in.
  static constexpr std::int32_t kNormal = 1;
  static constexpr std::int32_t kPushed = 2;
  static constexpr std::int32_t kFocus = 8;
  static constexpr std::int32_t kDisabled = 32;
  static constexpr std::int32_t kBackground = 128;

  // "Value": "Normal", "Pushed", "Focus", "Disabled" or "Background"; anything else keeps 0.
  void ReadAttributes(const char** attributes, ZMenuElements* registry) override;

  std::int32_t m_nValue = 0;
};

class ZButtonGraphicPart : public ZGUIBase {
 public:
  enum Status : std::int32_t { kChecked = 0, kUnchecked = 1, kAnyStatus = 2 };

  // "W", "H", "Priority", "AnimateAlpha", "Frame", "Status" ("Checked", "Unchecked").
  void ReadAttributes(const char** attributes, ZMenuElements* registry) override;
  // "Type" children add their value to the type flags.
  void ReadChild(const char* tag, ZGUIBase* child) override;

  float m_W = 0.0f;
  float m_H = 0.0f;
  std::int32_t m_nTypeFlags = 0;
  std::int32_t m_nPriority = 8;  // drawn at depth 30 - priority
  bool m_bAnimateAlpha = false;
  bool m_bFrame = false;  // the name is a frame template, not a picture
  std::int32_t m_nStatus = kAnyStatus;
};

}  // namespace vq
