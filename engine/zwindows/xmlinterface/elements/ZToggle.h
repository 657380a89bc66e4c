// ZToggle: an option shown on one button as "label: value". Select and right step the value
// up, left and the right mouse button step it down, wrapping at the bounds; right, left and
// the right mouse button play the interface's step sound, select does not. The button is
// disabled while the store says its key is not enabled.
#pragma once

#include <cstdint>
#include <string>

#include "engine/zwindows/xmlinterface/elements/ZOption.h"

namespace vq {

class ZToggle : public ZOption {
 public:
  // The actions a toggle steps on.
  static constexpr std::int32_t kActionLeft = 125;
  static constexpr std::int32_t kActionRight = 126;
  static constexpr std::int32_t kActionSelect = 127;
  static constexpr std::int32_t kActionRightMouse = 137;
  // The interface sound of a step by left, right or the right mouse button.
  static constexpr int kStepSound = 5;
  // The button view's input flags: normal, focus and disabled texts.
  static constexpr std::int32_t kViewFlags = 41;

  // "Text" (the label key) after the option's.
  void ReadAttributes(const char** attributes, ZMenuElements* registry) override;
  // The option's part, then one button in the "Menu" font with a shadow line whatever Font and
  // Shadow say, showing the value. Refused (logged, the layout empty) while views exist.
  ZGUILayout* CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent) override;
  void DestroyViews(ZMenuViewBuilder* builder) override;
  void HandleAction(std::int32_t action, std::int32_t subIndex, ZXMLGUISystem* system) override;
  // With a view and TakeFocus the focus moves to the button; true when it did.
  bool SetFocus(bool restore) override;
  // The store's enabled state and the value shown again.
  void Refresh() override;

  // --- The toggle's own operations (in their slot order)
  // Shows "label: value" on the button (nothing without one).
  virtual void UpdateValueText();
  // The button is shown normally or disabled (disabled too while the store's key is).
  virtual void SetEnabled(bool enabled);

  // One step up as select makes it, without a sound.
  void StepValue();

  ZBUTTON* GetButtonView() const { return m_pButtonView; }

  ZBUTTON* m_pButtonView = nullptr;  // lent by the view builder; null while not shown
  std::string m_Text;                // the label key
  bool m_bEnabled = true;

 protected:
  // The store's enabled state of the key (true without a key).
  bool IsKeyEnabled();
  // The button enabled when the toggle and the store's key are, else disabled.
  void ShowEnabled();
  // The window manager picks again at the next frame (the view changed under the pointer).
  void RequestPick();
};

}  // namespace vq
