// ZGUIVirtualKeyboard: an on-screen keyboard for pad play, driven by the direction and select
// actions it hears as an all-input receiver of the menu system while it is shown. A grid of 10
// columns by 8 rows of characters (a caps layout beside the normal one) and four function keys
// right of it (0 caps, 1 space, 2 delete, 3 done), each beside two rows of the grid.
//
// Navigation: down and up cycle the row over 0..7 (the function key over 0..3); right from
// column 9 and left from column 0 go to the function key beside the row (row / 2); from a
// function key right enters the grid at column 0 and left at column 9, on the first row of the
// key's pair unless the row is already one of them.
//
// The typed text is kept as code points (at most kMaxLength) and handed out as UTF-8. The done
// key runs Done, which the game's keyboards override to accept the text.
#pragma once

#include <cstdint>
#include <string>

#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"

namespace vq {

class ZLINEOBJ;

class ZGUIVirtualKeyboard : public IGUIElement {
 public:
  static constexpr int kColumns = 10;
  static constexpr int kRows = 8;
  static constexpr int kFunctionKeys = 4;
  enum FunctionKey : int { kKeyCaps = 0, kKeySpace = 1, kKeyDelete = 2, kKeyDone = 3 };
  enum Area : int { kAreaGrid = 0, kAreaFunctions = 1 };
  enum Background : int { kBackgroundPassword, kBackgroundNormal, kBackgroundCaps, kBackgrounds };
  static constexpr int kMaxLength = 256;  // code points
  static constexpr std::int32_t kDefaultTextLimit = 16;
  // The actions it acts on.
  static constexpr std::int32_t kActionDown = 123;
  static constexpr std::int32_t kActionUp = 124;
  static constexpr std::int32_t kActionLeft = 125;
  static constexpr std::int32_t kActionRight = 126;
  static constexpr std::int32_t kActionSelect = 127;
  // Graphic templates of the view builder's "Graphic" pool.
  static constexpr const char* kBackgroundNames[kBackgrounds] = {
      "OnlineBackgroundKeyboardPassword", "OnlineBackgroundKeyboardNormal", "OnlineBackgroundKeyboardCaps"};
  static constexpr const char* kKeyHighlightName = "OnlineKeyboardKeyHighlight";
  static constexpr const char* kFunctionHighlightName = "OnlineKeyboardFunctionHighlight";
  static constexpr const char* kCursorName = "OnlineKeyboardCursor00";
  // Geometry in the keyboard's group, pixels: the text line, the grid's first key and its key
  // steps, the first function key and its step (one key beside two rows).
  static constexpr float kTextX = 20.0f, kTextY = 16.0f;
  static constexpr float kGridX = 20.0f, kGridY = 48.0f;
  static constexpr float kKeyStepX = 30.0f, kKeyStepY = 27.0f;
  static constexpr float kFunctionX = kGridX + kColumns * kKeyStepX + 10.0f, kFunctionY = kGridY;
  static constexpr float kFunctionStepY = 54.0f;
  // The cursor stands this far left of the text's right end, pixels.
  static constexpr float kCursorOffsetX = 12.0f;
  // A pressed key's highlight shows this long (seconds); the cursor blinks hidden, then shown.
  static constexpr float kHighlightSeconds = 0.2f;
  static constexpr float kCursorHiddenSeconds = 0.1f;
  static constexpr float kCursorShownSeconds = 0.3f;

  // "Title", "TextLimit", "PixelLimit" after the element's.
  void ReadAttributes(const char** attributes, ZMenuElements* registry) override;
  // Select types or runs the current key; the directions move over the keys.
  void HandleAction(std::int32_t action, std::int32_t subIndex, ZXMLGUISystem* system) override;
  // The highlights' timers run down (hidden at 0); the cursor blinks.
  void Tick(bool flag) override;
  // The keyboard in a group view at the position, its state reset and the element an all-input
  // receiver. Refused (logged, the layout empty) while views exist.
  ZGUILayout* CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent) override;
  // Every view back, and the element no longer a receiver.
  void DestroyViews(ZMenuViewBuilder* builder) override;

  // The typed text as UTF-8.
  std::string GetText() const;
  // Decodes the UTF-8 text into code points (at most kMaxLength; more is cut, logged) and shows
  // it.
  void SetText(const char* utf8);
  // Appends the code point while the length is below TextLimit; shows the text.
  void AddCharacter(char32_t code);
  // Removes the last code point; shows the text.
  void DeleteCharacter();
  // The done key: the game's keyboards accept the text here; the argument is the action's.
  virtual void Done(std::int32_t /*argument*/) {}
  // The character of the grid key (caps layout with caps).
  static char32_t KeyAt(int column, int row, bool caps);
  int GetLength() const { return m_nLength; }
  ZWINGROUP* GetGroupView() const { return m_pGroupView; }

  ZWINGROUP* m_pGroupView = nullptr;  // lent by the view builder; null while not shown
  ZWINGROUP* m_Backgrounds[kBackgrounds] = {};
  ZWINGROUP* m_pKeyHighlight = nullptr;
  ZWINGROUP* m_pFunctionHighlight = nullptr;
  ZWINGROUP* m_pCursorView = nullptr;
  ZWINGROUP* m_pTextView = nullptr;
  int m_nColumn = 0;       // 0 .. 9
  int m_nRow = 0;          // 0 .. 7
  int m_nFunctionKey = 0;  // 0 .. 3
  int m_nArea = kAreaGrid;
  bool m_bCaps = false;
  float m_fKeyHighlightTimer = 0.0f;       // seconds the key highlight still shows
  float m_fFunctionHighlightTimer = 0.0f;  // seconds the function highlight still shows
  char32_t m_Text[kMaxLength] = {};
  int m_nLength = 0;
  std::int32_t m_nTextLimit = kDefaultTextLimit;  // 0 .. kMaxLength
  std::int32_t m_nPixelLimit = 0;                 // > 0: only the end that fits is shown
  std::string m_Title;
  bool m_bSpaceAllowed = true;
  bool m_bCursorHidden = false;
  float m_fCursorTimer = 0.0f;  // seconds until the cursor toggles

 private:
  // Shows the text (cut by PixelLimit) and places the cursor at its end.
  void ShowText();
  // Places the highlights on the current key and function key, and shows the caps or the
  // normal background.
  void ShowKeys();
  // The graphic template at the position in the group; null (logged) when missing.
  ZWINGROUP* MakeGraphic(ZMenuViewBuilder* builder, const char* name, float x, float y);
  ZLINEOBJ* TextLine() const;
};

}  // namespace vq
