// The player's movement control, as a stand-in on the engine's movement input (see the header).
#include "velmor3/characters/zvelmor3movementcontrol/ZWQ3MovementControl.h"

#include <algorithm>
#include <cmath>

#include "engine/geomsextend/player/ZMovementFlags.h"
#include "engine/geomsextend/player/ZPlayer.h"
#include "engine/geomsextend/player/ZPlayerInput.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

void ZWQ3MovementControl::Load(ISerializerStream* stream) {
  if (stream->Channel() != 1) return;
  SerializeKeyedBool(*stream, "m_bDisableMovement", m_bDisableMovement);
  float speed = m_fMovementSpeedPrc;
  SerializeKeyedFloat(*stream, "m_fMovementSpeedPrc", speed);
  SetMovementSpeedPrc(speed);
  SerializeKeyedBool(*stream, "m_bStrafeModeActive", m_bStrafeModeActive);
  SerializeKeyedBool(*stream, "m_bNoTurnStrafeMode", m_bNoTurnStrafeMode);
  SerializeKeyedBool(*stream, "m_bForceFaceCamera", m_bForceFaceCamera);
  SerializeKeyedFloat(*stream, "m_fTurnToWalkAngle", m_fTurnToWalkAngle);
}

void ZWQ3MovementControl::Save(ISerializerStream* stream) {
  if (stream->Channel() != 1) return;
  SerializeKeyedBool(*stream, "m_bDisableMovement", m_bDisableMovement);
  SerializeKeyedFloat(*stream, "m_fMovementSpeedPrc", m_fMovementSpeedPrc);
  SerializeKeyedBool(*stream, "m_bStrafeModeActive", m_bStrafeModeActive);
  SerializeKeyedBool(*stream, "m_bNoTurnStrafeMode", m_bNoTurnStrafeMode);
  SerializeKeyedBool(*stream, "m_bForceFaceCamera", m_bForceFaceCamera);
  SerializeKeyedFloat(*stream, "m_fTurnToWalkAngle", m_fTurnToWalkAngle);
}

void ZWQ3MovementControl::SetMovementSpeedPrc(float fraction) {
  // A NaN (a damaged save) becomes a walk.
  m_fMovementSpeedPrc = fraction >= 0.0f ? std::min(fraction, 1.0f) : 0.0f;
}

void ZWQ3MovementControl::UpdateInput(bool enabled) {
  m_nInputFlags = enabled ? ZPlayerInput::ReadMovementFlags() : 0u;
}

void ZWQ3MovementControl::ApplyMovement() {
  if (m_bDisableMovement || !m_pPlayer) return;
  m_pPlayer->SetStateFlags(ZPlayerInput::Apply(m_pPlayer->GetStateFlags(), m_nInputFlags));
  ZMat3 rotation;
  ZVec3 position;
  m_pPlayer->GetViewTransform(rotation, position);
  m_vMoveDir = DirectionOf(m_nInputFlags, rotation);
  m_pPlayer->SetDesiredDirection(m_vMoveDir);
}

ZVec3 ZWQ3MovementControl::DirectionOf(std::uint32_t flags, const ZMat3& rotation) {
  const ZVec3& forward = rotation.row0;
  const ZVec3& right = rotation.row2;
  ZVec3 d{0.0f, 0.0f, 0.0f};
  if (flags & movement::kWalkOrRun) {
    if (flags & movement::kBackward)
      ZVec3::AddTo(d, forward);
    else
      ZVec3::SubFrom(d, forward);
  }
  if (flags & movement::kLeft)
    ZVec3::AddTo(d, right);
  else if (flags & movement::kRight)
    ZVec3::SubFrom(d, right);
  d.y = 0.0f;
  const float length = std::sqrt(d.x * d.x + d.z * d.z);
  if (!(length > 1e-6f)) return ZVec3{0.0f, 0.0f, 0.0f};
  return ZVec3{d.x / length, 0.0f, d.z / length};
}

}  // namespace vq
