// ZWQ3InputControl: the first mixin of the player character. Once a frame it samples the
// player's named input actions (the "WQControl" group of the default key bindings) into a
// compact set of flags that the player, his controls and his actions read during that frame.
//
// Rules:
// - Every flag is this frame's sample; nothing but the saved pair (active, cut-sequence time)
//   and the throw hold's start survives from one frame to the next.
// - Secondary fire comes from "FireWeapon2", and from "FireWeapon2b" only while the former is
//   off.
// - A throw ("ThrowItem") is reported from the frame after its hold began, never on its first
//   frame, so that the fast tap of the same key (a drop) can claim that frame.
// - In game-controller mode there is no run key nor speed wheel (the stick gives the speed),
//   and for half a second after the player's interaction was last blocked (a cut sequence, a
//   dialog) drop requests are ignored, so the button that skipped the scene drops nothing.
//
// Saved (save-game channel only): "m_bActive", "m_fCutSeqTime".
#pragma once

#include <cstdint>

namespace vq {

class ISerializerStream;

class ZWQ3InputControl {
 public:
  // Bits of m_nLeanFlags.
  static constexpr std::uint8_t kLeanLeft = 0x01;
  static constexpr std::uint8_t kLeanRight = 0x02;
  static constexpr std::uint8_t kLeanLeftShoot = 0x04;
  static constexpr std::uint8_t kLeanRightShoot = 0x08;
  static constexpr std::uint8_t kMovementIncrease = 0x20;
  static constexpr std::uint8_t kMovementDecrease = 0x40;
  static constexpr std::uint8_t kCrouchSneak = 0x80;
  // Bit of m_nRunFlags.
  static constexpr std::uint8_t kRun = 0x01;
  // Bits of m_nFireFlags.
  static constexpr std::uint8_t kFire = 0x01;
  static constexpr std::uint8_t kFireSecondary = 0x02;
  static constexpr std::uint8_t kReload = 0x04;
  // Seconds after the last blocked moment during which controller drops are ignored.
  static constexpr float kDropGraceSeconds = 0.5f;

  // Clears every flag; in game-controller mode hands the controller line of the player's
  // bindings ("WQControl={UseGameController=true;};") to the action manager.
  ZWQ3InputControl();
  virtual ~ZWQ3InputControl() = default;
  ZWQ3InputControl(const ZWQ3InputControl&) = delete;
  ZWQ3InputControl& operator=(const ZWQ3InputControl&) = delete;

  // The save-game fields; nothing in other channels. Inside the player both are the whole
  // player's; call them qualified for this mixin's own fields.
  virtual void Load(ISerializerStream* stream);
  virtual void Save(ISerializerStream* stream);

  // This frame's sample. `nowTicks` is the game time (1/1024 s); `interactionBlocked` says
  // whether the game's player cannot interact now (asked only in game-controller mode).
  void ReadInput(std::int32_t nowTicks, bool interactionBlocked);
  bool IsUseRequested() const { return m_bActive && m_bUseAction; }

  // Whether the engine's game-controller option is on.
  static bool IsGameControllerMode();

  std::uint8_t m_nLeanFlags = 0;
  std::uint8_t m_nRunFlags = 0;
  std::uint8_t m_nFireFlags = 0;
  bool m_bToggleCamera = false;
  bool m_bCameraZoomIn = false;
  bool m_bCameraZoomOut = false;
  bool m_bCameraZoom = false;
  bool m_bDropBody = false;
  bool m_bCancelExit = false;
  bool m_bDropItem = false;
  bool m_bThrowItem = false;
  bool m_bPickupItem = false;
  bool m_bUseAction = false;
  bool m_bActive = true;        // the control reads input for the player; saved
  float m_fCutSeqTime = 0.0f;   // game seconds when interaction was last blocked, 0 none; saved
  float m_fThrowHoldStart = 0.0f;  // game seconds when the current throw hold began, 0 none
};

}  // namespace vq
