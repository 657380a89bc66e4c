// ZCUSTOMFRAME: a frame of nine pieces cut out of one texture (the first piece's). The texture
// is split, in texels, into a left border, a middle column and a right border, and a top
// border, a middle row and a bottom border; on the screen the borders keep their texel size,
// the middle column stretches to the inner width and the middle row to the inner height. The
// middle texel ranges are inset by one texel on each side (so that filtering never reaches a
// border), and v is measured from the bottom: v = 1 - texel row / texture height.
//
// The texture's size comes from the render module; a texture it does not know (or no module)
// counts as 1 x 1.
#pragma once

#include <cstdint>

#include "engine/zwindows/windows/ZFRAME.h"

namespace vq {

class ZCUSTOMFRAME : public ZFRAME {
  VQ_GEOM_CLASS(ZCUSTOMFRAME)

 public:
  static constexpr std::int32_t kClassConstant = 0x20004F;
  // What the frame's prims gain over the draw mode's flags.
  static constexpr std::uint32_t kPrimFlags = 0x24000u;

  // The texture's size in texels; each 0 (unknown) counts as 1.
  static void GetTextureSize(std::uint32_t texture, std::uint32_t& width, std::uint32_t& height);

  // Scene channel: the borders in texels.
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  // Scene values: the frame's, and the borders "m_nLeft", "m_nMiddleWidth", "m_nRight", "m_nTop",
  // "m_nMiddleHeight", "m_nBottom".
  static const ZSceneValues s_SceneValues;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  // The frame's copy, and the borders of another custom frame.
  void CopyFrom(ZGEOM* other) override;
  // The outer size less the borders.
  void SetOuterSize(std::int32_t width, std::int32_t height) override;
  bool Build() override;

  // (left + right + width, top + bottom + height).
  void GetOuterSize(std::int32_t& width, std::int32_t& height) const;

  std::int32_t m_nLeft = 0;  // texels
  std::int32_t m_nMiddleWidth = 0;
  std::int32_t m_nRight = 0;
  std::int32_t m_nTop = 0;
  std::int32_t m_nMiddleHeight = 0;
  std::int32_t m_nBottom = 0;
};

}  // namespace vq
