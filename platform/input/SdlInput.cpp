// SDL2 backend of the input devices. Key and wheel events are collected by an event watch
// while the window pumps its queue; mouse motion, mouse buttons and controllers are read as
// immediate state. Controllers are opened through SDL's game-controller mapping; a
// controller plugged in or pulled out while running is reported through DevicesChanged.
#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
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

char ShiftedUs(char c) {
  static const char kFrom[] = "1234567890-=[];'\\,./`";
  static const char kTo[] = "!@#$%^&*()_+{}:\"|<>?~";
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  const char* p = std::strchr(kFrom, c);
  return p ? kTo[p - kFrom] : c;
}

class SdlInput final : public InputBackend {
 public:
  SdlInput() { SDL_AddEventWatch(&SdlInput::Watch, this); }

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

  int TranslateKey(std::uint8_t scanCode, bool shift, bool control, bool alt) override {
    if (control || alt) return -1;
    int sdl = SdlFromScanCode(scanCode);
    if (!sdl) return -1;
    SDL_Keycode key = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sdl));
    if (key < 32 || key > 255) return -1;
    char c = static_cast<char>(key);
    if (shift) c = ShiftedUs(c);
    return static_cast<unsigned char>(c);
  }

  std::string GetKeyName(std::uint8_t scanCode) override {
    int sdl = SdlFromScanCode(scanCode);
    if (!sdl) return {};
    std::string name = SDL_GetScancodeName(static_cast<SDL_Scancode>(sdl));
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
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
      case SDL_KEYUP:
        if (!e->key.repeat) {
          std::uint8_t scan = ScanCodeFromSdl(e->key.keysym.scancode);
          if (scan && self->m_keys.size() < 4 * kMaxKeyEvents)
            self->m_keys.push_back({scan, e->type == SDL_KEYDOWN});
        }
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
