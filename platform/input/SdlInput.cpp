// SDL2 backend of the input devices. Key and wheel events are collected by an event watch
// while the window pumps its queue; mouse motion, mouse buttons and controllers are read as
// immediate state. Controllers are opened through SDL's game-controller mapping; a
// controller plugged in or pulled out while running is reported through DevicesChanged.
//
// Characters come from the host's layout: the text event SDL sends right after a key press
// (shifted, AltGr and dead-key characters included) is given to that press, and to its
// release. Key names are the layout's (the key a scancode gives there), in Latin-1.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "platform/input/PlatformInput.h"

namespace vq::input {
namespace {

constexpr std::uint32_t kKeyboardId = 1;
constexpr std::uint32_t kMouseId = 2;
constexpr std::uint32_t kControllerBase = 1000;  // + SDL joystick instance id

int ScaleAxis(Sint16 v) {
  int scaled = static_cast<int>(v) * kControllerAxisRange / 32767;
  return std::clamp(scaled, -kControllerAxisRange, kControllerAxisRange);
}

// The one character of a UTF-8 text when it is a Latin-1 character above 31 (not DEL or
// a C1 control); kCharNone for anything else, more than one character included.
std::int32_t SingleLatin1(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  std::int32_t c;
  if (p[0] < 0x80) {
    c = p[0];
    ++p;
  } else if ((p[0] & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) {
    c = ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    p += 2;
  } else {
    return kCharNone;
  }
  if (*p != 0 || c < 32 || (c >= 0x7F && c < 0xA0) || c > 0xFF) return kCharNone;
  return c;
}

// UTF-8 to Latin-1, upper case; characters beyond Latin-1 become '?'.
std::string UpperLatin1(const char* text) {
  std::string out;
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p;) {
    std::uint32_t c = *p++;
    if (c >= 0x80) {
      int more = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
      c = more == 1 ? (c & 0x1F) : more == 2 ? (c & 0x0F) : (c & 0x07);
      for (; more > 0 && (*p & 0xC0) == 0x80; --more) c = (c << 6) | (*p++ & 0x3F);
      if (more != 0 || c > 0xFF) c = '?';
    }
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) c -= 0x20;
    out += static_cast<char>(c);
  }
  return out;
}

class SdlInput final : public InputBackend {
 public:
  SdlInput() {
    std::fill(std::begin(m_pressChar), std::end(m_pressChar), kCharNone);
    SDL_AddEventWatch(&SdlInput::Watch, this);
  }

  ~SdlInput() override {
    SDL_DelEventWatch(&SdlInput::Watch, this);
    for (auto& c : m_controllers) SDL_GameControllerClose(c.pad);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
  }

  void Enumerate(std::vector<DeviceInfo>& devices) override {
    m_bDevicesChanged = false;
    // Controllers that were pulled out are closed; their ids are not given out again.
    for (auto it = m_controllers.begin(); it != m_controllers.end();) {
      if (SDL_GameControllerGetAttached(it->pad)) {
        ++it;
      } else {
        SDL_GameControllerClose(it->pad);
        it = m_controllers.erase(it);
      }
    }
    devices.clear();
    devices.push_back({DeviceKind::Keyboard, kKeyboardId, "Keyboard", "Keyboard", 0, 0});
    devices.push_back({DeviceKind::Mouse, kMouseId, "Mouse", "Mouse", 3, 8});
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (!SDL_IsGameController(i)) continue;
      SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(i);
      if (!FindPad(instance)) {
        SDL_GameController* pad = SDL_GameControllerOpen(i);
        if (!pad) continue;
        m_controllers.push_back({instance, pad});
      }
      const char* name = SDL_GameControllerNameForIndex(i);
      devices.push_back({DeviceKind::Controller, kControllerBase + static_cast<std::uint32_t>(instance),
                         name ? name : "Controller", name ? name : "Controller", 6, kControllerButtons});
    }
  }

  bool Acquire(std::uint32_t id) override {
    if (id == kMouseId) {
      m_mouseAcquired = true;
      SDL_SetRelativeMouseMode(SDL_TRUE);  // not every video driver supports it; motion still reads
      SDL_GetRelativeMouseState(nullptr, nullptr);
      return true;
    }
    if (id == kKeyboardId) return true;
    return FindPad(static_cast<SDL_JoystickID>(id - kControllerBase)) != nullptr;
  }

  void Unacquire(std::uint32_t id) override {
    if (id == kMouseId && m_mouseAcquired) {
      m_mouseAcquired = false;
      SDL_SetRelativeMouseMode(SDL_FALSE);
    }
  }

  int ReadKeyEvents(std::uint32_t id, KeyEvent* events, int max) override {
    if (id != kKeyboardId) return -1;
    int n = std::min<int>(max, static_cast<int>(m_keys.size()));
    std::copy(m_keys.begin(), m_keys.begin() + n, events);
    m_keys.erase(m_keys.begin(), m_keys.begin() + n);
    return n;
  }

  bool IsKeyDownNow(std::uint8_t scanCode) override {
    int sdl = SdlFromScanCode(scanCode);
    if (!sdl) return false;
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    return sdl < count && keys[sdl];
  }

  // Only the plain key has a character SDL can tell without a key event: what the layout
  // gives with modifiers arrives with the events themselves.
  int TranslateKey(std::uint8_t scanCode, bool shift, bool control, bool alt) override {
    if (shift || control || alt) return -1;
    int sdl = SdlFromScanCode(scanCode);
    if (!sdl) return -1;
    SDL_Keycode key = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sdl));
    if (key < 32 || key == 0x7F || (key >= 0x80 && key < 0xA0) || key > 255) return -1;
    return key;
  }

  std::string GetKeyName(std::uint8_t scanCode) override {
    int sdl = SdlFromScanCode(scanCode);
    if (!sdl) return {};
    const char* layoutName = SDL_GetKeyName(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sdl)));
    std::string name = UpperLatin1(
        layoutName && *layoutName ? layoutName : SDL_GetScancodeName(static_cast<SDL_Scancode>(sdl)));
    if (name == "`") name = "GRAVE";
    return name;
  }

  bool ReadMouse(std::uint32_t id, MouseState& state) override {
    if (id != kMouseId || !m_mouseAcquired) return false;
    int dx = 0, dy = 0;
    Uint32 buttons = SDL_GetRelativeMouseState(&dx, &dy);
    state = MouseState{};
    // SDL numbers left, middle, right, x1, x2; the engine's order is left, right, middle, 4, 5.
    static const int kSdlButton[5] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1,
                                      SDL_BUTTON_X2};
    for (int i = 0; i < 5; ++i) state.buttons[i] = (buttons & SDL_BUTTON(kSdlButton[i])) ? 0x80 : 0;
    state.dx = dx;
    state.dy = dy;
    state.wheel = m_wheel;
    m_wheel = 0;
    return true;
  }

  bool ReadController(std::uint32_t id, ControllerState& state) override {
    SDL_GameController* pad = FindPad(static_cast<SDL_JoystickID>(id - kControllerBase));
    if (!pad || !SDL_GameControllerGetAttached(pad)) return false;
    state.leftX = ScaleAxis(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX));
    state.leftY = ScaleAxis(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
    state.rightX = ScaleAxis(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX));
    state.rightY = ScaleAxis(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY));
    static const SDL_GameControllerButton kButtons[kControllerButtons] = {
        SDL_CONTROLLER_BUTTON_Y,         SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_A,
        SDL_CONTROLLER_BUTTON_X,         SDL_CONTROLLER_BUTTON_INVALID,    SDL_CONTROLLER_BUTTON_INVALID,
        SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_BACK,
        SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_START,
        SDL_CONTROLLER_BUTTON_DPAD_UP,   SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
        SDL_CONTROLLER_BUTTON_DPAD_LEFT};
    for (int i = 0; i < kControllerButtons; ++i)
      state.buttons[i] = kButtons[i] == SDL_CONTROLLER_BUTTON_INVALID ? 0 : SDL_GameControllerGetButton(pad, kButtons[i]);
    // The triggers are the second shoulder buttons.
    state.buttons[4] = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > 8000;
    state.buttons[5] = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > 8000;
    return true;
  }

  bool DevicesChanged() const override { return m_bDevicesChanged; }

  bool IsHeadless() const override { return false; }

 private:
  struct Pad {
    SDL_JoystickID instance;
    SDL_GameController* pad;
  };

  SDL_GameController* FindPad(SDL_JoystickID instance) {
    for (auto& c : m_controllers)
      if (c.instance == instance) return c.pad;
    return nullptr;
  }

  static int Watch(void* user, SDL_Event* e) {
    auto* self = static_cast<SdlInput*>(user);
    switch (e->type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        // The text of a repeated press is the host's repeat; the engine repeats by itself.
        self->m_bTextForLastKey = false;
        if (e->key.repeat) break;
        const std::uint8_t scan = ScanCodeFromSdl(e->key.keysym.scancode);
        if (!scan || self->m_keys.size() >= 4 * kMaxKeyEvents) break;
        const bool down = e->type == SDL_KEYDOWN;
        // A press has no character until its text event (none comes while SDL's text input
        // is off: then the backend cannot say); a release has its press's.
        if (down) self->m_pressChar[scan] = SDL_IsTextInputActive() ? kCharNone : kCharUnknown;
        self->m_keys.push_back({scan, down, self->m_pressChar[scan]});
        self->m_bTextForLastKey = down;
        break;
      }
      case SDL_TEXTINPUT:
        if (self->m_bTextForLastKey && !self->m_keys.empty()) {
          KeyEvent& press = self->m_keys.back();
          press.character = self->m_pressChar[press.scanCode] = SingleLatin1(e->text.text);
        }
        self->m_bTextForLastKey = false;
        break;
      case SDL_MOUSEWHEEL:
        self->m_wheel += e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e->wheel.y : e->wheel.y;
        break;
      case SDL_CONTROLLERDEVICEADDED:
      case SDL_CONTROLLERDEVICEREMOVED:
        self->m_bDevicesChanged = true;
        break;
      default:
        break;
    }
    return 0;
  }

  std::vector<KeyEvent> m_keys;
  std::int32_t m_pressChar[256] = {};  // per scan code: the character of its last press
  bool m_bTextForLastKey = false;      // the last key event is a press awaiting its text
  std::vector<Pad> m_controllers;
  int m_wheel = 0;
  bool m_mouseAcquired = false;
  bool m_bDevicesChanged = false;
};

}  // namespace

std::unique_ptr<InputBackend> CreateSdlInput() {
  if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0) {
    std::fprintf(stderr, "SDL input unavailable: %s\n", SDL_GetError());
    return nullptr;
  }
  return std::make_unique<SdlInput>();
}

std::unique_ptr<InputBackend> CreateInputBackend() {
  if (auto sdl = CreateSdlInput()) return sdl;
  return std::make_unique<HeadlessInput>();
}

}  // namespace vq::input
