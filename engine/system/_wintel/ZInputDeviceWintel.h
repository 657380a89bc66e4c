// Input devices read from the host through platform/input: the keyboard by buffered scan
// code events (with text-entry hooks, key repeat and dead keys), the mouse by relative
// motion, wheel and buttons, game controllers by immediate state with a radial dead zone.
#pragma once

#include <cstdint>
#include <string>

#include "engine/system/input/ZInputDevice.h"
#include "platform/input/PlatformInput.h"

namespace vq {

// Text-entry modifier bits delivered with a character.
enum ZTextModifier : int {
  kModPress = 0x200,
  kModLeftShift = 0x1,
  kModRightShift = 0x2,
  kModLeftControl = 0x8,
  kModRightControl = 0x10,
  kModLeftAlt = 0x40,
  kModRightAlt = 0x80,
};

// The host part shared by the three device kinds.
struct ZHostDeviceLink {
  input::InputBackend* backend = nullptr;
  input::DeviceInfo info;
  bool acquired = false;

  bool Acquire();
  bool AcquireRetry(int retries);
  void Unacquire();
};

class ZKeyboardWintel final : public ZKeyboardDevice {
 public:
  static constexpr std::int32_t kRepeatDelay = 204;   // ticks before the first repeat
  static constexpr std::int32_t kRepeatPeriod = 30;   // ticks between repeats
  static constexpr int kRightShift = 54;

  ZKeyboardWintel(input::InputBackend* backend, const input::DeviceInfo& info);
  bool Create() override;
  void Release() override;
  bool PollDevice(std::int32_t now) override;
  bool Acquire() override { return m_link.Acquire(); }
  bool AcquireRetry(int retries) override { return m_link.AcquireRetry(retries); }
  void Unacquire() override { m_link.Unacquire(); }
  bool IsAttached() const override { return m_bCreated; }
  std::string GetKeyName(int control) const override;
  bool IsAcquired() const { return m_link.acquired; }

 private:
  // The character code for a key event, or -1 when it gives none; handles dead keys.
  // `hostChar` is what the host's layout produced (input::KeyEvent::character).
  int Translate(int scanCode, bool down, int modifiers, std::int32_t hostChar);
  int CurrentModifiers(bool press) const;

  ZHostDeviceLink m_link;
  bool m_bCreated = false;
  int m_iRepeatChar = 0;
  int m_iRepeatModifiers = 0;
  std::int32_t m_lRepeatTime = 0;  // 0 = no repeat pending
  bool m_bGravePending = false;
  bool m_bAcutePending = false;
  bool m_bDiaeresisPending = false;
};

class ZMouseWintel final : public ZMouseDevice {
 public:
  ZMouseWintel(input::InputBackend* backend, const input::DeviceInfo& info);
  bool Create() override;
  void Release() override;
  bool PollDevice(std::int32_t now) override;
  bool Acquire() override { return m_link.Acquire(); }
  bool AcquireRetry(int retries) override { return m_link.AcquireRetry(retries); }
  void Unacquire() override { m_link.Unacquire(); }
  bool IsAttached() const override { return m_bCreated; }
  bool IsAcquired() const { return m_link.acquired; }

 private:
  ZHostDeviceLink m_link;
  bool m_bCreated = false;
};

class ZGameControlWintel final : public ZGameControlDevice {
 public:
  static constexpr float kDeadZone = 0.3f;

  ZGameControlWintel(input::InputBackend* backend, const input::DeviceInfo& info);
  bool Create() override;
  void Release() override;
  bool PollDevice(std::int32_t now) override;
  bool Acquire() override { return m_link.Acquire(); }
  bool AcquireRetry(int retries) override { return m_link.AcquireRetry(retries); }
  void Unacquire() override { m_link.Unacquire(); }
  bool IsAttached() const override { return m_bCreated; }
  bool IsAcquired() const { return m_link.acquired; }
  int GetStickCount() const { return m_iStickCount; }
  int GetButtonCount() const { return m_iButtonCount; }

  // The host's id of the controller in this slot.
  std::uint32_t GetHostId() const { return m_link.info.id; }
  // The controller was pulled out: released, every button up, every axis at rest. The
  // slot stays in the table, so bindings that name it keep their device index.
  void Detach();
  // A controller plugged in later takes over this slot; false when it cannot be created.
  bool Attach(const input::DeviceInfo& info);

 private:
  ZHostDeviceLink m_link;
  bool m_bCreated = false;
  float m_fDeadZone = kDeadZone;
  int m_iStickCount = 0;
  int m_iButtonCount = 0;
};

}  // namespace vq
