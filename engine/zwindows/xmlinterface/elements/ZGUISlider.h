// ZGUISlider: an option shown on a slider from LowerBound to UpperBound in Step positions,
// with its label beside the track and its value shown as a text on the slider's labels ("%i",
// or "%.1f" of value x FloatMultiplier with DisplayAsFloat). Moving the slider writes the value
// through; the slider follows the stored value when it is made and refreshed, without writing
// it back. ZGUISliderText shows an item text (or the store's text of the key) instead.
//
// A stored value outside the bounds (a settings file edited by hand) is shown at the nearest
// end and logged; a value that names no item of the slider text shows no text (logged); a
// ninth item is refused (logged).
#pragma once

#include <cstdint>
#include <string>

#include "engine/zwindows/xmlinterface/elements/ZOption.h"

namespace vq {

class ZSlider;

class ZGUISlider : public ZOption {
 public:
  static constexpr float kDefaultSliderSize = 100.0f;
  // The value text's room, with the terminator.
  static constexpr int kValueTextSize = 16;

  // "Text", "TextAlignment", "SliderSize", "SliderOffset", "DisplayAsFloat", "FloatMultiplier"
  // after the option's.
  void ReadAttributes(const char** attributes, ZMenuElements* registry) override;
  // The option's part, then the slider view at the value. Refused (logged, the layout empty)
  // while views exist.
  ZGUILayout* CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent) override;
  void DestroyViews(ZMenuViewBuilder* builder) override;
  // The slider moved: the value is written through (unless the slider only follows the store)
  // and shown.
  void OnValue(std::int32_t value) override;
  // The focus moves to the slider; true when it has a view.
  bool SetFocus(bool restore) override;
  // The store's enabled state, the slider's position and value text from the value.
  void Refresh() override;

  ZSlider* GetSliderView() const { return m_pSliderView; }
  // The number of slider positions: (UpperBound - LowerBound) / Step + 1.
  std::int32_t GetPositionCount() const;

  ZSlider* m_pSliderView = nullptr;  // lent by the view builder; null while not shown
  std::string m_Text;                // the label key
  std::int32_t m_nTextAlignment = kAlignLeft;
  float m_fSliderSize = kDefaultSliderSize;  // track pixels
  float m_fSliderOffset = 0.0f;              // pixels of the label left of the track
  bool m_bDisplayAsFloat = false;
  float m_fFloatMultiplier = 1.0f;
  bool m_bWriteThrough = true;

 protected:
  // Shows the text on the slider's labels, literally.
  void ShowValueText(const char* text);
  // Moves the slider to the value and shows it, without writing it through.
  void FollowValue();
};

class ZGUISliderText : public ZGUISlider {
 public:
  static constexpr int kMaxItems = 8;

  // "UseOptionText" after the slider's.
  void ReadAttributes(const char** attributes, ZMenuElements* registry) override;
  // "ToggleTextItem" children give the item texts, at most kMaxItems.
  void ReadChild(const char* tag, ZGUIBase* child) override;
  // As the slider's, showing the item text of the value or the store's text of the key.
  void OnValue(std::int32_t value) override;

  std::string m_Items[kMaxItems];
  std::int32_t m_nItemCount = 0;
  bool m_bUseOptionText = false;
};

}  // namespace vq
