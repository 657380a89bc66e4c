// ZSIMPLEHTML: a text object whose text carries tags (ZTaggedText): colours, up to six fonts,
// widths, indents, justification, column blocks, capitals, tab stops, conditional text and
// pictures the text flows around. Only the layout differs from ZCHAROBJ's.
//
// The fonts come from the "Fonts" accessor property, a list of font geoms (numbers 1 to 6 in
// the text). A markup error ends the layout: its message goes into the error buffer and is
// shown as the object's text instead (unless the text already is that message). Pictures an
// IMG tag names are window objects found by path under the object's parent group.
#pragma once

#include <cstdint>
#include <string>

#include "engine/zwindows/text/ZCHAROBJ.h"
#include "engine/zwindows/text/ZTaggedText.h"

namespace vq {

class ZSIMPLEHTML : public ZCHAROBJ {
  VQ_GEOM_CLASS(ZSIMPLEHTML)

 public:
  static constexpr std::int32_t kClassConstant = 0x20004A;

  // ZCHAROBJ's properties, and (scene channel) "Fonts": the font list as geom references.
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  // Lays the tagged text out; false without a font or visible glyph.
  bool Layout() override;

  // Sets the font list: more than six, or an entry that is not a font, is refused with its
  // message in the error buffer, and the fonts stay as they were.
  bool SetFonts(ZGEOM* const* geoms, int count);
  int GetFontCount() const { return m_nFonts; }
  // The message of the last failed layout or font list; empty when none failed.
  const std::string& GetErrorBuffer() const { return m_pErrorBuffer; }

  ZFONT* m_Fonts[kTaggedMaxFonts] = {};  // borrowed font geoms of the scene; m_nFonts used
  std::int32_t m_nFonts = 0;
  std::string m_pErrorBuffer;

 private:
  bool LayoutFrom(const char* text);
};

}  // namespace vq
