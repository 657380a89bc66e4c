// Keyboards, mice and game controllers of the host, presented the way the engine's input
// devices read them:
//   - keyboard: buffered key events by scan code (the classic PC set-1 numbering with the
//     0xE0-prefixed keys at code + 128, e.g. right control 157, up 200), each with the
//     character the layout produced when the backend knows it, the asynchronous state of a
//     key, the layout's character for a key and the key's display name;
//   - mouse: relative motion, wheel and eight buttons, read as immediate state;
//   - game controller: two sticks in -999..999 and sixteen buttons in the engine's order
//     (triangle, circle, cross, square, left2, right2, left1, right1, select, leftstick,
//     rightstick, start, up, right, down, left).
// Backends: SDL2 (reads events through an event watch while the window pumps; characters
// and key names come from the host's layout) and a headless one whose devices, events and
// US layout are injected by tests.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vq::input {

enum class DeviceKind : std::uint8_t { Mouse = 0, Keyboard = 1, Controller = 2 };

struct DeviceInfo {
  DeviceKind kind = DeviceKind::Keyboard;
  std::uint32_t id = 0;       // backend's handle of the device
  std::string instanceName;   // this device ("Keyboard", "Xbox Controller #2")
  std::string productName;    // the model
  int axisCount = 0;          // controller: axes the device reports
  int buttonCount = 0;        // controller: buttons the device reports (at most 16 are used)
};

// What a key event produced on the host's keyboard layout (KeyEvent::character).
constexpr std::int32_t kCharNone = -1;     // no character
constexpr std::int32_t kCharUnknown = -2;  // the backend does not say; ask TranslateKey

struct KeyEvent {
  std::uint8_t scanCode = 0;
  bool down = false;
  // The character (Latin-1, above 31) the layout produced for the press, with the modifiers
  // and dead keys of that moment; a release carries its press's character.
  std::int32_t character = kCharUnknown;
};

struct MouseState {
  std::uint8_t buttons[8] = {};  // bit 7 set while the button is down
  std::int32_t dx = 0;           // motion since the previous read
  std::int32_t dy = 0;
  std::int32_t wheel = 0;        // wheel notches since the previous read (positive = away)
};

constexpr int kControllerButtons = 16;
constexpr int kControllerAxisRange = 999;

struct ControllerState {
  std::int32_t leftX = 0, leftY = 0, rightX = 0, rightY = 0;  // -999..999, y positive down
  std::uint8_t buttons[kControllerButtons] = {};               // non-zero while down
};

constexpr int kMaxKeyEvents = 256;

class InputBackend {
 public:
  virtual ~InputBackend() = default;

  // Attached devices in a stable order: keyboards, mice, then controllers.
  virtual void Enumerate(std::vector<DeviceInfo>& devices) = 0;
  // True when a device was attached or removed since the last Enumerate; the caller then
  // enumerates again. A removed device's reads fail from the moment it is gone.
  virtual bool DevicesChanged() const = 0;
  // One acquisition attempt; true when the device may be read.
  virtual bool Acquire(std::uint32_t id) = 0;
  virtual void Unacquire(std::uint32_t id) = 0;

  // Buffered key events since the previous read (at most max); -1 when the read failed.
  virtual int ReadKeyEvents(std::uint32_t id, KeyEvent* events, int max) = 0;
  // The key's state right now, independent of the event buffer.
  virtual bool IsKeyDownNow(std::uint8_t scanCode) = 0;
  // The layout's character (Latin-1, above 31) for the key, or -1 when it gives none. For
  // key events that carry their character this is the fallback, asked for the plain key.
  virtual int TranslateKey(std::uint8_t scanCode, bool shift, bool control, bool alt) = 0;
  // Display name of the key on the layout ("A", "SPACE", "GRAVE"; Latin-1); empty for an
  // unknown key.
  virtual std::string GetKeyName(std::uint8_t scanCode) = 0;

  virtual bool ReadMouse(std::uint32_t id, MouseState& state) = 0;
  virtual bool ReadController(std::uint32_t id, ControllerState& state) = 0;

  virtual bool IsHeadless() const = 0;
};

// Devices and events supplied by the caller. Reads of an unknown device fail.
class HeadlessInput final : public InputBackend {
 public:
  HeadlessInput();

  std::uint32_t AddDevice(DeviceKind kind, const std::string& name, int axisCount = 4, int buttonCount = 16);
  void RemoveDevice(std::uint32_t id);
  void SetReadFails(std::uint32_t id, bool fails);
  void SetAcquireFails(std::uint32_t id, bool fails);

  // `character`: what the host's layout produced, as KeyEvent::character.
  void QueueKey(std::uint32_t id, std::uint8_t scanCode, bool down, std::int32_t character = kCharUnknown);
  void SetKeyDownNow(std::uint8_t scanCode, bool down) { m_asyncKeys[scanCode] = down; }
  void SetLayoutChar(std::uint8_t scanCode, int plain, int shifted);
  void SetKeyName(std::uint8_t scanCode, const std::string& name) { m_keyNames[scanCode] = name; }

  void SetMouseButton(std::uint32_t id, int button, bool down);
  void MoveMouse(std::uint32_t id, int dx, int dy, int wheel);
  void SetController(std::uint32_t id, const ControllerState& state);

  bool IsAcquired(std::uint32_t id) const;

  void Enumerate(std::vector<DeviceInfo>& devices) override;
  bool DevicesChanged() const override { return m_bDevicesChanged; }
  bool Acquire(std::uint32_t id) override;
  void Unacquire(std::uint32_t id) override;
  int ReadKeyEvents(std::uint32_t id, KeyEvent* events, int max) override;
  bool IsKeyDownNow(std::uint8_t scanCode) override { return m_asyncKeys[scanCode]; }
  int TranslateKey(std::uint8_t scanCode, bool shift, bool control, bool alt) override;
  std::string GetKeyName(std::uint8_t scanCode) override;
  bool ReadMouse(std::uint32_t id, MouseState& state) override;
  bool ReadController(std::uint32_t id, ControllerState& state) override;
  bool IsHeadless() const override { return true; }

 private:
  struct Device {
    DeviceInfo info;
    std::vector<KeyEvent> keys;
    MouseState mouse;
    ControllerState controller;
    bool readFails = false;
    bool acquireFails = false;
    bool acquired = false;
  };
  Device* Find(std::uint32_t id);
  const Device* Find(std::uint32_t id) const;

  std::vector<Device> m_devices;
  std::uint32_t m_nextId = 1;
  bool m_bDevicesChanged = false;
  bool m_asyncKeys[256] = {};
  int m_plain[256];
  int m_shifted[256];
  std::map<int, std::string> m_keyNames;
};

// The SDL2 backend; null when SDL's input subsystems cannot start.
std::unique_ptr<InputBackend> CreateSdlInput();
// SDL when available, else an empty headless backend.
std::unique_ptr<InputBackend> CreateInputBackend();

// Scan-code numbering of the host keyboard: the code for an SDL scancode value, 0 for none.
std::uint8_t ScanCodeFromSdl(int sdlScancode);
// The SDL scancode value for a scan code, 0 for none.
int SdlFromScanCode(std::uint8_t scanCode);

}  // namespace vq::input
