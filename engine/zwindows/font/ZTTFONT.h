// ZTTFONT: a font whose tables come from a font prim of the scene's prim data (the block
// ZFontData reads). The prim is named by the scene value and property "FontPrim" (scene and
// save channels): setting it takes the prim's block through the render module's prim control and reads it;
// a prim without a block, or a block that does not read, leaves the font empty (logged with
// the font's name), and an empty font answers no glyph. The font hides itself after its
// initialisation: fonts are never drawn themselves.
#pragma once

#include <cstdint>

#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/zwindows/font/ZFONT.h"

namespace vq {

class ZTTFONT : public ZFONT, public IScenePropertyTarget {
  VQ_GEOM_CLASS(ZTTFONT)

 public:
  static constexpr std::int32_t kClassConstant = 0x20003A;

  // Scene and save channels: the font prim ("FontPrim").
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  // Scene value "FontPrim" (int): SetFontPrim.
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;
  // The standard initialisation, then hidden.
  void OnInitStage0() override;

  std::uint32_t GetFontMetric() const override { return m_Font.FontMetric(); }
  const ZFontGlyph* GetGlyph(std::uint32_t codePoint) const override { return m_Font.GetGlyph(codePoint); }
  std::uint32_t GetFontHeight() const override { return m_Font.FontHeight(); }
  bool HasGlyph(std::uint32_t codePoint) const override { return GetGlyph(codePoint) != nullptr; }
  std::int32_t GetKerning(std::uint32_t first, std::uint32_t second) const override;

  // Takes the prim's font data; false (the font empty, logged) when the prim has no block or
  // the block does not read. Prim 0 empties the font quietly.
  bool SetFontPrim(std::uint32_t prim);
  std::uint32_t GetFontPrim() const { return m_nFontPrim; }
  const ZFontData& FontData() const { return m_Font; }

  std::uint32_t m_nFontPrim = 0;  // renderer prim handle of the font data; 0 none

 private:
  ZFontData m_Font;  // the tables of m_nFontPrim's block, decoded
};

}  // namespace vq
