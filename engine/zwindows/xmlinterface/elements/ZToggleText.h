// Toggles that show their value as a text: ZToggleTextSimple shows "label: item" with up to
// eight item texts, one per value from 0; ZToggleText shows the value text alone, its texts
// made from item keys the first time it shows a value (with SingleResource from one localised
// text, a value per line). Item texts come from "ToggleTextItem" children (ZToggleTextItem).
//
// Menu data and stored settings are outside input: a ninth item of the simple toggle is
// refused, a value text line is cut at kMaxLineLength characters, and a value that names no
// item shows no item text; each is logged with the element's name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/zwindows/xmlinterface/elements/ZToggle.h"
#include "engine/zwindows/xmlinterface/system/ZGUIBase.h"

namespace vq {

// One item text of a toggle or slider, a child object the reader makes by tag.
class ZToggleTextItem : public ZGUIBase {
 public:
  // "Text" after the base's.
  void ReadAttributes(const char** attributes, ZMenuElements* registry) override;

  std::string m_Text;
};

class ZToggleTextSimple : public ZToggle {
 public:
  static constexpr int kMaxItems = 8;

  // "ToggleTextItem" children give the item texts, at most kMaxItems.
  void ReadChild(const char* tag, ZGUIBase* child) override;
  // "label: item text" of the value.
  void UpdateValueText() override;

  std::string m_Items[kMaxItems];
  std::int32_t m_nItemCount = 0;
};

class ZToggleText : public ZToggle {
 public:
  // The longest value text line, characters.
  static constexpr std::size_t kMaxLineLength = 254;

  // "SingleResource" after the toggle's; with it, Text is the one item key.
  void ReadAttributes(const char** attributes, ZMenuElements* registry) override;
  // "ToggleTextItem" children give item keys.
  void ReadChild(const char* tag, ZGUIBase* child) override;
  // The first call builds the value texts; then the button shows the value text of the value.
  void UpdateValueText() override;

  // --- The toggle text's own operation
  // Adds a value text; UpperBound becomes the count - 1.
  virtual void AddValue(const char* text);

  // The localised item key of the value; "" (logged) when the value names no item key.
  std::string GetValueLabel();
  // The value text of the index; "" (logged) outside the texts.
  std::string GetValueText(std::int32_t index) const;
  // The index of the value text equal to `text`; -1 (logged) when none is.
  std::int32_t FindValueIndex(const char* text) const;

  bool m_bSingleResource = false;
  std::vector<std::string> m_ValueTexts;
  bool m_bRebuildPending = true;
  std::vector<std::string> m_ItemKeys;

 private:
  void BuildValueTexts();
};

}  // namespace vq
