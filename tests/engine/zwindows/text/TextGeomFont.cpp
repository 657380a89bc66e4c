/*
 * Registers a font geom class under its own constant, so that tests can make one through
 * CreateChildGeom, and fills its glyph table on construction.
 */
#include "tests/engine/zwindows/text/TextGeomFont.h"

namespace vq::testing_text {

namespace {
ZGeomClassEntry s_TableFont(kTableFontConstant,
                            ZGeomClassInfo("TableFontGeom", sizeof(TableFontGeom), "ZFONT", kTableFontConstant),
                            &CreateGeomOfClass<TableFontGeom>);
}  // namespace

ZGeomClassEntry& TableFontGeom::StaticClassEntry() { return s_TableFont; }

TableFontGeom::TableFontGeom() : table(ZTableFont::Standard()) {
  // Add overwrites the standard entries; capitals and the space keep texture 1.
  for (std::uint32_t c = '0'; c <= '9'; ++c) table.Add(c, ZTableFont::ZGlyph(6, 10, 8, kDigits));
  for (std::uint32_t c = 'a'; c <= 'z'; ++c) table.Add(c, ZTableFont::ZGlyph(6, 10, 8, kLetters));
  ZFontGlyph icon = ZTableFont::ZGlyph(12, 12, 14, kIcons);
  icon.icon = 1;
  table.Add(kIcon, icon);
  table.Kern('a', 'v', 2);
}

}  // namespace vq::testing_text
