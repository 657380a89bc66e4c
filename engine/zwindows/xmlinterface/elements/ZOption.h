// ZOption: a menu element that shows and changes one whole-number setting. The setting lives
// in the options store (the registry's GetOptions) under the element's Option key or, without
// a key, in the element itself. Toggles, check boxes and sliders build on it.
//
// Rules:
// - The value steps by Step inside LowerBound..UpperBound and wraps at either end: above the
//   upper bound it becomes the lower, below the lower the upper. A stepped value always lands
//   inside the bounds, even when the stored value was outside them (a settings file edited by
//   hand).
// - With a key, the store's range replaces the bounds each time the views are made, and the
//   value of the freshly opened window is kept as the saved value, which Revert restores.
// - Menu data that breaks these rules is refused when it is read, with a log line naming the
//   file and element: a Step below 1 counts as 1, an UpperBound below the LowerBound as the
//   LowerBound, and a key no store holds (or a key without a store) is dropped, so that the
//   element keeps its value itself.
#pragma once

#include <cstdint>
#include <string>

#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"

namespace vq {

class IOptionsInterface;

class ZOption : public IGUIElement {
 public:
  // Options of the first player.
  static constexpr int kPlayer = 0;

  // "LowerBound", "UpperBound", "Step", "Option", "TakeFocus" after the element's; the store is
  // the registry's.
  void ReadAttributes(const char** attributes, ZMenuElements* registry) override;
  // The option's part of every option element's views (OpenViews), then an empty layout.
  ZGUILayout* CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent) override;
  // The saved value is set again, inside the store's revert bracket.
  void Revert() override;

  // --- The option's own operations (in their slot order)
  // The store's value of the key, or the element's own without one.
  virtual std::int32_t GetValue();
  virtual void SetValue(std::int32_t value);

  // The value one Step up or down from `value`, wrapped and kept inside the bounds (a value
  // that was outside them is logged).
  std::int32_t StepUp(std::int32_t value) const;
  std::int32_t StepDown(std::int32_t value) const;
  // Whether the value is held by the store (a key that the store holds).
  bool HasStoreKey() const { return m_pOptions && !m_Option.empty(); }
  // "Menu: element "NAME": " (with the menu file while it is read) followed by the message.
  void LogOption(const char* format, ...) const __attribute__((format(printf, 2, 3)));

  std::int32_t m_nLowerBound = 0;
  std::int32_t m_nUpperBound = 0;
  std::int32_t m_nStep = 1;          // at least 1
  std::int32_t m_nSavedValue = 0;    // the value when the window was freshly opened
  bool m_bTakeFocus = true;
  std::int32_t m_nLocalValue = 0;    // the value without a key
  IOptionsInterface* m_pOptions = nullptr;  // borrowed: the registry's store, or null
  std::string m_Option;              // the store key; empty: none

 protected:
  // What every option element's CreateViews does first: the key's range from the store, and
  // the saved value when the menu system opens the window freshly.
  void OpenViews();
  // Upper below lower becomes lower (logged; `what` says where the bounds came from).
  void KeepBoundsInOrder(const char* what);
  // Takes the text of a "ToggleTextItem" child into `items`, which hold `count` texts of at
  // most `max`; an item past them is left out with a log line. Other children are passed over.
  void TakeItemText(const char* tag, ZGUIBase* child, std::string* items, std::int32_t& count, int max) const;
};

}  // namespace vq
