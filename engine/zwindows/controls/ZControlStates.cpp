/*
 * Two stateless lookups: one control state bit to its colour slot, and an arrow key code to the
 * focus link direction it walks.
 */
#include "engine/zwindows/controls/ZControlStates.h"

namespace vq {

std::uint32_t ZControlStateColors::ColorOf(std::uint32_t state) const {
  switch (state) {
    case kControlNormal: return colors[0];
    case kControlState4: return colors[1];
    case kControlFocused: return colors[2];
    case kControlPressed: return colors[3];
    case kControlDisabled: return colors[4];
    case kControlToggled: return colors[5];
    // A combined mask such as 8 | 2 = 10 matches no case.
    default: return kControlOtherStateColor;
  }
}

int FocusDirectionOfKey(std::int32_t code) {
  switch (code) {
    case 123: return kFocusDown;
    case 124: return kFocusUp;
    case 125: return kFocusLeft;
    case 126: return kFocusRight;
    default: return 0;
  }
}

}  // namespace vq
