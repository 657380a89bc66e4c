/*
 * Owns the four input schemes and forwards each step of a frame to the current one.
 * m_pCurrentScheme is a plain pointer to one of the owned four, and the per-frame calls skip the
 * scheme while it is null. The schemes write their results into this object's public fields and
 * onto the player. Load restores flags and speed but not the choice of scheme, which takes a call
 * to SelectControlScheme.
 */
#include "velmor3/characters/zvelmor3movementcontrol/ZWQ3MovementControl.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "engine/system/input/ZActionHandle.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3movementcontrol/ZVelmor3ControlConsole.h"
#include "velmor3/characters/zvelmor3movementcontrol/ZVelmor3ControlConsoleStrafe.h"
#include "velmor3/characters/zvelmor3movementcontrol/ZVelmor3ControlMouse.h"
#include "velmor3/characters/zvelmor3movementcontrol/ZVelmor3ControlMouseStrafe.h"

namespace vq {

namespace movementcontrol {
ZActionHandle s_UseGameController("UseGameController");
}  // namespace movementcontrol

// The schemes receive this before m_pTurnEase and m_pPlayer are set, as those are declared after
// them, so a scheme's constructor must not use GetPlayer(); the two normal schemes are handed the
// player directly.
ZWQ3MovementControl::ZWQ3MovementControl(ZVelmor3* player)
    : m_pMouseStrafe(std::make_unique<ZVelmor3ControlMouseStrafe>(this)),
      m_pMouse(std::make_unique<ZVelmor3ControlMouse>(this, player)),
      m_pConsoleStrafe(std::make_unique<ZVelmor3ControlConsoleStrafe>(this)),
      m_pConsole(std::make_unique<ZVelmor3ControlConsole>(this, player)),
      m_pTurnEase(std::make_unique<CEaseInOut>(1.0f, 0.05f, 3.5f, 0.05f, false)),
      m_pPlayer(player) {}

// Defaulted here, where the scheme types are complete: unique_ptr needs that to delete them, and
// the header only forward-declares them.
ZWQ3MovementControl::~ZWQ3MovementControl() = default;

void ZWQ3MovementControl::SelectControlScheme(int mode) {
  VQ_ASSERT_MSG(mode == kStrafeScheme || mode == kNormalScheme, "SelectControlScheme: no such mode");
  // Sampled once per call, so a change of device takes hold at the next selection.
  const bool controller = movementcontrol::s_UseGameController.IsActive();
  if (mode == kStrafeScheme)
    m_pCurrentScheme = controller ? static_cast<ZVelmor3ControlBase*>(m_pConsoleStrafe.get()) : m_pMouseStrafe.get();
  else
    m_pCurrentScheme = controller ? static_cast<ZVelmor3ControlBase*>(m_pConsole.get()) : m_pMouse.get();
  m_pCurrentScheme->Activate();
}

void ZWQ3MovementControl::UpdateInput() {
  m_pTurnEase->Update(m_pPlayer->GetEngineFrameTime());
  if (m_pCurrentScheme) m_pCurrentScheme->ReadInput();
}

void ZWQ3MovementControl::ApplyMovement() {
  if (!m_bDisableMovement && m_pCurrentScheme) m_pCurrentScheme->ApplyMovement();
}

void ZWQ3MovementControl::UpdateSpeed() {
  if (m_pCurrentScheme) m_pCurrentScheme->UpdateSpeed();
}

bool ZWQ3MovementControl::StepsRelativeToFacing() const {
  if (m_bNoTurnStrafeMode) return true;
  return m_pPlayer && (m_pPlayer->IsClimbingWall() || m_pPlayer->IsHuggingWall() || m_pPlayer->IsOnLadderOrPipe());
}

bool ZWQ3MovementControl::ShouldFaceCamera() {
  VQ_ASSERT_MSG(m_pCurrentScheme != nullptr, "ShouldFaceCamera: no control scheme selected");
  return m_pCurrentScheme && m_pCurrentScheme->ShouldFaceCamera();
}

float ZWQ3MovementControl::GetMovementSpeedPrc() const {
  const std::uint32_t state = m_pPlayer->GetStateFlags();
  const std::int32_t stance = m_pPlayer->m_nStanceFlags;
  // Tested before the drag case, so sneaking with a character in front gives 1 even while
  // dragging. Stance 0x80000 rules sneaking out and ends at 0. The stored fraction, which the
  // mouse schemes ease from, is left alone.
  const bool sneaking = !(stance & 0x80000) && ((state & 0x400) || (stance & 0x100000));
  if (sneaking && GetGeomFromRef(m_pPlayer->m_rActorInFront)) return 1.0f;
  if ((state & ZPlayer::kStateDragging) || (stance & 0x80000)) return 0.0f;
  return m_fMovementSpeedPrc;
}

void ZWQ3MovementControl::SetMovementSpeedPrc(float fraction) {
  // The lower bound is tested first because a value that is not a number fails >= and so takes the
  // 0 branch.
  m_fMovementSpeedPrc = fraction >= 0.0f ? std::min(fraction, 1.0f) : 0.0f;
}

void ZWQ3MovementControl::Load(ISerializerStream* stream) {
  if (stream->Channel() != 1) return;
  SerializeKeyedBool(*stream, "m_bDisableMovement", m_bDisableMovement);
  // Read into a local so that the value passes through the clamp: a saved 1.7 is stored as 1.
  float speed = m_fMovementSpeedPrc;
  SerializeKeyedFloat(*stream, "m_fMovementSpeedPrc", speed);
  SetMovementSpeedPrc(speed);
  SerializeKeyedBool(*stream, "m_bStrafeModeActive", m_bStrafeModeActive);
  SerializeKeyedBool(*stream, "m_bNoTurnStrafeMode", m_bNoTurnStrafeMode);
  SerializeKeyedBool(*stream, "m_bForceFaceCamera", m_bForceFaceCamera);
  SerializeKeyedFloat(*stream, "m_fTurnToWalkAngle", m_fTurnToWalkAngle);
  // A comparison with such a value is false, so the normal schemes would not withhold the ahead
  // bit at all. At 0 they withhold it beyond 90 degrees.
  if (std::isnan(m_fTurnToWalkAngle)) {
    Log("Scene state: the player's saved m_fTurnToWalkAngle is not a number; it loads as 0");
    m_fTurnToWalkAngle = 0.0f;
  }
  m_pMouseStrafe->Load(stream);
  m_pMouse->Load(stream);
  m_pConsoleStrafe->Load(stream);
  m_pConsole->Load(stream);
  m_pTurnEase->Load(stream);
}

void ZWQ3MovementControl::Save(ISerializerStream* stream) {
  if (stream->Channel() != 1) return;
  // The keys go out in the order Load takes them in; a new field belongs at the same place in
  // both.
  SerializeKeyedBool(*stream, "m_bDisableMovement", m_bDisableMovement);
  SerializeKeyedFloat(*stream, "m_fMovementSpeedPrc", m_fMovementSpeedPrc);
  SerializeKeyedBool(*stream, "m_bStrafeModeActive", m_bStrafeModeActive);
  SerializeKeyedBool(*stream, "m_bNoTurnStrafeMode", m_bNoTurnStrafeMode);
  SerializeKeyedBool(*stream, "m_bForceFaceCamera", m_bForceFaceCamera);
  SerializeKeyedFloat(*stream, "m_fTurnToWalkAngle", m_fTurnToWalkAngle);
  m_pMouseStrafe->Save(stream);
  m_pMouse->Save(stream);
  m_pConsoleStrafe->Save(stream);
  m_pConsole->Save(stream);
  m_pTurnEase->Save(stream);
}

}  // namespace vq
