// ZEditControl: a one-line text entry. Its text is shown by the child "EditText", its caret by
// the child "Carret" (an "I" in the caret colour) and, while it has the focus, by the child
// window object "Caret", which blinks. Typed code points are appended at the end and
// backspace removes the last one; the caret always stands after the text.
//
// Rules:
// - Without a font the control creates no text children and leaves keys to the control.
// - A code point is refused when the text would reach m_nMaxWidth pixels (the text's width,
//   the glyph's and a margin of 4).
// - Caret colour and maximum width have usable defaults: nothing in the window system sets
//   them, whoever creates an edit control may.
#pragma once

#include <cstdint>

#include "engine/zwindows/controls/ZCONTROL.h"
#include "engine/zwindows/controls/ZEditText.h"

namespace vq {

class ZCHAROBJ;
class ZFONT;
class ZWINOBJ;

class ZEditControl : public ZCONTROL {
  VQ_GEOM_CLASS(ZEditControl)

 public:
  static constexpr std::int32_t kClassConstant = 0x100042;
  static constexpr std::int32_t kBlinkTicks = 307;  // caret blink half period (1/1024 s)
  static constexpr std::uint32_t kDefaultCaretColor = 0xFFFFFFFF;
  static constexpr std::int32_t kDefaultMaxWidth = 512;  // pixels

  ZEditControl() = default;

  // Asks for per-frame updates (the caret blink).
  void OnInitStage0() override;
  // With a font: creates "EditText" and "Carret".
  void OnInitStage1() override;
  void OnFrameUpdate() override;
  bool OnKeyDown(std::int32_t code) override { return HandleEditKey(code); }
  bool OnKeyEvent8(std::int32_t code) override { return HandleEditKey(code); }
  // Shows the caret, puts it after the text and listens to every key event.
  bool OnFocusGained() override;
  // Hides and deletes the caret and stops listening.
  bool OnFocusLost() override;
  // The control's copy; from another edit control also its font and text colour.
  void CopyFrom(ZGEOM* other) override;

  // --- The edit control's own operations (in their slot order)
  // Appends a code point (below 32, without a glyph, or too wide: refused, false).
  virtual bool InsertChar(std::uint32_t codePoint);
  virtual const char* GetText() const { return m_Text.Text().c_str(); }
  // The text (null: empty) with the caret after it.
  virtual void SetText(const char* utf8);
  // The caret before code point n (kept within the text).
  virtual void SetCaret(int n);
  // The "Caret" window object, unless it exists.
  virtual void CreateCaret();
  virtual void ClearText() { SetText(""); }
  // 5 to 8 move the focus up, down, left, right; 12 erases the last character; 13 releases
  // the focus; 9 and 14 are ignored; others are typed. Handled whenever there is a text
  // object, not handled without one.
  virtual bool HandleEditKey(std::int32_t code);

  ZEditText m_Text;                  // the text and the caret (code points)
  ZCHAROBJ* m_pTextObj = nullptr;    // child "EditText"
  ZCHAROBJ* m_pCaretText = nullptr;  // child "Carret"
  ZFONT* m_pFont = nullptr;          // borrowed: a font geom of the scene
  std::uint32_t m_nTextColor = 0xFFFFFFFF;
  std::uint32_t m_nCaretColor = kDefaultCaretColor;
  std::int32_t m_nNextBlink = 0;    // frame time (ticks) of the caret's next blink
  ZWINOBJ* m_pCaret = nullptr;      // child "Caret" while focused
  std::int32_t m_nCaretPos = 0;     // characters
  std::int32_t m_nMaxWidth = kDefaultMaxWidth;  // pixels

 private:
  // The text object shows m_Text (shown when it has any).
  void ShowText();
  std::int32_t m_nCaretX = -1;  // pixels where the caret was put last; -1 not yet
};

}  // namespace vq
