/*
 * Keeps the typed text as code points in m_Text and m_nLength, and derives what is drawn from
 * them. HandleAction and SetText change the text, then ShowText copies the visible end to the text
 * lines and moves the caret behind it. CreateViews borrows the button, lines and caret from the
 * view builder and DestroyViews hands them back; the text outlives both, so it can be set before
 * the field is shown. Tick runs the caret's blinking and shows a change still marked by
 * m_bChanged.
 */
#include "engine/zwindows/xmlinterface/elements/ZGUIEdit.h"

#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/math/ZVec.h"
#include "engine/zstdlib/text/ZString.h"
#include "engine/zwindows/controls/ZBUTTON.h"
#include "engine/zwindows/text/ZLINEOBJ.h"
#include "engine/zwindows/xmlinterface/elements/ZButtonGraphic.h"
#include "engine/zwindows/xmlinterface/elements/ZElementHelpers.h"
#include "engine/zwindows/xmlinterface/elements/ZNavigator.h"
#include "engine/zwindows/xmlinterface/system/ZMenuViewBuilder.h"
#include "engine/zwindows/xmlinterface/system/ZXMLGUISystem.h"

namespace vq {

namespace {

// The codes UseCharList accepts, in the list's order (Latin-1; 223 stands in both halves).
constexpr std::uint8_t kCharList[] = {
    '1', '2', '3', '4', '5', '6', '7', '8', '9', '0',
    'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm',
    'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z',
    224, 225, 226, 228, 229, 227, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239,
    241, 242, 243, 244, 246, 245, 248, 249, 250, 251, 252, 223,
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M',
    'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z',
    192, 193, 194, 196, 197, 195, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207,
    209, 210, 211, 212, 214, 213, 216, 217, 218, 219, 220, 223,
    '_', '-', '[', ']', '$', '=', '#', '&', '(', ')', '!', ' ', 191, 161,
};
// Counts entries: 10 digits, two halves of 26 letters and 28 Latin-1 codes, and 14 marks, so 10 +
// 2 * 54 + 14 = 132.
static_assert(sizeof(kCharList) == 132);

// The space is not among the marks, so a password field refuses it at any position, not just as
// the first character.
constexpr const char kPasswordMarks[] = "!\"#$%&'()*+,-./:;=?@[\\]_~";

bool IsAsciiLetterOrDigit(std::int32_t code) {
  return (code >= '0' && code <= '9') || (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
}

}  // namespace

std::string EncodeCodePoints(const char32_t* text, int length) {
  std::string out;
  char buffer[8];
  for (int i = 0; i < length; ++i) {
    const int n = Utf8Encode(buffer, std::uint32_t(text[i]));
    out.append(buffer, std::size_t(n));
  }
  return out;
}

// Walks backwards so that the end of the text, where typing happens, stays visible. With four
// characters of 10 pixels each and a limit of 30, the sums 10 and 20 pass, 30 is no longer below
// the limit, and the result is 2: the last two characters are shown.
int FitTextEnd(const ZLINEOBJ* line, const char32_t* text, int length, std::int32_t pixelLimit) {
  if (!line || pixelLimit <= 0) return 0;
  std::int32_t width = 0;
  char buffer[8];
  int first = length;
  while (first > 0) {
    Utf8Encode(buffer, std::uint32_t(text[first - 1]));
    const std::int32_t next = width + line->MeasureAdvances(buffer, 1);
    // If the last character alone reaches the limit, first still equals length and nothing is
    // shown.
    if (next >= pixelLimit) break;
    width = next;
    --first;
  }
  return first;
}

// The list's bytes widen to int for the comparison, so a negative code or one above 255 matches
// nothing.
bool ZGUIEdit::IsInCharList(std::int32_t code) {
  for (std::uint8_t c : kCharList)
    if (code == c) return true;
  return false;
}

bool ZGUIEdit::IsPasswordCharacter(std::int32_t code) {
  if (IsAsciiLetterOrDigit(code)) return true;
  // The range test must come first: strchr would find the terminator for 0, and it narrows its
  // argument to a char, so 289 (256 + 33) would pass as '!'.
  return code > 0 && code < 128 && std::strchr(kPasswordMarks, int(code)) != nullptr;
}

void ZGUIEdit::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  IGUIElement::ReadAttributes(attributes, registry);
  ReadXMLAttrFixedString(m_Cursor, attributes, "Cursor");
  ReadXMLAttrInt(m_nTextLimit, attributes, "TextLimit");
  ReadXMLAttrInt(m_nPixelLimit, attributes, "PixelLimit");
  std::string password;
  // Exactly "True" switches the password form on and any other value switches it off; without the
  // attribute the flag keeps its value.
  if (ReadXMLAttrString(password, attributes, "Password")) m_bPassword = password == "True";
  ReadXMLAttrString(m_InfoText, attributes, "InfoText");
  ReadXMLAttrBool(m_bDisableAnimateAlpha, attributes, "DisableAnimateAlpha");
  ReadXMLAttrBool(m_bUseCharList, attributes, "UseCharList");
  // The text has room for kMaxTextLength characters, whatever the menu file asks.
  m_nTextLimit = BoundTextLimit(m_nTextLimit, kMaxTextLength, "edit field", m_Name);
}

void ZGUIEdit::HandleAction(std::int32_t action, std::int32_t /*subIndex*/, ZXMLGUISystem* /*system*/) {
  // Comparing lengths is enough to detect a change, because one code adds one character, removes
  // one, or is refused.
  const int before = m_nLength;
  if (action == kBackspace) {
    if (m_nLength > 0) m_Text[--m_nLength] = 0;
  } else {
    // The password test below comes on top of this one. '^' (94) lies in 32..122, for example, but
    // a password field still refuses it.
    const bool allowed = m_bUseCharList ? IsInCharList(action) : (action >= 32 && action <= 122);
    const bool leadingSpace = action == ' ' && m_nLength == 0;
    const bool passwordRefuses = m_bPassword && !IsPasswordCharacter(action);
    // The second length test protects the terminator: the last character taken goes to index 254
    // and the 0 behind it to 255, the final slot. SetText may leave more characters than
    // TextLimit; typing is then refused until enough are deleted.
    if (m_nLength < m_nTextLimit && m_nLength < kMaxTextLength && allowed && !leadingSpace && !passwordRefuses) {
      m_Text[m_nLength++] = char32_t(action);
      m_Text[m_nLength] = 0;
    }
  }
  if (m_nLength != before) m_bChanged = true;
  ShowText();
}

void ZGUIEdit::Tick(bool /*flag*/) {
  ZXMLGUISystem* system = GetElementSystem();
  const bool focused = system && system->GetFocusedElement() == this;
  // The blink timer is not reset here, so on regaining the focus the caret appears once the time
  // left over has run out.
  if (!focused) {
    m_bCaretHidden = true;
    if (m_pCaretView) m_pCaretView->SetHidden(true);
    if (m_bChanged) ShowText();
    return;
  }
  if (g_pSys) m_fCaretTimer -= g_pSys->FrameSeconds();
  if (m_fCaretTimer > 0.0f) return;
  m_bCaretHidden = !m_bCaretHidden;
  // The timer is set anew instead of added to, so a frame longer than a phase toggles the caret
  // once and the excess is dropped.
  m_fCaretTimer = m_bCaretHidden ? kCaretHiddenSeconds : kCaretShownSeconds;
  if (m_pCaretView) m_pCaretView->SetHidden(m_bCaretHidden);
}

ZGUILayout* ZGUIEdit::CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent) {
  *out = ZGUILayout{};
  if (m_pButtonView) {
    // A second view would leave the first one lent out for good.
    Log("Menu: element \"%s\" is asked for its views while it shows them; refused", m_Name);
    return out;
  }
  if (!builder) return out;
  m_pButtonView = builder->CreateButtonView(x, y, m_pColorSet, parent, m_nId, 0, m_nAlignment, m_pButtonGraphic,
                                            kViewFlags, m_nFont, true, m_bShadow);
  // m_pButtonView doubles as the mark that the field is shown, so a failed request leaves the
  // field free to be asked again.
  if (!m_pButtonView) return out;

  m_nTextLines = 0;
  if (!m_InfoText.empty()) {
    // The label on the button's own lines, the text on lines of its own beside it.
    const std::string label = ResolveMenuText(m_InfoText.c_str());
    // The label is set and measured before the text lines are created, while the button holds just
    // its own lines. A label at x 12 whose widest line is 80 pixels puts the text at 12 + 80 + 5 =
    // 97.
    m_pButtonView->SetChildrenText(label.c_str());
    const ZLINEOBJ* first = GetFirstLineObject(m_pButtonView);
    ZVec3 labelPosition{0.0f, 0.0f, 0.0f};
    if (first) first->GetBaseGeom()->GetPosition(labelPosition);
    float textX = labelPosition.x;
    AddMaxTextWidth(m_pButtonView, textX, kInfoTextGap);
    for (std::int32_t type : {ZMenuViewBuilder::kColorNormal, ZMenuViewBuilder::kColorFocus}) {
      // The two lines share one place, one for the normal and one for the focus colour type, and
      // ShowText gives both the same text.
      ZLINEOBJ* line =
          builder->CreateLineView(m_pButtonView, textX, labelPosition.y, m_pColorSet, type, m_nFont, true);
      // Lines made so far stay usable, since m_nTextLines counts just those stored.
      if (!line) break;
      if (m_bDisableAnimateAlpha) {
        line->m_nWinFlags &= std::uint8_t(~ZMenuViewBuilder::kAnimateAlphaFlag);
      } else {
        line->m_nWinFlags |= ZMenuViewBuilder::kAnimateAlphaFlag;
      }
      m_TextLines[m_nTextLines++] = line;
    }
  } else {
    for (ZBaseGeom* c = m_pButtonView->GetFirstChild(); c && m_nTextLines < kMaxTextLines; c = c->GetNextSibling()) {
      ZGEOM* geom = c->GetGeom();
      if (geom && geom->IsKindOf<ZLINEOBJ>()) m_TextLines[m_nTextLines++] = static_cast<ZLINEOBJ*>(geom);
    }
  }
  // One line, however long the text: the lines do not wrap.
  for (int i = 0; i < m_nTextLines; ++i) m_TextLines[i]->SetWrapWidth(0);

  if (m_Cursor[0]) {
    m_pCaretView = builder->CreateGraphicView(0.0f, 0.0f, m_pColorSet, m_pButtonView, m_Cursor,
                                              ZMenuViewBuilder::kKeepLayer);
    if (!m_pCaretView) Log("Menu: edit field \"%s\" finds no caret graphic \"%s\"; no caret shown", m_Name, m_Cursor);
  }
  m_bCaretHidden = false;
  m_fCaretTimer = kCaretShownSeconds;
  // Must follow the setup of the lines, the caret and m_bCaretHidden, all of which ShowText reads;
  // it also brings up text that was set before the views existed.
  ShowText();

  // The width alone decides; the height is then taken from the graphic too, whatever it is.
  if (m_pButtonGraphic && m_pButtonGraphic->m_W != 0.0f) {
    out->width = m_pButtonGraphic->m_W;
    out->height = m_pButtonGraphic->m_H;
  } else {
    out->width = kDefaultWidth;
    out->height = kDefaultHeight;
  }
  out->top = out->bottom = out->left = out->right = m_pButtonView;
  out->linkable = true;
  return out;
}

void ZGUIEdit::DestroyViews(ZMenuViewBuilder* builder) {
  // The caret was created inside the button view, so it goes back before its parent.
  if (m_pCaretView) {
    if (builder) builder->ReleaseGraphicView(m_pCaretView);
    m_pCaretView = nullptr;
  }
  if (m_pButtonView) {
    // The button gives back every line lent into it, the text lines beside a label too.
    if (builder) builder->ReleaseButtonView(m_pButtonView);
    m_pButtonView = nullptr;
  }
  // The pointers in m_TextLines are left as they are; the zero count keeps ShowText from reaching
  // lines already handed back.
  m_nTextLines = 0;
}

bool ZGUIEdit::SetFocus(bool /*restore*/) {
  if (!m_pButtonView) return false;
  m_pButtonView->TakeFocus();
  return true;
}

std::string ZGUIEdit::GetText() const { return EncodeCodePoints(m_Text, m_nLength); }

void ZGUIEdit::SetText(const char* utf8) {
  bool whole = true;
  // The decoder writes no terminator, and its maximum of 255 leaves index 255 free for the one set
  // next. TextLimit, the character list and the password rules are not applied to text given this
  // way.
  m_nLength = DecodeUtf8Text(utf8, m_Text, kMaxTextLength, whole);
  m_Text[m_nLength] = 0;
  if (!whole) {
    Log("Menu: edit field \"%s\" is given a text of more than %d characters; the rest is left out", m_Name,
        kMaxTextLength);
  }
  m_bChanged = true;
  ShowText();
}

void ZGUIEdit::ShowText() {
  if (!m_pButtonView) return;
  // Cleared after the view test, so a change made while the field is not shown stays marked.
  m_bChanged = false;
  // The first line decides the cut for all lines.
  const int first = m_nTextLines > 0 ? FitTextEnd(m_TextLines[0], m_Text, m_nLength, m_nPixelLimit) : 0;
  const int count = m_nLength - first;
  std::string shown;
  if (m_bPassword) {
    // The characters themselves never reach a view.
    shown.assign(std::size_t(count), kPasswordCharacter);
  } else {
    shown = EncodeCodePoints(m_Text + first, count);
  }
  for (int i = 0; i < m_nTextLines; ++i) m_TextLines[i]->SetText(shown.c_str());

  if (!m_pCaretView || m_nTextLines == 0) return;
  ZLINEOBJ* line = m_TextLines[0];
  ZVec3 position{0.0f, 0.0f, 0.0f};
  line->GetBaseGeom()->GetPosition(position);
  // Measures the text just set, so it must follow SetText. The line and the caret are both placed
  // inside the button: a line at (100, 50) with 40 pixels of text puts the caret at 100 + 40 - 11
  // = 129 and 50 - 20 = 30.
  const float width = float(line->MeasurePrefix(count));
  ZVec3 caret{position.x + width - kCaretOffsetX, position.y - kCaretOffsetY, 0.0f};
  m_pCaretView->GetBaseGeom()->SetPosition(caret);
  m_pCaretView->SetHidden(m_bCaretHidden);
}

}  // namespace vq
