// ZLINEOBJ: a text object that wraps its text to a width. It keeps the text as given (the raw
// text) and shows it wrapped (ZTextWrap): at the last space or tab before the width, else cut
// at the width. The width is scaled by the window manager's width scale. A width of 0 shows
// the text unwrapped; a text that cannot be wrapped (not one code point fits) shows nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/zwindows/text/ZExtCharObj.h"

namespace vq {

class ZLINEOBJ : public ZExtCharObj {
  VQ_GEOM_CLASS(ZLINEOBJ)

 public:
  static constexpr std::int32_t kClassConstant = 0x200038;

  // Keeps a copy of the text, then Rewrap. Null: false, nothing changes.
  bool SetText(const char* utf8) override;
  // Also lets the raw text go.
  void ClearText() override;

  // --- The line object's own operations (in their slot order)
  // Wraps the raw text to the width, stores the line count and shows the result (the empty
  // text when wrapping fails).
  virtual void Rewrap();
  // The advance of the code point at the cursor (moved past it); 0 at the end or without a font.
  virtual std::int32_t GlyphAdvance(const char*& cursor) const;
  // The advances of up to n code points summed.
  virtual std::int32_t MeasureAdvances(const char* text, int n) const;
  // Stores the width (pixels) and rewraps when there is text.
  virtual void SetWrapWidth(std::int32_t pixels);
  virtual float GetWrapWidth() const { return float(m_nWrapWidth); }

  const char* GetRawText() const { return m_pRawText.get(); }

  std::unique_ptr<char[]> m_pRawText;  // the text as given; null when none
  std::int32_t m_nWrapWidth = 0;       // pixels; 0 = no wrapping
  std::int32_t m_nLines = 0;           // lines of the last wrap
};

// The width scale of the scene's window manager ("rWindows") that wrap widths are multiplied
// by; 1 while the scene has none.
float WrapWidthScale();

}  // namespace vq
