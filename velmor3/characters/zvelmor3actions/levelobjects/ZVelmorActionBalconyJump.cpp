// The player jumps to a balcony (see the header).
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorActionBalconyJump.h"

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionHit.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

namespace balconyjump {
// Bends a jump animation's root motion so that it comes down on a marker placed in the level. The
// factory copies the animation and the marker from the player's start record, and Begin resolves
// the landing point before it locks anything. A callback on the last frame then ends the action,
// and OnEnd gives back the control lock and the movement block that Begin took.
constexpr std::uint32_t kLineFilter = 0xFFFFFFFFu;
}  // namespace balconyjump

ZLnkAction* MakeBalconyJumpAction(ZVelmor3& player, std::int32_t) {
  auto* action = new ZVelmorActionBalconyJump(&player);
  if (!action) return nullptr;
  action->m_pAnimation = player.m_ActionStart.anims[0];
  action->m_rTarget = player.m_ActionStart.geoms[0];
  return action;
}

bool ZVelmorActionBalconyJump::FindLanding(ZMat3& rotation, ZVec3& position) const {
  ZGEOM* target = m_rTarget ? GetGeomFromRef(m_rTarget) : nullptr;
  if (!target) return false;
  target->GetWorldTransform(rotation, position);
  const ZVec3 down{0.0f, -kFloorProbe, 0.0f};
  ZCollisionHit hit{};
  // On a miss, position keeps the marker's own origin, so a marker with no floor in reach still
  // gives a landing.
  if (GetCollisionWorld().LineTest(0, position, down, 1, int(balconyjump::kLineFilter), 1, 1, hit)) position = hit.point;
  return true;
}

bool ZVelmorActionBalconyJump::Begin() {
  ZMat3 rotation;
  ZVec3 position;
  if (!m_pPlayer || !FindLanding(rotation, position)) {
    Log("Player: a balcony jump without its landing marker; nothing starts\n");
    return false;
  }
  // Without the jump nothing would reach its last frame: he does not jump.
  if (!PlayAnimation(m_pAnimation, 0.0f, -1.0f)) return false;
  ZVelmor3& player = *m_pPlayer;
  player.LockControlsForView(false);
  player.PushMovementBlock();
  m_bBegun = true;
  // Frames count from zero: a 40-frame jump calls back at frame 39, the same number the root
  // motion is given below.
  AddFrameCallback(float(m_pAnimation->m_nFrames - 1), 0);
  player.AdvanceRootMotion(rotation, position, float(m_pAnimation->m_nFrames - 1));
  return true;
}

void ZVelmorActionBalconyJump::OnEnd() {
  // m_bBegun is set once both holds are taken, so a Begin that failed releases nothing here.
  if (!m_pPlayer || !m_bBegun) return;
  m_pPlayer->UnlockControls();
  m_pPlayer->PopMovementBlock();
  m_bBegun = false;
}

}  // namespace vq
