/*
 * Turns a toggle's number into text, in two ways. The simple toggle keeps item keys in a fixed
 * array and localises the current one at each update. The other toggle collects keys while the
 * menu is read, expands them once into value texts at its first update, and from then on uses the
 * value as an index into those texts. Children must therefore be read before the first update,
 * since keys added later are not expanded.
 */
#include "engine/zwindows/xmlinterface/elements/ZToggleText.h"

#include "engine/zwindows/controls/ZBUTTON.h"
#include "engine/zwindows/xmlinterface/elements/ZNavigator.h"
#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"

namespace vq {

void ZToggleTextItem::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  ZGUIBase::ReadAttributes(attributes, registry);
  ReadXMLAttrString(m_Text, attributes, "Text");
}

// --- ZToggleTextSimple

void ZOption::TakeItemText(const char* tag, ZGUIBase* child, std::string* items, std::int32_t& count,
                           int max) const {
  // Both the tag and the object's type must fit; a null child gives null here too and is ignored.
  auto* item = XMLNameEquals(tag, "ToggleTextItem") ? dynamic_cast<ZToggleTextItem*>(child) : nullptr;
  if (!item) return;
  // The count is also the next free slot: with a max of 8, slots 0 to 7 fill and the ninth item
  // stops here instead of writing past the array.
  if (count >= max) {
    LogOption("holds %d items already; the item \"%s\" is left out", max, item->m_Text.c_str());
    return;
  }
  items[count++] = item->m_Text;
}

void ZToggleTextSimple::ReadChild(const char* tag, ZGUIBase* child) {
  TakeItemText(tag, child, m_Items, m_nItemCount, kMaxItems);
}

void ZToggleTextSimple::UpdateValueText() {
  if (!m_pButtonView) return;
  const std::int32_t value = GetValue();
  std::string item;
  // With three items the values 0 to 2 pass; a value of 3 leaves the item empty, so the button
  // shows the label and colon alone.
  if (value >= 0 && value < m_nItemCount) {
    item = ResolveMenuText(m_Items[value].c_str());
  } else {
    LogOption("the value %d names no item (it has %d); no item text is shown", int(value), int(m_nItemCount));
  }
  const std::string shown = ResolveMenuText(m_Text.c_str()) + ": " + item;
  m_pButtonView->SetChildrenText(shown.c_str());
}

// --- ZToggleText

void ZToggleText::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  ZToggle::ReadAttributes(attributes, registry);
  ReadXMLAttrBool(m_bSingleResource, attributes, "SingleResource");
  // The base has to read Text first, because it becomes the item key here.
  if (m_bSingleResource && !m_Text.empty()) m_ItemKeys.push_back(m_Text);
}

void ZToggleText::ReadChild(const char* tag, ZGUIBase* child) {
  auto* item = XMLNameEquals(tag, "ToggleTextItem") ? dynamic_cast<ZToggleTextItem*>(child) : nullptr;
  if (item) m_ItemKeys.push_back(item->m_Text);
}

void ZToggleText::AddValue(const char* text) {
  m_ValueTexts.emplace_back(text ? text : "");
  // The bound follows the texts: three of them give 2, the last valid index.
  m_nUpperBound = std::int32_t(m_ValueTexts.size()) - 1;
}

void ZToggleText::BuildValueTexts() {
  for (const std::string& key : m_ItemKeys) {
    const std::string text = ResolveMenuText(key.c_str());
    if (!m_bSingleResource) {
      AddValue(text.c_str());
      continue;
    }
    // One value per line; a CR LF pair is one break, and a break at the end starts no line.
    std::size_t start = 0;
    // "A\r\nB\n" gives "A" and "B": the pair after A is skipped as one break, and the last break
    // moves start to the end. "A\n\nB" gives three values, the middle one empty.
    while (start < text.size()) {
      std::size_t end = text.find_first_of("\r\n", start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (line.size() > kMaxLineLength) {
        LogOption("a line of \"%s\" has %zu characters; cut to %zu", key.c_str(), line.size(), kMaxLineLength);
        line.resize(kMaxLineLength);
      }
      AddValue(line.c_str());
      start = end;
      if (start < text.size() && text[start] == '\r') ++start;
      if (start < text.size() && text[start] == '\n') ++start;
    }
  }
}

void ZToggleText::UpdateValueText() {
  // Building comes before the button test, so the texts and the upper bound are set even while no
  // button exists. The flag makes it happen once; a second build would append every text again.
  if (m_bRebuildPending) {
    m_bRebuildPending = false;
    BuildValueTexts();
  }
  if (!m_pButtonView || m_ValueTexts.empty()) return;
  // The returned string is a temporary that lives until this call ends. A value outside the texts
  // blanks the button.
  m_pButtonView->SetChildrenText(GetValueText(GetValue()).c_str());
}

std::string ZToggleText::GetValueLabel() {
  const std::int32_t value = GetValue();
  if (value < 0 || value >= std::int32_t(m_ItemKeys.size())) {
    LogOption("the value %d names no item key (it has %zu)", int(value), m_ItemKeys.size());
    return std::string();
  }
  return ResolveMenuText(m_ItemKeys[std::size_t(value)].c_str());
}

std::string ZToggleText::GetValueText(std::int32_t index) const {
  if (index < 0 || index >= std::int32_t(m_ValueTexts.size())) {
    LogOption("the value %d names no value text (it has %zu)", int(index), m_ValueTexts.size());
    return std::string();
  }
  return m_ValueTexts[std::size_t(index)];
}

std::int32_t ZToggleText::FindValueIndex(const char* text) const {
  // The match is exact and against the localised texts, not the keys; among equal texts the lowest
  // index wins.
  for (std::size_t i = 0; i < m_ValueTexts.size(); ++i)
    if (text && m_ValueTexts[i] == text) return std::int32_t(i);
  LogOption("no value text is \"%s\"", text ? text : "");
  return -1;
}

}  // namespace vq
