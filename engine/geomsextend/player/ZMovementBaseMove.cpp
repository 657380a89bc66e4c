/*
 * Turns the player's state flags into walking, running, sneaking, dragging, turning and side
 * steps. GetMovementInput picks the entry that sets the speed and leaves it in m_pCurrent;
 * SelectAnimation later reads that same entry, so it has to follow the frame's Move. The phase is
 * driven by distance and not by time, which ties the feet to the ground covered.
 * ResolveAnimationIds must have run before the speed tables hold anything.
 */
#include "engine/geomsextend/player/ZMovementBaseMove.h"

#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/geomsextend/player/ZMovementFlags.h"
#include "engine/geomsextend/player/ZMovementPlayer.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

ZMovementBaseMove::ZMovementBaseMove(ZMovementPlayer* player, int movementId)
    : ZMovementBase(player, movementId) {
  ClearSpeedTable(m_WalkTable);
  ClearSpeedTable(m_SneakTable);
  ClearSpeedTable(m_DragTable);
}

void ZMovementBaseMove::ResolveAnimationIds() {
  struct Named {
    int entry;
    const char* name;
  };
  static const Named kNamed[] = {
      {kEntryRunForward, "/Movement/Run/Forward"},
      {kEntryRunLeft, "/Movement/Run/Left"},
      {kEntryRunRight, "/Movement/Run/Right"},
      {kEntryRunBackward, "/Movement/Run/Backwards"},
      {kEntryRunStop, "/Movement/Run/Stop"},
      {kEntryWalkForward, "/Movement/Walk/Forward"},
      {kEntryWalkBackward, "/Movement/Walk/Backwards"},
      {kEntryWalkLeft, "/Movement/Walk/Left"},
      {kEntryWalkRight, "/Movement/Walk/Right"},
      {kEntryDragForward, "/Drag/Forward"},
      {kEntryDragBackward, "/Drag/Backward"},
      {kEntryDragLeft, "/Drag/Left"},
      {kEntryDragRight, "/Drag/Right"},
  };
  for (const Named& n : kNamed) m_Entries[n.entry].Set(*m_pPlayer, LookupAnimationId(n.name));
  for (int i = 0; i < 4; ++i) {
    // Table slots are 1 forward, 2 backward, 3 left and 4 right, with slot 0 left null. The entry
    // constants of each group must therefore be consecutive and in that order.
    SetSpeedTableEntry(m_WalkTable, &m_Entries[kEntryWalkForward + i], i + 1);
    SetSpeedTableEntry(m_SneakTable, &m_Entries[kEntrySneakFirst + i], i + 1);
    SetSpeedTableEntry(m_DragTable, &m_Entries[kEntryDragForward + i], i + 1);
  }
  // The fixed side steps have no animation of their own: a set speed and stride.
  m_Entries[kEntrySideStepLeftFixed].m_fSpeed = 6.0f;
  m_Entries[kEntrySideStepLeftFixed].m_vDisplacement = ZVec3{70.0f, 0.0f, 0.0f};
  m_Entries[kEntrySideStepRightFixed].m_fSpeed = 6.0f;
  m_Entries[kEntrySideStepRightFixed].m_vDisplacement = ZVec3{-70.0f, 0.0f, 0.0f};
}

bool ZMovementBaseMove::IsActive(const ZMat3&, const ZVec3&, const ZVec3&) {
  const std::int32_t now = m_pPlayer->GetGameTicks();
  if (m_pPlayer->GetStateFlags() & movement::kMoveInput) {
    // Asking has a side effect: input pushes the deadline forward, so the mode still wants to be
    // current for kKeepAliveTicks after the last input and does not drop out on a short release.
    m_lKeepAlive = now + kKeepAliveTicks;
    return true;
  }
  return m_lKeepAlive > now;
}

ZMovementBaseMove::SpeedTable& ZMovementBaseMove::GetSpeedTable() {
  const std::uint32_t flags = m_pPlayer->GetStateFlags();
  // Dragging wins over sneaking, and a talking player who sneaks uses the walk table.
  if (flags & movement::kDrag) return m_DragTable;
  if (!m_pPlayer->IsTalking() && (flags & movement::kSneak)) return m_SneakTable;
  return m_WalkTable;
}

void ZMovementBaseMove::ClearSpeedTable(SpeedTable& table) {
  for (ZMovementAnim*& entry : table) entry = nullptr;
}

void ZMovementBaseMove::SetSpeedTableEntry(SpeedTable& table, ZMovementAnim* entry, int index) {
  if (index >= 0 && index < kTableSize) table[index] = entry;
}

void ZMovementBaseMove::GetMovementInput(const ZMat3& rotation, const ZVec3&, ZVec3& step, ZVec3& turn) {
  const std::uint32_t flags = m_pPlayer->GetStateFlags();
  const ZVec3& forward = rotation.row0;
  const ZVec3& right = rotation.row2;
  step = ZVec3{0.0f, 0.0f, 0.0f};
  turn = ZVec3{0.0f, 0.0f, 0.0f};
  // The blocks below run from weakest to strongest claim: each may replace the entry chosen before
  // it, while their steps add up. Turning with a walk thus shows the walk but still turns.
  m_pCurrent = nullptr;

  if (flags & movement::kTurnLeft) {
    m_pCurrent = &m_Entries[kEntryTurnLeft];
    turn.y = -1.0f;
  } else if (flags & movement::kTurnRight) {
    m_pCurrent = &m_Entries[kEntryTurnRight];
    turn.y = 1.0f;
  }

  if (flags & movement::kSideStepLeft) {
    if (flags & movement::kSideStepFixed) {
      m_pCurrent = &m_Entries[kEntrySideStepLeftFixed];
      ZVec3::AddScaledTo(step, right, (flags & movement::kSideStepMirrored) ? -1.0f : 1.0f);
    } else {
      // Only the entry is chosen here; no step is added, so without other input the body gets no
      // horizontal movement from this.
      m_pCurrent = &m_Entries[kEntrySideStepLeft];
    }
  } else if (flags & movement::kSideStepRight) {
    if (flags & movement::kSideStepFixed) {
      m_pCurrent = &m_Entries[kEntrySideStepRightFixed];
      ZVec3::AddScaledTo(step, right, (flags & movement::kSideStepMirrored) ? 1.0f : -1.0f);
    } else {
      m_pCurrent = &m_Entries[kEntrySideStepRight];
    }
  }

  SpeedTable& table = GetSpeedTable();
  if (flags & movement::kLeft) {
    m_pCurrent = table[3];
    // Left is along +row 2 and right along -row 2; below, going forward is along -row 0 and
    // backward along +row 0.
    ZVec3::AddTo(step, right);
  } else if (flags & movement::kRight) {
    m_pCurrent = table[4];
    ZVec3::SubFrom(step, right);
  }

  turn.y *= kTurnPerTick;

  // Walk is tested first and wins when both walk and run are set. It also replaces a left or right
  // entry, though the sideways step stays in the sum.
  if (flags & movement::kWalk) {
    if (flags & movement::kBackward) {
      m_pCurrent = table[2];
      ZVec3::AddTo(step, forward);
    } else {
      m_pCurrent = table[1];
      ZVec3::SubFrom(step, forward);
    }
  } else if (flags & movement::kRun) {
    if (flags & movement::kBackward) {
      m_pCurrent = &m_Entries[kEntryRunBackward];
      ZVec3::AddTo(step, forward);
    } else {
      m_pCurrent = &m_Entries[(flags & movement::kLeft)    ? kEntryRunLeft
                              : (flags & movement::kRight) ? kEntryRunRight
                                                           : kEntryRunForward];
      ZVec3::SubFrom(step, forward);
    }
  }

  // Without an entry, or an entry without an animation to give it a speed, one unit a tick.
  const float speed = m_pCurrent && m_pCurrent->m_fSpeed > 0.0f ? m_pCurrent->m_fSpeed : 1.0f;
  const float length = ZVec3::Length(step);
  // Scaling the sum to one speed keeps diagonals from being faster: forward plus left has length
  // 1.41, and at speed 6 each part becomes about 4.24. A zero step is left alone to avoid dividing
  // by zero.
  if (length > 0.0f) ZVec3::Scale(step, speed / length);
}

std::uint32_t ZMovementBaseMove::Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                      ZVec3& newPosition, ZVec3& velocity) {
  m_pCurrent = nullptr;
  return ZMovementBase::Move(rotation, position, newRotation, newPosition, velocity);
}

float ZMovementBaseMove::SelectAnimation(const Animation::Header*& animation, const ZMat3& rotation,
                                         const ZVec3& position, const ZMat3&, const ZVec3& newPosition,
                                         std::uint32_t&) {
  animation = nullptr;
  // The stored phase is not touched here, so the cycle goes on from where it stood once an entry
  // is chosen again.
  if (!m_pCurrent) return 0.0f;
  animation = m_pCurrent->m_pAnimation;
  return AdvancePhase(animation, m_pCurrent->m_vDisplacement, position, rotation, newPosition);
}

float ZMovementBaseMove::AdvancePhase(const Animation::Header*, const ZVec3& displacement,
                                      const ZVec3& position, const ZMat3& rotation,
                                      const ZVec3& newPosition) {
  // Phase advances by horizontal distance over stride: 35 units on a stride of 70 add 0.5. The
  // distance has no sign, so walking backwards also runs the phase forward.
  const float stride = std::sqrt(displacement.x * displacement.x + displacement.z * displacement.z);
  if (stride > 0.0f) {
    ZVec3 moved, local;
    ZVec3::Sub(moved, newPosition, position);
    ZMat3::InvRotateVec(local, moved, rotation);
    local.y = 0.0f;
    const float share = ZVec3::Length(local) / stride;
    // A share that is not finite would turn the phase into NaN, and it would stay so in every
    // later frame.
    if (std::isfinite(share)) {
      // The end phase is passed unwrapped: 0.7 to 1.1 is a change of 0.4 and places the step at
      // 0.75, while 0.7 to 0.1 would look like a jump and place none.
      UpdateFootsteps(m_fPhase, m_fPhase + share);
      m_fPhase += share;
    }
  }
  m_fPhase = std::fmod(m_fPhase, 1.0f);
  // fmod keeps the sign, so a phase of -0.2 is brought back to 0.8.
  if (m_fPhase < 0.0f) m_fPhase += 1.0f;
  return m_fPhase;
}

void ZMovementBaseMove::Serialize(ISerializerStream* stream) {
  ZMovementBase::Serialize(stream);
  std::int32_t keepAlive = m_lKeepAlive;
  const bool ok = SerializeKeyedInt(*stream, "m_lKeepAlive", keepAlive);
  if (stream->IsWriting()) return;
  // The own key is read before this test, so the stream moves past it even when the base part was
  // refused; the refusal has then already been logged and reported.
  if (m_bLoadRefused) return;
  if (!ok || stream->HasError()) {
    Log("Save game: the player's movement mode %d is damaged; the load fails", m_lMovementId);
    m_pPlayer->RefuseMovementLoad();
    m_bLoadRefused = true;
    return;
  }
  m_lKeepAlive = keepAlive;
}

}  // namespace vq
