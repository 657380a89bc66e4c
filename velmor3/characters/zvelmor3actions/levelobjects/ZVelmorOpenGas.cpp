// The player works a gas valve (see the header).
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorOpenGas.h"

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

namespace opengas {
ZMessageId ActivateSound("ActivateSound");
ZMessageId DeactivateSound("DeactivateSound");
}  // namespace opengas

ZLnkAction* MakeOpenGasAction(ZVelmor3& player, std::int32_t) {
  auto* action = new ZVelmorOpenGas(&player);
  if (!action) return nullptr;
  const ZVelmor3::ActionStart& start = player.m_ActionStart;
  action->m_pAnimation = start.anims[0];
  action->m_rValve = start.geoms[0];
  action->m_rReceiver = start.geoms[1];
  action->m_rSound = start.geoms[2];
  action->m_nMessage = std::uint16_t(start.kind);
  action->m_bOpen = start.values[0] != 0.0f ? 1 : 0;
  return action;
}

bool ZVelmorOpenGas::FindStandTransform(ZMat3& rotation, ZVec3& position) const {
  ZGEOM* valve = m_rValve ? GetGeomFromRef(m_rValve) : nullptr;
  if (!valve || !m_pPlayer) return false;
  ZMat3 valveRotation;
  ZVec3 origin;
  valve->GetWorldTransform(valveRotation, origin);
  ZVec3 feet;
  m_pPlayer->GetWorldPosition(feet);
  ZVec3 toPlayer{feet.x - origin.x, 0.0f, feet.z - origin.z};
  // Standing exactly over the valve leaves no direction to normalize, so the valve's own forward
  // row stands in for it.
  if (ZVec3::Length(toPlayer) <= 0.0f) toPlayer = valveRotation.row0;
  // The fallback row may be tilted; it is flattened before normalizing so that the distances below
  // stay level.
  toPlayer.y = 0.0f;
  ZVec3::Normalize(toPlayer);
  // Aside: against toPlayer x up.
  const ZVec3 up{0.0f, 1.0f, 0.0f};
  ZVec3 across;
  // With toPlayer (0, 0, 1) the product is (-1, 0, 0), so he ends up at the valve's x + 5 and z +
  // 63.
  ZVec3::Cross(across, toPlayer, up);
  position = ZVec3{origin.x + kStandDistance * toPlayer.x - kSideOffset * across.x, feet.y,
                   origin.z + kStandDistance * toPlayer.z - kSideOffset * across.z};
  // He is turned by the direction before the side offset, so the 5 units aside do not swing him
  // round as ApproachRotation would.
  ZMat3::SetFromDirection(rotation, &toPlayer, nullptr);
  return true;
}

bool ZVelmorOpenGas::Begin() {
  if (!m_pPlayer || !m_pAnimation || !m_rValve || !GetGeomFromRef(m_rValve) || !m_rReceiver ||
      !GetGeomFromRef(m_rReceiver) || m_nMessage == 0) {
    Log("Player: a gas valve is worked without its animation, valve, receiver or message; nothing starts\n");
    return false;
  }
  // Played before anything is locked: a failure here leaves m_bLocked clear, and OnEnd then sends
  // nothing.
  if (!PlayAnimation(m_pAnimation, 0.0f, -1.0f)) return false;
  HoldAndApproach(kArrivalFrames);
  ZVelmor3& player = *m_pPlayer;
  player.m_bInjecting = true;
  player.m_fInjectingTime = 0.0f;
  player.BeginForcedConsoleCamera();
  return true;
}

void ZVelmorOpenGas::OnEnd() {
  // The lock doubles as the mark that Begin succeeded. ReleaseControls clears it below, so a
  // second call neither repeats the messages nor ends the camera again.
  if (!m_pPlayer || !m_bLocked) return;
  ZVelmor3& player = *m_pPlayer;
  // The sound is optional and Begin does not ask for it; without it the receiver still gets its
  // message.
  if (ZGEOM* sound = m_rSound ? GetGeomFromRef(m_rSound) : nullptr) {
    const std::uint16_t id = m_bOpen ? opengas::ActivateSound.Id() : opengas::DeactivateSound.Id();
    if (id) player.SendMessageTo(sound, id, 0);
  }
  if (ZGEOM* receiver = m_rReceiver ? GetGeomFromRef(m_rReceiver) : nullptr)
    player.SendMessageTo(receiver, m_nMessage, 0);
  player.m_bInjecting = false;
  ReleaseControls();
  player.EndForcedConsoleCamera();
}

}  // namespace vq
