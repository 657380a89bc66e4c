/*
 * Runs an on-screen keyboard from menu actions. CreateViews builds the pictures, resets the typing
 * state and registers the element for input; from then on HandleAction moves over the keys or runs
 * one, and Tick times the highlights and the cursor. Each handled action ends in ShowKeys, and
 * each change of the text in ShowText, so the views follow the state members. A non-null group
 * view is the sign that the keyboard is shown.
 */
#include "engine/zwindows/xmlinterface/elements/ZGUIVirtualKeyboard.h"

#include "common/basic/ZLog.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/math/ZVec.h"
#include "engine/zstdlib/text/ZString.h"
#include "engine/zwindows/objects/ZWINGROUP.h"
#include "engine/zwindows/text/ZLINEOBJ.h"
#include "engine/zwindows/xmlinterface/elements/ZElementHelpers.h"
#include "engine/zwindows/xmlinterface/elements/ZGUIEdit.h"
#include "engine/zwindows/xmlinterface/system/ZMenuViewBuilder.h"
#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"
#include "engine/zwindows/xmlinterface/system/ZXMLGUISystem.h"

namespace vq {

namespace {

using Layout = char32_t[ZGUIVirtualKeyboard::kRows][ZGUIVirtualKeyboard::kColumns];

// Latin-1 codes where they are not plain characters.
constexpr Layout kNormalLayout = {
    {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'},
    {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'},
    {'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't'},
    {'u', 'v', 'w', 'x', 'y', 'z', '@', '.', '_', '-'},
    {'[', ']', '$', '=', '?', '!', '#', '&', '*', '~'},
    {':', ',', 224, 225, 226, 228, 229, 227, 230, 231},
    {232, 233, 234, 235, 236, 237, 238, 239, 241, 242},
    {243, 244, 246, 245, 248, 249, 250, 251, 252, 223},
};
// Must match the normal layout cell by cell, since caps changes only the table and not the
// selected key. The accented capitals lie 32 below their small letters, as 192 and 224; the last
// key, 223, is the same in both.
constexpr Layout kCapsLayout = {
    {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'},
    {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'},
    {'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T'},
    {'U', 'V', 'W', 'X', 'Y', 'Z', '@', '.', '_', '-'},
    {'[', ']', '$', '=', '?', '!', '#', '&', '*', '~'},
    {':', ',', 192, 193, 194, 196, 197, 195, 198, 199},
    {200, 201, 202, 203, 204, 205, 206, 207, 209, 210},
    {211, 212, 214, 213, 216, 217, 218, 219, 220, 223},
};

// Accepts null, as does Hide, so a missing graphic needs no check by the callers.
void Place(ZWINGROUP* view, float x, float y) {
  if (view) view->GetBaseGeom()->SetPosition(ZVec3{x, y, 0.0f});
}

void Hide(ZWINGROUP* view, bool hidden) {
  if (view) view->SetHidden(hidden);
}

}  // namespace

// Outside the grid the result is 0, which AddCharacter ignores.
char32_t ZGUIVirtualKeyboard::KeyAt(int column, int row, bool caps) {
  if (column < 0 || column >= kColumns || row < 0 || row >= kRows) return 0;
  return caps ? kCapsLayout[row][column] : kNormalLayout[row][column];
}

void ZGUIVirtualKeyboard::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  IGUIElement::ReadAttributes(attributes, registry);
  ReadXMLAttrString(m_Title, attributes, "Title");
  ReadXMLAttrInt(m_nTextLimit, attributes, "TextLimit");
  ReadXMLAttrInt(m_nPixelLimit, attributes, "PixelLimit");
  m_nTextLimit = BoundTextLimit(m_nTextLimit, kMaxLength, "keyboard", m_Name);
}

// The area decides which position an action moves; the other area's position is kept, and is used
// on the way back. Actions not handled return early without touching the views.
void ZGUIVirtualKeyboard::HandleAction(std::int32_t action, std::int32_t subIndex, ZXMLGUISystem* /*system*/) {
  if (m_nArea == kAreaGrid) {
    switch (action) {
      case kActionSelect:
        AddCharacter(KeyAt(m_nColumn, m_nRow, m_bCaps));
        // Pressing the key again restarts the full time. The highlight is placed by ShowKeys
        // below, so it moves along if the selection moves while it is still lit.
        m_fKeyHighlightTimer = kHighlightSeconds;
        Hide(m_pKeyHighlight, false);
        break;
      case kActionDown: m_nRow = (m_nRow + 1) % kRows; break;
      // Adding kRows first keeps the remainder from going negative: row 0 gives 7 % 8, the last
      // row.
      case kActionUp: m_nRow = (m_nRow + kRows - 1) % kRows; break;
      case kActionRight:
        if (m_nColumn < kColumns - 1) {
          ++m_nColumn;
        } else {
          m_nArea = kAreaFunctions;
          // Each function key stands beside two rows, so row 5 leads to key 2. The row itself
          // stays 5 for the return.
          m_nFunctionKey = m_nRow / 2;
        }
        break;
      case kActionLeft:
        if (m_nColumn > 0) {
          --m_nColumn;
        } else {
          m_nArea = kAreaFunctions;
          m_nFunctionKey = m_nRow / 2;
        }
        break;
      default: return;
    }
  } else {
    switch (action) {
      case kActionSelect:
        m_fFunctionHighlightTimer = kHighlightSeconds;
        Hide(m_pFunctionHighlight, false);
        switch (m_nFunctionKey) {
          case kKeyCaps: m_bCaps = !m_bCaps; break;
          case kKeySpace:
            if (m_bSpaceAllowed) AddCharacter(U' ');
            break;
          case kKeyDelete: DeleteCharacter(); break;
          // An override may close the keyboard here; the views are then null and ShowKeys below
          // has nothing to move.
          case kKeyDone: Done(subIndex); break;
          default: break;
        }
        break;
      case kActionDown: m_nFunctionKey = (m_nFunctionKey + 1) % kFunctionKeys; break;
      case kActionUp: m_nFunctionKey = (m_nFunctionKey + kFunctionKeys - 1) % kFunctionKeys; break;
      case kActionRight:
      case kActionLeft:
        m_nArea = kAreaGrid;
        // Movement wraps around: right from the function keys enters at the left edge of the grid,
        // and left at the right edge. Coming from row 5, key 2 keeps row 5, while key 3 gives row
        // 6.
        m_nColumn = action == kActionRight ? 0 : kColumns - 1;
        // Back beside the key: its pair of rows, keeping the row when it is one of them.
        if (m_nRow / 2 != m_nFunctionKey) m_nRow = 2 * m_nFunctionKey;
        break;
      default: return;
    }
  }
  ShowKeys();
}

void ZGUIVirtualKeyboard::Tick(bool /*flag*/) {
  const float seconds = g_pSys ? g_pSys->FrameSeconds() : 0.0f;
  for (auto [timer, view] : {std::pair{&m_fKeyHighlightTimer, m_pKeyHighlight},
                             std::pair{&m_fFunctionHighlightTimer, m_pFunctionHighlight}}) {
    // A timer at 0 is skipped, so a highlight is hidden once, in the tick where its time runs out.
    if (*timer <= 0.0f) continue;
    *timer -= seconds;
    if (*timer <= 0.0f) {
      *timer = 0.0f;
      Hide(view, true);
    }
  }
  m_fCursorTimer -= seconds;
  // The cursor changes at most once per tick and its time starts afresh, so a long frame does not
  // cause a burst of blinks. A full blink takes 0.3 s shown and 0.1 s hidden.
  if (m_fCursorTimer > 0.0f) return;
  m_bCursorHidden = !m_bCursorHidden;
  m_fCursorTimer = m_bCursorHidden ? kCursorHiddenSeconds : kCursorShownSeconds;
  Hide(m_pCursorView, m_bCursorHidden);
}

ZWINGROUP* ZGUIVirtualKeyboard::MakeGraphic(ZMenuViewBuilder* builder, const char* name, float x, float y) {
  ZWINGROUP* view = builder->CreateGraphicView(x, y, m_pColorSet, m_pGroupView, name, ZMenuViewBuilder::kKeepLayer);
  if (!view) Log("Menu: keyboard \"%s\" finds no graphic \"%s\"; it is not shown", m_Name, name);
  return view;
}

ZGUILayout* ZGUIVirtualKeyboard::CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder,
                                             ZWINGROUP* parent) {
  *out = ZGUILayout{};
  if (m_pGroupView) {
    Log("Menu: element \"%s\" is asked for its views while it shows them; refused", m_Name);
    return out;
  }
  if (!builder) return out;
  m_pGroupView = builder->CreateGroupView(parent);
  if (!m_pGroupView) return out;
  // The other views are made inside this group with positions relative to it, so placing the group
  // places the whole keyboard.
  Place(m_pGroupView, x, y);
  for (int i = 0; i < kBackgrounds; ++i) {
    m_Backgrounds[i] = MakeGraphic(builder, kBackgroundNames[i], 0.0f, 0.0f);
    // Shown by the caps state; the password background is for the game's keyboards.
    Hide(m_Backgrounds[i], true);
  }
  m_pKeyHighlight = MakeGraphic(builder, kKeyHighlightName, kGridX, kGridY);
  m_pFunctionHighlight = MakeGraphic(builder, kFunctionHighlightName, kFunctionX, kFunctionY);
  Hide(m_pKeyHighlight, true);
  Hide(m_pFunctionHighlight, true);
  m_pCursorView = MakeGraphic(builder, kCursorName, kTextX, kTextY);
  m_pTextView = builder->CreateTextView(kTextX, kTextY, m_pColorSet, m_pGroupView, ZMenuViewBuilder::kColorNormal,
                                        m_nFont, m_bShadow, kAlignLeft);
  if (m_pTextView) SetGroupTextWidth(m_pTextView, 0);

  // Each showing starts with an empty text, so SetText has an effect only when called after
  // CreateViews. The old code points need no clearing, as m_nLength alone says how many count.
  m_nColumn = m_nRow = m_nFunctionKey = 0;
  m_nArea = kAreaGrid;
  m_bCaps = false;
  m_nLength = 0;
  m_fKeyHighlightTimer = m_fFunctionHighlightTimer = 0.0f;
  m_bCursorHidden = false;
  m_fCursorTimer = kCursorShownSeconds;
  // Both backgrounds were hidden above; this shows the one for the caps state.
  ShowKeys();
  ShowText();

  // Registered last, when the views and the state are ready for actions.
  if (ZXMLGUISystem* system = GetElementSystem()) system->AddInputReceiver(this);
  ZVec2 size;
  GetGroupExtent(m_pGroupView, size);
  out->width = size.x;
  out->height = size.y;
  return out;
}

void ZGUIVirtualKeyboard::DestroyViews(ZMenuViewBuilder* builder) {
  if (!m_pGroupView) return;
  if (builder) {
    for (ZWINGROUP*& background : m_Backgrounds) {
      if (background) builder->ReleaseGraphicView(background);
    }
    // The parts go back before the group they stand in.
    for (ZWINGROUP* view : {m_pKeyHighlight, m_pFunctionHighlight, m_pCursorView}) {
      if (view) builder->ReleaseGraphicView(view);
    }
    if (m_pTextView) builder->ReleaseGroupView(m_pTextView);
    builder->ReleaseGroupView(m_pGroupView);
  }
  for (ZWINGROUP*& background : m_Backgrounds) background = nullptr;
  m_pKeyHighlight = m_pFunctionHighlight = m_pCursorView = m_pTextView = m_pGroupView = nullptr;
  // Matches the registration in CreateViews; otherwise a hidden keyboard would go on receiving
  // actions.
  if (ZXMLGUISystem* system = GetElementSystem()) system->RemoveInputReceiver(this);
}

std::string ZGUIVirtualKeyboard::GetText() const { return EncodeCodePoints(m_Text, m_nLength); }

void ZGUIVirtualKeyboard::SetText(const char* utf8) {
  bool whole = true;
  // Bounded by the array and not by TextLimit. With a limit of 16, a given text of 20 code points
  // is kept whole, and typing works again after five deletions.
  m_nLength = DecodeUtf8Text(utf8, m_Text, kMaxLength, whole);
  if (!whole) {
    Log("Menu: keyboard \"%s\" is given a text of more than %d characters; the rest is left out", m_Name,
        kMaxLength);
  }
  ShowText();
}

void ZGUIVirtualKeyboard::AddCharacter(char32_t code) {
  // The second length check protects the array even if the public limit member is set above
  // kMaxLength.
  if (code == 0 || m_nLength >= m_nTextLimit || m_nLength >= kMaxLength) return;
  m_Text[m_nLength++] = code;
  ShowText();
}

void ZGUIVirtualKeyboard::DeleteCharacter() {
  if (m_nLength == 0) return;
  // One step removes a whole character such as an accented letter, because the text is held as
  // code points and not as UTF-8 bytes.
  --m_nLength;
  ShowText();
}

ZLINEOBJ* ZGUIVirtualKeyboard::TextLine() const { return m_pTextView ? GetFirstLineObject(m_pTextView) : nullptr; }

void ZGUIVirtualKeyboard::ShowText() {
  if (!m_pTextView) return;
  ZLINEOBJ* line = TextLine();
  // The index of the first code point shown; the stored text is not cut. If 20 are stored and this
  // gives 4, the last 16 are shown.
  const int first = FitTextEnd(line, m_Text, m_nLength, m_nPixelLimit);
  const std::string shown = EncodeCodePoints(m_Text + first, m_nLength - first);
  m_pTextView->SetChildrenText(shown.c_str());
  if (!m_pCursorView || !line) return;
  // Measured after the new text is set, and over the shown part only. A width of 50 puts the
  // cursor at 20 + 50 - 12 = 58.
  const float width = float(line->MeasurePrefix(m_nLength - first));
  Place(m_pCursorView, kTextX + width - kCursorOffsetX, kTextY);
}

// Places both highlights whether visible or not, leaving their showing to select and Tick. Column
// 3, row 2 gives x = 20 + 90 = 110 and y = 48 + 54 = 102. Function key 2 gives y = 48 + 108 = 156,
// level with row 4.
void ZGUIVirtualKeyboard::ShowKeys() {
  Place(m_pKeyHighlight, kGridX + float(m_nColumn) * kKeyStepX, kGridY + float(m_nRow) * kKeyStepY);
  Place(m_pFunctionHighlight, kFunctionX, kFunctionY + float(m_nFunctionKey) * kFunctionStepY);
  // The two conditions are opposite, so one of these backgrounds shows at a time.
  Hide(m_Backgrounds[kBackgroundNormal], m_bCaps);
  Hide(m_Backgrounds[kBackgroundCaps], !m_bCaps);
}

}  // namespace vq
