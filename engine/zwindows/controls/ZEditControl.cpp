/*
 * Turns key codes into edits of a one-line text and keeps the geoms that show it in step. m_Text
 * is the authority: an edit changes it first, then ShowText hands the string to the text object,
 * then SetCaret measures on that object and moves both caret geoms, so this order matters. The
 * text children are made at init if there is a font. The blinking caret and the key listening
 * start when the focus is gained and end when it is lost.
 */
#include "engine/zwindows/controls/ZEditControl.h"

#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zwindows/font/ZFONT.h"
#include "engine/zwindows/objects/ZWINOBJ.h"
#include "engine/zwindows/text/ZCHAROBJ.h"

namespace vq {

namespace geomclass {
ZGeomClassEntry ZEditControl(::vq::ZEditControl::kClassConstant,
                             ZGeomClassInfo("ZEditControl", sizeof(::vq::ZEditControl), "ZCONTROL",
                                            ::vq::ZEditControl::kClassConstant),
                             &CreateGeomOfClass<::vq::ZEditControl>);
}  // namespace geomclass

ZGeomClassEntry& ZEditControl::StaticClassEntry() { return geomclass::ZEditControl; }

namespace {

constexpr std::uint32_t kKeyEvents = 28;  // key down, action key and key up
constexpr std::uint8_t kAlignLeft = 1;
constexpr std::uint32_t kCaretPrimFlags = 2 | 1;  // the translucent bit set
constexpr std::int32_t kWidthMargin = 4;          // pixels kept free at the field's end

// Without a system interface the time stands still at 0: a caret due at 307 then never blinks.
std::int32_t FrameTicks() { return g_pSys ? g_pSys->FrameTime() : 0; }

ZCHAROBJ* MakeText(ZEditControl* control, const char* name, std::uint32_t colour, bool hidden) {
  auto* text = static_cast<ZCHAROBJ*>(control->CreateChildGeom(name, ZCHAROBJ::kClassConstant, 0));
  if (!text) return nullptr;
  text->SetFont(control->m_pFont);
  text->SetAlignment(kAlignLeft);
  text->SetColor(colour, true);
  text->SetPosition(4.0f, -4.0f, 0.0f);
  text->SetHidden(hidden);
  return text;
}

}  // namespace

void ZEditControl::OnInitStage0() {
  ZCONTROL::OnInitStage0();
  EnableGeomUpdate(kEventFrameUpdate);
}

void ZEditControl::OnInitStage1() {
  ZCONTROL::OnInitStage1();
  if (!m_pFont) return;
  // Children that already exist are kept, so running this stage again makes no duplicates.
  if (!m_pTextObj) m_pTextObj = MakeText(this, "EditText", m_nTextColor, false);
  if (!m_pCaretText) {
    m_pCaretText = MakeText(this, "Carret", m_nCaretColor, true);
    if (m_pCaretText) m_pCaretText->SetText("I");
  }
  ShowText();
}

void ZEditControl::OnFrameUpdate() {
  if (!m_pCaret) return;
  const std::int32_t now = FrameTicks();
  // Compared as a difference so that the blink survives the tick counter wrapping.
  if (std::int32_t(std::uint32_t(now) - std::uint32_t(m_nNextBlink)) < 0) return;
  m_pCaret->SetHidden((m_pCaret->m_pBaseGeom->m_Flags & kGeomHidden) == 0);
  // Counted from now rather than from the missed due time, so a long frame gives one toggle, not a
  // burst of them.
  m_nNextBlink = std::int32_t(std::uint32_t(now) + kBlinkTicks);
}

bool ZEditControl::OnFocusGained() {
  const bool handled = ZCONTROL::OnFocusGained();
  if (!m_pTextObj) return handled;
  if (m_pCaretText) m_pCaretText->SetHidden(false);
  CreateCaret();
  // Forgets the last pixel position: the new caret has not been placed, and with unchanged text
  // SetCaret would find the same x and return early.
  m_nCaretX = -1;
  SetCaret(m_Text.CodePoints());
  Listen(kKeyEvents, 0, kControlListenPriority, false);
  return handled;
}

bool ZEditControl::OnFocusLost() {
  const bool handled = ZCONTROL::OnFocusLost();
  if (m_pCaretText) m_pCaretText->SetHidden(true);
  if (m_pCaret) {
    ZWINOBJ* caret = m_pCaret;
    // The member is cleared before the delete, so code run by it cannot reach the dying caret
    // through m_pCaret.
    m_pCaret = nullptr;
    ZGEOM::DeleteGeom(caret);
  }
  StopListening(kKeyEvents, 0);
  return handled;
}

void ZEditControl::CopyFrom(ZGEOM* other) {
  ZCONTROL::CopyFrom(other);
  if (!other || !other->IsKindOf<ZEditControl>()) return;
  const auto* source = static_cast<ZEditControl*>(other);
  m_pFont = source->m_pFont;
  m_nTextColor = source->m_nTextColor;
}

bool ZEditControl::InsertChar(std::uint32_t codePoint) {
  if (codePoint < 32 || !m_pFont || !m_pTextObj) return false;
  const ZFontGlyph* glyph = m_pFont->HasGlyph(codePoint) ? m_pFont->GetGlyph(codePoint) : nullptr;
  if (!glyph) return false;
  // An empty text object keeps the bounds of its last text: it has no width.
  const float halfWidth = m_Text.Text().empty() ? 0.0f : m_pTextObj->m_pBaseGeom->GetSize().x;
  // With a half width of 240 and a limit of 512, a glyph 20 wide gives 480 + 20 + 4 = 504 and
  // fits; one 28 wide gives 512 and is refused.
  if (2.0f * halfWidth + float(glyph->width) + float(kWidthMargin) >= float(m_nMaxWidth)) return false;
  if (!m_Text.Append(codePoint)) return false;
  ShowText();
  SetCaret(m_Text.Caret());
  return true;
}

void ZEditControl::SetText(const char* utf8) {
  m_Text.Set(utf8);
  ShowText();
  SetCaret(m_Text.Caret());
}

void ZEditControl::SetCaret(int n) {
  m_Text.SetCaret(n);
  // Stored before the text object check, so the position is kept even without text children.
  m_nCaretPos = m_Text.Caret();
  if (!m_pTextObj) return;
  const std::int32_t x = std::int32_t(float(m_pTextObj->MeasurePrefix(m_nCaretPos)) + 3.0f);
  if (x == m_nCaretX) return;
  m_nCaretX = x;
  if (m_pCaret) m_pCaret->SetPosition(float(x), 1.0f, 0.0f);
  if (m_pCaretText) m_pCaretText->SetPosition(float(x), -4.0f, 0.0f);
}

void ZEditControl::CreateCaret() {
  if (m_pCaret) return;
  m_pCaret = static_cast<ZWINOBJ*>(CreateChildGeom("Caret", ZWINOBJ::kClassConstant, 0));
  if (!m_pCaret) return;
  m_pCaret->m_nPrimFlags = kCaretPrimFlags;
  m_pCaret->SetColor(m_nCaretColor, true);
  m_nNextBlink = std::int32_t(std::uint32_t(FrameTicks()) + kBlinkTicks);
  m_nCaretX = -1;
}

bool ZEditControl::HandleEditKey(std::int32_t code) {
  if (!m_pTextObj) return false;
  switch (code) {
    case 5:
    case 6:
    case 7:
    case 8: {
      static constexpr int kDirections[] = {kFocusUp, kFocusDown, kFocusLeft, kFocusRight};
      if (ZCONTROL* next = FindNextFocus(kDirections[code - 5])) next->TakeFocus();
      break;
    }
    case 12:
      if (m_Text.EraseLast()) ShowText();
      SetCaret(m_Text.Caret());
      break;
    case 13:
      ReleaseFocus(true);
      break;
    case 9:
    case 14:
      break;
    default:
      // Codes 0 to 31 without a case of their own are refused by InsertChar, and negative ones are
      // dropped here; both still count as handled.
      if (code >= 0) InsertChar(std::uint32_t(code));
      break;
  }
  return true;
}

void ZEditControl::ShowText() {
  if (!m_pTextObj) return;
  m_pTextObj->SetText(m_Text.Text().c_str());
  // An empty text leaves the hidden flag as it was.
  if (!m_Text.Text().empty()) m_pTextObj->SetHidden(false);
}

}  // namespace vq
