// ZWQ3MovementFall (movement id 7): the player off the ground. It wants to be current as soon
// as he loses the ground (not on a ladder or a drain pipe), keeps a little air control, tracks
// the highest point of the fall and, on touching the ground, chooses the landing by the height
// fallen from that point:
//
//   height < 150          no landing animation
//   150 <= height <= 400  the soft landing
//   height > 400          the hard landing and (height - 400) x the damage per unit; when that
//                         would leave him no health, the hard landing, then "/Die/Die", and the
//                         damage (which kills) a little over 4 frames into it
//
// The damage per unit is the difficulty's falling-damage factor x his maximum health / 230,
// taken when the state is entered. While he falls the stance word carries the falling bit
// (0x400), which his damage handling reads. A landing that plays holds the state until it has
// played out (only a dead player may leave it earlier).
//
// Times are the state's own clock in engine ticks (1/1024 s). Saved (every stream): the base's
// fields, "m_eLanding", then the running members of the fall.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementBaseMove.h"

namespace vq {

class ZWQ3MovementFall : public ZWQ3MovementBaseMove {
 public:
  static constexpr int kMovementId = 7;
  enum Landing : std::int32_t { kLandHard = 0, kLandSoft = 1, kLandNone = 2, kLandDying = 3 };
  static constexpr std::int32_t kStanceFalling = 0x400;
  // The state flag of a dead player: a playing landing lets him go.
  static constexpr std::uint32_t kStateDown = 0x40000;
  // Heights of the landing choice (units).
  static constexpr float kSoftLandingHeight = 150.0f;
  static constexpr float kHarmlessHeight = 400.0f;
  // A fall higher than this places a footstep on landing.
  static constexpr float kFootstepHeight = 1.0f;
  // Damage per unit of height = factor x maximum health x this (1/230).
  static constexpr float kDamageScale = 0.004347826f;
  // Air control: the step per tick while falling, and once a landing was chosen.
  static constexpr float kAirStep = 4.0f;
  static constexpr float kLandedAirStep = 1.5f;
  // The velocity keeps this share per tick of 1/60 s.
  static constexpr float kAirDamping = 0.8f;
  // The lethal damage is dealt after this many frames (at 25 a second) of the dying animation.
  static constexpr float kDeathFrames = 4.0f;

  static constexpr const char* kFallAnimation = "/Hero_Generic/Fall";
  static constexpr const char* kHardLandingAnimation = "/Hero_Generic/JumpLand";
  static constexpr const char* kSoftLandingAnimation = "/Hero_Generic/JumpLandSoft";
  static constexpr const char* kDyingAnimation = "/Die/Die";

  explicit ZWQ3MovementFall(ZVelmor3* player);

  // The three animations by name (the dying one is looked up when it is needed).
  void ResolveAnimationIds() override;
  // True from entering until the landing has played out (a fall in progress keeps raising its
  // highest point); else true (with the falling bit, weapons stopped and the aim ended) exactly
  // while he is off the ground and not on a ladder or a pipe.
  bool IsActive(const ZMat3& rotation, const ZVec3& position, const ZVec3& desired) override;
  // A playing landing refuses, unless he is dead.
  bool Reset(bool force) override;
  void Enter() override;
  // While falling: turn and a step along his facing or side.
  void GetMovementInput(const ZMat3& rotation, const ZVec3& position, ZVec3& step, ZVec3& turn) override;
  std::uint32_t Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition,
                     ZVec3& velocity) override;
  // Detects the landing (damage, landing choice, footstep) and names the fall or landing
  // animation with its phase.
  float SelectAnimation(const Animation::Header*& animation, const ZMat3& rotation, const ZVec3& position,
                        const ZMat3& newRotation, const ZVec3& newPosition, std::uint32_t& flags) override;
  void Serialize(ISerializerStream* stream) override;

  bool IsFallActive() const { return m_bActive; }
  bool IsFalling() const { return m_bFalling; }
  bool HasLanded() const { return m_bLanded; }
  Landing GetLanding() const { return Landing(m_eLanding); }
  float GetHighestPoint() const { return m_fHighestPoint; }
  float GetDamagePerUnit() const { return m_fDamagePerUnit; }
  float GetPendingDamage() const { return m_fPendingDamage; }

 private:
  // Now on the state's clock (engine ticks).
  EngineTicks Now() const;
  // Seconds on the state's clock since `since`.
  float SecondsSince(EngineTicks since) const;
  // Falling ends on the ground: the landing chosen, the damage dealt or kept for the dying.
  void Land(float height);

  const Animation::Header* m_pFall = nullptr;
  const Animation::Header* m_pHardLanding = nullptr;
  const Animation::Header* m_pSoftLanding = nullptr;
  float m_fDamagePerUnit = 0.0f;
  bool m_bActive = false;   // entered, until the landing has played out
  bool m_bFalling = false;  // in the air
  bool m_bLanded = false;
  float m_fHighestPoint = 0.0f;  // the position's height, highest since the fall began
  EngineTicks m_tFallStart = 0;
  EngineTicks m_tLanding = 0;
  std::int32_t m_eLanding = kLandNone;
  ZVec3 m_vStartVelocity{0.0f, 0.0f, 0.0f};  // horizontal, when the fall began
  float m_fPendingDamage = 0.0f;
  bool m_bLethalPending = false;
};

}  // namespace vq
