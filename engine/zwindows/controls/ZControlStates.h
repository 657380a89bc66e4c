// What every control shares, apart from the geoms: its states, the colours colour mode shows
// them in, the directions of its focus links and the window-system keys that walk them.
//
// A control is in exactly one state at a time; a child window object's state mask is the OR
// of the states it is shown in. The six state colours are stored in the order normal, state 4,
// focused, pressed, disabled, toggled on (the order the control's properties keep them in).
#pragma once

#include <cstdint>

namespace vq {

enum ZControlState : std::uint32_t {
  kControlNormal = 1,
  kControlPressed = 2,
  kControlState4 = 4,  // no built-in use
  kControlFocused = 8,
  kControlToggled = 16,
  kControlDisabled = 32,
};

// Every state a control can show (a control in colour mode shows them all).
constexpr std::uint32_t kControlAllStates = 63;

// Focus link directions; 0 asks FindNextFocus to try down, right, up, left in that order.
enum ZFocusDirection : int {
  kFocusAny = 0,
  kFocusLeft = 1,
  kFocusRight = 2,
  kFocusUp = 3,
  kFocusDown = 4,
};
constexpr int kFocusLinkCount = 4;

// The priority of the listeners controls register with their window manager.
constexpr float kControlListenPriority = 10.0f;

// The menu sound variations of the game's menu sound list.
constexpr int kMenuSoundNavigate = 4;
constexpr int kMenuSoundButton = 5;

constexpr std::uint32_t kControlStateColorCount = 6;
// The colour of a state not in the table (state 0, or several bits at once).
constexpr std::uint32_t kControlOtherStateColor = 0xFFFF9988u;

struct ZControlStateColors {
  std::uint32_t colors[kControlStateColorCount] = {0xFF990000u, 0xFFFF0000u, 0xFF009900u,
                                                    0xFF00FF00u, 0xFF666666u, 0xFF66FF66u};
  // The ARGB colour of a state (one of the six bits), else kControlOtherStateColor.
  std::uint32_t ColorOf(std::uint32_t state) const;
};

// The link direction a window-system key walks (123 down, 124 up, 125 left, 126 right), 0 for
// any other key.
int FocusDirectionOfKey(std::int32_t code);

}  // namespace vq
