// ZGUIEdit: a one-line edit field of a menu window, fed by the characters the window manager
// delivers to its focused button (profile names, account fields). The game's name-entry
// elements derive from it and read the result with GetText.
//
// Rules:
// - The text holds at most kMaxTextLength (255) characters, whatever TextLimit or SetText ask;
//   characters are code points (typed ones are Latin-1 codes), shown and handed out as UTF-8.
// - Typing: code 12 deletes the last character; any other code is taken while the length is
//   below TextLimit when it lies in 32..122, or with UseCharList when it is one of the
//   character list's codes; a space is refused as the first character; a password field takes
//   only letters, digits and a fixed set of marks.
// - A password field shows every character as kPasswordCharacter, so its text reaches no view,
//   and no log line of this element ever carries a field's text.
// - Bad menu data (a TextLimit outside 0..255, a Cursor template that does not exist) is
//   bounded or left out with a log line naming the element.
#pragma once

#include <cstdint>
#include <string>

#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"
#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"

namespace vq {

class ZBUTTON;
class ZLINEOBJ;
class ZWINOBJ;

class ZGUIEdit : public IGUIElement {
 public:
  static constexpr int kTextSize = 256;  // characters, the terminator included
  static constexpr int kMaxTextLength = kTextSize - 1;
  static constexpr std::int32_t kDefaultTextLimit = 32;
  static constexpr int kMaxTextLines = 8;
  static constexpr std::int32_t kBackspace = 12;
  static constexpr char kPasswordCharacter = '*';
  // The button view shows the normal and the focus text.
  static constexpr std::int32_t kViewFlags = 9;
  // The layout's size without a button graphic, pixels.
  static constexpr float kDefaultWidth = 100.0f;
  static constexpr float kDefaultHeight = 20.0f;
  // The text stands this far right of the info label, pixels.
  static constexpr float kInfoTextGap = 5.0f;
  // The caret stands this far left of and above the text's right end, pixels.
  static constexpr float kCaretOffsetX = 11.0f;
  static constexpr float kCaretOffsetY = 20.0f;
  // The caret blinks: hidden this long, then shown this long (seconds).
  static constexpr float kCaretHiddenSeconds = 0.1f;
  static constexpr float kCaretShownSeconds = 0.3f;

  // "Cursor", "TextLimit", "PixelLimit", "Password", "InfoText", "DisableAnimateAlpha",
  // "UseCharList" after the element's.
  void ReadAttributes(const char** attributes, ZMenuElements* registry) override;
  // Code 12 deletes, any other code is a character (see the file comment); the field is shown
  // again after every code.
  void HandleAction(std::int32_t action, std::int32_t subIndex, ZXMLGUISystem* system) override;
  // Not the menu system's focused element: the caret hides and a pending change is shown.
  // Focused: the caret blinks.
  void Tick(bool flag) override;
  // The button view (flags 9), with InfoText the label on it and the text beside it, the caret
  // and the text. Refused (logged, the layout empty) while views exist.
  ZGUILayout* CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent) override;
  void DestroyViews(ZMenuViewBuilder* builder) override;
  // The text button takes the focus; false without one.
  bool SetFocus(bool restore) override;

  // The text as UTF-8.
  std::string GetText() const;
  // Replaces the text with the UTF-8 text (at most 255 characters; more is cut, logged) and
  // shows it.
  void SetText(const char* utf8);
  int GetLength() const { return m_nLength; }
  // Whether the code is one of the character list's 132 codes.
  static bool IsInCharList(std::int32_t code);
  // Whether a password field takes the code: letters, digits and the marks
  // ! " # $ % & ' ( ) * + , - . / : ; = ? @ [ \ ] _ ~
  static bool IsPasswordCharacter(std::int32_t code);
  ZBUTTON* GetButtonView() const { return m_pButtonView; }
  ZWINGROUP* GetCaretView() const { return m_pCaretView; }

  // Caret
  float m_fCaretTimer = 0.0f;  // seconds until the caret toggles
  bool m_bCaretHidden = false;
  ZWINGROUP* m_pCaretView = nullptr;  // lent by the view builder; null while not shown or without Cursor
  ZBUTTON* m_pButtonView = nullptr;   // lent by the view builder; null while not shown
  // The text: code points, 0-terminated.
  char32_t m_Text[kTextSize] = {};
  int m_nLength = 0;
  char m_Cursor[kXMLFixedStringSize] = {};  // the caret's graphic template; empty: no caret
  bool m_bChanged = false;                  // the text changed since it was last shown
  std::int32_t m_nTextLimit = kDefaultTextLimit;  // 0 .. kMaxTextLength
  std::int32_t m_nPixelLimit = 0;                 // > 0: only the end that fits is shown
  bool m_bPassword = false;
  std::string m_InfoText;  // a label key shown before the text; empty: none
  // The lines that show the text: the button's own, or with InfoText those beside the label.
  ZLINEOBJ* m_TextLines[kMaxTextLines] = {};
  int m_nTextLines = 0;
  bool m_bDisableAnimateAlpha = true;
  bool m_bUseCharList = false;

 private:
  // Shows the text (or its password form) on the text lines, cut by PixelLimit, and places the
  // caret at its end.
  void ShowText();
};

// The first character of text[0..length) from which the rest fits below `pixelLimit` on the
// line: characters are taken from the end for as long as their advances stay below the limit.
// 0 when the limit is 0 or less, or without a line.
int FitTextEnd(const ZLINEOBJ* line, const char32_t* text, int length, std::int32_t pixelLimit);
// The code points as UTF-8.
std::string EncodeCodePoints(const char32_t* text, int length);

}  // namespace vq
