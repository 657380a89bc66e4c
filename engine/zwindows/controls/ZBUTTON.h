// ZBUTTON: a push button (type 0) or a toggle button (type 1). A push button is pressed
// (state 2) while the pointer holds it and is released by the pointer's button going up
// (key-up 136, heard through a listener while pressed); a toggle button never shows the
// pressed state and flips between normal (1) and toggled on (16) each time it is activated.
//
// Activating a button plays the menu's button sound, except once after the shared value
// "bNoButtonSound" was set true: that activation is silent and the value is removed.
#pragma once

#include <cstdint>

#include "engine/zwindows/controls/ZCONTROL.h"

namespace vq {

class ZBUTTON : public ZCONTROL {
  VQ_GEOM_CLASS(ZBUTTON)

 public:
  static constexpr std::int32_t kClassConstant = 0x100033;
  static constexpr std::uint32_t kPushButton = 0;
  static constexpr std::uint32_t kToggleButton = 1;
  // The window-system key of the pointer's first button.
  static constexpr std::int32_t kKeyPointerButton = 136;

  // The toggled state (1 gives state 16, any other value state 1), then the button type.
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  void CopyFrom(ZGEOM* other) override;

  void OnCancel() override {}
  // Toggle buttons ignore it; others as every control unless disabled or pressed.
  void OnHover(bool on) override;
  // Unless disabled: push buttons enter state 2; the focus; then key-up 136 is listened to.
  void OnPress(bool on) override;
  // Key-up 136 while pressed: state 1, handled.
  bool OnKeyUp(std::int32_t code) override;
  // Push buttons only, unless disabled: state 1.
  void OnRelease() override;
  // Swallowed while disabled.
  bool OnDrag(float x, float y) override;
  // Unless disabled: a toggle button flips; the control's activation; the button sound.
  void Activate() override;

  // State 16 or 1.
  virtual void SetToggled(bool on);
  virtual void SetButtonType(std::uint32_t type) { m_nButtonType = type; }
  bool IsToggled() const { return (m_nState & kControlToggled) != 0; }
  bool IsToggleButton() const { return m_nButtonType == kToggleButton; }

  std::uint32_t m_nButtonType = kPushButton;
  std::uint32_t m_nButtonWord = 1;
};

}  // namespace vq
