// ZMovementBaseMove (movement id 3): walking, running, sneaking, side-stepping and dragging a
// body. The input flags pick one of 32 animation entries; its speed sets the step, and the
// walk phase advances by the distance actually covered (after collisions), so walking into a
// wall stops the cycle. Three speed tables (walk, sneak, drag) hold the entries by direction:
// index 1 forward, 2 backward, 3 left, 4 right.
//
// The mode stays active for 102 engine ticks after the last movement input.
#pragma once

#include <cstdint>

#include "engine/geomsextend/player/ZMovementAnim.h"
#include "engine/geomsextend/player/ZMovementBase.h"

namespace vq {

class ZMovementBaseMove : public ZMovementBase {
 public:
  static constexpr int kEntryCount = 32;
  static constexpr int kTableSize = 10;
  static constexpr std::int32_t kKeepAliveTicks = 102;
  // Turn rate of the turn input: 5 degrees a tick.
  static constexpr float kTurnPerTick = 0.08726647f;

  // Entries the engine's mode uses (the others are for derived modes).
  enum : int {
    kEntryRunForward = 0,
    kEntryRunLeft = 1,
    kEntryRunRight = 2,
    kEntryRunBackward = 3,
    kEntryRunStop = 6,
    kEntryWalkForward = 7,
    kEntryWalkBackward = 8,
    kEntryWalkLeft = 9,
    kEntryWalkRight = 10,
    kEntryTurnLeft = 13,
    kEntryTurnRight = 14,
    kEntrySideStepLeft = 17,
    kEntrySideStepRight = 18,
    kEntrySideStepLeftFixed = 19,
    kEntrySideStepRightFixed = 20,
    kEntrySneakFirst = 22,
    kEntryDragForward = 28,
    kEntryDragBackward = 29,
    kEntryDragLeft = 30,
    kEntryDragRight = 31,
  };
  using SpeedTable = ZMovementAnim* [kTableSize];

  ZMovementBaseMove(ZMovementPlayer* player, int movementId);

  void ResolveAnimationIds() override;
  // True (and kept alive) while any movement input is given, then for 102 ticks.
  bool IsActive(const ZMat3& rotation, const ZVec3& position, const ZVec3& desired) override;
  void GetMovementInput(const ZMat3& rotation, const ZVec3& position, ZVec3& step, ZVec3& turn) override;
  std::uint32_t Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition,
                     ZVec3& velocity) override;
  float SelectAnimation(const Animation::Header*& animation, const ZMat3& rotation, const ZVec3& position,
                        const ZMat3& newRotation, const ZVec3& newPosition, std::uint32_t& flags) override;
  void Serialize(ISerializerStream* stream) override;

  // The phase advanced by the move from `position` to `newPosition`, measured in the
  // player's frame against the cycle's horizontal displacement; footsteps on the way.
  float AdvancePhase(const Animation::Header* animation, const ZVec3& displacement, const ZVec3& position,
                     const ZMat3& rotation, const ZVec3& newPosition);
  // Dragging: the drag table; sneaking and not talking: the sneak table; else the walk table.
  SpeedTable& GetSpeedTable();
  static void ClearSpeedTable(SpeedTable& table);
  static void SetSpeedTableEntry(SpeedTable& table, ZMovementAnim* entry, int index);

  ZMovementAnim& GetEntry(int index) { return m_Entries[index]; }
  const ZMovementAnim* GetCurrentEntry() const { return m_pCurrent; }

 protected:
  std::int32_t m_lKeepAlive = 0;        // engine ticks until which the mode stays active
  ZMovementAnim* m_pCurrent = nullptr;  // the entry driving this frame's velocity and animation
  SpeedTable m_WalkTable{};
  SpeedTable m_SneakTable{};
  SpeedTable m_DragTable{};
  ZMovementAnim m_Entries[kEntryCount];
};

}  // namespace vq
