// ZKerningFont: a font prim's font (ZTTFONT) with a uniform tracking value: m_nTracking is
// taken off every kerning amount, pairs the font does not list included, so a positive
// tracking widens every pair by that many pixels.
#pragma once

#include <cstdint>

#include "engine/zwindows/font/ZTTFONT.h"

namespace vq {

class ZKerningFont : public ZTTFONT {
  VQ_GEOM_CLASS(ZKerningFont)

 public:
  static constexpr std::int32_t kClassConstant = 0x20004C;

  // Scene channel: "m_nTracking".
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  // Scene values: the font's, and "m_nTracking" (int).
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;
  std::int32_t GetKerning(std::uint32_t first, std::uint32_t second) const override;

  std::int32_t m_nTracking = 0;  // pixels, taken off every kerning amount
};

}  // namespace vq
