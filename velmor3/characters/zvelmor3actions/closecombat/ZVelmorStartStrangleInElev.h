// ZVelmorStartStrangleInElev (id 0x10000032): the player strangles a character in an elevator
// car. He stands 90 units from the car's centre along one of its four axes, the free side
// nearest him (a side whose wall comes within 135 units of the centre, 30 above the floor, is
// out; with every side walled in he stands at the centre), and plays his animation to its last
// frame with the controls locked and the console camera forced. At the end the character dies
// in the car.
//
// A case in his left hand, or an item held the way a case is (hold class 1), is put down for it:
// stored, and set on the car's floor (resting on it, no longer moved by physics, riding with
// the car) while he stands in one; it comes back into his left hand at the end.
//
// Refused at the start, with a log line: no animation, a victim that is gone or no character of
// the game, no car.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"

namespace vq {

class ZItem;

class ZVelmorStartStrangleInElev : public ZVelmorAction {
 public:
  static constexpr std::int32_t kActionId = 0x10000032;
  static constexpr const char* kAnimation = "/Die/Die_Elevator";
  // The probes: from this height over the car's floor, this far along each axis.
  static constexpr float kProbeHeight = 30.0f;
  static constexpr float kProbeReach = 135.0f;
  // A free side's stand point lies this far from the centre; a walled one counts as this far.
  static constexpr float kStandOff = 90.0f;
  static constexpr float kWalledOff = 2000.0f;
  // Records whose flags hold this bit are the car's walls for the probes.
  static constexpr std::uint32_t kWallKind = 32;
  static constexpr float kAlignFrames = 5.0f;

  explicit ZVelmorStartStrangleInElev(ZVelmor3* player) : ZVelmorAction(kActionId, player) {}

  bool Begin() override;
  // The one callback (the animation's last frame) ends it.
  bool OnAnimationEvent() override { return false; }
  void OnEnd() override;
  const char* GetName() const override { return "ZVelmorStartStrangleInElev"; }

  // Where the player at `feet` stands in `car` (world), facing away from the car's centre.
  static void StandPoint(ZGEOM& car, const ZVec3& feet, ZMat3& rotation, ZVec3& position);

  const Animation::Header* m_pAnimation = nullptr;
  ZGEOMREF m_rVictim = 0;
  ZGEOMREF m_rCar = 0;
  ZGEOMREF m_rLeftItem = 0;  // the left-hand item put down for it; 0 none

 private:
  void PutDownLeftItem();
  bool m_bBegun = false;
};

// The strangle the player's last start asked for (animation, victim, car); null when the pool
// is full.
ZLnkAction* MakeStartStrangleInElevAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorStartStrangleInElev) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
