// ZVelmorActionPickLock (id 0x10000005): the player picks a door's lock. He walks to a spot in
// front of the keyhole on his side of the door (the guided movement plays the approach), then
// loops the picking animation; every odd second of the loop he asks the door whether the lock
// has given ("MSG_PICKLOCKREQUEST"), and once it has he plays the stop animation and the level
// hears of it. A door that is no longer closed and locked ends the picking through the stop
// animation; moving ends it at once and the door forgets the progress
// ("MSG_PICKLOCKPROGESSRESET"). With a suitcase or toolbox in the left hand the approach and
// stop have their own animations and the case is put out of the hand while he picks.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZMat.h"
#include "velmor3/characters/zvelmor3actions/ZVelmorAction.h"

namespace vq {

class ZGEOM;

class ZVelmorActionPickLock : public ZVelmorAction {
 public:
  static constexpr std::int32_t kActionId = 0x10000005;
  static constexpr const char* kLoopAnimation = "/Hero_Generic/PickLockLoop";
  static constexpr const char* kStopAnimation = "/Hero_Generic/PickLockStop";
  static constexpr const char* kStopAnimationSuitcase = "/Hero_Generic/PickLockStop_Suitcase";
  static constexpr const char* kStartAnimation = "/Hero_Generic/PickLockStart";
  static constexpr const char* kStartAnimationSuitcase = "/Hero_Generic/PickLockStart_Suitcase";
  // He stands this far out from the keyhole, on his side of the door.
  static constexpr float kStandDistance = 76.0f;
  // The floor is looked for this far below the stand point.
  static constexpr float kFloorProbe = 250.0f;
  // A single door's keyhole behind its plane is drawn this far towards the door's centre.
  static constexpr float kSingleDoorPull = 5.0f;
  // Left-hand items that have their own approach and stop: the toolboxes.
  static constexpr std::int32_t kToolboxTypes[] = {89, 93};
  // The state bits of any motion: moving ends the picking.
  static constexpr std::uint32_t kMotionBits = 0x1E07F;

  enum State : std::int32_t { kWalking = 0, kPicking = 1, kFinishing = 2 };

  explicit ZVelmorActionPickLock(ZVelmor3* player) : ZVelmorAction(kActionId, player) {}

  // The door must exist (false otherwise, with a log line): the stand transform, the approach.
  bool Begin() override;
  bool Update() override;
  void OnEnd() override;
  const char* GetName() const override { return "ZVelmorActionPickLock"; }

  // Where he stands to pick the door's lock: `position` on the floor in front of the keyhole on
  // his side, `rotation` facing the keyhole. False when the door is gone.
  bool FindStandTransform(ZMat3& rotation, ZVec3& position) const;
  // The current animation's phase since the phase start.
  float Phase() const;
  // Whether he carries a suitcase or holds a toolbox in the left hand.
  static bool HasCaseInLeftHand(ZVelmor3& player);

  const Animation::Header* m_pCurrent = nullptr;
  const Animation::Header* m_pLoop = nullptr;
  const Animation::Header* m_pEnd = nullptr;
  const Animation::Header* m_pStart = nullptr;
  ZGEOMREF m_rDoor = 0;
  ZGEOMREF m_rParked = 0;  // the left-hand item put away while he picks; 0 none
  std::int32_t m_nState = kWalking;
  std::uint8_t m_bArrived = 0;
  EngineTicks m_tPhaseStart = 0;
  std::int32_t m_nLastAskedSecond = -1;  // the odd second of the loop the door was last asked in

 private:
  ZGEOM* Door() const;
  // Plays `anim` as the current animation from now.
  void Switch(const Animation::Header* anim, State state);
  // A parked item back into the left hand.
  void Unpark();
};

// The picking of the door the player's BeginPickLockAction names (his m_pLockPickDoor), with
// his animations; null when the pool is full.
ZLnkAction* MakePickLockAction(ZVelmor3& player, std::int32_t id);

static_assert(sizeof(ZVelmorActionPickLock) <= ZLnkAction::kMaxActionBytes, "an action pool slot holds it");

}  // namespace vq
