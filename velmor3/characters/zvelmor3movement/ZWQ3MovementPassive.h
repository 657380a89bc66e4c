// The passive movement states: they hold the player still or let something else move him.
//
// - ZWQ3MovementDead (id 19): while he is down. His body follows the ragdoll: the pelvis,
//   raised by half his standing view height, is where the step takes him, and the shown
//   position is the mean of the last three such positions.
// - ZWQ3MovementCutsequence (id 21): while a cut sequence holds him (and he is not talking);
//   the engine's own step moves him.
// - ZWQ3MovementDialog (id 22): while he talks; he does not move.
// - ZWQ3MovementOnTable (id 24): a mission's opening in which he lies on a table, out of the
//   guards' sight, until the mission controller wakes him (WakeUp). It exists only in the scenes
//   whose name holds "M13"; anywhere else it never wants to be current, and asks only once.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/geomsextend/player/ZMovementBase.h"
#include "engine/geomsextend/player/ZMovementStand.h"

namespace vq {

class ZGEOM;
class ZVelmor3;

class ZWQ3MovementDead : public ZMovementBase {
 public:
  static constexpr int kMovementId = 19;
  static constexpr float kBoidWeight = 2.0f;
  // Half the standing view height: the pelvis is raised by this.
  static constexpr float kHalfViewHeight = 80.0f;

  explicit ZWQ3MovementDead(ZVelmor3* player);

  // He is down.
  bool IsActive(const ZMat3& rotation, const ZVec3& position, const ZVec3& desired) override;
  void Enter() override;
  std::uint32_t Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition,
                     ZVec3& velocity) override;

  int GetSmoothedCount() const { return m_nCount; }

 protected:
  // The ragdoll's pelvis in the world; false while no ragdoll is active.
  virtual bool GetRagdollPelvis(ZMat3& rotation, ZVec3& position);

 private:
  ZVelmor3* m_pVelmor;
  ZVec3 m_avPrevious[2] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
  int m_nCount = 0;  // 0 to 2 previous positions
};

class ZWQ3MovementCutsequence : public ZMovementBase {
 public:
  static constexpr int kMovementId = 21;

  explicit ZWQ3MovementCutsequence(ZVelmor3* player);
  // Not talking, and a cut sequence holds him.
  bool IsActive(const ZMat3& rotation, const ZVec3& position, const ZVec3& desired) override;

 private:
  ZVelmor3* m_pVelmor;
};

class ZWQ3MovementDialog : public ZMovementStand {
 public:
  static constexpr int kMovementId = 22;

  explicit ZWQ3MovementDialog(ZVelmor3* player);
  // He is talking.
  bool IsActive(const ZMat3& rotation, const ZVec3& position, const ZVec3& desired) override;
  // No movement: the transform stays, the velocity is zero.
  std::uint32_t Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition,
                     ZVec3& velocity) override;

 private:
  ZVelmor3* m_pVelmor;
};

class ZWQ3MovementOnTable : public ZMovementBase {
 public:
  static constexpr int kMovementId = 24;
  static constexpr std::int32_t kUndecided = -1;
  static constexpr std::int32_t kNotThisMission = 0;
  static constexpr std::int32_t kThisMission = 12;
  static constexpr const char* kSceneMark = "M13";
  static constexpr const char* kTableName = "M13Table";
  static constexpr const char* kPriestName = "M13Priest";
  static constexpr const char* kWakeUpAnimation = "/_Special/Wake_Up";
  static constexpr const char* kDoNothingAnimation = "/Movement/Ambient/Do_Nothing";
  // He lies this far above the table's origin.
  static constexpr float kTableRaise = 100.0f;
  // Where the priest must stand (in the player's frame) and how squarely he must face him for
  // the hostage scene to follow the waking.
  static constexpr float kPriestMinX = -150.0f, kPriestMaxX = -60.0f;
  static constexpr float kPriestMinZ = 70.0f, kPriestMaxZ = 120.0f;
  static constexpr float kPriestFacing = 0.8f;
  // He is seen again this far into the waking.
  static constexpr float kVisiblePhase = 0.4f;

  explicit ZWQ3MovementOnTable(ZVelmor3* player);

  // False once done. The first ask decides the mission state from the scene's name; true while
  // it is this mission and the table exists.
  bool IsActive(const ZMat3& rotation, const ZVec3& position, const ZVec3& desired) override;
  // The wake-up animation in mission 12, else none.
  void ResolveAnimationIds() override;
  // Before waking: on the table; while waking: along the wake-up's root motion.
  std::uint32_t Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition,
                     ZVec3& velocity) override;
  float SelectAnimation(const Animation::Header*& animation, const ZMat3& rotation, const ZVec3& position,
                        const ZMat3& newRotation, const ZVec3& newPosition, std::uint32_t& flags) override;
  // The mission controller wakes him; the hostage scene follows when the priest stands ready.
  void WakeUp();

  std::int32_t GetMissionState() const { return m_nMissionState; }
  bool IsDone() const { return m_bDone; }
  bool IsWaking() const { return m_bWaking; }
  bool IsVisibleAgain() const { return m_bVisibleAgain; }
  bool HostageFollows() const { return m_bHostageFollows; }

 protected:
  // The current scene's name ("" when none is loaded).
  virtual const char* CurrentSceneName() const;

 private:
  ZGEOM* Table() const;
  // Back into the guards' sight, once.
  void BecomeVisible();

  ZVelmor3* m_pVelmor;
  ZGEOMREF m_rTable = 0;
  std::int32_t m_nMissionState = kUndecided;
  bool m_bDone = false;
  bool m_bWaking = false;
  bool m_bVisibleAgain = false;
  bool m_bHostageFollows = false;
  const Animation::Header* m_pWakeUp = nullptr;
};

}  // namespace vq
