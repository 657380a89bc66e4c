// ZColorSet: the three colours an element is drawn in, by state: normal, focused, disabled.
// A colour is 0xAARRGGBB (the top byte is the alpha). Elements refer to a colour set by name;
// the one named "Default" is given to elements created after it.
#pragma once

#include <cstdint>

#include "engine/zwindows/xmlinterface/system/ZGUIBase.h"

namespace vq {

class ZColorSet : public ZGUIBase {
 public:
  enum Index : std::int32_t { kNormal = 0, kFocus = 1, kDisable = 2 };

  // "NormalColor", "FocusColor", "DisableColor": "red,green,blue,alpha" in decimal, or one
  // number in C form (0x... hexadecimal).
  void ReadAttributes(const char** attributes, ZMenuElements* registry) override;
  // The colour of an index 0 to 2; asking for another is a programming error.
  std::uint32_t GetColor(std::int32_t index) const;

  std::uint32_t m_NormalColor = 0xFFFFFFFFu;
  std::uint32_t m_FocusColor = 0xFFFFFFFFu;
  std::uint32_t m_DisableColor = 0xFFFFFFFFu;
};

}  // namespace vq
