// ZCHAROBJ: a window object showing UTF-8 text in the glyphs of a font, one sprite per visible
// glyph, one sprite block (one prim) per glyph page. Layout rules are ZTextLayout's: tabs,
// line feeds, kerning, fixed cells, letter and line spacing, per-line right and centre
// alignment, untinted icon glyphs, at most kMaxTextGlyphs glyphs.
//
// The text is interned (m_Text); a localised-text key (m_TextKey) stands for it until the
// third init stage turns the key into text: a key starting with "%" is shown literally without
// the "%", any other is looked up in the scene's localised texts. Icon glyphs keep their own
// colours: a recolour passes over their block, and only their alpha follows the object's.
#pragma once

#include <cstdint>

#include "engine/zstdlib/text/ZInternString.h"
#include "engine/zwindows/objects/ZWINOBJ.h"

namespace vq {

class ZFONT;
class ZTextFontSource;

class ZCHAROBJ : public ZWINOBJ {
  VQ_GEOM_CLASS(ZCHAROBJ)

 public:
  static constexpr std::int32_t kClassConstant = 0x20002D;

  ZCHAROBJ() = default;
  ~ZCHAROBJ() override;

  // Save channel: line spacing, text, tab width, fixed advance, letter spacing; both channels:
  // the text key; scene channel: the font as a geom reference.
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  // Icon glyphs keep their colour.
  void SetRGB(std::uint32_t argb) override;
  // Icon glyphs become white with the new alpha, the others the object's colour.
  void SetAlpha(std::uint8_t alpha) override;
  // Lays the stored text out again, else shows the stored key (literal after "%", else
  // localised).
  void OnInitStage3() override;
  bool TakeText(const char* text) override { return SetText(text); }
  bool TakeLineSpacing(int pixels) override;

  // --- The text object's own operations (in their slot order)
  // Rebuilds the glyph sprites from the text; false without a font, text or visible glyph.
  virtual bool Layout();
  // No re-layout.
  virtual void SetFont(ZFONT* font) { m_pFont = font; }
  // Shows the first n bytes of buffer (a copy: the buffer is only read).
  virtual void SetTextPrefix(const char* buffer, int n);
  // Null: false, nothing changes. A non-empty text is interned, the key cleared and laid out
  // (the result of Layout); an empty one frees the sprites, clears the key and gives true.
  virtual bool SetText(const char* utf8);
  // The key's text in the scene's localised texts under the table (folder) name; the key
  // itself when there is none. An empty key changes nothing.
  virtual void SetTextById(const char* table, const char* key);
  virtual void ClearText();
  // Pixels of the first n code points: advances less the kerning of each pair.
  virtual std::int32_t MeasurePrefix(int n);

  // The text, or null when there is none.
  const char* GetText() const;
  const char* GetTextKey() const;
  ZFONT* GetFont() const { return m_pFont; }
  // The pixels from one line's top to the next's: 1.5 times the font's space line base,
  // truncated, plus the extra line spacing; the spacing alone without a font.
  std::int32_t GetLineHeight() const;

  std::int8_t m_nLineSpacing = 0;      // extra pixels per line advance
  std::int64_t m_nIconPrim = -1;       // prim of the icon glyphs' block; -1 none
  ZInternString m_Text;
  ZInternString m_TextKey;
  ZFONT* m_pFont = nullptr;            // borrowed: a font geom of the scene
  std::uint8_t m_nTabWidth = 64;       // tab stop spacing; 0: tabs do not move the pen
  std::uint8_t m_nFixedAdvance = 255;  // 255 proportional, else every cell's width
  std::int8_t m_nLetterSpacing = 0;    // after every glyph of proportional text

 protected:
  // Sorts the laid-out sprites by glyph page and makes one block and one sprite prim per page
  // (flags m_nPrimFlags | 0xC000); the block of iconTexture becomes the icon block. Returns
  // the block count.
  int BuildSpriteBlocks(primsprite::ZSprite2DRecord* sprites, std::uint32_t* textures, int count,
                        std::int64_t iconTexture);

 private:
  int m_nIconBlock = -1;  // index of the icon glyphs' block; -1 none
};

}  // namespace vq
