// ZVelmorActionCloseCombatHit: the player's blow with the close-combat weapon in his right hand.
// While the fire input is held he draws the weapon back (the tighten pose, or the weapon's
// tighten loop); when it is released the weapon's hit segment sweeps through the characters in
// front of him and the nearest one it meets is struck; standing behind an unaware, idle victim
// he aims at, the blow becomes a kill the player and the victim play together (the kill
// line-up movement).
//
// States: 0 charging -> 1 charged (the aimed victim in reach while the input is held) -> on
// release: 5 lined-up kill (ends when the line-up stops or its space is blocked), or 3 striking
// -> 6 hit landed (the damage went out at the hit frame) -> ends at the strike animation's last
// frame; or 4 missed (ends at the miss animation's last frame, or at once for a weapon that
// plays no miss). A level that refuses the blow ends the action at once.
//
// The hit segment is given in the player's space (he faces -z) with a sweep radius; the hit
// frame of the strike animation follows from the fraction of the segment at which the blow met
// the target. Targets are held by reference: a target that is gone when the blow lands is
// logged and the blow delivers nothing.
//
// Eleven weapon classes derive from this one and differ in their row of the weapon table
// (segment, hit frame, tighten loop, lined-up kill) and a few answers.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZVec.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"

namespace vq {

class ZActor;
class ZGEOM;

// A weapon's row: the hit segment (player space) and radius, the hit frame f x scale + offset,
// the tighten loop (third, first person; null none), and the lined-up kill: the player's and
// the victim's animations, the target offset along the victim's z, the kill type and second
// parameter handed to the line-up, and the approach direction.
struct ChargeHitWeaponRow {
  std::int32_t id;
  const char* className;
  ZVec3 segmentStart;
  ZVec3 segmentEnd;
  float radius;
  float hitFrameScale;
  float hitFrameOffset;
  const char* loop[2];
  const char* killAnim;
  const char* victimAnim;
  float killOffset;
  std::int32_t killType;
  std::int32_t killSecond;
  ZVec3 approach;
};

class ZVelmorActionCloseCombatHit : public ZVelmorAction {
 public:
  enum State : std::int32_t {
    kCharging = 0,
    kCharged = 1,
    kStriking = 3,
    kMissed = 4,
    kLinedUpKill = 5,
    kHitLanded = 6,
  };
  // The strike bit of the player's state flags while the blow is struck.
  static constexpr std::uint32_t kStateStrike = 0x20000;
  // The player's state bits of riding a moving geom: no kill, no reach meanwhile.
  static constexpr std::uint32_t kStateRiding = 0x70000000;
  // A kill needs this long (ticks) since the weapons control's last attack.
  static constexpr EngineTicks kAttackPause = 1024;
  static constexpr float kCrowdRadius = 200.0f;
  static constexpr float kCrowdProbeAhead = 130.0f;

  ZVelmorActionCloseCombatHit(const ChargeHitWeaponRow& row, ZVelmor3* player = nullptr);

  const char* GetName() const override { return m_Row.className; }

  // --- Animations (pairs third person, first person; one for both views)
  void SetTightenAnimations(const Animation::Header* third, const Animation::Header* first);
  void SetTightenAnimation(const Animation::Header* both) { SetTightenAnimations(both, both); }
  void SetStrikeAnimations(const Animation::Header* third, const Animation::Header* first);
  void SetStrikeAnimation(const Animation::Header* both) { SetStrikeAnimations(both, both); }
  void SetMissAnimations(const Animation::Header* third, const Animation::Header* first);
  void SetMissAnimation(const Animation::Header* both) { SetMissAnimations(both, both); }
  // The entry of the pair for the player's view.
  const Animation::Header* GetTightenAnimation() const;
  const Animation::Header* GetStrikeAnimation() const;
  const Animation::Header* GetMissAnimation() const;

  // --- The weapon's answers
  virtual std::int32_t GetDamageKind() const { return 8; }
  virtual float GetDamageAmount() const { return 10.0f; }
  // The hit segment in the player's space and the sweep radius.
  virtual void GetHitSegment(ZVec3& start, ZVec3& end, float& radius) const;
  virtual bool PlaysMiss() const { return true; }
  virtual bool AcceptsSittingTarget() const { return false; }
  // Sets up and starts the kill line-up on `victim`; false when it does not start.
  virtual bool StartLinedUpKill(ZActor* victim);
  // Crouched: both points 65 lower; else with the player's stance bit 2, both 40 along z.
  void AdjustSegmentForPosture(ZVec3& start, ZVec3& end) const;
  // The frame of the strike animation at which the blow lands, from the best fraction.
  virtual float GetHitFrame() const;
  // The weapon's tighten loop for the view; null none.
  virtual const Animation::Header* GetLoopAnimation() const;
  // Whether the character may take the lined-up kill: a character of the game, seated only
  // when the weapon accepts it, facing the player's way within the facing limit, and the
  // weapons control's last attack more than a second ago.
  virtual bool IsValidTarget(ZGEOM* character) const;
  virtual float GetFacingLimit() const { return 0.70710677f; }

  // --- The action
  bool Begin() override;
  bool Update() override;
  bool OnAnimationEvent() override;
  // The strike bit leaves the player's state flags.
  void OnEnd() override;

  // --- State, readable by tests and the HUD
  std::int32_t GetState() const { return m_eState; }
  bool IsTargetInReach() const { return m_bTargetInReach; }
  ZGEOMREF GetTarget() const { return m_rTarget; }
  float GetBestFraction() const { return m_fBestFraction; }
  std::int32_t GetHitZone() const { return m_nHitZone; }
  const ZVec3& GetHitPoint() const { return m_vHitPoint; }
  const ChargeHitWeaponRow& GetRow() const { return m_Row; }
  // Sweeps the segment (world space) through the characters near the player: the nearest
  // character met below the best fraction becomes the target (fraction, zone, point and
  // direction kept); the last one met is returned, null for none.
  ZActor* Sweep(const ZVec3& start, const ZVec3& end, float radius);
  // Sets the best fraction (tests and the sweep's callers).
  void SetBestFraction(float fraction) { m_fBestFraction = fraction; }

 protected:
  // The player's first-person view picks the second entry of a pair.
  int ViewIndex() const;
  void UpdateLoopPose();
  bool UpdateReach(ZGEOM* candidate);
  bool LineClear(ZGEOM& target) const;
  void AlertCrowd(const ZVec3* point) const;
  void ProbeCrowd() const;
  bool Strike();
  bool Miss();
  // The common steps of a lined-up kill: the line-up's target offset along the victim's z,
  // kill type, second parameter and approach direction, then its start with the player's
  // animation and the victim's.
  bool StartLineupWith(ZActor* victim, const Animation::Header* playerAnim, const Animation::Header* victimAnim, float offset,
                       std::int32_t killType, std::int32_t second, const ZVec3& approach);

  const ChargeHitWeaponRow& m_Row;
  ZGEOMREF m_rTarget = 0;
  float m_fBestFraction = 1.0f;
  float m_fLoopPhase = 0.0f;
  float m_fStrikeReadyPhase = 1.0f;
  EngineTicks m_tStart = 0;
  const Animation::Header* m_aTighten[2] = {nullptr, nullptr};
  const Animation::Header* m_aStrike[2] = {nullptr, nullptr};
  const Animation::Header* m_aMiss[2] = {nullptr, nullptr};
  float m_fTightenLength = 0.0f;
  Animation::ActiveAnimation* m_pStrikeChannel = nullptr;
  bool m_bStrikeStarted = false;
  bool m_bTargetInReach = false;
  std::int32_t m_eState = kCharging;
  ZVec3 m_vHitPoint{0.0f, 0.0f, 0.0f};
  ZVec3 m_vHitDirection{0.0f, 0.0f, 0.0f};
  std::int32_t m_nHitZone = 0;
  ZGEOMREF m_rWeapon = 0;
  ZGEOMREF m_rCrowd = 0;
  ZGEOMREF m_rCandidate = 0;  // the aimed character of the last reach test
};

}  // namespace vq
